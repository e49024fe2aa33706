/*
 * Passes the port's calls to a query-server client that it owns; results are read back through the
 * getters.
 */
#pragma once
// The query-server client of the flows, backed by QueryServerHander.
#include "discovery/query_server_client.h"
#include "ui/core/query_client_port.h"

namespace castora {

class LiveQueryClient : public QueryClientPort {
 public:
  // The dialog is handed to the client as a raw pointer and is not owned here, so it must outlive
  // this object.
  explicit LiveQueryClient(EventPoster* dialog) : client_(dialog) {}
  void Start(const std::string& host, int port) override { client_.Start(host, port); }
  bool RequestByPin(const std::string& pin) override { return client_.requestServerDataByPin(pin); }
  void Stop() override { client_.Stop(); }
  std::string FoundIp() const override { return client_.GetIp(); }
  std::string FoundName() const override { return client_.GetName(); }
  std::string LastPin() const override { return client_.GetPin(); }

 private:
  QueryServerHander client_;
};

}  // namespace castora
