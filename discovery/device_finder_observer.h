#pragma once
// Receives the results of the LAN device finder. Every operation runs on one of the
// finder's threads (the receive thread or a single-address probe thread), never on the
// thread that started the search.
#include <memory>

#include "discovery/device_record.h"

namespace castora {

class DeviceFinderObserver {
 public:
  virtual ~DeviceFinderObserver() = default;
  // For every reply, repeated replies of one receiver included; the record becomes the
  // observer's.
  virtual void OnDeviceFound(std::unique_ptr<DeviceRecord> record) = 0;
  // A single-address probe begins (called on the caller's thread, before it starts).
  virtual void OnSearchStarted() = 0;
  // A single-address probe got at least one reply.
  virtual void OnSearchSucceeded() = 0;
  // A single-address probe got no reply.
  virtual void OnSearchFailed() = 0;
};

}  // namespace castora
