// The LAN finder against the emulated LAN responder on UDP 11105.
//
// These tests broadcast. They run only inside the loopback-only network namespace that
// scripts/in-netns provides (the test runner uses it), where the loopback interface's
// directed broadcast 127.255.255.255 reaches the responder on 127.0.0.1 and nothing
// leaves the machine. Outside it they skip. Where the system lists no loopback adapter
// (Windows), the runner adds a test adapter whose address exists only inside the
// namespace and names it in CASTORA_TEST_ADAPTER_IPV4; the broadcast then goes there.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "discovery/device_finder.h"
#include "discovery/lan_reply.h"
#include "platform/adapters.h"
#include "platform/socket.h"
#include "tools/receiver-emu/discovery/lan_responder.h"

namespace castora {
namespace {

using namespace std::chrono_literals;

// The address the responder answers from: the test adapter's, else loopback.
std::string ResponderAddress() {
  const char* adapter = std::getenv("CASTORA_TEST_ADAPTER_IPV4");
  return adapter ? adapter : "127.0.0.1";
}

bool InsideLoopbackOnlyNamespace() {
  const char* flag = std::getenv("CASTORA_IN_NETNS");
  if (flag == nullptr || std::string(flag) != "1") return false;
  for (const AdapterInfo& adapter : ListAdapters()) {
    if (!adapter.loopback && net::FormatIPv4(adapter.ipv4) != ResponderAddress()) return false;
  }
  return true;
}

class RecordingObserver : public DeviceFinderObserver {
 public:
  void OnDeviceFound(std::unique_ptr<DeviceRecord> record) override {
    std::lock_guard<std::mutex> lock(mutex_);
    found_.push_back(*record);
    changed_.notify_all();
  }
  void OnSearchStarted() override { Count(started_); }
  void OnSearchSucceeded() override { Count(succeeded_); }
  void OnSearchFailed() override { Count(failed_); }

  bool WaitFound(size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return found_.size() >= n; });
  }
  // Waits until the probe ended with success or failure.
  bool WaitProbeEnd(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return succeeded_ + failed_ > 0; });
  }
  std::vector<DeviceRecord> Found() {
    std::lock_guard<std::mutex> lock(mutex_);
    return found_;
  }
  int started() { std::lock_guard<std::mutex> l(mutex_); return started_; }
  int succeeded() { std::lock_guard<std::mutex> l(mutex_); return succeeded_; }
  int failed() { std::lock_guard<std::mutex> l(mutex_); return failed_; }

 private:
  void Count(int& counter) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counter;
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<DeviceRecord> found_;
  int started_ = 0, succeeded_ = 0, failed_ = 0;
};

class DeviceFinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!InsideLoopbackOnlyNamespace()) GTEST_SKIP() << "needs the loopback-only network namespace (scripts/in-netns)";
    emu::LanResponderConfig config;
    config.status = 1;
    config.name = "Meeting \xE5\xAE\xA4";
    config.version = "2.1.7";
    responder_ = std::make_unique<emu::LanResponder>(config);
    ASSERT_TRUE(responder_->Start(kLanSearchPort));
  }

  RecordingObserver observer_;
  std::unique_ptr<emu::LanResponder> responder_;
};

// Every round's answers are reported: removing duplicates is the device list's work.
TEST_F(DeviceFinderTest, BroadcastFindsTheResponderEveryRound) {
  DeviceFinder finder(&observer_);
  ASSERT_TRUE(finder.StartSearch());
  ASSERT_TRUE(observer_.WaitFound(20, 10s));
  finder.StopSearch();
  EXPECT_FALSE(finder.IsSearching());
  std::vector<DeviceRecord> found = observer_.Found();
  for (const DeviceRecord& r : found) {
    EXPECT_EQ(r.IpText(), ResponderAddress());
    EXPECT_EQ(r.NameText(), "Meeting \xE5\xAE\xA4");
    EXPECT_EQ(r.VersionText(), "2.1.7");
    EXPECT_EQ(r.status, 1);
  }
  EXPECT_GE(responder_->ProbesReceived(), 20);
  EXPECT_EQ(observer_.started(), 0);  // the broadcast search has no start/end reports
  // A stopped finder reports nothing more and can search again.
  size_t before = observer_.Found().size();
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(observer_.Found().size(), before);
  ASSERT_TRUE(finder.StartSearch());
  EXPECT_TRUE(observer_.WaitFound(before + 1, 10s));
}

TEST_F(DeviceFinderTest, SingleAddressProbeSucceeds) {
  DeviceFinder finder(&observer_);
  finder.SearchAddress("127.0.0.1");
  EXPECT_EQ(observer_.started(), 1);
  ASSERT_TRUE(observer_.WaitProbeEnd(10s));
  EXPECT_EQ(observer_.succeeded(), 1);
  EXPECT_EQ(observer_.failed(), 0);
  ASSERT_FALSE(observer_.Found().empty());
  EXPECT_EQ(observer_.Found()[0].NameText(), "Meeting \xE5\xAE\xA4");
}

TEST_F(DeviceFinderTest, SingleAddressProbeWithoutAnswerFails) {
  responder_->SetSilent(true);
  DeviceFinder finder(&observer_);
  finder.SearchAddress("127.0.0.1");
  ASSERT_TRUE(observer_.WaitProbeEnd(10s));
  EXPECT_EQ(observer_.failed(), 1);
  EXPECT_EQ(observer_.succeeded(), 0);
  EXPECT_TRUE(observer_.Found().empty());
  EXPECT_GE(responder_->ProbesReceived(), DeviceFinder::kProbeAttemptsPerAdapter);
}

// A datagram longer than the 1024-byte reply buffer is dropped, not cut and reported.
TEST_F(DeviceFinderTest, OverlongReplyIsDropped) {
  std::vector<uint8_t> overlong = emu::BuildLanReply({});
  overlong.resize(1100, 'x');
  responder_->SetRawReply(overlong);
  DeviceFinder finder(&observer_);
  finder.SearchAddress("127.0.0.1");
  ASSERT_TRUE(observer_.WaitProbeEnd(10s));
  EXPECT_EQ(observer_.failed(), 1);
  EXPECT_TRUE(observer_.Found().empty());
}

}  // namespace
}  // namespace castora
