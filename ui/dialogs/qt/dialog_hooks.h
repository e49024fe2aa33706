#pragma once
// The main dialog's way into the settings popup, the Settings / About / Debug / Info /
// Version Information dialogs and the manager window. Keeps one window of each kind
// (About: the latest of any number) and forgets it when the window goes.
#include <QPointer>
#include <string>

#include "shell/settings_menu.h"
#include "ui/core/main_dialog_hooks.h"
#include "ui/dialogs/dialog_timers.h"
#include "ui/dialogs/info_dialog.h"
#include "ui/dialogs/version_info_dialog.h"

namespace castora {

class AboutDialogWindow;
class SettingsDialogWindow;
class DebugDialogWindow;
class InfoDialogWindow;
class VersionInfoDialogWindow;
class ManagerWindowQt;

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
  AboutDialogWindow* About() const;
  SettingsDialogWindow* Settings() const;
  DebugDialogWindow* Debug() const;
  InfoDialogWindow* Info() const;
  VersionInfoDialogWindow* VersionInfo() const;
  ManagerWindowQt* Manager() const;

  // Where the Info dialog reads its figures (the defaults use the current main dialog).
  void SetInfoSources(InfoSources sources) { infoSources_ = std::move(sources); }
  // Where the manager windows opened from now on take their timers (the login wait);
  // the toolkit's timers unless set. timers outlive this object.
  void SetManagerTimers(DialogTimers& timers) { managerTimers_ = &timers; }

 private:
  InfoSources DefaultInfoSources();

  MainDialogAccess* dialog_ = nullptr;  // the current main dialog, while it exists
  bool exiting_ = false;
  InfoSources infoSources_;
  DialogTimers* managerTimers_ = nullptr;
  QPointer<AboutDialogWindow> about_;
  QPointer<SettingsDialogWindow> settings_;
  QPointer<DebugDialogWindow> debug_;
  QPointer<InfoDialogWindow> info_;
  QPointer<VersionInfoDialogWindow> versionInfo_;
  QPointer<ManagerWindowQt> manager_;
};

// The menu language for the current user-interface language.
MenuLanguage CurrentMenuLanguage();

}  // namespace castora
