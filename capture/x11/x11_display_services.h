#pragma once
// Installs the X11 display named by DISPLAY as the capture side's display: the capture
// platform, the RandR display layout and the Virtmon library (virtual outputs of the
// same X server). The program calls it once at start, before SD_Initialize.
namespace castora {
void InstallX11DisplayServices();
}  // namespace castora
