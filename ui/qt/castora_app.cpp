/*
 * Keeps a main dialog running for the life of the program and brings it events from outside. The
 * constructor only fills the environment given to new dialogs; Start installs the listeners and
 * then calls StartUp, which builds the dialog. When a dialog goes, a posted message either ends
 * the program or runs StartUp again, depending on g_exitOnClose. Screen changes, session changes
 * and PIN keys go to the current dialog, while display on/off messages change g_autorevm.
 */
#include "ui/qt/castora_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "audio/audio_capture.h"
#include "capture/capture_loop.h"
#include "capture/extended_screen.h"
#include "capture/x11/x11_display_services.h"
#include "platform/adapters.h"
#include "platform/posix/peer_message_listener.h"
#include "platform/trace.h"
#include "platform/window_messages.h"
#include "reverse/qt/qt_player_ui.h"
#include "reverse/reverse_mirror_service.h"
#include "shell/process_state.h"
#include "shell/settings_store.h"
#include "shell/settings_values.h"
#include "ui/core/device_list_dlg_manager.h"
#include "ui/core/live/live_device_finder.h"
#include "ui/core/live/live_mirroring_run.h"
#include "ui/core/live/live_query_client.h"
#include "ui/core/live/live_reverse_player.h"
#include "ui/core/live/live_session.h"
#include "ui/qt/session_lock_watcher.h"
#include "ui/qt/session_services.h"

namespace castora {
namespace {
constexpr uint32_t kBackspace = 8;
}  // namespace

CastoraApp::CastoraApp() : poster_(this) {
  run_ = std::make_unique<LiveMirroringRun>();
  playerUi_ = std::make_unique<QtPlayerUi>();
  hooks_ = MakeMainDialogHooks();
  env_.devices = &DeviceListDlgManager::Instance(
      [](DeviceFinderSink* sink) { return std::make_unique<LiveDeviceFinder>(sink); });
  // env_ holds plain pointers; run_ and hooks_ keep the ownership and must outlive the dialogs
  // made from it.
  env_.run = run_.get();
  env_.hooks = hooks_.get();
  env_.makeSession = [](EventPoster* dialog, int ping) -> std::unique_ptr<SessionPort> {
    SessionDevices devices{SessionInputInjector(), SessionPointerSource(), SessionCapturedScreen()};
    return std::make_unique<LiveSession>(*dialog, ping, devices);
  };
  env_.makeQueryClient = [](EventPoster* dialog) -> std::unique_ptr<QueryClientPort> {
    return std::make_unique<LiveQueryClient>(dialog);
  };
  PlayerUiFactory* ui = playerUi_.get();
  env_.makeReverse = [ui](EventPoster* dialog) -> std::unique_ptr<ReversePlayerPort> {
    return std::make_unique<LiveReversePlayer>(dialog, ui);
  };
  env_.thisPcAddress = [] { return ThisPcIPv4(); };
  env_.ownVersion = ProgramVersion();
  // The outcome is posted, not carried out at once, so the old dialog can finish its destruction
  // before StartUp builds the next one.
  env_.onDestroyed = [this] {
    // The main dialog went: end the program, or build a new one.
    poster_.Post(g_exitOnClose.load() ? WM_DESTROY_MESSAGE : WM_REBUILD_MAINDLG, 0, 0);
  };
}

CastoraApp::~CastoraApp() {
  peers_.reset();  // its thread posts to this object
  qApp->removeEventFilter(this);
  env_.onDestroyed = nullptr;
  // Deleted here while run_, hooks_ and playerUi_ still exist, since members are destroyed after
  // this body. If the dialog is already gone, the QPointer is null and the delete does nothing.
  delete mainDialog_.data();
  poster_.Detach();
}

void CastoraApp::Start() {
  // A Castora killed while it captured left the PC's sound on its own device: it comes
  // back before anything here uses sound.
  RestoreSoundLeftByEndedRuns();
  qApp->installEventFilter(this);
  // The callback only posts, because it runs on the listener's thread; customEvent then handles
  // the message on this object's thread.
  peers_ = std::make_unique<PeerMessageListener>([this](uint32_t m) { poster_.Post(m, 0, 0); });
  if (!peers_->Listen(PeerMessageSocketPath()))
    TraceF("Display on/off messages of other programs are not heard: %s\n", peers_->Failure().c_str());
  lockWatcher_ = std::make_unique<SessionLockWatcher>([this](DesktopSessionEvent event) { OnSessionChange(event); });
  // Called here and not in StartUp, which runs again on a rebuild and would connect the same
  // signals twice.
  WatchScreens();
  StartUp();
}

void CastoraApp::RequestExit() {
  // Set before the close is posted, because onDestroyed reads it when the dialog goes: 1 leads to
  // quit, 0 to a rebuild. With no dialog there is nothing to wait for, so the event loop is ended
  // directly.
  g_exitOnClose.store(1);
  if (mainDialog_) mainDialog_->Poster()->Post(WM_CLOSE_MESSAGE, 0, 0);
  else QCoreApplication::quit();
}

void CastoraApp::StartUp() {
  CASTORA_TRACE_IF(g_trace.mainWndProc, "WndProc WM_CREATE\n");
  EnsureConfigFolder();
  // The media pipeline starts every main dialog with no bindings left over.
  if (run_ && run_->Transmitting()) {
    run_->Stop();
    run_->ReleaseQueues();
  }
  InstallX11DisplayServices();
  SD_Initialize();
  ShowMainDlg();
}

void CastoraApp::ShowMainDlg() {
  CASTORA_TRACE_IF(g_trace.mainDlgWndProc, "ShowMainDlg\n");
  mainDialog_ = new MainDialogWindow(env_);
}

void CastoraApp::customEvent(QEvent* e) {
  if (e->type() != PostedMessageEvent::EventType()) return;
  const auto* m = static_cast<PostedMessageEvent*>(e);
  switch (m->message) {
    case WM_DESTROY_MESSAGE:
      TraceWrite("Main WM_DESTROY\n");
      SD_DestroyVirtualMonitorDevice();
      QCoreApplication::quit();
      break;
    case WM_REBUILD_MAINDLG:
      StartUp();
      break;
    case WM_WINDISPLAY_ON: OnDisplayOn(); break;
    case WM_WINDISPLAY_OFF: OnDisplayOff(); break;
    default: break;
  }
}

void CastoraApp::OnDisplayOn() {
  TraceWrite("WM_WINDISPLAY_ON\n");
  g_autorevm.TargetIP = g_autorevm.CntingIP;
  // The address is written before the flag, so a thread that sees the new OnOff value finds the
  // matching target.
  g_autorevm.OnOff.store(0);
  ReverseMirror_CloseWindow();  // the PC's own display is back: the receiver's screen goes
}

void CastoraApp::OnDisplayOff() {
  TraceWrite("WM_WINDISPLAY_OFF\n");
  g_autorevm.TargetIP = g_autorevm.RevMirrorIP;
  g_autorevm.OnOff.store(1);
}

void CastoraApp::OnSessionChange(DesktopSessionEvent event) {
  TraceF("WM_WTSSESSION_CHANGE:%d,%d\n\n", static_cast<int>(EventCode(event)), 0);
  if (mainDialog_) mainDialog_->Poster()->Post(WM_EVENT_WTSSESSION, EventCode(event), 0);
}

void CastoraApp::WatchScreens() {
  auto watch = [this](QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this] { OnDisplayChange(); });
  };
  for (QScreen* s : QGuiApplication::screens()) watch(s);
  // watch is captured by copy because this connection outlives the local variable.
  connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* s) {
    watch(s);
    OnDisplayChange();
  });
  connect(qApp, &QGuiApplication::screenRemoved, this, [this] { OnDisplayChange(); });
}

void CastoraApp::OnDisplayChange() {
  CASTORA_TRACE_IF(g_trace.mainWndProc, "WndProc WM_DISPLAYCHANGE\n");
  SessionSettingsHook* session = mainDialog_ ? mainDialog_->Session() : nullptr;
  // A change that comes with no stable run or no session is dropped, not kept for later.
  if (run_ && run_->StableStatus() && session) session->SetResolutionChanged();
}

bool CastoraApp::eventFilter(QObject* watched, QEvent* e) {
  // In the PIN modes every typed character goes to the main dialog, wherever the focus
  // is, unless an input, Settings, About or Debug dialog holds the keyboard.
  if (e->type() != QEvent::KeyPress || !mainDialog_) return QObject::eventFilter(watched, e);
  // Popup menus, modal dialogs and message boxes keep their own keys, as their own loops do.
  if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return QObject::eventFilter(watched, e);
  QWidget* target = qobject_cast<QWidget*>(watched);
  // A key press reaches this filter first through the native window object, which is not a widget,
  // so the focus widget stands in for it.
  if (!target) target = QApplication::focusWidget();
  if (target && qobject_cast<QMessageBox*>(target->window())) return QObject::eventFilter(watched, e);
  const int mode = g_settings.mirrorMode.load();
  if ((mode != kMirrorViaPin6 && mode != kMirrorViaPin8) || !g_charForwarding.load())
    return QObject::eventFilter(watched, e);
  const auto* key = static_cast<QKeyEvent*>(e);
  if (key->key() == Qt::Key_Backspace) {
    mainDialog_->Char(kBackspace);
    return true;
  }
  const QString text = key->text();
  if (text.isEmpty()) return QObject::eventFilter(watched, e);
  // One call per UTF-16 unit: "7" sends 55, Return sends 13, and a character outside the basic
  // plane sends two surrogates. Keys without text, such as Shift, were passed on above.
  for (QChar c : text) mainDialog_->Char(c.unicode());
  return true;
}

}  // namespace castora
