#include "ui/win32/castora_shell.h"

#include <winsock2.h>
#include <wtsapi32.h>

#include "audio/audio_capture.h"
#include "capture/capture_loop.h"
#include "capture/extended_screen.h"
#include "capture/virtual_monitor_api.h"
#include "capture/win/win_display_services.h"
#include "platform/hardware_h264_encoder.h"
#include "platform/trace.h"
#include "platform/window_messages.h"
#include "reverse/reverse_mirror_service.h"
#include "shell/process_state.h"
#include "shell/settings_store.h"
#include "shell/settings_values.h"
#include "ui/core/desktop_session_event.h"
#include "ui/core/mirroring_run_port.h"
#include "ui/win32/resource_ids.h"

namespace castora::win {
namespace {

constexpr WORD kWinsockVersion = MAKEWORD(1, 1);
constexpr UINT_PTR kSessionNoticeRetryTimer = 1;
constexpr UINT kSessionNoticeRetryMs = 5000;

}  // namespace

CastoraShell::CastoraShell(HINSTANCE instance, MainDialogEnvironment env) : instance_(instance), env_(std::move(env)) {
  env_.onDestroyed = [this] {
    // The main dialog went: end the program, or build a new one.
    PostMessageW(hwnd_, g_exitOnClose.load() ? WM_DESTROY_MESSAGE : WM_REBUILD_MAINDLG, 0, 0);
  };
}

CastoraShell::~CastoraShell() {
  dialog_.reset();
  retired_.clear();
  if (hwnd_) DestroyWindow(hwnd_);
}

bool CastoraShell::Create() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance_;
  wc.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(IDI_CASTORA));
  wc.hIconSm = LoadIconW(instance_, MAKEINTRESOURCEW(IDI_SMALL));
  wc.lpszClassName = kHiddenWindowClass;
  if (!RegisterClassExW(&wc)) return false;
  hwnd_ = CreateWindowExW(0, kHiddenWindowClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr, instance_, this);
  if (!hwnd_) return false;
  RegisterSessionNotification();
  return true;
}

void CastoraShell::RegisterSessionNotification() {
  if (WTSRegisterSessionNotification(hwnd_, NOTIFY_FOR_THIS_SESSION)) {
    sessionNotices_ = true;
    KillTimer(hwnd_, kSessionNoticeRetryTimer);
    return;
  }
  TraceF("WTSRegisterSessionNotification failed (%lu): asked again in %u ms\n", GetLastError(),
         kSessionNoticeRetryMs);
  SetTimer(hwnd_, kSessionNoticeRetryTimer, kSessionNoticeRetryMs, nullptr);
}

int CastoraShell::Run() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // In the PIN modes every typed character goes to the main dialog, wherever the focus
    // is, unless an input, Settings, About or Debug dialog holds the keyboard.
    const int mode = g_settings.mirrorMode.load();
    HWND dialog = MainDialogHandle();
    if ((mode == kMirrorViaPin6 || mode == kMirrorViaPin8) && g_charForwarding.load() && msg.message == WM_CHAR &&
        dialog) {
      SendMessageW(dialog, WM_CHAR, msg.wParam, msg.lParam);
    } else {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    ReapRetiredDialogs();
  }
  return static_cast<int>(msg.wParam);
}

HWND CastoraShell::MainDialogHandle() const {
  return dialog_ && !dialog_->Destroyed() ? dialog_->Handle() : nullptr;
}

LRESULT CALLBACK CastoraShell::WndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<CastoraShell*>(create->lpCreateParams)->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<CastoraShell*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  return self->Handle(message, wparam, lparam);
}

LRESULT CastoraShell::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      // What a Castora killed while it captured left on the sound system is put back
      // before anything here uses sound.
      RestoreSoundLeftByEndedRuns();
      StartHardwareEncoderProbe();  // answered by the time the settings are read, mostly
      StartUp();
      return 0;
    case WM_DESTROY:
      OnExit();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd_, &ps);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_DISPLAYCHANGE:
      OnDisplayChange();
      return 0;
    case WM_WTSSESSION_CHANGE:
      OnSessionChange(wparam, lparam);
      return 0;
    case WM_QUERYENDSESSION:
      TraceWrite("WM_QUERYENDSESSION\n");
      return TRUE;  // the session may end: the run ends with it, at WM_ENDSESSION
    case WM_ENDSESSION:
      if (wparam) OnEndSession();
      return 0;
    case WM_TIMER:
      if (wparam != kSessionNoticeRetryTimer) break;
      RegisterSessionNotification();
      return 0;
    case WM_COMMAND:
      if (LOWORD(wparam) == kCommandAbout) ShowAbout();
      else if (LOWORD(wparam) == kCommandExit) DestroyWindow(hwnd_);
      else break;
      return 0;
    case WM_WINDISPLAY_ON:
      OnDisplayOn();
      return 0;
    case WM_WINDISPLAY_OFF:
      OnDisplayOff();
      return 0;
    case WM_REBUILD_MAINDLG:
      if (winsockStarted_) WSACleanup();
      winsockStarted_ = false;
      StartUp();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

void CastoraShell::StartUp() {
  CASTORA_TRACE_IF(g_trace.mainWndProc, "WndProc WM_CREATE\n");
  EnsureConfigFolder();
  // The media pipeline starts every main dialog with no bindings left over.
  if (env_.run && env_.run->Transmitting()) {
    env_.run->Stop();
    env_.run->ReleaseQueues();
  }
  InstallWindowsDisplayServices();
  SetVirtualMonitorApi(&VirtmonLibraryApi());
  SD_Initialize();
  WSADATA data{};
  if (WSAStartup(kWinsockVersion, &data) != 0) {
    TraceWrite("WSAStartup error.\n");
  } else if (LOBYTE(data.wVersion) != 1 || HIBYTE(data.wVersion) != 1) {
    TraceWrite("WSAData verison incorrect.\n");
    WSACleanup();
  } else {
    winsockStarted_ = true;
  }
  ShowMainDlg();
}

void CastoraShell::ShowMainDlg() {
  CASTORA_TRACE_IF(g_trace.mainDlgWndProc, "ShowMainDlg\n");
  RetireMainDialog();
  dialog_ = std::make_unique<MainDialogWindow>(instance_, env_);
}

void CastoraShell::OnExit() {
  TraceWrite("Main WM_DESTROY\n");
  KillTimer(hwnd_, kSessionNoticeRetryTimer);
  if (sessionNotices_) WTSUnRegisterSessionNotification(hwnd_);
  sessionNotices_ = false;
  SD_DestroyVirtualMonitorDevice();
  if (winsockStarted_) WSACleanup();
  winsockStarted_ = false;
  PostQuitMessage(0);
}

void CastoraShell::OnDisplayChange() {
  CASTORA_TRACE_IF(g_trace.mainWndProc, "WndProc WM_DISPLAYCHANGE\n");
  SessionSettingsHook* session = MainDialogHandle() ? dialog_->Session() : nullptr;
  if (env_.run && env_.run->StableStatus() && session) session->SetResolutionChanged();
}

// Log-off, restart or shut-down: Windows ends the process once this returns, so the run
// ends here, which gives the sound devices back their mute and default device (what a run
// killed before that left is put back at the next start from its record).
void CastoraShell::OnEndSession() {
  TraceWrite("WM_ENDSESSION\n");
  if (env_.run && env_.run->Transmitting()) env_.run->Stop();
}

void CastoraShell::OnSessionChange(WPARAM event, LPARAM session) {
  TraceF("WM_WTSSESSION_CHANGE:%d,%d\n\n", static_cast<int>(event), static_cast<int>(session));
  HWND dialog = MainDialogHandle();
  if (IsLockChange(event) && dialog)
    PostMessageW(dialog, WM_EVENT_WTSSESSION, event, 0);
}

void CastoraShell::OnDisplayOn() {
  TraceWrite("WM_WINDISPLAY_ON\n");
  g_autorevm.TargetIP = g_autorevm.CntingIP;
  g_autorevm.OnOff.store(0);
  ReverseMirror_CloseWindow();  // the PC's own display is back: the receiver's screen goes
}

void CastoraShell::OnDisplayOff() {
  TraceWrite("WM_WINDISPLAY_OFF\n");
  g_autorevm.TargetIP = g_autorevm.RevMirrorIP;
  g_autorevm.OnOff.store(1);
}

// The About box is the dialogs' own (the settings menu's "About" command), shown for the
// main dialog; without the dialogs there is none.
void CastoraShell::ShowAbout() {
  if (MainDialogHandle()) dialog_->Command(menu_cmd::kAbout);
}

void CastoraShell::RetireMainDialog() {
  if (dialog_) retired_.push_back(std::move(dialog_));
  ReapRetiredDialogs();
}

void CastoraShell::ReapRetiredDialogs() {
  for (auto it = retired_.begin(); it != retired_.end();) {
    if ((*it)->Busy()) ++it;
    else it = retired_.erase(it);
  }
}

}  // namespace castora::win
