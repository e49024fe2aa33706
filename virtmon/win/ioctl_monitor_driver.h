#pragma once
// The Virtmon driver requests as I/O control codes on the kernel driver's control device.
#include <cstdint>
#include <memory>

#include "virtmon/monitor_driver.h"
#include "virtmon/win/control_device.h"

namespace castora::virtmon {

// The control device's path.
constexpr wchar_t kControlDevicePath[] = L"\\\\.\\A0F10F5A-8FC9-415C-A5BF-F0525823052B";

// Device type 0x22, buffered, any access.
constexpr uint32_t DriverControlCode(uint32_t function) { return (0x22u << 16) | (function << 2); }
constexpr uint32_t kIoctlPluginMonitor = DriverControlCode(0x901);      // input: the EDID buffer
constexpr uint32_t kIoctlWaitMonitorEvent = DriverControlCode(0x902);   // output: a picture-event record
constexpr uint32_t kIoctlWaitBltToBuffer = DriverControlCode(0x903);    // no buffers
constexpr uint32_t kIoctlPlugoutMonitor = DriverControlCode(0x904);     // no buffers
static_assert(kIoctlPluginMonitor == 0x00222404 && kIoctlWaitMonitorEvent == 0x00222408 &&
              kIoctlWaitBltToBuffer == 0x0022240C && kIoctlPlugoutMonitor == 0x00222410);

class IoctlMonitorDriver : public MonitorDriver {
 public:
  explicit IoctlMonitorDriver(std::unique_ptr<ControlDevice> device) : device_(std::move(device)) {}

  int Open() override;
  int PlugIn(const uint8_t* edid, size_t size) override;
  int WaitEvent(PictureEventRecord* event, bool* started) override;
  void CancelWait() override;
  // The kernel driver copies into the section by its name.
  int CopyPictureToSection(SurfaceSection& section) override;
  int PlugOut() override;

 private:
  std::unique_ptr<ControlDevice> device_;
};

}  // namespace castora::virtmon
