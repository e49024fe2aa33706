/*
 * Controls sinks and captures their sound over one PulseAudio connection: it lists sinks, moves
 * the default, creates and removes a virtual sink, watches a volume and reads float samples from a
 * sink's monitor. Requests carry small callbacks that fill the caller's variables while Await runs
 * the loop. Connect comes first, because it also sets up the sink notices that WatchVolume and
 * AwaitSinkGone depend on. Capture runs from OpenLoopback through alternating ReadChunk and
 * ReleaseChunk calls to CloseLoopback. Callbacks run on the caller's thread inside the loop, so
 * they must not wait for answers themselves.
 */
#include "audio/pulse/pulse_endpoint.h"

#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>
#include <pulse/volume.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "audio/pulse/own_virtual_device.h"
#include "audio/pulse/owner_identity.h"

namespace castora {
namespace {

constexpr const char* kClientName = "Castora";
constexpr const char* kNullSinkModule = "module-null-sink";
constexpr uint32_t kMsPerSecond = 1000;
constexpr uint64_t kUsecPerMs = 1000;

// What the capture needs to know of one sink.
struct SinkFacts {
  bool found = false;
  uint32_t index = PA_INVALID_INDEX;
  std::string name;
  std::string description;
  std::string monitorSource;
  pa_sample_spec spec{};
  pa_channel_map map{};
  pa_cvolume volume{};
  bool muted = false;
  pa_sink_flags_t flags{};
  pa_usec_t configuredLatency = 0;
  pa_sink_state_t state = PA_SINK_INVALID_STATE;
};

// The server's info is valid only during the callback, so the strings are copied out of it; a null
// string becomes an empty one.
void CopySink(const pa_sink_info* info, SinkFacts* facts) {
  facts->found = true;
  facts->index = info->index;
  facts->name = info->name ? info->name : "";
  facts->description = info->description ? info->description : "";
  facts->monitorSource = info->monitor_source_name ? info->monitor_source_name : "";
  facts->spec = info->sample_spec;
  facts->map = info->channel_map;
  facts->volume = info->volume;
  facts->muted = info->mute != 0;
  facts->flags = info->flags;
  facts->configuredLatency = info->configured_latency;
  facts->state = info->state;
}

void OnOneSink(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
  // The library closes each reply with a call whose eol is not 0 and which carries no sink. For an
  // unknown sink that is the sole call, and found stays false.
  if (eol || !info) return;
  CopySink(info, static_cast<SinkFacts*>(userdata));
}

void OnSinkListEntry(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
  if (eol || !info) return;
  auto* devices = static_cast<std::vector<PlaybackDevice>*>(userdata);
  devices->push_back({info->name ? info->name : "", info->description ? info->description : ""});
}

// An own device of some Castora, as found on the server.
struct OwnSink {
  std::string name;
  uint32_t index = PA_INVALID_INDEX;
  uint32_t module = PA_INVALID_INDEX;
  std::string owner;
  std::string restoreDefault;
};

// The pointer returned belongs to the property list, so callers copy the text into a std::string
// at once. A missing key reads as empty text.
const char* PropertyOf(const pa_proplist* properties, const char* key) {
  const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
  return value ? value : "";
}

void OnOwnSinkEntry(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
  // Devices of running Castoras are collected too; RemoveLeftoverVirtualDevices sorts them out
  // afterwards by their owner.
  if (eol || !info || !info->name || OwnerOfVirtualDevice(info->name) == 0) return;
  static_cast<std::vector<OwnSink>*>(userdata)->push_back({info->name, info->index, info->owner_module,
                                                           PropertyOf(info->proplist, kOwnerProperty),
                                                           PropertyOf(info->proplist, kRestoreDefaultProperty)});
}

// The owner properties of the connected clients that carry one.
void OnClientEntry(pa_context*, const pa_client_info* info, int eol, void* userdata) {
  if (eol || !info) return;
  const std::string owner = PropertyOf(info->proplist, kOwnerProperty);
  if (!owner.empty()) static_cast<std::vector<std::string>*>(userdata)->push_back(owner);
}

// The device the default goes back to when the leftover is the default: the one it took
// the default from, passing over devices that are leftovers themselves (a Castora that
// crashed while another's leftover was the default). Empty when there is none.
std::string RestoreTargetOf(const OwnSink& leftover, const std::vector<OwnSink>& leftovers) {
  std::string target = leftover.restoreDefault;
  // Say leftover B names A, and leftover A names "speakers": the walk from B passes A and returns
  // "speakers", which is no leftover. The step limit ends a circle, such as A and B naming each
  // other, with an empty result.
  for (size_t step = 0; step <= leftovers.size() && !target.empty(); ++step) {
    const auto next = std::find_if(leftovers.begin(), leftovers.end(),
                                   [&target](const OwnSink& sink) { return sink.name == target; });
    if (next == leftovers.end()) return target;
    target = next->restoreDefault;
  }
  return std::string();
}

void OnServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
  // Without a default sink the string stays as it was, so callers pass in an empty one.
  if (info && info->default_sink_name) *static_cast<std::string*>(userdata) = info->default_sink_name;
}

void OnSuccess(pa_context*, int success, void* userdata) { *static_cast<bool*>(userdata) = success != 0; }

void OnModuleIndex(pa_context*, uint32_t index, void* userdata) { *static_cast<uint32_t*>(userdata) = index; }

bool FindSink(PulseConnection& connection, const std::string& name, SinkFacts* facts) {
  *facts = SinkFacts{};
  if (!connection.Good()) return false;
  pa_operation* op = pa_context_get_sink_info_by_name(connection.Context(), name.c_str(), OnOneSink, facts);
  // The operation also counts as done when the server answers that there is no such sink, so found
  // has to be checked as well.
  return connection.Await(op) && facts->found;
}

DeviceVolume VolumeOf(const SinkFacts& facts) {
  DeviceVolume volume;
  // Averages the channels on PulseAudio's volume scale, then converts to a linear factor. Left at
  // 100% and right at 50% average 75%, which is about 0.42 linear because that scale is cubic.
  volume.linear = static_cast<float>(pa_sw_volume_to_linear(pa_cvolume_avg(&facts.volume)));
  volume.muted = facts.muted;
  // A software volume is applied before the monitor taps the mix; a hardware volume is
  // applied after it, in the device.
  volume.monitorCarriesVolume = (facts.flags & PA_SINK_HW_VOLUME_CTRL) == 0;
  return volume;
}

ChannelSide SideOf(pa_channel_position_t position) {
  switch (position) {
    case PA_CHANNEL_POSITION_FRONT_LEFT:
    case PA_CHANNEL_POSITION_REAR_LEFT:
    case PA_CHANNEL_POSITION_SIDE_LEFT:
    case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER:
    case PA_CHANNEL_POSITION_TOP_FRONT_LEFT:
    case PA_CHANNEL_POSITION_TOP_REAR_LEFT:
      return ChannelSide::Left;
    case PA_CHANNEL_POSITION_FRONT_RIGHT:
    case PA_CHANNEL_POSITION_REAR_RIGHT:
    case PA_CHANNEL_POSITION_SIDE_RIGHT:
    case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER:
    case PA_CHANNEL_POSITION_TOP_FRONT_RIGHT:
    case PA_CHANNEL_POSITION_TOP_REAR_RIGHT:
      return ChannelSide::Right;
    case PA_CHANNEL_POSITION_LFE:
      return ChannelSide::LowFrequency;
    // Positions without a side, such as mono, front centre or rear centre, count as centre, and so
    // do the auxiliary channels.
    default:
      return ChannelSide::Centre;
  }
}

}  // namespace

PulseEndpoint::PulseEndpoint(std::string server)
    : server_(std::move(server)),
      ownIdentity_(FormatProcessIdentity(ThisProcessIdentity())),
      ownModule_(PA_INVALID_INDEX),
      ownSinkIndex_(PA_INVALID_INDEX),
      watchedIndex_(PA_INVALID_INDEX) {}

PulseEndpoint::~PulseEndpoint() {
  // The stream and the device go while the connection still stands: unloading the module needs a
  // server that answers.
  CloseLoopback();
  RemoveVirtualDevice();
  connection_.Disconnect();
}

bool PulseEndpoint::Connect() {
  pa_proplist* properties = pa_proplist_new();
  // The client carries the same owner text as the device it creates. Another Castora that cannot
  // prove this process has ended finds the text in the client list and leaves the device alone.
  pa_proplist_sets(properties, kOwnerProperty, ownIdentity_.c_str());
  const bool connected = connection_.Connect(server_, kClientName, properties);
  pa_proplist_free(properties);
  if (!connected) return false;
  pa_context_set_subscribe_callback(connection_.Context(), OnSubscription, this);
  bool subscribed = false;
  // Asks for sink events only; OnSubscription receives them whenever the loop runs.
  pa_operation* op = pa_context_subscribe(connection_.Context(), PA_SUBSCRIPTION_MASK_SINK, OnSuccess, &subscribed);
  return connection_.Await(op) && subscribed;
}

bool PulseEndpoint::DefaultDevice(std::string* id) {
  id->clear();
  if (!connection_.Good()) return false;
  pa_operation* op = pa_context_get_server_info(connection_.Context(), OnServerInfo, id);
  if (!connection_.Await(op) || id->empty()) return false;
  SinkFacts facts;
  return FindSink(connection_, *id, &facts);  // the server names a default it may not have
}

bool PulseEndpoint::ListPlaybackDevices(std::vector<PlaybackDevice>* devices) {
  devices->clear();
  if (!connection_.Good()) return false;
  pa_operation* op = pa_context_get_sink_info_list(connection_.Context(), OnSinkListEntry, devices);
  return connection_.Await(op);
}

bool PulseEndpoint::SetDefaultDevice(const std::string& id) {
  if (!connection_.Good()) return false;
  bool ok = false;
  // Streams that follow the default move with it; streams the user routed stay put.
  pa_operation* op = pa_context_set_default_sink(connection_.Context(), id.c_str(), OnSuccess, &ok);
  return connection_.Await(op) && ok;
}

uint32_t PulseEndpoint::DevicePeriodMs(const std::string& id) {
  SinkFacts facts;
  if (!FindSink(connection_, id, &facts)) return 0;
  // Rounds down: 25,999 microseconds give 25 ms. The result 0 stands both for a sink that was not
  // found and for a latency below 1 ms.
  return static_cast<uint32_t>(facts.configuredLatency / kUsecPerMs);
}

bool PulseEndpoint::CreateVirtualDevice(const std::string& description, const std::string& like, std::string* id) {
  id->clear();
  SinkFacts model;
  if (!FindSink(connection_, like, &model)) return false;
  // The name depends on the process id alone, so an earlier device of this process has to go
  // before the new one can take it. The model was looked up first, so a failed lookup leaves the
  // earlier device in place.
  RemoveVirtualDevice();
  const std::string name = OwnVirtualDeviceName(getpid());
  char map[PA_CHANNEL_MAP_SNPRINT_MAX];
  pa_channel_map_snprint(map, sizeof map, &model.map);
  // The description is our own text; quotes in it would end the argument early.
  if (description.find_first_of("'\"\\") != std::string::npos) return false;
  // Its owner and the device it replaces as the default are noted on it, for a cleanup
  // after a crash.
  const std::string owner = std::string(" ") + kOwnerProperty + "=\"" + ownIdentity_ + "\"";
  // A name with quotes or spaces could break the module argument. It is left out then, and a later
  // cleanup finds no device to restore.
  const std::string restore =
      IsPlainDeviceName(like) ? std::string(" ") + kRestoreDefaultProperty + "=\"" + like + "\"" : std::string();
  // For process 812 and a 48,000 Hz stereo model this gives sink_name=castora_virtual_812,
  // rate=48000, channels=2 and channel_map=front-left,front-right. The single quotes hold the
  // property list together as one argument, and the double quotes enclose each value.
  const std::string arguments = "sink_name=" + name + " sink_properties='device.description=\"" + description +
                                "\"" + owner + restore + "' rate=" + std::to_string(model.spec.rate) +
                                " channels=" + std::to_string(model.spec.channels) + " channel_map=" + map;
  uint32_t module = PA_INVALID_INDEX;
  pa_operation* op =
      pa_context_load_module(connection_.Context(), kNullSinkModule, arguments.c_str(), OnModuleIndex, &module);
  if (!connection_.Await(op) || module == PA_INVALID_INDEX) return false;
  // Noted before the sink is looked up, so that RemoveVirtualDevice can unload the module if the
  // lookup fails. The sink index is still invalid then, and AwaitSinkGone returns at once.
  ownModule_ = module;
  ownDevice_ = name;
  SinkFacts created;
  if (!FindSink(connection_, name, &created)) {
    RemoveVirtualDevice();
    return false;
  }
  ownSinkIndex_ = created.index;
  // The PC's volume control now acts on this device: it starts at the level the user had.
  bool ok = false;
  // The model's volume has one value per channel; it fits because the new sink was given the same
  // channel count and map.
  op = pa_context_set_sink_volume_by_name(connection_.Context(), name.c_str(), &model.volume, OnSuccess, &ok);
  connection_.Await(op);
  *id = name;
  return true;
}

void PulseEndpoint::RemoveVirtualDevice() {
  if (ownModule_ == PA_INVALID_INDEX) return;
  // With the connection gone nothing can be unloaded, and the device is only forgotten here.
  if (connection_.Good()) UnloadOwnDevice(ownModule_, ownSinkIndex_);
  ownModule_ = PA_INVALID_INDEX;
  ownSinkIndex_ = PA_INVALID_INDEX;
  ownDevice_.clear();
}

int PulseEndpoint::RemoveLeftoverVirtualDevices() {
  if (!connection_.Good()) return 0;
  std::vector<OwnSink> sinks;
  std::vector<std::string> connectedOwners;
  // Sinks are listed before clients. An owner connects before it creates its device, so an owner
  // that is still connected when the clients are listed appears there for each of its listed
  // sinks.
  if (!connection_.Await(pa_context_get_sink_info_list(connection_.Context(), OnOwnSinkEntry, &sinks)) ||
      !connection_.Await(pa_context_get_client_info_list(connection_.Context(), OnClientEntry, &connectedOwners))) {
    return 0;
  }
  std::vector<OwnSink> leftovers;
  for (const OwnSink& sink : sinks) {
    // A sink without an owning module offers nothing to unload, so it is passed over.
    if (sink.module != PA_INVALID_INDEX && IsLeftoverVirtualDevice(sink.name, sink.owner, connectedOwners)) {
      leftovers.push_back(sink);
    }
  }
  if (leftovers.empty()) return 0;
  // The default goes back first, so streams that follow it leave the leftover for the
  // device they played on before, not for whatever the server picks once it has gone.
  std::string currentDefault;
  connection_.Await(pa_context_get_server_info(connection_.Context(), OnServerInfo, &currentDefault));
  const auto defaultLeftover = std::find_if(leftovers.begin(), leftovers.end(),
                                            [&currentDefault](const OwnSink& sink) { return sink.name == currentDefault; });
  if (defaultLeftover != leftovers.end()) {
    const std::string target = RestoreTargetOf(*defaultLeftover, leftovers);
    SinkFacts restore;
    // The target may have been unplugged or removed since it was noted. If it is no longer there,
    // the default is not set here and the server chooses.
    if (!target.empty() && FindSink(connection_, target, &restore)) SetDefaultDevice(target);
  }
  int removed = 0;
  for (const OwnSink& sink : leftovers) {
    // Counts a device only once its module was unloaded and its sink was seen to be gone.
    if (UnloadOwnDevice(sink.module, sink.index)) ++removed;
  }
  return removed;
}

bool PulseEndpoint::UnloadOwnDevice(uint32_t module, uint32_t sinkIndex) {
  bool ok = false;
  if (!connection_.Await(pa_context_unload_module(connection_.Context(), module, OnSuccess, &ok)) || !ok) return false;
  return AwaitSinkGone(sinkIndex);
}

bool PulseEndpoint::AwaitSinkGone(uint32_t sinkIndex) {
  // An unknown index leaves nothing to wait for: the sink was never found after its module loaded.
  if (sinkIndex == PA_INVALID_INDEX) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PulseConnection::kAnswerTimeoutMs);
  for (;;) {
    // A removal notice that arrives while the question is answered makes it asked again.
    const uint64_t removalsBefore = sinksRemoved_;
    SinkFacts facts;
    // Asks by index, not by name, so a new sink that takes the same name is not mistaken for the
    // old one.
    if (!connection_.Await(
            pa_context_get_sink_info_by_index(connection_.Context(), sinkIndex, OnOneSink, &facts))) {
      return false;
    }
    if (!facts.found) return true;
    // The count may go from 4 to 5 while Await runs the loop. That notice has then been used up,
    // and waiting for another could last until the deadline, so the question is asked again at
    // once.
    if (sinksRemoved_ != removalsBefore) continue;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // Waits for the next notice; the sink's removal sends one.
    if (left <= 0 || !connection_.Iterate(static_cast<int>(left))) return false;
  }
}

bool PulseEndpoint::GetVolume(const std::string& id, DeviceVolume* volume) {
  SinkFacts facts;
  if (!FindSink(connection_, id, &facts)) return false;
  *volume = VolumeOf(facts);
  return true;
}

bool PulseEndpoint::SetMute(const std::string& id, bool muted) {
  if (!connection_.Good()) return false;
  bool ok = false;
  pa_operation* op = pa_context_set_sink_mute_by_name(connection_.Context(), id.c_str(), muted ? 1 : 0, OnSuccess, &ok);
  return connection_.Await(op) && ok;
}

void PulseEndpoint::WatchVolume(const std::string& id, std::function<void(const DeviceVolume&)> listener) {
  // Cleared before the lookup, which runs the loop: a notice about the sink watched before must
  // not reach the new listener. An empty listener ends the watch.
  watchedIndex_ = PA_INVALID_INDEX;
  listener_ = std::move(listener);
  if (!listener_) return;
  SinkFacts facts;
  if (FindSink(connection_, id, &facts)) watchedIndex_ = facts.index;
}

void PulseEndpoint::OnSubscription(pa_context*, pa_subscription_event_type_t type, uint32_t index, void* self) {
  auto* endpoint = static_cast<PulseEndpoint*>(self);
  // The event value packs two things, the kind of object and what happened to it; the two masks
  // take them apart.
  const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  if (facility != PA_SUBSCRIPTION_EVENT_SINK) return;
  // Counts removals of any sink. AwaitSinkGone looks only at whether the number changed, then asks
  // about its own sink.
  if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) ++endpoint->sinksRemoved_;
  if (kind != PA_SUBSCRIPTION_EVENT_CHANGE) return;
  if (index == PA_INVALID_INDEX || index != endpoint->watchedIndex_ || !endpoint->listener_) return;
  endpoint->RequestWatchedVolume();
}

void PulseEndpoint::RequestWatchedVolume() {
  // Answered later on this thread, while the loop runs; no wait inside a callback.
  auto onInfo = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* endpoint = static_cast<PulseEndpoint*>(userdata);
    // WatchVolume may have changed the sink or the listener between the request and this answer,
    // so both are checked again.
    if (eol || !info || info->index != endpoint->watchedIndex_ || !endpoint->listener_) return;
    SinkFacts facts;
    CopySink(info, &facts);
    endpoint->listener_(VolumeOf(facts));
  };
  pa_operation* op = pa_context_get_sink_info_by_index(connection_.Context(), watchedIndex_, onInfo, this);
  // This gives up only our reference. The request goes on, and its callback still runs when the
  // answer comes.
  if (op) pa_operation_unref(op);
}

bool PulseEndpoint::OpenLoopback(const std::string& id, uint32_t chunkMs, LoopbackFormat* format) {
  CloseLoopback();
  SinkFacts facts;
  if (!FindSink(connection_, id, &facts) || facts.monitorSource.empty()) return false;
  pa_sample_spec spec{};
  spec.format = PA_SAMPLE_FLOAT32NE;
  // The sink's own rate and channel count are kept, so the server has no need to resample or remix
  // the captured sound; samples arrive as native-endian floats.
  spec.rate = facts.spec.rate;
  spec.channels = facts.spec.channels;
  // The map labels each channel of the stream, so its channel count has to equal that of the
  // sample format.
  if (!pa_sample_spec_valid(&spec) || !pa_channel_map_compatible(&facts.map, &spec)) return false;

  stream_ = pa_stream_new(connection_.Context(), "Castora loopback", &spec, &facts.map);
  if (!stream_) return false;
  frameBytes_ = static_cast<uint32_t>(pa_frame_size(&spec));
  pa_buffer_attr attr{};
  // The largest 32-bit value asks the server for its own default.
  attr.maxlength = static_cast<uint32_t>(-1);
  // At 48,000 Hz, stereo and chunkMs 10 this is 480 frames of 8 bytes, or 3840 bytes. The product
  // is taken in 64 bits so that it cannot overflow, and the division comes before the frame size
  // so that the fragment holds whole frames.
  attr.fragsize = static_cast<uint32_t>(static_cast<uint64_t>(spec.rate) * chunkMs / kMsPerSecond) * frameBytes_;
  // These three concern playback streams; a recording stream is governed by maxlength and
  // fragsize.
  attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  // Bound to this device: when it goes away the stream ends instead of following another.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
  if (pa_stream_connect_record(stream_, facts.monitorSource.c_str(), &attr, flags) < 0) {
    CloseLoopback();
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PulseConnection::kAnswerTimeoutMs);
  // Each round waits at most 300 ms, a tenth of the answer timeout, so the deadline is checked
  // again even when the server stays silent.
  while (pa_stream_get_state(stream_) != PA_STREAM_READY) {
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)) || std::chrono::steady_clock::now() >= deadline ||
        !connection_.Iterate(PulseConnection::kAnswerTimeoutMs / 10)) {
      CloseLoopback();
      return false;
    }
  }
  // The state dates from before the stream was connected, so any change the stream itself caused
  // in the sink does not show in it.
  if (facts.state == PA_SINK_IDLE || facts.state == PA_SINK_SUSPENDED) {
    // Nothing plays into the device yet. An idle virtual device may have rendered its
    // whole (seconds long) buffer of silence ahead; suspending and resuming it restarts its
    // clock at now with the short latency this stream asked for, so sound moved to it is
    // heard at once.
    bool ok = false;
    connection_.Await(pa_context_suspend_sink_by_name(connection_.Context(), id.c_str(), 1, OnSuccess, &ok));
    connection_.Await(pa_context_suspend_sink_by_name(connection_.Context(), id.c_str(), 0, OnSuccess, &ok));
  }
  format->sampleRate = spec.rate;
  format->channels = spec.channels;
  format->sides.clear();
  // The sides follow the order of the interleaved samples: front left, front right, front centre
  // and LFE give Left, Right, Centre and LowFrequency.
  for (uint8_t c = 0; c < facts.map.channels; ++c) format->sides.push_back(SideOf(facts.map.map[c]));
  return true;
}

// Returns 1 with a chunk, 0 when the time runs out, and -1 when the stream or connection failed.
// The samples lie in the library's buffer and stay valid until ReleaseChunk drops them.
int PulseEndpoint::ReadChunk(uint32_t waitMs, const float** samples, uint32_t* frames) {
  *samples = nullptr;
  *frames = 0;
  // While a chunk is held a second call is refused, as the library would hand out the same
  // fragment again.
  if (!stream_ || chunkHeld_) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    if (pa_stream_get_state(stream_) != PA_STREAM_READY || !connection_.Good()) return -1;
    const size_t readable = pa_stream_readable_size(stream_);
    // The library reports an error as the largest size_t value, which would otherwise pass for a
    // huge amount of data.
    if (readable == static_cast<size_t>(-1)) return -1;
    if (readable > 0) {
      const void* data = nullptr;
      size_t bytes = 0;
      if (pa_stream_peek(stream_, &data, &bytes) < 0) return -1;
      if (bytes > 0 && !data) {  // a hole in the recording: nothing to copy
        // The hole has to be dropped too, or the next peek would return it again.
        pa_stream_drop(stream_);
        continue;
      }
      if (bytes > 0) {
        chunkHeld_ = true;
        *samples = static_cast<const float*>(data);
        *frames = static_cast<uint32_t>(bytes / frameBytes_);
        return 1;
      }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // Data is looked for before the time is checked, so waitMs 0 still returns a chunk that is
    // already waiting and otherwise gives 0 without running the loop.
    if (left <= 0) return 0;
    if (!connection_.Iterate(static_cast<int>(left))) return -1;
  }
}

bool PulseEndpoint::ReleaseChunk() {
  if (!stream_ || !chunkHeld_) return false;
  // Cleared before the drop, so a drop that fails does not leave the chunk marked as held.
  chunkHeld_ = false;
  return pa_stream_drop(stream_) == 0;
}

void PulseEndpoint::CloseLoopback() {
  if (!stream_) return;
  // Dropping and disconnecting are requests a ready stream accepts; one that failed or ended is
  // only unreferenced. Any samples pointer handed out by ReadChunk is invalid from here on.
  if (chunkHeld_ && pa_stream_get_state(stream_) == PA_STREAM_READY) pa_stream_drop(stream_);
  chunkHeld_ = false;
  if (pa_stream_get_state(stream_) == PA_STREAM_READY) pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  // The null pointer makes a second call do nothing, which the destructor and OpenLoopback rely
  // on.
  stream_ = nullptr;
}

std::unique_ptr<AudioEndpoint> CreateAudioEndpoint(const std::string& server) {
  // The endpoint comes back unconnected; the caller has to call Connect before the other methods
  // can reach the server.
  return std::make_unique<PulseEndpoint>(server);
}

}  // namespace castora
