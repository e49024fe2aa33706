#pragma once
// The shared-memory section that carries the virtual monitor's picture: a named section
// created by the device (never taken over from another host), mapped read-only for the
// host; the driver writes into it by name. Each platform has its own form: a POSIX
// shared memory object whose creator holds a shared lock on it, so that one left behind
// by a host that was killed is told from one in use and removed (posix/), or a global
// file mapping (win/).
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

 private:
  // The system's object: a file descriptor (posix) or a section handle (win).
  intptr_t native_ = 0;
  bool exists_ = false;
  const uint8_t* view_ = nullptr;
  size_t size_ = 0;
};

}  // namespace castora::virtmon
