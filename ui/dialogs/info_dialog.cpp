/*
 * Computes the sending statistics of the Info dialog from callbacks, so the controller needs to
 * know neither the session nor the capture code. OnInit starts the timer and records a first time
 * and counter; later ticks measure the frame rate against that pair and move it on. OnDestroy
 * stops the timer.
 */
#include "ui/dialogs/info_dialog.h"

#include "shell/settings_values.h"

namespace castora {

using namespace info_dlg;

std::string VideoPathText(int indicator) {
  switch (indicator) {
    case 1: return "HW";
    case 2: return "SW";
    default: return "UNKNOW";
  }
}

std::string VideoPathText(int indicator, int encoderKind) {
  const std::string path = VideoPathText(indicator);
  switch (encoderKind) {
    case kEncoderX264: return path + " x264";
    case kEncoderOpenH264: return path + " OpenH264";
    case kEncoderHwMft: return path + " hwMFT";
    default: return path;
  }
}

InfoDialogController::InfoDialogController(DialogView& view, InfoSources sources)
    : view_(view), sources_(std::move(sources)) {}

void InfoDialogController::OnInit() {
  view_.StartTimer(kTimerId, kTimerPeriodMs);
  lastTimeMs_ = sources_.timeOfDayMs();
  lastCounter_ = sources_.sentFrameCounter() % kFrameCounterWrap;
}

void InfoDialogController::OnTimer(int timerId) {
  if (timerId != kTimerId) return;
  const uint32_t now = sources_.timeOfDayMs();
  const uint32_t counter = sources_.sentFrameCounter() % kFrameCounterWrap;

  // Widened to signed 64 bits so a step back shows as negative. From 86399900 to 200 the
  // difference is -86399700, and adding a day gives 300 ms.
  int64_t interval = static_cast<int64_t>(now) - lastTimeMs_;
  // Midnight passed between the ticks: the time of day started again from 0.
  if (interval < 0 && -interval > kDayMs / 2) interval += kDayMs;

  if (interval > 0) {
    int64_t frames = static_cast<int64_t>(counter) - lastCounter_;
    // From 990 to 8 is -982, and adding 1000 gives 18 frames; over 300 ms that shows as 60. Only
    // one wrap between ticks can be recognised.
    if (counter < lastCounter_) frames += kFrameCounterWrap;
    SetTextIfChanged(view_, IDC_FRAMES_PER_SEC, std::to_string(frames * 1000 / interval));
  }
  SetTextIfChanged(view_, IDC_QUEUE_COUNT, std::to_string(sources_.queuedFrames()));
  // An empty callback reads as -1, which leaves the path without an encoder name.
  const int encoder = sources_.encoderInUse ? sources_.encoderInUse() : -1;
  SetTextIfChanged(view_, IDC_VIDEO_PATH, VideoPathText(sources_.videoPathIndicator(), encoder));

  // Two ticks within the same millisecond keep counting from the earlier one; a clock
  // set back starts afresh from now.
  if (interval != 0) {
    lastTimeMs_ = now;
    lastCounter_ = counter;
  }
}

void InfoDialogController::OnCommand(int command) {
  if (command == IDOK || command == IDCANCEL) view_.Destroy();
}

void InfoDialogController::OnDestroy() { view_.StopTimer(kTimerId); }

}  // namespace castora
