#pragma once
// The "Manager Window" in Qt: the template 140 layout, the device list fed by the
// manager client, and the bridge that carries the client's 2027 events from its threads
// to the window's thread. Created hidden; the controller shows it once the receiver's
// information has arrived.
#include <functional>
#include <memory>
#include <string>

#include "discovery/manager_client.h"
#include "discovery/manager_list_view.h"
#include "platform/event_poster.h"
#include "ui/dialogs/qt/qt_dialog_window.h"
#include "ui/dialogs/version_info_dialog.h"
#include "ui/manager/manager_window.h"

class QTableWidget;

namespace castora {

class ManagerWindowQt : public QtDialogWindow,
                        public ManagerWindowShell,
                        public ManagerListView,
                        public EventPoster {
 public:
  using VersionOpener = std::function<void(const ReceiverVersions&)>;
  explicit ManagerWindowQt(VersionOpener openVersionInformation);
  ~ManagerWindowQt() override;

  // Starts the login: client on address, 6-second timer, password digest.
  void Init(const std::string& passwordUtf8, const std::string& address);

  CommandHander& Client() { return *client_; }
  const ManagerWindowController& Controller() const { return controller_; }
  QTableWidget* List() const { return list_; }

  // ManagerWindowShell
  void SetTitle(const std::string& title) override;
  void ShowWarning(const std::string& text, const std::string& caption) override;
  void OpenVersionInformation() override;
  // ManagerListView (RowsChanged from the client's threads)
  void RowsChanged() override;
  std::string SelectedAddress() const override;
  // EventPoster: the client's messages, from any thread
  void Post(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

 protected:
  bool event(QEvent* event) override;

 private:
  int FirstSelectedRow() const;
  void RefreshRows();

  VersionOpener openVersionInformation_;
  QTableWidget* list_ = nullptr;
  std::unique_ptr<CommandHander> client_;
  ManagerWindowController controller_;
};

}  // namespace castora
