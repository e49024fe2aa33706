/*
 * Turns the option map into up to three running services and, if asked, a thread that keeps
 * switching the first managed device between sharing and connected. Start handles the LAN
 * responder, the query server and the manager in that order and returns at the first failure,
 * leaving what it has already started to Stop, which the destructor also calls. The notify thread
 * works through manager_, so it starts after the manager is listening and is joined before the
 * manager stops.
 */
#include "tools/receiver-emu/discovery/discovery_services.h"

#include <chrono>
#include <sstream>
#include <vector>

#include "discovery/device_record.h"

namespace castora::emu {
namespace {

// Empty parts in the middle are kept but one after a final separator is not: "a;;b" gives three
// parts, "a;" gives one and "" gives none.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// Stricter than strtol: digits only, with no sign or blanks. The limit of 9 characters keeps v at
// 999999999 or less, which fits a 32-bit long, so the multiplication can't overflow.
bool ToInt(const std::string& text, long low, long high, long* out) {
  if (text.empty() || text.size() > 9) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

// Null means the option was not given, which differs from an option given with an empty value. The
// pointer leads into the map, so it holds only while that entry exists.
const std::string* Find(const std::map<std::string, std::string>& options, const char* key) {
  auto it = options.find(key);
  return it == options.end() ? nullptr : &it->second;
}

// Returns false so that a caller can set the message and leave in one statement.
bool Fail(std::string* error, const char* text) {
  *error = text;
  return false;
}

}  // namespace

const char* DiscoveryServices::UsageText() {
  return "Discovery and management services:\n"
         "  --lan-responder=NAME   answer the LAN search (UDP 11105) with this name\n"
         "  --lan-status=N --lan-version=V   status byte and version text of the answer\n"
         "  --query-server=PIN@IP,IP@NAME[;...]   query server answering these PINs\n"
         "  --query-port=N         query server port (default 10022); --query-silent=1 never answers\n"
         "  --manager=PASSWORD     manager service (TCP 10021) with this manager password\n"
         "  --manager-devices=IP@NAME@STATUS[;...]   devices it manages (status 1 or 2)\n"
         "  --manager-name=NAME    the manager's own name\n"
         "  --manager-mode=N       the receiver's display mode (default 1)\n"
         "  --manager-lock=0|1     the receiver's lock state (default 0)\n"
         "  --manager-notify-ms=N  every N ms switch the first device and notify the clients\n";
}

// The secondary options count only beside their main one: "lan-status" is neither read nor checked
// unless "lan-responder" is present.
bool DiscoveryServices::Start(const std::map<std::string, std::string>& options, const std::string& address,
                              std::string* error) {
  long n = 0;
  if (const std::string* name = Find(options, "lan-responder")) {
    LanResponderConfig config;
    config.name = *name;
    if (const std::string* v = Find(options, "lan-version")) config.version = *v;
    if (const std::string* s = Find(options, "lan-status")) {
      if (!ToInt(*s, 0, 255, &n)) return Fail(error, "--lan-status: 0..255");
      config.status = static_cast<uint8_t>(n);
    }
    lan_ = std::make_unique<LanResponder>(config);
    if (!lan_->Start()) return Fail(error, "LAN responder: UDP port 11105 in use");
  }
  if (const std::string* answers = Find(options, "query-server")) {
    query_ = std::make_unique<QueryServerEmu>();
    for (const std::string& entry : Split(*answers, ';')) {
      std::vector<std::string> fields = Split(entry, '@');
      if (fields.size() < 2 || fields[0].empty()) return Fail(error, "--query-server: PIN@IP,IP@NAME");
      query_->SetAnswer(fields[0], {Split(fields[1], ','), fields.size() > 2 ? fields[2] : "", ""});
    }
    uint16_t port = QueryServerEmu::kDefaultPort;
    if (const std::string* p = Find(options, "query-port")) {
      if (!ToInt(*p, 1, 65535, &n)) return Fail(error, "--query-port: 1..65535");
      port = static_cast<uint16_t>(n);
    }
    // Set before Start, so the choice is in place before the first client can connect. Only the
    // exact text "1" turns it on.
    if (const std::string* s = Find(options, "query-silent")) query_->SetSilent(*s == "1");
    if (!query_->Start(address, port)) return Fail(error, "query server: port in use");
  }
  if (const std::string* password = Find(options, "manager")) {
    ManagerServiceConfig config;
    config.password = *password;
    if (const std::string* name = Find(options, "manager-name")) config.server_name = *name;
    if (const std::string* mode = Find(options, "manager-mode")) {
      if (!ToInt(*mode, 0, 255, &n)) return Fail(error, "--manager-mode: 0..255");
      config.display_mode = static_cast<int>(n);
    }
    if (const std::string* lock = Find(options, "manager-lock")) config.lock_state = *lock == "1";
    if (const std::string* devices = Find(options, "manager-devices")) {
      for (const std::string& entry : Split(*devices, ';')) {
        std::vector<std::string> fields = Split(entry, '@');
        // The size test must come first, since it guards fields[2]; ToInt then leaves the status
        // in n for the push below.
        if (fields.size() != 3 || !ToInt(fields[2], 0, 255, &n))
          return Fail(error, "--manager-devices: IP@NAME@STATUS");
        config.devices.push_back({fields[0], fields[1], static_cast<uint8_t>(n)});
      }
    }
    manager_ = std::make_unique<ManagerServiceEmu>(config);
    if (!manager_->Start(address)) return Fail(error, "manager service: TCP port 10021 in use");
    if (const std::string* ms = Find(options, "manager-notify-ms")) {
      if (!ToInt(*ms, 100, 3'600'000, &n)) return Fail(error, "--manager-notify-ms: 100..3600000");
      // Must be true before the thread starts, because NotifyFunc leaves its loop as soon as it
      // reads false.
      notifying_.store(true);
      notify_thread_ = std::thread(&DiscoveryServices::NotifyFunc, this, static_cast<int>(n));
    }
  }
  return true;
}

// Sleeps in slices of 50 ms instead of a whole period, so Stop doesn't have to wait out a period
// that may be an hour long. The price is that a round can come about one slice late.
void DiscoveryServices::NotifyFunc(int period_ms) {
  auto next = std::chrono::steady_clock::now();
  while (notifying_.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (std::chrono::steady_clock::now() < next + std::chrono::milliseconds(period_ms)) continue;
    // Counts from now rather than adding a period to the old value, so a late round is not
    // followed by a burst. It also comes before the empty check, so an empty list is looked at
    // again only after a full period.
    next = std::chrono::steady_clock::now();
    // Devices() hands back a copy, so d stays valid while the call below changes the manager's own
    // list.
    auto devices = manager_->Devices();
    if (devices.empty()) continue;
    const ManagedDevice& d = devices.front();
    const bool sharing = d.status == StatusByte(ManagedStatus::kSharing);
    manager_->NotifyDeviceInfoUpdated(d.ip, d.name, StatusByte(sharing ? ManagedStatus::kConnected : ManagedStatus::kSharing));
  }
}

// The flag and the join come first, since the notify thread uses manager_ until it ends. Services
// that were never created are null and skipped.
void DiscoveryServices::Stop() {
  notifying_.store(false);
  if (notify_thread_.joinable()) notify_thread_.join();
  if (manager_) manager_->Stop();
  if (query_) query_->Stop();
  if (lan_) lan_->Stop();
}

std::string DiscoveryServices::Describe() const {
  std::string text;
  if (lan_) text += "LAN responder on UDP 11105\n";
  if (query_) text += "query server on TCP " + std::to_string(query_->Port()) + "\n";
  if (manager_) text += "manager service on TCP " + std::to_string(manager_->Port()) + "\n";
  return text;
}

}  // namespace castora::emu
