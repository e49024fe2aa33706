#pragma once
// The connection to one receiver: opens the control, audio, video and touch channels,
// announces this sender, handles the password exchange, keeps the connection alive with
// heartbeats both ways, answers the receiver's packets, injects its touches, feeds its
// reverse-mirror stream into the bound queue and runs the mirroring state machine that
// sends the MP3 and NAL queues' packets. Reports to the main dialog by posting
// WM_EVENT_AVDATASENDER with the event (WM_EV_AVS_*) in the word parameter.
//
// One object per main dialog, reused between connections. Call StopMirror before
// destroying it (the destructor does so too).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/event_poster.h"
#include "platform/socket.h"
#include "session/command_packet.h"
#include "session/data_packet_queue.h"
#include "session/input_injector.h"
#include "session/link_rate_controller.h"
#include "session/pending_requests.h"
#include "session/session_seams.h"
#include "session/sharing_codes.h"
#include "session/touch_injector.h"
#include "shell/settings_store.h"

namespace castora {

// Video packets sent, counted from 0 to 999 and round again (the Info dialog's frame rate).
uint32_t SentFrameCounter();

// Mirroring states, as the mirroring thread numbers them.
enum MirrorState : int {
  STATUS_INIT = -1,
  STATUS_SET_SETUP = 0,
  STATUS_WAIT_SENDING = 1,
  STATUS_REQ_SENDING = 2,
  STATUS_WAIT_SHARING = 3,
  STATUS_SED_SENDING = 4,
  STATUS_REQ_STOP = 5,
  STATUS_HAD_STOP = 6,
  STATUS_RES_CHANGED = 9,
};

// RequestSend results.
constexpr int kRequestSendRefused = 0;
constexpr int kRequestSendAccepted = 1;
constexpr int kRequestSendAgain = 2;

class AVDataSender : public SessionSettingsHook {
 public:
  struct Options {
    int heartbeatTimeoutSeconds = -1;  // < 0: g_settings.pingTimeoutSeconds at construction
    int connectTimeoutMs = 3000;       // bound of each channel's connect
    InputInjector* injector = nullptr; // touch injection; frames are read and dropped without one
    CapturedScreen* capturedScreen = nullptr;  // touches and cursor reports are placed on it
  };

  explicit AVDataSender(EventPoster& mainDialog);
  AVDataSender(EventPoster& mainDialog, const Options& options);
  ~AVDataSender() override;
  AVDataSender(const AVDataSender&) = delete;
  AVDataSender& operator=(const AVDataSender&) = delete;

  // --- connection (main dialog thread) ---
  // Starts the connection thread. True without doing anything when one runs already.
  bool Start(uint8_t stationId, const char* targetAddress, const char* targetName, PasswordMode passwordMode,
             const std::string& password);
  // Closes the four channels and ends the readers and the heartbeat sender.
  void StopConnect();
  // Ends every thread of the session (mirroring first, so a running share is stopped on
  // the wire), then the connection. Safe from any thread, also when nothing runs.
  void StopMirror();
  bool IsWorking() const { return working_.load(); }

  // --- stream (main dialog) ---
  // Binds the MP3 and NAL queues (null unbinds); width and height are stored only when
  // both are non-zero. Returns only once a sending step in progress has let go of the
  // queues bound before, so that their owner may delete them after an unbind.
  void SetAVStreamPointer(DataPacketQueue* mp3Queue, DataPacketQueue* nalQueue, int width = 0, int height = 0);
  // Sends SYNC_SCREEN_WH; a 0 argument takes the stored width or height.
  void RequestSyncScreenWH(int width, int height);
  void SendCursorEnable(int enable);
  // UI sharing command: 0 toggle (Mirror button), 1 start (after a stream restart), 2 stop.
  void SetUiSharingCommand(SharingCommand command) {
    uiCommand_.store(command);
    WakeSender();
  }
  void SetAutoStart(bool on) { autoStart_.store(on ? 1 : 0); }
  void SetHeartbeatEnabled(bool on) { heartbeatEnabled_.store(on ? 1 : 0); }
  void SetHeartbeatTimeout(int seconds) { heartbeatTimeout_.store(seconds); }
  void SetExtendedScreenHook(ExtendedScreenHook* hook) { extendedScreen_.store(hook); }
  void SetPointerSource(PointerSource* source) { pointerSource_.store(source); }
  // Where the bitrate that follows the link goes (null: the bitrate stays the run's).
  void SetVideoRateHook(VideoRateHook* hook) { videoRateHook_.store(hook); }
  // The bitrate the link carries now, as last told to the hook (0 before a stream).
  int LinkBitrate() const { return linkBitrate_.load(); }

  // SessionSettingsHook
  void SetResolutionChanged() override {
    resolutionChanged_.store(1);
    WakeSender();
  }
  void SetSendCursor(bool on) override { sendCursor_.store(on ? 1 : 0); }
  bool ResolutionChanged() const { return resolutionChanged_.load() != 0; }
  bool SendCursor() const { return sendCursor_.load() != 0; }

  uint8_t FrameRate() const { return frameRate_.load(); }
  uint8_t ResolutionCode() const { return resolutionCode_.load(); }
  int BitRate() const { return bitRate_.load(); }
  int ScreenWidth() const { return screenWidth_.load(); }
  int ScreenHeight() const { return screenHeight_.load(); }

  // --- what the receiver told ---
  std::string VersionString() const;
  int VersionMajor() const { return versionMajor_.load(); }
  int VersionMinor() const { return versionMinor_.load(); }
  int VersionPatch() const { return versionPatch_.load(); }
  uint8_t HostType() const { return hostType_.load(); }
  uint8_t HostFrameRate() const { return hostFrameRate_.load(); }
  uint8_t HostResolutionCode() const { return hostResolution_.load(); }
  SharingStatus DeviceStatus() const { return deviceStatus_.load(); }
  bool Authenticated() const { return authenticated_.load() != 0; }
  int MirrorStateNow() const { return mirrorState_.load(); }

  // Castora's own version numbers, set by the main dialog for its version check.
  void SetRequiredVersion(int major, int minor, int patch);
  int RequiredMajor() const { return requiredMajor_.load(); }
  int RequiredMinor() const { return requiredMinor_.load(); }
  int RequiredPatch() const { return requiredPatch_.load(); }

  uint8_t StationId() const { return stationId_.load(); }
  std::string TargetAddress() const;
  std::string TargetName() const;

  // --- requests ---
  void ReadMacAddress();
  std::string MacText() const;
  void CheckPassword(const std::string& password);
  void RequestRevMirror();
  bool SendRequest(uint8_t group, uint8_t code, const proto::Payload& payload);
  bool SendResponse(uint8_t result, const proto::CommandPacket& received);
  PendingRequests::Ticket ExpectResponse(uint8_t code) { return pending_.Expect(code); }
  std::optional<proto::CommandPacket> WaitResponse(const PendingRequests::Ticket& ticket) {
    return pending_.Wait(ticket);
  }
  void CancelExpect(const PendingRequests::Ticket& ticket) { pending_.Cancel(ticket); }
  // A new TCP connection to the target address on the port (the reverse-touch channel,
  // port 11110, uses it). False, with *socket invalid, when it cannot connect.
  bool CreateSocket(net::SocketHandle* socket, uint16_t port);

  // --- reverse mirroring ---
  // Binds the reverse-mirror queue the reader fills (null unbinds). The queue must
  // outlive the reader: stop it (StopRevMirror or StopMirror) before deleting the queue.
  void BindRevMirrorQueue(DataPacketQueue* queue) { revMirrorQueue_.store(queue); }
  bool avsenderStartRevMirror();
  void StopRevMirror();

  // --- mirroring steps (the mirroring thread; public for the state machine's tests) ---
  int RequestSend();
  void RequestStop();
  // Sends what the bound queues hold; with nothing to send it waits until a queue is
  // filled, a command or a resolution change comes, or the mirroring stops.
  void SendMedia();
  // The sending step waits for media (nothing queued, nothing to do).
  bool WaitingForMedia() const { return mediaWake_->Waiting(); }

 private:
  // kNoVideo: audio is left that could not be sent; kNoMedia: both queues are empty.
  enum class SendPause { kNone, kUnbound, kNoVideo, kNoMedia };
  SendPause SendBoundMedia();  // under streamMutex_
  void FollowLink(net::SocketHandle video, int64_t sendMs);
  void WorkingFuncd();
  bool CreateSockets();
  void StartPingThread();
  void StartReadCmdThread();
  void StartMirror();
  void SendAnnouncements();
  void HeartbeatWatch();

  void SendingPingFunc();
  void SendCursorPosition();
  void ReadingCmdFunc();
  void OnRequest(const proto::CommandPacket& packet);
  void OnResponse(const proto::CommandPacket& packet);
  void ProcessCommand(const proto::CommandPacket& packet);
  void ReadingTouchFunc();
  void ReadingRevMirrorFunc();

  void MirroringFunc();
  SharingCommand TakeCommand();
  void SetReceiverCommand(SharingCommand command) {
    receiverCommand_.store(command);
    WakeSender();
  }
  void ApplyExtendedScreenRequest();
  void CloseVisualScreen();

  void Notify(uint32_t event);
  // Ends the sending step's wait for media so that the mirroring thread looks again.
  void WakeSender() { mediaWake_->Notify(); }
  // A reader whose channel can no longer be followed asks the connection thread to end
  // the session as a heartbeat time-out does (2026/7).
  void EndSessionAsLost();
  void SleepWhileWorking(std::chrono::milliseconds ms);
  void ShutdownChannels();
  void CloseChannels();
  void JoinReaders();
  net::SocketHandle ControlSocket() const { return control_.load(); }

  EventPoster& mainDialog_;
  Options options_;
  std::unique_ptr<TouchInjector> touchInjector_;

  std::atomic<uint8_t> resolutionCode_{0};
  std::atomic<uint8_t> frameRate_{60};
  std::atomic<int> bitRate_{8'000'000};
  std::atomic<uint8_t> hostType_{255};
  std::atomic<uint8_t> hostFrameRate_{60};
  std::atomic<uint8_t> hostResolution_{0};
  // The MP3 and NAL queues: written by the dialog, read by the sending step, both under
  // streamMutex_ (an unbind waits for the step in progress).
  std::mutex streamMutex_;
  // Notified by the bound queues' commits and by whatever the sending state looks at.
  const std::shared_ptr<WakeSignal> mediaWake_ = std::make_shared<WakeSignal>();
  DataPacketQueue* audioQueue_ = nullptr;
  DataPacketQueue* videoQueue_ = nullptr;
  std::atomic<DataPacketQueue*> revMirrorQueue_{nullptr};
  std::atomic<int> screenWidth_{0};
  std::atomic<int> screenHeight_{0};

  mutable std::mutex textMutex_;  // version string, target texts, password, MAC text
  std::string versionString_ = "0.0.0";
  std::string targetAddress_;
  std::string targetName_;
  std::string password_;
  std::string macText_;
  std::atomic<int> versionMajor_{0}, versionMinor_{0}, versionPatch_{0};
  std::atomic<int> requiredMajor_{0}, requiredMinor_{0}, requiredPatch_{0};

  std::atomic<net::SocketHandle> audio_{net::kInvalidSocket};
  std::atomic<net::SocketHandle> video_{net::kInvalidSocket};
  std::atomic<net::SocketHandle> control_{net::kInvalidSocket};
  std::atomic<net::SocketHandle> touch_{net::kInvalidSocket};
  std::mutex controlSendMutex_;  // one whole 16-byte packet per send

  PendingRequests pending_;

  std::atomic<int> resolutionChanged_{0};
  std::atomic<SharingCommand> uiCommand_{SharingCommand::kNone};
  std::atomic<SharingCommand> receiverCommand_{SharingCommand::kNone};
  std::atomic<int> autoStart_{0};
  std::atomic<SharingStatus> deviceStatus_{SharingStatus::kNotConnected};
  std::atomic<uint8_t> stationId_{0};
  std::atomic<PasswordMode> passwordMode_{PasswordMode::kAsk};
  std::atomic<int> heartbeatCountdown_{0};
  std::atomic<int> heartbeatEnabled_{1};
  std::atomic<int> heartbeatTimeout_{10};
  std::atomic<int> connectionLost_{0};  // set by a reader, taken by the heartbeat watch
  std::atomic<int> mirroring_{0}, working_{0}, ping_{0}, readers_{0}, revMirror_{0};
  // Set by StopMirror, cleared when mirroring starts: a media send waiting on a receiver
  // that stopped reading gives up (one the receiver keeps taking is finished first).
  net::StopFlag mediaStop_{false};
  std::atomic<int> sendCursor_{0};
  std::atomic<int> authenticated_{0};
  std::atomic<int> mirrorState_{STATUS_INIT};
  std::atomic<ExtendedScreenHook*> extendedScreen_{nullptr};
  std::atomic<PointerSource*> pointerSource_{nullptr};
  std::atomic<VideoRateHook*> videoRateHook_{nullptr};
  // The mirroring thread's sending step; restarted when a stream is bound.
  LinkRateController linkRate_;
  std::atomic<int> linkRateRestart_{0};
  std::atomic<int> linkBitrate_{0};

  // Thread lifecycle: Start, StopMirror and the reverse-mirror start/stop take it.
  std::mutex lifecycleMutex_;
  std::mutex wakeMutex_;
  std::condition_variable wake_;  // ends the connection thread's sleeps at once on stop
  std::thread workingThread_, pingThread_, cmdThread_, touchThread_, mirrorThread_, revMirrorThread_;
  std::atomic<std::thread::id> workingThreadId_{};
};

}  // namespace castora
