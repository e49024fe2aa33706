#pragma once
// One private Xlib connection used by one thread at a time. A lost server does not end
// the process: the connection is marked dead and every later use fails.
#include <X11/Xlib.h>

#include <atomic>

namespace castora {

class X11Connection {
 public:
  X11Connection() = default;
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  bool Open();  // the display named by DISPLAY
  void Close();
  Display* display() const { return display_; }
  bool Alive() const { return display_ && !lost_.load(); }
  Window Root() const;
  int RootWidth() const;
  int RootHeight() const;

  // Runs a request and waits for its answer; false when the server reported an error
  // for it or the connection is gone.
  // A request that waits for its reply already has its errors in hand when it returns:
  // no extra round trips.
  template <typename Request>
  bool CheckedReply(Request&& request) {
    if (!Alive()) return false;
    BeginTrapNoSync();
    const bool ok = request();
    return EndTrapNoSync() && ok && Alive();
  }

  template <typename Request>
  bool Checked(Request&& request) {
    if (!Alive()) return false;
    BeginTrap();
    const bool ok = request();
    return EndTrap() && ok && Alive();
  }

 private:
  void BeginTrap();
  bool EndTrap();
  void BeginTrapNoSync();
  bool EndTrapNoSync();
  static void OnConnectionLost(Display* display, void* self);

  Display* display_ = nullptr;
  std::atomic<bool> lost_{false};
};

}  // namespace castora
