// The clients' framed reader on a real loopback connection (a free port), with a peer
// that sends a length and part of the body, then stalls or hangs up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "discovery/framed_reader_loop.h"
#include "discovery/message_frame.h"
#include "tests/support/eventually.h"

namespace castora {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> Frame(const std::string& text) {
  std::vector<uint8_t> body = Bytes(text);
  return FrameBytes(body.data(), body.size());
}

// A connected pair: the reader's end and the peer's end.
class LoopbackPair {
 public:
  LoopbackPair() {
    net::SocketHandle listener = net::TcpListen("127.0.0.1", 0);
    reader = net::TcpConnect("127.0.0.1", net::LocalPort(listener), 3000);
    peer = net::TcpAccept(listener);
    net::CloseSocket(listener);
  }
  ~LoopbackPair() {
    net::CloseSocket(reader);
    net::CloseSocket(peer);
  }
  bool Send(const std::vector<uint8_t>& bytes) { return net::SendAll(peer, bytes.data(), bytes.size()); }
  // True once the reader's end has been shut down: the peer reads the end of the stream
  // (or a reset, when it sent into the shut connection).
  bool PeerSeesEnd() {
    if (net::WaitReadable(peer, 3000) != 1) return false;
    uint8_t byte;
    return net::RecvSome(peer, &byte, 1) <= 0;
  }

  net::SocketHandle reader = net::kInvalidSocket;
  net::SocketHandle peer = net::kInvalidSocket;
};

// Runs the reader on its own thread and records what it hands on.
class ReaderRun {
 public:
  explicit ReaderRun(net::SocketHandle s) : socket_(s) {
    end_ = std::async(std::launch::async, [this] {
      return RunFramedReader(socket_, running_,
                             {[this](const uint8_t* data, size_t size) {
                                std::lock_guard<std::mutex> lock(mutex_);
                                messages_.emplace_back(data, data + size);
                              },
                              [this](FrameStatus status) {
                                std::lock_guard<std::mutex> lock(mutex_);
                                statuses_.push_back(status);
                              }});
    });
  }
  ~ReaderRun() { Stop(); }

  // The reader's own end, if it came within the limit.
  std::optional<FramedReaderEnd> EndWithin(std::chrono::milliseconds limit) {
    if (end_.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return end_.get();
  }
  void Stop() {
    running_.store(false);
    net::ShutdownSocket(socket_);
    if (end_.valid()) end_.wait();
  }
  bool Saw(FrameStatus status) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(statuses_.begin(), statuses_.end(), status) != statuses_.end();
  }
  std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& m : messages_) out.emplace_back(m.begin(), m.end());
    return out;
  }

 private:
  net::SocketHandle socket_;
  std::atomic<bool> running_{true};
  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> messages_;
  std::vector<FrameStatus> statuses_;
  std::future<FramedReaderEnd> end_;
};

// A frame of 11 bytes whose last seven would pass for a frame of their own ("abc"):
// a reader that went on from the middle of the body would hand that piece on.
const std::vector<uint8_t> kTornFrame = {0, 0, 0, 11, 'h', 'e', 'a', 'd', 0, 0, 0, 3, 'a', 'b', 'c'};
constexpr size_t kSentBeforeTheBreak = 8;  // the length and the first four body bytes

enum class PeerAction { kStallThenRest, kHangUp };

struct BreakCase {
  const char* name;
  int receiveTimeoutMs;  // 0: none (how the clients open their connections)
  PeerAction action;
  bool connectionEnds;
  std::vector<std::string> messages;  // what the reader hands on
};

TEST(FramedReaderLoop, ABodyThatBreaksOffEndsTheConnectionAndNothingOfItIsHandedOn) {
  const std::vector<BreakCase> cases = {
      // Without a time-out a stalled body is simply waited for.
      {"stall, no time-out", 0, PeerAction::kStallThenRest, false, {"head\0\0\0\3abc"s, "next"}},
      // The read gave up in the middle of the body: the place in the stream is lost.
      {"stall past the receive time-out", 100, PeerAction::kStallThenRest, true, {}},
      {"hang-up mid-frame", 0, PeerAction::kHangUp, true, {}},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackPair pair;
    ASSERT_NE(pair.peer, net::kInvalidSocket);
    if (c.receiveTimeoutMs > 0) {
      ASSERT_TRUE(net::SetRecvTimeout(pair.reader, c.receiveTimeoutMs));
    }
    ASSERT_TRUE(pair.Send({kTornFrame.begin(), kTornFrame.begin() + kSentBeforeTheBreak}));
    ReaderRun run(pair.reader);
    if (c.action == PeerAction::kHangUp) {
      net::CloseSocket(pair.peer);
    } else {
      if (c.receiveTimeoutMs > 0)
        ASSERT_TRUE(test::Eventually([&] { return run.Saw(FrameStatus::kBodyFailed); }));
      else
        std::this_thread::sleep_for(50ms);  // the stall itself (the reader waits in the body)
      // A reader that gave up may have shut the connection already: these sends may fail.
      pair.Send({kTornFrame.begin() + kSentBeforeTheBreak, kTornFrame.end()});
      pair.Send(Frame("next"));
    }
    if (c.connectionEnds) {
      std::optional<FramedReaderEnd> end = run.EndWithin(5s);
      ASSERT_TRUE(end.has_value()) << "the reader went on reading the broken stream";
      EXPECT_EQ(*end, FramedReaderEnd::kConnectionEnded);
      if (c.action == PeerAction::kStallThenRest) {
        EXPECT_TRUE(pair.PeerSeesEnd());
      }
    } else {
      ASSERT_TRUE(test::Eventually([&] { return run.Messages().size() == c.messages.size(); }));
      EXPECT_FALSE(run.EndWithin(0ms).has_value());
    }
    EXPECT_EQ(run.Messages(), c.messages);
  }
}

// An announced length above the bound, and the peer closing between frames, end the
// connection as well; a stop while the reader waits is a stop.
TEST(FramedReaderLoop, LengthTooLongAndPeerClosingEndTheConnectionStopIsAStop) {
  {
    LoopbackPair pair;
    ASSERT_TRUE(pair.Send({0x00, 0x10, 0x00, 0x01}));  // 1 MiB + 1
    ReaderRun run(pair.reader);
    EXPECT_EQ(run.EndWithin(5s), FramedReaderEnd::kConnectionEnded);
    EXPECT_TRUE(pair.PeerSeesEnd());
  }
  {
    LoopbackPair pair;
    ASSERT_TRUE(pair.Send(Frame("one")));
    ReaderRun run(pair.reader);
    ASSERT_TRUE(test::Eventually([&] { return run.Messages().size() == 1; }));
    net::CloseSocket(pair.peer);
    EXPECT_EQ(run.EndWithin(5s), FramedReaderEnd::kConnectionEnded);
  }
  {
    LoopbackPair pair;
    ReaderRun run(pair.reader);
    run.Stop();
    EXPECT_EQ(run.EndWithin(5s), FramedReaderEnd::kStopped);
  }
}

}  // namespace
}  // namespace castora
