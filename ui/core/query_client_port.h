#pragma once
// The query-server client of the six-digit PIN mode. It posts WM_EVENT_NSRV to the
// main dialog (found 1, refused 3, unreachable 4).
#include <string>

namespace castora {

class QueryClientPort {
 public:
  virtual ~QueryClientPort() = default;
  virtual void Start(const std::string& host, int port) = 0;  // records only
  // Connects when needed (bounded) and sends the lookup; true when it went out.
  virtual bool RequestByPin(const std::string& pin) = 0;
  virtual void Stop() = 0;
  virtual std::string FoundIp() const = 0;
  virtual std::string FoundName() const = 0;
  virtual std::string LastPin() const = 0;
};

}  // namespace castora
