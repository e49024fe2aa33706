#pragma once
// Used by tests that run inside the test runner's loopback-only network namespace.
// A session against the receiver emulator on 127.0.0.1 (the receiver's fixed ports).
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/event_poster.h"
#include "platform/window_messages.h"
#include "session/av_data_sender.h"
#include "tests/support/eventually.h"
#include "tools/receiver-emu/receiver_emulator.h"

namespace castora::testing {

using namespace std::chrono_literals;

constexpr uint8_t kStation = 42;

// The receiver sending a frame that does not come in one piece: the bytes before the
// break, then a hang-up (every channel) or a stall followed by the bytes after it.
enum class Break { kNone, kStallThenRest, kHangUp };
struct BrokenSend {
  const char* name;
  std::vector<uint8_t> before;
  Break action;
  std::vector<uint8_t> after;
};
using ChannelWrite = bool (emu::ReceiverEmulator::*)(const void* data, size_t length);

class SessionFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    if (sender) sender->StopMirror();
    sender.reset();
    if (emulator) emulator->Stop();
  }

  void StartEmulator(const emu::Behaviour& behaviour = {}) {
    emu::Options options;
    options.behaviour = behaviour;
    emulator = std::make_unique<emu::ReceiverEmulator>(options);
    ASSERT_TRUE(emulator->Start());
  }

  // A connected session, optionally password mode 0 (authenticated at once).
  void Connect(PasswordMode passwordMode = PasswordMode::kAsk, const std::string& password = "",
               int heartbeatTimeout = 10, bool autoStart = false) {
    AVDataSender::Options options;
    options.heartbeatTimeoutSeconds = heartbeatTimeout;
    options.capturedScreen = capturedScreen;
    options.injector = injector;
    sender = std::make_unique<AVDataSender>(events, options);
    sender->SetAutoStart(autoStart);
    ASSERT_TRUE(sender->Start(kStation, "127.0.0.1", "Room emulator", passwordMode, password));
    ASSERT_TRUE(emulator->WaitConnected(5s));
  }

  // The sender connects its video channel before the emulator has taken it; the emulator
  // cannot write to it until then.
  void WaitVideoChannelTaken() {
    ASSERT_TRUE(castora::test::Eventually([&] { return emulator->GetStats().videoConnected; }));
  }

  // Sends on one of the emulator's channels (&emu::ReceiverEmulator::WriteVideoChannel ...).
  void Send(ChannelWrite write, const BrokenSend& send) {
    ASSERT_TRUE((emulator.get()->*write)(send.before.data(), send.before.size()));
    if (send.action == Break::kHangUp) emulator->DropConnection();
    if (send.action == Break::kStallThenRest) {
      std::this_thread::sleep_for(50ms);  // the stall itself (the reader waits inside the frame)
      ASSERT_TRUE((emulator.get()->*write)(send.after.data(), send.after.size()));
    }
  }

  // Ends the session and the emulator, for a test that runs several in turn.
  void EndSessionAndEmulator() {
    sender->StopMirror();
    sender.reset();
    emulator->Stop();
    emulator.reset();
    events.Drain();
  }

  bool WaitEvent(uintptr_t event, std::chrono::milliseconds timeout = 5s) {
    return events.WaitFor(WM_EVENT_AVDATASENDER, event, timeout);
  }

  // Commands are taken by every pass of the state machine, also where they mean nothing
  // (before the sender is set up): tests give them once the state accepts them.
  bool WaitState(int state, std::chrono::milliseconds timeout = 5s) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (sender->MirrorStateNow() != state) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // Requests received with the given code (kind 1), in order.
  std::vector<proto::CommandPacket> Requests(uint8_t code) const {
    std::vector<proto::CommandPacket> out;
    for (const auto& r : emulator->Received())
      if (proto::KindOf(r.packet) == proto::kKindRequest && proto::CodeOf(r.packet) == code) out.push_back(r.packet);
    return out;
  }

  // Codes of the received requests, heartbeats and cursor positions left out.
  std::vector<int> RequestCodes() const {
    std::vector<int> out;
    for (const auto& r : emulator->Received()) {
      uint8_t code = proto::CodeOf(r.packet);
      if (proto::KindOf(r.packet) != proto::kKindRequest || code == proto::HEARTBEAT || code == proto::CURSOR_POSITION)
        continue;
      out.push_back(code);
    }
    return out;
  }

  QueueEventPoster events;
  CapturedScreen* capturedScreen = nullptr;  // set before Connect
  InputInjector* injector = nullptr;          // set before Connect (with capturedScreen)
  std::unique_ptr<emu::ReceiverEmulator> emulator;
  std::unique_ptr<AVDataSender> sender;
};

}  // namespace castora::testing
