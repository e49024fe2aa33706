#pragma once
// The program's shell on Windows: the hidden main window of class "CastoraWndClass",
// which owns the process lifetime, runs the start-up sequence (again to rebuild the main
// dialog after a settings change), ends the program when the main dialog goes with the
// exit-on-close flag set, and hears the display changes, the desktop session's lock and
// unlock and the display on/off messages (3025, 3026) of other processes; and the message
// loop, which hands typed characters to the main dialog in the PIN modes.
#include <windows.h>

#include <memory>
#include <vector>

#include "ui/win32/main_dialog_window.h"

namespace castora::win {

constexpr const wchar_t* kHiddenWindowClass = L"CastoraWndClass";
constexpr WPARAM kCommandAbout = 104;  // WM_COMMAND: the About box
constexpr WPARAM kCommandExit = 105;   // WM_COMMAND: ends the program

class CastoraShell {
 public:
  CastoraShell(HINSTANCE instance, MainDialogEnvironment env);
  ~CastoraShell();
  CastoraShell(const CastoraShell&) = delete;
  CastoraShell& operator=(const CastoraShell&) = delete;

  // Registers the class and creates the hidden window, whose creation starts the program
  // (configuration folder, capture side, Winsock, main dialog). False on failure.
  bool Create();
  // The message loop; returns the quit message's word parameter.
  int Run();

  HWND Window() const { return hwnd_; }
  // The current main dialog's window, or null.
  HWND MainDialogHandle() const;
  MainDialogWindow* MainDialog() const { return dialog_.get(); }

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void StartUp();
  void ShowMainDlg();
  void OnExit();
  void OnDisplayChange();
  void OnSessionChange(WPARAM event, LPARAM session);
  void OnEndSession();
  // Asks for the session's lock and unlock notices; a refusal (the session service not
  // ready yet, early in a log-on) is traced and asked again on a timer until it works.
  void RegisterSessionNotification();
  void OnDisplayOn();
  void OnDisplayOff();
  void ShowAbout();
  void RetireMainDialog();
  void ReapRetiredDialogs();

  HINSTANCE instance_;
  MainDialogEnvironment env_;
  HWND hwnd_ = nullptr;
  bool winsockStarted_ = false;
  bool sessionNotices_ = false;  // registered for the session's notices
  std::unique_ptr<MainDialogWindow> dialog_;
  // Dialogs already destroyed whose objects may still be on the stack of a nested loop.
  std::vector<std::unique_ptr<MainDialogWindow>> retired_;
};

}  // namespace castora::win
