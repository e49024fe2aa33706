#pragma once
// The four Virtmon functions the program calls. The program installs the Virtmon
// library's functions at start (VirtmonLibraryApi); tests put a scripted device in
// their place to reach the refusals a real server does not give. Without either, no
// device can be created.
namespace castora {

struct VirtualMonitorApi {
  void* (*createUsbDevice)();
  int (*plugInMonitor)(void* device);
  int (*plugOutMonitor)(void* device);
  int (*destroyUsbDevice)(void* device);
};

const VirtualMonitorApi& ActiveVirtualMonitorApi();
// Null removes the installed functions.
void SetVirtualMonitorApi(const VirtualMonitorApi* api);

// The functions of the Virtmon library (in the castora_capture_virtmon library, built
// where the Virtmon library is).
const VirtualMonitorApi& VirtmonLibraryApi();

}  // namespace castora
