/*
 * Takes a virtual monitor from plugging in to closing and hands its pictures to the caller.
 * WaitforImage waits for an event, rebuilds the section when the size changed, has the driver copy
 * the picture and returns surface_. The pixels of that surface are the section's own view, so they
 * last only until the next rebuild or close. Driver errors are logged and become false.
 */
#include "virtmon/usb_device.h"

#include <cerrno>
#include <cstring>

#include "virtmon/edid.h"
#include "virtmon/vmonitor_log.h"

namespace castora::virtmon {

CUsbDevice::CUsbDevice(std::unique_ptr<MonitorDriver> driver) : driver_(std::move(driver)) {}

CUsbDevice::~CUsbDevice() { CloseSteps(); }

bool CUsbDevice::OpenUsbDevice() {
  const int err = driver_ ? driver_->Open() : ENODEV;
  if (err != 0) {
    VMON_LOG("[CUsbDevice::OpenUsbDevice] CreateFile err=%d UsbDevice驱动可能没安装", err);
    return false;
  }
  return true;
}

// Needs a driver, so it must not be called after CloseSteps.
bool CUsbDevice::PlugIn() {
  const auto& edid = PluggedMonitorEdid();
  const int err = driver_->PlugIn(edid.data(), edid.size());
  if (err != 0) {
    VMON_LOG("[CUsbDevice::PlugIn] DeviceIoControl err=%d", err);
    return false;
  }
  return true;
}

bool CUsbDevice::PlugOut() {
  const int err = driver_->PlugOut();
  if (err != 0) {
    VMON_LOG("[CUsbDevice::PlugOut] DeviceIoControl err=%d", err);
    return false;
  }
  return true;
}

bool CUsbDevice::WaitMonitorEvent(PictureEventRecord* event) {
  std::memset(event, 0, sizeof *event);
  bool started = false;
  const int err = driver_->WaitEvent(event, &started);
  if (err == 0) return true;
  // A cancelled wait also ends here as a logged failure, with ECANCELED as its code.
  if (started) {
    VMON_LOG("[CUsbDevice::WaitMonitorEvent] GetOverlappedResult error err=%d", err);
  } else {
    VMON_LOG("[CUsbDevice::WaitMonitorEvent] DeviceIoControl error err=%d", err);
  }
  return false;
}

bool CUsbDevice::RebuildSurfBuff(uint32_t width, uint32_t height) {
  // Emptied before the section closes, because its pixels point into the view about to be
  // unmapped; it stays empty when the creation fails.
  surface_ = VirtmonSurface{};
  section_.Close();
  int err = 0;
  switch (section_.Create(width, height, &err)) {
    case SectionResult::kCreated:
      break;
    case SectionResult::kCreateFailed:
      VMON_LOG("[CUsbDevice::RebuildSurfBuff] CreateFileMapping error err=%d 需要使用管理员权限打开应用", err);
      return false;
    case SectionResult::kAlreadyExists:
      VMON_LOG("[CUsbDevice::RebuildSurfBuff] File map already exists.");
      return false;
    case SectionResult::kMapFailed:
      VMON_LOG("[CUsbDevice::RebuildSurfBuff]MapViewOfFile error err=%d.", err);
      return false;
  }
  surface_.width = width;
  surface_.height = height;
  // Rows follow each other without padding: 1920 pixels give 7680 bytes.
  surface_.pitch = width * 4;
  surface_.pixels = section_.View();
  return true;
}

bool CUsbDevice::WaitforImage(VirtmonSurface* surface) {
  PictureEventRecord event;
  if (!WaitMonitorEvent(&event)) return false;
  // An event without this flag still succeeds and returns the previous surface.
  if (event.flags & kEventPicture) {
    // The second test covers an earlier rebuild that failed: the next picture tries again even if
    // its size did not change.
    if ((event.flags & kEventSizeChanged) || !section_.Exists()) {
      if (!RebuildSurfBuff(event.width, event.height)) return false;
    }
    // Comes after the rebuild, since the copy needs a section that fits the new size.
    if (event.flags & kEventWaitsToCopy) {
      const int err = driver_->CopyPictureToSection(section_);
      if (err != 0) {
        VMON_LOG("[CUsbDevice::WaitforImage] IOCTL_WAIT_BLT_TO_BUFFER failed err=%d", err);
        return false;
      }
    }
  }
  *surface = surface_;
  return true;
}

void CUsbDevice::CancelWait() {
  if (driver_) driver_->CancelWait();
}

void CUsbDevice::CloseSteps() {
  if (!driver_) return;
  driver_->CancelWait();
  PlugOut();
  section_.Close();
  surface_ = VirtmonSurface{};
  // Makes a second call, such as the destructor's, return at once.
  driver_.reset();
}

}  // namespace castora::virtmon
