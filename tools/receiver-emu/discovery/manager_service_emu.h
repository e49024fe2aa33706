#pragma once
// A receiver's manager service on TCP 10021: checks the login against the MD5 digest of
// its password, hands out a token, answers the information, system-information,
// switch and ping requests of logged-in clients, and sends notifications on demand to
// every logged-in connection.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tools/receiver-emu/discovery/framed_server.h"

namespace castora::emu {

struct ManagedDevice {
  std::string ip;
  std::string name;
  uint8_t status = 1;  // 1 connected, 2 sharing
};

struct ManagerServiceConfig {
  std::string password = "admin";  // the manager password; the login carries its MD5 digest
  std::string token = "emu-token-1";
  int session_value = 7;
  std::string server_name = "Receiver Emulator";
  int display_mode = 1;
  bool lock_state = false;
  std::vector<ManagedDevice> devices;
  std::string sys_ver = "sys-1.0", orvane_ver = "2.1.7", conf_ver = "conf-3", admin_ver = "admin-4",
              plat_ver = "plat-5";
};

class ManagerServiceEmu {
 public:
  static constexpr uint16_t kPort = 10021;

  explicit ManagerServiceEmu(ManagerServiceConfig config = {});
  ~ManagerServiceEmu() { Stop(); }

  bool Start(const std::string& address = "127.0.0.1", uint16_t port = kPort);
  void Stop() { server_.Stop(); }
  uint16_t Port() const { return server_.Port(); }

  // Notifications to every logged-in connection; the service's own table follows them.
  void NotifyLockStateChanged(bool locked);
  void NotifyDeviceConnected(const std::string& ip, const std::string& name);
  void NotifyDeviceDisconnected(const std::string& ip, const std::string& name);
  void NotifyDeviceInfoUpdated(const std::string& ip, const std::string& name, int status);
  void NotifyDisplayModeChanged(int mode);
  // Raw bytes on every connection (bad-input tests).
  void SendRaw(const std::vector<uint8_t>& bytes) { server_.SendRawToAll(bytes); }
  // Hangs up every open connection.
  void CloseConnections() { server_.CloseConnections(); }

  int LoginsAccepted() const { return logins_accepted_.load(); }
  int LoginsRefused() const { return logins_refused_.load(); }
  int Pings() const { return pings_.load(); }
  std::vector<std::string> SwitchRequests() const;
  std::vector<ManagedDevice> Devices() const;

 private:
  void OnMessage(int connection, const std::vector<uint8_t>& buffer);
  void Notify(const std::vector<uint8_t>& buffer);

  FramedServer server_;
  mutable std::mutex mutex_;
  ManagerServiceConfig config_;
  std::string expected_digest_;
  std::set<int> logged_in_;
  std::vector<std::string> switch_requests_;
  std::atomic<int> logins_accepted_{0};
  std::atomic<int> logins_refused_{0};
  std::atomic<int> pings_{0};
};

}  // namespace castora::emu
