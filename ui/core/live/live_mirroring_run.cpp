/*
 * Forwards each call to the capture side's global functions and keeps no state, so all instances
 * control the same run.
 */
#include "ui/core/live/live_mirroring_run.h"

#include "capture/mirroring_run.h"

namespace castora {

RunScreenSize LiveMirroringRun::Initialize(bool captureAudio, int frameRate, int bitrate, int resolutionCode) {
  const ScreenSize s = MDS_Initialize_Transmitting(captureAudio, frameRate, bitrate, resolutionCode);
  return {s.width, s.height};
}
void LiveMirroringRun::Stop() { MDS_Stop_Transmitting(); }
void LiveMirroringRun::ReleaseQueues() { MDS_Release_Queues(); }
// A run counts as transmitting as long as its video queue exists, so it needs no flag of its own.
bool LiveMirroringRun::Transmitting() { return MDS_NalQueue() != nullptr; }
DataPacketQueue* LiveMirroringRun::Mp3Queue() { return MDS_Mp3Queue(); }
DataPacketQueue* LiveMirroringRun::NalQueue() { return MDS_NalQueue(); }
void LiveMirroringRun::RequestKeyFrame() { E2S_RequestKeyFrame(); }
bool LiveMirroringRun::StableStatus() { return SD_GetStableStatus(); }

}  // namespace castora
