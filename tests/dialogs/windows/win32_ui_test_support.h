#pragma once
// Helpers of the Win32 dialog tests: the test's own thread pumps its messages (it is the
// user-interface thread of the windows under test); synthetic input; a watcher thread
// that acts on a modal window (a message box, a tracked popup) while the test's thread
// is inside its loop.
#include "ui/dialogs/win32/windows_api.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace castora::test {

// A busy machine (and Wine's message relay) may take a while to show windows.
constexpr int kShowPatienceMs = 10000;

void Pump(int ms);
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);

// The text of a window (UTF-8).
std::string WindowText(HWND window);
// A visible top-level window of this process with the class and caption (null: any),
// other than except.
HWND FindProcessWindow(const wchar_t* className, const std::wstring* caption = nullptr, HWND except = nullptr);

// Synthetic input through SendInput: a key down or up (left/right keys by their own
// virtual-key codes), a left click or double click at a screen point.
void PressKey(WORD virtualKey, bool down);
void ClickAt(int x, int y, int clicks = 1);
POINT Centre(const RECT& r);

// Runs act once on a window that appears within timeoutMs (found by find, polled on
// its own thread), then ends. Join() waits for it, pumping this thread's messages
// meanwhile (the watcher may be waiting on this thread's windows); Acted() tells
// whether it ran. The destructor joins.
class WindowWatcher {
 public:
  WindowWatcher(std::function<HWND()> find, std::function<void(HWND)> act, int timeoutMs);
  ~WindowWatcher();
  void Join();
  bool Acted() const { return acted_; }

 private:
  std::atomic<bool> acted_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// Closes the message box with this caption that appears within timeoutMs and returns its
// text ("" when none came); the watcher is waited for by the destructor of the result.
class MessageBoxCloser {
 public:
  MessageBoxCloser(const std::wstring& caption, int timeoutMs);
  // Waits for the watcher; the text of the box, "" when none appeared.
  std::string Text();
  // Milliseconds from construction to the box being found (-1: none).
  long ShownAfterMs() const { return shownAfterMs_; }

 private:
  std::wstring caption_;
  std::string text_;
  long shownAfterMs_ = -1;
  WindowWatcher watcher_;
};

}  // namespace castora::test
