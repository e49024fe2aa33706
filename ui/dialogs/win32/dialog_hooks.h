#pragma once
// The main dialog's way into the settings popup, the Settings / About / Debug / Info /
// Version Information dialogs and the manager window, in Win32. Keeps one window of
// each kind (About: the latest of any number) and forgets it when the window goes.
//
// Threads: the user-interface thread only.
#include "ui/dialogs/win32/windows_api.h"

#include <string>
#include <vector>

#include "shell/settings_menu.h"
#include "ui/core/main_dialog_hooks.h"
#include "ui/dialogs/info_dialog.h"
#include "ui/dialogs/version_info_dialog.h"

namespace castora::win {

class AboutDialogWindow;
class SettingsDialogWindow;
class DebugDialogWindow;
class InfoDialogWindow;
class VersionInfoDialogWindow;
class ManagerWindowWin32;

class DialogHooks : public MainDialogHooks, public SettingMenuDialogs {
 public:
  DialogHooks();
  ~DialogHooks() override;

  // MainDialogHooks
  void ShowSettingMenu(MainDialogAccess& dialog, int pointerX, int pointerY) override;
  void OnSettingMenuEvent(MainDialogAccess& dialog, int commandId) override;
  void InitManagerDlg(const std::string& passwordUtf8, const std::string& receiverIp) override;
  void OnMainDialogClosing() override;

  // SettingMenuDialogs
  void OpenAboutDialog() override;
  void OpenSettingsDialog() override;
  void ShowMessageBox(const std::string& text, const std::string& caption) override;

  void OpenDebugDialog();
  void OpenInfoDialog();
  void OpenVersionInfoDialog(const ReceiverVersions& versions);

  // The open windows (null while closed); About is the latest one.
  AboutDialogWindow* About() const { return about_; }
  SettingsDialogWindow* Settings() const { return settings_; }
  DebugDialogWindow* Debug() const { return debug_; }
  InfoDialogWindow* Info() const { return info_; }
  VersionInfoDialogWindow* VersionInfo() const { return versionInfo_; }
  ManagerWindowWin32* Manager() const { return manager_; }

  // Where the Info dialog reads its figures (the defaults use the current main dialog).
  void SetInfoSources(InfoSources sources) { infoSources_ = std::move(sources); }

 private:
  InfoSources DefaultInfoSources();

  MainDialogAccess* dialog_ = nullptr;  // the current main dialog, while it exists
  bool exiting_ = false;
  InfoSources infoSources_;
  AboutDialogWindow* about_ = nullptr;
  std::vector<AboutDialogWindow*> abouts_;  // every About still open (About() is the latest)
  SettingsDialogWindow* settings_ = nullptr;
  DebugDialogWindow* debug_ = nullptr;
  InfoDialogWindow* info_ = nullptr;
  VersionInfoDialogWindow* versionInfo_ = nullptr;
  ManagerWindowWin32* manager_ = nullptr;
};

// The menu language for the current user-interface language.
MenuLanguage CurrentMenuLanguage();

}  // namespace castora::win
