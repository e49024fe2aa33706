#pragma once
// The object behind a Virtmon handle: the opened driver, the picture section and the
// surface description handed to the host.
#include <memory>

#include "virtmon/monitor_driver.h"
#include "virtmon/surface_section.h"
#include "virtmon/virtmon.h"

namespace castora::virtmon {

class CUsbDevice {
 public:
  explicit CUsbDevice(std::unique_ptr<MonitorDriver> driver);
  ~CUsbDevice();  // the close steps
  CUsbDevice(const CUsbDevice&) = delete;
  CUsbDevice& operator=(const CUsbDevice&) = delete;

  // Opens the driver; false (logged) when it cannot be used.
  bool OpenUsbDevice();
  bool PlugIn();
  bool PlugOut();
  // One picture wait; false when it failed or was cancelled. *surface is the current
  // surface description.
  bool WaitforImage(VirtmonSurface* surface);
  void CancelWait();

 private:
  bool WaitMonitorEvent(PictureEventRecord* event);
  bool RebuildSurfBuff(uint32_t width, uint32_t height);
  void CloseSteps();

  std::unique_ptr<MonitorDriver> driver_;
  VirtmonSurface surface_{};
  SurfaceSection section_;
};

}  // namespace castora::virtmon
