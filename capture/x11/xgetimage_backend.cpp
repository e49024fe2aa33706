/*
 * Asks the X server for a new image of the rectangle on each call and copies its rows into the
 * packet. Initialize opens the connection and checks depth and bounds, and Capture relies on both.
 * A failed capture leaves the connection open.
 */
#include "capture/x11/xgetimage_backend.h"

#include <X11/Xutil.h>

#include <cstring>

#include "capture/x11/x11_pixel_format.h"
#include "platform/trace.h"
#include "shell/process_state.h"

namespace castora {

bool XGetImageBackend::Initialize() {
  // Starting from the released state allows a second Initialize on a backend already in use.
  Release();
  const ScreenRect& r = context_.rect;
  if (r.Width() <= 0 || r.Height() <= 0) return false;
  if (!connection_.Open()) return false;
  Display* d = connection_.display();
  // XGetImage answers a rectangle that reaches outside the root window with a BadMatch error, so
  // the bounds are settled before the first capture.
  if (DefaultDepth(d, DefaultScreen(d)) < 24 || !RectInsideRoot(connection_, r)) {
    Release();
    return false;
  }
  if (context_.drawCursor) pointer_ = std::make_unique<X11Pointer>(connection_);
  return true;
}

int XGetImageBackend::Capture(DataPacket& packet) {
  const ScreenRect& r = context_.rect;
  CASTORA_TRACE_IF(g_trace.costOfVideo, "XGetImage_Capture (left:%d,right:%d,top:%d,bottom:%d)\n", r.left, r.right,
                   r.top, r.bottom);
  if (!connection_.Alive()) return kCaptureFailed;
  XImage* image = nullptr;
  connection_.Checked([&] {
    image = XGetImage(connection_.display(), connection_.Root(), r.left, r.top, static_cast<unsigned>(r.Width()),
                      static_cast<unsigned>(r.Height()), AllPlanes, ZPixmap);
    return image != nullptr;
  });
  if (!image) return kCaptureFailed;
  int result = kCaptureFailed;
  const size_t rowBytes = static_cast<size_t>(r.Width()) * 4;
  if (IsBgra32(image) && image->width == r.Width() && image->height == r.Height() &&
      static_cast<size_t>(image->bytes_per_line) >= rowBytes &&
      packet.Reserve(static_cast<uint32_t>(rowBytes * r.Height()))) {
    for (int y = 0; y < r.Height(); ++y) {
      // The packet's rows are packed while the server's may be padded, so each side advances by
      // its own step: at width 1366, packet row y starts at y * 5464.
      std::memcpy(packet.data + y * rowBytes, image->data + static_cast<size_t>(y) * image->bytes_per_line, rowBytes);
    }
    FinishFrame(packet, r.Width(), r.Height(), context_.videoClock);
    if (pointer_) pointer_->Draw(packet.data, r.Width(), r.Height(), r);
    result = kCaptureFrame;
  }
  // This frees the pixels along with the image, so it has to follow the copy.
  XDestroyImage(image);
  return result;
}

void XGetImageBackend::Release() {
  // The pointer drawer holds a reference to the connection and therefore goes first.
  pointer_.reset();
  connection_.Close();
}

}  // namespace castora
