#pragma once
// The "Manager Window" (template 140) as a controller over its view and the manager
// client: the login with the password digest, the 6-second login timer, the receiver's
// host information and the switch of a listed device.
#include <cstdint>
#include <string>

#include "discovery/manager_client.h"  // the 2027 event numbers
#include "discovery/manager_client_port.h"
#include "ui/dialogs/dialog_view.h"
#include "ui/manager/manager_window_view.h"

namespace castora {

namespace manager_dlg {
constexpr int kTemplate = 140;
constexpr int IDC_DEVICE_LIST = 1002;
constexpr int IDC_RECEIVER_NAME = 1010;
constexpr int IDC_DISPLAY_MODE = 1011;
constexpr int IDC_LOCK = 1012;
constexpr int IDC_SWITCH = 1013;
constexpr int IDC_VERSION = 1015;
constexpr int IDC_SELECTED_IP = 1016;
constexpr int kLoginTimerId = 1001;
constexpr int kLoginTimeoutMs = 6000;
constexpr int IDS_DEV_STATUS = 115;
constexpr int IDS_LOGIN_FAILED = 116;
// List columns: string number and width in pixels.
struct Column {
  int stringId;
  int width;
};
constexpr Column kColumns[] = {{104, 210}, {105, 240}, {115, 180}};
constexpr const char* kSwitchInitialText = "未选中";
constexpr int kLoginType = 1;  // login type the window sends with the digest
}  // namespace manager_dlg

// The receiver's display mode as the window names it.
std::string DisplayModeText(int mode);
// The digest the login carries: MD5 of the password's bytes, 32 lower-case hex digits.
std::string ManagerPasswordDigest(const std::string& passwordUtf8);
// Texts of the string table this window uses, in the current language.
std::string ManagerUiString(int id);

class ManagerWindowController {
 public:
  ManagerWindowController(DialogView& view, ManagerWindowShell& shell, ManagerClientPort& client);

  // Starts the client on address, starts the login timer and keeps only the digest of
  // the password.
  void Init(const std::string& passwordUtf8, const std::string& address);
  // Message 2027 from the client.
  void OnManagerEvent(uintptr_t event, intptr_t status);
  void OnTimer(int timerId);
  void OnCommand(int command);        // IDOK / IDCANCEL: close; 1013: switch; 1015: versions
  void OnListNotify(int code);        // click / double click of the list
  void OnDestroy();                   // stops the client

  const std::string& Address() const { return address_; }
  const std::string& PasswordDigest() const { return digest_; }

 private:
  void OnDeviceSelected(intptr_t status);
  void OnHostInformation();
  void SwitchSelectedDevice();

  DialogView& view_;
  ManagerWindowShell& shell_;
  ManagerClientPort& client_;
  std::string address_;
  std::string digest_;
};

}  // namespace castora
