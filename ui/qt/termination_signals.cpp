/*
 * Carries SIGTERM and SIGINT from signal context into the Qt event loop through a socket pair. The
 * handler writes a byte to end 0, and a notifier on end 1 reads it and runs the callback.
 */
#include "ui/qt/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace castora {
namespace {

int g_signalFds[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(g_signalFds[0], &byte, 1);
}

}  // namespace

void WatchTerminationSignals(std::function<void()> callback) {
  // A later call returns here and its callback is dropped.
  if (g_signalFds[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0) return;
  auto* notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [cb = std::move(callback)] {
    char byte;
    [[maybe_unused]] ssize_t n = ::read(g_signalFds[1], &byte, 1);
    cb();
  });
  // The handlers go in last, when the descriptors and the notifier are ready for the first byte.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace castora
