#pragma once
// The monitors of the desktop, in virtual-desktop pixels.
#include <vector>

#include "capture/screen_rect.h"

namespace castora {

struct MonitorEntry {
  ScreenRect rect;
  bool primary = false;
};

// The monitors as EnumDisplayMonitors lists them.
std::vector<MonitorEntry> EnumerateMonitors();

// The primary monitor first, the others after it in the order given: the second entry
// is then the screen the desktop was extended onto.
std::vector<ScreenRect> PrimaryFirst(const std::vector<MonitorEntry>& monitors);

}  // namespace castora
