#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "capture/capture_backend.h"
#include "capture/converted_frame.h"
#include "capture/encoder_front_end.h"
#include "capture/mirroring_run.h"
#include "capture/openh264_encoder.h"
#include "capture/picture_converter.h"
#include "capture/test_pattern.h"
#include "capture_test_support.h"
#include "platform/openh264_library.h"
#include "platform/shared_library.h"
#include "shell/settings_values.h"

namespace castora {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 192;

// Drives the encoder thread directly: the test writes raw frames and reads NAL packets.
class EncoderFrontEndTest : public ::testing::Test {
 protected:
  void TearDown() override {
    E2S_Stop_Encode264Stream();
    E2S_BindQueues(nullptr, nullptr);
    g_settings.encoderKind = kEncoderX264;
    E2S_SetHardwareEncoderMaker(nullptr);
    E2S_SetEveryFrameEncoded(false);
    SetOpenH264LibraryPath(kOpenH264LibraryFileName);
  }
  void Start(int kind, int bitrate = 8'000'000, int frameRate = 30, int code = 0) {
    g_settings.encoderKind = kind;
    frames_ = std::make_unique<DataPacketQueue>(4);  // a stopped queue stays stopped: fresh ones per run
    nals_ = std::make_unique<DataPacketQueue>(4);
    E2S_PreInit_Encode264Stream(kWidth, kHeight, frameRate, bitrate, code);
    E2S_BindQueues(frames_.get(), nals_.get());
    E2S_Start_Encode264Stream();
  }
  bool Feed(uint32_t frameNumber) {
    pattern_.Render(frameNumber, picture_.data());
    return test::WriteFrame(*frames_, picture_.data(), kWidth, kHeight, static_cast<int32_t>(frameNumber));
  }
  std::vector<test::Packet> Drain() { return test::DrainPackets(*nals_, std::chrono::milliseconds(400)); }
  // A frame without a picture: the screen is as in the pictures-th picture committed.
  bool FeedRepeat(uint32_t pictures) {
    DataPacket* packet = nullptr;
    frames_->BeginWrite(&packet);
    if (!packet) return false;
    MarkRepeatFrame(*packet, pictures, nullptr);
    frames_->CommitWrite();
    return true;
  }
  // Waits until the encoder thread has taken count frames in this run.
  static bool WaitTaken(uint64_t count) {
    for (int i = 0; i < 10000 && E2S_FramesTaken() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return E2S_FramesTaken() >= count;
  }
  // Decodes every packet; true when each picture came out without a decoding error.
  static bool DecodeAll(test::H264Decoder& decoder, const std::vector<test::Packet>& packets) {
    bool pictureOut = false;
    for (const auto& p : packets) {
      const int type = test::FirstNalType(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
      const bool out = decoder.Decode(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
      if ((type == test::kNalSlice || type == test::kNalIdr) && !out) return false;
      pictureOut = pictureOut || out;
    }
    return pictureOut;
  }
  // PSNR of the decoded luma against the pattern's frame.
  // The pattern's frameNumber-th picture as I420 planes, converted as the encoder's input is.
  struct ReferencePicture {
    std::vector<uint8_t> y = std::vector<uint8_t>(kWidth * kHeight);
    std::vector<uint8_t> u = std::vector<uint8_t>(kWidth * kHeight / 4);
    std::vector<uint8_t> v = std::vector<uint8_t>(kWidth * kHeight / 4);
  };
  bool Reference(uint32_t frameNumber, ReferencePicture* out) {
    PictureConverter converter;
    converter.SetAlwaysLibswscale(true);
    if (!converter.Prepare(kWidth, kHeight, kWidth, kHeight)) return false;
    I420Picture reference;
    reference.planes[0] = out->y.data();
    reference.planes[1] = out->u.data();
    reference.planes[2] = out->v.data();
    reference.strides[0] = kWidth;
    reference.strides[1] = reference.strides[2] = kWidth / 2;
    pattern_.Render(frameNumber, picture_.data());
    return converter.Convert(picture_.data(), reference);
  }
  double LumaPsnr(const test::H264Decoder& decoder, uint32_t frameNumber) {
    ReferencePicture reference;
    if (!Reference(frameNumber, &reference)) return 0;
    return test::PsnrDb(decoder.planes[0], decoder.strides[0], reference.y.data(), kWidth, kWidth, kHeight);
  }
  static std::vector<uint8_t> Luma(const test::H264Decoder& decoder) {
    std::vector<uint8_t> y;
    for (int row = 0; row < decoder.height; ++row) {
      const uint8_t* line = decoder.planes[0] + static_cast<size_t>(row) * decoder.strides[0];
      y.insert(y.end(), line, line + decoder.width);
    }
    return y;
  }

  std::unique_ptr<DataPacketQueue> frames_;
  std::unique_ptr<DataPacketQueue> nals_;
  TestPatternGenerator pattern_{kWidth, kHeight};
  std::vector<uint8_t> picture_ = std::vector<uint8_t>(kWidth * kHeight * 4);
};

std::vector<int> FirstTypes(const std::vector<test::Packet>& packets) {
  std::vector<int> types;
  for (const auto& p : packets) types.push_back(test::FirstNalType(p.bytes.data(), static_cast<uint32_t>(p.bytes.size())));
  return types;
}

bool HasType(const std::vector<int>& types, int type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

TEST_F(EncoderFrontEndTest, X264FirstPictureIsIdrWithParameterSetsInPacketsOfTheirOwn) {
  Start(kEncoderX264);
  ASSERT_TRUE(E2S_HasEncoder());
  ASSERT_TRUE(Feed(0));
  const auto first = Drain();
  const std::vector<int> types = FirstTypes(first);
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(types[0], test::kNalSps);
  EXPECT_EQ(types[1], test::kNalPps);
  EXPECT_EQ(types.back(), test::kNalIdr);
  for (const auto& p : first) EXPECT_EQ(test::NalTypes(p.bytes.data(), static_cast<uint32_t>(p.bytes.size())).size(), 1u);
  EXPECT_EQ(first.back().timestamp, 0);

  // Later pictures are P slices until a keyframe is asked for; the request reaches the
  // running encoder and the next picture is IDR again with fresh parameter sets.
  ASSERT_TRUE(Feed(1));
  EXPECT_EQ(FirstTypes(Drain()), std::vector<int>{test::kNalSlice});
  E2S_RequestKeyFrame();
  ASSERT_TRUE(Feed(2));
  const std::vector<int> forced = FirstTypes(Drain());
  EXPECT_EQ(forced.front(), test::kNalSps);
  EXPECT_TRUE(HasType(forced, test::kNalIdr));
}

// A still screen: each frame without a picture becomes one small P picture that shows
// the last picture again; the encoder's later pictures still decode without an error
// (their frame numbers follow the inserted ones), a keyframe request while the screen is
// still asks the capture thread for a whole picture and gives an IDR picture, and
// repeats after it decode too.
TEST_F(EncoderFrontEndTest, X264RepeatsTheLastPictureAndKeyframesStillComeOnRequest) {
  Start(kEncoderX264);
  test::H264Decoder decoder;
  ASSERT_TRUE(decoder.Ok());
  ASSERT_TRUE(Feed(0));
  ASSERT_TRUE(DecodeAll(decoder, Drain()));
  ASSERT_TRUE(Feed(1));
  ASSERT_TRUE(DecodeAll(decoder, Drain()));
  const std::vector<uint8_t> shown = Luma(decoder);
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(FeedRepeat(2));
    const auto packets = Drain();
    ASSERT_EQ(packets.size(), 1u) << k;
    EXPECT_EQ(FirstTypes(packets), std::vector<int>{test::kNalSlice});
    EXPECT_LT(packets[0].bytes.size(), 32u);
    ASSERT_TRUE(DecodeAll(decoder, packets)) << k;
    EXPECT_EQ(Luma(decoder), shown) << k;
  }
  EXPECT_EQ(E2S_RepeatsSent(), 3u);
  EXPECT_FALSE(E2S_TakeFullFrameRequest());

  ASSERT_TRUE(Feed(2));  // the screen changed
  ASSERT_TRUE(DecodeAll(decoder, Drain()));
  EXPECT_GT(LumaPsnr(decoder, 2), 32.0);

  E2S_RequestKeyFrame();
  ASSERT_TRUE(FeedRepeat(3));
  ASSERT_TRUE(DecodeAll(decoder, Drain()));
  EXPECT_TRUE(E2S_TakeFullFrameRequest());
  ASSERT_TRUE(Feed(2));  // the whole picture the capture thread then sends
  const auto keyframe = Drain();
  EXPECT_TRUE(HasType(FirstTypes(keyframe), test::kNalIdr));
  ASSERT_TRUE(DecodeAll(decoder, keyframe));
  EXPECT_FALSE(E2S_TakeFullFrameRequest());
  for (uint32_t f : {4u, 4u}) {
    ASSERT_TRUE(FeedRepeat(f));
    ASSERT_TRUE(DecodeAll(decoder, Drain()));
  }
  ASSERT_TRUE(Feed(3));
  ASSERT_TRUE(DecodeAll(decoder, Drain()));
  EXPECT_GT(LumaPsnr(decoder, 3), 32.0);
}

// The encoder falls behind (its NAL queue is full): of the frames that piled up only the
// newest is encoded, and none of the pictures encoded is lost (every one decodes). A
// repeat of a picture that was passed over cannot be made from the last picture
// encoded: the encoder asks the capture thread for a whole one.
TEST_F(EncoderFrontEndTest, NewestFrameWinsWhenTheEncoderFallsBehind) {
  Start(kEncoderX264);
  test::H264Decoder decoder;
  ASSERT_TRUE(decoder.Ok());
  ASSERT_TRUE(Feed(0));
  ASSERT_TRUE(DecodeAll(decoder, Drain()));
  uint64_t taken = 1;
  // Fill the NAL queue with one P picture at a time, then block the encoder on frame 5.
  for (uint32_t f = 1; f <= 5; ++f) {
    ASSERT_TRUE(Feed(f));
    ASSERT_TRUE(WaitTaken(++taken));
  }
  for (uint32_t f = 6; f <= 8; ++f) ASSERT_TRUE(Feed(f));
  ASSERT_TRUE(DecodeAll(decoder, Drain()));
  EXPECT_EQ(E2S_FramesDropped(), 2u);  // frames 6 and 7
  EXPECT_GT(LumaPsnr(decoder, 8), 32.0);
  EXPECT_FALSE(E2S_TakeFullFrameRequest());

  taken = E2S_FramesTaken();
  for (uint32_t f = 9; f <= 13; ++f) {
    ASSERT_TRUE(Feed(f));
    ASSERT_TRUE(WaitTaken(++taken));
  }
  ASSERT_TRUE(Feed(14));
  ASSERT_TRUE(FeedRepeat(15));  // the screen is as in frame 14, which will be passed over
  ASSERT_TRUE(DecodeAll(decoder, Drain()));
  EXPECT_EQ(E2S_FramesDropped(), 3u);
  EXPECT_TRUE(E2S_TakeFullFrameRequest());
  EXPECT_GT(LumaPsnr(decoder, 13), 32.0);  // the repeat shows the last picture encoded
}

// The link's bitrate reaches the running x264 encoder: the pictures of a screen full of
// motion (noise, which takes every bit it gets) shrink to it without a new stream (no
// IDR picture), and grow back when the run's own rate returns.
TEST_F(EncoderFrontEndTest, X264PicturesFollowTheLinkBitrateWithoutANewStream) {
  Start(kEncoderX264, 8'000'000);
  test::H264Decoder decoder;
  ASSERT_TRUE(decoder.Ok());
  uint32_t noise = 12345;
  auto bytesOf = [&](int frames, bool* idr) {
    size_t bytes = 0;
    for (int k = 0; k < frames; ++k) {
      for (uint8_t& b : picture_) {
        noise = noise * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(noise >> 24);
      }
      EXPECT_TRUE(test::WriteFrame(*frames_, picture_.data(), kWidth, kHeight, 0));
      const auto packets = Drain();
      EXPECT_TRUE(DecodeAll(decoder, packets));
      for (const auto& p : packets) bytes += p.bytes.size();
      if (HasType(FirstTypes(packets), test::kNalIdr)) *idr = true;
    }
    return bytes;
  };
  bool idr = false;
  bytesOf(10, &idr);
  idr = false;
  const size_t own = bytesOf(10, &idr);
  E2S_SetLinkBitrate(1'000'000);
  bytesOf(10, &idr);
  const size_t slow = bytesOf(10, &idr);
  EXPECT_LT(slow * 3, own) << own << " " << slow;
  E2S_SetLinkBitrate(0);
  bytesOf(10, &idr);
  const size_t back = bytesOf(10, &idr);
  EXPECT_GT(back, slow * 2) << back << " " << slow;
  EXPECT_FALSE(idr);
}

// A hardware encoder that encodes with x264 until its picture kFailingPicture, which it
// refuses and fails for good on, as a transform that keeps failing does.
constexpr int kFailingPicture = 30;
class FailingHardwareEncoder : public VideoEncoder {
 public:
  bool Open(int encodeWidth, int encodeHeight, int frameRate, int bitrate) override {
    return inner_->Open(encodeWidth, encodeHeight, frameRate, bitrate);
  }
  void ApplyKeyFrameRequest(bool forceIdr) override { inner_->ApplyKeyFrameRequest(forceIdr); }
  NalUnit Encode(const I420Picture& input) override {
    if (++pictures_ >= kFailingPicture) {
      usable_ = false;
      return {};
    }
    return inner_->Encode(input);
  }
  NalUnit NextNal() override { return usable_ ? inner_->NextNal() : NalUnit{}; }
  void Close() override { inner_->Close(); }
  bool Usable() const override { return usable_; }
  bool SetBitrate(int bitsPerSecond) override { return inner_->SetBitrate(bitsPerSecond); }

 private:
  std::unique_ptr<VideoEncoder> inner_ = MakeX264Encoder();
  int pictures_ = 0;
  bool usable_ = true;
};

// The link's bitrate outlives the encoder: when the hardware encoder fails and x264 takes
// over for the rest of the run, x264 keeps to the link's rate from its first pictures.
TEST_F(EncoderFrontEndTest, X264TakingOverFromAFailedHardwareEncoderKeepsToTheLinkBitrate) {
  E2S_SetHardwareEncoderMaker([]() -> std::unique_ptr<VideoEncoder> { return std::make_unique<FailingHardwareEncoder>(); });
  Start(kEncoderHwMft, 8'000'000);
  E2S_SetHardwareEncoderMaker(nullptr);
  ASSERT_EQ(E2S_ActiveEncoderKind(), kEncoderHwMft);
  uint32_t noise = 12345;
  int pictures = 0;
  auto bytesOf = [&](int frames) {
    size_t bytes = 0;
    for (int k = 0; k < frames; ++k, ++pictures) {
      for (uint8_t& b : picture_) {
        noise = noise * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(noise >> 24);
      }
      EXPECT_TRUE(test::WriteFrame(*frames_, picture_.data(), kWidth, kHeight, pictures));
      for (const auto& p : Drain()) bytes += p.bytes.size();
    }
    return bytes;
  };
  bytesOf(10);
  const size_t own = bytesOf(10);
  E2S_SetLinkBitrate(1'000'000);
  bytesOf(kFailingPicture - pictures);  // the hardware encoder's last pictures, at the link's rate
  bytesOf(10);                          // x264's new stream starts with an IDR picture
  ASSERT_EQ(E2S_ActiveEncoderKind(), kEncoderX264);
  const size_t afterFailure = bytesOf(10);
  EXPECT_LT(afterFailure * 3, own) << own << " " << afterFailure;
}

TEST_F(EncoderFrontEndTest, OpenH264IdrComesAsThreePackets) {
  Start(kEncoderOpenH264);
  ASSERT_TRUE(E2S_HasEncoder());
  ASSERT_TRUE(Feed(0));
  const auto idr = Drain();
  ASSERT_EQ(idr.size(), 3u);
  EXPECT_EQ(test::NalTypes(idr[0].bytes.data(), static_cast<uint32_t>(idr[0].bytes.size())), std::vector<int>{test::kNalSps});
  EXPECT_EQ(test::NalTypes(idr[1].bytes.data(), static_cast<uint32_t>(idr[1].bytes.size())), std::vector<int>{test::kNalPps});
  EXPECT_EQ(test::NalTypes(idr[2].bytes.data(), static_cast<uint32_t>(idr[2].bytes.size())),
            (std::vector<int>{test::kNalSps, test::kNalPps, test::kNalIdr}));
  // The third packet is the first two followed by the slice, byte for byte.
  std::vector<uint8_t> head = idr[0].bytes;
  head.insert(head.end(), idr[1].bytes.begin(), idr[1].bytes.end());
  EXPECT_TRUE(std::equal(head.begin(), head.end(), idr[2].bytes.begin()));

  ASSERT_TRUE(Feed(1));
  EXPECT_EQ(Drain().size(), 1u);
  E2S_RequestKeyFrame();
  ASSERT_TRUE(Feed(2));
  EXPECT_EQ(Drain().size(), 3u);
}

TEST_F(EncoderFrontEndTest, UnusableEncoderReleasesFramesWithoutOutput) {
  struct Case {
    int kind;
    int bitrate;
    const char* library;
  } cases[] = {
      {kEncoderX264, 9'999, kOpenH264LibraryFileName},          // 0 kbit/s: x264 refuses to open
      {kEncoderOpenH264, 8'000'000, "libcastora-missing.so.0"},  // library gone since the settings load
  };
  for (const Case& c : cases) {
    SetOpenH264LibraryPath(c.library);
    DataPacketQueue frames(4);
    DataPacketQueue nals(4);
    g_settings.encoderKind = c.kind;
    E2S_PreInit_Encode264Stream(kWidth, kHeight, 30, c.bitrate, 0);
    EXPECT_FALSE(E2S_HasEncoder());
    E2S_BindQueues(&frames, &nals);
    E2S_Start_Encode264Stream();
    for (uint32_t f = 0; f < 6; ++f) {
      pattern_.Render(f, picture_.data());
      ASSERT_TRUE(test::WriteFrame(frames, picture_.data(), kWidth, kHeight, 0));  // would block if none were released
    }
    EXPECT_TRUE(test::DrainPackets(nals, std::chrono::milliseconds(200)).empty());
    E2S_Stop_Encode264Stream();
    E2S_BindQueues(nullptr, nullptr);  // the queues end with this pass
    EXPECT_EQ(E2S_NalPacketsCommitted(), 0u);
  }
}

TEST_F(EncoderFrontEndTest, HardwareEncoderKindUsesX264Here) {
  Start(kEncoderHwMft);
  EXPECT_EQ(E2S_ActiveEncoderKind(), kEncoderX264);
  ASSERT_TRUE(Feed(0));
  EXPECT_EQ(FirstTypes(Drain()).front(), test::kNalSps);
}

TEST_F(EncoderFrontEndTest, StopCompletesWhileTheNalQueueIsFull) {
  E2S_SetEveryFrameEncoded(true);  // four pictures fill the NAL queue only if none is passed over
  Start(kEncoderX264);
  for (uint32_t f = 0; f < 4; ++f) ASSERT_TRUE(Feed(f));  // nobody reads the NAL queue
  while (nals_->FilledCount() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto stopped = std::async(std::launch::async, [] { E2S_Stop_Encode264Stream(); });
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_FALSE(E2S_HasEncoder());  // closed by the thread as it ended
}

TEST_F(EncoderFrontEndTest, DecodedPictureMatchesThePattern) {
  for (int kind : {kEncoderX264, kEncoderOpenH264}) {
    Start(kind);
    test::H264Decoder decoder;
    ASSERT_TRUE(decoder.Ok());
    bool decoded = false;
    for (uint32_t f = 0; f < 5; ++f) {
      ASSERT_TRUE(Feed(f));
      decoded = false;
      for (const auto& p : Drain()) decoded = decoder.Decode(p.bytes.data(), static_cast<uint32_t>(p.bytes.size())) || decoded;
    }
    ASSERT_TRUE(decoded) << kind;
    ASSERT_EQ(decoder.width, kWidth);
    ASSERT_EQ(decoder.height, kHeight);
    ReferencePicture reference;
    ASSERT_TRUE(Reference(4, &reference));
    EXPECT_GT(test::PsnrDb(decoder.planes[0], decoder.strides[0], reference.y.data(), kWidth, kWidth, kHeight), 32.0)
        << kind;
    EXPECT_GT(test::PsnrDb(decoder.planes[1], decoder.strides[1], reference.u.data(), kWidth / 2, kWidth / 2,
                           kHeight / 2),
              32.0)
        << kind;
    E2S_Stop_Encode264Stream();
  }
}

// A screen larger than the stream: the encoder thread scales with the configured road,
// and the decoded picture is the scaled pattern (libswscale's bicubic one as reference).
TEST(EncoderFrontEndScaled, ScaledRunDecodesToTheScaledPatternWithEitherRoad) {
  constexpr int kScreenWidth = 1280, kScreenHeight = 768, kCode = 2;  // 480 x 360
  TestPatternGenerator pattern(kScreenWidth, kScreenHeight);
  std::vector<uint8_t> frame(static_cast<size_t>(kScreenWidth) * kScreenHeight * 4);
  for (ScaledConversion choice : {ScaledConversion::kOwnCubic, ScaledConversion::kLibswscaleBicubic}) {
    g_settings.encoderKind = kEncoderX264;
    E2S_SetScaledConversion(choice);
    DataPacketQueue frames(4), nals(4);
    const ScreenSize size = E2S_PreInit_Encode264Stream(kScreenWidth, kScreenHeight, 30, 8'000'000, kCode);
    ASSERT_EQ(size.width, 480);
    ASSERT_EQ(size.height, 360);
    E2S_BindQueues(&frames, &nals);
    E2S_Start_Encode264Stream();
    test::H264Decoder decoder;
    ASSERT_TRUE(decoder.Ok());
    bool decoded = false;
    for (uint32_t f = 0; f < 5; ++f) {
      pattern.Render(f, frame.data());
      ASSERT_TRUE(test::WriteFrame(frames, frame.data(), kScreenWidth, kScreenHeight, static_cast<int32_t>(f)));
      decoded = false;
      for (const auto& p : test::DrainPackets(nals, std::chrono::milliseconds(400))) {
        decoded = decoder.Decode(p.bytes.data(), static_cast<uint32_t>(p.bytes.size())) || decoded;
      }
    }
    E2S_Stop_Encode264Stream();
    E2S_BindQueues(nullptr, nullptr);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoder.width, size.width);
    ASSERT_EQ(decoder.height, size.height);

    PictureConverter reference;
    reference.SetScaledConversion(ScaledConversion::kLibswscaleBicubic);
    ASSERT_TRUE(reference.Prepare(kScreenWidth, kScreenHeight, size.width, size.height));
    std::vector<uint8_t> y(static_cast<size_t>(size.width) * size.height), u(y.size() / 4), v(y.size() / 4);
    I420Picture expected;
    expected.planes[0] = y.data();
    expected.planes[1] = u.data();
    expected.planes[2] = v.data();
    expected.strides[0] = size.width;
    expected.strides[1] = expected.strides[2] = size.width / 2;
    pattern.Render(4, frame.data());
    ASSERT_TRUE(reference.Convert(frame.data(), expected));
    const int cw = size.width / 2, ch = size.height / 2;
    EXPECT_GT(test::PsnrDb(decoder.planes[0], decoder.strides[0], y.data(), size.width, size.width, size.height), 32.0);
    EXPECT_GT(test::PsnrDb(decoder.planes[1], decoder.strides[1], u.data(), cw, cw, ch), 32.0);
    EXPECT_GT(test::PsnrDb(decoder.planes[2], decoder.strides[1], v.data(), cw, cw, ch), 32.0);
  }
  E2S_SetScaledConversion(ScaledConversion::kOwnCubic);
}

// Frames converted where they were captured (the encode-size picture in the packet) are
// encoded as they are, for an unscaled and a scaled run; the decoded picture is the one
// the encoder thread would have made of the raw frame.
TEST(EncoderFrontEndConverted, FramesConvertedAtCaptureAreEncodedAsTheyAre) {
  struct Case {
    int screenWidth, screenHeight, code, encodeWidth, encodeHeight;
  } cases[] = {
      {kWidth, kHeight, 0, kWidth, kHeight},  // unscaled
      {1280, 768, 2, 480, 360},               // scaled by the cubic converter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screenWidth);
    TestPatternGenerator pattern(c.screenWidth, c.screenHeight);
    std::vector<uint8_t> frame(static_cast<size_t>(c.screenWidth) * c.screenHeight * 4);
    CaptureSideConversion conversion;
    ASSERT_TRUE(conversion.Prepare(c.screenWidth, c.screenHeight, c.encodeWidth, c.encodeHeight,
                                   ScaledConversion::kOwnCubic));
    g_settings.encoderKind = kEncoderX264;
    DataPacketQueue frames(4), nals(4);
    const ScreenSize size = E2S_PreInit_Encode264Stream(c.screenWidth, c.screenHeight, 30, 8'000'000, c.code);
    ASSERT_EQ(size.width, c.encodeWidth);
    ASSERT_EQ(size.height, c.encodeHeight);
    E2S_BindQueues(&frames, &nals);
    E2S_Start_Encode264Stream();
    test::H264Decoder decoder;
    ASSERT_TRUE(decoder.Ok());
    bool decoded = false;
    for (uint32_t f = 0; f < 5; ++f) {
      pattern.Render(f, frame.data());
      DataPacket* packet = nullptr;
      frames.BeginWrite(&packet);
      ASSERT_NE(packet, nullptr);
      ASSERT_TRUE(conversion.ConvertInto(frame.data(), *packet));
      ASSERT_TRUE(HoldsConvertedFrame(*packet, c.encodeWidth, c.encodeHeight));
      frames.CommitWrite();
      decoded = false;
      for (const auto& p : test::DrainPackets(nals, std::chrono::milliseconds(400))) {
        decoded = decoder.Decode(p.bytes.data(), static_cast<uint32_t>(p.bytes.size())) || decoded;
      }
    }
    E2S_Stop_Encode264Stream();
    E2S_BindQueues(nullptr, nullptr);
    EXPECT_EQ(E2S_FramesTaken(), 5u);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoder.width, c.encodeWidth);
    ASSERT_EQ(decoder.height, c.encodeHeight);

    PictureConverter reference;
    ASSERT_TRUE(reference.Prepare(c.screenWidth, c.screenHeight, c.encodeWidth, c.encodeHeight));
    const int cw = c.encodeWidth / 2, ch = c.encodeHeight / 2;
    std::vector<uint8_t> y(static_cast<size_t>(c.encodeWidth) * c.encodeHeight), u(y.size() / 4), v(y.size() / 4);
    I420Picture expected;
    expected.planes[0] = y.data();
    expected.planes[1] = u.data();
    expected.planes[2] = v.data();
    expected.strides[0] = c.encodeWidth;
    expected.strides[1] = expected.strides[2] = cw;
    pattern.Render(4, frame.data());
    ASSERT_TRUE(reference.Convert(frame.data(), expected));
    EXPECT_GT(test::PsnrDb(decoder.planes[0], decoder.strides[0], y.data(), c.encodeWidth, c.encodeWidth,
                           c.encodeHeight),
              32.0);
    EXPECT_GT(test::PsnrDb(decoder.planes[1], decoder.strides[1], u.data(), cw, cw, ch), 32.0);
    EXPECT_GT(test::PsnrDb(decoder.planes[2], decoder.strides[1], v.data(), cw, cw, ch), 32.0);
  }
}

// A packet's payload is a converted picture only with its own size and exactly its
// length: a raw frame of the same size, and a converted one of another size, are not.
TEST(ConvertedFrame, LengthAndSizeTellConvertedFromRawFrames) {
  struct Case {
    int width, height;
    uint32_t length;
    bool converted;
  } cases[] = {
      {1920, 1080, 1920u * 1080u * 3u / 2u, true},
      {1366, 768, 1366u * 768u + 2u * 683u * 384u, true},
      {1, 1, 3u, true},  // odd sizes: chroma rounded up
      {481, 361, 481u * 361u + 2u * 241u * 181u, true},
      {1920, 1080, 1920u * 1080u * 4u, false},  // the raw frame
      {1, 1, 4u, false},
      {1920, 1080, 1920u * 1080u * 3u / 2u - 1u, false},
  };
  std::vector<uint8_t> storage(16);
  for (const Case& c : cases) {
    DataPacket packet;
    packet.data = storage.data();
    packet.param1 = c.width;
    packet.param2 = c.height;
    packet.length = c.length;
    EXPECT_EQ(HoldsConvertedFrame(packet, c.width, c.height), c.converted) << c.width << "x" << c.height;
    EXPECT_FALSE(HoldsConvertedFrame(packet, c.width + 2, c.height));
  }
  EXPECT_EQ(ConvertedFrameBytes(481, 361), 481u * 361u + 2u * 241u * 181u);
}

TEST(OpenH264Encoder, IntraPeriodAndSourceTimestamps) {
  SEncParamExt param{};
  FillOpenH264Params(param, 640, 360, 20, 8'000'000);
  EXPECT_EQ(param.uiIntraPeriod, 100u);
  FillOpenH264Params(param, 640, 360, 60, 8'000'000);
  EXPECT_EQ(param.uiIntraPeriod, 300u);
  EXPECT_EQ(param.iTargetBitrate, 8'000'000);
  FillOpenH264Params(param, 640, 360, 0, 8'000'000);  // no frame rate: still a sane block
  EXPECT_GT(param.fMaxFrameRate, 0.0f);

  OpenH264Encoder encoder;
  ASSERT_TRUE(encoder.Open(kWidth, kHeight, 20, 2'000'000));
  std::vector<uint8_t> planes(kWidth * kHeight * 3 / 2, 128);
  I420Picture picture;
  picture.planes[0] = planes.data();
  picture.planes[1] = planes.data() + kWidth * kHeight;
  picture.planes[2] = planes.data() + kWidth * kHeight * 5 / 4;
  picture.strides[0] = kWidth;
  picture.strides[1] = picture.strides[2] = kWidth / 2;
  for (long long expected = 0; expected < 3; ++expected) {
    planes[static_cast<size_t>(expected) * 100] ^= 0xFF;  // a change, so no picture is skipped
    ASSERT_GT(encoder.Encode(picture).size, 0u);
    EXPECT_EQ(encoder.LastSourceTimestamp(), expected);
  }
}

}  // namespace
}  // namespace castora
