/*
 * Owns the named shared-memory section that holds the picture, together with this process's
 * read-only view of it. Create drops the previous section, makes one of the exact picture size and
 * maps it; Close undoes both and can be called in any state.
 */
#include "virtmon/surface_section.h"

#include <windows.h>

namespace castora::virtmon {
namespace {
constexpr uint64_t kBytesPerPixel = 4;
constexpr wchar_t kSectionName[] = L"Global\\{8E505A01-7189-41FF-B174-DD6815A47CA3}";

HANDLE Native(intptr_t value) { return reinterpret_cast<HANDLE>(value); }
}  // namespace

const char* SurfaceSectionName() { return "Global\\{8E505A01-7189-41FF-B174-DD6815A47CA3}"; }

// A global section with the process's default security; one that exists already (another
// host, or one still open somewhere) is never taken over.
SectionResult SurfaceSection::Create(uint32_t width, uint32_t height, int* error) {
  // Every section uses the same name, so our own old handle must go first or the create below
  // would find it and report kAlreadyExists. Pointers into the old view end here, even if the new
  // section then fails.
  Close();
  *error = 0;
  // Widened to 64 bits before multiplying: 65536 x 65536 x 4 is 2^34, which would wrap to 0 in 32
  // bits. It is passed on as high part 4 and low part 0.
  const uint64_t size = uint64_t{width} * height * kBytesPerPixel;
  if (size == 0) {
    *error = ERROR_INVALID_PARAMETER;
    return SectionResult::kCreateFailed;
  }
  HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                      static_cast<DWORD>(size), kSectionName);
  if (!section) {
    *error = static_cast<int>(GetLastError());
    return SectionResult::kCreateFailed;
  }
  // Creating an existing name still returns a valid handle, so only the last error tells the cases
  // apart, and it must be read before any other system call.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    *error = ERROR_ALREADY_EXISTS;
    CloseHandle(section);
    return SectionResult::kAlreadyExists;
  }
  // Recorded before mapping so that Close can release the handle if the view fails.
  native_ = reinterpret_cast<intptr_t>(section);
  picture_ = native_;
  exists_ = true;
  void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0);
  if (!view) {
    *error = static_cast<int>(GetLastError());
    Close();
    return SectionResult::kMapFailed;
  }
  view_ = static_cast<const uint8_t*>(view);
  size_ = static_cast<size_t>(size);
  return SectionResult::kCreated;
}

void SurfaceSection::Close() {
  if (view_) UnmapViewOfFile(view_);
  view_ = nullptr;
  size_ = 0;
  if (exists_) CloseHandle(Native(native_));
  native_ = 0;
  picture_ = 0;
  exists_ = false;
}

// The kernel driver writes into the named section itself.
int SurfaceSection::ShareByName() { return 0; }

}  // namespace castora::virtmon
