/*
 * Opens the control device and issues requests on it, with one OVERLAPPED and its event reused for
 * every cancellable wait. That allows a single wait at a time, while another thread may call
 * CancelPending. The cancel flag, guarded by cancelLock_, carries a cancel over to the next wait
 * when none is pending.
 */
#include "virtmon/win/win32_control_device.h"

namespace castora::virtmon {

Win32ControlDevice::Win32ControlDevice(std::wstring path) : path_(std::move(path)) {
  overlapped_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

Win32ControlDevice::~Win32ControlDevice() {
  if (handle_ != INVALID_HANDLE_VALUE) {
    CancelIoEx(handle_, nullptr);
    CloseHandle(handle_);
  }
  if (overlapped_.hEvent) CloseHandle(overlapped_.hEvent);
}

uint32_t Win32ControlDevice::Open() {
  // A failed event creation in the constructor is reported here.
  if (!overlapped_.hEvent) return ERROR_INVALID_HANDLE;
  handle_ = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                        nullptr);
  return handle_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
}

uint32_t Win32ControlDevice::Send(uint32_t code, const void* input, uint32_t inputSize) {
  if (handle_ == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  DWORD returned = 0;
  const BOOL ok =
      DeviceIoControl(handle_, code, const_cast<void*>(input), inputSize, nullptr, 0, &returned, nullptr);
  return ok ? 0 : GetLastError();
}

uint32_t Win32ControlDevice::SendOverlapped(uint32_t code, void* output, uint32_t outputSize, bool* started) {
  *started = false;
  if (handle_ == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  DWORD returned = 0;
  {
    // The lock covers testing the flag and issuing the request, but is released before the
    // blocking wait below; otherwise CancelPending could not get in to end it.
    std::lock_guard<std::mutex> guard(cancelLock_);
    *started = true;
    // No request is issued here, yet started stays true, so the caller sees a cancelled wait and
    // not a request that could not start.
    if (cancelRequested_) {
      cancelRequested_ = false;
      return ERROR_OPERATION_ABORTED;
    }
    ResetEvent(overlapped_.hEvent);
    if (!DeviceIoControl(handle_, code, nullptr, 0, output, outputSize, &returned, &overlapped_)) {
      const DWORD err = GetLastError();
      // Pending is the usual outcome, not a failure; the result is collected below.
      if (err != ERROR_IO_PENDING) {
        *started = false;
        return err;
      }
    }
  }
  const BOOL ok = GetOverlappedResult(handle_, &overlapped_, &returned, TRUE);
  const DWORD err = ok ? 0 : GetLastError();
  if (err == ERROR_OPERATION_ABORTED) {
    std::lock_guard<std::mutex> guard(cancelLock_);
    cancelRequested_ = false;  // this wait took the cancel
  }
  return err;
}

void Win32ControlDevice::CancelPending() {
  std::lock_guard<std::mutex> guard(cancelLock_);
  // Set even when a wait is pending; that wait clears it once it ends as aborted, so the following
  // one runs normally.
  cancelRequested_ = true;
  if (handle_ != INVALID_HANDLE_VALUE) CancelIoEx(handle_, &overlapped_);
}

}  // namespace castora::virtmon
