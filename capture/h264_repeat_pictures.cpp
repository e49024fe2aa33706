/*
 * Follows an encoder's stream one NAL unit at a time and builds skipped pictures that fit into it.
 * Pass learns the header layout from the parameter sets and keeps the frame number and insertion
 * count up to date; MakeRepeat advances both, and later slices are renumbered by that count. Both
 * methods build their result in out_, so a returned unit must be used before the next call.
 */
#include "capture/h264_repeat_pictures.h"

#include "capture/h264_bits.h"

namespace castora {
namespace {

constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
constexpr uint32_t kSliceTypeP = 5;  // P, every slice of the picture
constexpr uint32_t kPocFromFrameNum = 2;
constexpr uint32_t kDeblockingOff = 1;
constexpr uint32_t kMaxMacroblocks = 139264;  // 8K
// Profiles whose parameter sets carry the chroma format and bit depths.
bool HasChromaFields(uint32_t profile) {
  switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135:
      return true;
    default:
      return false;
  }
}

int NalType(uint8_t header) { return header & 0x1f; }
uint8_t RefIdc(uint8_t header) { return static_cast<uint8_t>((header >> 5) & 3); }

}  // namespace

void H264RepeatPictures::Reset() { *this = H264RepeatPictures(); }

// Fields are variable in length, so even unwanted ones must be read in order to reach the next.
// Returning false keeps CanRepeat() false.
bool H264RepeatPictures::ReadSps(const std::vector<uint8_t>& rbsp) {
  h264::BitReader r(rbsp.data(), rbsp.size());
  const uint32_t profile = r.Bits(8);
  r.Bits(16);  // constraint flags, level
  r.Ue();      // seq_parameter_set_id
  if (HasChromaFields(profile)) {
    const uint32_t chroma = r.Ue();
    if (chroma == 3) r.Bits(1);
    r.Ue();
    r.Ue();
    r.Bits(1);
    if (r.Bits(1)) return false;  // scaling matrices
  }
  log2MaxFrameNum_ = static_cast<int>(r.Ue()) + 4;
  // With this type a slice header holds no picture order fields, so MakeRepeat writes none.
  if (r.Ue() != kPocFromFrameNum) return false;
  r.Ue();  // max_num_ref_frames
  if (r.Bits(1)) return false;  // gaps in frame numbers allowed
  const uint32_t widthMbs = r.Ue() + 1;
  const uint32_t heightMbs = r.Ue() + 1;
  if (!r.Bits(1)) return false;  // fields
  if (r.Failed() || log2MaxFrameNum_ > 16 || widthMbs * heightMbs > kMaxMacroblocks) return false;
  macroblocks_ = widthMbs * heightMbs;
  return true;
}

// Notes which optional fields a slice header has under this parameter set, since MakeRepeat must
// write exactly those. CABAC is refused because the repeat's skip run is written as an Exp-Golomb
// code.
bool H264RepeatPictures::ReadPps(const std::vector<uint8_t>& rbsp) {
  h264::BitReader r(rbsp.data(), rbsp.size());
  ppsId_ = r.Ue();
  r.Ue();                        // seq_parameter_set_id
  if (r.Bits(1)) return false;   // CABAC
  r.Bits(1);                     // bottom field picture order
  if (r.Ue() != 0) return false; // slice groups
  r.Ue();  // num_ref_idx_l0_default_active_minus1
  r.Ue();
  if (r.Bits(1)) return false;  // weighted prediction
  r.Bits(2);
  r.Se();
  r.Se();
  r.Se();
  deblockingControl_ = r.Bits(1) != 0;
  r.Bits(1);  // constrained intra prediction
  redundantPicCount_ = r.Bits(1) != 0;
  return !r.Failed();
}

bool H264RepeatPictures::MoveFrameNumber(const uint8_t* unit, size_t headerOffset, size_t size) {
  std::vector<uint8_t> rbsp = h264::Unescape(unit + headerOffset + 1, size - headerOffset - 1);
  h264::BitReader r(rbsp.data(), rbsp.size());
  r.Ue();  // first_mb_in_slice
  r.Ue();  // slice_type
  r.Ue();  // pic_parameter_set_id
  const size_t position = r.Position();
  const uint32_t frameNum = r.Bits(log2MaxFrameNum_);
  if (r.Failed()) return false;
  const uint32_t mask = (1u << log2MaxFrameNum_) - 1;
  // Kept even when nothing was inserted, because the next repeat counts on from it. The sum wraps
  // at the field's width: with 4 bits, 15 plus 2 insertions gives 1.
  lastFrameNum_ = (frameNum + inserted_) & mask;
  if (inserted_ == 0) return false;
  h264::OverwriteBits(rbsp, position, lastFrameNum_, log2MaxFrameNum_);
  out_.assign(unit, unit + headerOffset + 1);
  // The new number can create or remove a byte pattern that needs escaping, so the whole payload
  // is escaped afresh.
  h264::AppendEscaped(out_, rbsp.data(), rbsp.size());
  return true;
}

// Null means the caller's bytes go out unchanged.
const std::vector<uint8_t>* H264RepeatPictures::Pass(const uint8_t* unit, size_t size) {
  const std::vector<h264::AnnexBUnit> units = h264::SplitAnnexB(unit, size);
  if (units.size() != 1) return nullptr;  // one NAL unit per call
  const size_t header = units[0].header;
  const int type = NalType(unit[header]);
  if (type == h264::kNalSps) {
    spsUsable_ = ReadSps(h264::Unescape(unit + header + 1, size - header - 1));
    headersUsable_ = spsUsable_ && ppsUsable_;
  } else if (type == h264::kNalPps) {
    ppsUsable_ = ReadPps(h264::Unescape(unit + header + 1, size - header - 1));
    headersUsable_ = spsUsable_ && ppsUsable_;
  } else if (type == h264::kNalIdrSlice) {
    // An IDR picture restarts frame numbering at 0, so earlier insertions no longer shift what
    // follows.
    inserted_ = 0;
    lastFrameNum_ = 0;
    refIdc_ = RefIdc(unit[header]);
    sliceSeen_ = true;
  } else if (type == h264::kNalSlice && headersUsable_) {
    // A non-reference slice leaves the stored value alone, so repeats stay reference pictures.
    if (RefIdc(unit[header]) != 0) refIdc_ = RefIdc(unit[header]);
    sliceSeen_ = true;
    if (MoveFrameNumber(unit, header, size)) return &out_;
  }
  return nullptr;
}

const std::vector<uint8_t>& H264RepeatPictures::MakeRepeat() {
  out_.clear();
  if (!CanRepeat()) return out_;
  const uint32_t mask = (1u << log2MaxFrameNum_) - 1;
  // After picture 5 the repeat takes 6, and the encoder's own 6 is then sent as 7.
  lastFrameNum_ = (lastFrameNum_ + 1) & mask;
  ++inserted_;
  h264::BitWriter w;
  w.Ue(0);  // first_mb_in_slice
  w.Ue(kSliceTypeP);
  w.Ue(ppsId_);
  w.Bits(lastFrameNum_, log2MaxFrameNum_);
  if (redundantPicCount_) w.Ue(0);
  w.Bits(0, 1);  // num_ref_idx_active_override_flag
  w.Bits(0, 1);  // ref_pic_list_modification_flag_l0
  w.Bits(0, 1);  // adaptive_ref_pic_marking_mode_flag (a reference picture)
  w.Se(0);       // slice_qp_delta
  // This value also means that no filter offsets follow in the header.
  if (deblockingControl_) w.Ue(kDeblockingOff);
  w.Ue(macroblocks_);  // mb_skip_run: the whole picture
  w.TrailingBits();
  out_.assign(kStartCode, kStartCode + sizeof kStartCode);
  out_.push_back(static_cast<uint8_t>((refIdc_ << 5) | h264::kNalSlice));
  h264::AppendEscaped(out_, w.Bytes().data(), w.Bytes().size());
  return out_;
}

}  // namespace castora
