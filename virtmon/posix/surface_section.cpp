#include "virtmon/surface_section.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace castora::virtmon {
namespace {
constexpr size_t kBytesPerPixel = 4;
constexpr mode_t kOwnerOnly = 0600;
}  // namespace

const char* SurfaceSectionName() { return "/{8E505A01-7189-41FF-B174-DD6815A47CA3}"; }

namespace {

// A section whose creator ended without removing it (a host that was killed) is removed;
// one whose creator still holds it (another host) is left alone.
bool RemoveIfAbandoned() {
  const int fd = shm_open(SurfaceSectionName(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool abandoned = flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (abandoned) shm_unlink(SurfaceSectionName());
  close(fd);
  return abandoned;
}

int CreateExclusive() {
  return shm_open(SurfaceSectionName(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly);
}

}  // namespace

SectionResult SurfaceSection::Create(uint32_t width, uint32_t height, int* error) {
  Close();
  *error = 0;
  const size_t size = static_cast<size_t>(width) * height * kBytesPerPixel;
  int fd = CreateExclusive();
  int err = errno;
  if (fd < 0 && err == EEXIST && RemoveIfAbandoned()) {
    fd = CreateExclusive();
    err = errno;
  }
  if (fd < 0) {
    *error = err;
    return err == EEXIST ? SectionResult::kAlreadyExists : SectionResult::kCreateFailed;
  }
  // Held while the section lives: tells a later host that its creator is still there.
  flock(fd, LOCK_SH);
  native_ = fd;
  exists_ = true;
  if (size == 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
    *error = size == 0 ? EINVAL : errno;
    Close();
    return SectionResult::kCreateFailed;
  }
  void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    *error = errno;
    Close();
    return SectionResult::kMapFailed;
  }
  view_ = static_cast<const uint8_t*>(view);
  size_ = size;
  return SectionResult::kCreated;
}

void SurfaceSection::Close() {
  if (view_) munmap(const_cast<uint8_t*>(view_), size_);
  view_ = nullptr;
  size_ = 0;
  if (exists_) {
    close(static_cast<int>(native_));
    shm_unlink(SurfaceSectionName());
  }
  native_ = 0;
  exists_ = false;
}

}  // namespace castora::virtmon
