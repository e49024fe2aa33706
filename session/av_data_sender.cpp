#include "session/av_data_sender.h"

#include <cstring>

#include "platform/adapters.h"
#include "platform/trace.h"
#include "platform/window_messages.h"
#include "session/mac_text.h"
#include "shell/process_state.h"
#include "shell/settings_values.h"

namespace castora {

namespace {
constexpr size_t kTargetAddressBytes = 16;
constexpr size_t kTargetNameBytes = 48;

std::string BoundedText(const char* text, size_t fieldBytes) {
  size_t n = 0;
  while (n + 1 < fieldBytes && text[n] != '\0') ++n;  // the field keeps its NUL
  return std::string(text, n);
}
}  // namespace

AVDataSender::AVDataSender(EventPoster& mainDialog) : AVDataSender(mainDialog, Options{}) {}

AVDataSender::AVDataSender(EventPoster& mainDialog, const Options& options)
    : mainDialog_(mainDialog), options_(options) {
  heartbeatTimeout_.store(options.heartbeatTimeoutSeconds >= 0 ? options.heartbeatTimeoutSeconds
                                                               : g_settings.pingTimeoutSeconds.load());
  if (options.injector && options.capturedScreen)
    touchInjector_ = std::make_unique<TouchInjector>(*options.injector, *options.capturedScreen);
}

AVDataSender::~AVDataSender() {
  StopMirror();
  std::lock_guard<std::mutex> lock(lifecycleMutex_);
  if (workingThread_.joinable()) workingThread_.join();
}

bool AVDataSender::Start(uint8_t stationId, const char* targetAddress, const char* targetName, PasswordMode passwordMode,
                         const std::string& password) {
  std::lock_guard<std::mutex> lock(lifecycleMutex_);
  if (working_.load()) return true;
  // A connection thread that ended on its own (failed connect, heartbeat time-out) is
  // finished or finishing: collect it before starting the next.
  if (workingThread_.joinable()) workingThread_.join();
  TraceF("AVDataSender Start\n");
  passwordMode_.store(passwordMode);
  stationId_.store(stationId);
  {
    std::lock_guard<std::mutex> text(textMutex_);
    password_ = password.substr(0, proto::kPasswordFieldBytes);
    if (targetAddress) targetAddress_ = BoundedText(targetAddress, kTargetAddressBytes);
    if (targetName) targetName_ = BoundedText(targetName, kTargetNameBytes);
    TraceF("local ip:%d,target ip:%s,target name:%s\n", stationId, targetAddress_.c_str(), targetName_.c_str());
  }
  connectionLost_.store(0);
  working_.store(1);
  workingThread_ = std::thread([this] { WorkingFuncd(); });
  return true;
}

void AVDataSender::ShutdownChannels() {
  for (auto* s : {&audio_, &video_, &control_, &touch_}) {
    net::SocketHandle h = s->load();
    if (h != net::kInvalidSocket) net::ShutdownSocket(h);
  }
}

void AVDataSender::CloseChannels() {
  for (auto* s : {&audio_, &video_, &control_, &touch_}) {
    net::SocketHandle h = s->exchange(net::kInvalidSocket);
    net::CloseSocket(h);
  }
}

void AVDataSender::JoinReaders() {
  if (cmdThread_.joinable()) cmdThread_.join();
  if (touchThread_.joinable()) touchThread_.join();
  deviceStatus_.store(SharingStatus::kNotConnected);
}

void AVDataSender::StopConnect() {
  working_.store(0);
  wake_.notify_all();
  CASTORA_TRACE_IF(g_trace.avDataSender, "AVDataSender StopConnect\n");
  CASTORA_TRACE_IF(g_trace.avDataSender, "CloseSockets\n");
  // Shutting the channels down ends the readers' blocking receives; the handles are
  // closed only once no thread can use them any more.
  ShutdownChannels();
  CASTORA_TRACE_IF(g_trace.avDataSender, "StopReadCmdThread\n");
  readers_.store(0);
  JoinReaders();
  CASTORA_TRACE_IF(g_trace.avDataSender, "StopPingThread\n");
  ping_.store(0);
  if (pingThread_.joinable()) pingThread_.join();
  pending_.CancelAll();
}

void AVDataSender::StopMirror() {
  std::unique_lock<std::mutex> lock(lifecycleMutex_, std::defer_lock);
  bool onWorkingThread = std::this_thread::get_id() == workingThreadId_.load();
  if (onWorkingThread) {
    // The connection thread ends the session on a heartbeat time-out; when the dialog
    // is stopping it at the same moment, that stop does the work.
    if (!lock.try_lock()) return;
  } else {
    lock.lock();
  }
  working_.store(0);
  wake_.notify_all();
  // The connection thread leaves its heartbeat watch at once, or gives up after the
  // connect in progress (bounded by its time-out) and starts nothing more.
  if (!onWorkingThread && workingThread_.joinable()) workingThread_.join();
  // Mirroring first, while the control channel is still open, so that a running share
  // is stopped on the wire (REQUEST_STOP, CURSOR_ENABLE 0) before the session ends.
  mirroring_.store(0);
  mediaStop_.store(true);  // ends a send held by a receiver that stopped reading
  WakeSender();            // and a sending step waiting for media
  pending_.CancelAll();
  if (mirrorThread_.joinable()) mirrorThread_.join();
  StopConnect();
  CASTORA_TRACE_IF(g_trace.avDataSender, "AVDataSender StopMirror\n");
  revMirror_.store(0);
  if (revMirrorThread_.joinable()) revMirrorThread_.join();
  CloseChannels();
}

void AVDataSender::SetAVStreamPointer(DataPacketQueue* mp3Queue, DataPacketQueue* nalQueue, int width, int height) {
  {
    std::lock_guard<std::mutex> lock(streamMutex_);
    audioQueue_ = mp3Queue;
    videoQueue_ = nalQueue;
    if (mp3Queue) mp3Queue->SetWakeSignal(mediaWake_);
    if (nalQueue) nalQueue->SetWakeSignal(mediaWake_);
  }
  WakeSender();
  if (nalQueue) linkRateRestart_.store(1);  // a new stream starts at the receiver's rate
  if (width != 0 && height != 0) {
    screenWidth_.store(width);
    screenHeight_.store(height);
  }
  CASTORA_TRACE_IF(g_trace.avDataSender, "SetAVStreamPointer:w:%d,h:%d\n", screenWidth_.load(), screenHeight_.load());
}

std::string AVDataSender::VersionString() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return versionString_;
}

void AVDataSender::SetRequiredVersion(int major, int minor, int patch) {
  requiredMajor_.store(major);
  requiredMinor_.store(minor);
  requiredPatch_.store(patch);
}

std::string AVDataSender::TargetAddress() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return targetAddress_;
}

std::string AVDataSender::TargetName() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return targetName_;
}

void AVDataSender::ReadMacAddress() {
  std::string text = proto::MacTextFrom(ListAdapters());
  std::lock_guard<std::mutex> lock(textMutex_);
  macText_ = std::move(text);
}

std::string AVDataSender::MacText() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return macText_;
}

void AVDataSender::CheckPassword(const std::string& password) {
  SendRequest(proto::kGroup4, proto::CHECK_PASSWORD, proto::PasswordPayload(password));
}

void AVDataSender::RequestRevMirror() {
  SendRequest(proto::kGroup3, proto::REV_MIRROR_REQUEST, proto::EmptyPayload());
}

bool AVDataSender::SendRequest(uint8_t group, uint8_t code, const proto::Payload& payload) {
  proto::CommandPacket packet = proto::BuildRequest(stationId_.load(), group, code, payload);
  proto::Scramble(packet);
  net::SocketHandle s = ControlSocket();
  if (s == net::kInvalidSocket) return false;
  std::lock_guard<std::mutex> lock(controlSendMutex_);
  return net::SendAll(s, packet.data(), packet.size());
}

bool AVDataSender::SendResponse(uint8_t result, const proto::CommandPacket& received) {
  proto::CommandPacket packet = proto::BuildResponse(stationId_.load(), result, received);
  proto::Scramble(packet);
  net::SocketHandle s = ControlSocket();
  if (s == net::kInvalidSocket) return false;
  std::lock_guard<std::mutex> lock(controlSendMutex_);
  return net::SendAll(s, packet.data(), packet.size());
}

bool AVDataSender::CreateSocket(net::SocketHandle* socket, uint16_t port) {
  CASTORA_TRACE_IF(g_trace.avDataSender, "CreateSocket\n");
  *socket = net::TcpConnect(TargetAddress(), port, options_.connectTimeoutMs);
  return *socket != net::kInvalidSocket;
}

bool AVDataSender::avsenderStartRevMirror() {
  std::lock_guard<std::mutex> lock(lifecycleMutex_);
  if (revMirror_.load()) return true;
  if (revMirrorThread_.joinable()) revMirrorThread_.join();
  revMirror_.store(1);
  revMirrorThread_ = std::thread([this] { ReadingRevMirrorFunc(); });
  return true;
}

void AVDataSender::StopRevMirror() {
  std::lock_guard<std::mutex> lock(lifecycleMutex_);
  revMirror_.store(0);
  // The reader may be blocked on the video channel; it checks its flag between frames,
  // and a queue it waits on is stopped by its owner before this call.
  if (revMirrorThread_.joinable()) revMirrorThread_.join();
}

void AVDataSender::Notify(uint32_t event) { mainDialog_.Post(WM_EVENT_AVDATASENDER, event, 0); }

void AVDataSender::EndSessionAsLost() {
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    connectionLost_.store(1);
  }
  wake_.notify_all();
}

void AVDataSender::SleepWhileWorking(std::chrono::milliseconds ms) {
  std::unique_lock<std::mutex> lock(wakeMutex_);
  wake_.wait_for(lock, ms, [this] { return working_.load() == 0 || connectionLost_.load() != 0; });
}

}  // namespace castora
