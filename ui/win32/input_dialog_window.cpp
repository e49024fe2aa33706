/*
 * Runs the input dialogs as modeless windows driven by one dialog procedure. Open passes the kind
 * as the creation parameter, WM_INITDIALOG stores it in the window, and later messages read it
 * back to find their template data and their slot in g_open. The texts and the decision on a
 * submission come from InputDialogs, which is also told when a dialog closes or could not be
 * created.
 */
#include "ui/win32/input_dialog_window.h"

#include "platform/win/wide_text.h"
#include "ui/core/input_dialogs.h"
#include "ui/win32/resource_ids.h"

namespace castora::win {
namespace {

constexpr COLORREF kDialogColour = RGB(36, 39, 41);
constexpr COLORREF kRed = RGB(188, 0, 0);
constexpr COLORREF kGreen = RGB(0, 188, 0);
constexpr int kMaxChars = 255;

struct KindInfo {
  int templateId;
  int editId;
};

KindInfo InfoOf(InputDialogKind kind) {
  switch (kind) {
    case InputDialogKind::ManagerPassword: return {IDD_MANAGER_PASSWORD, IDC_MANAGER_PASSWORD_EDIT};
    case InputDialogKind::DevicePassword: return {IDD_DEVICE_PASSWORD, IDC_DEVICE_PASSWORD_EDIT};
    case InputDialogKind::SearchIp: return {IDD_SEARCH_IP, IDC_SEARCH_IP_EDIT};
  }
  // Reached only by a value outside the enumeration; both ids are then 0.
  return {};
}

// What one open dialog holds: its window, and the background brush that WM_DESTROY must delete.
// Both are null while the dialog is closed.
struct OpenDialog {
  HWND window = nullptr;
  HBRUSH brush = nullptr;
};
// Indexed by the numeric value of InputDialogKind, so the enumeration must stay within 0 to 2 or
// this array must grow with it.
OpenDialog g_open[3];

OpenDialog& Slot(InputDialogKind kind) { return g_open[static_cast<int>(kind)]; }

// Valid once WM_INITDIALOG has stored the kind; before that the window's value is 0.
InputDialogKind KindOf(HWND dialog) { return static_cast<InputDialogKind>(GetWindowLongPtrW(dialog, DWLP_USER)); }

// The prompt of the device-password and search dialogs has no control number.
HWND UnnumberedPrompt(HWND dialog) { return FindWindowExW(dialog, nullptr, L"Static", nullptr); }

// Writes the text unless the control already shows it.
void SetTextIfDifferent(HWND control, const std::wstring& text) {
  // One element more than the character limit, for the terminating null.
  wchar_t shown[kMaxChars + 1] = {};
  GetWindowTextW(control, shown, kMaxChars + 1);
  if (CompareStringW(LOCALE_USER_DEFAULT, 0, shown, -1, text.c_str(), -1) != CSTR_EQUAL)
    SetWindowTextW(control, text.c_str());
}

void Centre(HWND dialog) {
  RECT desktop{}, own{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  GetWindowRect(dialog, &own);
  SetWindowPos(dialog, nullptr, desktop.right / 2 - own.right / 2, desktop.bottom / 2 - own.bottom / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER);
}

void InitDialog(HWND dialog, InputDialogKind kind) {
  Slot(kind).window = dialog;
  Centre(dialog);
  const InputDialogs& logic = InputDialogs::Instance();
  const std::wstring prompt = Widen(logic.Prompt(kind));
  switch (kind) {
    case InputDialogKind::ManagerPassword:
      SetTextIfDifferent(GetDlgItem(dialog, IDC_MANAGER_ADDRESS), Widen(logic.AddressText()));
      SetTextIfDifferent(GetDlgItem(dialog, IDC_MANAGER_PROMPT), prompt);
      SetWindowTextW(GetDlgItem(dialog, IDC_MANAGER_PASSWORD_EDIT), Widen(logic.InitialText(kind)).c_str());
      break;
    case InputDialogKind::DevicePassword:
      SetTextIfDifferent(UnnumberedPrompt(dialog), prompt);
      break;
    case InputDialogKind::SearchIp:
      SetWindowTextW(UnnumberedPrompt(dialog), prompt.c_str());
      break;
  }
  Slot(kind).brush = CreateSolidBrush(kDialogColour);
}

void Submit(HWND dialog, InputDialogKind kind) {
  wchar_t text[kMaxChars + 1] = {};
  GetWindowTextW(GetDlgItem(dialog, InfoOf(kind).editId), text, kMaxChars + 1);
  // The window goes only when InputDialogs accepts the text; otherwise it stays open with what was
  // typed.
  if (InputDialogs::Instance().Submit(kind, Narrow(text))) DestroyWindow(dialog);
}

COLORREF PromptColour(InputDialogKind kind, int controlId) {
  switch (kind) {
    case InputDialogKind::ManagerPassword: return controlId == IDC_MANAGER_ADDRESS ? kRed : kGreen;
    case InputDialogKind::DevicePassword: return kRed;
    case InputDialogKind::SearchIp: return kGreen;
  }
  return kGreen;
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      // Stored before InitDialog, because messages sent to the dialog from there on look up their
      // kind here.
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      InitDialog(dialog, static_cast<InputDialogKind>(lparam));
      return TRUE;
    case WM_COMMAND: {
      const InputDialogKind kind = KindOf(dialog);
      const bool okButton = LOWORD(wparam) == IDOK && HIWORD(wparam) == BN_CLICKED;
      const bool enterInEdit = HIWORD(wparam) == EN_MAXTEXT && LOWORD(wparam) == InfoOf(kind).editId;
      if (okButton || enterInEdit) Submit(dialog, kind);
      // Every command counts as handled, including the IDCANCEL that Esc or a close request
      // produces, so those leave the dialog open.
      return TRUE;
    }
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(Slot(KindOf(dialog)).brush);
    case WM_CTLCOLORSTATIC: {
      const InputDialogKind kind = KindOf(dialog);
      HDC dc = reinterpret_cast<HDC>(wparam);
      // Lets the dark brush returned below show behind the prompt's letters.
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, PromptColour(kind, GetDlgCtrlID(reinterpret_cast<HWND>(lparam))));
      return reinterpret_cast<INT_PTR>(Slot(kind).brush);
    }
    case WM_DESTROY: {
      const InputDialogKind kind = KindOf(dialog);
      OpenDialog& slot = Slot(kind);
      if (slot.brush) DeleteObject(slot.brush);
      // The slot is emptied before Closed is called, so Find already returns null for this kind
      // when InputDialogs reacts.
      slot = OpenDialog{};
      InputDialogs::Instance().Closed(kind);
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

HWND InputDialogWindow::Open(HINSTANCE instance, InputDialogKind kind) {
  // WM_INITDIALOG runs inside this call, so the slot and the texts are filled in by the time it
  // returns.
  HWND dialog = CreateDialogParamW(instance, MAKEINTRESOURCEW(InfoOf(kind).templateId), nullptr, DialogProc,
                                   static_cast<LPARAM>(kind));
  if (!dialog) {
    InputDialogs::Instance().Closed(kind);  // nothing opened: forwarding back on
    return nullptr;
  }
  ShowWindow(dialog, SW_SHOW);
  SetForegroundWindow(dialog);
  SetFocus(GetDlgItem(dialog, InfoOf(kind).editId));
  return dialog;
}

HWND InputDialogWindow::Find(InputDialogKind kind) { return Slot(kind).window; }

}  // namespace castora::win
