#include "capture/virtual_monitor_api.h"

#include <atomic>

#include "virtmon/virtmon.h"

namespace castora {
namespace {

constexpr VirtualMonitorApi kLibrary{CreateUsbDevice, PlugInMonitor, PlugOutMonitor, DestroyUsbDevice};
std::atomic<const VirtualMonitorApi*> g_api{&kLibrary};

}  // namespace

const VirtualMonitorApi& ActiveVirtualMonitorApi() { return *g_api.load(); }

void SetVirtualMonitorApi(const VirtualMonitorApi* api) { g_api.store(api ? api : &kLibrary); }

}  // namespace castora
