#pragma once
// The Settings, About, Debug, Info and Version Information dialogs as Win32 windows over
// their controllers. Each is made hidden from its template, fills itself, centres itself
// on the desktop and shows itself; all are modeless and without owner.
#include <functional>
#include <string>

#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/debug_dialog.h"
#include "ui/dialogs/info_dialog.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/version_info_dialog.h"
#include "ui/dialogs/win32/win32_dialog_window.h"

namespace castora::win {

class SettingsDialogWindow : public Win32DialogWindow {
 public:
  explicit SettingsDialogWindow(std::function<void()> requestRebuild);
  ~SettingsDialogWindow() override { EnsureDestroyed(); }

 private:
  void OnInitDialog() override;
  SettingsDialogController controller_;
};

class AboutDialogWindow : public Win32DialogWindow {
 public:
  struct Gestures {
    std::function<void()> openDebug;
    std::function<void()> openInfo;
  };
  AboutDialogWindow(std::string receiverVersionText, int major, int minor, int build, Gestures gestures);
  ~AboutDialogWindow() override { EnsureDestroyed(); }

  // The icon's window rectangle in screen coordinates.
  ClickArea IconRect() const;
  // A left double click at a screen point with these keys held.
  void OnDoubleClick(ClickPoint click, LeftModifierKeys keys);

 private:
  void OnInitDialog() override;
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR* result) override;

  AboutDialogController controller_;
  std::string receiverVersionText_;
  int major_, minor_, build_;
  Gestures gestures_;
};

class DebugDialogWindow : public Win32DialogWindow {
 public:
  DebugDialogWindow();
  ~DebugDialogWindow() override { EnsureDestroyed(); }

 private:
  void OnInitDialog() override;
  DebugDialogController controller_;
};

class InfoDialogWindow : public Win32DialogWindow {
 public:
  explicit InfoDialogWindow(InfoSources sources);
  ~InfoDialogWindow() override { EnsureDestroyed(); }

 private:
  void OnInitDialog() override;
  void OnFinalMessage() override;
  InfoDialogController controller_;
  HFONT bigFont_ = nullptr;
};

class VersionInfoDialogWindow : public Win32DialogWindow {
 public:
  explicit VersionInfoDialogWindow(ReceiverVersions versions);
  ~VersionInfoDialogWindow() override { EnsureDestroyed(); }

 private:
  void OnInitDialog() override;
  VersionInfoDialogController controller_;
  ReceiverVersions versions_;
};

}  // namespace castora::win
