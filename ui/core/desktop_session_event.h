#pragma once
// The desktop session's lock and unlock, which pause and resume sharing. Numbered as the
// system's session-change notice numbers them; the shells pass the number on to the main
// dialog as the word parameter of WM_EVENT_WTSSESSION.
#include <cstdint>

namespace castora {

enum class DesktopSessionEvent : uintptr_t {
  kLocked = 7,
  kUnlocked = 8,
};

constexpr uintptr_t EventCode(DesktopSessionEvent event) { return static_cast<uintptr_t>(event); }

// The session changes the main dialog is told of (the notice has others: log-on, remote…).
constexpr bool IsLockChange(uintptr_t code) {
  return code == EventCode(DesktopSessionEvent::kLocked) || code == EventCode(DesktopSessionEvent::kUnlocked);
}

}  // namespace castora
