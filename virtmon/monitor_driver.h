#pragma once
// The display driver behind a Virtmon device, in the shape of its four requests: plug a
// monitor in from an EDID, wait for a picture event, copy the picture into the shared
// section, plug the monitor out. Each platform has its own form (RandR, or the kernel
// driver's control device on Windows); every request answers 0 or the system's error
// code (an errno value, or a Windows error code), which the device logs.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace castora::virtmon {

class SurfaceSection;

// A picture event as the driver reports it (40 bytes, zero-filled before each wait).
struct PictureEventRecord {
  uint8_t flags;
  uint8_t unused1[7];
  uint32_t width;
  uint32_t height;
  uint8_t unused2[24];
};
static_assert(sizeof(PictureEventRecord) == 40, "the driver's record is 40 bytes");

constexpr uint8_t kEventPicture = 0x01;      // a picture event
constexpr uint8_t kEventWaitsToCopy = 0x04;  // the driver waits to copy the picture into the section
constexpr uint8_t kEventSizeChanged = 0x20;  // the picture size changed

class MonitorDriver {
 public:
  virtual ~MonitorDriver() = default;
  // Opens the driver (0, or why it cannot be used). Requests to a driver that is not
  // open answer EBADF.
  virtual int Open() = 0;
  virtual int PlugIn(const uint8_t* edid, size_t size) = 0;
  // Blocks until the next picture event; ECANCELED when CancelWait ended it. *started
  // tells a wait that failed on its way from one that could not begin.
  virtual int WaitEvent(PictureEventRecord* event, bool* started) = 0;
  // Ends a wait from another thread (a wait that starts later ends at once).
  virtual void CancelWait() = 0;
  // Copies the current picture into the section (the one named by SurfaceSectionName,
  // which the device created).
  virtual int CopyPictureToSection(SurfaceSection& section) = 0;
  virtual int PlugOut() = 0;
};

// The driver of this platform.
std::unique_ptr<MonitorDriver> CreatePlatformMonitorDriver();

}  // namespace castora::virtmon
