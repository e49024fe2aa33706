#pragma once
// The kernel driver's control device as the library talks to it: opened for overlapped
// I/O, plain requests that return when the driver has completed them, and the one
// overlapped request (the picture-event wait) that another thread may cancel. The real
// form is Win32ControlDevice; tests put a scripted driver here. Every call answers 0 or
// a system error code.
#include <cstdint>

namespace castora::virtmon {

class ControlDevice {
 public:
  virtual ~ControlDevice() = default;
  virtual uint32_t Open() = 0;
  // A request issued without an OVERLAPPED; input may be null with size 0.
  virtual uint32_t Send(uint32_t code, const void* input, uint32_t inputSize) = 0;
  // A request issued with the device's OVERLAPPED and completed with a blocking
  // GetOverlappedResult. *started is false when it neither completed nor was pending.
  virtual uint32_t SendOverlapped(uint32_t code, void* output, uint32_t outputSize, bool* started) = 0;
  // Cancels the pending overlapped request; a cancel that comes before the request
  // ends the next one at once, so that a host's cancel is never lost to the race.
  virtual void CancelPending() = 0;
};

}  // namespace castora::virtmon
