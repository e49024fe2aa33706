/*
 * Adapts DeviceFinder to the port and sink the device list uses, passing calls down and converting
 * each found record into a ReceiverRecord on its way up.
 */
#pragma once
// The LAN finder of the device list, backed by DeviceFinder.
#include <memory>

#include "discovery/device_finder.h"
#include "ui/core/device_finder_port.h"

namespace castora {

class LiveDeviceFinder : public DeviceFinderPort, private DeviceFinderObserver {
 public:
  // sink_ is declared before finder_, so it is set before the finder receives this object as
  // observer.
  explicit LiveDeviceFinder(DeviceFinderSink* sink) : sink_(sink), finder_(this) {}
  // Stops the search while the observer methods and sink_ can still be used.
  ~LiveDeviceFinder() override { finder_.StopSearch(); }
  bool StartSearch() override { return finder_.StartSearch(); }
  void StopSearch() override { finder_.StopSearch(); }
  void SearchAddress(const std::string& address) override { finder_.SearchAddress(address); }

 private:
  void OnDeviceFound(std::unique_ptr<DeviceRecord> record) override {
    if (!record) return;
    sink_->OnDeviceFound(ReceiverRecord::Make(record->status, record->IpText(), record->NameText(),
                                              record->VersionText()));
  }
  void OnSearchStarted() override { sink_->OnSearchStarted(); }
  void OnSearchSucceeded() override { sink_->OnSearchSucceeded(); }
  void OnSearchFailed() override { sink_->OnSearchFailed(); }

  DeviceFinderSink* sink_;
  DeviceFinder finder_;
};

}  // namespace castora
