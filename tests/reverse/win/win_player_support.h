#pragma once
// Used by tests that run inside the test runner's loopback-only network namespace.
// Helpers of the Win32 player tests: the test thread plays the user-interface thread
// (it owns the player windows and runs their messages while waiting), a receiver-like
// feeder, and the screen read back through GDI and checked against the test pattern.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "platform/event_poster.h"
#include "tests/reverse/stream_fixture.h"
#include "tools/receiver-emu/reverse/test_pattern.h"

namespace castora::testing {

using Units = std::vector<std::vector<uint8_t>>;

// Runs the thread's window messages until pred holds or the time is up.
template <typename Pred>
bool PumpUntil(Pred pred, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline void Pump(std::chrono::milliseconds time) {
  PumpUntil([] { return false; }, time);
}

inline bool PumpUntilPosted(const QueueEventPoster& poster, uint32_t message, uintptr_t wparam, size_t count,
                            std::chrono::milliseconds limit) {
  return PumpUntil([&] { return poster.CountPosted(message, wparam) >= count; }, limit);
}

// Runs work on a thread of its own (as the player thread draws) while this thread runs
// the window messages.
inline void RunWhilePumping(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done.store(true);
  });
  PumpUntil([&] { return done.load(); }, std::chrono::seconds(30));
  worker.join();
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

// The whole screen as GDI sees it (Direct3D output included), 0x00RRGGBB per pixel.
struct Screen {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline Screen GrabScreen() {
  Screen screen;
  screen.width = GetSystemMetrics(SM_CXSCREEN);
  screen.height = GetSystemMetrics(SM_CYSCREEN);
  HDC desktop = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(desktop);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = screen.width;
  info.bmiHeader.biHeight = -screen.height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(desktop, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, screen.width, screen.height, desktop, 0, 0, SRCCOPY);
  GdiFlush();
  const auto* p = static_cast<const uint32_t*>(bits);
  screen.pixels.assign(p, p + static_cast<size_t>(screen.width) * screen.height);
  for (uint32_t& px : screen.pixels) px &= 0xFFFFFFu;
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, desktop);
  return screen;
}

inline int Red(uint32_t p) { return static_cast<int>(p >> 16 & 0xFF); }
inline int Green(uint32_t p) { return static_cast<int>(p >> 8 & 0xFF); }
inline int Blue(uint32_t p) { return static_cast<int>(p & 0xFF); }

// The middle of each colour bar of a pattern picture shown stretched into rect.
struct BarSample {
  int bar;
  int x;
  int y;
  uint32_t shown;
  emu::Rgb want;
};

inline std::vector<BarSample> SampleBars(const Screen& screen, const RECT& rect) {
  std::vector<BarSample> samples;
  const int width = rect.right - rect.left;
  const int y = rect.top + (rect.bottom - rect.top) * 3 / 8;
  for (int bar = 0; bar < emu::kPatternBars; ++bar) {
    const int x = rect.left + (2 * bar + 1) * width / (2 * emu::kPatternBars);
    samples.push_back({bar, x, y, screen.At(x, y), emu::PatternBarColours()[bar]});
  }
  return samples;
}

inline bool PatternShownIn(const Screen& screen, const RECT& rect, int tolerance) {
  for (const BarSample& s : SampleBars(screen, rect)) {
    if (std::abs(Red(s.shown) - s.want.r) > tolerance || std::abs(Green(s.shown) - s.want.g) > tolerance ||
        std::abs(Blue(s.shown) - s.want.b) > tolerance)
      return false;
  }
  return true;
}

// Waits (running the window messages) for the pattern to reach the screen in rect, then
// checks every bar against the pattern's colour.
inline void ExpectPatternShownIn(const RECT& rect, int tolerance) {
  PumpUntil([&] { return PatternShownIn(GrabScreen(), rect, tolerance); }, std::chrono::seconds(10));
  for (const BarSample& s : SampleBars(GrabScreen(), rect)) {
    EXPECT_NEAR(Red(s.shown), s.want.r, tolerance) << "bar " << s.bar << " at " << s.x << "," << s.y;
    EXPECT_NEAR(Green(s.shown), s.want.g, tolerance) << "bar " << s.bar;
    EXPECT_NEAR(Blue(s.shown), s.want.b, tolerance) << "bar " << s.bar;
  }
}

// The client area of a window in screen coordinates.
inline RECT ClientOnScreen(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  POINT corner{0, 0};
  ClientToScreen(window, &corner);
  return {corner.x, corner.y, corner.x + client.right, corner.y + client.bottom};
}

inline RECT WindowRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

inline bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace castora::testing
