#pragma once
// What the library's log needs from the system: the file opened with other writers kept
// out, the local time, the executable's folder and the text encoding of the
// file. Each platform has its own form (posix/ or win/).
#include <cstdio>
#include <string>

namespace castora::virtmon::platform {

struct LocalTime {
  int month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalTime NowLocal();

// Opens the file at path (UTF-8) for appending with other writers kept out and, once
// they are, starts it afresh when it holds more than appendLimit bytes. Only a plain
// file of its own is opened: never through a link (symbolic or hard) and never anything
// else at that name; null when it cannot be opened that way or another writer holds it.
FILE* OpenExclusive(const std::string& path, long long appendLimit);
// The folder of the running executable with its trailing separator ("" when unknown).
std::string ExecutableFolder();
// A UTF-8 message as the file holds it.
std::string ToFileText(const std::string& message);

}  // namespace castora::virtmon::platform
