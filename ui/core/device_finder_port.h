#pragma once
// The LAN finder as the device list uses it: broadcast search and one-address probe.
// Answers come back on the finder's threads through DeviceFinderSink.
#include <array>
#include <cstdint>
#include <string>

namespace castora {

// One receiver as the finder reports it (text fields are NUL-terminated, cut to fit).
struct ReceiverRecord {
  uint8_t status = 0;
  std::array<char, 16> ip{};
  std::array<char, 48> name{};     // UTF-8 (not checked)
  std::array<char, 16> version{};  // UTF-8 (not checked)

  std::string IpText() const;
  std::string NameText() const;
  std::string VersionText() const;
  static ReceiverRecord Make(uint8_t status, const std::string& ip, const std::string& name,
                             const std::string& version);
};

class DeviceFinderSink {
 public:
  virtual ~DeviceFinderSink() = default;
  virtual void OnDeviceFound(const ReceiverRecord& record) = 0;
  virtual void OnSearchStarted() = 0;
  virtual void OnSearchSucceeded() = 0;
  virtual void OnSearchFailed() = 0;
};

class DeviceFinderPort {
 public:
  virtual ~DeviceFinderPort() = default;
  virtual bool StartSearch() = 0;
  virtual void StopSearch() = 0;
  // address: checked dotted IPv4 text.
  virtual void SearchAddress(const std::string& address) = 0;
};

}  // namespace castora
