/*
 * Wraps one x264 handle and passes its units through H264RepeatPictures, so that encoded and
 * repeated pictures form one stream. After a successful Open, ApplyKeyFrameRequest sets the
 * picture type and Encode or EncodeRepeat fills table_; the caller gets the first unit back and
 * fetches the rest with NextNal. x264's own payloads last only until the next encode call or
 * Close, so the units must be used before then.
 */
#include "capture/x264_encoder.h"

#include "platform/trace.h"
#include "shell/process_state.h"

namespace castora {
namespace {
constexpr int kLogWarnings = 1;
constexpr int kKeyIntMax = 2200;
}  // namespace

void FillX264Params(x264_param_t& p, int encodeWidth, int encodeHeight, int frameRate, int bitrate) {
  x264_param_default(&p);
  p.i_width = encodeWidth;
  p.i_height = encodeHeight;
  p.i_fps_num = static_cast<uint32_t>(frameRate > 0 ? frameRate : 1);
  p.i_log_level = kLogWarnings;
  p.i_threads = 1;
  // Look-ahead and B pictures would let x264 hold pictures back, and a call could then return no
  // units for the picture just given.
  p.i_sync_lookahead = 0;
  p.i_keyint_max = kKeyIntMax;
  // With scene-cut detection off, IDR pictures after the first come from a request or from
  // reaching the kKeyIntMax interval.
  p.i_scenecut_threshold = 0;
  p.i_bframe = 0;
  p.i_bframe_adaptive = 0;
  p.i_frame_reference = 1;
  p.b_cabac = 0;
  p.b_deblocking_filter = 0;
  p.analyse.intra = 0;
  p.analyse.inter = 0;
  p.analyse.b_transform_8x8 = 0;
  p.analyse.i_weighted_pred = 0;
  p.analyse.b_weighted_bipred = 0;
  p.analyse.i_me_method = X264_ME_DIA;
  p.analyse.i_subpel_refine = 0;
  p.analyse.b_mixed_references = 0;
  p.analyse.i_trellis = 0;
  p.rc.i_rc_method = X264_RC_ABR;
  // This aims at about 80% of the given rate: 1,999,999 bit/s gives 199 * 8 = 1592 kbit/s.
  SetX264Rate(p, (bitrate / 10000) * 8);  // kbit/s, integer division first
  p.rc.i_qp_min = kX264QpFloor;
  p.rc.i_aq_mode = 0;
  p.rc.b_mb_tree = 0;
  p.rc.i_lookahead = 0;
  // Rate control goes by the frame rate instead of timestamps; Encode gives every picture the
  // timestamp 0.
  p.b_vfr_input = 0;
  // SPS and PPS are repeated at each key frame, so a decoder can start at any of them.
  p.b_repeat_headers = 1;
}

void SetX264Rate(x264_param_t& p, int kbitPerSecond) {
  p.rc.i_bitrate = kbitPerSecond;
  p.rc.i_vbv_max_bitrate = static_cast<int>(p.rc.i_bitrate * 1.2);
  // The buffer equals one second at the peak rate: 1592 kbit/s gives 1910 for both values, the
  // fraction cut off.
  p.rc.i_vbv_buffer_size = p.rc.i_vbv_max_bitrate;
}

bool X264Encoder::Open(int encodeWidth, int encodeHeight, int frameRate, int bitrate) {
  FillX264Params(param_, encodeWidth, encodeHeight, frameRate, bitrate);
  // An encoder that is already open keeps its settings; a new size needs Close first.
  if (handle_) return true;
  CASTORA_TRACE_IF(g_trace.encode, "x264_OpenEncoder\n");
  // A bit rate below 10,000 gives 0 kbit/s, which the library refuses; it is not asked
  // (its refusal path keeps a copy of the parameters it never frees).
  if (param_.rc.i_bitrate > 0) handle_ = x264_encoder_open(&param_);
  // Kept as the ceiling for SetBitrate.
  openedKbit_ = param_.rc.i_bitrate;
  repeats_.Reset();
  // The encoder keeps its own copy; what the library allocated into the parameters
  // (also when it refused them) is freed here.
  x264_param_cleanup(&param_);
  x264_picture_init(&input_);
  // Only the format is set here. No planes are allocated, because Encode points them at the
  // caller's picture.
  input_.img.i_csp = X264_CSP_I420;
  input_.img.i_plane = 3;
  return handle_ != nullptr;
}

// The type stays in force until the next call, so a request has to be withdrawn with false or
// every later picture becomes an IDR picture.
void X264Encoder::ApplyKeyFrameRequest(bool forceIdr) { input_.i_type = forceIdr ? X264_TYPE_IDR : X264_TYPE_AUTO; }

NalUnit X264Encoder::Encode(const I420Picture& input) {
  table_.Clear();
  if (!handle_) return {};
  for (int k = 0; k < 3; ++k) {
    input_.img.plane[k] = input.planes[k];
    input_.img.i_stride[k] = input.strides[k];
  }
  input_.i_pts = 0;
  x264_nal_t* nals = nullptr;
  int count = 0;
  const int bytes = x264_encoder_encode(handle_, &nals, &count, &input_, &output_);
  lastBytes_ = bytes > 0 ? static_cast<uint32_t>(bytes) : 0;
  if (bytes <= 0 || count <= 0) return {};
  if (rewritten_.size() < static_cast<size_t>(count)) rewritten_.resize(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    // Null means the unit goes out as x264 made it. A changed unit is copied into a slot of its
    // own, so several in one picture do not share storage.
    const std::vector<uint8_t>* moved = repeats_.Pass(nals[k].p_payload, static_cast<size_t>(nals[k].i_payload));
    if (moved) {
      rewritten_[static_cast<size_t>(k)].assign(moved->begin(), moved->end());
      table_.Add(rewritten_[static_cast<size_t>(k)].data(), static_cast<uint32_t>(moved->size()));
    } else {
      table_.Add(nals[k].p_payload, static_cast<uint32_t>(nals[k].i_payload));
    }
  }
  return table_.First();
}

NalUnit X264Encoder::EncodeRepeat() {
  table_.Clear();
  if (!CanRepeat()) return {};
  const std::vector<uint8_t>& unit = repeats_.MakeRepeat();
  lastBytes_ = static_cast<uint32_t>(unit.size());
  table_.Add(unit.data(), static_cast<uint32_t>(unit.size()));
  return table_.First();
}

bool X264Encoder::SetBitrate(int bitsPerSecond) {
  if (!handle_) return false;
  int kbit = bitsPerSecond / 1000;
  // The scale differs from the one at opening: 1,500,000 bit/s is 1500 kbit/s here but 150 * 8 =
  // 1200 when opened with it, so it is cut to 1200.
  if (kbit > openedKbit_) kbit = openedKbit_;
  if (kbit <= 0) return false;
  x264_param_t p;
  // Starting from the encoder's current parameters makes the rate values the only ones that
  // change.
  x264_encoder_parameters(handle_, &p);
  if (p.rc.i_bitrate == kbit) return true;
  SetX264Rate(p, kbit);
  return x264_encoder_reconfig(handle_, &p) == 0;
}

void X264Encoder::Close() {
  table_.Clear();
  repeats_.Reset();
  if (handle_) {
    CASTORA_TRACE_IF(g_trace.encode, "x264_CloseEncoder\n");
    x264_encoder_close(handle_);
    handle_ = nullptr;
  }
}

std::unique_ptr<VideoEncoder> MakeX264Encoder() { return std::make_unique<X264Encoder>(); }

}  // namespace castora
