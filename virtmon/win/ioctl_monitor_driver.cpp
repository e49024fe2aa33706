/*
 * Translates each monitor driver operation into one request on the control device and passes its
 * result back as an int, 0 meaning success. Only the event wait goes through the overlapped path,
 * which is why CancelWait affects that request and not the plain ones.
 */
#include "virtmon/win/ioctl_monitor_driver.h"

namespace castora::virtmon {

int IoctlMonitorDriver::Open() { return static_cast<int>(device_->Open()); }

int IoctlMonitorDriver::PlugIn(const uint8_t* edid, size_t size) {
  return static_cast<int>(device_->Send(kIoctlPluginMonitor, edid, static_cast<uint32_t>(size)));
}

int IoctlMonitorDriver::WaitEvent(PictureEventRecord* event, bool* started) {
  return static_cast<int>(device_->SendOverlapped(kIoctlWaitMonitorEvent, event, sizeof *event, started));
}

void IoctlMonitorDriver::CancelWait() { device_->CancelPending(); }

int IoctlMonitorDriver::CopyPictureToSection(SurfaceSection&) {
  return static_cast<int>(device_->Send(kIoctlWaitBltToBuffer, nullptr, 0));
}

int IoctlMonitorDriver::PlugOut() { return static_cast<int>(device_->Send(kIoctlPlugoutMonitor, nullptr, 0)); }

}  // namespace castora::virtmon
