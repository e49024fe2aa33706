#include "platform/win/window_event_poster.h"

namespace castora::win {
// A full queue or a window already gone loses the event, as a posted message does.
void WindowEventPoster::Post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  PostMessageW(window_, message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
}
}  // namespace castora::win
