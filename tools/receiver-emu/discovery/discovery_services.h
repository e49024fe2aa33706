#pragma once
// The discovery and management services of the receiver-emu program, started from its
// "--key=value" options:
//   --lan-responder=NAME        answer the LAN search on UDP 11105 with this name
//   --lan-status=N --lan-version=V
//   --query-server=PIN@IP,IP@NAME[;PIN@IP@NAME...]   query server answering these PINs
//   --query-port=N              its port (default 10022); --query-silent=1 never answers
//   --manager=PASSWORD          manager service on TCP 10021 with this manager password
//   --manager-devices=IP@NAME@STATUS[;...]   the devices it manages
//   --manager-name=NAME         the manager's own name
//   --manager-mode=N --manager-lock=0|1   the receiver's display mode and lock state
//   --manager-notify-ms=N       every N ms switch the first device and notify it
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "tools/receiver-emu/discovery/lan_responder.h"
#include "tools/receiver-emu/discovery/manager_service_emu.h"
#include "tools/receiver-emu/discovery/query_server_emu.h"

namespace castora::emu {

class DiscoveryServices {
 public:
  DiscoveryServices() = default;
  ~DiscoveryServices() { Stop(); }

  // Starts the services the options name (listening on address). False with *error set
  // when an option is malformed or a port can't be bound.
  bool Start(const std::map<std::string, std::string>& options, const std::string& address, std::string* error);
  void Stop();
  // One line per running service, for the program's start-up message.
  std::string Describe() const;
  static const char* UsageText();

  LanResponder* lan() { return lan_.get(); }
  QueryServerEmu* query() { return query_.get(); }
  ManagerServiceEmu* manager() { return manager_.get(); }

 private:
  void NotifyFunc(int period_ms);

  std::unique_ptr<LanResponder> lan_;
  std::unique_ptr<QueryServerEmu> query_;
  std::unique_ptr<ManagerServiceEmu> manager_;
  std::atomic<bool> notifying_{false};
  std::thread notify_thread_;
};

}  // namespace castora::emu
