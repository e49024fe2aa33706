#pragma once
// One mirroring run (capture, encoders, audio) as the main dialog drives it.
namespace castora {

class DataPacketQueue;

struct RunScreenSize {
  int width = 0, height = 0;
};

class MirroringRunPort {
 public:
  virtual ~MirroringRunPort() = default;
  virtual RunScreenSize Initialize(bool captureAudio, int frameRate, int bitrate, int resolutionCode) = 0;
  virtual void Stop() = 0;
  virtual void ReleaseQueues() = 0;
  // Transmitting means the run's NAL queue exists.
  virtual bool Transmitting() = 0;
  virtual DataPacketQueue* Mp3Queue() = 0;
  virtual DataPacketQueue* NalQueue() = 0;
  virtual void RequestKeyFrame() = 0;
  virtual bool StableStatus() = 0;
};

}  // namespace castora
