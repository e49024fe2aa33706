/*
 * Drives windows from the thread that owns them, with a second thread for the moments when that
 * thread sits in a modal loop. Waiting means dispatching messages in short slices and rechecking a
 * deadline or condition. The watcher thread polls, acts once and reports through two atomics, and
 * joining it keeps pumping until the second is set. The message box closer builds on it, and its
 * text may be read only after that join.
 */
#include "win32_ui_test_support.h"

#include <chrono>
#include <vector>

#include "platform/win/wide_text.h"

namespace castora::test {

namespace {
constexpr int kMessageBoxTextId = 0xFFFF;  // the static text of a message box
constexpr int kPollMs = 20;
}  // namespace

// The queue is drained at least once, even for 0 ms. The signed difference keeps the deadline
// right when the tick count wraps: with end at 5 and the count at 0xFFFFFFFB, 10 ms are left.
void Pump(int ms) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
  MSG msg;
  do {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

// The condition is tested before the deadline, so one that already holds succeeds even with a
// time-out of 0.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(timeoutMs);
  while (!done()) {
    if (static_cast<LONG>(end - GetTickCount()) <= 0) return false;
    Pump(10);
  }
  return true;
}

std::string WindowText(HWND window) {
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return win::Narrow(text);
}

HWND FindProcessWindow(const wchar_t* className, const std::wstring* caption, HWND except) {
  struct Search {
    const wchar_t* className;
    const std::wstring* caption;
    HWND except;
    HWND found = nullptr;
  } search{className, caption, except};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        // TRUE goes on to the next window; FALSE below ends the enumeration at the first match.
        if (window == s->except || process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (lstrcmpW(name, s->className) != 0) return TRUE;
        if (s->caption) {
          wchar_t text[256] = {};
          InternalGetWindowText(window, text, 256);  // no message to the window's thread
          if (*s->caption != text) return TRUE;
        }
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void PressKey(WORD virtualKey, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
  // The right Alt and Ctrl keys share their scan codes with the left ones; the extended flag tells
  // them apart.
  const bool extended = virtualKey == VK_RMENU || virtualKey == VK_RCONTROL;
  input.ki.dwFlags = (down ? 0 : KEYEVENTF_KEYUP) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
  SendInput(1, &input, sizeof(input));
}

void ClickAt(int x, int y, int clicks) {
  SetCursorPos(x, y);
  for (int i = 0; i < clicks; ++i) {
    INPUT press[2] = {};
    press[0].type = press[1].type = INPUT_MOUSE;
    press[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    press[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, press, sizeof(INPUT));
  }
}

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

WindowWatcher::WindowWatcher(std::function<HWND()> find, std::function<void(HWND)> act, int timeoutMs)
    : thread_([this, find = std::move(find), act = std::move(act), timeoutMs] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
          if (HWND window = find()) {
            act(window);
            // Set before finished_, so that Acted() is final once Join() has seen the end.
            acted_ = true;
            break;
          }
          Sleep(kPollMs);
        }
        finished_ = true;
      }) {}

WindowWatcher::~WindowWatcher() { Join(); }

void WindowWatcher::Join() {
  // The watcher may be waiting for this thread's windows to answer a message: keep them
  // answering until it has finished.
  while (!finished_) Pump(10);
  // A second call finds nothing to join, which lets the destructor follow an explicit Join().
  if (thread_.joinable()) thread_.join();
}

// The watcher's thread starts during construction and uses the other members, so watcher_ must
// stay declared last: they are then ready before it runs and outlive its join.
MessageBoxCloser::MessageBoxCloser(const std::wstring& caption, int timeoutMs)
    : caption_(caption),
      watcher_([this] { return FindProcessWindow(L"#32770", &caption_); },
               [this, started = GetTickCount()](HWND box) {
                 shownAfterMs_ = static_cast<long>(GetTickCount() - started);
                 wchar_t text[512] = {};
                 GetDlgItemTextW(box, kMessageBoxTextId, text, 512);
                 text_ = win::Narrow(text);
                 // Posted after the text is read, since OK dismisses the box.
                 PostMessageW(box, WM_COMMAND, IDOK, 0);
               },
               timeoutMs) {}

std::string MessageBoxCloser::Text() {
  watcher_.Join();
  return text_;
}

}  // namespace castora::test
