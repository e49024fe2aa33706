// The six functions the library exports, with plain C linkage.
#include <new>

#include "virtmon/usb_device.h"
#include "virtmon/virtmon.h"
#include "virtmon/vmonitor_log.h"

namespace {

using castora::virtmon::CUsbDevice;

// The opaque handle is the CUsbDevice pointer that CreateUsbDevice returned. The cast checks
// nothing, so each caller tests for null first.
CUsbDevice* Device(VirtmonHandle handle) { return static_cast<CUsbDevice*>(handle); }

// The log is open from the library's load to its unload.
struct LogAtLoad {
  // This is where the log object is first reached, so its construction ends before g_logAtLoad's
  // does and it is destroyed after it. The destructor below can therefore still use it.
  LogAtLoad() { castora::virtmon::Log().Open(castora::virtmon::ExecutableFolder() + "vMonitorlog.log"); }
  ~LogAtLoad() { castora::virtmon::Log().Close(); }
} g_logAtLoad;

}  // namespace

extern "C" {

VirtmonHandle CreateUsbDevice(void) {
  auto* device = new (std::nothrow) CUsbDevice(castora::virtmon::CreatePlatformMonitorDriver());
  if (!device) return nullptr;
  if (!device->OpenUsbDevice()) {
    delete device;  // runs the close steps
    return nullptr;
  }
  return device;
}

int DestroyUsbDevice(VirtmonHandle device) {
  if (!device) return VIRTMON_BAD_ARGUMENT;
  delete Device(device);
  return VIRTMON_OK;
}

int PlugInMonitor(VirtmonHandle device) {
  if (!device) return VIRTMON_BAD_ARGUMENT;
  return Device(device)->PlugIn() ? VIRTMON_OK : VIRTMON_FAILED;
}

int PlugOutMonitor(VirtmonHandle device) {
  if (!device) return VIRTMON_BAD_ARGUMENT;
  return Device(device)->PlugOut() ? VIRTMON_OK : VIRTMON_FAILED;
}

int WaitforMonitorImage(VirtmonHandle device, VirtmonSurface* surface) {
  if (!device || !surface) return VIRTMON_BAD_ARGUMENT;
  if (!Device(device)->WaitforImage(surface)) return VIRTMON_FAILED;
  // A wait can succeed while no picture is mapped. The null pixels pointer is what separates
  // VIRTMON_NO_PICTURE from VIRTMON_OK, so a host must check the result before it reads.
  return surface->pixels ? VIRTMON_OK : VIRTMON_NO_PICTURE;
}

int CancelWaitMonitorImage(VirtmonHandle device) {
  if (!device) return VIRTMON_BAD_ARGUMENT;
  Device(device)->CancelWait();
  return VIRTMON_OK;
}

}  // extern "C"
