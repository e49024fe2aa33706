/*
 * Synthesises a moving picture and a sine tone, encodes them in memory with x264 and LAME, and
 * cuts the output into one byte vector per video picture or audio frame. The two functions share
 * no state, and each opens and closes its own encoder. Video needs no cutting, since x264 hands
 * back one picture per call, while LAME returns bytes in arbitrary portions, so the audio is
 * gathered into one stream first and then split by its frame headers.
 */
#include "tests/session/test_media.h"

#include <lame/lame.h>
#include <x264.h>

#include <cmath>
#include <cstring>

namespace castora::testing {

std::vector<Bytes> EncodeH264(int count, int width, int height) {
  x264_param_t param;
  x264_param_default_preset(&param, "ultrafast", "zerolatency");
  param.i_width = width;
  param.i_height = height;
  param.i_csp = X264_CSP_I420;
  param.i_threads = 1;
  param.i_fps_num = 30;
  param.i_fps_den = 1;
  // Puts the parameter sets in front of each key frame, so the stream can be decoded without
  // separate headers.
  param.b_repeat_headers = 1;
  param.b_annexb = 1;
  x264_param_apply_profile(&param, "baseline");
  x264_t* encoder = x264_encoder_open(&param);
  std::vector<Bytes> out;
  if (!encoder) return out;
  x264_picture_t picture, encoded;
  x264_picture_alloc(&picture, X264_CSP_I420, width, height);
  for (int i = 0; i < count; ++i) {
    // The sum wraps at 256 and shifts by 8 per picture: pixel (250, 0) is 250 in picture 0 and 2
    // in picture 1.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) picture.img.plane[0][y * picture.img.i_stride[0] + x] = static_cast<uint8_t>(x + y + i * 8);
    std::memset(picture.img.plane[1], 90, static_cast<size_t>(picture.img.i_stride[1]) * height / 2);
    std::memset(picture.img.plane[2], 160, static_cast<size_t>(picture.img.i_stride[2]) * height / 2);
    picture.i_pts = i;
    x264_nal_t* nals = nullptr;
    int nalCount = 0;
    int size = x264_encoder_encode(encoder, &nals, &nalCount, &picture, &encoded);
    // x264 lays the payloads of one call end to end, so the first pointer and the total size cover
    // every NAL unit of the picture.
    if (size > 0) out.emplace_back(nals[0].p_payload, nals[0].p_payload + size);
  }
  while (x264_encoder_delayed_frames(encoder) > 0) {
    x264_nal_t* nals = nullptr;
    int nalCount = 0;
    int size = x264_encoder_encode(encoder, &nals, &nalCount, nullptr, &encoded);
    if (size <= 0) break;
    out.emplace_back(nals[0].p_payload, nals[0].p_payload + size);
  }
  x264_picture_clean(&picture);
  x264_encoder_close(encoder);
  return out;
}

std::vector<Bytes> EncodeMp3Frames(int count) {
  lame_t lame = lame_init();
  lame_set_in_samplerate(lame, 44100);
  lame_set_num_channels(lame, 2);
  lame_set_brate(lame, 128);
  lame_set_quality(lame, 7);
  // Without this LAME would put an information frame, which carries no sound, ahead of the audio.
  lame_set_bWriteVbrTag(lame, 0);
  lame_init_params(lame);
  constexpr int kSamples = 1152;
  std::vector<short> left(kSamples), right(kSamples);
  std::vector<unsigned char> stream;
  unsigned char buffer[16384];
  // LAME holds samples back, so four extra frames are fed in.
  for (int f = 0; f < count + 4; ++f) {
    for (int i = 0; i < kSamples; ++i) {
      left[i] = right[i] = static_cast<short>(8000 * std::sin((f * kSamples + i) * 2 * M_PI * 440 / 44100));
    }
    int n = lame_encode_buffer(lame, left.data(), right.data(), kSamples, buffer, sizeof buffer);
    if (n > 0) stream.insert(stream.end(), buffer, buffer + n);
  }
  int n = lame_encode_flush(lame, buffer, sizeof buffer);
  if (n > 0) stream.insert(stream.end(), buffer, buffer + n);
  lame_close(lame);

  // Split the stream at frame headers (MPEG-1 layer III: 144 * bitrate / rate + padding).
  static const int kBitrates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  std::vector<Bytes> frames;
  size_t i = 0;
  while (i + 4 <= stream.size() && static_cast<int>(frames.size()) < count) {
    if (stream[i] != 0xFF || (stream[i + 1] & 0xE0) != 0xE0) {
      ++i;
      continue;
    }
    int bitrate = kBitrates[stream[i + 2] >> 4];
    int padding = (stream[i + 2] >> 1) & 1;
    if (bitrate == 0) {
      ++i;
      continue;
    }
    // At 128 kbit/s this gives 417 bytes, or 418 with padding.
    size_t length = static_cast<size_t>(144 * bitrate * 1000 / 44100 + padding);
    // A frame cut short by the end of the stream is left out, so fewer than count may come back.
    if (i + length > stream.size()) break;
    frames.emplace_back(stream.begin() + static_cast<long>(i), stream.begin() + static_cast<long>(i + length));
    i += length;
  }
  return frames;
}

}  // namespace castora::testing
