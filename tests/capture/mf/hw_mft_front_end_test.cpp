// Encoder kind 3 through the encoder thread: on the tests' own transform, registered for
// the process, the run's pictures come out as one packet each and decode to the screen;
// without a hardware encoder (Wine's own state) x264 takes its place.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "async_x264_transform.h"
#include "capture/encoder_front_end.h"
#include "capture/mirroring_run.h"
#include "capture/picture_converter.h"
#include "capture/test_pattern.h"
#include "capture_test_support.h"
#include "platform/trace.h"
#include "shell/settings_values.h"

namespace castora {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 192;
constexpr int kPictures = 3;
// The run's video clock past the 429 s at which a 32-bit count of 100-ns units wraps.
constexpr int32_t kClockAtFirstPicture = 500'000;
constexpr int32_t kFrameStepMs = 33;

int32_t ClockOf(uint32_t picture) { return kClockAtFirstPicture + static_cast<int32_t>(picture) * kFrameStepMs; }

bool HasNal(const test::Packet& packet, int type) {
  const std::vector<int> types = test::NalTypes(packet.bytes.data(), static_cast<uint32_t>(packet.bytes.size()));
  return std::find(types.begin(), types.end(), type) != types.end();
}

class HwMftFrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    E2S_SetEveryFrameEncoded(true);  // these tests count what the transform makes of each picture
    SetTraceSink([this](std::string_view line) { traces_ += std::string(line); });
  }
  void TearDown() override {
    E2S_Stop_Encode264Stream();
    E2S_BindQueues(nullptr, nullptr);
    g_settings.encoderKind = kEncoderX264;
    E2S_SetEveryFrameEncoded(false);
    SetTraceSink({});
    registration_.reset();
    CoUninitialize();
  }
  void Start() {
    traces_.clear();
    frames_ = std::make_unique<DataPacketQueue>(4);
    nals_ = std::make_unique<DataPacketQueue>(4);
    g_settings.encoderKind = kEncoderHwMft;
    E2S_PreInit_Encode264Stream(kWidth, kHeight, 30, 4'000'000, 0);
    E2S_BindQueues(frames_.get(), nals_.get());
    E2S_Start_Encode264Stream();
  }
  // Feeds the pictures, stops the run (the encoder drains as it closes) and takes what
  // reached the NAL queue.
  std::vector<test::Packet> Run() {
    for (uint32_t f = 0; f < kPictures; ++f) Feed(f);
    std::vector<test::Packet> packets = test::ReadPackets(*nals_, kPictures);
    E2S_Stop_Encode264Stream();
    return packets;
  }

  void Feed(uint32_t picture) {
    pattern_.Render(picture, picture_.data());
    EXPECT_TRUE(test::WriteFrame(*frames_, picture_.data(), kWidth, kHeight, ClockOf(picture)));
  }
  // Reads packets until one of the picture's frame arrived (every packet up to it).
  std::vector<test::Packet> ReadUntilPicture(uint32_t picture) {
    std::vector<test::Packet> packets;
    for (;;) {
      std::vector<test::Packet> next = test::ReadPackets(*nals_, 1);
      if (next.empty()) return packets;
      packets.push_back(next.front());
      if (packets.back().timestamp == ClockOf(picture)) return packets;
    }
  }
  bool Traced(const std::string& text) const { return traces_.find(text) != std::string::npos; }

  std::unique_ptr<test::LocalEncoderRegistration> registration_;
  // New queues for each run (a stop ends a queue for good).
  std::unique_ptr<DataPacketQueue> frames_;
  std::unique_ptr<DataPacketQueue> nals_;
  TestPatternGenerator pattern_{kWidth, kHeight};
  std::vector<uint8_t> picture_ = std::vector<uint8_t>(kWidth * kHeight * 4);
  std::string traces_;
};

TEST_F(HwMftFrontEndTest, WithoutAHardwareEncoderX264IsUsed) {
  Start();
  EXPECT_EQ(E2S_ActiveEncoderKind(), kEncoderX264);
  EXPECT_NE(traces_.find("HWMFT encoder is not available on this system, x264 is used\n"), std::string::npos);
  const std::vector<test::Packet> packets = Run();
  ASSERT_FALSE(packets.empty());
  EXPECT_EQ(test::FirstNalType(packets[0].bytes.data(), static_cast<uint32_t>(packets[0].bytes.size())), test::kNalSps);
  EXPECT_GT(E2S_NalPacketsCommitted(), 0u);
}

TEST_F(HwMftFrontEndTest, RegisteredTransformEncodesTheRunOnePacketPerPicture) {
  registration_ = std::make_unique<test::LocalEncoderRegistration>();
  ASSERT_TRUE(registration_->Registered());
  Start();
  EXPECT_EQ(E2S_ActiveEncoderKind(), kEncoderHwMft);
  const std::vector<test::Packet> packets = Run();
  ASSERT_EQ(packets.size(), static_cast<size_t>(kPictures));
  EXPECT_EQ(E2S_NalPacketsCommitted(), 0u);  // the encoder wrote them, not the encoder thread
  const std::vector<int> first = test::NalTypes(packets[0].bytes.data(), static_cast<uint32_t>(packets[0].bytes.size()));
  for (int type : {test::kNalSps, test::kNalPps, test::kNalIdr}) EXPECT_NE(std::find(first.begin(), first.end(), type), first.end()) << type;

  // The stream decodes to the last picture fed (the chroma planes came through interleaved
  // in the right order).
  test::H264Decoder decoder;
  ASSERT_TRUE(decoder.Ok());
  bool decoded = false;
  for (const test::Packet& p : packets) decoded = decoder.Decode(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoder.width, kWidth);
  ASSERT_EQ(decoder.height, kHeight);
  PictureConverter converter;
  converter.SetAlwaysLibswscale(true);
  ASSERT_TRUE(converter.Prepare(kWidth, kHeight, kWidth, kHeight));
  std::vector<uint8_t> y(kWidth * kHeight), u(kWidth * kHeight / 4), v(kWidth * kHeight / 4);
  I420Picture reference;
  reference.planes[0] = y.data();
  reference.planes[1] = u.data();
  reference.planes[2] = v.data();
  reference.strides[0] = kWidth;
  reference.strides[1] = reference.strides[2] = kWidth / 2;
  pattern_.Render(kPictures - 1, picture_.data());
  ASSERT_TRUE(converter.Convert(picture_.data(), reference));
  EXPECT_GT(test::PsnrDb(decoder.planes[0], decoder.strides[0], y.data(), kWidth, kWidth, kHeight), 32.0);
  EXPECT_GT(test::PsnrDb(decoder.planes[1], decoder.strides[1], u.data(), kWidth / 2, kWidth / 2, kHeight / 2), 32.0);
  EXPECT_GT(test::PsnrDb(decoder.planes[2], decoder.strides[1], v.data(), kWidth / 2, kWidth / 2, kHeight / 2), 32.0);

  test::AsyncX264Transform* transform = registration_->LastTransform();
  ASSERT_NE(transform, nullptr);
  EXPECT_EQ(transform->InputsTaken(), static_cast<size_t>(kPictures));
  const std::vector<std::string> log = transform->Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "drain 5"), log.end());  // closed by the encoder thread
  transform->Release();
}

TEST_F(HwMftFrontEndTest, PacketsCarryTheFramesClockAndAKeyFrameRequestGivesAnIdrPicture) {
  registration_ = std::make_unique<test::LocalEncoderRegistration>();
  ASSERT_TRUE(registration_->Registered());
  Start();
  ASSERT_EQ(E2S_ActiveEncoderKind(), kEncoderHwMft);
  std::vector<test::Packet> packets;
  for (uint32_t f = 0; f < 4; ++f) {
    if (f == 3) E2S_RequestKeyFrame();  // the receiver asks for one
    Feed(f);
    const std::vector<test::Packet> one = test::ReadPackets(*nals_, 1);
    ASSERT_EQ(one.size(), 1u) << f;
    packets.push_back(one.front());
  }
  for (uint32_t f = 0; f < 4; ++f) {
    SCOPED_TRACE(f);
    // The clock of the frame, as the packets of x264 and OpenH264 carry it.
    EXPECT_EQ(packets[f].timestamp, ClockOf(f));
    EXPECT_EQ(HasNal(packets[f], test::kNalIdr), f == 0 || f == 3);
  }
  test::AsyncX264Transform* transform = registration_->LastTransform();
  ASSERT_NE(transform, nullptr);
  const std::vector<std::string> log = transform->Log();
  transform->Release();
  // Asked of the transform just before the picture it concerns: the run's first and the
  // one after the receiver's request.
  std::vector<std::string> requested;
  for (size_t i = 0; i + 1 < log.size(); ++i) {
    if (log[i] == "codec AVEncVideoForceKeyFrame=1") requested.push_back(log[i + 1]);
  }
  EXPECT_EQ(requested, (std::vector<std::string>{"input 5 t=0 d=333333", "input 5 t=999999 d=333333"}));
}

// A transform that fails mid-run is replaced, and the pictures go on; one that fails
// every time is given up after three replacements and x264 encodes the rest of the run.
TEST_F(HwMftFrontEndTest, AFailingTransformIsReplacedAndAfterRepeatedFailuresX264TakesOver) {
  struct Case {
    const char* name;
    bool refusal;  // else a failure event
    int failingInstances;
  };
  constexpr uint32_t kRunPictures = 8;
  for (const Case& c : {Case{"failure event once", false, 1}, Case{"refusal once", true, 1},
                        Case{"failure event every time", false, -1}, Case{"refusal every time", true, -1}}) {
    SCOPED_TRACE(c.name);
    test::TransformScript script;
    script.failingInstances = c.failingInstances;
    (c.refusal ? script.refusalAtInput : script.failureEventAtInput) = c.failingInstances > 0 ? 1 : 0;
    registration_.reset();
    registration_ = std::make_unique<test::LocalEncoderRegistration>(script);
    ASSERT_TRUE(registration_->Registered());
    Start();
    ASSERT_EQ(E2S_ActiveEncoderKind(), kEncoderHwMft);
    auto feeding = std::async(std::launch::async, [this] {
      for (uint32_t f = 0; f < kRunPictures; ++f) Feed(f);
    });
    const std::vector<test::Packet> packets = ReadUntilPicture(kRunPictures - 1);
    feeding.get();
    E2S_Stop_Encode264Stream();
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets.back().timestamp, ClockOf(kRunPictures - 1)) << "the video froze";
    EXPECT_TRUE(Traced("hwMFT: the encoder failed, a new one is opened\n"));
    const bool givenUp = c.failingInstances < 0;
    EXPECT_EQ(registration_->Created(), givenUp ? 4 : 2);
    EXPECT_EQ(E2S_ActiveEncoderKind(), givenUp ? kEncoderX264 : kEncoderHwMft);
    EXPECT_EQ(Traced("The hardware encoder failed, x264 is used for the rest of the run\n"), givenUp);
    // The first packet after the failure starts a new stream the receiver can decode.
    const auto afterFailure = std::find_if(packets.begin(), packets.end(),
                                           [](const test::Packet& p) { return p.timestamp != ClockOf(0); });
    ASSERT_NE(afterFailure, packets.end());
    EXPECT_EQ(test::FirstNalType(afterFailure->bytes.data(), static_cast<uint32_t>(afterFailure->bytes.size())),
              test::kNalSps);
  }
}

TEST_F(HwMftFrontEndTest, StopCompletesWhileTheNalQueueIsFull) {
  registration_ = std::make_unique<test::LocalEncoderRegistration>();
  ASSERT_TRUE(registration_->Registered());
  Start();
  ASSERT_EQ(E2S_ActiveEncoderKind(), kEncoderHwMft);
  // Nobody reads the NAL queue: the encoder's event loop waits for a free packet.
  for (uint32_t f = 0; f < 6; ++f) {
    pattern_.Render(f, picture_.data());
    ASSERT_TRUE(test::WriteFrame(*frames_, picture_.data(), kWidth, kHeight, static_cast<int32_t>(f)));
  }
  while (nals_->FilledCount() < 4) Sleep(5);
  auto stopped = std::async(std::launch::async, [] { E2S_Stop_Encode264Stream(); });
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(E2S_HasEncoder());
}

}  // namespace
}  // namespace castora
