// The loader reads the settings file once per load, and every load sees the file as it
// is then, also after another process changed it in place.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "tests/support/settings_fixture.h"

using namespace castora;

namespace {

// Counts the openings of one file.
class OpenCounter {
 public:
  explicit OpenCounter(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // Closings are watched too: the kernel merges an event into an identical one that
    // is still queued, so openings alone would count as one.
    if (fd_ >= 0) inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE);
  }
  ~OpenCounter() {
    if (fd_ >= 0) close(fd_);
  }
  bool Ready() const { return fd_ >= 0; }
  // The openings since the last call (the events of calls already returned are queued).
  int Take() {
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_OPEN) ++opens;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return opens;
  }

 private:
  int fd_;
};

using SettingsLoadTest = castora::testing::SettingsFixture;

}  // namespace

TEST_F(SettingsLoadTest, ALoadOpensTheFileOnceAndSeesItsLatestContent) {
  WriteFile({{"CfgMouseAcc", "1"}, {"PingTOut", "7"}, {"QueryServerIP", "a.example"}});
  OpenCounter opens(SettingsFilePath());
  ASSERT_TRUE(opens.Ready());
  LoadSettings();
  EXPECT_EQ(opens.Take(), 1);
  EXPECT_EQ(g_settings.lowLatencyMouse, 1);
  EXPECT_EQ(g_settings.pingTimeoutSeconds, 7);

  // Another process rewrites the file in place, same size, right after the load.
  WriteFile({{"CfgMouseAcc", "0"}, {"PingTOut", "8"}, {"QueryServerIP", "b.example"}});
  opens.Take();
  LoadSettings();
  EXPECT_EQ(opens.Take(), 1);
  EXPECT_EQ(g_settings.lowLatencyMouse, 0);
  EXPECT_EQ(g_settings.pingTimeoutSeconds, 8);
  EXPECT_EQ(g_settings.QueryServerIp(), "b.example");
}
