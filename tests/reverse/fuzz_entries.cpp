/*
 * Runs a byte stream through the session's frame reader, a packet queue and the player, and turns
 * a bad placement or a short picture buffer into an abort or a bad read that a memory checker can
 * catch. Each unit the reader queues is taken out again at once on the same thread and given to
 * the player, which drives the checking window and display below. Player, queue and display sit in
 * one static harness, so calls must not overlap, and each call clears the outcome and brackets its
 * stream with a run start and end. The encoding direction only puts a length and a zeroed header
 * in front of a unit.
 */
#include "fuzz_entries.h"

#include <cstdlib>
#include <memory>

#include "reverse/reverse_mirror_player.h"
#include "session/command_packet.h"
#include "session/data_packet_queue.h"
#include "session/receiver_protocol.h"
#include "session/rev_mirror_frame.h"

namespace castora::fuzz {
namespace {

constexpr PlayerSize kDesktop{1920, 1080};

// The full-screen window: its placement must lie on the desktop.
class CheckingWindow : public PlayerWindow {
 public:
  PlayerWindowVariant Variant() const override { return PlayerWindowVariant::kFullScreen; }
  void SetPlacementHidden(const PlayerRect& r) override {
    // Right and bottom are exclusive edges, so 1920 and 1080 themselves pass; an empty or inverted
    // rectangle aborts too.
    if (r.left < 0 || r.top < 0 || r.right > kDesktop.width || r.bottom > kDesktop.height || r.Width() <= 0 ||
        r.Height() <= 0)
      std::abort();
  }
  void MoveTopMost(const PlayerRect&) override { std::abort(); }  // not the windowed variant
  void ShowInForeground() override {}
  void Hide() override {}
  void Close() override {}
  bool Exists() const override { return true; }
};

// Reads each picture whole, as a texture upload of width x height RGB pixels does.
class CheckingDisplay : public PlayerDisplay {
 public:
  PresenterResult Init(std::shared_ptr<PlayerWindow>, uint32_t width, uint32_t height) override {
    width_ = width;
    height_ = height;
    outcome.presenterSizes.push_back({static_cast<int>(width), static_cast<int>(height)});
    return PresenterResult::kOk;
  }
  PresenterResult CreateTexture() override { return width_ > 0 && height_ > 0 ? PresenterResult::kOk : PresenterResult::kFailed; }
  void CreateQuad() override {}
  PresenterResult UploadRGB(const uint8_t* rgb) override {
    // A null picture has no buffer to read, and it is not counted as an upload.
    if (!rgb) return PresenterResult::kOk;
    // Widened before multiplying, so large sizes do not wrap in 32 bits.
    const size_t bytes = static_cast<size_t>(width_) * height_ * 3;
    unsigned sum = 0;
    for (size_t i = 0; i < bytes; ++i) sum += rgb[i];
    checksum_ = sum;
    ++outcome.uploads;
    return PresenterResult::kOk;
  }
  PresenterResult Render() override { return PresenterResult::kOk; }
  // With the sizes at zero, CreateTexture fails until the next Init.
  void ReleaseAll() override { width_ = height_ = 0; }

  ReversePayloadOutcome outcome;

 private:
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  volatile unsigned checksum_ = 0;  // keeps the reads
};

// One player for the process, so that the decoder's library is loaded once; every
// stream is a run of its own.
struct Harness {
  Harness() : queue(1) {
    auto display = std::make_unique<CheckingDisplay>();
    // Taken before the move: the player owns the display, and this pointer only observes it.
    presenter = display.get();
    player.presenter = std::move(display);
    player.desktop = kDesktop;
    player.SetWindow(std::make_shared<CheckingWindow>());
  }
  ReverseMirrorPlayer player;
  CheckingDisplay* presenter = nullptr;
  DataPacketQueue queue;
};

bool StreamGoesOn(proto::RevMirrorReadResult result) {
  return result == proto::RevMirrorReadResult::kQueued || result == proto::RevMirrorReadResult::kBadLength ||
         result == proto::RevMirrorReadResult::kNoQueue;
}

}  // namespace

ReversePayloadOutcome ReverseMirrorPayload(const uint8_t* data, size_t size) {
  static Harness harness;
  harness.presenter->outcome = {};
  PlayerStartRun(&harness.player);
  proto::MemoryReader reader({data, size});
  proto::RevMirrorReadResult result = proto::RevMirrorReadResult::kQueued;
  while (reader.Remaining() > 0 && StreamGoesOn(result)) {
    result = proto::ReadRevMirrorFrame(reader.Fn(), &harness.queue, nullptr);
    // Goes back to the loop condition: a bad length moves on to the next frame, while a result
    // StreamGoesOn rejects ends the stream.
    if (result != proto::RevMirrorReadResult::kQueued) continue;
    DataPacket* packet = nullptr;
    harness.queue.BeginRead(&packet);
    if (!packet) std::abort();
    PlayerTakeUnit(&harness.player, packet->data, packet->length);
    harness.queue.EndRead();
  }
  PlayerEndRun(&harness.player);
  return harness.presenter->outcome;
}

std::vector<uint8_t> ReverseMirrorFrame(const std::vector<uint8_t>& unit) {
  // The length covers header and unit but not its own field: a 100-byte unit gives 24 + 100 = 124.
  const uint32_t length = proto::kRevMirrorHeaderSize + static_cast<uint32_t>(unit.size());
  std::vector<uint8_t> frame(proto::kRevMirrorLengthSize + proto::kRevMirrorHeaderSize, 0);
  proto::PutU32BE(frame.data(), length);
  frame.insert(frame.end(), unit.begin(), unit.end());
  return frame;
}

}  // namespace castora::fuzz
