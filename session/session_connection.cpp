// The connection thread (channels, announcements, password, heartbeat watch) and the
// heartbeat sender with its cursor-position reports.
#include "platform/adapters.h"
#include "platform/trace.h"
#include "platform/window_messages.h"
#include "session/av_data_sender.h"
#include "session/mac_text.h"
#include "session/name_pieces.h"
#include "shell/process_state.h"

namespace castora {

namespace {
constexpr auto kHeartbeatWatchStep = std::chrono::milliseconds(1000);
constexpr auto kPingInterval = std::chrono::milliseconds(200);
constexpr auto kCursorInterval = std::chrono::milliseconds(10);
constexpr int kCursorPassesPerHeartbeat = 50;  // heartbeat every 500 ms while reporting the cursor
// The video socket keeps at most about this much not yet sent (some 60 ms at 4 Mbit/s):
// on a slow link the sender waits instead of pictures ageing in the system's buffer.
constexpr int kVideoUnsentBytes = 32 * 1024;
constexpr int kControlSendTimeoutMs = 2000;    // a stalled receiver cannot hold a control send forever
}  // namespace

bool AVDataSender::CreateSockets() {
  CASTORA_TRACE_IF(g_trace.avDataSender, "CreateSockets\n");
  struct Channel {
    std::atomic<net::SocketHandle>* socket;
    uint16_t port;
    const char* failure;
  };
  const Channel channels[] = {
      {&control_, proto::kControlPort, "create control socket error...\n"},
      {&audio_, proto::kAudioPort, "create audio socket failed.\n"},
      {&video_, proto::kVideoPort, "create video socket failed.\n"},
      {&touch_, proto::kTouchPort, "create touch socket failed\n"},
  };
  net::SocketHandle opened[4] = {net::kInvalidSocket, net::kInvalidSocket, net::kInvalidSocket, net::kInvalidSocket};
  bool ok = true;
  for (size_t i = 0; i < 4; ++i) {
    if (!working_.load() || !CreateSocket(&opened[i], channels[i].port)) {
      CASTORA_TRACE_IF(g_trace.avDataSender, "%s", channels[i].failure);
      ok = false;
      break;
    }
    // Publish at once so that a stop during the remaining connects can shut it down.
    channels[i].socket->store(opened[i]);
  }
  if (!ok) {
    CloseChannels();
    return false;
  }
  net::SetSendTimeout(control_.load(), kControlSendTimeoutMs);
  net::SetNoDelay(control_.load(), true);
  net::SetNoDelay(audio_.load(), true);
  net::LimitUnsentBytes(video_.load(), kVideoUnsentBytes);
  net::SetNoDelay(video_.load(), true);
  return true;
}

void AVDataSender::WorkingFuncd() {
  workingThreadId_.store(std::this_thread::get_id());
  CASTORA_TRACE_IF(g_trace.avDataSender, "WorkingFuncd\n");
  if (!CreateSockets()) {
    TraceF("create sockets failed\n");
    bool stoppedByOwner = working_.exchange(0) == 0;
    if (!stoppedByOwner) Notify(WM_EV_AVS_TOUT);
    workingThreadId_.store(std::thread::id{});
    return;
  }
  if (!working_.load()) {  // stopped while connecting
    workingThreadId_.store(std::thread::id{});
    return;
  }
  StartPingThread();
  StartReadCmdThread();
  SendAnnouncements();
  if (passwordMode_.load() != PasswordMode::kAsk) {
    authenticated_.store(1);
    std::string password;
    {
      std::lock_guard<std::mutex> lock(textMutex_);
      password = password_;
    }
    SendRequest(proto::kGroup4, proto::SET_PASSWORD, proto::PasswordPayload(password));
  } else {
    authenticated_.store(0);
    SendRequest(proto::kGroup4, proto::QUERY_PASSWORD, proto::EmptyPayload());
  }
  StartMirror();
  HeartbeatWatch();
  working_.store(0);
  CASTORA_TRACE_IF(g_trace.avDataSender, "Exit WorkingFuncd\n");
  workingThreadId_.store(std::thread::id{});
}

void AVDataSender::SendAnnouncements() {
  using namespace proto;
  SendRequest(kGroup4, ANNOUNCE_40, EmptyPayload());
  bool first = true;
  for (const std::string& piece : SplitNamePieces(UserDisplayName())) {
    Payload payload{};
    std::copy(piece.begin(), piece.end(), payload.begin());
    if (!SendRequest(kGroup4, first ? SET_NAME : SET_NAME_MORE, payload)) break;
    first = false;
  }
  Payload p12{};
  p12[0] = kAnnounce12Byte4;
  SendRequest(kGroup3, ANNOUNCE_12, p12);
  SendRequest(kGroup4, ANNOUNCE_17, EmptyPayload());
  Payload p20{};
  p20[0] = kAnnounce20Byte4;
  p20[1] = kAnnounce20Byte5;
  SendRequest(kGroup4, ANNOUNCE_20, p20);
  SendRequest(kGroup4, SET_MAC, MacPayload(MacText()));
  SendRequest(kGroup4, ANNOUNCE_41, EmptyPayload());
  SendRequest(kGroup4, GET_VERSION, EmptyPayload());
  SendRequest(kGroup4, ANNOUNCE_27, EmptyPayload());
  SendRequest(kGroup4, GET_HOST_INFO, EmptyPayload());
}

void AVDataSender::StartMirror() {
  if (mirroring_.load()) return;
  CASTORA_TRACE_IF(g_trace.avDataSender, "AVDataSender StartMirror\n");
  mediaStop_.store(false);
  mirroring_.store(1);
  mirrorThread_ = std::thread([this] { MirroringFunc(); });
}

void AVDataSender::HeartbeatWatch() {
  // With a time-out of T seconds the session ends when no receiver heartbeat came for
  // about T - 2 s; T of 1 or 2 ends it at the first check, T <= 0 never. A reader whose
  // channel can no longer be followed ends it at once, the same way.
  heartbeatCountdown_.store(heartbeatTimeout_.load());
  while (working_.load()) {
    if (connectionLost_.load()) {
      TraceF("connection lost\n");
      Notify(WM_EV_AVS_TOUT);
      StopMirror();
      break;
    }
    int countdown = heartbeatCountdown_.load();
    if (countdown > 1) heartbeatCountdown_.compare_exchange_strong(countdown, countdown - 1);
    if (heartbeatCountdown_.load() == 1 && heartbeatEnabled_.load()) {
      heartbeatCountdown_.store(0);
      TraceF("m_heartbeat timeout\n");
      // The reason first, then the session's end (the mirroring thread posts 1 as it ends).
      Notify(WM_EV_AVS_TOUT);
      StopMirror();
      break;
    }
    SleepWhileWorking(kHeartbeatWatchStep);
  }
}

void AVDataSender::StartPingThread() {
  if (ping_.load()) return;
  CASTORA_TRACE_IF(g_trace.avDataSender, "StartPingThread.\n");
  ping_.store(1);
  pingThread_ = std::thread([this] { SendingPingFunc(); });
}

void AVDataSender::SendingPingFunc() {
  CASTORA_TRACE_IF(g_trace.avDataSender, "SendingPingFunc\n");
  uint8_t passes = 0;
  while (ping_.load()) {
    if (sendCursor_.load()) {
      SendCursorPosition();
      if (++passes >= kCursorPassesPerHeartbeat) {
        passes = 0;
        if (!SendRequest(proto::kGroup4, proto::HEARTBEAT, proto::EmptyPayload()))
          CASTORA_TRACE_IF(g_trace.avDataSender, "ping sever error.\n");
      }
      std::this_thread::sleep_for(kCursorInterval);
    } else {
      if (!SendRequest(proto::kGroup4, proto::HEARTBEAT, proto::EmptyPayload()))
        CASTORA_TRACE_IF(g_trace.avDataSender, "ping sever error.\n");
      std::this_thread::sleep_for(kPingInterval);
    }
  }
  ping_.store(0);
  CASTORA_TRACE_IF(g_trace.avDataSender, "exit SendingPingFunc\n");
}

namespace {
// The last position reported, shared by every session of the process.
std::atomic<int> g_lastCursorX{0};
std::atomic<int> g_lastCursorY{0};
}  // namespace

// Positions are relative to the top-left corner of the monitor being captured; while
// the pointer is on another monitor nothing is reported.
void AVDataSender::SendCursorPosition() {
  PointerSource* source = pointerSource_.load();
  if (!source || !options_.capturedScreen) return;
  int x = 0, y = 0;
  if (!source->PointerPosition(&x, &y)) return;
  const ScreenArea area = options_.capturedScreen->CapturedArea();
  if (!area.Contains(x, y)) return;
  x -= area.left;
  y -= area.top;
  if (x == g_lastCursorX.load() && y == g_lastCursorY.load()) return;
  g_lastCursorX.store(x);
  g_lastCursorY.store(y);
  SendRequest(proto::kGroup4, proto::CURSOR_POSITION,
              proto::CursorPositionPayload(static_cast<uint16_t>(x), static_cast<uint16_t>(y)));
}

void AVDataSender::StartReadCmdThread() {
  if (readers_.load()) return;
  CASTORA_TRACE_IF(g_trace.avDataSender, "StartReadCmdThread\n");
  deviceStatus_.store(SharingStatus::kNotConnected);
  readers_.store(1);
  cmdThread_ = std::thread([this] { ReadingCmdFunc(); });
  touchThread_ = std::thread([this] { ReadingTouchFunc(); });
}

}  // namespace castora
