#pragma once
// The "Info" dialog (template 148): live sending statistics, refreshed every 300 ms.
#include <cstdint>
#include <functional>
#include <string>

#include "ui/dialogs/dialog_view.h"

namespace castora {

namespace info_dlg {
constexpr int kTemplate = 148;
constexpr int IDC_FRAMES_PER_SEC = 1046;
constexpr int IDC_QUEUE_COUNT = 1047;
constexpr int IDC_VIDEO_PATH = 1048;
constexpr int IDC_D3D11 = 1049;          // hidden
constexpr int IDC_AVERAGE_TIME = 1050;   // keeps its "0"
constexpr int kTimerId = 1004;
constexpr int kTimerPeriodMs = 300;
constexpr uint32_t kFrameCounterWrap = 1000;   // the sent-frame counter returns to 0 here
constexpr int64_t kDayMs = 24 * 3600 * 1000;
}  // namespace info_dlg

// "HW", "SW" or "UNKNOW" for the video path indicator (1 hardware, 2 software).
std::string VideoPathText(int indicator);
// The path followed by the encoder in use as the menu names it ("SW x264", "SW OpenH264",
// "HW hwMFT"); the path alone when the encoder is unknown (-1 or another value).
std::string VideoPathText(int indicator, int encoderKind);

struct InfoSources {
  std::function<uint32_t()> sentFrameCounter;  // 0..999
  std::function<int()> queuedFrames;           // the run's frames on their way (encoder and send queues)
  std::function<int()> videoPathIndicator;
  std::function<uint32_t()> timeOfDayMs;       // milliseconds since local midnight
  std::function<int()> encoderInUse;           // an EncoderKind, -1 outside a run (null: not shown)
};

class InfoDialogController {
 public:
  InfoDialogController(DialogView& view, InfoSources sources);
  void OnInit();
  void OnTimer(int timerId);
  void OnCommand(int command);  // IDOK or IDCANCEL: destroy
  void OnDestroy();

 private:
  DialogView& view_;
  InfoSources sources_;
  uint32_t lastTimeMs_ = 0;
  uint32_t lastCounter_ = 0;
};

}  // namespace castora
