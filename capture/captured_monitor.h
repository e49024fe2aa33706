#pragma once
// The monitor being captured, as the display has it now: the monitor at the current
// run's index in today's monitor list (the first one when the display no longer has
// that many; the whole desktop when it reports none). Between runs it is the monitor the
// last run captured, before the first run the first monitor. Touch injection and cursor
// reports ask it at each event, so a resolution change or a moved monitor while sharing
// is followed before the run restarts.
#include "capture/screen_rect.h"
#include "session/captured_screen.h"

namespace castora {

// Safe from any thread.
ScreenRect SD_CapturedMonitorNow();

// The same, for the session.
class CapturedMonitor : public CapturedScreen {
 public:
  ScreenArea CapturedArea() override;
};

}  // namespace castora
