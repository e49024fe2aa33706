#pragma once
// While mirroring, the system must not go to sleep and the program runs at a raised
// priority. Both are best effort and are kept until the process ends.
namespace castora {

struct KeepAwakeResult {
  bool sleepInhibited;    // the desktop's login manager holds our sleep inhibitor
  bool priorityRaised;    // the process's nice value was lowered
};

// The first call asks the login manager (D-Bus, system bus) for a "sleep:idle" block
// inhibitor and lowers the nice value; later calls report what the first one got.
KeepAwakeResult KeepSystemAwakeAndRaisePriority();

}  // namespace castora
