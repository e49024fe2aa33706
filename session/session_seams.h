#pragma once
// What the session asks of the capture side, kept behind small interfaces so the
// session builds and runs without it: the extended screen switched on and off around
// sharing, the pointer position reported to the receiver, and the video bitrate the link
// carries.
namespace castora {

class ExtendedScreenHook {
 public:
  virtual ~ExtendedScreenHook() = default;
  virtual void OpenVisualScreen() = 0;   // sharing starts with the extended-screen request set
  virtual void CloseVisualScreen() = 0;  // request clear, or the session ends
};

class PointerSource {
 public:
  virtual ~PointerSource() = default;
  // The pointer position in desktop pixels; false when it cannot be read.
  virtual bool PointerPosition(int* x, int* y) = 0;
};

class VideoRateHook {
 public:
  virtual ~VideoRateHook() = default;
  // The bitrate (bit/s) the video should keep to from now; 0 gives the run its own.
  virtual void SetVideoBitrate(int bitsPerSecond) = 0;
};

}  // namespace castora
