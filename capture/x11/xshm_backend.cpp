/*
 * Captures through one memory segment that the X server fills and this process maps, so the pixels
 * need not travel over the connection. Initialize builds the image, the segment and the attachment
 * in that order, as each needs the one before. Capture refills the segment, draws the pointer into
 * it and delivers the packet, while ScreenUnchanged tells the caller whether the last delivered
 * picture still stands.
 */
#include "capture/x11/xshm_backend.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "capture/x11/x11_pixel_format.h"
#include "platform/trace.h"
#include "shell/process_state.h"

namespace castora {

bool XShmBackend::Initialize() {
  Release();
  const ScreenRect& r = context_.rect;
  if (r.Width() <= 0 || r.Height() <= 0) return false;
  if (!connection_.Open()) return false;
  Display* d = connection_.display();
  if (!XShmQueryExtension(d) || !RectInsideRoot(connection_, r)) {
    Release();
    return false;
  }
  const int screen = DefaultScreen(d);
  segment_.shmid = -1;
  image_ = XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, nullptr, &segment_,
                           static_cast<unsigned>(r.Width()), static_cast<unsigned>(r.Height()));
  // DrawPointer and DeliverFrame are given no row stride, so the rows must be exactly width * 4
  // bytes; an image with padded rows is refused.
  if (!image_ || !IsBgra32(image_) || image_->bytes_per_line != r.Width() * 4) {
    Release();
    return false;
  }
  // The size follows the layout Xlib chose for the image: 1920 x 1080 gives 7680 * 1080 =
  // 8,294,400 bytes.
  segment_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
  if (segment_.shmid < 0) {
    Release();
    return false;
  }
  segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
  if (segment_.shmaddr == reinterpret_cast<char*>(-1)) {
    // shmat reports failure as -1, which the null test in Release would take for a mapped address.
    segment_.shmaddr = image_->data = nullptr;
    Release();
    return false;
  }
  segment_.readOnly = False;
  // A nonzero return only means that the request was queued. A server that cannot reach the
  // segment answers with an X error, hence the call inside Checked.
  attached_ = connection_.Checked([&] { return XShmAttach(d, &segment_) != 0; });
  // The segment goes away once both sides have detached.
  shmctl(segment_.shmid, IPC_RMID, nullptr);
  if (!attached_) {
    Release();
    return false;
  }
  if (context_.drawCursor) pointer_ = std::make_unique<X11Pointer>(connection_);
  damage_.Start(r);
  delivered_ = false;
  return true;
}

bool XShmBackend::ScreenUnchanged() {
  if (!image_ || !attached_) return false;
  // Always taken, so that changes are watched anew from this tick.
  const bool drawn = damage_.TakeChange();
  const bool pointerChanged = pointer_ && pointer_->ChangedSinceDrawn();
  // If the damage watch is not running, the answer is false and the caller captures as usual.
  return delivered_ && damage_.Watching() && !drawn && !pointerChanged;
}

int XShmBackend::Capture(DataPacket& packet) {
  const ScreenRect& r = context_.rect;
  CASTORA_TRACE_IF(g_trace.costOfVideo, "XShm_Capture (left:%d,right:%d,top:%d,bottom:%d)\n", r.left, r.right, r.top,
                   r.bottom);
  if (!image_ || !attached_ || !connection_.Alive()) return kCaptureFailed;
  const bool ok = connection_.CheckedReply(
      [&] { return XShmGetImage(connection_.display(), connection_.Root(), image_, r.left, r.top, AllPlanes) != 0; });
  if (!ok) return kCaptureFailed;
  // The server writes the whole image at every capture, so the pointer can be drawn
  // into it; from there the picture is read once, copied or converted.
  auto* pixels = reinterpret_cast<uint8_t*>(image_->data);
  if (pointer_) pointer_->Draw(pixels, r.Width(), r.Height(), r);
  // A failed delivery clears the flag, so ScreenUnchanged answers false until a frame has gone out
  // again.
  delivered_ = DeliverFrame(packet, pixels, context_);
  return delivered_ ? kCaptureFrame : kCaptureFailed;
}

void XShmBackend::Release() {
  if (attached_ && connection_.Alive()) {
    XShmDetach(connection_.display(), &segment_);
    // Waits until the server has processed the detach before the memory is unmapped on this side.
    XSync(connection_.display(), False);
  }
  attached_ = false;
  if (segment_.shmaddr) shmdt(segment_.shmaddr);
  segment_.shmaddr = nullptr;
  if (image_) {
    // The pixels belonged to the segment just unmapped, so the image lets go of them before it is
    // destroyed.
    image_->data = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
  }
  damage_.Stop();
  delivered_ = false;
  pointer_.reset();
  connection_.Close();
}

}  // namespace castora
