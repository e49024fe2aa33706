/*
 * Switches outputs of an X display on and off through RandR and keeps the screen large enough for
 * what is on. Open must succeed first; after that each operation loads its own Resources snapshot
 * of CRTCs, modes and outputs, and drops it on return. SwitchOn writes the undo record, creates
 * the mode, attaches it to the output, grows the screen and sets the CRTC, in that order.
 * SwitchOff takes these steps back and ends in FitScreen. It serves callers, a SwitchOn that
 * failed halfway and RemoveLeftovers alike, so it copes with a change that is only partly there.
 */
#include "platform/randr/randr_display.h"

#include <unistd.h>
#include <xcb/randr.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace castora {
namespace {

constexpr uint32_t kRandrMajor = 1;
constexpr uint32_t kRandrMinor = 2;
constexpr double kMillimetresPerInch = 25.4;
constexpr double kAssumedDpi = 96.0;
constexpr const char* kVirtualOutputPrefixes[] = {"DUMMY", "VIRTUAL"};

// XCB hands out replies from malloc, so they must go back through free and not delete.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Takes ownership of the reply. Null, which XCB gives when a request failed, is fine: the pointer
// is then empty and nothing is freed.
template <typename T>
Reply<T> Take(T* reply) {
  return Reply<T>(reply, &std::free);
}

// The errno value for an X error that refused a request.
int ErrorForX(uint8_t code) {
  switch (code) {
    case XCB_ACCESS: return EACCES;
    case XCB_VALUE:
    case XCB_MATCH: return EINVAL;
    // Shares EIO with a lost connection; xError tells the two apart, since Lost leaves it 0.
    default: return EIO;
  }
}

// Takes over the error and frees it, so the caller's pointer must not be read afterwards. Null
// gives an Ok status.
RandrStatus FromError(xcb_generic_error_t* error) {
  RandrStatus status;
  if (error) {
    status.xError = error->error_code;
    status.error = ErrorForX(error->error_code);
    std::free(error);
  }
  return status;
}

// Adding 0.5 before the cut rounds to the nearest millimetre: 1080 pixels are 285.75 mm and give
// 286.
int MillimetresFor(int pixels) { return static_cast<int>(pixels * kMillimetresPerInch / kAssumedDpi + 0.5); }

// The match is at the start of the name and minds case: "VIRTUAL1" passes, "Virtual-1" does not.
bool IsVirtualOutputName(const std::string& name) {
  for (const char* prefix : kVirtualOutputPrefixes)
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace

// A snapshot of the server's RandR state for the length of one call. The Find methods return
// pointers into its vectors, so these hold only while the snapshot lives and is not added to. An
// id of 0 means none throughout.
struct RandrDisplay::Resources {
  struct Output {
    xcb_randr_output_t id = 0;
    std::string name;
    uint8_t connection = XCB_RANDR_CONNECTION_UNKNOWN;
    // 0 while the output is off.
    xcb_randr_crtc_t crtc = 0;
    std::vector<xcb_randr_crtc_t> possibleCrtcs;
    std::vector<xcb_randr_mode_t> modes;
  };
  struct Crtc {
    xcb_randr_crtc_t id = 0;
    OutputRect rect;
    xcb_randr_mode_t mode = 0;
    int outputCount = 0;
  };
  struct Mode {
    xcb_randr_mode_t id = 0;
    std::string name;
  };
  xcb_timestamp_t configTimestamp = 0;
  std::vector<Output> outputs;
  std::vector<Crtc> crtcs;
  std::vector<Mode> modes;
  xcb_randr_output_t primary = 0;

  const Output* FindOutput(const std::string& name) const {
    for (const Output& o : outputs)
      if (o.name == name) return &o;
    return nullptr;
  }
  const Crtc* FindCrtc(xcb_randr_crtc_t id) const {
    for (const Crtc& c : crtcs)
      if (c.id == id) return &c;
    return nullptr;
  }
  // The first mode of that name wins, so undoing a change relies on the name being unique to its
  // owner.
  xcb_randr_mode_t FindMode(const std::string& name) const {
    for (const Mode& m : modes)
      if (m.name == name) return m.id;
    return 0;
  }
  xcb_randr_crtc_t FreeCrtcFor(const Output& output) const {
    for (xcb_randr_crtc_t id : output.possibleCrtcs) {
      const Crtc* c = FindCrtc(id);
      // Both tests must hold, so a CRTC that still has outputs attached is not taken even when it
      // shows no mode.
      if (c && c->mode == 0 && c->outputCount == 0) return id;
    }
    return 0;
  }
  // Top edge of the primary output (of the first output when none is primary), 0 when off.
  int PrimaryTop() const {
    const Output* primary = outputs.empty() ? nullptr : &outputs.front();
    for (const Output& o : outputs)
      if (o.id == this->primary) primary = &o;
    const Crtc* c = primary && primary->crtc ? FindCrtc(primary->crtc) : nullptr;
    return c ? c->rect.y : 0;
  }
  // Bounding box of every active CRTC (width and height 0 when none is on).
  OutputRect ActiveBounds() const {
    // x and y stay 0: the box is measured from the screen's origin, not from the leftmost CRTC.
    // 1920x1080 at 0,0 and 1280x1024 at 1920,0 give 3200x1080.
    OutputRect box;
    for (const Crtc& c : crtcs) {
      if (c.mode == 0) continue;
      box.width = std::max(box.width, c.rect.x + c.rect.width);
      box.height = std::max(box.height, c.rect.y + c.rect.height);
    }
    return box;
  }
};

RandrDisplay::~RandrDisplay() {
  if (connection_) xcb_disconnect(connection_);
}

RandrStatus RandrDisplay::Open() {
  if (connection_) xcb_disconnect(connection_);
  const char* name = std::getenv("DISPLAY");
  // Kept as the raw text of DISPLAY, because RemoveLeftovers compares it with the text stored in
  // records.
  displayName_ = name ? name : "";
  int screenNumber = 0;
  connection_ = xcb_connect(nullptr, &screenNumber);
  // xcb_connect returns an object even on failure. It stays in connection_, where Alive reports it
  // as dead and the destructor or the next Open releases it.
  if (xcb_connection_has_error(connection_)) return Lost();
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  // The screens come as a list that can only be walked, so this steps to the one DISPLAY selects;
  // rem reaches 0 if the list is shorter.
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return Lost();
  root_ = it.data->root;
  // This reply belongs to XCB's own cache and must not be freed, hence no Take.
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection_, &xcb_randr_id);
  if (!ext || !ext->present) return RandrStatus{ENOTSUP, 0};
  auto version = Take(xcb_randr_query_version_reply(
      connection_, xcb_randr_query_version(connection_, kRandrMajor, kRandrMinor), nullptr));
  if (!version) return Lost();
  if (version->major_version < kRandrMajor ||
      (version->major_version == kRandrMajor && version->minor_version < kRandrMinor))
    return RandrStatus{ENOTSUP, 0};
  return {};
}

bool RandrDisplay::Alive() const { return connection_ && !xcb_connection_has_error(connection_); }

RandrStatus RandrDisplay::Lost() { return RandrStatus{EIO, 0}; }

// The connection state of outputs is learnt by probing, which may take a while on real
// hardware (monitor data is read): only the search for an attached display asks for it.
bool RandrDisplay::LoadResources(Resources* r, bool probe) {
  if (!Alive()) return false;
  if (probe) {
    // The answer is the same list; asking for it refreshes what the server knows.
    free(xcb_randr_get_screen_resources_reply(connection_, xcb_randr_get_screen_resources(connection_, root_),
                                              nullptr));
  }
  auto res = Take(xcb_randr_get_screen_resources_current_reply(
      connection_, xcb_randr_get_screen_resources_current(connection_, root_), nullptr));
  if (!res) return false;
  // Kept for setting CRTCs later: the server turns down a configuration request whose timestamp is
  // older than its last configuration change.
  r->configTimestamp = res->config_timestamp;
  const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.get());
  for (int i = 0; i < res->num_crtcs; ++i) {
    auto info = Take(xcb_randr_get_crtc_info_reply(
        connection_, xcb_randr_get_crtc_info(connection_, crtcs[i], res->config_timestamp), nullptr));
    // One missing reply fails the whole load, leaving r partly filled; callers must then not use
    // it.
    if (!info) return false;
    r->crtcs.push_back({crtcs[i], {info->x, info->y, info->width, info->height}, info->mode, info->num_outputs});
  }
  const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(res.get());
  const uint8_t* names = xcb_randr_get_screen_resources_current_names(res.get());
  for (int i = 0; i < res->num_modes; ++i) {
    r->modes.push_back({modes[i].id, std::string(reinterpret_cast<const char*>(names), modes[i].name_len)});
    // The server packs all mode names into one run of bytes without terminators, so each name
    // starts where the one before ends. With "1920x1080" followed by "1280x720", the second starts
    // at byte 9.
    names += modes[i].name_len;
  }
  const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(res.get());
  for (int i = 0; i < res->num_outputs; ++i) {
    auto info = Take(xcb_randr_get_output_info_reply(
        connection_, xcb_randr_get_output_info(connection_, outputs[i], res->config_timestamp), nullptr));
    if (!info) return false;
    Resources::Output o;
    o.id = outputs[i];
    o.name.assign(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                  xcb_randr_get_output_info_name_length(info.get()));
    o.connection = info->connection;
    o.crtc = info->crtc;
    const xcb_randr_crtc_t* possible = xcb_randr_get_output_info_crtcs(info.get());
    o.possibleCrtcs.assign(possible, possible + info->num_crtcs);
    const xcb_randr_mode_t* outputModes = xcb_randr_get_output_info_modes(info.get());
    o.modes.assign(outputModes, outputModes + info->num_modes);
    r->outputs.push_back(std::move(o));
  }
  auto primary = Take(xcb_randr_get_output_primary_reply(connection_, xcb_randr_get_output_primary(connection_, root_),
                                                         nullptr));
  // Without an answer this is 0, which matches no output, and PrimaryTop falls back to the first
  // one.
  r->primary = primary ? primary->output : 0;
  return true;
}

std::optional<std::string> RandrDisplay::FindFreeVirtualOutput() {
  Resources r;
  if (!LoadResources(&r)) return std::nullopt;
  for (const Resources::Output& o : r.outputs)
    if (IsVirtualOutputName(o.name) && o.crtc == 0 && r.FreeCrtcFor(o) != 0) return o.name;
  return std::nullopt;
}

std::optional<std::string> RandrDisplay::FindInactiveConnectedOutput() {
  Resources r;
  if (!LoadResources(&r, true)) return std::nullopt;
  for (const Resources::Output& o : r.outputs)
    if (o.connection == XCB_RANDR_CONNECTION_CONNECTED && o.crtc == 0 && r.FreeCrtcFor(o) != 0) return o.name;
  return std::nullopt;
}

std::optional<OutputRect> RandrDisplay::ActiveOutputRect(const std::string& output) {
  Resources r;
  if (!LoadResources(&r)) return std::nullopt;
  const Resources::Output* o = r.FindOutput(output);
  if (!o || o->crtc == 0) return std::nullopt;
  const Resources::Crtc* c = r.FindCrtc(o->crtc);
  if (!c || c->mode == 0) return std::nullopt;
  return c->rect;
}

int RandrDisplay::ActiveOutputCount() {
  Resources r;
  if (!LoadResources(&r)) return 0;
  // Counts outputs, not CRTCs: two outputs mirrored from one CRTC count as two.
  return static_cast<int>(std::count_if(r.outputs.begin(), r.outputs.end(), [&](const Resources::Output& o) {
    const Resources::Crtc* c = o.crtc ? r.FindCrtc(o.crtc) : nullptr;
    return c && c->mode != 0;
  }));
}

RandrStatus RandrDisplay::SetScreenSize(int width, int height, int widthMm, int heightMm) {
  auto range = Take(xcb_randr_get_screen_size_range_reply(
      connection_, xcb_randr_get_screen_size_range(connection_, root_), nullptr));
  if (!range) return Lost();
  // A size above the server's maximum is refused, as a smaller screen would not hold the outputs;
  // one below the minimum is raised instead.
  if (width > range->max_width || height > range->max_height) return RandrStatus{ERANGE, 0};
  width = std::max<int>(width, range->min_width);
  height = std::max<int>(height, range->min_height);
  return FromError(xcb_request_check(
      connection_, xcb_randr_set_screen_size_checked(connection_, root_, static_cast<uint16_t>(width),
                                                     static_cast<uint16_t>(height), static_cast<uint32_t>(widthMm),
                                                     static_cast<uint32_t>(heightMm))));
}

RandrStatus RandrDisplay::SwitchOn(const std::string& outputName, const ModeTiming& t, const std::string& modeName,
                                   HeldDisplayChangeRecord* held, DisplayChangeRecord* record) {
  Resources r;
  if (!LoadResources(&r)) return Lost();
  const Resources::Output* output = r.FindOutput(outputName);
  if (!output) return RandrStatus{ENOENT, 0};
  const xcb_randr_crtc_t crtc = r.FreeCrtcFor(*output);
  // Covers both an output that is already on and one for which no usable CRTC is idle.
  if (output->crtc != 0 || crtc == 0) return RandrStatus{EBUSY, 0};

  auto geometry = Take(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr));
  if (!geometry) return Lost();
  DisplayChangeRecord change;
  change.owner = getpid();
  change.display = displayName_;
  change.output = outputName;
  change.mode = modeName;
  change.screenWidth = geometry->width;
  change.screenHeight = geometry->height;
  // The geometry reply carries pixels only, so the physical size is worked out from the assumed
  // DPI.
  change.screenWidthMm = MillimetresFor(geometry->width);
  change.screenHeightMm = MillimetresFor(geometry->height);
  if (held) held->Write(change);

  // Right of everything that is on, top-aligned with the primary output.
  const int left = r.ActiveBounds().width;
  const int top = r.PrimaryTop();

  xcb_randr_mode_info_t info{};
  info.width = t.width;
  info.height = t.height;
  info.dot_clock = t.pixelClockHz;
  info.hsync_start = t.hsyncStart;
  info.hsync_end = t.hsyncEnd;
  info.htotal = t.htotal;
  info.vsync_start = t.vsyncStart;
  info.vsync_end = t.vsyncEnd;
  info.vtotal = t.vtotal;
  info.name_len = static_cast<uint16_t>(modeName.size());
  info.mode_flags = (t.hsyncPositive ? XCB_RANDR_MODE_FLAG_HSYNC_POSITIVE : XCB_RANDR_MODE_FLAG_HSYNC_NEGATIVE) |
                    (t.vsyncPositive ? XCB_RANDR_MODE_FLAG_VSYNC_POSITIVE : XCB_RANDR_MODE_FLAG_VSYNC_NEGATIVE);
  xcb_generic_error_t* error = nullptr;
  auto created = Take(xcb_randr_create_mode_reply(
      connection_, xcb_randr_create_mode(connection_, root_, info, info.name_len, modeName.c_str()), &error));
  RandrStatus status = FromError(error);
  // Neither a reply nor an error means the connection broke.
  if (!created && status.Ok()) status = Lost();
  if (status.Ok()) {
    status = FromError(
        xcb_request_check(connection_, xcb_randr_add_output_mode_checked(connection_, output->id, created->mode)));
  }
  // The screen never shrinks here. With 1920x1080 on and a new 1280x720 mode, left is 1920 and the
  // screen becomes 3200x1080; with the primary's top at 200, a 1080-line mode needs 1280 lines.
  const int width = std::max<int>(geometry->width, left + t.width);
  const int height = std::max<int>(geometry->height, top + t.height);
  // Must come before the CRTC is set, since the server refuses a CRTC that reaches outside the
  // screen.
  if (status.Ok() && (width != geometry->width || height != geometry->height))
    status = SetScreenSize(width, height, MillimetresFor(width), MillimetresFor(height));
  if (status.Ok()) {
    xcb_randr_output_t outputs[] = {output->id};
    auto set = Take(xcb_randr_set_crtc_config_reply(
        connection_,
        xcb_randr_set_crtc_config(connection_, crtc, XCB_CURRENT_TIME, r.configTimestamp, static_cast<int16_t>(left),
                                  static_cast<int16_t>(top), created->mode, XCB_RANDR_ROTATION_ROTATE_0, 1, outputs),
        &error));
    status = FromError(error);
    // A refusal can also arrive as a status inside a normal reply, for instance for an outdated
    // timestamp, with no X error at all.
    if (status.Ok() && (!set || set->status != XCB_RANDR_SET_CONFIG_SUCCESS)) status = RandrStatus{EINVAL, 0};
  }
  if (!status.Ok()) {
    // Takes back whatever was done before the failure. If the mode was never created, SwitchOff
    // finds no such name and changes nothing.
    if (Alive()) SwitchOff(change);
    if (held) held->Remove();
    return status;
  }
  if (record) *record = change;
  return status;
}

RandrStatus RandrDisplay::FitScreen(const DisplayChangeRecord& record) {
  Resources r;
  if (!LoadResources(&r)) return Lost();
  const OutputRect bounds = r.ActiveBounds();
  auto geometry = Take(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr));
  if (!geometry) return Lost();
  // The recorded size when it still holds everything that is on and does not grow the
  // screen; else just what is on.
  int width = record.screenWidth;
  int height = record.screenHeight;
  // Suppose 1920x1080 was recorded but another output now reaches to 3200: the recorded size would
  // cut it off, so 3200x1080 is used.
  if (bounds.width > width || bounds.height > height || width <= 0 || height <= 0 || width > geometry->width ||
      height > geometry->height) {
    // With nothing on the bounds are 0, and a screen needs at least one pixel each way.
    width = std::max(bounds.width, 1);
    height = std::max(bounds.height, 1);
  }
  if (width == geometry->width && height == geometry->height) return {};
  // The recorded millimetres belong to the recorded pixels only; any other size gets its own.
  const bool recorded = width == record.screenWidth && height == record.screenHeight && record.screenWidthMm > 0;
  return SetScreenSize(width, height, recorded ? record.screenWidthMm : MillimetresFor(width),
                       recorded ? record.screenHeightMm : MillimetresFor(height));
}

RandrStatus RandrDisplay::SwitchOff(const DisplayChangeRecord& record) {
  Resources r;
  if (!LoadResources(&r)) return Lost();
  const xcb_randr_mode_t mode = r.FindMode(record.mode);
  const Resources::Output* output = r.FindOutput(record.output);
  if (!mode || !output) return RandrStatus{ENOENT, 0};
  RandrStatus status;
  const Resources::Crtc* crtc = output->crtc ? r.FindCrtc(output->crtc) : nullptr;
  // If the output has since been given another mode, it is left on and only the added mode is
  // cleared away.
  const bool showing = crtc && crtc->mode == mode;
  if (showing) {
    xcb_generic_error_t* error = nullptr;
    auto set = Take(xcb_randr_set_crtc_config_reply(
        connection_,
        xcb_randr_set_crtc_config(connection_, crtc->id, XCB_CURRENT_TIME, r.configTimestamp, 0, 0, XCB_NONE,
                                  XCB_RANDR_ROTATION_ROTATE_0, 0, nullptr),
        &error));
    status = FromError(error);
    if (status.Ok() && (!set || set->status != XCB_RANDR_SET_CONFIG_SUCCESS)) status = RandrStatus{EINVAL, 0};
    // Stops before the mode is touched, because a mode still in use cannot be destroyed.
    if (!status.Ok()) return status;
  }
  // The mode must leave the output's list first: the server refuses to destroy one that an output
  // still lists.
  if (std::find(output->modes.begin(), output->modes.end(), mode) != output->modes.end())
    FromError(xcb_request_check(connection_, xcb_randr_delete_output_mode_checked(connection_, output->id, mode)));
  FromError(xcb_request_check(connection_, xcb_randr_destroy_mode_checked(connection_, mode)));
  const RandrStatus fitted = FitScreen(record);
  // The cleanup above has still been done; this only tells the caller that the output was not
  // showing the mode.
  if (!showing) return RandrStatus{ENOENT, 0};
  return fitted;
}

void RandrDisplay::RemoveLeftovers() {
  // Relies on the newest record coming first. Say one change grew the screen from 1920 to 3200 and
  // a later one to 4480: undone in that order, the width returns to 3200 and then 1920. The other
  // way round, the first undo would keep 4480 for the output still on, and the second would stop
  // at the recorded 3200.
  ForEachLeftoverRecord([this](const std::string&, const DisplayChangeRecord& record) {
    if (record.display != displayName_) return false;  // another X server's change
    // Owner 4321 with mode "castora-4321-1920x1080" passes; the same mode recorded under owner
    // 4322 does not, and the display is left as it is.
    if (IsOwnModeName(record.mode, record.owner)) SwitchOff(record);
    return true;
  });
}

}  // namespace castora
