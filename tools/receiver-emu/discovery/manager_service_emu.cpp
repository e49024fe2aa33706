/*
 * Plays the manager service over a framed server: clients log in with a password digest, then
 * query or switch devices, and logged-in clients are told of changes. Requests arrive on the
 * connections' reader threads while the Notify calls may come from other threads, so the
 * configuration, logins and request log are shared under mutex_. Both paths follow the same
 * pattern: change or read the state under the lock, release it, then send. Notify takes the lock
 * itself, so it must never be called with mutex_ held.
 */
#include "tools/receiver-emu/discovery/manager_service_emu.h"

#include <algorithm>

#include "discovery/device_record.h"
#include "discovery/manager_messages.h"
#include "discovery/md5_digest.h"

namespace castora::emu {
namespace {

using namespace castora::manager;

constexpr uint8_t kResultSuccess = 1;
constexpr uint8_t kResultRefused = 0;
constexpr uint8_t kStatusConnected = StatusByte(ManagedStatus::kConnected);
constexpr uint8_t kStatusSharing = StatusByte(ManagedStatus::kSharing);

// Copies the finished message out, so the result outlives the builder. It is valid only after
// Finish.
std::vector<uint8_t> Bytes(flatbuffers::FlatBufferBuilder& fbb) {
  return {fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize()};
}

// The body must already be complete in the same builder, since FlatBuffers doesn't allow one table
// to be built inside another and an offset means nothing in a different buffer. A body of 0 leaves
// the field out.
std::vector<uint8_t> Response(flatbuffers::FlatBufferBuilder& fbb, uint8_t result, CommandData type,
                              flatbuffers::Offset<void> body) {
  auto head = CreateResponseHead(fbb, result);
  fbb.Finish(CreateCommand(fbb, CommandHead_ResponseHead, head.Union(), type, body));
  return Bytes(fbb);
}

std::vector<uint8_t> Notification(flatbuffers::FlatBufferBuilder& fbb, CommandData type,
                                  flatbuffers::Offset<void> body) {
  auto head = CreateNotifyHead(fbb);
  fbb.Finish(CreateCommand(fbb, CommandHead_NotifyHead, head.Union(), type, body));
  return Bytes(fbb);
}

// An absent string field reads as null in FlatBuffers; here it becomes "", so the comparisons need
// no null check.
std::string Text(const flatbuffers::String* s) { return s ? s->str() : std::string(); }

}  // namespace

// The digest is taken from config_.password because the parameter has been moved from by then.
// Logins are compared with this digest, not with the password.
ManagerServiceEmu::ManagerServiceEmu(ManagerServiceConfig config)
    : config_(std::move(config)), expected_digest_(Md5HexDigest(config_.password)) {}

// The handler runs on the reader thread of the connection concerned, so OnMessage can run for
// several clients at once.
bool ManagerServiceEmu::Start(const std::string& address, uint16_t port) {
  return server_.Start(address, port, [this](int c, const std::vector<uint8_t>& b) { OnMessage(c, b); });
}

std::vector<std::string> ManagerServiceEmu::SwitchRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return switch_requests_;
}

std::vector<ManagedDevice> ManagerServiceEmu::Devices() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_.devices;
}

// Works on a copy of the logins so that a slow client doesn't keep mutex_ locked. A client that
// has gone stays in the set; Send returns false for it and the result is ignored.
void ManagerServiceEmu::Notify(const std::vector<uint8_t>& buffer) {
  std::set<int> targets;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    targets = logged_in_;
  }
  for (int c : targets) server_.Send(c, buffer);
}

void ManagerServiceEmu::NotifyLockStateChanged(bool locked) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The state changes before the message goes out, so a client that reacts by asking for the
    // info already gets the new value.
    config_.lock_state = locked;
  }
  flatbuffers::FlatBufferBuilder fbb;
  auto body = CreateCmdOrvaneLockStateChangedData(fbb, locked);
  Notify(Notification(fbb, CommandData_CmdOrvaneLockStateChangedData, body.Union()));
}

void ManagerServiceEmu::NotifyDeviceConnected(const std::string& ip, const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(config_.devices.begin(), config_.devices.end(), [&](auto& d) { return d.ip == ip; });
    // A device already listed under this address keeps its stored name and status; the
    // notification still goes out with the name given here.
    if (it == config_.devices.end()) config_.devices.push_back({ip, name, kStatusConnected});
  }
  flatbuffers::FlatBufferBuilder fbb;
  auto body = CreateCmdOrvaneDeviceConnectedDataDirect(fbb, ip.c_str(), name.c_str());
  Notify(Notification(fbb, CommandData_CmdOrvaneDeviceConnectedData, body.Union()));
}

void ManagerServiceEmu::NotifyDeviceDisconnected(const std::string& ip, const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Removes every entry with this address. The notification is sent even if there was none.
    std::erase_if(config_.devices, [&](auto& d) { return d.ip == ip; });
  }
  flatbuffers::FlatBufferBuilder fbb;
  auto body = CreateCmdOrvaneDeviceDisconnectedDataDirect(fbb, ip.c_str(), name.c_str());
  Notify(Notification(fbb, CommandData_CmdOrvaneDeviceDisconnectedData, body.Union()));
}

void ManagerServiceEmu::NotifyDeviceInfoUpdated(const std::string& ip, const std::string& name, int status) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An unknown address adds no device, yet the clients are still notified.
    for (auto& d : config_.devices) {
      if (d.ip == ip) {
        d.name = name;
        d.status = static_cast<uint8_t>(status);
      }
    }
  }
  flatbuffers::FlatBufferBuilder fbb;
  auto body = CreateCmdOrvaneDeviceInfoUpdatedDataDirect(fbb, ip.c_str(), name.c_str(), status);
  Notify(Notification(fbb, CommandData_CmdOrvaneDeviceInfoUpdatedData, body.Union()));
}

void ManagerServiceEmu::NotifyDisplayModeChanged(int mode) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    config_.display_mode = mode;
  }
  flatbuffers::FlatBufferBuilder fbb;
  auto body = CreateCmdOrvaneDisplayModeChangedData(fbb, mode);
  Notify(Notification(fbb, CommandData_CmdOrvaneDisplayModeChangedData, body.Union()));
}

// Handles one request in three stages: check the message, build the reply under the lock, then
// send the reply and any resulting notification without it. The updated_ variables carry a
// switched device from the second stage to the third.
void ManagerServiceEmu::OnMessage(int connection, const std::vector<uint8_t>& buffer) {
  const Command* command = VerifiedManagerCommand(buffer.data(), buffer.size());
  // A buffer that fails verification, or a command that isn't a request, is dropped without an
  // answer.
  if (command == nullptr || command->cmd_type() != CommandHead_RequestHead) return;
  const RequestHead* head = command->cmd_as_RequestHead();
  flatbuffers::FlatBufferBuilder fbb;
  std::vector<uint8_t> reply;
  std::string updated_ip, updated_name;
  int updated_status = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (command->data_type() == CommandData_RequestAuthData) {
      const RequestAuthData* auth = command->data_as_RequestAuthData();
      // Login needs the expected login type and the digest as text. The null checks come first
      // because the union accessors return null when the type doesn't match.
      bool ok = head != nullptr && auth != nullptr && auth->login_type() == kManagerLoginType &&
                Text(auth->password()) == expected_digest_;
      if (ok) {
        // The login belongs to this connection id. A later refused attempt on the same connection
        // doesn't take it away.
        logged_in_.insert(connection);
        ++logins_accepted_;
        auto body = CreateResponseAuthDataDirect(fbb, config_.token.c_str(), config_.session_value);
        reply = Response(fbb, kResultSuccess, CommandData_ResponseAuthData, body.Union());
      } else {
        ++logins_refused_;
        auto body = CreateResponseAuthData(fbb);
        reply = Response(fbb, kResultRefused, CommandData_ResponseAuthData, body.Union());
      }
    } else {
      // Both parts are required: a correct token on a connection that hasn't logged in is refused,
      // and so is a logged-in connection that sends a different token.
      bool authorised = logged_in_.count(connection) > 0 && head != nullptr && Text(head->token()) == config_.token;
      // Every other request answers with the next even value.
      auto answer_type = static_cast<CommandData>(static_cast<int>(command->data_type()) + 1);
      if (!authorised) {
        // A refusal still carries the answer type that belongs to the request, only without a
        // body, so the client can match it.
        reply = Response(fbb, kResultRefused, answer_type, 0);
      } else {
        switch (command->data_type()) {
          case CommandData_RequestOrvaneInfoData: {
            std::vector<flatbuffers::Offset<OrvaneDeviceInfo>> devices;
            // The device tables are finished first and only their offsets go into the vector,
            // because they must exist before the enclosing answer is begun.
            for (const auto& d : config_.devices)
              devices.push_back(CreateOrvaneDeviceInfoDirect(fbb, d.ip.c_str(), d.name.c_str(), d.status));
            auto body = CreateResponseOrvaneInfoDataDirect(fbb, config_.lock_state, config_.display_mode,
                                                           config_.server_name.c_str(), &devices);
            reply = Response(fbb, kResultSuccess, CommandData_ResponseOrvaneInfoData, body.Union());
            break;
          }
          case CommandData_RequestSystemInfoData: {
            auto body = CreateResponseSystemInfoDataDirect(fbb, config_.sys_ver.c_str(), config_.orvane_ver.c_str(),
                                                           config_.conf_ver.c_str(), config_.admin_ver.c_str(),
                                                           config_.plat_ver.c_str());
            reply = Response(fbb, kResultSuccess, CommandData_ResponseSystemInfoData, body.Union());
            break;
          }
          case CommandData_RequestSwitchDeviceStateData: {
            const auto* request = command->data_as_RequestSwitchDeviceStateData();
            std::string ip = request ? Text(request->ip()) : std::string();
            // Recorded before the lookup, so SwitchRequests also lists addresses that match no
            // device.
            switch_requests_.push_back(ip);
            auto it = std::find_if(config_.devices.begin(), config_.devices.end(),
                                   [&](auto& d) { return d.ip == ip; });
            bool known = it != config_.devices.end();
            if (known) {
              // Any status other than sharing becomes sharing: connected turns to sharing, and the
              // next request turns it back.
              it->status = it->status == kStatusSharing ? kStatusConnected : kStatusSharing;
              // Copied because the iterator can't be used once the lock is released, when another
              // thread may change the list.
              updated_ip = it->ip;
              updated_name = it->name;
              updated_status = it->status;
            }
            auto body = CreateResponseSwitchDeviceStateData(fbb);
            reply = Response(fbb, known ? kResultSuccess : kResultRefused, CommandData_ResponseSwitchDeviceStateData,
                             body.Union());
            break;
          }
          case CommandData_RequestPingData: {
            // Counts only pings that passed the login and token check.
            ++pings_;
            auto body = CreateResponsePingData(fbb);
            reply = Response(fbb, kResultSuccess, CommandData_ResponsePingData, body.Union());
            break;
          }
          // Request types without a case of their own are refused in the same form as unauthorised
          // ones.
          default:
            reply = Response(fbb, kResultRefused, answer_type, 0);
            break;
        }
      }
    }
  }
  // The reply goes first, so the client that asked for the switch sees its answer before the
  // notification, which it also receives as a logged-in client.
  server_.Send(connection, reply);
  // Empty unless a known device was switched, so other requests notify nobody.
  if (!updated_ip.empty()) {
    // A fresh builder is needed because fbb already holds the finished reply.
    flatbuffers::FlatBufferBuilder note;
    auto body = CreateCmdOrvaneDeviceInfoUpdatedDataDirect(note, updated_ip.c_str(), updated_name.c_str(), updated_status);
    Notify(Notification(note, CommandData_CmdOrvaneDeviceInfoUpdatedData, body.Union()));
  }
}

}  // namespace castora::emu
