/*
 * Connects a Win32 dialog to a C++ object and ties their lifetimes together. DialogProc finds the
 * object through DWLP_USER, counts nested calls and passes each message to Handle, which offers it
 * to the derived class before running the common handling and callbacks. Destruction goes in
 * stages: WM_DESTROY stops further input callbacks, WM_NCDESTROY cuts the link to the window, and
 * the outermost DialogProc call deletes the object. A destructor that starts the process itself
 * sets deleting_ to prevent a second delete.
 */
#include "ui/dialogs/win32/win32_dialog_window.h"

#include "platform/win/wide_text.h"

namespace castora::win {

namespace {
constexpr size_t kTextBufferChars = 1024;  // longer than any text these dialogs hold
}  // namespace

HINSTANCE DialogResources() { return GetModuleHandleW(nullptr); }

void CentreOnDesktop(HWND window) {
  RECT desktop{}, own{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  GetWindowRect(window, &own);
  // Without SWP_SHOWWINDOW a hidden window stays hidden, so this can run before Show().
  SetWindowPos(window, nullptr, desktop.right / 2 - own.right / 2, desktop.bottom / 2 - own.bottom / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Win32DialogWindow::~Win32DialogWindow() { EnsureDestroyed(); }

// Runs from the derived destructor and again from the base one. window_ keeps its old value after
// the window has gone, so gone_ is what makes the second call do nothing.
void Win32DialogWindow::EnsureDestroyed() {
  deleting_ = true;
  if (window_ && !gone_) DestroyWindow(window_);
}

bool Win32DialogWindow::CreateFromTemplate(int templateId) {
  CreateDialogParamW(DialogResources(), MAKEINTRESOURCEW(templateId), nullptr, &Win32DialogWindow::DialogProc,
                     reinterpret_cast<LPARAM>(this));
  // window_ is set by DialogProc during WM_INITDIALOG, so it stays null if creation failed before
  // that message.
  return window_ != nullptr;
}

INT_PTR CALLBACK Win32DialogWindow::DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<Win32DialogWindow*>(lparam);
    SetWindowLongPtrW(window, DWLP_USER, lparam);
    self->window_ = window;
  }
  auto* self = reinterpret_cast<Win32DialogWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  if (!self) return FALSE;  // messages before WM_INITDIALOG
  ++self->depth_;
  const INT_PTR result = self->Handle(message, wparam, lparam);
  // When a button handler calls Destroy(), WM_COMMAND holds depth 1 and WM_NCDESTROY runs at depth
  // 2. The count returns to 1 with gone_ set, and the object is deleted only when WM_COMMAND
  // brings it to 0. After this line self may be dangling, hence the saved result.
  if (--self->depth_ == 0 && self->gone_ && !self->deleting_) delete self;
  return result;
}

INT_PTR Win32DialogWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  INT_PTR result = FALSE;
  if (!gone_ && OnMessage(message, wparam, lparam, &result)) return result;
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog();
      return TRUE;
    case WM_COMMAND:
      if (!destroying_) OnCommandMessage(wparam);
      return TRUE;
    case WM_CLOSE:  // the close box
      // The close box only reports IDCANCEL; the window stays open unless the handler destroys it.
      if (!destroying_ && onCommand) onCommand(IDCANCEL);
      return TRUE;
    case WM_TIMER:
      if (!destroying_ && onTimer) onTimer(static_cast<int>(wparam));
      return TRUE;
    case WM_DESTROY:
      destroying_ = true;
      if (onDestroy) onDestroy();
      return TRUE;
    case WM_NCDESTROY:
      OnFinalMessage();
      // Clearing the link makes DialogProc ignore later messages instead of reaching a deleted
      // object.
      SetWindowLongPtrW(window_, DWLP_USER, 0);
      gone_ = true;
      return TRUE;
    default:
      return FALSE;
  }
}

void Win32DialogWindow::OnCommandMessage(WPARAM wparam) {
  const int id = LOWORD(wparam);
  const int code = HIWORD(wparam);
  if (code != BN_CLICKED) return;  // edit changes and the like; STN_CLICKED is the same number
  HWND control = GetDlgItem(window_, id);
  const LONG_PTR kind = control ? (GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK) : -1;
  wchar_t className[16] = {};
  if (control) GetClassNameW(control, className, 16);
  // The class name is needed because style bits mean different things for each control class:
  // SS_ICON and BS_AUTOCHECKBOX are both 3, so a clickable icon would otherwise pass for a check
  // box.
  const bool checkBox = lstrcmpiW(className, L"Button") == 0 && (kind == BS_AUTOCHECKBOX || kind == BS_CHECKBOX);
  if (checkBox) {
    if (onCheckClicked) onCheckClicked(id);
  } else if (onCommand) {
    onCommand(id);
  }
}

std::string Win32DialogWindow::Text(int controlId) const {
  wchar_t buffer[kTextBufferChars] = {};
  GetDlgItemTextW(window_, controlId, buffer, static_cast<int>(kTextBufferChars));
  return Narrow(buffer);
}

void Win32DialogWindow::SetText(int controlId, const std::string& text) {
  SetDlgItemTextW(window_, controlId, Widen(text).c_str());
}

bool Win32DialogWindow::IsChecked(int controlId) const { return IsDlgButtonChecked(window_, controlId) == BST_CHECKED; }

void Win32DialogWindow::SetChecked(int controlId, bool checked) {
  CheckDlgButton(window_, controlId, checked ? BST_CHECKED : BST_UNCHECKED);
}

void Win32DialogWindow::Enable(int controlId, bool enabled) {
  if (HWND control = GetDlgItem(window_, controlId)) EnableWindow(control, enabled ? TRUE : FALSE);
}

void Win32DialogWindow::StartTimer(int timerId, int periodMs) {
  // With no callback the timer posts WM_TIMER, which Handle forwards to onTimer. It repeats until
  // stopped, and starting the same id again replaces it.
  SetTimer(window_, static_cast<UINT_PTR>(timerId), static_cast<UINT>(periodMs), nullptr);
}

void Win32DialogWindow::StopTimer(int timerId) { KillTimer(window_, static_cast<UINT_PTR>(timerId)); }

void Win32DialogWindow::Show() {
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
}

void Win32DialogWindow::Destroy() {
  // The destroying_ test makes a call from inside onDestroy harmless, as DestroyWindow is already
  // under way.
  if (window_ && !destroying_) DestroyWindow(window_);
}

}  // namespace castora::win
