/*
 * Creates the player dialogs and lets other threads drive them. A request on WinPlayerWindow
 * stores its rectangle, if it has one, under the mutex and posts a message; PlayerDialogProc
 * carries it out on the window's own thread and also turns mouse input into touch events. A
 * PlayerDialogState stays with the window from WM_INITDIALOG to WM_NCDESTROY and points back
 * weakly to the handle, so either side can go first. WM_DESTROY detaches the handle before
 * reporting the end.
 */
#include "reverse/win/win_player_window.h"

#include <windowsx.h>

#include <atomic>

#include "platform/trace.h"
#include "reverse/rev_touch.h"
#include "reverse/win/player_window_resources.h"

namespace castora {
namespace {

// Requests of the handle, carried out on the window's thread.
constexpr UINT kMsgPlaceHidden = WM_APP + 1;
constexpr UINT kMsgMoveTopMost = WM_APP + 2;
constexpr UINT kMsgShowInForeground = WM_APP + 3;
constexpr UINT kMsgHide = WM_APP + 4;
// The handle is gone: destroy the window without reporting it.
constexpr UINT kMsgDestroyQuietly = WM_APP + 5;

// The windowed variant's button state; it lives for the process.
std::atomic<bool> g_revTouchPressed{false};

// What a player window knows of itself; owned by the window, freed with it.
struct PlayerDialogState {
  PlayerWindowVariant variant;
  PlayerWindowEvents* events;
  std::weak_ptr<WinPlayerWindow> link;  // the handle owns the window, not the reverse
};

// Null until WM_INITDIALOG has stored the pointer and again after WM_NCDESTROY has cleared it; the
// dialog procedure leaves messages in those spans to the default handling.
PlayerDialogState* StateOf(HWND window) {
  return reinterpret_cast<PlayerDialogState*>(GetWindowLongPtrW(window, DWLP_USER));
}

// Positions are signed and, while the mouse is captured, can be negative or beyond the client size
// passed with them.
void SendTouch(HWND window, const PlayerDialogState& state, int action, LPARAM position) {
  if (!state.events) return;
  RECT client{};
  GetClientRect(window, &client);
  // The picture is stretched over the client area: positions are scaled over it.
  state.events->OnPlayerTouch(action, GET_X_LPARAM(position), GET_Y_LPARAM(position), client.right - client.left,
                              client.bottom - client.top);
}

// Sets the restored rectangle and hides the window in one call; the current placement is read
// first so that the minimised and maximised positions stay as they are.
void PlaceHidden(HWND window, const PlayerRect& rect) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(window, &placement);
  placement.flags = 0;
  placement.showCmd = SW_HIDE;
  placement.rcNormalPosition = {rect.left, rect.top, rect.right, rect.bottom};
  SetWindowPlacement(window, &placement);
}

// Handles a request of the handle; false for any other message.
bool HandleRequest(HWND window, const PlayerDialogState& state, UINT message) {
  switch (message) {
    case kMsgPlaceHidden:
      // The rectangle is read now, not carried by the message, so two queued placements both apply
      // the later one. An expired link means the handle is gone, and the request is dropped.
      if (auto link = state.link.lock()) PlaceHidden(window, link->RequestedRect());
      return true;
    case kMsgMoveTopMost:
      if (auto link = state.link.lock()) {
        PlayerRect r = link->RequestedRect();
        SetWindowPos(window, HWND_TOPMOST, r.left, r.top, r.Width(), r.Height(), SWP_NOACTIVATE);
      }
      return true;
    case kMsgShowInForeground:
      ShowWindow(window, SW_SHOW);
      SetForegroundWindow(window);
      return true;
    case kMsgHide:
      ShowWindow(window, SW_HIDE);
      return true;
    default:
      return false;
  }
}

INT_PTR CALLBACK PlayerDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lparam);
    return TRUE;
  }
  PlayerDialogState* state = StateOf(window);
  if (!state) return FALSE;
  const bool fullScreen = state->variant == PlayerWindowVariant::kFullScreen;
  if (HandleRequest(window, *state, message)) return TRUE;
  switch (message) {
    case kMsgDestroyQuietly:
      // DestroyWindow sends WM_DESTROY before it returns, so events must be cleared first to
      // suppress the report. By its return the state has been freed and must not be used.
      state->events = nullptr;
      DestroyWindow(window);
      return TRUE;
    case WM_CLOSE:
      TraceF("WM_CLOSE\n");
      DestroyWindow(window);
      return TRUE;
    case WM_KEYDOWN:
      // Enter and Escape are OK and Cancel, also where the message loop does not
      // translate a dialog's keys.
      if (wparam == VK_RETURN || wparam == VK_ESCAPE) {
        PostMessageW(window, WM_COMMAND, wparam == VK_RETURN ? IDOK : IDCANCEL, 0);
        return TRUE;
      }
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        DestroyWindow(window);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY: {
      TraceF(fullScreen ? "D3DFullDlg WM_DESTROY\n" : "WM_DESTROY\n");
      // Detaching first means Exists() is already false inside the callback. The link is null when
      // the handle went first; events then gets a null window.
      std::shared_ptr<WinPlayerWindow> link = state->link.lock();
      if (link) link->Detach();
      if (state->events) state->events->OnPlayerWindowDestroyed(link.get());
      return TRUE;
    }
    case WM_NCDESTROY:
      // WM_NCDESTROY is the last message a window gets, so the state it owns is freed here.
      SetWindowLongPtrW(window, DWLP_USER, 0);
      delete state;
      return FALSE;
    case WM_LBUTTONDOWN:
      if (fullScreen) {
        TraceF("WM_LBUTTONDOWN\n");
        PostMessageW(window, WM_CLOSE, 0, 0);
        return TRUE;
      }
      g_revTouchPressed.store(true);
      SetCapture(window);  // a drag beyond the edges still reaches the receiver
      SendTouch(window, *state, kRevTouchPress, lparam);
      return TRUE;
    case WM_LBUTTONUP:
      if (fullScreen) return FALSE;
      g_revTouchPressed.store(false);
      if (GetCapture() == window) ReleaseCapture();
      SendTouch(window, *state, kRevTouchRelease, lparam);
      return TRUE;
    case WM_MOUSEMOVE:
      // Moves count only between press and release, and are sent as further presses.
      if (fullScreen || !g_revTouchPressed.load()) return FALSE;
      SendTouch(window, *state, kRevTouchPress, lparam);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

std::shared_ptr<WinPlayerWindow> WinPlayerWindow::Create(PlayerWindowVariant variant, PlayerWindowEvents* events) {
  auto link = std::make_shared<WinPlayerWindow>(variant);
  auto* state = new PlayerDialogState{variant, events, link};
  const int templateId =
      variant == PlayerWindowVariant::kFullScreen ? IDD_REV_PLAYER_FULLSCREEN : IDD_REV_PLAYER_WINDOWED;
  // WM_INITDIALOG runs inside this call and takes over state; from then on the window frees it.
  HWND window = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), nullptr,
                                   PlayerDialogProc, reinterpret_cast<LPARAM>(state));
  if (!window) {
    TraceF("create player window err=%lu\n", GetLastError());
    delete state;  // WM_INITDIALOG never ran: the window never took it
    return link;
  }
  link->Attach(window);
  return link;
}

WinPlayerWindow::~WinPlayerWindow() {
  // The lock stays held across SendMessageW, which runs the dialog procedure right here. That does
  // not deadlock: the weak link has already expired, so WM_DESTROY skips Detach, which would take
  // the same mutex.
  std::lock_guard<std::mutex> lock(mutex_);
  if (!window_) return;
  // The window belongs to the user-interface thread.
  if (GetWindowThreadProcessId(window_, nullptr) == GetCurrentThreadId())
    SendMessageW(window_, kMsgDestroyQuietly, 0, 0);
  else
    PostMessageW(window_, kMsgDestroyQuietly, 0, 0);
  window_ = nullptr;
}

void WinPlayerWindow::PostRequest(UINT message, const PlayerRect* rect) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!window_) return;
  // Stored before the message is posted, so the window's thread finds it in RequestedRect. Posting
  // does not wait for that thread, so the mutex is held only briefly.
  if (rect) requested_ = *rect;
  PostMessageW(window_, message, 0, 0);
}

void WinPlayerWindow::SetPlacementHidden(const PlayerRect& normal) { PostRequest(kMsgPlaceHidden, &normal); }
void WinPlayerWindow::MoveTopMost(const PlayerRect& rect) { PostRequest(kMsgMoveTopMost, &rect); }
void WinPlayerWindow::ShowInForeground() { PostRequest(kMsgShowInForeground); }
void WinPlayerWindow::Hide() { PostRequest(kMsgHide); }
// Takes the same path as the user closing the window, so unlike the destructor's message it is
// reported to events.
void WinPlayerWindow::Close() { PostRequest(WM_CLOSE); }

bool WinPlayerWindow::Exists() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return window_ != nullptr;
}

HWND WinPlayerWindow::Handle() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return window_;
}

void WinPlayerWindow::Attach(HWND window) {
  std::lock_guard<std::mutex> lock(mutex_);
  window_ = window;
}

void WinPlayerWindow::Detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  window_ = nullptr;
}

PlayerRect WinPlayerWindow::RequestedRect() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requested_;
}

}  // namespace castora
