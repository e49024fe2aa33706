// The hardware encoder's open, event loop and close, against the system's Media
// Foundation: with no hardware encoder (as under Wine) and with the tests' own
// asynchronous transform registered for this process.
#include <gtest/gtest.h>

#include "capture/win/mf/hw_mft.h"
// After mfapi.h.
#include <mferror.h>
#include <mfreadwrite.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <future>
#include <string>
#include <vector>

#include "async_x264_transform.h"
#include "platform/hardware_h264_encoder.h"
#include "tests/capture/capture_test_support.h"

namespace castora {
namespace {

using test::AsyncX264Transform;
using test::LocalEncoderRegistration;
using test::TransformScript;

constexpr int kWidth = 176;
constexpr int kHeight = 144;
constexpr int kFrameRate = 30;
constexpr int kBitrate = 2'000'000;
constexpr HwMftWaitLimits kPatient{60'000, 60'000};

std::vector<int> NalTypes(const std::vector<uint8_t>& bytes) {
  return test::NalTypes(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// An I420 picture with rows longer than the picture (the encoder must follow the
// strides) and a pattern that tells luma, the two chroma planes and the frame apart.
struct Picture {
  explicit Picture(int seed) {
    for (int k = 0; k < 3; ++k) {
      const int width = k == 0 ? kWidth : kWidth / 2;
      const int height = k == 0 ? kHeight : kHeight / 2;
      strides[k] = width + 24;
      planes[k].assign(static_cast<size_t>(strides[k]) * height, 0xee);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          planes[k][static_cast<size_t>(y) * strides[k] + x] = static_cast<uint8_t>(seed * 11 + k * 70 + x * (k + 1) + y * 3);
        }
      }
    }
    for (int k = 0; k < 3; ++k) {
      view.planes[k] = planes[k].data();
      view.strides[k] = strides[k];
    }
    view.width = kWidth;
    view.height = kHeight;
    // The run's clock past the 429 s at which a 32-bit count of 100-ns units wraps.
    times.timestamp = 500'000 + seed * 33;
    times.captureStartTod = 40'000'000 + static_cast<uint32_t>(seed) * 33;
    times.captureEndTod = times.captureStartTod + 7;
  }
  // The picture as one NV12 frame: luma rows, then U and V interleaved.
  std::vector<uint8_t> Nv12() const {
    std::vector<uint8_t> out;
    for (int y = 0; y < kHeight; ++y) {
      out.insert(out.end(), planes[0].begin() + y * strides[0], planes[0].begin() + y * strides[0] + kWidth);
    }
    for (int y = 0; y < kHeight / 2; ++y) {
      for (int x = 0; x < kWidth / 2; ++x) {
        out.push_back(planes[1][static_cast<size_t>(y) * strides[1] + x]);
        out.push_back(planes[2][static_cast<size_t>(y) * strides[2] + x]);
      }
    }
    return out;
  }
  std::vector<uint8_t> planes[3];
  int strides[3] = {0, 0, 0};
  I420Picture view;
  FrameTimes times;
};

struct Packet {
  std::vector<uint8_t> bytes;
  int32_t timestamp;
  uint32_t captureStartTod;
  uint32_t captureEndTod;
};

// Every packet already in the queue (the encoder has drained when this is called).
std::vector<Packet> TakeAll(DataPacketQueue& queue) {
  std::vector<Packet> packets;
  while (queue.FilledCount() > 0) {
    DataPacket* packet = nullptr;
    queue.BeginRead(&packet);
    if (!packet) break;
    packets.push_back(Packet{std::vector<uint8_t>(packet->data, packet->data + packet->length), packet->timestamp,
                             packet->captureStartTod, packet->captureEndTod});
    queue.EndRead();
  }
  return packets;
}

bool LogHas(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// Index of the first line, log size when absent.
size_t Position(const std::vector<std::string>& log, const std::string& line) {
  return static_cast<size_t>(std::find(log.begin(), log.end(), line) - log.begin());
}

class HwMftTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    hwMFT_SetWaitLimits(kPatient);
    ForgetHardwareEncoderProbe();  // each test asks the system afresh
  }
  void TearDown() override {
    hwMFT_CloseEncoder();
    hwMFT_SetWaitLimits(HwMftWaitLimits{});
    if (transform_) transform_->Release();
    registration_.reset();
    CoUninitialize();
  }
  // Registers the tests' transform and opens the encoder on it.
  void OpenOnLocalTransform(const TransformScript& script = {}, HwMftWaitLimits limits = kPatient) {
    registration_.reset();  // one registration of the class at a time
    registration_ = std::make_unique<LocalEncoderRegistration>(script);
    ASSERT_TRUE(registration_->Registered());
    hwMFT_SetWaitLimits(limits);
    ASSERT_TRUE(hwMFT_InithwMFTEncoder(kWidth, kHeight, kFrameRate, kBitrate));
    transform_ = registration_->LastTransform();
    ASSERT_NE(transform_, nullptr);
  }

  std::unique_ptr<LocalEncoderRegistration> registration_;
  AsyncX264Transform* transform_ = nullptr;
  DataPacketQueue nals_{4};
};

TEST_F(HwMftTest, NoHardwareEncoderOnThisSystem) {
  // Wine's Media Foundation offers no H.264 encoder transform at all.
  EXPECT_FALSE(HardwareH264EncoderPresent());
  EXPECT_FALSE(hwMFT_InithwMFTEncoder(kWidth, kHeight, kFrameRate, kBitrate));
  Picture picture(0);
  hwMFT_StartStream(&nals_);
  hwMFT_EncodeFrame(picture.view, picture.times);  // nothing open: returns at once
  EXPECT_EQ(nals_.FilledCount(), 0u);
}

TEST_F(HwMftTest, LocalTransformIsFoundUnlockedFirstAndGivenTheStreamFormats) {
  OpenOnLocalTransform();
  EXPECT_TRUE(HardwareH264EncoderPresent());
  const std::vector<std::string> log = transform_->Log();
  // Nothing was asked of the transform before the unlock; the output type came first.
  for (const std::string& line : log) EXPECT_EQ(line.rfind("locked", 0), std::string::npos) << line;
  ASSERT_LT(Position(log, "SetInputType"), log.size());
  EXPECT_LT(Position(log, "SetOutputType"), Position(log, "SetInputType"));
  // The low-latency and real-time switches of the codec interface, real time twice.
  std::vector<std::string> codec;
  std::copy_if(log.begin(), log.end(), std::back_inserter(codec),
               [](const std::string& line) { return line.rfind("codec ", 0) == 0; });
  // Then a group of pictures of five seconds, as the OpenH264 encoder's.
  EXPECT_EQ(codec, (std::vector<std::string>{"codec AVLowLatencyMode=true", "codec AVEncCommonRealTime=true",
                                             "codec AVEncCommonLowLatency=true", "codec AVEncCommonRealTime=true",
                                             "codec AVEncMPVGOPSize=150"}));

  IMFAttributes* attributes = transform_->Attributes();
  for (const GUID& key : {MF_TRANSFORM_ASYNC_UNLOCK, MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, MF_LOW_LATENCY}) {
    UINT32 value = 0;
    EXPECT_TRUE(SUCCEEDED(attributes->GetUINT32(key, &value)) && value == 1);
  }
  attributes->Release();

  struct Expected {
    const char* name;
    const GUID* key;
    UINT64 value;
    bool wide;  // a 64-bit pair (frame rate, frame size)
  };
  const UINT64 rate = (UINT64{kFrameRate} << 32) | 1;
  const UINT64 size = (UINT64{kWidth} << 32) | kHeight;
  const std::vector<Expected> output = {{"bitrate", &MF_MT_AVG_BITRATE, kBitrate, false},
                                        {"interlace", &MF_MT_INTERLACE_MODE, 2, false},
                                        {"profile", &MF_MT_MPEG2_PROFILE, 66, false},
                                        {"rate", &MF_MT_FRAME_RATE, rate, true},
                                        {"size", &MF_MT_FRAME_SIZE, size, true}};
  const std::vector<Expected> input = {{"interlace", &MF_MT_INTERLACE_MODE, 2, false},
                                       {"rate", &MF_MT_FRAME_RATE, rate, true},
                                       {"size", &MF_MT_FRAME_SIZE, size, true}};
  struct Type {
    IMFMediaType* type;
    const GUID* subtype;
    const std::vector<Expected>* values;
  };
  for (const Type& t : {Type{transform_->OutputType(), &MFVideoFormat_H264, &output},
                        Type{transform_->InputType(), &MFVideoFormat_NV12, &input}}) {
    ASSERT_NE(t.type, nullptr);
    GUID major{};
    GUID subtype{};
    t.type->GetGUID(MF_MT_MAJOR_TYPE, &major);
    t.type->GetGUID(MF_MT_SUBTYPE, &subtype);
    EXPECT_TRUE(major == MFMediaType_Video);
    EXPECT_TRUE(subtype == *t.subtype);
    for (const Expected& e : *t.values) {
      UINT64 value = 0;
      if (e.wide) {
        EXPECT_TRUE(SUCCEEDED(t.type->GetUINT64(*e.key, &value))) << e.name;
      } else {
        UINT32 narrow = 0;
        EXPECT_TRUE(SUCCEEDED(t.type->GetUINT32(*e.key, &narrow))) << e.name;
        value = narrow;
      }
      EXPECT_EQ(value, e.value) << e.name;
    }
    t.type->Release();
  }
}

TEST_F(HwMftTest, EachPictureIsOneSampleInAndOnePacketOut) {
  OpenOnLocalTransform();
  hwMFT_StartStream(&nals_);
  const Picture pictures[] = {Picture(1), Picture(2), Picture(3)};
  for (const Picture& p : pictures) hwMFT_EncodeFrame(p.view, p.times);
  EXPECT_EQ(transform_->InputsTaken(), 3u);  // each encode returned once its picture was taken
  EXPECT_EQ(transform_->FirstInputFrame(), pictures[0].Nv12());
  hwMFT_CloseEncoder();

  const std::vector<Packet> packets = TakeAll(nals_);
  ASSERT_EQ(packets.size(), 3u);
  // The first sample carries the parameter sets and the IDR slice, all in one packet.
  const std::vector<int> first = NalTypes(packets[0].bytes);
  for (int type : {test::kNalSps, test::kNalPps, test::kNalIdr}) EXPECT_NE(std::find(first.begin(), first.end(), type), first.end()) << type;
  EXPECT_EQ(first.front(), test::kNalSps);
  for (size_t i = 0; i < packets.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(NalTypes(packets[i].bytes), std::vector<int>{test::kNalSlice}) << i;
    }
    // The packets carry the run's clock and capture times of their pictures' frames, as
    // the software encoders' do (the transform's own 100-ns sample clock stays inside).
    EXPECT_EQ(packets[i].timestamp, pictures[i].times.timestamp) << i;
    EXPECT_EQ(packets[i].captureStartTod, pictures[i].times.captureStartTod) << i;
    EXPECT_EQ(packets[i].captureEndTod, pictures[i].times.captureEndTod) << i;
  }

  const std::vector<std::string> log = transform_->Log();
  const std::vector<std::string> order = {"start 5", "input 5 t=0 d=333333", "input 5 t=333333 d=333333",
                                          "input 5 t=666666 d=333333", "end 5", "drain 5", "flush 5"};
  size_t previous = 0;
  for (const std::string& line : order) {
    const size_t at = Position(log, line);
    ASSERT_LT(at, log.size()) << line;
    EXPECT_GE(at, previous) << line;
    previous = at;
  }
}

TEST_F(HwMftTest, BitrateChangesDuringTheRunReachTheTransform) {
  OpenOnLocalTransform();
  hwMFT_StartStream(&nals_);
  Picture picture(1);
  hwMFT_EncodeFrame(picture.view, picture.times);
  hwMFT_SetBitrate(750'000);
  hwMFT_SetBitrate(0);  // no rate: ignored
  EXPECT_TRUE(LogHas(transform_->Log(), "codec AVEncCommonMeanBitRate=750000"));
  EXPECT_FALSE(LogHas(transform_->Log(), "codec AVEncCommonMeanBitRate=0"));
}

TEST_F(HwMftTest, EmptySamplesAndFormatChangesGiveNoPacket) {
  struct Case {
    const char* name;
    TransformScript script;
    const char* logged;
  };
  TransformScript empty;
  empty.emptyFirstOutput = true;
  TransformScript change;
  change.streamChangeFirst = true;
  for (const Case& c : {Case{"empty sample", empty, nullptr}, Case{"format change", change, "stream change"}}) {
    SCOPED_TRACE(c.name);
    DataPacketQueue nals(4);
    OpenOnLocalTransform(c.script);
    hwMFT_StartStream(&nals);
    const Picture pictures[] = {Picture(1), Picture(2)};
    for (const Picture& p : pictures) hwMFT_EncodeFrame(p.view, p.times);
    hwMFT_CloseEncoder();
    const std::vector<Packet> packets = TakeAll(nals);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(NalTypes(packets[0].bytes).front(), test::kNalSps);
    if (c.logged) {
      // The encoder took the transform's new output type, and the held output came after.
      const std::vector<std::string> log = transform_->Log();
      const size_t changed = Position(log, c.logged);
      ASSERT_LT(changed, log.size());
      EXPECT_NE(std::find(log.begin() + static_cast<std::ptrdiff_t>(changed), log.end(), "SetOutputType"), log.end());
    }
    transform_->Release();
    transform_ = nullptr;
  }
}

TEST_F(HwMftTest, PictureWaitsForTheTransformsInputRequest) {
  TransformScript script;
  script.holdInputRequests = true;
  OpenOnLocalTransform(script);
  hwMFT_StartStream(&nals_);
  Picture picture(4);
  auto encode = std::async(std::launch::async, [&] { hwMFT_EncodeFrame(picture.view, picture.times); });
  EXPECT_EQ(encode.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(transform_->InputsTaken(), 0u);
  transform_->ReleaseInputRequest();
  ASSERT_EQ(encode.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(transform_->InputsTaken(), 1u);
  EXPECT_EQ(transform_->FirstInputFrame(), picture.Nv12());
}

TEST_F(HwMftTest, FailedEventEndsTheLoopAndReleasesTheWaitingEncode) {
  TransformScript script;
  script.holdInputRequests = true;
  OpenOnLocalTransform(script);
  hwMFT_StartStream(&nals_);
  Picture picture(5);
  auto encode = std::async(std::launch::async, [&] { hwMFT_EncodeFrame(picture.view, picture.times); });
  transform_->SendEvent(MEError, E_FAIL);
  ASSERT_EQ(encode.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(hwMFT_EventLoopEnded());
  // Later pictures are not handed over at all; closing does not wait for a drain.
  auto later = std::async(std::launch::async, [&] {
    hwMFT_EncodeFrame(picture.view, picture.times);
    hwMFT_CloseEncoder();
  });
  ASSERT_EQ(later.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(transform_->InputsTaken(), 0u);
  EXPECT_FALSE(LogHas(transform_->Log(), "drain 5"));
}

TEST_F(HwMftTest, ErrorEventWithSuccessStatusReleasesTheEncodeAndTheLoopGoesOn) {
  TransformScript script;
  script.holdInputRequests = true;
  OpenOnLocalTransform(script);
  hwMFT_StartStream(&nals_);
  Picture withdrawn(9);
  auto encode = std::async(std::launch::async, [&] { hwMFT_EncodeFrame(withdrawn.view, withdrawn.times); });
  transform_->SendEvent(MEError, S_OK);
  ASSERT_EQ(encode.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(hwMFT_EventLoopEnded());
  EXPECT_EQ(transform_->InputsTaken(), 0u);
  // The next request is served by the next picture.
  transform_->ReleaseInputRequest();
  Picture next(10);
  hwMFT_EncodeFrame(next.view, next.times);
  ASSERT_EQ(transform_->InputsTaken(), 1u);
  EXPECT_EQ(transform_->FirstInputFrame(), next.Nv12());
}

TEST_F(HwMftTest, PictureNotTakenInTimeIsWithdrawn) {
  TransformScript script;
  script.holdInputRequests = true;
  OpenOnLocalTransform(script, HwMftWaitLimits{100, 60'000});
  hwMFT_StartStream(&nals_);
  Picture dropped(6);
  hwMFT_EncodeFrame(dropped.view, dropped.times);  // no input request within the limit
  EXPECT_EQ(transform_->InputsTaken(), 0u);
  transform_->ReleaseInputRequest();
  // The request is served by the next picture, never by the withdrawn one.
  Picture next(7);
  for (int attempt = 0; attempt < 100 && transform_->InputsTaken() == 0; ++attempt) hwMFT_EncodeFrame(next.view, next.times);
  ASSERT_EQ(transform_->InputsTaken(), 1u);
  EXPECT_EQ(transform_->FirstInputFrame(), next.Nv12());
  EXPECT_TRUE(LogHas(transform_->Log(), "input 5 t=0 d=333333"));
}

TEST_F(HwMftTest, CloseEndsWithATransformThatNeverDrains) {
  TransformScript script;
  script.neverDrain = true;
  OpenOnLocalTransform(script, HwMftWaitLimits{60'000, 200});
  hwMFT_StartStream(&nals_);
  Picture picture(8);
  hwMFT_EncodeFrame(picture.view, picture.times);
  auto close = std::async(std::launch::async, [] { hwMFT_CloseEncoder(); });
  ASSERT_EQ(close.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const std::vector<std::string> log = transform_->Log();
  EXPECT_TRUE(LogHas(log, "drain 5"));
  EXPECT_FALSE(LogHas(log, "flush 5"));
}

}  // namespace
}  // namespace castora
