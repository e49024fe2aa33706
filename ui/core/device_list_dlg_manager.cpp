/*
 * Keeps the receivers found on the network and turns clicks on their list into events for the main
 * dialog. Answers arrive on the finder's threads, are stored under the lock and announced through
 * the poster bound by Attach. A click copies the chosen record into the current one, which the
 * dialog reads back while handling the posted event. Attach has to come before a search whose
 * results the dialog should hear of; after Detach, answers are still stored but announced to
 * nobody.
 */
#include "ui/core/device_list_dlg_manager.h"

#include <cstring>

#include "platform/socket.h"
#include "platform/trace.h"
#include "platform/window_messages.h"
#include "shell/process_state.h"
#include "ui/core/control_ids.h"
#include "ui/core/string_table.h"

namespace castora {
namespace {

// Value of the mode handed over by Attach in which a found receiver is not listed but becomes
// current at once.
constexpr int kMirrorPin8 = 1;

template <size_t N>
std::string FieldText(const std::array<char, N>& field) {
  // strnlen stops at the field's end, so a field without a terminator is still read within its
  // bounds.
  return std::string(field.data(), strnlen(field.data(), N));
}

template <size_t N>
void SetField(std::array<char, N>& field, const std::string& text) {
  // Zeroing first and copying at most N - 1 bytes keeps a terminator: a 60-byte name fills 47 of
  // its 48 bytes, and the cut may fall inside a UTF-8 character.
  field.fill(0);
  std::memcpy(field.data(), text.data(), std::min(text.size(), N - 1));
}

}  // namespace

std::string ReceiverRecord::IpText() const { return FieldText(ip); }
std::string ReceiverRecord::NameText() const { return FieldText(name); }
std::string ReceiverRecord::VersionText() const { return FieldText(version); }

ReceiverRecord ReceiverRecord::Make(uint8_t status, const std::string& ip, const std::string& name,
                                    const std::string& version) {
  ReceiverRecord r;
  r.status = status;
  SetField(r.ip, ip);
  SetField(r.name, name);
  SetField(r.version, version);
  return r;
}

DeviceListDlgManager::DeviceListDlgManager(const FinderFactory& makeFinder) {
  // The other members have their initial values before this body runs, so the factory receives a
  // sink that can already take answers.
  if (makeFinder) finder_ = makeFinder(this);
}

DeviceListDlgManager::~DeviceListDlgManager() {
  // Stopped while the lock and the records that answers use still exist.
  if (finder_) finder_->StopSearch();
}

DeviceListDlgManager& DeviceListDlgManager::Instance(const FinderFactory& makeFinder) {
  static std::mutex creation;
  static DeviceListDlgManager* instance = nullptr;  // lives as long as the process
  std::lock_guard<std::mutex> lock(creation);
  // A factory passed by a later call is ignored; the lock keeps two first callers from building
  // one each.
  if (!instance) instance = new DeviceListDlgManager(makeFinder);
  return *instance;
}

void DeviceListDlgManager::Attach(EventPoster* mainDialog, DeviceListView* list, int mirrorMode) {
  std::lock_guard<std::mutex> lock(mutex_);
  mainDialog_ = mainDialog;
  list_ = list;
  mirrorMode_ = mirrorMode;
}

void DeviceListDlgManager::Detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  mainDialog_ = nullptr;
  list_ = nullptr;
}

bool DeviceListDlgManager::StartSearch() {
  if (finder_) finder_->StartSearch();
  return true;
}

bool DeviceListDlgManager::StopSearch() {
  if (finder_) finder_->StopSearch();
  return true;
}

void DeviceListDlgManager::Post(uint32_t message, uintptr_t event) {
  // Callers hold the lock.
  if (mainDialog_) mainDialog_->Post(message, event, 0);
}

void DeviceListDlgManager::OnListNotify(int code) {
  switch (code) {
    case ctl::NM_RCLICK: {
      std::lock_guard<std::mutex> lock(mutex_);
      Post(WM_EVENT_DEVLISTDLG, WM_EV_DL_MENU);
      break;
    }
    case ctl::NM_DBLCLK:
      ConnectSelectedItem();
      break;
    case ctl::NM_CLICK:
      OnClickItem();
      break;
    default:
      break;
  }
}

// The list pointer is copied under the lock, but the view is asked without it: the mutex is not
// recursive, so a view reading Rows() here would deadlock. The row is matched by address, not
// position, because records can be added or cleared in between. Each path returns 1, so the result
// does not tell whether an event was posted.
int DeviceListDlgManager::PickSelectedRow(uint32_t event, const char* trace) {
  DeviceListView* list = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    list = list_;
  }
  const std::string address = list ? list->SelectedAddress() : std::string();
  std::lock_guard<std::mutex> lock(mutex_);
  if (address.empty()) return 1;
  for (const ReceiverRecord& r : records_) {
    if (r.IpText() != address) continue;
    // Set before the event is posted, because the dialog's handler fetches it through
    // CurrentRecord.
    current_ = r;
    CASTORA_TRACE_IF(g_trace.netFinder, "%s", trace);
    Post(WM_EVENT_DEVLISTDLG, event);
    return 1;
  }
  return 1;  // the receiver that row showed is no longer listed
}

int DeviceListDlgManager::OnClickItem() { return PickSelectedRow(WM_EV_DL_SELECT, "OnClickItem\n"); }

int DeviceListDlgManager::ConnectSelectedItem() {
  return PickSelectedRow(WM_EV_DL_CONNECT, "ConnectSelectedItem\n");
}

void DeviceListDlgManager::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.clear();
  current_ = ReceiverRecord{};
  // Runs with the lock held, so the view must not call Rows() from inside RowsChanged.
  if (list_) list_->RowsChanged();
}

void DeviceListDlgManager::SearchOneAddress(const std::string& address) {
  uint32_t parsed = 0;
  if (!net::ParseIPv4(address, &parsed)) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (list_) list_->MessageBox(LoadUiString(ids::IDS_INVALID_IP), "ERROR");
    return;
  }
  if (finder_) finder_->SearchAddress(address.substr(0, 15));
}

void DeviceListDlgManager::FindAutoConnectAddress(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const ReceiverRecord& r : records_) {
    if (r.IpText() == address) {
      current_ = r;
      Post(WM_EVENT_DEVLISTDLG, WM_EV_DL_AUTOCNT);
      return;
    }
  }
}

ReceiverRecord DeviceListDlgManager::CurrentRecord() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

std::vector<ReceiverRecord> DeviceListDlgManager::Rows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

void DeviceListDlgManager::OnDeviceFound(const ReceiverRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (mirrorMode_ == kMirrorPin8) {
    current_ = record;
    Post(WM_EVENT_NSRV, WM_EV_NSRV_FINDIP);
    return;
  }
  for (const ReceiverRecord& r : records_) {
    // The first answer wins: a receiver answering again with another name keeps its old row until
    // Clear.
    if (std::strncmp(r.ip.data(), record.ip.data(), record.ip.size()) == 0) return;  // listed already
  }
  records_.push_back(record);
  if (list_) list_->RowsChanged();
  Post(WM_EVENT_DEVLISTDLG, WM_EV_DL_UPDATE);
}

void DeviceListDlgManager::OnSearchFailed() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (list_) list_->MessageBox(LoadUiString(ids::IDS_NO_RESPONSE), "Message");
}

}  // namespace castora
