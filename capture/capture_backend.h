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

// Turns a captured BGRA picture (stride = width x 4) into a frame packet's payload
// already converted for the encoder (see converted_frame.h). Set when the run converts
// frames where they are captured: a back end that holds the picture in memory of its
// own then reads it once, instead of copying it into the packet for the encoder
// thread to read again.
class FrameConversion {
 public:
  virtual ~FrameConversion() = default;
  // Writes payload, length and parameter words; false when the packet cannot hold it.
  virtual bool ConvertInto(const uint8_t* bgra, DataPacket& packet) = 0;
};

// What a back end reads of the capture state.
struct CaptureContext {
  ScreenRect rect;                        // the captured screen
  bool drawCursor = false;                // draw the mouse pointer into the frames
  const PerfClock* videoClock = nullptr;  // stamps the frames
  FrameConversion* conversion = nullptr;  // null: frames are delivered raw
};

class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;
  virtual const char* Name() const = 0;
  virtual bool Initialize() = 0;
  virtual int Capture(DataPacket& packet) = 0;  // a CaptureResult
  virtual void Release() = 0;
  // After a failed Initialize or a failed capture: the system refuses the back end for
  // now but may allow it later (another desktop has the screen), so the capture loop
  // tries it again while the fallback captures.
  virtual bool RefusedForNow() const { return false; }
  // Asked before every capture: true when the screen (and the pointer drawn into it) is
  // known to be the same as in the last frame this back end delivered, so the capture
  // can be left out. Also starts watching for changes anew from this call. A back end
  // that cannot tell says false (the X server's damage reports, the duplication's count
  // of accumulated frames, a PipeWire stream's damage metadata can).
  virtual bool ScreenUnchanged() { return false; }
};

// A frame packet that carries no picture: the screen is as in the last frame, the
// encoder repeats that picture. The picture it repeats is counted in param2 (the
// number of frames with a picture the capture thread has committed in this run).
constexpr int32_t kRepeatFrameMark = -1;
void MarkRepeatFrame(DataPacket& packet, uint32_t picturesCommitted, const PerfClock* videoClock);
inline bool IsRepeatFrame(const DataPacket& packet) { return packet.param1 == kRepeatFrameMark; }

// Stores size, length and time stamp of a frame of width x height in the packet.
void FinishFrame(DataPacket& packet, int width, int height, const PerfClock* videoClock);

// Puts a picture the back end holds in its own memory (the captured rectangle's size,
// stride = width x 4) into the packet: converted when the context has a conversion,
// else copied as the raw frame. Stamps the packet; false when it cannot hold the frame.
bool DeliverFrame(DataPacket& packet, const uint8_t* bgra, const CaptureContext& context);

}  // namespace castora
