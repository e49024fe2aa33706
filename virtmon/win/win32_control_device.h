#pragma once
// The kernel driver's control device through CreateFileW and DeviceIoControl.
#include <windows.h>

#include <mutex>
#include <string>

#include "virtmon/win/control_device.h"

namespace castora::virtmon {

class Win32ControlDevice : public ControlDevice {
 public:
  explicit Win32ControlDevice(std::wstring path);
  ~Win32ControlDevice() override;  // cancels pending I/O, closes the handle and the event
  Win32ControlDevice(const Win32ControlDevice&) = delete;
  Win32ControlDevice& operator=(const Win32ControlDevice&) = delete;

  // Read and write access, no sharing, existing only, overlapped.
  uint32_t Open() override;
  uint32_t Send(uint32_t code, const void* input, uint32_t inputSize) override;
  uint32_t SendOverlapped(uint32_t code, void* output, uint32_t outputSize, bool* started) override;
  void CancelPending() override;

 private:
  std::wstring path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  OVERLAPPED overlapped_{};  // its event is manual-reset, created non-signalled
  std::mutex cancelLock_;    // issuing the wait and cancelling it do not interleave
  bool cancelRequested_ = false;
};

}  // namespace castora::virtmon
