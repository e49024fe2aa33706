/*
 * Hands out one constant table of the Virtmon library's functions, filled in member order.
 */
#include "capture/virtual_monitor_api.h"
#include "virtmon/virtmon.h"

namespace castora {

const VirtualMonitorApi& VirtmonLibraryApi() {
  static constexpr VirtualMonitorApi kLibrary{CreateUsbDevice, PlugInMonitor, PlugOutMonitor, DestroyUsbDevice};
  return kLibrary;
}

}  // namespace castora
