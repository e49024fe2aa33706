#pragma once
// A test window living on its own thread, which pumps its messages (as a program's user
// interface thread does) until the object ends. The window is made by a function given
// to the constructor, on that thread.
#include <windows.h>

#include <functional>
#include <thread>

namespace castora::test {

class WindowThread {
 public:
  explicit WindowThread(std::function<HWND()> create);
  ~WindowThread();
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;

  HWND window() const { return window_; }

 private:
  void Run(const std::function<HWND()>& create, HANDLE ready);

  std::thread thread_;
  DWORD threadId_ = 0;
  HWND window_ = nullptr;
};

// A borderless top-level window at (x, y) of the given client size whose whole area is
// painted in one colour (0x00BBGGRR, as GDI takes it). Its class is registered once.
HWND CreateSolidWindow(int x, int y, int width, int height, COLORREF colour);

// A topmost list box at (x, y) of the given size holding rows "Row 0", "Row 1", …; a
// click selects the row under it.
HWND CreateListWindow(int x, int y, int width, int height, int rows);

}  // namespace castora::test
