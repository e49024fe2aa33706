// A Castora that is mirroring with sound when it is killed: captures the PC's sound
// into MP3 on the sound server the environment names until a signal ends it. The tests
// kill it with SIGKILL to leave the server as a crash leaves it.
#include <unistd.h>

#include "audio_run.h"

int main() {
  castora::test::AudioRun run(castora::test::AudioRun::Reader::Mp3);
  for (;;) pause();
}
