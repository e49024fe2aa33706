#pragma once
// SIGTERM and SIGINT end the program the orderly way (the main dialog's shutdown runs):
// the handler only writes to a pipe; the callback runs on the user-interface thread.
#include <functional>

namespace castora {

// Installs the handlers once; callback runs on the calling (UI) thread's event loop.
void WatchTerminationSignals(std::function<void()> callback);

}  // namespace castora
