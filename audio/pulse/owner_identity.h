#pragma once
// Who made one of Castora's own devices, told apart from every other process that shares
// the sound server. A process id alone does not do it: the id is given to another process
// once its owner has ended, and a Castora in another pid namespace (a container, a
// sandbox) counts its ids apart from ours, so the same number means another process here.
// The identity adds the process's start time, the pid namespace its id counts in and the
// boot it runs in.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace castora {

struct ProcessIdentity {
  pid_t pid = 0;
  uint64_t startTicks = 0;    // clock ticks after boot when the process started; 0: unknown
  uint64_t pidNamespace = 0;  // inode of the pid namespace its id counts in; 0: unknown
  std::string bootId;         // the kernel's id of this boot; empty: unknown

  bool operator==(const ProcessIdentity&) const = default;
};

// This process, as far as the system shows it (what it hides stays unknown).
ProcessIdentity ThisProcessIdentity();

// "pid/startTicks/pidNamespace/bootId": digits, '/', hex digits and '-' only, so it
// stands in a module argument and a property value as it is.
std::string FormatProcessIdentity(const ProcessIdentity& identity);
// False for anything FormatProcessIdentity does not make, or a pid that is not positive.
bool ParseProcessIdentity(const std::string& text, ProcessIdentity* identity);

enum class OwnerLiveness {
  Running,      // this process, or one of this boot and pid namespace with that id and start time
  Ended,        // it ran in this boot and pid namespace, and no process with that id and start
                // time is alive here (the id is free, taken by a later process, or a zombie's)
  NotProvable,  // it runs elsewhere (another pid namespace, boot or machine), or what would
                // tell is unknown or hidden
};

OwnerLiveness LivenessOf(const ProcessIdentity& owner);

}  // namespace castora
