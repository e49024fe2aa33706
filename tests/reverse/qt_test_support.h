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

// Samples the middle of each colour bar of a pattern picture shown stretched into rect.
inline void ExpectPatternIn(const QImage& screen, QRect rect, int tolerance) {
  const int y = rect.top() + rect.height() * 3 / 8;
  for (int bar = 0; bar < emu::kPatternBars; ++bar) {
    int x = rect.left() + (2 * bar + 1) * rect.width() / (2 * emu::kPatternBars);
    QRgb p = screen.pixel(x, y);
    emu::Rgb want = emu::PatternBarColours()[bar];
    EXPECT_NEAR(qRed(p), want.r, tolerance) << "bar " << bar << " at " << x << "," << y;
    EXPECT_NEAR(qGreen(p), want.g, tolerance) << "bar " << bar;
    EXPECT_NEAR(qBlue(p), want.b, tolerance) << "bar " << bar;
  }
}

// True when every bar of the pattern is within tolerance at its place in rect.
inline bool PatternShownIn(const QImage& screen, QRect rect, int tolerance) {
  const int y = rect.top() + rect.height() * 3 / 8;
  for (int bar = 0; bar < emu::kPatternBars; ++bar) {
    int x = rect.left() + (2 * bar + 1) * rect.width() / (2 * emu::kPatternBars);
    QRgb p = screen.pixel(x, y);
    emu::Rgb want = emu::PatternBarColours()[bar];
    if (std::abs(qRed(p) - want.r) > tolerance || std::abs(qGreen(p) - want.g) > tolerance ||
        std::abs(qBlue(p) - want.b) > tolerance)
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
