// One sending step of a share: every waiting MP3 frame, then at most one video packet,
// each framed in place in its packet's headroom.
#include "platform/time_of_day.h"
#include "platform/trace.h"
#include "session/av_data_sender.h"
#include "session/media_frame_header.h"
#include "shell/process_state.h"

namespace castora {

namespace {
constexpr auto kUnboundPause = std::chrono::milliseconds(100);
constexpr auto kNoVideoPause = std::chrono::milliseconds(1);
constexpr uint32_t kSentFrameWrap = 1000;
std::atomic<uint32_t> g_sentFrameCounter{0};

bool SendFramed(net::SocketHandle socket, DataPacket& packet, uint32_t headerSize,
                void (*writeHeader)(uint8_t*, const DataPacket&), const net::StopFlag& stop) {
  if (socket == net::kInvalidSocket || !proto::CanPrepend(packet, headerSize)) return false;
  writeHeader(packet.data - headerSize, packet);  // describes the payload as the encoder left it
  proto::HeadroomFrame frame(packet, headerSize);
  return net::SendAllUnlessStopped(socket, frame.Bytes(), frame.Size(), stop) == net::SendResult::kSent;
}
}  // namespace

uint32_t SentFrameCounter() { return g_sentFrameCounter.load(); }

// The step holds the queues' lock while it uses them; the pauses and the wait for media
// are taken outside it (a notice that comes between the look and the wait is kept).
void AVDataSender::SendMedia() {
  SendPause pause = SendPause::kNone;
  {
    std::lock_guard<std::mutex> lock(streamMutex_);
    pause = SendBoundMedia();
  }
  if (pause == SendPause::kUnbound) std::this_thread::sleep_for(kUnboundPause);
  if (pause == SendPause::kNoVideo) std::this_thread::sleep_for(kNoVideoPause);
  if (pause == SendPause::kNoMedia) mediaWake_->Wait();
}

AVDataSender::SendPause AVDataSender::SendBoundMedia() {
  DataPacketQueue* audio = audioQueue_;
  DataPacketQueue* video = videoQueue_;
  if (!audio || !video) return SendPause::kUnbound;

  while (audio->FilledCount() > 0) {
    DataPacket* packet = nullptr;
    audio->BeginRead(&packet);
    if (!packet) break;
    CASTORA_TRACE_IF(g_trace.costOfAudio, "[%u] send audio, capture=%d, encode=%d\n", TimeOfDayMs(),
                     static_cast<int>(packet->captureEndTod), static_cast<int>(packet->encodeEndTod));
    if (!SendFramed(audio_.load(), *packet, proto::kAudioHeaderSize, &proto::WriteAudioHeader, mediaStop_)) {
      audio->CancelRead();
      CASTORA_TRACE_IF(g_trace.avDataSender, "send audio failed\n");
      break;
    }
    audio->EndRead();
  }

  if (video->FilledCount() == 0) return audio->FilledCount() == 0 ? SendPause::kNoMedia : SendPause::kNoVideo;
  DataPacket* packet = nullptr;
  video->BeginRead(&packet);
  if (!packet) return SendPause::kNone;
  packet->sendTod = TimeOfDayMs();
  CASTORA_TRACE_IF(g_trace.costOfVideo, "[%u] send vide, capture=%d, encode=%d, send=%d\n", packet->sendTod,
                   static_cast<int>(packet->captureEndTod), static_cast<int>(packet->encodeEndTod),
                   static_cast<int>(packet->sendTod));
  const net::SocketHandle socket = video_.load();
  const auto sendStart = std::chrono::steady_clock::now();
  if (SendFramed(socket, *packet, proto::kVideoHeaderSize, &proto::WriteVideoHeader, mediaStop_)) {
    video->EndRead();
    FollowLink(socket, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sendStart)
                           .count());
    uint32_t next = g_sentFrameCounter.load() + 1;
    g_sentFrameCounter.store(next >= kSentFrameWrap ? 0 : next);
  } else {
    CASTORA_TRACE_IF(g_trace.avDataSender, "send nal failed\n");
    video->CancelRead();
  }
  return SendPause::kNone;
}

// After every video send: how the link keeps up decides the video's bitrate.
void AVDataSender::FollowLink(net::SocketHandle video, int64_t sendMs) {
  const int64_t nowMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  if (linkRateRestart_.exchange(0) != 0) linkRate_.Start(bitRate_.load(), nowMs);
  net::TcpSendState state;
  LinkSample sample;
  sample.nowMs = nowMs;
  sample.sendMs = sendMs;
  if (net::QueryTcpSendState(video, &state)) {
    sample.queuedBytes = state.unackedBytes;
    sample.deliveredBps = state.deliveredBytesPerSecond * 8;
  }
  const int bitrate = linkRate_.Observe(sample);
  if (bitrate == linkBitrate_.load()) return;
  linkBitrate_.store(bitrate);
  CASTORA_TRACE_IF(g_trace.avDataSender, "video bitrate %d (link)\n", bitrate);
  if (VideoRateHook* hook = videoRateHook_.load()) hook->SetVideoBitrate(bitrate);
}

}  // namespace castora
