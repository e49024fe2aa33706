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

class HwMftFrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    SetTraceSink([this](std::string_view line) { traces_ += std::string(line); });
  }
  void TearDown() override {
    E2S_Stop_Encode264Stream();
    E2S_BindQueues(nullptr, nullptr);
    g_settings.encoderKind = kEncoderX264;
    SetTraceSink({});
    registration_.reset();
    CoUninitialize();
  }
  void Start() {
    g_settings.encoderKind = kEncoderHwMft;
    E2S_PreInit_Encode264Stream(kWidth, kHeight, 30, 4'000'000, 0);
    E2S_BindQueues(&frames_, &nals_);
    E2S_Start_Encode264Stream();
  }
  // Feeds the pictures, stops the run (the encoder drains as it closes) and takes what
  // reached the NAL queue.
  std::vector<test::Packet> Run() {
    for (uint32_t f = 0; f < kPictures; ++f) {
      pattern_.Render(f, picture_.data());
      EXPECT_TRUE(test::WriteFrame(frames_, picture_.data(), kWidth, kHeight, static_cast<int32_t>(f)));
    }
    std::vector<test::Packet> packets = test::ReadPackets(nals_, kPictures);
    E2S_Stop_Encode264Stream();
    return packets;
  }

  std::unique_ptr<test::LocalEncoderRegistration> registration_;
  DataPacketQueue frames_{4};
  DataPacketQueue nals_{4};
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

TEST_F(HwMftFrontEndTest, StopCompletesWhileTheNalQueueIsFull) {
  registration_ = std::make_unique<test::LocalEncoderRegistration>();
  ASSERT_TRUE(registration_->Registered());
  Start();
  ASSERT_EQ(E2S_ActiveEncoderKind(), kEncoderHwMft);
  // Nobody reads the NAL queue: the encoder's event loop waits for a free packet.
  for (uint32_t f = 0; f < 6; ++f) {
    pattern_.Render(f, picture_.data());
    ASSERT_TRUE(test::WriteFrame(frames_, picture_.data(), kWidth, kHeight, static_cast<int32_t>(f)));
  }
  while (nals_.FilledCount() < 4) Sleep(5);
  auto stopped = std::async(std::launch::async, [] { E2S_Stop_Encode264Stream(); });
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(E2S_HasEncoder());
}

}  // namespace
}  // namespace castora
