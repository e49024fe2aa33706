#include "ui/dialogs/win32/dialog_hooks.h"

#include <algorithm>

#include "platform/time_of_day.h"
#include "platform/win/wide_text.h"
#include "shell/process_state.h"
#include "ui/core/string_table.h"
#include "ui/dialogs/win32/dialog_windows.h"
#include "ui/dialogs/win32/setting_menu_popup.h"
#include "ui/manager/win32/manager_window_win32.h"

#ifdef CASTORA_WITH_CAPTURE
#include "capture/extended_screen.h"
#include "capture/mirroring_run.h"
#endif

namespace castora {

std::unique_ptr<MainDialogHooks> CreateMainDialogHooks() { return std::make_unique<win::DialogHooks>(); }

namespace win {

namespace {

// The Win32 main dialog hands out its HWND as its native window.
HWND WindowOf(MainDialogAccess& dialog) { return static_cast<HWND>(dialog.Window()); }

// Wraps the window's own end with the hooks' bookkeeping (run first: the handle is
// forgotten before the controller's own destruction steps).
template <typename Window, typename Forget>
void OnWindowEnd(Window* window, Forget forget) {
  auto destroy = window->onDestroy;
  window->onDestroy = [forget, destroy] {
    forget();
    if (destroy) destroy();
  };
}

}  // namespace

MenuLanguage CurrentMenuLanguage() {
  return CurrentUiLanguage() == UiLanguage::SimplifiedChinese ? MenuLanguage::kChinese : MenuLanguage::kEnglish;
}

DialogHooks::DialogHooks() : infoSources_(DefaultInfoSources()) {}

DialogHooks::~DialogHooks() {
  // Windows still open go with the hooks (program exit): no rebuild from here on.
  dialog_ = nullptr;
  exiting_ = true;
  delete settings_;
  delete debug_;
  delete info_;
  delete versionInfo_;
  delete manager_;
  while (!abouts_.empty()) delete abouts_.back();  // each removes itself as it goes
}

InfoSources DialogHooks::DefaultInfoSources() {
  InfoSources s;
  s.sentFrameCounter = [this]() -> uint32_t { return dialog_ ? dialog_->SentFrameCounter() : 0; };
#ifdef CASTORA_WITH_CAPTURE
  s.queuedFrames = [] { return MDS_QueuedFrames(); };
  s.videoPathIndicator = [] { return MDS_VideoPathIndicator(); };
  s.encoderInUse = [] { return MDS_EncoderInUse(); };
#else
  s.queuedFrames = [] { return 0; };
  s.videoPathIndicator = [] { return 0; };
#endif
  s.timeOfDayMs = [] { return TimeOfDayMs(); };
  return s;
}

void DialogHooks::ShowSettingMenu(MainDialogAccess& dialog, int pointerX, int pointerY) {
  dialog_ = &dialog;
  const int command = SettingMenuPopup(CurrentMenuLanguage()).Track(WindowOf(dialog), pointerX, pointerY);
  // The chosen command reaches the main dialog as its own command; the dialog may have
  // gone while the popup was tracked.
  if (command != 0 && dialog_ == &dialog) dialog.Command(command);
}

void DialogHooks::OnSettingMenuEvent(MainDialogAccess& dialog, int commandId) {
  dialog_ = &dialog;
  SettingMenuTargets targets{dialog.Poster(), dialog.Session(), this};
  castora::OnSettingMenuEvent(targets, commandId);
}

void DialogHooks::ShowMessageBox(const std::string& text, const std::string& caption) {
  MessageBoxW(dialog_ ? WindowOf(*dialog_) : nullptr, Widen(text).c_str(), Widen(caption).c_str(), MB_OK);
}

void DialogHooks::OnMainDialogClosing() { dialog_ = nullptr; }

void DialogHooks::OpenAboutDialog() {
  int major = 0, minor = 0, build = 0;
  std::string receiver = about_dlg::kNoReceiverVersion;
  if (dialog_) {
    dialog_->RequiredVersion(&major, &minor, &build);
    receiver = dialog_->ReceiverVersionText();
  }
  AboutDialogWindow::Gestures gestures{[this] { OpenDebugDialog(); }, [this] { OpenInfoDialog(); }};
  auto* window = CreateDialogWindow<AboutDialogWindow>(receiver, major, minor, build, std::move(gestures));
  if (!window) return;
  abouts_.push_back(window);
  about_ = window;  // only the latest is remembered
  OnWindowEnd(window, [this, window] {
    abouts_.erase(std::remove(abouts_.begin(), abouts_.end(), window), abouts_.end());
    if (about_ == window) about_ = nullptr;
  });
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
  settings_ = CreateDialogWindow<SettingsDialogWindow>(rebuild);
  if (settings_) OnWindowEnd(settings_, [this] { settings_ = nullptr; });
}

void DialogHooks::OpenDebugDialog() {
  if (debug_) return;
  debug_ = CreateDialogWindow<DebugDialogWindow>();
  if (debug_) OnWindowEnd(debug_, [this] { debug_ = nullptr; });
}

void DialogHooks::OpenInfoDialog() {
  if (info_) return;
  info_ = CreateDialogWindow<InfoDialogWindow>(infoSources_);
  if (info_) OnWindowEnd(info_, [this] { info_ = nullptr; });
}

void DialogHooks::OpenVersionInfoDialog(const ReceiverVersions& versions) {
  if (versionInfo_) return;
  versionInfo_ = CreateDialogWindow<VersionInfoDialogWindow>(versions);
  if (versionInfo_) OnWindowEnd(versionInfo_, [this] { versionInfo_ = nullptr; });
}

void DialogHooks::InitManagerDlg(const std::string& passwordUtf8, const std::string& receiverIp) {
  if (manager_) return;  // one manager window at a time, whatever this call brings
  manager_ = CreateDialogWindow<ManagerWindowWin32>([this](const ReceiverVersions& v) { OpenVersionInfoDialog(v); });
  if (!manager_) return;
  OnWindowEnd(manager_, [this] { manager_ = nullptr; });
  manager_->Init(passwordUtf8, receiverIp);
}

}  // namespace win
}  // namespace castora
