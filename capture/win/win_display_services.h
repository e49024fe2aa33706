#pragma once
// Installs the Windows desktop as the capture side's display (monitors, duplication and
// GDI back ends) and its display layout (extend, internal only). The program calls it
// once at start, before SD_Initialize. The Virtmon library is not installed here yet:
// without it no virtual monitor can be plugged in.
namespace castora {
void InstallWindowsDisplayServices();
}  // namespace castora
