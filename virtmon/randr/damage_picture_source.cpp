/*
 * Turns X server notices into picture events for one output's rectangle and copies that rectangle
 * into the shared section. Wait sets up the connection on its first use, then sleeps until a size
 * change, drawing inside the rectangle or a cancel ends it. The rectangle it stores in rect_ is
 * the one CopyToSection reads, so a copy belongs to the Wait before it. Cancel touches only the
 * eventfd, which lets another thread call it while the waiting thread uses the connection.
 */
#include "virtmon/randr/damage_picture_source.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace castora::virtmon {
namespace {

constexpr uint32_t kDamageMajor = 1;
constexpr uint32_t kDamageMinor = 1;
constexpr uint32_t kAllPlanes = ~0u;
constexpr size_t kBytesPerPixel = 4;
// MIT-SHM passes a file descriptor from version 1.2 on.
constexpr int kShmFdMajor = 1;
constexpr int kShmFdMinor = 2;
constexpr uint8_t kSentEventBit = 0x80;

// Edges that merely touch do not count: an area at x 0 of width 1920 misses a rectangle at x 1920,
// because 1920 < 0 + 1920 is false.
bool Intersects(const xcb_rectangle_t& a, const OutputRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

// Non-blocking, so that TakeCancel can try a read when no cancel is pending and come back at once.
DamagePictureSource::DamagePictureSource() : cancelFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

DamagePictureSource::~DamagePictureSource() {
  if (cancelFd_ >= 0) close(cancelFd_);
}

// Does its setup once; later calls only check that the connection lives. connected_ is set after
// the last step, so a call that failed earlier starts over next time.
int DamagePictureSource::Connect() {
  if (connected_) return display_.Alive() ? 0 : EIO;
  const RandrStatus opened = display_.Open();
  if (!opened.Ok()) return opened.error;
  xcb_connection_t* c = display_.connection();
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
  if (!damage || !damage->present || !randr || !shm || !shm->present) return ENOTSUP;
  // The extension expects the client to negotiate a version before its other requests; the answer
  // itself is not needed.
  free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, kDamageMajor, kDamageMinor), nullptr));
  xcb_shm_query_version_reply_t* shmVersion = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
  const bool fdPassing = shmVersion && (shmVersion->major_version > kShmFdMajor ||
                                        (shmVersion->major_version == kShmFdMajor &&
                                         shmVersion->minor_version >= kShmFdMinor));
  free(shmVersion);
  // CopyToSection attaches its memory by descriptor, so 1.1 is refused while 1.2 and 2.0 pass.
  if (!fdPassing) return ENOTSUP;
  damageEventBase_ = damage->first_event;
  randrEventBase_ = randr->first_event;
  damage_ = xcb_generate_id(c);
  // At this level the server reports again only when the bounding box of the damage grows, so Wait
  // has to subtract the damage to hear of later drawing in the same place.
  xcb_damage_create(c, damage_, display_.Root(), XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX);
  xcb_randr_select_input(c, display_.Root(),
                         XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
  xcb_flush(c);
  connected_ = true;
  return display_.Alive() ? 0 : EIO;
}

// A read resets the counter: three cancels in a row add up to 3 and end one wait, not three.
bool DamagePictureSource::TakeCancel() {
  uint64_t count = 0;
  return cancelFd_ >= 0 && read(cancelFd_, &count, sizeof count) == sizeof count;
}

// The count stays until a wait reads it, so a cancel that arrives just before the poll is not
// lost.
void DamagePictureSource::Cancel() {
  const uint64_t one = 1;
  if (cancelFd_ < 0) return;
  const ssize_t written = write(cancelFd_, &one, sizeof one);
  (void)written;  // a full counter already wakes the waiter
}

// Empties the queue without blocking. The flags are only ever set here, so the caller must clear
// them first.
void DamagePictureSource::DrainEvents(bool* damaged, bool* layoutChanged) {
  while (xcb_generic_event_t* event = xcb_poll_for_event(display_.connection())) {
    // Events sent by another client carry the top bit; without the mask their type would match
    // neither base.
    const uint8_t type = event->response_type & ~kSentEventBit;
    if (type == damageEventBase_ + XCB_DAMAGE_NOTIFY) {
      const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
      if (Intersects(notify->area, rect_)) *damaged = true;
    } else if (type == randrEventBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
               type == randrEventBase_ + XCB_RANDR_NOTIFY) {
      *layoutChanged = true;
    }
    free(event);
  }
}

void DamagePictureSource::Report(uint8_t flags, PictureEventRecord* event) const {
  event->flags = flags;
  event->width = static_cast<uint32_t>(rect_.width);
  event->height = static_cast<uint32_t>(rect_.height);
}

int DamagePictureSource::Wait(const std::string& output, PictureEventRecord* event, bool* started) {
  *started = false;
  if (const int err = Connect()) return err;
  std::optional<OutputRect> rect = display_.ActiveOutputRect(output);
  if (!rect) return display_.Alive() ? ENODEV : EIO;
  *started = true;
  xcb_connection_t* c = display_.connection();
  for (;;) {
    // The first wait reports a size without any drawing, which lets the caller create its section.
    // Later, 1920 x 1080 turning into 1280 x 720 is reported too, while a mere move only updates
    // rect_.
    const bool resized = !reported_ || rect->width != rect_.width || rect->height != rect_.height;
    rect_ = *rect;
    if (resized) {
      reported_ = true;
      Report(kEventPicture | kEventSizeChanged | kEventWaitsToCopy, event);
      return 0;
    }
    bool damaged = false;
    bool layoutChanged = false;
    // Must come before the poll: xcb may already have read events off the socket into its queue,
    // and the poll would not wake for those.
    DrainEvents(&damaged, &layoutChanged);
    // An empty queue and a broken connection look the same to DrainEvents, so this tells them
    // apart.
    if (!display_.Alive()) return EIO;
    if (layoutChanged) {
      rect = display_.ActiveOutputRect(output);
      if (!rect) return display_.Alive() ? ENODEV : EIO;
      continue;
    }
    if (damaged) {
      // Cleared before the caller copies: anything drawn from here on, even during the copy,
      // raises a new notice.
      xcb_damage_subtract(c, damage_, XCB_NONE, XCB_NONE);
      xcb_flush(c);
      Report(kEventPicture | kEventWaitsToCopy, event);
      return 0;
    }
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {cancelFd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return errno;
    // Tried after every wake-up, whatever caused it; a false answer means X traffic or a signal,
    // and the loop looks again.
    if (TakeCancel()) return ECANCELED;
  }
}

int DamagePictureSource::CopyToSection(SurfaceSection& section) {
  if (!connected_ || !display_.Alive()) return EIO;
  // For 1920 x 1080 this is 8294400 bytes. A larger section is accepted, a smaller one is not.
  const size_t needed = static_cast<size_t>(rect_.width) * rect_.height * kBytesPerPixel;
  if (!section.Exists() || section.Size() < needed) return EINVAL;
  // The server is handed a descriptor of its own, which it closes.
  const int fd = fcntl(static_cast<int>(section.PictureObject()), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return errno;
  xcb_connection_t* c = display_.connection();
  const xcb_shm_seg_t segment = xcb_generate_id(c);
  // The checked form waits for the server's verdict, so a refused attach ends here before an image
  // is requested.
  xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_fd_checked(c, segment, fd, 0));  // takes fd
  if (error) {
    free(error);
    return EIO;
  }
  xcb_shm_get_image_reply_t* image = xcb_shm_get_image_reply(
      c,
      xcb_shm_get_image(c, display_.Root(), static_cast<int16_t>(rect_.x), static_cast<int16_t>(rect_.y),
                        static_cast<uint16_t>(rect_.width), static_cast<uint16_t>(rect_.height), kAllPlanes,
                        XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
      &error);
  // The reply arrives once the server has written the pixels, so ShareByName below finds the
  // picture complete.
  const bool copied = image && !error && image->size >= needed;
  free(image);
  free(error);
  xcb_shm_detach(c, segment);
  xcb_flush(c);
  return copied ? section.ShareByName() : EIO;
}

}  // namespace castora::virtmon
