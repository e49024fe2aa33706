/*
 * Keeps the capture and encoder state of the process in one object and resets it in a fixed order:
 * the run, the encoder and the clock go first, the fields after them, since a live capture thread
 * would still be using those.
 */
#include "capture/capture_process_state.h"

#include "capture/mirroring_run.h"

namespace castora {

CaptureProcessState& CaptureProcess() {
  // Built on the first call, which C++ makes safe between threads, and kept until the process
  // exits.
  static CaptureProcessState state;
  return state;
}

void ResetCaptureProcessState() {
  MDS_Release_Queues();  // stops a run that still goes, then unbinds and deletes its queues
  E2S_CloseEncoder();
  SD_ReleaseRun();
  CaptureProcessState& s = CaptureProcess();
  s.loop.rect = ScreenRect{};
  s.loop.screenIndex = 0;
  s.loop.frameRate = 0;
  s.loop.extendedScreen = 0;
  s.loop.convertTo = ScreenSize{0, 0};
  s.loop.scaledConversion = ScaledConversion::kOwnCubic;
  s.loop.activeBackend = static_cast<int>(ActiveCaptureBackend::kNone);
  // The capture thread releases its back end when it ends; this drops one selected by a direct
  // call to SD_SelectCaptureBackend.
  s.loop.backend.reset();
  s.loop.converting = false;
  s.loop.drawCursor = 0;
  s.loop.stableCounter = 0;
  s.encoder.activeKind = kEncoderX264;
  s.encoder.framesTaken = 0;
  s.encoder.nalPackets = 0;
  s.encoder.scaledConversion = ScaledConversion::kOwnCubic;
  s.encoder.forceKeyFrame = 0;
  s.encoder.framesDropped = 0;
  s.encoder.repeatsSent = 0;
  s.encoder.repeatsAccepted = 0;
  s.encoder.pictureSettled = 0;
  s.encoder.fullFrameWanted = 0;
  s.encoder.linkBitrate = 0;
  s.encoder.observer = nullptr;
  s.encoder.observerContext = nullptr;
  s.loop.fastRefusedForNow = false;
}

}  // namespace castora
