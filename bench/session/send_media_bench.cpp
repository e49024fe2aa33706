// Sending throughput: 100 KB video packets (with one MP3 frame each) through SendMedia
// to the receiver emulator over loopback. Listens on the receiver's fixed ports, so run
// it inside the loopback-only namespace: scripts/in-netns build-x/bin/bench-send-media
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/event_poster.h"
#include "platform/window_messages.h"
#include "session/av_data_sender.h"
#include "tools/receiver-emu/receiver_emulator.h"

using namespace castora;
using namespace std::chrono_literals;

int main(int argc, char** argv) {
  const int packets = argc > 1 ? std::atoi(argv[1]) : 3000;
  constexpr uint32_t kVideoBytes = 100 * 1024;
  constexpr uint32_t kAudioBytes = 418;  // one 128 kbit/s MP3 frame

  emu::Options options;
  options.behaviour.decodeMedia = false;  // measure the sending path, not the emulator's decoders
  emu::ReceiverEmulator emulator(options);
  if (!emulator.Start()) {
    std::fprintf(stderr, "cannot listen on the receiver ports (run inside scripts/in-netns)\n");
    return 1;
  }
  QueueEventPoster events;
  AVDataSender::Options senderOptions;
  AVDataSender sender(events, senderOptions);
  sender.SetAutoStart(true);
  sender.Start(42, "127.0.0.1", "bench", PasswordMode::kPin6, "");
  // Waits for sharing to begin before the clock starts below, so connection set-up stays out of
  // the measured time.
  if (!events.WaitFor(WM_EVENT_AVDATASENDER, WM_EV_AVS_SHAR, 10s)) {
    std::fprintf(stderr, "sharing did not start\n");
    return 1;
  }
  DataPacketQueue mp3(8), nal(4);
  sender.SetAVStreamPointer(&mp3, &nal, 1920, 1080);

  auto start = std::chrono::steady_clock::now();
  std::thread producer([&] {
    for (int i = 0; i < packets; ++i) {
      DataPacket* p = nullptr;
      mp3.BeginWrite(&p);
      // Getting no packet ends the producer early; main then sees fewer frames than it waits for.
      if (!p) return;
      p->Reserve(kAudioBytes);
      std::memset(p->data, 0, kAudioBytes);
      p->length = kAudioBytes;
      mp3.CommitWrite();
      nal.BeginWrite(&p);
      if (!p) return;
      p->Reserve(kVideoBytes);
      // Only the first byte is set, to the low 8 bits of the index, so packet 256 carries 0 again.
      // The payload need not be valid H.264 because decoding is switched off in the emulator.
      p->data[0] = static_cast<uint8_t>(i);
      p->length = kVideoBytes;
      // The timestamp is the packet's index, not a time.
      p->timestamp = i;
      nal.CommitWrite();
    }
  });
  // Waits for the frames to reach the emulator, not just to leave the queues. After 120 s it gives
  // up with false, and the rates below then cover what did arrive, marked incomplete, with exit
  // code 1. The time is read straight after, so that the shutdown is not counted.
  bool all = emulator.WaitVideoFrames(static_cast<uint64_t>(packets), 120s);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Both queues are stopped before the join, since after a timeout the producer may still be in
  // its loop.
  mp3.Stop();
  nal.Stop();
  producer.join();
  sender.StopMirror();
  emu::Stats s = emulator.GetStats();
  emulator.Stop();

  // Audio and video bytes count together here, in units of 1048576 bytes, while the packet rate
  // below counts video alone.
  double mb = static_cast<double>(s.videoBytes + s.audioBytes) / (1024.0 * 1024.0);
  std::printf("send-media: %llu video packets of 100 KB (+%llu audio) in %.3f s\n",
              static_cast<unsigned long long>(s.videoFrames), static_cast<unsigned long long>(s.audioPackets), seconds);
  std::printf("send-media: %.1f MB/s, %.0f video packets/s%s\n", mb / seconds,
              static_cast<double>(s.videoFrames) / seconds, all ? "" : " (incomplete)");
  return all ? 0 : 1;
}
