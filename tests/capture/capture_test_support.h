#pragma once
// Helpers of the capture tests: NAL parsing, reading a queue with a deadline, PSNR and
// an H.264 decoder.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "session/data_packet_queue.h"

namespace castora::test {

// NAL unit types the capture tests look for.
constexpr int kNalSlice = 1;
constexpr int kNalIdr = 5;
constexpr int kNalSps = 7;
constexpr int kNalPps = 8;

// The type of the first NAL unit in an Annex B buffer (-1 without a start code).
int FirstNalType(const uint8_t* data, uint32_t size);
// Every NAL unit type of an Annex B buffer in order.
std::vector<int> NalTypes(const uint8_t* data, uint32_t size);

struct Packet {
  std::vector<uint8_t> bytes;
  int32_t timestamp = 0;
};

// Takes up to count packets, waiting at most the deadline for each.
std::vector<Packet> ReadPackets(DataPacketQueue& queue, size_t count,
                                std::chrono::milliseconds wait = std::chrono::seconds(10));
// Takes every packet that arrives until none came for the quiet time.
std::vector<Packet> DrainPackets(DataPacketQueue& queue, std::chrono::milliseconds quiet);
// Writes one raw BGRA frame into the queue.
bool WriteFrame(DataPacketQueue& queue, const uint8_t* bgra, int width, int height, int32_t timestamp);

double PsnrDb(const uint8_t* a, int strideA, const uint8_t* b, int strideB, int width, int height);

// OpenH264's decoder, loaded the way the program loads the library.
class H264Decoder {
 public:
  H264Decoder();
  ~H264Decoder();
  bool Ok() const { return decoder_ != nullptr; }
  // Feeds one Annex B buffer; true when a picture came out (then Y/U/V are set).
  bool Decode(const uint8_t* data, uint32_t size);
  int width = 0;
  int height = 0;
  const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  int strides[2] = {0, 0};

 private:
  void* decoder_ = nullptr;
  void (*destroy_)(void*) = nullptr;
};

}  // namespace castora::test
