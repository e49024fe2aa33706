/*
 * Wraps an Xlib connection so that request errors and a lost server become return values instead
 * of ending the process. The first Open installs the process-wide handlers. A trap names the
 * display whose errors the current thread collects, and the exit handler set for each opened
 * display marks its connection lost.
 */
#include "capture/x11/x11_connection.h"

#include <mutex>

namespace castora {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
ErrorHandler g_previousHandler = nullptr;
std::once_flag g_handlerOnce;
thread_local Display* t_trapDisplay = nullptr;
thread_local int t_trappedError = 0;

int TrapError(Display* display, XErrorEvent* event) {
  if (display == t_trapDisplay) {
    t_trappedError = event->error_code ? event->error_code : 1;
    return 0;
  }
  // Errors of other displays, or raised while this thread has no trap set, go on to the handler
  // that was installed before.
  return g_previousHandler ? g_previousHandler(display, event) : 0;
}

int QuietIoError(Display*) { return 0; }  // the per-connection exit handler decides

}  // namespace

X11Connection::~X11Connection() { Close(); }

bool X11Connection::Open() {
  Close();
  std::call_once(g_handlerOnce, [] {
    g_previousHandler = XSetErrorHandler(TrapError);
    XSetIOErrorHandler(QuietIoError);
  });
  lost_ = false;
  display_ = XOpenDisplay(nullptr);
  if (!display_) return false;
  XSetIOErrorExitHandler(display_, &X11Connection::OnConnectionLost, this);
  return true;
}

void X11Connection::Close() {
  if (!display_) return;
  XCloseDisplay(display_);
  display_ = nullptr;
}

void X11Connection::OnConnectionLost(Display*, void* self) {
  static_cast<X11Connection*>(self)->lost_ = true;
}

Window X11Connection::Root() const { return DefaultRootWindow(display_); }
int X11Connection::RootWidth() const { return DisplayWidth(display_, DefaultScreen(display_)); }
int X11Connection::RootHeight() const { return DisplayHeight(display_, DefaultScreen(display_)); }

void X11Connection::BeginTrap() {
  // Errors of earlier requests arrive here, before the trap is set, and so are not blamed on the
  // trapped request.
  XSync(display_, False);
  t_trapDisplay = display_;
  t_trappedError = 0;
}

void X11Connection::BeginTrapNoSync() {
  t_trapDisplay = display_;
  t_trappedError = 0;
}

bool X11Connection::EndTrapNoSync() {
  t_trapDisplay = nullptr;
  return t_trappedError == 0;
}

bool X11Connection::EndTrap() {
  // Xlib sends requests without waiting, so this round trip brings their errors in while the trap
  // is still set.
  if (Alive()) XSync(display_, False);
  t_trapDisplay = nullptr;
  return t_trappedError == 0;
}

}  // namespace castora
