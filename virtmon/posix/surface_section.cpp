#include "virtmon/surface_section.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace castora::virtmon {
namespace {
constexpr size_t kBytesPerPixel = 4;
constexpr mode_t kOwnerOnly = 0600;
// The folder of the system's shared-memory objects: shm_open("/name") opens its "name".
constexpr const char* kSharedMemoryFolder = "/dev/shm";
// The name the picture memory shows under /proc/<pid>/fd.
constexpr const char* kPictureMemoryName = "virtmon-surface";
// Seals that fix the picture memory's size for good.
constexpr int kSizeSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
}  // namespace

const char* SurfaceSectionName() { return "/{8E505A01-7189-41FF-B174-DD6815A47CA3}"; }

namespace {

std::string SectionPath() { return std::string(kSharedMemoryFolder) + SurfaceSectionName(); }

// Whether the object open at fd is the one the section's name stands for.
bool NamedBySection(int fd) {
  struct stat opened {}, named {};
  return fstat(fd, &opened) == 0 && lstat(SectionPath().c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

// A section whose creator ended without removing it (a host that was killed) is removed;
// one whose creator still holds it (another host) is left alone. Creators lock their
// section before it has its name, and whoever removes a name holds a lock on the object
// it stands for and has checked it still does: a section in use is never removed.
bool RemoveIfAbandoned() {
  const int fd = open(SectionPath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool abandoned = flock(fd, LOCK_EX | LOCK_NB) == 0 && NamedBySection(fd);
  if (abandoned) unlink(SectionPath().c_str());
  close(fd);
  return abandoned;
}

// The named object, made without a name, locked and sized first and then given the name
// (which fails when the name is taken): no other host ever sees it unlocked. -1 and
// *error on failure.
int CreateNamedObject(size_t size, int* error) {
  const int fd = open(kSharedMemoryFolder, O_TMPFILE | O_RDWR | O_CLOEXEC, kOwnerOnly);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  // Held while the section lives: tells a later host that its creator is still there.
  if (flock(fd, LOCK_SH) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
    *error = errno;
    close(fd);
    return -1;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  auto name = [&] { return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, SectionPath().c_str(), AT_SYMLINK_FOLLOW) == 0; };
  if (name()) return fd;
  *error = errno;
  if (*error == EEXIST && RemoveIfAbandoned()) {
    if (name()) return fd;
    *error = errno;
  }
  close(fd);
  return -1;
}

// Memory of this process's own whose size no one can change: the host's view of it can
// never lose its pages. -1 and *error on failure.
int CreatePictureMemory(size_t size, int* error) {
  const int fd = memfd_create(kPictureMemoryName, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  if (ftruncate(fd, static_cast<off_t>(size)) != 0 || fcntl(fd, F_ADD_SEALS, kSizeSeals) != 0) {
    *error = errno;
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

SectionResult SurfaceSection::Create(uint32_t width, uint32_t height, int* error) {
  Close();
  *error = 0;
  const size_t size = static_cast<size_t>(width) * height * kBytesPerPixel;
  if (size == 0) {
    *error = EINVAL;
    return SectionResult::kCreateFailed;
  }
  const int named = CreateNamedObject(size, error);
  if (named < 0) return *error == EEXIST ? SectionResult::kAlreadyExists : SectionResult::kCreateFailed;
  native_ = named;
  exists_ = true;
  const int picture = CreatePictureMemory(size, error);
  if (picture < 0) {
    Close();
    return SectionResult::kCreateFailed;
  }
  picture_ = picture;
  void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, picture, 0);
  if (view == MAP_FAILED) {
    *error = errno;
    Close();
    return SectionResult::kMapFailed;
  }
  view_ = static_cast<const uint8_t*>(view);
  size_ = size;
  return SectionResult::kCreated;
}

// A write, not a mapping, of the named object: one that another process cut short is
// written to its full size again.
int SurfaceSection::ShareByName() {
  if (!view_) return EBADF;
  size_t done = 0;
  while (done < size_) {
    const ssize_t n = pwrite(static_cast<int>(native_), view_ + done, size_ - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

void SurfaceSection::Close() {
  if (view_) munmap(const_cast<uint8_t*>(view_), size_);
  view_ = nullptr;
  size_ = 0;
  if (exists_) {
    if (picture_ > 0) close(static_cast<int>(picture_));
    // Only while the name still stands for this section: never another host's.
    if (NamedBySection(static_cast<int>(native_))) unlink(SectionPath().c_str());
    close(static_cast<int>(native_));
  }
  native_ = 0;
  picture_ = 0;
  exists_ = false;
}

}  // namespace castora::virtmon
