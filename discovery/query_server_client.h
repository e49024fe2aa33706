#pragma once
// Client of the query server, which turns the PIN a receiver shows into that
// receiver's addresses and name. One TCP connection, one reader thread; outcomes go to
// the main dialog as WM_EVENT_NSRV (2028) with WM_EV_NSRV_FOUND, _BADPIN or _FAIL.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/event_poster.h"
#include "platform/socket.h"

namespace castora {

class QueryServerHander {
 public:
  static constexpr int kDefaultPort = 10022;
  static constexpr size_t kMaxHostLength = 255;
  // Name resolution and connect together never block the caller longer than this.
  static constexpr int kConnectTimeoutMs = 3000;

  // window receives WM_EVENT_NSRV; it must outlive the object.
  explicit QueryServerHander(EventPoster* window);
  virtual ~QueryServerHander();  // Stop
  QueryServerHander(const QueryServerHander&) = delete;
  QueryServerHander& operator=(const QueryServerHander&) = delete;

  // Keeps the host (at most 255 characters) and port; connects nothing.
  void Start(const std::string& host, int port);
  // Connects when not connected (or when the connection has ended: the server closed
  // it, or a frame could not be read and the reader shut it down), starts
  // the reader and sends the lookup. True when the request went out; false after posting
  // WM_EV_NSRV_FAIL.
  bool requestServerDataByPin(const std::string& pin);
  // Closes the connection and joins the reader; ip, name, extra and pin are kept.
  void Stop();

  // The last answer, valid once WM_EV_NSRV_FOUND arrived.
  std::string GetIp() const;
  std::string GetName() const;
  std::string GetExtra() const;
  std::string GetPin() const;

  // Handles one received buffer as the reader does (verifier first).
  void HandleMessage(const uint8_t* data, size_t size);

 private:
  bool CreateSocket();
  // Ends the reader and closes the connection (owner's thread).
  void CloseConnection();
  void StartReadCmdThread();
  void ReadingCmdFunc();

  EventPoster* window_;
  std::string host_;
  int port_ = kDefaultPort;
  net::SocketHandle socket_ = net::kInvalidSocket;  // touched by the owner's thread only
  std::atomic<bool> reader_running_{false};
  std::thread reader_;

  mutable std::mutex answer_mutex_;
  std::string ip_;
  std::string name_;
  std::string extra_;
  std::string pin_;
};

}  // namespace castora
