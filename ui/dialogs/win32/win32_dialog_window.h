#pragma once
// A modeless dialog made from a template of the dialogs' resource script, as the view of
// a dialog controller: the controls are reached by their numbers, texts cross as UTF-8.
// The object lives as long as its window: it deletes itself once the window is gone and
// the last message it was handling has returned, so a controller may destroy the window
// from inside one of its own handlers.
//
// Threads: the user-interface thread only.
#include "ui/dialogs/win32/windows_api.h"

#include <functional>
#include <string>

#include "ui/dialogs/dialog_view.h"

namespace castora::win {

// The module whose resources hold the templates and menu 132 (the program itself).
HINSTANCE DialogResources();
// Moves a window without resizing it to x = desktop right / 2 - window right / 2 and
// y = desktop bottom / 2 - window bottom / 2 (integer halves).
void CentreOnDesktop(HWND window);

class Win32DialogWindow : public DialogView {
 public:
  // Deleting the object destroys a window still open (the owner going away).
  ~Win32DialogWindow() override;
  Win32DialogWindow(const Win32DialogWindow&) = delete;
  Win32DialogWindow& operator=(const Win32DialogWindow&) = delete;

  HWND Handle() const { return window_; }
  bool IsDestroying() const { return destroying_; }

  // DialogView
  std::string Text(int controlId) const override;
  void SetText(int controlId, const std::string& text) override;
  bool IsChecked(int controlId) const override;
  void SetChecked(int controlId, bool checked) override;
  void Enable(int controlId, bool enabled) override;
  void StartTimer(int timerId, int periodMs) override;
  void StopTimer(int timerId) override;
  void Show() override;
  void Destroy() override;

  // A push button or the close box (IDCANCEL), a click on a notifying text.
  std::function<void(int)> onCommand;
  std::function<void(int)> onCheckClicked;
  std::function<void(int)> onTimer;
  // WM_DESTROY: the window is going away.
  std::function<void()> onDestroy;

 protected:
  Win32DialogWindow() = default;

  // Creates the window from template templateId, without owner, hidden; false when that
  // failed. Derived classes call it at the end of their constructors.
  bool CreateFromTemplate(int templateId);
  // Destroys a window still open, without deleting the object again. Derived classes
  // call it first in their destructors, while their controllers still exist.
  void EnsureDestroyed();
  // Messages beyond the common ones; return true when handled (result in *result).
  virtual bool OnMessage(UINT, WPARAM, LPARAM, INT_PTR*) { return false; }
  // WM_INITDIALOG, after the object knows its window.
  virtual void OnInitDialog() {}
  // WM_NCDESTROY: the last message (free what the window used, e.g. fonts).
  virtual void OnFinalMessage() {}

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void OnCommandMessage(WPARAM wparam);

  HWND window_ = nullptr;
  int depth_ = 0;           // nesting of DialogProc calls for this window
  bool destroying_ = false;  // WM_DESTROY seen
  bool gone_ = false;        // WM_NCDESTROY seen: delete once the outermost call returns
  bool deleting_ = false;    // the destructor runs: the window's end must not delete again
};

// Creates a window object of type T with its arguments; null when its window could not
// be made. T's constructor calls CreateFromTemplate.
template <typename T, typename... Args>
T* CreateDialogWindow(Args&&... args) {
  T* window = new T(std::forward<Args>(args)...);
  if (window->Handle()) return window;
  delete window;
  return nullptr;
}

}  // namespace castora::win
