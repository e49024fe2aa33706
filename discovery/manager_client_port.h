#pragma once
// What the manager window asks of its manager client: start and stop it, the requests
// it sends for the window, the list's clicks, and what the client learnt from the
// receiver. CommandHander (manager_client.h) is the live client over TCP.
#include <string>
#include <vector>

#include "discovery/device_record.h"
#include "discovery/manager_list_view.h"

namespace castora {

struct ManagerVersions {
  std::string system;         // sys_ver
  std::string receiver;       // orvane_ver
  std::string configuration;  // conf_ver
  std::string administration; // admin_ver
  std::string platform;       // plat_ver
};

class ManagerClientPort {
 public:
  virtual ~ManagerClientPort() = default;

  virtual void Start(const std::string& address) = 0;
  virtual void Stop() = 0;

  virtual bool requestAuthorze(int loginType, const std::string& user, const std::string& passwordDigest) = 0;
  virtual bool requestOrvaneInfo() = 0;
  virtual bool requestSystemInfo() = 0;
  virtual bool requestSwitchDeviceState(const std::string& ip) = 0;
  // A list-view notification (click, double click) of the window's device list.
  virtual bool OnListNotify(int code) = 0;

  virtual std::vector<ManagerDeviceRow> Rows() const = 0;
  virtual DeviceRecord GetSelected() const = 0;  // ip and name of the device last clicked
  virtual std::string GetServerName() const = 0;
  virtual int GetDisplayMode() const = 0;
  virtual int GetLockState() const = 0;
  virtual ManagerVersions GetVersions() const = 0;
};

}  // namespace castora
