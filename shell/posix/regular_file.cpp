/*
 * Reads a regular file up to a limit and replaces a file through a temporary one beside it.
 * Reading reports an outcome together with the mode and the write permission, from which a caller
 * can decide whether to replace the file. Replacing runs create, set mode, write, sync, close and
 * rename in that order; the first failure sets the message, skips the remaining steps except
 * close, and removes the temporary file.
 */
#include "shell/posix/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace castora {
namespace {

constexpr mode_t kPermissionBits = 07777;
constexpr size_t kReadChunk = 64 * 1024;
constexpr int kTempNameAttempts = 100;

bool InGroup(gid_t gid) {
  // getgroups need not list the effective group, so it is compared separately.
  if (gid == getegid()) return true;
  gid_t groups[256];
  const int count = getgroups(256, groups);
  for (int i = 0; i < count; ++i)
    if (groups[i] == gid) return true;
  return false;
}

// The write bit of the class this user falls in (owner, group, others), whatever the
// user's privileges: a file the user marked read-only stays as it is.
bool ReadOnlyForThisUser(const struct stat& st) {
  // The first class that fits decides, as in the system's own check: with mode 0464 the owner
  // counts as read-only although the group may write.
  if (st.st_uid == geteuid()) return (st.st_mode & S_IWUSR) == 0;
  if (InGroup(st.st_gid)) return (st.st_mode & S_IWGRP) == 0;
  return (st.st_mode & S_IWOTH) == 0;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, so the loop cannot spin without progress; a short write simply
    // continues with the rest.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string Failure(const char* what, const std::string& path, int error) {
  return std::string(what) + " " + path + ": " + std::strerror(error);
}

// A new file beside path that no other writer uses: "<path>.tmp<pid>-<n>".
int CreateTempFile(const std::string& path, std::string* tempPath) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    *tempPath = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    // O_EXCL makes an existing name fail with EEXIST, for example a leftover file, and the next
    // attempt uses the next number. The umask reduces 0666 to the usual bits of a new file.
    const int fd = open(tempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

FileRead ReadRegularFile(const std::string& path, size_t limit) {
  FileRead result;
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    result.error = errno;
    result.outcome = (errno == ENOENT || errno == ENOTDIR) ? FileReadOutcome::kMissing : FileReadOutcome::kUnreadable;
    return result;
  }
  struct stat st {};
  // Checks the opened descriptor, not the path, so the file examined is the one that is read.
  if (fstat(fd, &st) != 0) {
    result.error = errno;
    result.outcome = FileReadOutcome::kUnreadable;
    close(fd);
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.outcome = FileReadOutcome::kNotRegularFile;
    close(fd);
    return result;
  }
  result.mode = st.st_mode & kPermissionBits;
  result.readOnly = ReadOnlyForThisUser(st);
  result.outcome = FileReadOutcome::kWhole;
  // Only a hint: the size can change while reading, so the loop below relies on read alone.
  if (st.st_size > 0) result.bytes.reserve(std::min(static_cast<size_t>(st.st_size), limit));
  char chunk[kReadChunk];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.error = errno;
      result.outcome = FileReadOutcome::kUnreadable;
      break;
    }
    if (n == 0) break;
    const size_t room = limit - result.bytes.size();
    // A file of exactly limit bytes is still whole: room is then 0, but the next read returns 0
    // and ends the loop first.
    if (static_cast<size_t>(n) > room) {
      result.bytes.append(chunk, room);
      result.outcome = FileReadOutcome::kTooLarge;
      break;
    }
    result.bytes.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return result;
}

bool ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode, std::string* error) {
  std::string tempPath;
  const int fd = CreateTempFile(path, &tempPath);
  if (fd < 0) {
    *error = Failure("cannot create", tempPath, errno);
    return false;
  }
  bool ok = true;
  // fchmod is not reduced by the umask, unlike the mode given to open.
  if (mode != kDefaultFileMode && fchmod(fd, mode & kPermissionBits) != 0) {
    *error = Failure("cannot set the mode of", tempPath, errno);
    ok = false;
  }
  if (ok && !WriteAll(fd, bytes)) {
    *error = Failure("cannot write", tempPath, errno);
    ok = false;
  }
  // Synced before the rename, so that a crash cannot leave path naming a file whose data never
  // reached the disk.
  if (ok && fsync(fd) != 0) {
    *error = Failure("cannot sync", tempPath, errno);
    ok = false;
  }
  // Closes in every case, but reports a close error only when no earlier step failed, which keeps
  // the first message.
  if (close(fd) != 0 && ok) {
    *error = Failure("cannot close", tempPath, errno);
    ok = false;
  }
  if (ok && rename(tempPath.c_str(), path.c_str()) != 0) {
    *error = Failure("cannot rename over", path, errno);
    ok = false;
  }
  if (!ok) unlink(tempPath.c_str());
  return ok;
}

}  // namespace castora
