#pragma once
// Used by tests that run inside the test runner's loopback-only network namespace.
// Helpers of the Qt player tests: running the user-interface thread's events while
// waiting, a receiver-like feeder, screenshots checked against the test pattern.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/event_poster.h"
#include "reverse/qt/qt_player_window.h"
#include "stream_fixture.h"
#include "tools/receiver-emu/reverse/test_pattern.h"

namespace castora::testing {

using Units = std::vector<std::vector<uint8_t>>;

// Runs the user-interface thread's events until pred holds or the time is up.
template <typename Pred>
bool PumpUntil(Pred pred, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline void Pump(std::chrono::milliseconds time) {
  PumpUntil([] { return false; }, time);
}

// Runs the user-interface thread's events until count events with this message and
// word parameter have been posted to the poster, or the time is up.
inline bool PumpUntilPosted(const QueueEventPoster& poster, uint32_t message, uintptr_t wparam, size_t count,
                            std::chrono::milliseconds limit) {
  return PumpUntil([&] { return poster.CountPosted(message, wparam) >= count; }, limit);
}

// Feeds units round and round at about 30 per second, as a receiver streams, until
// stopped or the queue is stopped.
class Feeder {
 public:
  Feeder(DataPacketQueue* queue, Units units) {
    thread_ = std::thread([this, queue, units = std::move(units)] {
      for (size_t i = 0; running_.load(); ++i) {
        if (!FeedUnit(queue, units[i % units.size()])) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
      }
    });
  }
  ~Feeder() { Stop(); }
  void Stop() {
    running_.store(false);
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> running_{true};
  std::thread thread_;
};

inline QImage GrabScreen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

// The middle of each colour bar of a pattern picture shown stretched into rect: where it
// is, what the screen shows there, and what the pattern has.
struct BarSample {
  int bar;
  int x;
  int y;
  QRgb shown;
  emu::Rgb want;
};

inline std::vector<BarSample> SampleBars(const QImage& screen, QRect rect) {
  std::vector<BarSample> samples;
  const int y = rect.top() + rect.height() * 3 / 8;
  for (int bar = 0; bar < emu::kPatternBars; ++bar) {
    const int x = rect.left() + (2 * bar + 1) * rect.width() / (2 * emu::kPatternBars);
    samples.push_back({bar, x, y, screen.pixel(x, y), emu::PatternBarColours()[bar]});
  }
  return samples;
}

inline void ExpectPatternIn(const QImage& screen, QRect rect, int tolerance) {
  for (const BarSample& s : SampleBars(screen, rect)) {
    EXPECT_NEAR(qRed(s.shown), s.want.r, tolerance) << "bar " << s.bar << " at " << s.x << "," << s.y;
    EXPECT_NEAR(qGreen(s.shown), s.want.g, tolerance) << "bar " << s.bar;
    EXPECT_NEAR(qBlue(s.shown), s.want.b, tolerance) << "bar " << s.bar;
  }
}

// True when every bar of the pattern is within tolerance at its place in rect.
inline bool PatternShownIn(const QImage& screen, QRect rect, int tolerance) {
  for (const BarSample& s : SampleBars(screen, rect)) {
    if (std::abs(qRed(s.shown) - s.want.r) > tolerance || std::abs(qGreen(s.shown) - s.want.g) > tolerance ||
        std::abs(qBlue(s.shown) - s.want.b) > tolerance)
      return false;
  }
  return true;
}

// Software OpenGL on a busy machine may take a while for the first frames to reach
// the screen: waits for the pattern, then checks the screen as it is.
inline void ExpectPatternShownIn(QRect rect, int tolerance) {
  PumpUntil([&] { return PatternShownIn(GrabScreen(), rect, tolerance); }, std::chrono::seconds(10));
  ExpectPatternIn(GrabScreen(), rect, tolerance);
}

inline QtPlayerWindow* WindowOf(const std::shared_ptr<PlayerWindow>& handle) {
  auto link = std::dynamic_pointer_cast<QtPlayerWindowLink>(handle);
  if (!link) return nullptr;
  std::lock_guard<std::mutex> lock(link->SurfaceMutex());
  return link->WindowLocked();
}

}  // namespace castora::testing
