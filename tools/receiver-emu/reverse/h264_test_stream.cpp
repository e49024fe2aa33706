/*
 * Draws the test pattern picture by picture and compresses each one with x264 into a single run of
 * bytes. EncodeNext yields nothing until Open has succeeded. The frame counter both picks the
 * picture to draw and serves as its timestamp. Opening again drops the earlier encoder and
 * restarts the counter, so one object can pass through several picture sizes.
 */
#include "tools/receiver-emu/reverse/h264_test_stream.h"

#include <x264.h>

#include <cstring>

namespace castora::emu {

struct H264TestStream::Impl {
  x264_t* encoder = nullptr;
  x264_param_t param{};
};

H264TestStream::H264TestStream() : impl_(std::make_unique<Impl>()) {}

H264TestStream::~H264TestStream() { Close(); }

bool H264TestStream::Open(int width, int height, int fps, int keyInterval) {
  Close();
  // The last bit of width | height is set when either is odd, so 1280x721 is refused: the chroma
  // planes are half size both ways.
  if (width <= 0 || height <= 0 || (width | height) & 1 || fps <= 0) return false;
  x264_param_t& p = impl_->param;
  if (x264_param_default_preset(&p, "ultrafast", "zerolatency") < 0) return false;
  p.i_width = width;
  p.i_height = height;
  p.i_csp = X264_CSP_I420;
  p.i_fps_num = static_cast<uint32_t>(fps);
  p.i_fps_den = 1;
  p.i_keyint_max = keyInterval;
  // Parameter sets go out with each key frame, so a decoder can start at any of them.
  p.b_repeat_headers = 1;
  p.b_annexb = 1;
  p.i_threads = 1;
  p.i_log_level = X264_LOG_NONE;
  p.rc.i_rc_method = X264_RC_CRF;
  p.rc.f_rf_constant = 20;
  if (x264_param_apply_profile(&p, "baseline") < 0) return false;
  impl_->encoder = x264_encoder_open(&p);
  if (!impl_->encoder) return false;
  width_ = width;
  height_ = height;
  frame_ = 0;
  return true;
}

void H264TestStream::Close() {
  if (impl_->encoder) x264_encoder_close(impl_->encoder);
  impl_->encoder = nullptr;
}

bool H264TestStream::EncodeNext(std::vector<uint8_t>* unit) {
  unit->clear();
  if (!impl_->encoder) return false;
  DrawPattern(&picture_, width_, height_, frame_);
  x264_picture_t in;
  x264_picture_init(&in);
  in.img.i_csp = X264_CSP_I420;
  in.img.i_plane = 3;
  in.img.plane[0] = picture_.y.data();
  in.img.plane[1] = picture_.u.data();
  in.img.plane[2] = picture_.v.data();
  in.img.i_stride[0] = width_;
  in.img.i_stride[1] = width_ / 2;
  in.img.i_stride[2] = width_ / 2;
  in.i_pts = frame_;
  x264_picture_t out;
  x264_nal_t* nals = nullptr;
  int count = 0;
  int bytes = x264_encoder_encode(impl_->encoder, &nals, &count, &in, &out);
  if (bytes < 0) return false;
  ++frame_;
  // x264 places the payloads of one picture's NAL units back to back, so copying from the first
  // payload takes them all.
  if (bytes > 0 && nals) unit->assign(nals[0].p_payload, nals[0].p_payload + bytes);
  return true;
}

}  // namespace castora::emu
