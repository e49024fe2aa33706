// The x264 parameter block field by field, against values written out from the encoder's
// settings table (x264's defaults below them, with no preset, tune or profile), for both
// bit rates the receiver can ask for.
#include <gtest/gtest.h>
#include <x264.h>

#include "capture/x264_encoder.h"

namespace castora {
namespace {

struct Expected {
  int bitrate;         // bit/s given to the encoder
  int kbps;            // rc.i_bitrate: (bitrate / 10000) * 8
  int vbv;             // rc.i_vbv_max_bitrate and rc.i_vbv_buffer_size: kbps * 1.2, truncated
};

TEST(X264Parameters, EveryOverwrittenFieldForBothBitRates) {
  for (const Expected& e : {Expected{8'000'000, 6400, 7680}, Expected{5'000'000, 4000, 4800}}) {
    SCOPED_TRACE(e.bitrate);
    x264_param_t p;
    x264_param_default(&p);
    FillX264Params(p, 1280, 720, 30, e.bitrate);
    EXPECT_EQ(p.i_width, 1280);
    EXPECT_EQ(p.i_height, 720);
    EXPECT_EQ(p.i_fps_num, 30u);
    EXPECT_EQ(p.i_fps_den, 1u);
    EXPECT_EQ(p.i_log_level, 1);
    EXPECT_EQ(p.i_threads, 1);
    EXPECT_EQ(p.i_sync_lookahead, 0);
    EXPECT_EQ(p.i_keyint_max, 2200);
    EXPECT_EQ(p.i_scenecut_threshold, 0);
    EXPECT_EQ(p.i_bframe, 0);
    EXPECT_EQ(p.i_bframe_adaptive, 0);
    EXPECT_EQ(p.i_frame_reference, 1);
    EXPECT_EQ(p.b_cabac, 0);
    EXPECT_EQ(p.b_deblocking_filter, 0);
    EXPECT_EQ(p.analyse.intra, 0u);
    EXPECT_EQ(p.analyse.inter, 0u);
    EXPECT_EQ(p.analyse.b_transform_8x8, 0);
    EXPECT_EQ(p.analyse.i_weighted_pred, 0);
    EXPECT_EQ(p.analyse.b_weighted_bipred, 0);
    EXPECT_EQ(p.analyse.i_me_method, 0);  // diamond
    EXPECT_EQ(p.analyse.i_subpel_refine, 0);
    EXPECT_EQ(p.analyse.b_mixed_references, 0);
    EXPECT_EQ(p.analyse.i_trellis, 0);
    EXPECT_EQ(p.rc.i_rc_method, 2);  // average bit rate
    EXPECT_EQ(p.rc.i_bitrate, e.kbps);
    EXPECT_EQ(p.rc.i_vbv_max_bitrate, e.vbv);
    EXPECT_EQ(p.rc.i_vbv_buffer_size, e.vbv);
    EXPECT_EQ(p.rc.i_aq_mode, 0);
    EXPECT_EQ(p.rc.b_mb_tree, 0);
    EXPECT_EQ(p.rc.i_lookahead, 0);
    EXPECT_EQ(p.b_vfr_input, 0);
    EXPECT_EQ(p.b_repeat_headers, 1);
    EXPECT_EQ(p.b_annexb, 1);  // x264's default, kept
  }
}

}  // namespace
}  // namespace castora
