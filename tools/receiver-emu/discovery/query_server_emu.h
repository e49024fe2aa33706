#pragma once
// The query server: answers a PIN with the receiver's addresses and name, refuses a
// PIN it does not know (ResponseHead without result), or stays silent.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/receiver-emu/discovery/framed_server.h"

namespace castora::emu {

struct QueryAnswer {
  std::vector<std::string> ip_list;
  std::string name;
  std::string extra;
};

class QueryServerEmu {
 public:
  static constexpr uint16_t kDefaultPort = 10022;

  QueryServerEmu() = default;
  ~QueryServerEmu() { Stop(); }

  // port 0 picks a free port (see Port()).
  bool Start(const std::string& address = "127.0.0.1", uint16_t port = kDefaultPort);
  void Stop() { server_.Stop(); }
  uint16_t Port() const { return server_.Port(); }

  void SetAnswer(const std::string& pin, QueryAnswer answer);
  // Silent: lookups are read and counted but never answered.
  void SetSilent(bool silent) { silent_.store(silent); }
  // A ping answer (data_type 2) on every connection, unasked.
  void SendPing();
  // Raw bytes on every connection (bad-input tests).
  void SendRaw(const std::vector<uint8_t>& bytes) { server_.SendRawToAll(bytes); }
  void CloseConnections() { server_.CloseConnections(); }

  int Lookups() const { return lookups_.load(); }
  int ConnectionsAccepted() const { return server_.ConnectionsAccepted(); }
  std::string LastPin() const;

 private:
  void OnMessage(int connection, const std::vector<uint8_t>& buffer);

  FramedServer server_;
  std::atomic<bool> silent_{false};
  std::atomic<int> lookups_{0};
  mutable std::mutex mutex_;
  std::map<std::string, QueryAnswer> answers_;
  std::string last_pin_;
};

// The server's answers, built as the query service sends them.
std::vector<uint8_t> BuildQueryAnswer(const QueryAnswer& answer);
std::vector<uint8_t> BuildQueryRefusal();
std::vector<uint8_t> BuildQueryPing();

}  // namespace castora::emu
