#pragma once
// Client of a receiver's manager service (TCP port 10021): logs in with the MD5 digest
// of the manager password, pings every second once logged in, sends the window's
// requests, reads responses and notifications on its own thread, keeps the managed
// devices and reports to the manager window with message WM_EVENT_MANAGER (2027). A
// frame that cannot be read ends the connection: the reader and the pings end, and every
// later request fails. Events:
//   1 reader started (send the login now)    4 name, display mode, lock state or devices changed
//   2 versions arrived                        5 a row was double-clicked (GetSelected holds it)
//   3 login accepted                          6 a row was clicked, or the selected device's
//                                               status changed or it went (lparam: status)
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discovery/device_record.h"
#include "discovery/manager_client_port.h"
#include "discovery/manager_list_view.h"
#include "platform/event_poster.h"
#include "platform/socket.h"

namespace castora {

constexpr uintptr_t WM_EV_MGR_READER = 1;
constexpr uintptr_t WM_EV_MGR_VERSION = 2;
constexpr uintptr_t WM_EV_MGR_LOGIN = 3;
constexpr uintptr_t WM_EV_MGR_INFO = 4;
constexpr uintptr_t WM_EV_MGR_DBCLICK = 5;
constexpr uintptr_t WM_EV_SRV_SEL = 6;

// List-view notification codes handed to OnListNotify.
constexpr int kListNotifyClick = -2;        // NM_CLICK
constexpr int kListNotifyDoubleClick = -3;  // NM_DBLCLK

// Text of the status column: 1 "Connected", 2 "Sharing", any other "Unkown".
const char* ManagerStatusText(uint8_t status);

class CommandHander : public ManagerClientPort {
 public:
  static constexpr uint16_t kManagerPort = 10021;
  static constexpr int kConnectTimeoutMs = 3000;
  static constexpr int kPingPeriodMs = 1000;
  static constexpr int kSendTimeoutMs = 2000;

  // window receives message 2027; list shows the rows (may be null). Both outlive the object.
  CommandHander(EventPoster* window, ManagerListView* list);
  ~CommandHander() override;  // Stop
  CommandHander(const CommandHander&) = delete;
  CommandHander& operator=(const CommandHander&) = delete;

  // Connects to address:10021 on a worker thread and starts the reader, which posts
  // 2027/1 whether or not the connect succeeded.
  void Start(const std::string& address) override;
  // Closes the connection, joins every thread and clears the devices. A connect still
  // in progress is waited for (at most kConnectTimeoutMs). Start may follow again.
  void Stop() override;

  // Requests; false when the message could not be sent ("sendData err").
  bool requestAuthorze(int loginType, const std::string& user, const std::string& passwordDigest) override;
  bool requestOrvaneInfo() override;
  bool requestSystemInfo() override;
  bool requestSwitchDeviceState(const std::string& ip) override;
  void StartPingThread();

  // The list view's notifications: click and double-click are handled (true).
  bool OnListNotify(int code) override;
  void OnClickItem();
  void OnDBClickItem();

  // The device list; the list takes the record.
  void AddOrUpdateDevice(std::unique_ptr<DeviceRecord> record);
  void RemoveDevice(std::unique_ptr<DeviceRecord> record);
  void ClearDevices();

  // What the window shows; safe from any thread.
  std::vector<ManagerDeviceRow> Rows() const override;
  DeviceRecord GetSelected() const override;  // ip and name of the device last clicked
  std::string GetServerName() const override;
  int GetDisplayMode() const override;
  int GetLockState() const override;
  ManagerVersions GetVersions() const override;
  std::string GetToken() const;

  // Handles one received buffer as the reader does (verifier first).
  void HandleMessage(const uint8_t* data, size_t size);

 private:
  void WorkingFunc();
  void StartReadCmdThread();
  void ReadingCmdFunc();
  void SendingPingFunc();
  bool SendBuffer(const std::vector<uint8_t>& buffer);
  net::SocketHandle CurrentSocket() const;
  void HandleResponse(const void* command);
  void HandleNotification(const void* command);
  void PostWindow(uintptr_t event, intptr_t status = 0);
  void NotifyRowsChanged();
  // The listed device with this address, null when none (state_mutex_ held).
  const DeviceRecord* ListedDevice(const std::string& ip) const;

  EventPoster* window_;
  ManagerListView* list_;
  char target_[16] = {};

  mutable std::mutex socket_mutex_;  // the socket handle and every send
  net::SocketHandle socket_ = net::kInvalidSocket;

  std::mutex threads_mutex_;  // thread objects and the stopping flag
  bool stopping_ = false;
  std::thread working_;
  std::thread reader_;
  std::thread ping_;
  std::atomic<bool> reader_running_{false};
  std::atomic<bool> ping_running_{false};
  std::mutex ping_wait_mutex_;
  std::condition_variable ping_wake_;

  mutable std::mutex state_mutex_;  // everything below
  std::string token_;
  int session_value_ = 0;
  std::string server_name_;
  int display_mode_ = 0;
  int lock_state_ = 0;
  ManagerVersions versions_;
  DeviceRecord selected_;
  std::vector<std::unique_ptr<DeviceRecord>> devices_;
};

}  // namespace castora
