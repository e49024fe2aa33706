#pragma once
// The four Virtmon functions the program calls, bound to libvirtmon.so; tests put a
// scripted device in their place to reach the refusals a real server does not give.
namespace castora {

struct VirtualMonitorApi {
  void* (*createUsbDevice)();
  int (*plugInMonitor)(void* device);
  int (*plugOutMonitor)(void* device);
  int (*destroyUsbDevice)(void* device);
};

const VirtualMonitorApi& ActiveVirtualMonitorApi();
// Null restores the library's functions.
void SetVirtualMonitorApi(const VirtualMonitorApi* api);

}  // namespace castora
