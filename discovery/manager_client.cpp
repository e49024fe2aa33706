/*
 * Holds one TCP session with a receiver on three threads: a worker connects, a reader handles
 * incoming frames, and a pinger starts once a login is accepted. Start launches the worker, the
 * worker launches the reader, and the reader's first event prompts the window to log in. Answers
 * and notifications are copied into members under state_mutex_; with the lock released an event is
 * posted, and the window fetches the values through the getters. None of the four mutexes is taken
 * while another is held, an order that keeps the threads from deadlocking.
 */
#include "discovery/manager_client.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "discovery/manager_messages.h"
#include "discovery/framed_reader_loop.h"
#include "discovery/message_frame.h"
#include "discovery/utf8_text.h"
#include "platform/trace.h"
#include "platform/window_messages.h"
#include "shell/process_state.h"

namespace castora {
namespace {

constexpr uint8_t kResultSuccess = 1;
// Answers the client never asks for; read and dropped without a trace.
constexpr int kUnusedAnswer = 10;

// FlatBuffers gives a null pointer for a string field the sender left out; it becomes an empty
// string here.
std::string Text(const flatbuffers::String* s) { return s ? s->str() : std::string(); }
// For text that ends up on screen or in traces. The token and the addresses go through Text
// instead, because they are sent back or compared byte for byte.
std::string ShownText(const flatbuffers::String* s) { return ValidUtf8(Text(s)); }

// The status is narrowed to one byte, so 257 would be stored as 1 and shown as "Connected".
std::unique_ptr<DeviceRecord> MakeRecord(int status, const flatbuffers::String* ip,
                                         const flatbuffers::String* name) {
  auto record = std::make_unique<DeviceRecord>();
  record->status = static_cast<uint8_t>(status);
  record->SetIp(Text(ip));
  record->SetName(ShownText(name));
  return record;
}

}  // namespace

#define MGR_TRACE(...) CASTORA_TRACE_IF(g_trace.commandHandle, __VA_ARGS__)

const char* ManagerStatusText(uint8_t status) {
  switch (static_cast<ManagedStatus>(status)) {
    case ManagedStatus::kConnected:
      return "Connected";
    case ManagedStatus::kSharing:
      return "Sharing";
    default:
      return "Unkown";
  }
}

CommandHander::CommandHander(EventPoster* window, ManagerListView* list) : window_(window), list_(list) {}

// The threads must be joined before the members go: destroying a std::thread that is still
// joinable terminates the process.
CommandHander::~CommandHander() { Stop(); }

void CommandHander::PostWindow(uintptr_t event, intptr_t status) {
  window_->Post(WM_EVENT_MANAGER, event, status);
}

// Call it with state_mutex_ released: a view that reads Rows() in response takes that same
// non-recursive mutex.
void CommandHander::NotifyRowsChanged() {
  if (list_) list_->RowsChanged();
}

// ---- lifecycle -------------------------------------------------------------------

void CommandHander::Start(const std::string& address) {
  MGR_TRACE("Start\n");
  std::lock_guard<std::mutex> lock(threads_mutex_);
  // A thread that has finished stays joinable until it is joined, so even after a failed connect a
  // new Start does nothing until Stop has run.
  if (working_.joinable() || reader_.joinable()) return;  // already started
  std::memset(target_, 0, sizeof target_);
  // At most 15 characters are copied, which is the longest dotted IPv4 form; the memset supplies
  // the terminating zero. The buffer is filled before the worker exists, so the worker reads it
  // without a lock.
  std::memcpy(target_, address.data(), std::min(address.size(), sizeof target_ - 1));
  MGR_TRACE("sTargetIp:%s\n", target_);
  stopping_ = false;
  working_ = std::thread(&CommandHander::WorkingFunc, this);
}

void CommandHander::WorkingFunc() {
  MGR_TRACE("WorkingFunc\n");
  MGR_TRACE("cmd create socket\n");
  MGR_TRACE("CreateSocket\n");
  net::SocketHandle s = net::TcpConnect(target_, kManagerPort, kConnectTimeoutMs);
  if (s == net::kInvalidSocket) {
    MGR_TRACE("create manager socket error...\n");
  } else {
    // A peer that stops reading must not hold a sender (and Stop) for ever.
    net::SetSendTimeout(s, kSendTimeoutMs);
    // The handle has to be stored before the reader starts, because the reader copies it once and
    // does not look again.
    std::lock_guard<std::mutex> lock(socket_mutex_);
    socket_ = s;
  }
  // Whatever the outcome: the reader's start tells the window to send the login.
  StartReadCmdThread();
  MGR_TRACE("exit WorkingFunc\n");
}

void CommandHander::StartReadCmdThread() {
  std::lock_guard<std::mutex> lock(threads_mutex_);
  // Stop sets stopping_ under this same mutex, so a reader is either created before Stop collects
  // the handles or not at all.
  if (stopping_ || reader_running_.load()) return;
  MGR_TRACE("StartReadCmdThread\n");
  // Set before the thread exists, since the read loop takes this flag as its permission to run.
  reader_running_.store(true);
  reader_ = std::thread(&CommandHander::ReadingCmdFunc, this);
}

void CommandHander::StartPingThread() {
  std::lock_guard<std::mutex> lock(threads_mutex_);
  // A second accepted login while pings are running changes nothing; the running thread picks up
  // the new token at its next ping.
  if (stopping_ || ping_running_.load()) return;
  // Assigning to a joinable std::thread would terminate the process. Joining with threads_mutex_
  // held cannot deadlock, as the ping thread does not take that mutex.
  if (ping_.joinable()) ping_.join();  // a ping thread that already ended
  MGR_TRACE("StartPingThread.\n");
  ping_running_.store(true);
  ping_ = std::thread(&CommandHander::SendingPingFunc, this);
}

// The order matters: bar new threads, wait for the connect, shut the socket down to wake blocked
// calls, join the pings and the reader, and only then close the handle. It must not be called on
// one of the three threads, which would then try to join itself.
void CommandHander::Stop() {
  MGR_TRACE("Stop\n");
  std::thread working, reader, ping;
  {
    std::lock_guard<std::mutex> lock(threads_mutex_);
    stopping_ = true;
    // The handle is moved out and joined after the lock is released, because the worker itself
    // needs threads_mutex_ in StartReadCmdThread. The reader is treated the same way below, as it
    // may be inside StartPingThread.
    working = std::move(working_);
  }
  // The connect is bounded; once it is over no reader can start any more.
  if (working.joinable()) working.join();
  {
    std::lock_guard<std::mutex> lock(threads_mutex_);
    reader = std::move(reader_);
    ping = std::move(ping_);
  }
  MGR_TRACE("cmd close socket\n");
  {
    std::lock_guard<std::mutex> lock(socket_mutex_);
    net::ShutdownSocket(socket_);  // ends a receive in progress and every later send
  }
  MGR_TRACE("StopPingThread\n");
  {
    // The flag is cleared under the mutex of the wait. Otherwise the change could fall between the
    // ping thread's test and its sleep, the wake-up would be lost, and the join would last for the
    // rest of the 1000 ms period.
    std::lock_guard<std::mutex> lock(ping_wait_mutex_);
    ping_running_.store(false);
  }
  ping_wake_.notify_all();
  if (ping.joinable()) ping.join();
  MGR_TRACE("StopReadCmdThread\n");
  reader_running_.store(false);
  if (reader.joinable()) reader.join();
  {
    // The reader may have started a ping thread before it ended.
    std::lock_guard<std::mutex> lock(threads_mutex_);
    ping = std::move(ping_);
  }
  if (ping.joinable()) ping.join();
  {
    // Closed only after both users of the handle are joined: the system may give a closed handle's
    // number to another socket, and a thread still running would then use that one.
    std::lock_guard<std::mutex> lock(socket_mutex_);
    net::CloseSocket(socket_);
  }
  // Done after the joins, so that a message still being handled by the reader cannot put a device
  // back into the cleared list.
  ClearDevices();
}

// ---- sending ---------------------------------------------------------------------

net::SocketHandle CommandHander::CurrentSocket() const {
  // Only the copy is made under the lock. The reader then receives without it, so a receive that
  // blocks does not hold up the senders.
  std::lock_guard<std::mutex> lock(socket_mutex_);
  return socket_;
}

bool CommandHander::SendBuffer(const std::vector<uint8_t>& buffer) {
  // One message per send, never interleaved with the ping thread's.
  std::lock_guard<std::mutex> lock(socket_mutex_);
  return SendFrame(socket_, buffer.data(), buffer.size());
}

// The one request without a token, since the token comes with its answer. True means no more than
// sent: acceptance arrives as WM_EV_MGR_LOGIN, while a refusal is traced and posts no event.
bool CommandHander::requestAuthorze(int loginType, const std::string& user, const std::string& passwordDigest) {
  MGR_TRACE("requestAuthorze\n");
  return SendBuffer(BuildAuthRequest(loginType, user, passwordDigest));
}

bool CommandHander::requestOrvaneInfo() {
  MGR_TRACE("requestOrvaneInfo\n");
  return SendBuffer(BuildEmptyRequest(GetToken(), manager::CommandData_RequestOrvaneInfoData));
}

bool CommandHander::requestSystemInfo() {
  MGR_TRACE("requestSystemInfo\n");
  return SendBuffer(BuildEmptyRequest(GetToken(), manager::CommandData_RequestSystemInfoData));
}

// The direct answer is dropped in HandleResponse; the list changes only when a device notification
// or a new info answer comes in.
bool CommandHander::requestSwitchDeviceState(const std::string& ip) {
  MGR_TRACE("requestSwitchDeviceState\n");
  return SendBuffer(BuildSwitchDeviceStateRequest(GetToken(), ip));
}

// The first ping goes out at once, the next ones 1000 ms after the previous send has returned. A
// failed send is not acted on here; the loop ends when Stop or the reader clears the flag.
void CommandHander::SendingPingFunc() {
  MGR_TRACE("SendingPingFunc\n");
  std::unique_lock<std::mutex> lock(ping_wait_mutex_);
  while (ping_running_.load()) {
    // Sending may block, and whoever clears the flag needs this mutex, so it is not held during
    // the send.
    lock.unlock();
    SendBuffer(BuildEmptyRequest(GetToken(), manager::CommandData_RequestPingData));
    lock.lock();
    // The predicate makes a spurious wake-up go back to sleep, while a cleared flag ends the wait
    // early. The result is not needed because the loop tests the flag again.
    ping_wake_.wait_for(lock, std::chrono::milliseconds(kPingPeriodMs), [&] { return !ping_running_.load(); });
  }
  MGR_TRACE("exit SendingPingFunc\n");
}

// ---- reading ---------------------------------------------------------------------

void CommandHander::ReadingCmdFunc() {
  MGR_TRACE("ReadingCmdFunc\n");
  PostWindow(WM_EV_MGR_READER);
  const net::SocketHandle s = CurrentSocket();  // kInvalidSocket when the connect failed
  // Blocks for as long as the connection is read. HandleMessage runs on this thread, so slow work
  // there delays the frames behind it.
  FramedReaderEnd end =
      RunFramedReader(s, reader_running_, {[this](const uint8_t* data, size_t size) { HandleMessage(data, size); }, {}});
  if (end == FramedReaderEnd::kConnectionEnded) {
    // The connection is over (shut down, so every later request fails): the pings end
    // with it; Stop joins both threads.
    MGR_TRACE("cmd close socket\n");
    {
      std::lock_guard<std::mutex> lock(ping_wait_mutex_);
      ping_running_.store(false);
    }
    ping_wake_.notify_all();
  }
  MGR_TRACE("out of ReadingCmdFunc\n");
}

// The command points into data. Whatever is kept from it is copied before the return, so the
// caller may reuse the buffer afterwards.
void CommandHander::HandleMessage(const uint8_t* data, size_t size) {
  const manager::Command* command = VerifiedManagerCommand(data, size);
  // A rejected message is skipped and changes no state; this method does not end the connection
  // for it.
  if (command == nullptr) {
    TraceWrite("message rejected\n");
    return;
  }
  switch (command->cmd_type()) {
    case manager::CommandHead_ResponseHead:
      HandleResponse(command);
      return;
    case manager::CommandHead_NotifyHead:
      HandleNotification(command);
      return;
    default:
      return;
  }
}

// The untyped parameter lets the header do without the generated FlatBuffers types; HandleMessage
// passes a verified Command.
void CommandHander::HandleResponse(const void* raw) {
  const auto* command = static_cast<const manager::Command*>(raw);
  const manager::ResponseHead* head = command->cmd_as_ResponseHead();
  // The head is null when the union holds another type or nothing. A result other than 1 ends here
  // for every kind of answer, so earlier state stays and the window gets no event.
  if (head == nullptr || head->result() != kResultSuccess) {
    MGR_TRACE("ResponseCmd err\n");
    return;
  }
  switch (static_cast<int>(command->data_type())) {
    case manager::CommandData_ResponseAuthData: {
      MGR_TRACE("ResponseAuthData\n");
      const auto* auth = command->data_as_ResponseAuthData();
      if (auth == nullptr) return;  // a login answer without its body accepts nothing
      {
        // The token must be stored before the event and the ping thread below, because both lead
        // to requests that read it through GetToken.
        std::lock_guard<std::mutex> lock(state_mutex_);
        token_ = Text(auth->token());
        session_value_ = auth->session_value();
      }
      PostWindow(WM_EV_MGR_LOGIN);
      StartPingThread();
      return;
    }
    case manager::CommandData_ResponseOrvaneInfoData: {
      MGR_TRACE("ResponseOrvaneInfoData\n");
      const auto* info = command->data_as_ResponseOrvaneInfoData();
      if (info == nullptr) return;
      std::string name = ShownText(info->server_name());
      {
        std::lock_guard<std::mutex> lock(state_mutex_);
        server_name_ = name;
        display_mode_ = info->display_mode();
        lock_state_ = info->lock_state() ? 1 : 0;
      }
      TraceF("sever name:%s ", name.c_str());
      TraceF("display mode:%d ", info->display_mode());
      TraceF("Lock state:%d\n", info->lock_state() ? 1 : 0);
      const auto* devices = info->devices();
      TraceF("find dev num:%d\n", devices ? static_cast<int>(devices->size()) : 0);
      if (devices) {
        // Devices are merged by address: one that is missing from this answer stays listed until
        // it is reported as disconnected or the list is cleared. The view is told once for each
        // device, the window once after the last.
        for (const manager::OrvaneDeviceInfo* device : *devices) {
          if (device == nullptr) continue;
          auto record = MakeRecord(device->status(), device->ip(), device->name());
          // Traced before the call below, which moves the record away and leaves the pointer null.
          MGR_TRACE("ip:%s,", record->IpText().c_str());
          MGR_TRACE("name:%s,", record->NameText().c_str());
          MGR_TRACE("status:%d\n", record->status);
          AddOrUpdateDevice(std::move(record));
        }
      }
      PostWindow(WM_EV_MGR_INFO);
      return;
    }
    case manager::CommandData_ResponseSystemInfoData: {
      MGR_TRACE("ResponseSystemInfoData\n");
      const auto* sys = command->data_as_ResponseSystemInfoData();
      if (sys == nullptr) return;
      ManagerVersions v{ShownText(sys->sys_ver()), ShownText(sys->orvane_ver()), ShownText(sys->conf_ver()),
                        ShownText(sys->admin_ver()), ShownText(sys->plat_ver())};
      TraceF("sysver:%s\n", v.system.c_str());
      TraceF("orvane ver:%s\n", v.receiver.c_str());
      TraceF("conf ver:%s\n", v.configuration.c_str());
      TraceF("admin ver:%s\n", v.administration.c_str());
      TraceF("plat ver:%s\n", v.platform.c_str());
      {
        std::lock_guard<std::mutex> lock(state_mutex_);
        // The five texts are swapped in under one lock, so GetVersions cannot return a mix of two
        // answers. The traces come first because the move empties v.
        versions_ = std::move(v);
      }
      PostWindow(WM_EV_MGR_VERSION);
      return;
    }
    case manager::CommandData_ResponseSwitchDeviceStateData:
    case manager::CommandData_ResponsePingData:
    case kUnusedAnswer:
      return;
    default:
      MGR_TRACE("default\n");
      return;
  }
}

// Notifications carry no result to check. Without a body, the lock state and display mode fall
// back to 0 and are still reported, whereas the device cases do nothing.
void CommandHander::HandleNotification(const void* raw) {
  const auto* command = static_cast<const manager::Command*>(raw);
  switch (command->data_type()) {
    case manager::CommandData_CmdOrvaneLockStateChangedData: {
      MGR_TRACE("CmdOrvaneLockStateChangedData\n");
      const auto* data = command->data_as_CmdOrvaneLockStateChangedData();
      {
        std::lock_guard<std::mutex> lock(state_mutex_);
        lock_state_ = data && data->lock_state() ? 1 : 0;
      }
      PostWindow(WM_EV_MGR_INFO);
      return;
    }
    case manager::CommandData_CmdOrvaneDeviceConnectedData: {
      MGR_TRACE("CmdOrvaneDeviceConnectedData\n");
      const auto* data = command->data_as_CmdOrvaneDeviceConnectedData();
      if (data == nullptr) return;
      // No status is taken from this message, so a device already listed also goes back to
      // kUnknown until an update brings its status.
      AddOrUpdateDevice(MakeRecord(StatusByte(ManagedStatus::kUnknown), data->ip(), data->name()));
      return;
    }
    case manager::CommandData_CmdOrvaneDeviceDisconnectedData: {
      MGR_TRACE("CmdOrvaneDeviceDisconnectedData\n");
      const auto* data = command->data_as_CmdOrvaneDeviceDisconnectedData();
      if (data == nullptr) return;
      // Only the address decides which device is removed; the name plays no part.
      RemoveDevice(MakeRecord(StatusByte(ManagedStatus::kUnknown), data->ip(), data->name()));
      return;
    }
    case manager::CommandData_CmdOrvaneDeviceInfoUpdatedData: {
      MGR_TRACE("CmdOrvaneDeviceInfoUpdatedData\n");
      const auto* data = command->data_as_CmdOrvaneDeviceInfoUpdatedData();
      if (data == nullptr) return;
      // The record keeps the low byte of the status.
      AddOrUpdateDevice(MakeRecord(data->status() & 0xFF, data->ip(), data->name()));
      return;
    }
    case manager::CommandData_CmdOrvaneDisplayModeChangedData: {
      MGR_TRACE("CmdOrvaneDisplayModeChangedData\n");
      const auto* data = command->data_as_CmdOrvaneDisplayModeChangedData();
      {
        std::lock_guard<std::mutex> lock(state_mutex_);
        display_mode_ = data ? data->display_mode() : 0;
      }
      PostWindow(WM_EV_MGR_INFO);
      return;
    }
    default:
      return;
  }
}

// ---- device list -----------------------------------------------------------------

void CommandHander::AddOrUpdateDevice(std::unique_ptr<DeviceRecord> record) {
  if (!record) return;
  bool post_selected = false;
  // Read now, because adding a new device moves the record away.
  int status = record->status;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    const std::string ip = record->IpText();
    DeviceRecord* known = nullptr;
    for (auto& device : devices_) {
      if (device->IpText() == ip) {
        known = device.get();
        break;
      }
    }
    if (known) {
      // The listed record is changed in place and so keeps its row. The whole array is copied,
      // which leaves no tail of a longer old name.
      std::memcpy(known->name, record->name, sizeof known->name);
      known->status = record->status;
      // An empty address is ruled out because it would equal a selection that has not been made
      // yet.
      post_selected = !ip.empty() && ip == selected_.IpText();
    } else {
      devices_.push_back(std::move(record));
    }
  }
  NotifyRowsChanged();
  if (post_selected) PostWindow(WM_EV_SRV_SEL, status);
}

void CommandHander::RemoveDevice(std::unique_ptr<DeviceRecord> record) {
  if (!record) return;
  bool removed = false;
  bool post_selected = false;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    const std::string ip = record->IpText();
    for (auto it = devices_.begin(); it != devices_.end(); ++it) {
      if ((*it)->IpText() == ip) {
        devices_.erase(it);
        removed = true;
        post_selected = !ip.empty() && ip == selected_.IpText();
        break;
      }
    }
  }
  // An address that was not listed changes no row, so neither the view nor the window hears of it.
  if (!removed) return;
  NotifyRowsChanged();
  // Status 0 stands for the device being gone; selected_ still holds its address and name.
  if (post_selected) PostWindow(WM_EV_SRV_SEL, 0);
}

void CommandHander::ClearDevices() {
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    // An already empty list is left without telling the view, so a Stop with no devices causes no
    // redraw.
    if (devices_.empty()) return;
    devices_.clear();
  }
  NotifyRowsChanged();
}

// Returns copies, so the view can draw them without a lock while the reader goes on changing the
// list.
std::vector<ManagerDeviceRow> CommandHander::Rows() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  std::vector<ManagerDeviceRow> rows;
  rows.reserve(devices_.size());
  for (const auto& device : devices_) {
    rows.push_back({device->IpText(), device->NameText(), ManagerStatusText(device->status)});
  }
  return rows;
}

// ---- list notifications ----------------------------------------------------------

bool CommandHander::OnListNotify(int code) {
  switch (code) {
    case kListNotifyClick:
      OnClickItem();
      return true;
    case kListNotifyDoubleClick:
      OnDBClickItem();
      return true;
    default:
      return false;
  }
}

// The pointer holds only while state_mutex_ is held, since the reader may erase the device right
// after. An empty address means that no row is selected.
const DeviceRecord* CommandHander::ListedDevice(const std::string& ip) const {
  if (ip.empty()) return nullptr;
  for (const auto& device : devices_) {
    if (device->IpText() == ip) return device.get();
  }
  return nullptr;
}

void CommandHander::OnClickItem() {
  // The view is asked before the lock is taken, so its code does not run with state_mutex_ held.
  const std::string shown = list_ ? list_->SelectedAddress() : std::string();
  int status = 0;
  std::string ip;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    const DeviceRecord* listed = ListedDevice(shown);
    if (!listed) return;  // nothing selected, or the device went meanwhile
    const DeviceRecord& device = *listed;
    // Only name and address go into the selection. The status travels with the event, and later
    // changes are posted by AddOrUpdateDevice and RemoveDevice.
    std::memcpy(selected_.name, device.name, sizeof selected_.name);
    std::memcpy(selected_.ip, device.ip, sizeof selected_.ip);
    // Copied out because the reference must not be used once the lock is released.
    ip = device.IpText();
    status = device.status;
  }
  MGR_TRACE("OnClickItem:%s\n", ip.c_str());
  TraceF("status:%d\n", status);
  PostWindow(WM_EV_SRV_SEL, status);
}

// The device switched is the one whose address the clicked row shows, never the one
// that happens to sit at that row number after a refresh.
void CommandHander::OnDBClickItem() {
  const std::string shown = list_ ? list_->SelectedAddress() : std::string();
  std::string name;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    const DeviceRecord* listed = ListedDevice(shown);
    if (!listed) return;
    const DeviceRecord& device = *listed;
    std::memcpy(selected_.ip, device.ip, sizeof selected_.ip);
    std::memcpy(selected_.name, device.name, sizeof selected_.name);
    name = device.NameText();
  }
  MGR_TRACE("OnDBClickItem:%s\n", name.c_str());
  // Sends no request itself. The selection is written before the post, so a window handling the
  // event finds the device with GetSelected.
  PostWindow(WM_EV_MGR_DBCLICK);
}

// ---- state for the window --------------------------------------------------------

DeviceRecord CommandHander::GetSelected() const {
  // This getter and the ones below return copies made under the lock; two calls in a row may still
  // span an update by the reader.
  std::lock_guard<std::mutex> lock(state_mutex_);
  return selected_;
}
std::string CommandHander::GetServerName() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return server_name_;
}
int CommandHander::GetDisplayMode() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return display_mode_;
}
int CommandHander::GetLockState() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return lock_state_;
}
ManagerVersions CommandHander::GetVersions() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return versions_;
}
// Empty until the first accepted login, and a request built before then carries that empty token.
std::string CommandHander::GetToken() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return token_;
}

}  // namespace castora
