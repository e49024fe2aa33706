/*
 * Serves one sender at a time on separate TCP ports and measures what it sends. An accept thread
 * starts a reader thread for each control, audio and video connection, a heartbeat thread sends on
 * a timer, and the touch channel is only written to. Readers and public methods meet in Impl,
 * where mutex guards stats, behaviour and records, and changed wakes the waiting methods. Where
 * locks nest, pictureMutex comes before mutex and mutex before channelMutex; new code has to keep
 * that order. Shutting a socket down is what ends a blocked reader, and its thread is joined
 * before the slot's handle is closed.
 */
#include "tools/receiver-emu/receiver_emulator.h"

#include <poll.h>

#include "platform/time_of_day.h"
#include "session/media_frame_header.h"
#include "session/touch_frame.h"
#include "tools/receiver-emu/emulator_impl.h"

namespace castora::emu {

namespace {
constexpr int kAcceptPollMs = 100;
constexpr int kHeartbeatIdleStepMs = 50;

// Handles one midnight between the two times: later 500 and earlier 86,399,900 give -86,399,400,
// which is below minus half a day, so a day is added and the result is 600 ms. A small negative
// difference, such as -5 from clocks that disagree slightly, is kept as it is.
double TodDifferenceMs(uint32_t later, uint32_t earlier) {
  constexpr int64_t kDayMs = 86'400'000;
  int64_t d = static_cast<int64_t>(later) - static_cast<int64_t>(earlier);
  if (d < -kDayMs / 2) d += kDayMs;
  return static_cast<double>(d);
}
}  // namespace

ReceiverEmulator::ReceiverEmulator(Options options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>(*this)) {
  // The running code reads this copy, which UpdateBehaviour changes. options_.behaviour keeps the
  // starting values, and Start takes listenTouch from there, so changing that flag later neither
  // opens nor closes the touch port.
  impl_->behaviour = options_.behaviour;
}

ReceiverEmulator::~ReceiverEmulator() { Stop(); }

// Returns true without doing anything when already running. The ports are opened all or nothing:
// if one that is wanted fails, the others are closed again and no thread is started.
bool ReceiverEmulator::Start() {
  Impl& m = *impl_;
  if (m.running.load()) return true;
  m.controlListener = net::TcpListen(options_.address, options_.controlPort);
  m.audioListener = net::TcpListen(options_.address, options_.audioPort);
  m.videoListener = net::TcpListen(options_.address, options_.videoPort);
  if (options_.behaviour.listenTouch) m.touchListener = net::TcpListen(options_.address, options_.touchPort);
  if (m.controlListener == net::kInvalidSocket || m.audioListener == net::kInvalidSocket ||
      m.videoListener == net::kInvalidSocket ||
      (options_.behaviour.listenTouch && m.touchListener == net::kInvalidSocket)) {
    net::CloseSocket(m.controlListener);
    net::CloseSocket(m.audioListener);
    net::CloseSocket(m.videoListener);
    net::CloseSocket(m.touchListener);
    return false;
  }
  if (!options_.recordDirectory.empty()) {
    m.h264File = std::fopen((options_.recordDirectory + "/received.h264").c_str(), "wb");
    m.mp3File = std::fopen((options_.recordDirectory + "/received.mp3").c_str(), "wb");
  }
  // The record files are opened before this point because the readers use the file pointers
  // without a lock. running has to be true before the threads start, or their loops would end at
  // once.
  m.running.store(true);
  m.acceptThread = std::thread([&m] { m.AcceptLoop(); });
  m.heartbeatThread = std::thread([&m] { m.HeartbeatLoop(); });
  return true;
}

// The exchange lets a single caller do the shutdown, so the destructor can call this again after
// an explicit Stop. The summary and the picture come last, when no reader can change them any
// more.
void ReceiverEmulator::Stop() {
  Impl& m = *impl_;
  if (!m.running.exchange(false)) return;
  m.changed.notify_all();
  for (net::SocketHandle l : {m.controlListener, m.audioListener, m.videoListener, m.touchListener})
    if (l != net::kInvalidSocket) net::ShutdownSocket(l);
  // The accept thread is joined before the readers because it is the one that adds them; otherwise
  // a reader could appear after JoinReaders had emptied the list.
  if (m.acceptThread.joinable()) m.acceptThread.join();
  if (m.heartbeatThread.joinable()) m.heartbeatThread.join();
  m.CloseSenderChannels();
  m.JoinReaders();
  net::CloseSocket(m.controlListener);
  net::CloseSocket(m.audioListener);
  net::CloseSocket(m.videoListener);
  net::CloseSocket(m.touchListener);
  {
    std::lock_guard<std::mutex> lock(m.channelMutex);
    net::CloseSocket(m.control);
    net::CloseSocket(m.audio);
    net::CloseSocket(m.video);
    net::CloseSocket(m.touch);
  }
  if (m.h264File) std::fclose(m.h264File);
  if (m.mp3File) std::fclose(m.mp3File);
  m.h264File = m.mp3File = nullptr;
  if (!options_.recordDirectory.empty()) WriteSummary(options_.recordDirectory + "/summary.json");
  if (!options_.lastPicturePath.empty()) WriteLastPicture(options_.lastPicturePath);
}

// Shuts the sockets down but leaves the handles in their slots, and joins nobody, so a reader
// thread may call it too. The caller must not hold mutex or channelMutex, since both are taken
// here, one after the other.
void ReceiverEmulator::Impl::CloseSenderChannels() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    Freeze(false);  // a frozen reader would not see its channel end
  }
  changed.notify_all();
  std::lock_guard<std::mutex> lock(channelMutex);
  for (net::SocketHandle s : {control, audio, video, touch})
    if (s != net::kInvalidSocket) net::ShutdownSocket(s);
}

// The caller holds mutex. Only the change from thawed to frozen sets the start time, so freezing
// twice still measures from the first freeze. The atomic frozen mirrors stats.frozen for readers
// that do not hold the lock.
void ReceiverEmulator::Impl::Freeze(bool on) {
  if (on && !stats.frozen) {
    frozenAt = std::chrono::steady_clock::now();
    stats.senderGoneAfterFreezeMs = -1;
  }
  stats.frozen = on;
  frozen.store(on);
}

// Also wakes when running turns false, so that a frozen video reader cannot hold up Stop.
void ReceiverEmulator::Impl::WaitWhileFrozen() {
  std::unique_lock<std::mutex> lock(mutex);
  changed.wait(lock, [this] { return !stats.frozen || !running.load(); });
}

void ReceiverEmulator::SetFrozen(bool frozen) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->Freeze(frozen);
  }
  impl_->changed.notify_all();
}

// Takes the threads out under the lock and joins them outside it. It must not run on a reader
// thread, which would then join itself.
void ReceiverEmulator::Impl::JoinReaders() {
  std::vector<std::thread> done;
  {
    std::lock_guard<std::mutex> lock(readersMutex);
    done.swap(readers);
  }
  for (auto& t : done) t.join();
}

net::SocketHandle ReceiverEmulator::Impl::Channel(net::SocketHandle Impl::*which) {
  std::lock_guard<std::mutex> lock(channelMutex);
  return this->*which;
}

void ReceiverEmulator::Impl::AcceptLoop() {
  while (running.load()) {
    pollfd fds[4];
    // Control comes first, so when a sender's control and video connections are both pending in
    // one round, the cleanup for the new sender runs before its video handle is stored.
    net::SocketHandle listeners[4] = {controlListener, audioListener, videoListener, touchListener};
    nfds_t n = 0;
    for (net::SocketHandle l : listeners)
      if (l != net::kInvalidSocket) fds[n++] = pollfd{static_cast<int>(l), POLLIN, 0};
    // The timeout bounds how long a cleared running flag goes unnoticed; a failed poll is simply
    // tried again.
    if (poll(fds, n, kAcceptPollMs) <= 0) continue;
    for (nfds_t i = 0; i < n; ++i) {
      if (!(fds[i].revents & POLLIN) || !running.load()) continue;
      std::string peer;
      net::SocketHandle s = net::TcpAccept(fds[i].fd, &peer);
      if (s == net::kInvalidSocket) continue;
      if (fds[i].fd == controlListener) {
        // A new sender replaces the previous one: its channels are closed first.
        CloseSenderChannels();
        // The old readers must be gone before their handles are closed below, because the system
        // may give a closed descriptor number to the next connection, and a reader still running
        // would then read from the wrong socket.
        JoinReaders();
        {
          std::lock_guard<std::mutex> lock(channelMutex);
          for (net::SocketHandle* old : {&control, &audio, &video, &touch}) net::CloseSocket(*old);
          control = s;
        }
        {
          std::lock_guard<std::mutex> lock(mutex);
          stats.senderConnected = true;
          stats.senderAddress = peer;
          stats.connections++;
          stats.touchConnected = false;
          stats.videoConnected = false;
          stats.sharing = false;
          authenticated = false;
          namePieces.clear();
        }
        changed.notify_all();
        std::lock_guard<std::mutex> lock(readersMutex);
        readers.emplace_back([this, s] { ControlReader(s); });
      } else if (fds[i].fd == audioListener || fds[i].fd == videoListener) {
        bool isAudio = fds[i].fd == audioListener;
        {
          std::lock_guard<std::mutex> lock(channelMutex);
          net::SocketHandle& slot = isAudio ? audio : video;
          // A second connection on the same port ends the reader of the first one, while the
          // control channel and the sender's state stay as they are.
          if (slot != net::kInvalidSocket) net::ShutdownSocket(slot);
          slot = s;  // the old handle is closed by its reader's end or at the next sender
        }
        if (!isAudio) {
          std::lock_guard<std::mutex> lock(mutex);
          stats.videoConnected = true;
        }
        changed.notify_all();
        std::lock_guard<std::mutex> lock(readersMutex);
        if (isAudio)
          readers.emplace_back([this, s] { AudioReader(s); });
        else
          readers.emplace_back([this, s] { VideoReader(s); });
      } else {
        {
          std::lock_guard<std::mutex> lock(channelMutex);
          // No reader thread uses the touch channel, so there is nothing to join before the old
          // handle is closed.
          net::CloseSocket(touch);
          touch = s;
        }
        std::lock_guard<std::mutex> lock(mutex);
        stats.touchConnected = true;
      }
    }
  }
}

// Time is counted in 50 ms steps, so an interval is in effect rounded up: 120 sends after the
// third step, at about 150 ms. The interval is read again at each step, so UpdateBehaviour takes
// effect without a restart.
void ReceiverEmulator::Impl::HeartbeatLoop() {
  int elapsed = 0;
  while (running.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kHeartbeatIdleStepMs));
    elapsed += kHeartbeatIdleStepMs;
    int interval;
    uint8_t station;
    {
      std::lock_guard<std::mutex> lock(mutex);
      interval = behaviour.heartbeatIntervalMs;
      station = behaviour.stationId;
    }
    if (interval <= 0 || elapsed < interval) continue;
    // Reset before the silence check, so beats due while silent are dropped and not sent late in a
    // burst.
    elapsed = 0;
    if (Silent()) continue;
    proto::Payload p{};
    proto::PutU32BE(&p[0], TimeOfDayMs());
    Send(proto::BuildRequest(station, proto::kGroup4, proto::HEARTBEAT, p));
  }
}

// Scrambles a copy, so the caller's packet stays plain. controlSendMutex keeps packets whole when
// the heartbeat thread, the control reader and scripted actions send at the same time. False when
// there is no control channel or the write fails.
bool ReceiverEmulator::Impl::Send(const proto::CommandPacket& plain) {
  proto::CommandPacket wire = plain;
  proto::Scramble(wire);
  std::lock_guard<std::mutex> send(controlSendMutex);
  net::SocketHandle s = Channel(&Impl::control);
  return s != net::kInvalidSocket && net::SendAll(s, wire.data(), wire.size());
}

void ReceiverEmulator::Impl::ControlReader(net::SocketHandle s) {
  for (;;) {
    proto::CommandPacket packet{};
    if (!net::RecvExact(s, packet.data(), packet.size())) break;
    proto::Scramble(packet);
    std::vector<CommandObserver> observersNow;
    {
      std::lock_guard<std::mutex> lock(mutex);
      received.push_back({packet, std::chrono::steady_clock::now()});
      stats.commandPackets++;
      // The list is copied so that observers run without mutex and may call methods that lock it,
      // such as GetStats or SendCommand.
      observersNow = observers;
    }
    changed.notify_all();
    for (auto& observer : observersNow) observer(packet);
    // A silent emulator still records the packet and shows it to the observers; only the answer is
    // left out.
    if (!Silent()) OnPacket(packet);
  }
  std::lock_guard<std::mutex> lock(mutex);
  if (Channel(&Impl::control) == s) stats.senderConnected = false;
  // CloseSenderChannels thaws before it shuts the sockets down, so this normally measures a sender
  // that left by itself during the freeze.
  if (stats.frozen)
    stats.senderGoneAfterFreezeMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frozenAt).count();
  changed.notify_all();
}

void ReceiverEmulator::Impl::AudioReader(net::SocketHandle s) {
  Mp3Checker checker;
  std::vector<uint8_t> data;
  for (;;) {
    uint8_t header[proto::kAudioHeaderSize];
    if (!net::RecvExact(s, header, sizeof header)) break;
    uint32_t length = proto::GetU32BE(header);
    // The length field counts kAudioLengthExtra bytes beyond the MP3 data. The lower limit keeps
    // the subtraction below from wrapping around, and the upper one bounds the buffer a bad header
    // can ask for.
    if (length < proto::kAudioLengthExtra || length > kMaxAudioFrameLength) {
      std::lock_guard<std::mutex> lock(mutex);
      stats.framingErrors++;
      break;  // the stream cannot be followed any further
    }
    data.resize(length - proto::kAudioLengthExtra);
    if (!data.empty() && !net::RecvExact(s, data.data(), data.size())) break;
    if (mp3File) std::fwrite(data.data(), 1, data.size(), mp3File);
    bool decode;
    {
      std::lock_guard<std::mutex> lock(mutex);
      decode = behaviour.decodeMedia;
    }
    // Decoding runs without mutex, so the other threads are not held up by it. The packet is
    // counted even when no frame came out.
    int frames = decode && checker.Ready() ? checker.Feed(data.data(), data.size()) : 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      stats.audioPackets++;
      stats.audioFrames += static_cast<uint64_t>(frames);
      stats.audioBytes += data.size();
    }
    changed.notify_all();
  }
}

void ReceiverEmulator::Impl::VideoReader(net::SocketHandle s) {
  H264Checker checker;
  std::vector<uint8_t> data;
  for (uint64_t framesOnThisChannel = 0;; ++framesOnThisChannel) {
    uint64_t dropAfter = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      dropAfter = behaviour.dropAfterVideoFrames;
    }
    // With a limit of 3 this is true once, after the third frame of this channel. The loop is left
    // through the failing read below, not here.
    if (dropAfter != 0 && framesOnThisChannel == dropAfter) CloseSenderChannels();  // a receiver failure
    // Waiting here stops the reader between frames and never inside one. If the freeze comes while
    // the reader is already blocked in the header read, one more frame gets through.
    WaitWhileFrozen();
    uint8_t header[proto::kVideoHeaderSize];
    if (!net::RecvExact(s, header, sizeof header)) break;
    // Taken after the header but before the body, so the latency figures leave out the time the
    // body needs to arrive.
    uint32_t arrival = TimeOfDayMs();
    auto arrivalClock = std::chrono::steady_clock::now();
    proto::VideoFrameHeader h = proto::ReadVideoHeader(header);
    if (h.length < proto::kVideoLengthExtra || h.length > kMaxVideoFrameLength) {
      std::lock_guard<std::mutex> lock(mutex);
      stats.framingErrors++;
      break;
    }
    data.resize(h.length - proto::kVideoLengthExtra);
    if (!data.empty() && !net::RecvExact(s, data.data(), data.size())) {
      std::lock_guard<std::mutex> lock(mutex);
      stats.cutVideoFrames++;
      break;
    }
    if (h264File) std::fwrite(data.data(), 1, data.size(), h264File);
    bool decode;
    {
      std::lock_guard<std::mutex> lock(mutex);
      decode = behaviour.decodeMedia;
    }
    bool picture = false;
    if (decode && checker.Ready()) {
      // WriteLastPicture may use this checker from another thread, so decoding holds pictureMutex.
      // mutex stays free meanwhile, and control traffic goes on.
      std::lock_guard<std::mutex> decoding(pictureMutex);
      picture = checker.Decode(data.data(), data.size());
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      VideoFrameRecord r{h.length, h.captureStartTod, h.captureEndTod, h.encodeEndTod, h.sendTod, h.timestamp, arrival};
      if (stats.videoFrames == 0) firstVideoArrival = arrivalClock;
      else if (h.timestamp < lastVideoTimestamp) stats.timestampRegressions++;
      lastVideoTimestamp = h.timestamp;
      lastVideoArrival = arrivalClock;
      stats.videoFrames++;
      stats.videoBytes += data.size();
      // A zero time counts as not given and is left out of the latency figures.
      if (h.captureStartTod != 0) {
        double latency = TodDifferenceMs(arrival, h.captureStartTod);
        latencySumMs += latency;
        latencyCount++;
        stats.latencyMaxMs = std::max(stats.latencyMaxMs, latency);
        stats.latencyMeanMs = latencySumMs / static_cast<double>(latencyCount);
      }
      if (h.sendTod != 0) {
        sendToArrivalSumMs += TodDifferenceMs(arrival, h.sendTod);
        stats.sendToArrivalMeanMs = sendToArrivalSumMs / static_cast<double>(stats.videoFrames);
      }
      double span = std::chrono::duration<double>(lastVideoArrival - firstVideoArrival).count();
      // Counts the gaps between frames: 31 frames over one second give 30. A single frame has no
      // span and gives 0.
      stats.videoFps = span > 0 ? static_cast<double>(stats.videoFrames - 1) / span : 0;
      if (picture) {
        stats.videoDecodedPictures++;
        stats.pictureWidth = checker.Width();
        stats.pictureHeight = checker.Height();
        // Only a pointer to the decoder is kept for each picture; the conversion to RGB waits
        // until a picture is asked for or the channel ends.
        videoChecker = &checker;
        lastPictureFresh = true;
      }
      videoRecords.push_back(r);
      if (videoRecords.size() > kVideoRecordsKept) videoRecords.pop_front();
      // Compares with the total over all channels, unlike the drop limit, which counts per
      // channel. Since the total moves on, a thawed emulator does not freeze again at the same
      // setting. Freeze needs mutex, which is held here.
      if (behaviour.freezeAfterVideoFrames != 0 && stats.videoFrames == behaviour.freezeAfterVideoFrames) Freeze(true);
    }
    changed.notify_all();
  }
  // The checker lives on this thread's stack, so its last picture is saved and the shared pointer
  // cleared before it goes. The comparison leaves the pointer alone when a newer channel's checker
  // has taken its place.
  std::lock_guard<std::mutex> decoding(pictureMutex);
  std::lock_guard<std::mutex> lock(mutex);
  stats.videoChannelsEnded++;
  changed.notify_all();
  if (videoChecker == &checker) {
    if (lastPictureFresh) lastPicture = checker.LastPicture();
    lastPictureFresh = false;
    videoChecker = nullptr;
  }
}

// --- extension points and scripted actions ---

void ReceiverEmulator::AddCommandObserver(CommandObserver observer) {
  // Takes effect with the next packet read. Whatever the observer captures has to live as long as
  // packets can still arrive.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->observers.push_back(std::move(observer));
}

bool ReceiverEmulator::SendPacket(const proto::CommandPacket& plain) { return impl_->Send(plain); }

bool ReceiverEmulator::WriteVideoChannel(const void* data, size_t length) {
  std::lock_guard<std::mutex> send(impl_->videoSendMutex);
  net::SocketHandle s = impl_->Channel(&Impl::video);
  return s != net::kInvalidSocket && net::SendAll(s, data, length);
}

bool ReceiverEmulator::WriteTouchChannel(const void* data, size_t length) {
  std::lock_guard<std::mutex> send(impl_->touchSendMutex);
  net::SocketHandle s = impl_->Channel(&Impl::touch);
  return s != net::kInvalidSocket && net::SendAll(s, data, length);
}

bool ReceiverEmulator::SendRequest(uint8_t code, const proto::Payload& payload) {
  uint8_t station;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    station = impl_->behaviour.stationId;
  }
  return impl_->Send(proto::BuildRequest(station, proto::kGroup4, code, payload));
}

bool ReceiverEmulator::SendCommand(uint8_t code, const proto::Payload& payload) {
  uint8_t station;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    station = impl_->behaviour.stationId;
  }
  return impl_->Send(proto::BuildCommand(station, code, payload));
}

bool ReceiverEmulator::SetDeviceStatus(uint8_t status) {
  proto::Payload p{};
  // The kByte constants count from the start of the packet, so the payload's own offset is
  // subtracted.
  p[proto::kByteDeviceStatus - proto::kBytePayload] = status;
  return SendCommand(proto::SET_DEVICE_STATUS, p);
}

bool ReceiverEmulator::PressShareButton() { return SendCommand(proto::COMMAND_SET_KEY_STATUS); }
bool ReceiverEmulator::RequestKeyFrame() { return SendRequest(proto::KEY_FRAME); }
bool ReceiverEmulator::InvalidateAuth() { return SendCommand(proto::INVALIDATE_AUTH); }
bool ReceiverEmulator::StartReverseMirror() { return SendCommand(proto::REV_MIRROR_START); }

bool ReceiverEmulator::UpdateFrameRate(uint8_t frameRate, uint8_t resolutionCode) {
  proto::Payload p{};
  p[proto::kByteUpdateFrameRate - proto::kBytePayload] = frameRate;
  p[proto::kByteUpdateResolution - proto::kBytePayload] = resolutionCode;
  return SendRequest(proto::UPDATE_FRAMERATE, p);
}

bool ReceiverEmulator::SendTouch(uint8_t action, uint16_t x, uint16_t y) {
  proto::TouchFrameBytes f = proto::BuildTouchFrame(TimeOfDayMs(), action, x, y);
  return WriteTouchChannel(f.data(), f.size());
}

void ReceiverEmulator::DropConnection() { impl_->CloseSenderChannels(); }

// The change runs under mutex, so it must not call emulator methods that take the same lock.
void ReceiverEmulator::UpdateBehaviour(const std::function<void(Behaviour&)>& change) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  change(impl_->behaviour);
}

std::vector<ReceivedPacket> ReceiverEmulator::Received() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->received;
}

// checked lives across wake-ups, so each packet is tested once. pred runs under mutex and must not
// call back into the emulator. Passing the size of Received() taken before an action as from
// ignores older packets.
bool ReceiverEmulator::WaitForPacket(const std::function<bool(const proto::CommandPacket&)>& pred,
                                     std::chrono::milliseconds timeout, size_t from) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  size_t checked = from;
  return impl_->changed.wait_for(lock, timeout, [&] {
    for (; checked < impl_->received.size(); ++checked)
      if (pred(impl_->received[checked].packet)) return true;
    return false;
  });
}

bool ReceiverEmulator::WaitForRequest(uint8_t code, std::chrono::milliseconds timeout, size_t from) {
  return WaitForPacket(
      [code](const proto::CommandPacket& p) { return proto::KindOf(p) == proto::kKindRequest && proto::CodeOf(p) == code; },
      timeout, from);
}

bool ReceiverEmulator::WaitConnected(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->stats.senderConnected; });
}

// count is compared with the running total; to wait for 10 more frames, pass the current
// videoFrames plus 10.
bool ReceiverEmulator::WaitVideoFrames(uint64_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->stats.videoFrames >= count; });
}

Stats ReceiverEmulator::GetStats() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  Stats s = impl_->stats;
  s.senderName = impl_->namePieces;
  return s;
}

// Holds at most the latest kVideoRecordsKept frames, so it can be shorter than stats.videoFrames.
std::vector<VideoFrameRecord> ReceiverEmulator::VideoFrames() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return {impl_->videoRecords.begin(), impl_->videoRecords.end()};
}

// Converts only if a picture was decoded since the last conversion and otherwise writes the stored
// one, which also serves after Stop. Both locks are held while the file is written, so the readers
// wait for it.
bool ReceiverEmulator::WriteLastPicture(const std::string& path) const {
  std::lock_guard<std::mutex> decoding(impl_->pictureMutex);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->videoChecker && impl_->lastPictureFresh) {
    impl_->lastPicture = impl_->videoChecker->LastPicture();
    impl_->lastPictureFresh = false;
  }
  return WritePpm(path, impl_->lastPicture);
}

}  // namespace castora::emu
