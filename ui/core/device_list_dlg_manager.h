#pragma once
// The model and controller behind the main dialog's receiver list: one instance for
// the whole program, owner of the LAN finder and its observer. Keeps every receiver
// that answered once (by address), turns list clicks into events for the main dialog,
// and holds the current receiver record.
//
// Threads: the finder calls the DeviceFinderSink operations on its own threads; every
// other operation runs on the user-interface thread. The records, the current record
// and the bound dialog are guarded by one lock.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/event_poster.h"
#include "ui/core/device_finder_port.h"
#include "ui/core/main_view.h"

namespace castora {

class DeviceListDlgManager : public DeviceFinderSink {
 public:
  using FinderFactory = std::function<std::unique_ptr<DeviceFinderPort>(DeviceFinderSink* sink)>;

  explicit DeviceListDlgManager(const FinderFactory& makeFinder);
  ~DeviceListDlgManager() override;

  // The program's one instance, created with its finder by the first call.
  static DeviceListDlgManager& Instance(const FinderFactory& makeFinder);

  // Each new main dialog hands over its poster, list view and mirror mode; Detach
  // forgets them (the dialog is going away).
  void Attach(EventPoster* mainDialog, DeviceListView* list, int mirrorMode);
  void Detach();

  bool StartSearch();
  bool StopSearch();

  // List notifications: NM_RCLICK posts the menu event, NM_DBLCLK connects, NM_CLICK selects.
  void OnListNotify(int code);
  int OnClickItem();
  int ConnectSelectedItem();

  // Deletes every row and record and zeroes the current record.
  void Clear();
  // Checks a dotted IPv4 text and probes that one address ("Invalid IP" otherwise).
  void SearchOneAddress(const std::string& address);
  // Makes the listed receiver with this exact address current and posts WM_EV_DL_AUTOCNT.
  void FindAutoConnectAddress(const std::string& address);

  ReceiverRecord CurrentRecord() const;
  std::vector<ReceiverRecord> Rows() const;

  // DeviceFinderSink (finder threads).
  void OnDeviceFound(const ReceiverRecord& record) override;
  void OnSearchStarted() override {}
  void OnSearchSucceeded() override {}
  void OnSearchFailed() override;

 private:
  // Makes the receiver the selected row shows current and posts the event.
  int PickSelectedRow(uint32_t event, const char* trace);
  void Post(uint32_t message, uintptr_t event);

  mutable std::mutex mutex_;
  EventPoster* mainDialog_ = nullptr;
  DeviceListView* list_ = nullptr;
  int mirrorMode_ = 2;
  std::vector<ReceiverRecord> records_;
  ReceiverRecord current_{};
  std::unique_ptr<DeviceFinderPort> finder_;
};

}  // namespace castora
