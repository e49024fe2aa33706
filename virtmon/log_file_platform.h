#pragma once
// What the library's log needs from the system: the file opened with other writers kept
// out, its size, the local time, the executable's folder and the text encoding of the
// file. Each platform has its own form (posix/ or win/).
#include <cstdio>
#include <string>

namespace castora::virtmon::platform {

struct LocalTime {
  int month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalTime NowLocal();

// Size of the file at path (UTF-8), -1 when it does not exist.
long long FileSize(const std::string& path);
// Opens path for writing, started afresh ("wb") or appended to ("ab"), with other
// writers kept out; null when it cannot be opened or another writer holds it.
FILE* OpenExclusive(const std::string& path, bool startAfresh);
// The folder of the running executable with its trailing separator ("" when unknown).
std::string ExecutableFolder();
// A UTF-8 message as the file holds it.
std::string ToFileText(const std::string& message);

}  // namespace castora::virtmon::platform
