// Writes its argument as one trace line with no sink installed, so that it takes the
// program's own way out: the debugger output, and standard error when asked. With a
// second argument, an event's name, it then stays until that event is set, so that the
// line must reach its readers while the program still runs.
#include <windows.h>

#include <string>

#include "platform/trace.h"

namespace {
constexpr DWORD kStayLimitMs = 30000;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  castora::TraceWrite(argv[1]);
  if (argc >= 3) {
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, argv[2]);
    if (!release) return 3;
    WaitForSingleObject(release, kStayLimitMs);
    CloseHandle(release);
  }
  return 0;
}
