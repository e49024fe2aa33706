// Writes its argument as one trace line with no sink installed, so that it takes the
// program's own way out: the debugger output, and standard error when asked.
#include "platform/trace.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  castora::TraceWrite(argv[1]);
  return 0;
}
