// The driver of this platform: the kernel driver's control device.
#include "virtmon/win/ioctl_monitor_driver.h"
#include "virtmon/win/win32_control_device.h"

namespace castora::virtmon {

std::unique_ptr<MonitorDriver> CreatePlatformMonitorDriver() {
  return std::make_unique<IoctlMonitorDriver>(std::make_unique<Win32ControlDevice>(kControlDevicePath));
}

}  // namespace castora::virtmon
