#pragma once
// The event poster of the Windows program: PostMessageW to one window.
#include <windows.h>

#include "platform/event_poster.h"

namespace castora::win {

class WindowEventPoster : public EventPoster {
 public:
  explicit WindowEventPoster(HWND window) : window_(window) {}
  void Post(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

 private:
  HWND window_;
};

}  // namespace castora::win
