#pragma once
// The Qt windows of the Settings, About, Debug, Info and Version Information dialogs,
// each a template layout over its controller. Each opens centred and shown.
#include <functional>
#include <string>

#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/debug_dialog.h"
#include "ui/dialogs/info_dialog.h"
#include "ui/dialogs/qt/qt_dialog_window.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/version_info_dialog.h"

namespace castora {

class SettingsDialogWindow : public QtDialogWindow {
 public:
  explicit SettingsDialogWindow(std::function<void()> requestRebuild);
  ~SettingsDialogWindow() override { EnsureDestroyed(); }

 private:
  SettingsDialogController controller_;
};

class AboutDialogWindow : public QtDialogWindow {
 public:
  struct Gestures {
    std::function<void()> openDebug;
    std::function<void()> openInfo;
  };
  AboutDialogWindow(const std::string& receiverVersionText, int major, int minor, int build, Gestures gestures);
  ~AboutDialogWindow() override { EnsureDestroyed(); }

  // The icon's rectangle in screen coordinates.
  ClickArea IconRect() const;
  // A double click of the left button at a screen position with these keys held.
  void OnDoubleClick(ClickPoint click, LeftModifierKeys keys);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  AboutDialogController controller_;
  Gestures gestures_;
};

class DebugDialogWindow : public QtDialogWindow {
 public:
  DebugDialogWindow();
  ~DebugDialogWindow() override { EnsureDestroyed(); }

 private:
  DebugDialogController controller_;
};

class InfoDialogWindow : public QtDialogWindow {
 public:
  explicit InfoDialogWindow(InfoSources sources);
  ~InfoDialogWindow() override { EnsureDestroyed(); }

 private:
  InfoDialogController controller_;
};

class VersionInfoDialogWindow : public QtDialogWindow {
 public:
  explicit VersionInfoDialogWindow(const ReceiverVersions& versions);
  ~VersionInfoDialogWindow() override { EnsureDestroyed(); }

 protected:
  void accept() override;  // Enter acts as OK

 private:
  VersionInfoDialogController controller_;
};

}  // namespace castora
