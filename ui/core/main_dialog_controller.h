#pragma once
// What the main dialog does: PIN entry, the ways of connecting, buttons and menu
// commands, the events of the session, the device list, the query-server client, the
// reverse-mirror player and the desktop session, its two timers, and the shutdown
// sequence. No window system here: the dialog's window is reached through MainView.
//
// Threads: every operation runs on the user-interface thread. Workers reach the dialog
// only through the dialog's EventPoster; the window hands each posted event to OnMessage.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/event_poster.h"
#include "ui/core/main_view.h"
#include "ui/core/session_port.h"

namespace castora {

class DeviceListDlgManager;
class MainDialogAccess;
class MainDialogHooks;
class MirroringRunPort;
class QueryClientPort;
class ReversePlayerPort;

constexpr uint32_t kWmCommand = 0x0111;  // posted to itself: a button or menu command

struct MainDialogDeps {
  MainView* view = nullptr;
  DeviceListView* listView = nullptr;
  EventPoster* self = nullptr;  // posts to this dialog
  DeviceListDlgManager* devices = nullptr;
  MirroringRunPort* run = nullptr;
  ReversePlayerPort* reverse = nullptr;  // may be null: reverse mirroring not available
  MainDialogHooks* hooks = nullptr;      // may be null: no settings menu
  MainDialogAccess* access = nullptr;    // handed to the hooks
  std::function<std::unique_ptr<SessionPort>(EventPoster* dialog, int pingTimeoutSeconds)> makeSession;
  std::function<std::unique_ptr<QueryClientPort>(EventPoster* dialog)> makeQueryClient;
  std::function<std::string()> thisPcAddress;  // this PC's IPv4 address
  VersionNumbers ownVersion;                   // the program's file version
};

class MainDialogController {
 public:
  explicit MainDialogController(MainDialogDeps deps);
  ~MainDialogController();  // tears down whatever the shutdown sequence has not
  MainDialogController(const MainDialogController&) = delete;
  MainDialogController& operator=(const MainDialogController&) = delete;

  // Initialisation: loads the settings, starts the search or the PIN entry, creates the session.
  void Initialize();
  int MirrorMode() const { return mode_; }

  void OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam);
  void OnChar(uint32_t ch);
  void OnCommand(int id);
  void OnTimer(int id);
  void OnListNotify(int code);
  // WM_CLOSE: the shutdown sequence, then the window is destroyed.
  void Close();

  SessionPort* Session() { return session_.get(); }
  QueryClientPort* QueryClient() { return query_.get(); }
  // PIN entry state.
  int PinPosition() const { return pinPos_; }
  bool ReverseCapable() const { return revCapable_; }
  bool ResumeAfterUnlock() const { return resumeAfterUnlock_; }

 private:
  enum class Trigger { ConnectButton, MirrorButton, ListDoubleClick, AutoConnect, Pin8Found, Pin6Found };

  void OnDeviceListEvent(uintptr_t event);
  void OnSessionEvent(uintptr_t event);
  void OnQueryEvent(uintptr_t event);
  void OnPlayerEvent(uintptr_t event);
  void OnDesktopSession(uintptr_t event);

  void StartConnection(Trigger trigger);
  void Disconnect();
  enum class SessionEnd { Keep, Stop };
  void EndRun(SessionEnd sessionEnd);
  void StartTransmitting(bool syncAndMinimise);
  void UnbindQueues();
  void ShowPinPanel(bool show);
  void ReturnToPinEntry();
  void HideAllPinBoxes();
  void ResetPinBoxes();
  void SetStatus(const std::string& text);
  void SetStatusWithName(int textId);
  void OnPin8Typed();
  void IdleCheck();
  void OnSessionSharing();
  void HideEntryView();  // list (Cast) or PIN panel (PIN modes) once connected
  void ShutdownSequence();

  bool PinMode() const;
  int PinLength() const;
  int PinBox(int position) const;

  MainDialogDeps d_;
  int mode_ = 2;
  std::unique_ptr<SessionPort> session_;
  std::unique_ptr<QueryClientPort> query_;
  std::array<char, 8> pin_{};
  int pinPos_ = 0;
  bool revCapable_ = false;
  bool resumeAfterUnlock_ = false;
  CursorPoint idlePrevious_{};
  bool closed_ = false;
};

}  // namespace castora
