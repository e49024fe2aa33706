/*
 * Moves packets in and out of a DataPacketQueue for the tests and measures what was encoded. Raw
 * frames go in through WriteFrame; packets come out through ReadPackets or DrainPackets, which
 * poll with WaitFilled and copy with TakeOne, so their results do not depend on the queue
 * afterwards. NalTypes classifies the copied bytes, H264Decoder turns them into planes, and PsnrDb
 * compares two planes.
 */
#include "capture_test_support.h"

#include <wels/codec_api.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "platform/openh264_library.h"
#include "platform/shared_library.h"

namespace castora::test {

std::vector<int> NalTypes(const uint8_t* data, uint32_t size) {
  std::vector<int> types;
  for (uint32_t i = 0; i + 3 < size; ++i) {
    // A four-byte start code 00 00 00 01 matches one byte later, at its last three bytes. The low
    // five bits of the next byte are the type: 0x67 gives 7, an SPS.
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      types.push_back(data[i + 3] & 0x1F);
      i += 3;
    }
  }
  return types;
}

int FirstNalType(const uint8_t* data, uint32_t size) {
  const std::vector<int> types = NalTypes(data, size);
  return types.empty() ? -1 : types.front();
}

static bool WaitFilled(DataPacketQueue& queue, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (queue.FilledCount() == 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

static bool TakeOne(DataPacketQueue& queue, std::vector<Packet>& out) {
  DataPacket* packet = nullptr;
  queue.BeginRead(&packet);
  if (!packet) return false;
  // The bytes are copied before EndRead, which hands the packet's buffer back to the queue.
  out.push_back(Packet{std::vector<uint8_t>(packet->data, packet->data + packet->length), packet->timestamp});
  queue.EndRead();
  return true;
}

std::vector<Packet> ReadPackets(DataPacketQueue& queue, size_t count, std::chrono::milliseconds wait) {
  std::vector<Packet> out;
  // The count is tested first, so no wait follows the last packet wanted. A timeout returns what
  // has arrived so far.
  while (out.size() < count && WaitFilled(queue, wait) && TakeOne(queue, out)) {
  }
  return out;
}

std::vector<Packet> DrainPackets(DataPacketQueue& queue, std::chrono::milliseconds quiet) {
  std::vector<Packet> out;
  // Each call ends with a full quiet period of waiting, even when the packets came at once.
  while (WaitFilled(queue, quiet) && TakeOne(queue, out)) {
  }
  return out;
}

bool WriteFrame(DataPacketQueue& queue, const uint8_t* bgra, int width, int height, int32_t timestamp) {
  DataPacket* packet = nullptr;
  queue.BeginWrite(&packet);
  if (!packet) return false;
  const uint32_t bytes = static_cast<uint32_t>(width) * height * 4;
  if (!packet->Reserve(bytes)) {
    // The packet from BeginWrite must be given back even though nothing was written.
    queue.CancelWrite();
    return false;
  }
  std::memcpy(packet->data, bgra, bytes);
  packet->length = bytes;
  packet->param1 = width;
  packet->param2 = height;
  packet->timestamp = timestamp;
  queue.CommitWrite();
  return true;
}

double PsnrDb(const uint8_t* a, int strideA, const uint8_t* b, int strideB, int width, int height) {
  double sum = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double d = static_cast<double>(a[y * strideA + x]) - b[y * strideB + x];
      sum += d * d;
    }
  }
  const double mse = sum / (static_cast<double>(width) * height);
  // Equal planes would divide by zero, so they score 99. A mean squared error of 1 gives about
  // 48.1 dB.
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

H264Decoder::H264Decoder() {
  void* library = LoadSharedLibrary(OpenH264LibraryPath());
  if (!library) return;
  auto create = reinterpret_cast<long (*)(ISVCDecoder**)>(SharedLibrarySymbol(library, "WelsCreateDecoder"));
  auto destroy = reinterpret_cast<void (*)(ISVCDecoder*)>(SharedLibrarySymbol(library, "WelsDestroyDecoder"));
  ISVCDecoder* decoder = nullptr;
  // Any failure up to here leaves decoder_ null: Ok is then false, and Decode and the destructor
  // do nothing.
  if (!create || !destroy || create(&decoder) != 0 || !decoder) return;
  SDecodingParam param;
  std::memset(&param, 0, sizeof param);
  param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
  decoder->Initialize(&param);
  decoder_ = decoder;
  destroy_ = reinterpret_cast<void (*)(void*)>(destroy);
}

H264Decoder::~H264Decoder() {
  if (!decoder_) return;
  static_cast<ISVCDecoder*>(decoder_)->Uninitialize();
  destroy_(decoder_);
}

bool H264Decoder::Decode(const uint8_t* data, uint32_t size) {
  if (!decoder_) return false;
  unsigned char* out[3] = {nullptr, nullptr, nullptr};
  SBufferInfo info;
  std::memset(&info, 0, sizeof info);
  const DECODING_STATE state =
      static_cast<ISVCDecoder*>(decoder_)->DecodeFrameNoDelay(data, static_cast<int>(size), out, &info);
  // A buffer with only parameter sets yields no picture, so false is not always an error. The
  // members then keep their earlier values.
  if (state != dsErrorFree || info.iBufferStatus != 1) return false;
  width = info.UsrData.sSystemBuffer.iWidth;
  height = info.UsrData.sSystemBuffer.iHeight;
  strides[0] = info.UsrData.sSystemBuffer.iStride[0];
  strides[1] = info.UsrData.sSystemBuffer.iStride[1];
  // These are pointers into the decoder's own memory, so read them before the next Decode.
  for (int k = 0; k < 3; ++k) planes[k] = out[k];
  return true;
}

}  // namespace castora::test
