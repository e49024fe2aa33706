#pragma once
// The mirroring run of the flows: the capture side's MDS_* functions.
#include "ui/core/mirroring_run_port.h"

namespace castora {

class LiveMirroringRun : public MirroringRunPort {
 public:
  RunScreenSize Initialize(bool captureAudio, int frameRate, int bitrate, int resolutionCode) override;
  void Stop() override;
  void ReleaseQueues() override;
  bool Transmitting() override;
  DataPacketQueue* Mp3Queue() override;
  DataPacketQueue* NalQueue() override;
  void RequestKeyFrame() override;
  bool StableStatus() override;
};

}  // namespace castora
