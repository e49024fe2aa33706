/*
 * Connects the main dialog's window to its controller in both directions. Messages reach Handle,
 * which passes input, timers and flow events to the controller; the controller answers through the
 * view methods, which act on the controls. WM_INITDIALOG builds the layout, pictures, fonts and
 * controller in that order, and WM_DESTROY takes them down and tells the shell. Message boxes and
 * row changes are posted to the window first, so the work is done on its own thread.
 */
#include "ui/win32/main_dialog_window.h"

#include "platform/trace.h"
#include "platform/window_messages.h"
#include "platform/win/wide_text.h"
#include "shell/process_state.h"
#include "ui/core/control_ids.h"
#include "ui/core/device_list_dlg_manager.h"
#include "ui/core/reverse_player_port.h"
#include "ui/win32/input_dialog_window.h"
#include "ui/win32/owner_drawn_buttons.h"
#include "ui/win32/resource_ids.h"
#include "ui/win32/ui_language.h"

// After the control numbers: its list notification macros share their names.
#include <commctrl.h>

namespace castora::win {
namespace {

// Private messages of the dialog's own view (above the numbers the flows use).
constexpr UINT kShowMessageBoxes = WM_APP + 1;  // boxes asked for from any thread
constexpr UINT kRowsChanged = WM_APP + 2;       // the device list's records changed

constexpr COLORREF kBackgroundColour = RGB(234, 234, 234);
constexpr COLORREF kStatusColour = RGB(255, 0, 0);
constexpr COLORREF kTextColour = RGB(0, 0, 0);
constexpr int kPinFontLarge = 62, kPinFontSmall = 42;
constexpr int kPromptFontLarge = 36, kPromptFontSmall = 28;
constexpr const wchar_t* kYaHei = L"\u5FAE\u8F6F\u96C5\u9ED1";
// The main dialog's title: never shown (no caption), it names the window for other programs.
constexpr const wchar_t* kTitle = L"Castora";

// The font as it is when its character cells are at most maxCellHeight pixels tall,
// else the same face with cells of that height.
HFONT FontWithCellsAtMost(HWND window, HFONT font, int maxCellHeight) {
  // Null without a font or a readable description; CreateFonts then leaves the controls with the
  // font they have.
  LOGFONTW description{};
  if (!font || !GetObjectW(font, sizeof description, &description)) return nullptr;
  HDC dc = GetDC(window);
  // The metrics describe the font selected into the device context, so it is selected for the
  // measurement and taken out again before the context is released.
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  const bool measured = GetTextMetricsW(dc, &metrics) != 0;
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  if (measured && metrics.tmHeight > maxCellHeight && maxCellHeight > 0) {
    // With a limit of 20, a font whose cells measure 26 is rebuilt at 20, while one measuring 18
    // keeps its description.
    description.lfHeight = maxCellHeight;  // positive: the cell height
    // Zero lets Windows choose the width that suits the new height.
    description.lfWidth = 0;
  }
  // The result is a new font even when nothing changed, so OnDestroy can delete it without
  // touching the dialog's own font.
  return CreateFontIndirectW(&description);
}

// The height is positive and so means the cell height. If the face is not installed, Windows picks
// a substitute, guided by the family given here. The caller owns the font.
HFONT YaHeiFont(int height) {
  return CreateFontW(height, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, kYaHei);
}

void Place(HWND control, const PixelRect& r) {
  if (control) MoveWindow(control, r.x, r.y, r.width, r.height, FALSE);
}

TextButtonColours ColoursOf(int id) {
  switch (id) {
    case ctl::IDC_BT_CONNECT: return {RGB(48, 97, 153), RGB(36, 72, 114)};
    case ctl::IDC_BT_MIRROR: return {RGB(95, 186, 125), RGB(75, 160, 115)};
    // DrawItem asks for three buttons, so this is the reverse-mirror button.
    default: return {RGB(255, 51, 51), RGB(255, 51, 51)};
  }
}

}  // namespace

MainDialogWindow::MainDialogWindow(HINSTANCE instance, MainDialogEnvironment env)
    : instance_(instance), env_(std::move(env)) {
  // The result is not needed: WM_INITDIALOG sets hwnd_ and runs OnInitDialog before this call
  // returns. The controller is therefore initialised inside the constructor, before the shell has
  // stored the pointer to this object.
  CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_MAINDLG), nullptr, DialogProc, reinterpret_cast<LPARAM>(this));
}

MainDialogWindow::~MainDialogWindow() {
  // Clears this object's own copy of the callback. DestroyWindow below runs OnDestroy at once,
  // which would otherwise have the shell post an exit or a rebuild.
  env_.onDestroyed = nullptr;  // the shell itself is going
  if (hwnd_ && !destroyed_) DestroyWindow(hwnd_);
}

INT_PTR CALLBACK MainDialogWindow::DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<MainDialogWindow*>(lparam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lparam);
    self->hwnd_ = hwnd;
    self->OnInitDialog();
    return TRUE;
  }
  auto* self = reinterpret_cast<MainDialogWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no object yet and get the default
  // handling.
  if (!self) return FALSE;
  if (message == WM_NCDESTROY) {
    // The object may outlive its window in the shell's retired list, so the link is cut here.
    // hwnd_ keeps its old value; destroyed_ is what tells that the window is gone.
    SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    return FALSE;
  }
  return self->Handle(message, wparam, lparam);
}

INT_PTR MainDialogWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      OnDestroy();
      return FALSE;
    case WM_PAINT:
      Paint();
      return TRUE;
    case WM_CLOSE:
      Enter([&] { controller_->Close(); });
      return TRUE;
    case WM_DRAWITEM:
      return DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (header->idFrom == static_cast<UINT_PTR>(ctl::IDC_LIST)) {
        const int code = static_cast<int>(header->code);
        Enter([&] { controller_->OnListNotify(code); });
      }
      return FALSE;
    }
    case WM_CHAR:
      Enter([&] { controller_->OnChar(static_cast<uint32_t>(wparam)); });
      return TRUE;
    case WM_COMMAND:
      // Buttons (BN_CLICKED), menus and the commands the flows post to themselves.
      if (HIWORD(wparam) == 0) Enter([&] { controller_->OnCommand(LOWORD(wparam)); });
      return TRUE;
    case WM_TIMER:
      Enter([&] { controller_->OnTimer(static_cast<int>(wparam)); });
      return TRUE;
    case WM_CTLCOLORSTATIC:
      return StaticColours(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
    case WM_LBUTTONDOWN:
      OnDragStart();
      return TRUE;
    case WM_MOUSEMOVE:
      OnDragMove(wparam);
      return TRUE;
    case WM_LBUTTONUP:
      // Ending the capture ends the drag, since OnDragMove ignores moves without it.
      if (GetCapture() == hwnd_) ReleaseCapture();
      return TRUE;
    case WM_EVENT_DEVLISTDLG:
    case WM_EVENT_AVDATASENDER:
    case WM_EVENT_NSRV:
    case WM_EVENT_REVPLAYER:
    case WM_EVENT_WTSSESSION:
      Enter([&] { controller_->OnMessage(message, wparam, lparam); });
      return TRUE;
    case kShowMessageBoxes:
      Enter([&] { ShowQueuedMessageBoxes(); });
      return TRUE;
    case kRowsChanged:
      // The records are read when the message is handled, so several posted changes all end at the
      // latest state.
      if (env_.devices) list_.SyncRows(env_.devices->Rows());
      return TRUE;
    default:
      return FALSE;
  }
}

void MainDialogWindow::OnInitDialog() {
  poster_ = std::make_unique<WindowEventPoster>(hwnd_);
  backgroundBrush_ = CreateSolidBrush(kBackgroundColour);
  RECT desktop{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  layout_ = ComputeMainDialogLayout(desktop.left, desktop.top, desktop.right, desktop.bottom);
  // Needs the layout, which decides between the large and the small pictures.
  LoadPictures();
  // Sized from the picture, then centred on the desktop.
  SetWindowPos(hwnd_, nullptr, 0, 0, layout_.dialog.width, layout_.dialog.height,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(hwnd_, nullptr, layout_.dialog.x, layout_.dialog.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  PlaceControls();
  list_.SetUp(Item(ctl::IDC_LIST), layout_.list.width);
  CreateFonts();

  // Created before the controller, which receives a plain pointer to it; OnDestroy releases the
  // two in the opposite order.
  if (env_.makeReverse) reverse_ = env_.makeReverse(poster_.get());
  MainDialogDeps deps;
  deps.view = this;
  deps.listView = this;
  deps.self = poster_.get();
  deps.devices = env_.devices;
  deps.run = env_.run;
  deps.reverse = reverse_.get();
  deps.hooks = env_.hooks;
  deps.access = this;
  deps.makeSession = env_.makeSession;
  deps.makeQueryClient = env_.makeQueryClient;
  deps.thisPcAddress = env_.thisPcAddress;
  deps.ownVersion = env_.ownVersion;
  controller_ = std::make_unique<MainDialogController>(std::move(deps));
  // Runs once controller_ is assigned, because view methods such as Command and RequiredVersion
  // look at that pointer when they are called back.
  Enter([&] { controller_->Initialize(); });
  // Named last: a program that finds the dialog by its name finds it laid out.
  SetWindowTextW(hwnd_, kTitle);
}

void MainDialogWindow::OnDestroy() {
  // Set first: from here on DestroyDialog does nothing and queued message boxes are discarded
  // instead of shown.
  destroyed_ = true;
  CASTORA_TRACE_IF(g_trace.mainDlgWndProc, "MainDlgWndProc WM_DESTROY\n");
  // The hooks hear of the closing while the controller and its session still exist.
  if (env_.hooks) env_.hooks->OnMainDialogClosing();
  controller_.reset();  // the shutdown sequence, unless WM_CLOSE ran it
  reverse_.reset();
  for (HGDIOBJ object : {static_cast<HGDIOBJ>(backgroundBrush_), static_cast<HGDIOBJ>(pinFont_),
                         static_cast<HGDIOBJ>(promptFont_), static_cast<HGDIOBJ>(statusFont_),
                         static_cast<HGDIOBJ>(buttonFont_)})
    if (object) DeleteObject(object);
  backgroundBrush_ = nullptr;
  pinFont_ = promptFont_ = statusFont_ = buttonFont_ = nullptr;
  for (Picture* p : {&background_, &close_, &minimise_, &settings_, &padlock_}) {
    if (p->bitmap) DeleteObject(p->bitmap);
    *p = Picture{};
  }
  // Comes last, when everything is released. The shell's callback only posts a message, so this
  // object is not replaced while its own WM_DESTROY is still running.
  if (env_.onDestroyed) env_.onDestroyed();
}

void MainDialogWindow::LoadPictures() {
  const bool large = layout_.pictures.large;
  auto load = [this](int id) {
    Picture p;
    // The zero sizes load the bitmap at its own size. If loading fails, the picture keeps a null
    // bitmap, which Paint checks before drawing the background.
    p.bitmap = static_cast<HBITMAP>(LoadImageW(instance_, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    BITMAP info{};
    if (p.bitmap && GetObjectW(p.bitmap, sizeof info, &info)) {
      p.width = info.bmWidth;
      p.height = info.bmHeight;
    }
    return p;
  };
  background_ = load(IDB_BACKGROUND);
  close_ = load(large ? IDB_CLOSE_LARGE : IDB_CLOSE_SMALL);
  minimise_ = load(large ? IDB_MINIMISE_LARGE : IDB_MINIMISE_SMALL);
  settings_ = load(large ? IDB_SETTINGS_LARGE : IDB_SETTINGS_SMALL);
  padlock_ = load(large ? IDB_PADLOCK_LARGE : IDB_PADLOCK_SMALL);
}

void MainDialogWindow::PlaceControls() {
  Place(Item(ctl::IDC_LIST), layout_.list);
  Place(Item(ctl::IDC_BT_CLOSE), layout_.close);
  Place(Item(ctl::IDC_BT_MIN), layout_.minimise);
  Place(Item(ctl::IDC_BT_MENU), layout_.settings);
  Place(Item(ctl::IDC_PADLOCK), layout_.padlock);
  Place(Item(ctl::IDC_BT_CONNECT), layout_.connect);
  Place(Item(ctl::IDC_BT_MIRROR), layout_.mirror);
  Place(Item(ctl::IDC_BT_REVMIRROR), layout_.revMirror);
  Place(Item(ctl::IDC_STATUS), layout_.status);
  Place(Item(ctl::IDC_PROMPT), layout_.prompt);
  // Box i of the layout belongs to entry i of IDC_PIN_BOXES, so the two must keep the same order
  // and the layout must not have more boxes.
  for (size_t i = 0; i < layout_.pinBoxes.size(); ++i) Place(Item(ctl::IDC_PIN_BOXES[i]), layout_.pinBoxes[i]);
}

void MainDialogWindow::CreateFonts() {
  const bool large = layout_.pictures.large;
  pinFont_ = YaHeiFont(large ? kPinFontLarge : kPinFontSmall);
  promptFont_ = YaHeiFont(large ? kPromptFontLarge : kPromptFontSmall);
  for (int id : ctl::IDC_PIN_BOXES) SendMessageW(Item(id), WM_SETFONT, reinterpret_cast<WPARAM>(pinFont_), TRUE);
  SendMessageW(Item(ctl::IDC_PROMPT), WM_SETFONT, reinterpret_cast<WPARAM>(promptFont_), TRUE);
  // The template's lines scale with the desktop width, its font does not: on a small
  // desktop the status line and the button captions get the same face, smaller.
  const HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0));
  statusFont_ = FontWithCellsAtMost(hwnd_, dialogFont, layout_.statusTextMaxHeight);
  buttonFont_ = FontWithCellsAtMost(hwnd_, dialogFont, layout_.buttonTextMaxHeight);
  if (statusFont_) SendMessageW(Item(ctl::IDC_STATUS), WM_SETFONT, reinterpret_cast<WPARAM>(statusFont_), TRUE);
  if (buttonFont_)
    for (int id : {ctl::IDC_BT_CONNECT, ctl::IDC_BT_MIRROR, ctl::IDC_BT_REVMIRROR})
      SendMessageW(Item(id), WM_SETFONT, reinterpret_cast<WPARAM>(buttonFont_), TRUE);
}

void MainDialogWindow::Paint() {
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint are needed even without a background picture: they mark the area as
  // painted, and without them Windows would keep sending WM_PAINT.
  HDC dc = BeginPaint(hwnd_, &ps);
  RECT window{};
  GetWindowRect(hwnd_, &window);
  if (background_.bitmap) {
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, background_.bitmap);
    // There is one background bitmap for all desktop sizes, scaled here from its own size to the
    // window's.
    StretchBlt(dc, 0, 0, window.right - window.left, window.bottom - window.top, source, 0, 0, background_.width,
               background_.height, SRCCOPY);
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // and background_ stays free for OnDestroy.
    SelectObject(source, old);
    DeleteDC(source);
  }
  EndPaint(hwnd_, &ps);
}

INT_PTR MainDialogWindow::DrawItem(const DRAWITEMSTRUCT& item) {
  switch (item.CtlID) {
    case ctl::IDC_BT_CONNECT:
    case ctl::IDC_BT_MIRROR:
    case ctl::IDC_BT_REVMIRROR:
      DrawTextButton(item, ColoursOf(static_cast<int>(item.CtlID)));
      return TRUE;
    case ctl::IDC_BT_CLOSE: DrawPictureButton(item, close_.bitmap, close_.width, close_.height); break;
    case ctl::IDC_BT_MIN: DrawPictureButton(item, minimise_.bitmap, minimise_.width, minimise_.height); break;
    case ctl::IDC_BT_MENU: DrawPictureButton(item, settings_.bitmap, settings_.width, settings_.height); break;
    case ctl::IDC_PADLOCK: DrawPictureButton(item, padlock_.bitmap, padlock_.width, padlock_.height); break;
    default: break;
  }
  return FALSE;
}

INT_PTR MainDialogWindow::StaticColours(HDC dc, HWND control) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetDlgCtrlID(control) == ctl::IDC_STATUS ? kStatusColour : kTextColour);
  // The brush still belongs to this object; Windows only paints with it.
  return reinterpret_cast<INT_PTR>(backgroundBrush_);
}

void MainDialogWindow::OnDragStart() {
  // Capture keeps the mouse messages coming when the cursor leaves the window during a fast drag.
  SetCapture(hwnd_);
  GetCursorPos(&pressCursor_);
  GetWindowRect(hwnd_, &pressRect_);
}

void MainDialogWindow::OnDragMove(WPARAM keys) {
  // Moves only with the left button alone: no other button, no Shift, no Control.
  if (GetCapture() != hwnd_ || keys != MK_LBUTTON) return;
  POINT now{};
  GetCursorPos(&now);
  // The position is worked out from the press, not from the last move, so errors do not add up.
  // With the window's left edge at 100, a press at 150 and the cursor now at 170, the new left
  // edge is 100 + 170 - 150 = 120.
  MoveWindow(hwnd_, pressRect_.left + now.x - pressCursor_.x, pressRect_.top + now.y - pressCursor_.y,
             pressRect_.right - pressRect_.left, pressRect_.bottom - pressRect_.top, TRUE);
}

// ---- MainView ----

void MainDialogWindow::ShowControl(int id, bool show) {
  if (HWND w = Item(id)) ShowWindow(w, show ? SW_SHOW : SW_HIDE);
}

void MainDialogWindow::EnableControl(int id, bool enable) {
  if (HWND w = Item(id)) EnableWindow(w, enable ? TRUE : FALSE);
}

void MainDialogWindow::SetControlText(int id, const std::string& textUtf8) {
  HWND w = Item(id);
  if (!w) return;
  SetWindowTextW(w, Widen(textUtf8).c_str());
  InvalidateRect(w, nullptr, TRUE);
}

// Returns without waiting for the user. The lock covers just the queue and is released before the
// message is posted.
void MainDialogWindow::MessageBox(const std::string& text, const std::string& caption) {
  {
    std::lock_guard<std::mutex> lock(boxesMutex_);
    queuedBoxes_.emplace_back(Widen(text), Widen(caption));
  }
  PostMessageW(hwnd_, kShowMessageBoxes, 0, 0);
}

// Shows the queued boxes one after another. A box runs its own message loop, so this method can be
// entered again while one is open. With A, A and B queued, the first A opens, and a nested call
// then drops the second A and shows B.
void MainDialogWindow::ShowQueuedMessageBoxes() {
  for (;;) {
    std::pair<std::wstring, std::wstring> box;
    {
      std::lock_guard<std::mutex> lock(boxesMutex_);
      if (queuedBoxes_.empty()) return;
      box = std::move(queuedBoxes_.front());
      queuedBoxes_.erase(queuedBoxes_.begin());
      // An unattended room does not collect one box per receiver failure.
      if (!shownBoxes_.insert(box).second) continue;
    }
    // The mutex is not held here, or a nested call and any thread adding a box would block until
    // the user answered.
    if (!destroyed_) ::MessageBoxW(hwnd_, box.first.c_str(), box.second.c_str(), MB_OK | MB_ICONQUESTION);
    std::lock_guard<std::mutex> lock(boxesMutex_);
    // Once closed, the same text and caption may be shown again.
    shownBoxes_.erase(box);
  }
}

void MainDialogWindow::StartTimer(int id, int periodMs) {
  // A second start with the same id replaces the running timer and its period.
  SetTimer(hwnd_, static_cast<UINT_PTR>(id), static_cast<UINT>(periodMs), nullptr);
}

// A WM_TIMER already in the queue is not removed, so the controller may still hear one tick after
// this.
void MainDialogWindow::StopTimer(int id) { KillTimer(hwnd_, static_cast<UINT_PTR>(id)); }

void MainDialogWindow::Minimise() { ShowWindow(hwnd_, SW_MINIMIZE); }

void MainDialogWindow::Restore() {
  // The test leaves a window that is not minimised as it is.
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
}

void MainDialogWindow::HideDialog() { ShowWindow(hwnd_, SW_HIDE); }

void MainDialogWindow::ShowDialog() {
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
}

CursorPoint MainDialogWindow::CursorPos() {
  POINT p{};
  GetCursorPos(&p);
  return {p.x, p.y};
}

void MainDialogWindow::ShowListMenu() {
  HMENU menu = LoadMenuInLanguage(instance_, IDR_LIST_MENU);
  if (!menu) return;
  // The owner must be in the foreground, or the popup would not close on a click elsewhere.
  SetForegroundWindow(hwnd_);
  POINT at{};
  GetCursorPos(&at);
  // Returns when the menu closes. The choice comes back as a WM_COMMAND to this window, so it
  // takes the same path as a button click.
  TrackPopupMenu(GetSubMenu(menu, 0), TPM_LEFTALIGN | TPM_BOTTOMALIGN, at.x, at.y, 0, hwnd_, nullptr);
  DestroyMenu(menu);
}

void MainDialogWindow::ShowSettingMenu() {
  if (!env_.hooks) return;
  POINT at{};
  GetCursorPos(&at);
  env_.hooks->ShowSettingMenu(*this, at.x, at.y);
}

void MainDialogWindow::OpenInputDialog(InputDialogKind kind) { InputDialogWindow::Open(instance_, kind); }

void MainDialogWindow::FocusList() { SendMessageW(Item(ctl::IDC_LIST), WM_SETFOCUS, 0, 0); }

// Blocks the window's thread, so no message is handled until the time is over.
void MainDialogWindow::PauseUi(int ms) { Sleep(static_cast<DWORD>(ms)); }

// Hides the dialog at once and remembers the request, so repeated calls do nothing. The window is
// destroyed here only at depth_ 0; deeper down, only destroyPending_ records that it must go.
void MainDialogWindow::DestroyDialog() {
  if (destroyed_ || destroyPending_) return;
  destroyPending_ = true;
  ShowWindow(hwnd_, SW_HIDE);
  EndMenu();  // a popup of this dialog still tracking ends, so its loop returns
  if (depth_ == 0) DestroyWindow(hwnd_);
}

// ---- DeviceListView ----

std::string MainDialogWindow::SelectedAddress() { return list_.SelectedAddress(); }

void MainDialogWindow::RowsChanged() { PostMessageW(hwnd_, kRowsChanged, 0, 0); }

// ---- MainDialogAccess ----

void MainDialogWindow::RequestRebuild() {
  // Must be cleared before the window goes: the shell reads the flag when it hears of the
  // destruction and then builds a new dialog instead of ending the program.
  g_exitOnClose.store(0);
  PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void MainDialogWindow::RequiredVersion(int* major, int* minor, int* build) {
  SessionPort* s = controller_ ? controller_->Session() : nullptr;
  // Without a session there is no receiver to set a requirement, so the program's own version is
  // given.
  const VersionNumbers v = s ? s->RequiredVersion() : env_.ownVersion;
  *major = static_cast<int>(v.major);
  *minor = static_cast<int>(v.minor);
  *build = static_cast<int>(v.build);
}

std::string MainDialogWindow::ReceiverVersionText() {
  SessionPort* s = controller_ ? controller_->Session() : nullptr;
  return s ? s->ReceiverVersionText() : std::string("0.0.0");
}

void MainDialogWindow::Command(int commandId) {
  // Before the controller exists and after WM_DESTROY has released it, the command is dropped.
  if (controller_) Enter([&] { controller_->OnCommand(commandId); });
}

uint32_t MainDialogWindow::SentFrameCounter() {
  SessionPort* s = controller_ ? controller_->Session() : nullptr;
  return s ? s->SentFrameCounter() : 0;
}

}  // namespace castora::win
