#pragma once
// Installs the Windows desktop as the capture side's display (monitors, duplication and
// GDI back ends). The program calls it once at start, before SD_Initialize. The display
// layout (extend, internal only) and the Virtmon library are not installed here yet:
// without them there is no second display to switch on.
namespace castora {
void InstallWindowsDisplayServices();
}  // namespace castora
