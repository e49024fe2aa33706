/*
 * Opens the dialogs reached from the main dialog and holds a QPointer to each kind of window,
 * which turns null when Qt destroys the window. The settings popup returns a command number, which
 * goes to the main dialog as its own command; OnSettingMenuEvent passes a command on with this
 * object as the opener of dialogs. dialog_ is the shared link to the current main dialog: the menu
 * methods set it, OnMainDialogClosing clears it, and its other users check it for null.
 */
#include "ui/dialogs/qt/dialog_hooks.h"

#include <QMessageBox>
#include <QPoint>

#include "platform/time_of_day.h"
#include "shell/process_state.h"
#include "ui/core/string_table.h"
#include "ui/dialogs/qt/dialog_windows.h"
#include "ui/dialogs/qt/setting_menu_popup.h"
#include "ui/manager/qt/manager_window_qt.h"

#ifdef CASTORA_WITH_CAPTURE
#include "capture/extended_screen.h"
#include "capture/mirroring_run.h"
#endif

namespace castora {

MenuLanguage CurrentMenuLanguage() {
  return CurrentUiLanguage() == UiLanguage::SimplifiedChinese ? MenuLanguage::kChinese : MenuLanguage::kEnglish;
}

namespace {
// The Qt main dialog hands out its QWidget as its native window.
QWidget* QtWindowOf(MainDialogAccess& dialog) { return static_cast<QWidget*>(dialog.Window()); }
}  // namespace

std::unique_ptr<MainDialogHooks> CreateMainDialogHooks() { return std::make_unique<DialogHooks>(); }

DialogHooks::DialogHooks() : infoSources_(DefaultInfoSources()) {}

DialogHooks::~DialogHooks() {
  // Windows still open go with the hooks (program exit): no rebuild from here on.
  dialog_ = nullptr;
  // Set before the deletes: should the settings window's rebuild callback run during its deletion,
  // it returns at once and leaves g_exitOnClose alone.
  exiting_ = true;
  delete about_.data();
  delete settings_.data();
  delete debug_.data();
  delete info_.data();
  delete versionInfo_.data();
  delete manager_.data();
}

AboutDialogWindow* DialogHooks::About() const { return about_; }
SettingsDialogWindow* DialogHooks::Settings() const { return settings_; }
DebugDialogWindow* DialogHooks::Debug() const { return debug_; }
InfoDialogWindow* DialogHooks::Info() const { return info_; }
VersionInfoDialogWindow* DialogHooks::VersionInfo() const { return versionInfo_; }
ManagerWindowQt* DialogHooks::Manager() const { return manager_; }

InfoSources DialogHooks::DefaultInfoSources() {
  InfoSources s;
  // Looks at dialog_ on every call, so the figure follows a replaced main dialog and is 0 when
  // there is none.
  s.sentFrameCounter = [this]() -> uint32_t { return dialog_ ? dialog_->SentFrameCounter() : 0; };
#ifdef CASTORA_WITH_CAPTURE
  s.queuedFrames = [] { return MDS_QueuedFrames(); };
  s.videoPathIndicator = [] { return MDS_VideoPathIndicator(); };
  s.encoderInUse = [] { return MDS_EncoderInUse(); };
#else
  // encoderInUse stays empty in this build, which InfoDialogController::OnTimer treats as an
  // unknown encoder.
  s.queuedFrames = [] { return 0; };
  s.videoPathIndicator = [] { return 0; };
#endif
  s.timeOfDayMs = [] { return TimeOfDayMs(); };
  return s;
}

void DialogHooks::ShowSettingMenu(MainDialogAccess& dialog, int pointerX, int pointerY) {
  // Remembered before the popup runs, so OnMainDialogClosing can clear it meanwhile and the check
  // after the popup notices.
  dialog_ = &dialog;
  const int command = TrackSettingMenu(BuildSettingMenu(CurrentMenuLanguage()), QtWindowOf(dialog),
                                       QPoint(pointerX, pointerY));
  // The chosen command reaches the main dialog as its own command; the dialog may have
  // gone while the popup was tracked.
  if (command != 0 && dialog_ == &dialog) dialog.Command(command);
}

void DialogHooks::OnSettingMenuEvent(MainDialogAccess& dialog, int commandId) {
  dialog_ = &dialog;
  SettingMenuTargets targets{dialog.Poster(), dialog.Session(), this};
  // The qualifier is needed: unqualified, the name would find this member function, which takes
  // other arguments.
  castora::OnSettingMenuEvent(targets, commandId);
}

void DialogHooks::ShowMessageBox(const std::string& text, const std::string& caption) {
  QMessageBox::information(dialog_ ? QtWindowOf(*dialog_) : nullptr, QString::fromStdString(caption),
                           QString::fromStdString(text), QMessageBox::Ok);
}

// Must run before the main dialog is gone, or dialog_ would be left dangling.
void DialogHooks::OnMainDialogClosing() { dialog_ = nullptr; }

void DialogHooks::OpenAboutDialog() {
  // Without a main dialog both versions stay at 0.0.0, which AboutDialogController::OnInit shows
  // as invalid for the receiver.
  int major = 0, minor = 0, build = 0;
  std::string receiver = about_dlg::kNoReceiverVersion;
  if (dialog_) {
    dialog_->RequiredVersion(&major, &minor, &build);
    receiver = dialog_->ReceiverVersionText();
  }
  AboutDialogWindow::Gestures gestures{[this] { OpenDebugDialog(); }, [this] { OpenInfoDialog(); }};
  auto* window = new AboutDialogWindow(receiver, major, minor, build, std::move(gestures));
  about_ = window;  // only the latest is remembered
}

void DialogHooks::OpenSettingsDialog() {
  if (settings_) return;
  auto rebuild = [this] {
    if (exiting_) return;
    if (dialog_) {
      dialog_->RequestRebuild();
    } else {
      g_exitOnClose = 0;  // no main dialog to close: the next one is built anyway
    }
  };
  auto* window = new SettingsDialogWindow(rebuild);
  settings_ = window;
  // Keeps the window's own handler and calls it from the new one. The pointer is cleared first, so
  // Settings() is already null when that handler runs and the dialog can be opened again. Debug,
  // Info and the manager window follow the same pattern.
  auto destroy = window->onDestroy;
  window->onDestroy = [this, destroy] {
    settings_ = nullptr;
    destroy();
  };
}

void DialogHooks::OpenDebugDialog() {
  if (debug_) return;
  auto* window = new DebugDialogWindow();
  debug_ = window;
  auto destroy = window->onDestroy;
  window->onDestroy = [this, destroy] {
    debug_ = nullptr;
    destroy();
  };
}

void DialogHooks::OpenInfoDialog() {
  if (info_) return;
  auto* window = new InfoDialogWindow(infoSources_);
  info_ = window;
  auto destroy = window->onDestroy;
  window->onDestroy = [this, destroy] {
    info_ = nullptr;
    destroy();
  };
}

void DialogHooks::OpenVersionInfoDialog(const ReceiverVersions& versions) {
  if (versionInfo_) return;
  auto* window = new VersionInfoDialogWindow(versions);
  versionInfo_ = window;
  // Replaces the handler outright, with no earlier one kept and called as for the other windows.
  window->onDestroy = [this] { versionInfo_ = nullptr; };
}

void DialogHooks::InitManagerDlg(const std::string& passwordUtf8, const std::string& receiverIp) {
  if (manager_) return;  // one manager window at a time, whatever this call brings
  auto* window = new ManagerWindowQt([this](const ReceiverVersions& v) { OpenVersionInfoDialog(v); });
  if (managerTimers_) window->UseTimers(*managerTimers_);
  manager_ = window;
  auto destroy = window->onDestroy;
  window->onDestroy = [this, destroy] {
    manager_ = nullptr;
    destroy();
  };
  // Runs last, with the timers, the pointer and the destroy handler in place, so a window that
  // goes during Init is forgotten like any other.
  window->Init(passwordUtf8, receiverIp);
}

}  // namespace castora
