/*
 * Hands the capture side a new X11 capture platform, a new RandR topology and a pointer to the
 * Virtmon API.
 */
#include "capture/x11/x11_display_services.h"

#include "capture/virtual_monitor_api.h"
#include "capture/x11/x11_capture_platform.h"
#include "capture/x11/x11_display_topology.h"

namespace castora {

void InstallX11DisplayServices() {
  SetCapturePlatform(MakeX11CapturePlatform());
  SetDisplayTopology(MakeX11DisplayTopology());
  SetVirtualMonitorApi(&VirtmonLibraryApi());
}

}  // namespace castora
