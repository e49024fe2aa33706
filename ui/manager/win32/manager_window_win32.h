#pragma once
// The "Manager Window" in Win32: template 140 with its list-view control fed by the
// manager client, and the client's 2027 events arriving as window messages posted from
// its threads. Created hidden; the controller shows it once the receiver's information
// has arrived.
//
// Threads: the window's thread, except Post and RowsChanged (any thread: they post).
#include "ui/dialogs/win32/windows_api.h"

#include <functional>
#include <memory>
#include <string>

#include "discovery/manager_client.h"
#include "discovery/manager_list_view.h"
#include "platform/event_poster.h"
#include "ui/dialogs/version_info_dialog.h"
#include "ui/dialogs/win32/win32_dialog_window.h"
#include "ui/manager/manager_window.h"

namespace castora::win {

class ManagerWindowWin32 : public Win32DialogWindow,
                           public ManagerWindowShell,
                           public ManagerListView,
                           public EventPoster {
 public:
  using VersionOpener = std::function<void(const ReceiverVersions&)>;
  explicit ManagerWindowWin32(VersionOpener openVersionInformation);
  ~ManagerWindowWin32() override;

  // Starts the login: client on address, 6-second timer, password digest.
  void Init(const std::string& passwordUtf8, const std::string& address);

  CommandHander& Client() { return *client_; }
  const ManagerWindowController& Controller() const { return controller_; }
  HWND List() const;

  // ManagerWindowShell
  void SetTitle(const std::string& title) override;
  void ShowWarning(const std::string& text, const std::string& caption) override;
  void OpenVersionInformation() override;
  // ManagerListView
  void RowsChanged() override;
  std::string SelectedAddress() const override;
  // EventPoster: the client's message 2027, from any thread
  void Post(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

 private:
  void OnInitDialog() override;
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR* result) override;
  void PrepareList();
  void RefreshRows();
  int FirstSelectedRow() const;
  std::string RowAddress(int row) const;

  VersionOpener openVersionInformation_;
  std::unique_ptr<CommandHander> client_;
  ManagerWindowController controller_;
};

}  // namespace castora::win
