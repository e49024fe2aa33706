#pragma once
// The three one-line input dialogs (manager password, device password, address to
// search): at most one of each kind at a time, character forwarding off while any is
// open, submitted with Enter. The windows call Submit and Closed; this class decides.
#include <array>
#include <string>

#include "ui/core/main_view.h"

namespace castora {

class DeviceListDlgManager;
class MainDialogHooks;
class SessionPort;

class InputDialogs {
 public:
  // Where the results go; rebound by each main dialog.
  struct Targets {
    MainView* view = nullptr;  // opens and closes the windows, shows the rule box
    SessionPort* session = nullptr;
    DeviceListDlgManager* devices = nullptr;
    MainDialogHooks* hooks = nullptr;
  };

  static InputDialogs& Instance();

  void Bind(const Targets& targets) { targets_ = targets; }
  void Unbind() { targets_ = Targets{}; }

  // Opens the dialog of this kind unless it is open already; returns whether it opened.
  bool Open(InputDialogKind kind);
  bool IsOpen(InputDialogKind kind) const { return open_[Index(kind)]; }

  // What the window shows.
  std::string Prompt(InputDialogKind kind) const;
  std::string AddressText() const;   // manager password: the current receiver's address
  std::string InitialText(InputDialogKind kind) const;  // manager password: the default one

  // Enter was pressed with this text (UTF-8). Returns true when the dialog closes
  // (the window then goes away and calls Closed).
  bool Submit(InputDialogKind kind, const std::string& textUtf8);
  // The window was destroyed.
  void Closed(InputDialogKind kind);

 private:
  static size_t Index(InputDialogKind kind) { return static_cast<size_t>(kind); }
  Targets targets_;
  std::array<bool, 3> open_{};
};

}  // namespace castora
