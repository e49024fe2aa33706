/*
 * Each of the five dialogs follows one pattern: its constructor wires the base window's callbacks
 * to a controller, creates the hidden window and then shows it. WM_INITDIALOG arrives while
 * CreateFromTemplate is still running, so the callbacks and the data that OnInitDialog passes on
 * must be in place before that call. Later input travels through the callbacks to the controller,
 * which acts on the window through DialogView. About also turns double clicks into requests to
 * open Debug or Info, and Info owns a font that must last as long as its controls.
 */
#include "ui/dialogs/win32/dialog_windows.h"

#include <windowsx.h>

#include "ui/dialogs/win32/left_modifier_keys.h"

namespace castora::win {

namespace {

constexpr int kProgramIcon = 107;  // the program's icon, in the program's resource script
// A positive height makes CreateFontW match the whole character cell; a negative one would match
// the character height without internal leading.
constexpr int kInfoFontHeight = 42;
constexpr const wchar_t* kInfoFontFace = L"微软雅黑";

HICON ProgramIcon() {
  // LR_SHARED leaves the icon with the system, so repeated openings share one handle and no caller
  // may destroy it.
  if (HANDLE icon = LoadImageW(DialogResources(), MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON, 0, 0,
                               LR_DEFAULTSIZE | LR_SHARED)) {
    return static_cast<HICON>(icon);
  }
  return LoadIconW(nullptr, IDI_APPLICATION);  // a test program without the program's resources
}

}  // namespace

// --- Settings (144) -------------------------------------------------------------------

SettingsDialogWindow::SettingsDialogWindow(std::function<void()> requestRebuild)
    : controller_(*this, std::move(requestRebuild)) {
  onCommand = [this](int command) { controller_.OnCommand(command); };
  // Only a click on IDC_AUTO_ENABLE reaches the controller; clicks on other check boxes are
  // dropped here.
  onCheckClicked = [this](int id) {
    if (id == settings_dlg::IDC_AUTO_ENABLE) controller_.OnEnableClicked();
  };
  onDestroy = [this] { controller_.OnDestroy(); };
  // Called from this constructor's body and not from the base's, so the virtual OnInitDialog
  // already resolves to this class. If creation fails, Handle() stays null and CreateDialogWindow
  // deletes the object.
  if (CreateFromTemplate(settings_dlg::kTemplate)) Show();
}

void SettingsDialogWindow::OnInitDialog() {
  controller_.OnInit();
  // Moved while still hidden, so the user does not see the window jump.
  CentreOnDesktop(Handle());
}

// --- About (139) ----------------------------------------------------------------------

AboutDialogWindow::AboutDialogWindow(std::string receiverVersionText, int major, int minor, int build,
                                     Gestures gestures)
    : controller_(*this),
      receiverVersionText_(std::move(receiverVersionText)),
      major_(major),
      minor_(minor),
      build_(build),
      gestures_(std::move(gestures)) {
  onCommand = [this](int command) { controller_.OnCommand(command); };
  onDestroy = [this] { controller_.OnDestroy(); };
  if (CreateFromTemplate(about_dlg::kTemplate)) Show();
}

void AboutDialogWindow::OnInitDialog() {
  SendDlgItemMessageW(Handle(), about_dlg::IDC_ICON, STM_SETICON, reinterpret_cast<WPARAM>(ProgramIcon()), 0);
  controller_.OnInit(receiverVersionText_, major_, minor_, build_);
  CentreOnDesktop(Handle());
}

ClickArea AboutDialogWindow::IconRect() const {
  RECT r{};
  GetWindowRect(GetDlgItem(Handle(), about_dlg::IDC_ICON), &r);
  return ClickArea{r.left, r.top, r.right, r.bottom};
}

// Claims only left double clicks on a window not yet being destroyed; for the rest, false lets the
// base class handle the message.
bool AboutDialogWindow::OnMessage(UINT message, WPARAM, LPARAM lparam, INT_PTR* result) {
  if (message != WM_LBUTTONDBLCLK || IsDestroying()) return false;
  // The message carries client coordinates and IconRect() gives screen coordinates, so the point
  // is converted before they are compared. GET_X_LPARAM keeps the sign of a negative coordinate,
  // which LOWORD would lose.
  POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  ClientToScreen(Handle(), &at);
  OnDoubleClick(ClickPoint{at.x, at.y}, QueryLeftModifierKeys());
  *result = TRUE;
  return true;
}

void AboutDialogWindow::OnDoubleClick(ClickPoint click, LeftModifierKeys keys) {
  // Copied out of gestures_ because Destroy() deletes this object at once when no dialog message
  // is being handled; the local copy stays callable either way.
  std::function<void()> open;
  switch (ClassifyAboutDoubleClick(click, IconRect(), keys)) {
    case AboutGesture::kOpenDebug:
      open = gestures_.openDebug;
      break;
    case AboutGesture::kOpenInfo:
      open = gestures_.openInfo;
      break;
    case AboutGesture::kNone:
      return;
  }
  Destroy();  // About gives way to what it opens; this object stays until the message returns
  if (open) open();
}

// --- Debug (137) ----------------------------------------------------------------------

DebugDialogWindow::DebugDialogWindow() : controller_(*this) {
  onCommand = [this](int command) { controller_.OnCommand(command); };
  onCheckClicked = [this](int id) { controller_.OnCheckClicked(id); };
  onDestroy = [this] { controller_.OnDestroy(); };
  if (CreateFromTemplate(debug_dlg::kTemplate)) Show();
}

void DebugDialogWindow::OnInitDialog() {
  controller_.OnInit();
  CentreOnDesktop(Handle());
}

// --- Info (148) -----------------------------------------------------------------------

InfoDialogWindow::InfoDialogWindow(InfoSources sources) : controller_(*this, std::move(sources)) {
  onCommand = [this](int command) { controller_.OnCommand(command); };
  onTimer = [this](int id) { controller_.OnTimer(id); };
  onDestroy = [this] { controller_.OnDestroy(); };
  if (CreateFromTemplate(info_dlg::kTemplate)) Show();
}

void InfoDialogWindow::OnInitDialog() {
  controller_.OnInit();
  bigFont_ = CreateFontW(kInfoFontHeight, 0, 0, 0, 0, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, kInfoFontFace);
  // WM_SETFONT only lends the font to the controls, so bigFont_ must outlive them. Had creation
  // failed, the null handle would select the system font.
  for (int id : {info_dlg::IDC_FRAMES_PER_SEC, info_dlg::IDC_QUEUE_COUNT}) {
    SendDlgItemMessageW(Handle(), id, WM_SETFONT, reinterpret_cast<WPARAM>(bigFont_), TRUE);
  }
  CentreOnDesktop(Handle());
}

// Runs at WM_NCDESTROY, when the child controls no longer exist; at WM_DESTROY they would still be
// holding the font.
void InfoDialogWindow::OnFinalMessage() {
  if (bigFont_) DeleteObject(bigFont_);  // the texts that used it are gone
  bigFont_ = nullptr;
}

// --- Version Information (141) ----------------------------------------------------------

VersionInfoDialogWindow::VersionInfoDialogWindow(ReceiverVersions versions)
    : controller_(*this), versions_(std::move(versions)) {
  // No destroy callback is wired here, unlike in the other four dialogs.
  onCommand = [this](int command) { controller_.OnCommand(command); };
  if (CreateFromTemplate(version_dlg::kTemplate)) Show();
}

void VersionInfoDialogWindow::OnInitDialog() {
  controller_.OnInit(versions_);
  CentreOnDesktop(Handle());
}

}  // namespace castora::win
