/*
 * Collects the desktop's monitors through a Win32 callback that appends to a vector whose address
 * travels in the LPARAM, and reorders such a list in two passes, each keeping the given order.
 */
#include "capture/win/monitor_list.h"

#include <windows.h>

namespace castora {
namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    const RECT& r = info.rcMonitor;
    reinterpret_cast<std::vector<MonitorEntry>*>(list)->push_back(
        MonitorEntry{ScreenRect{r.left, r.top, r.right, r.bottom}, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  }
  // TRUE keeps the enumeration going, so a monitor whose info can't be read is left out and the
  // ones after it are still listed.
  return TRUE;
}

}  // namespace

std::vector<MonitorEntry> EnumerateMonitors() {
  std::vector<MonitorEntry> monitors;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

std::vector<ScreenRect> PrimaryFirst(const std::vector<MonitorEntry>& monitors) {
  std::vector<ScreenRect> rects;
  for (const MonitorEntry& m : monitors)
    if (m.primary) rects.push_back(m.rect);
  for (const MonitorEntry& m : monitors)
    if (!m.primary) rects.push_back(m.rect);
  return rects;
}

}  // namespace castora
