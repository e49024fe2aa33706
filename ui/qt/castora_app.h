#pragma once
// The program's hidden main window in Qt form: it owns the process lifetime, runs the
// start-up sequence (and runs it again to rebuild the main dialog after a settings
// change), ends the program when the main dialog goes with the exit-on-close flag set,
// and hears the display changes, the desktop session's lock and unlock, and the
// display on/off messages of other processes. It also forwards typed characters to the
// main dialog in the PIN modes.
#include <QObject>
#include <QPointer>
#include <memory>

#include "ui/core/desktop_session_event.h"
#include "ui/qt/main_dialog_window.h"
#include "ui/qt/qt_event_poster.h"

namespace castora {

class PeerMessageListener;
class SessionLockWatcher;
class PlayerUiFactory;

class CastoraApp : public QObject {
 public:
  CastoraApp();
  ~CastoraApp() override;

  // Start-up: configuration folder, capture side, main dialog.
  void Start();
  MainDialogWindow* MainDialog() const { return mainDialog_; }
  // Ends the program the way the Exit command does (the main dialog shuts down first).
  void RequestExit();
  EventPoster* Poster() { return &poster_; }
  // What every new main dialog is given (tests replace parts before Start).
  MainDialogEnvironment& Environment() { return env_; }

 protected:
  void customEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void StartUp();  // the start-up sequence (also the rebuild)
  void ShowMainDlg();
  void OnDisplayChange();
  void OnDisplayOn();
  void OnDisplayOff();
  void OnSessionChange(DesktopSessionEvent event);
  void WatchScreens();

  QtEventPoster poster_;
  MainDialogEnvironment env_;
  std::unique_ptr<MirroringRunPort> run_;
  std::unique_ptr<MainDialogHooks> hooks_;
  std::unique_ptr<PlayerUiFactory> playerUi_;
  std::unique_ptr<PeerMessageListener> peers_;
  std::unique_ptr<SessionLockWatcher> lockWatcher_;
  QPointer<MainDialogWindow> mainDialog_;
};

}  // namespace castora
