/*
 * Runs a window on a thread of its own and makes two simple windows to put there. The thread
 * creates the window, signals the waiting constructor and then pumps messages; the destructor
 * posts WM_QUIT and joins. Creation, pumping and destruction share one thread because Windows ties
 * a window and its messages to the thread that made it.
 */
#include "tests/support/win/window_thread.h"

#include <string>

namespace castora::test {
namespace {

constexpr wchar_t kSolidClass[] = L"CastoraTestSolidWindow";

LRESULT CALLBACK SolidWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) {
    RECT r{};
    GetClientRect(window, &r);
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(window, GWLP_USERDATA)));
    FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
    DeleteObject(brush);
    return 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

WindowThread::WindowThread(std::function<HWND()> create) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  thread_ = std::thread([this, create, ready] { Run(create, ready); });
  // Waits until the thread has stored its id and window, so both can be read without a lock once
  // the constructor returns.
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
}

void WindowThread::Run(const std::function<HWND()>& create, HANDLE ready) {
  threadId_ = GetCurrentThreadId();
  window_ = create();
  SetEvent(ready);
  MSG message;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The window may have been destroyed while the loop ran, hence the check.
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
}

WindowThread::~WindowThread() {
  PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
  thread_.join();
}

HWND CreateSolidWindow(int x, int y, int width, int height, COLORREF colour) {
  static const ATOM registered = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = SolidWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kSolidClass;
    return RegisterClassW(&windowClass);
  }();
  if (!registered) return nullptr;
  HWND window = CreateWindowExW(WS_EX_TOPMOST, kSolidClass, L"", WS_POPUP, x, y, width, height, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!window) return nullptr;
  // The window is still hidden, so the first erase already finds its colour here.
  SetWindowLongPtrW(window, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
  ShowWindow(window, SW_SHOWNOACTIVATE);
  UpdateWindow(window);
  return window;
}

HWND CreateListWindow(int x, int y, int width, int height, int rows) {
  HWND list = CreateWindowExW(WS_EX_TOPMOST, L"LISTBOX", L"", WS_POPUP | WS_VSCROLL | LBS_NOTIFY, x, y, width, height,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!list) return nullptr;
  for (int i = 0; i < rows; ++i) {
    const std::wstring text = L"Row " + std::to_wstring(i);
    // The list is not sorted, so row i gets index i; it keeps its own copy of the text.
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  ShowWindow(list, SW_SHOW);
  UpdateWindow(list);
  return list;
}

}  // namespace castora::test
