#pragma once
// The LAN device finder. The broadcast search sends the 16-byte probe five times in a
// row to the directed broadcast address (A | ~M) of every IPv4 adapter, every 100 ms,
// and a receive thread turns every reply into a DeviceRecord for the observer. A
// single-address probe sends the same probe to one address on a thread of its own.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discovery/device_finder_observer.h"
#include "platform/socket.h"

namespace castora {

class DeviceFinder {
 public:
  static constexpr int kProbesPerAdapter = 5;
  static constexpr int kBroadcastPeriodMs = 100;
  static constexpr int kReceiveRetryMs = 100;
  static constexpr int kProbeAttemptsPerAdapter = 5;
  static constexpr int kProbeReceiveTimeoutMs = 1;
  static constexpr int kProbeRetryMs = 100;

  explicit DeviceFinder(DeviceFinderObserver* observer);
  // Stops the search and waits for running single-address probes.
  virtual ~DeviceFinder();
  DeviceFinder(const DeviceFinder&) = delete;
  DeviceFinder& operator=(const DeviceFinder&) = delete;

  // Opens the broadcast socket and starts the broadcast and receive threads. False when
  // the socket or a thread can't be made. A second call while searching returns true.
  bool StartSearch();
  // Clears the running flag, wakes and joins both threads, closes the socket.
  void StopSearch();
  bool IsSearching() const { return running_.load(); }

  // Probes one dotted IPv4 address (at most 15 characters, checked by the caller):
  // OnSearchStarted now, then OnDeviceFound per reply and OnSearchSucceeded or
  // OnSearchFailed from the probe thread.
  void SearchAddress(const std::string& address);

 private:
  void BroadcastFunc();
  void ReceiveFunc();
  void ProbeFunc(std::string address);
  void ReapProbes(bool all);

  DeviceFinderObserver* observer_;
  std::mutex control_mutex_;  // StartSearch / StopSearch
  net::SocketHandle socket_ = net::kInvalidSocket;
  std::atomic<bool> running_{false};
  std::thread broadcast_thread_;
  std::thread receive_thread_;

  struct Probe {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex probes_mutex_;
  std::vector<Probe> probes_;
};

}  // namespace castora
