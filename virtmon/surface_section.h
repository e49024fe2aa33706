#pragma once
// The shared-memory section that carries the virtual monitor's picture: a named section
// created by the device (never taken over from another host), mapped read-only for the
// host. Each platform has its own form (posix/, win/):
// - posix: a POSIX shared-memory object that is locked (a shared lock its creator holds,
//   so that one left behind by a host that was killed is told from one in use and
//   removed) before it gets its name. The host's view is of memory of the device's own,
//   sealed against shrinking, which the driver writes through its descriptor and which is
//   then copied into the named object: another process that cuts the named object short
//   cannot take the pages from under the host's view.
// - win: a global file mapping that the kernel driver writes into by name; the host's
//   view is of the section itself (a section cannot be cut short).
#include <cstddef>
#include <cstdint>

namespace castora::virtmon {

// "/{8E505A01-7189-41FF-B174-DD6815A47CA3}" (posix) or
// "Global\\{8E505A01-7189-41FF-B174-DD6815A47CA3}" (win)
const char* SurfaceSectionName();

enum class SectionResult { kCreated, kCreateFailed, kAlreadyExists, kMapFailed };

class SurfaceSection {
 public:
  SurfaceSection() = default;
  ~SurfaceSection() { Close(); }
  SurfaceSection(const SurfaceSection&) = delete;
  SurfaceSection& operator=(const SurfaceSection&) = delete;

  // Creates the section with room for width x height 4-byte pixels; *error holds the
  // system's error code of a failure.
  SectionResult Create(uint32_t width, uint32_t height, int* error);
  // Unmaps the view and removes the section.
  void Close();
  bool Exists() const { return exists_; }
  const uint8_t* View() const { return view_; }
  size_t Size() const { return size_; }
  // What the driver writes the picture into, Size() bytes: the descriptor of the memory
  // the view shows (posix) or the section's handle (win).
  intptr_t PictureObject() const { return picture_; }
  // Gives readers of the section by name the picture the driver wrote (posix: copies it
  // into the named object; win: nothing, the driver wrote into the named section); 0 or
  // the system's error code.
  int ShareByName();

 private:
  // The system's objects: the named object's file descriptor (posix) or the section
  // handle (win), and what the picture is written into (see PictureObject).
  intptr_t native_ = 0;
  intptr_t picture_ = 0;
  bool exists_ = false;
  const uint8_t* view_ = nullptr;
  size_t size_ = 0;
};

}  // namespace castora::virtmon
