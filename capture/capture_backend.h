#pragma once
// One way of copying the captured screen into a raw frame packet: 32-bit BGRA, rows
// top to bottom, no padding, width and height in the packet's parameter words and the
// video clock reading in its time stamp.
#include <cstdint>

#include "capture/screen_rect.h"
#include "session/data_packet.h"

namespace castora {

class PerfClock;

enum CaptureResult : int {
  kCaptureFailed = 0,  // release the back end and select one again
  kCaptureFrame = 1,   // a frame was written into the packet
  kCaptureSkip = 2,    // skip this tick, keep the back end
};

// What a back end reads of the capture state.
struct CaptureContext {
  ScreenRect rect;                        // the captured screen
  bool drawCursor = false;                // draw the mouse pointer into the frames
  const PerfClock* videoClock = nullptr;  // stamps the frames
};

class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;
  virtual const char* Name() const = 0;
  virtual bool Initialize() = 0;
  virtual int Capture(DataPacket& packet) = 0;  // a CaptureResult
  virtual void Release() = 0;
};

// Stores size, length and time stamp of a frame of width x height in the packet.
void FinishFrame(DataPacket& packet, int width, int height, const PerfClock* videoClock);

}  // namespace castora
