#include "capture/keep_awake.h"

#include <dbus/dbus.h>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/trace.h"

namespace castora {
namespace {

constexpr int kRaisedNice = -5;         // about the "above normal" class
constexpr int kDbusTimeoutMs = 1000;

int g_inhibitFd = -1;  // held for the life of the process
KeepAwakeResult g_result{};
std::once_flag g_once;

bool InhibitSleep() {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
  if (!bus) {
    TraceF("KeepAwake: no system bus (%s)\n", error.message ? error.message : "");
    dbus_error_free(&error);
    return false;
  }
  dbus_connection_set_exit_on_disconnect(bus, FALSE);
  DBusMessage* call = dbus_message_new_method_call("org.freedesktop.login1", "/org/freedesktop/login1",
                                                   "org.freedesktop.login1.Manager", "Inhibit");
  const char* what = "sleep:idle";
  const char* who = "Castora";
  const char* why = "Mirroring the screen";
  const char* mode = "block";
  bool ok = false;
  if (call && dbus_message_append_args(call, DBUS_TYPE_STRING, &what, DBUS_TYPE_STRING, &who, DBUS_TYPE_STRING, &why,
                                       DBUS_TYPE_STRING, &mode, DBUS_TYPE_INVALID)) {
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kDbusTimeoutMs, &error);
    int fd = -1;
    if (reply && dbus_message_get_args(reply, &error, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID)) {
      g_inhibitFd = fd;
      ok = true;
    } else {
      TraceF("KeepAwake: inhibitor refused (%s)\n", error.message ? error.message : "");
    }
    if (reply) dbus_message_unref(reply);
  }
  dbus_error_free(&error);
  if (call) dbus_message_unref(call);
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  return ok;
}

// Linux keeps the nice value per thread, and a thread starts with the one of the thread
// that started it. The run's capture, encoder and sound threads are already running when
// the priority is raised, so every thread of the process is raised, not only the caller.
void RaiseTheOtherThreads() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return;
  while (const dirent* entry = readdir(tasks)) {
    const id_t thread = static_cast<id_t>(std::strtol(entry->d_name, nullptr, 10));
    if (thread == 0) continue;  // "." and ".."
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && nice > kRaisedNice) setpriority(PRIO_PROCESS, thread, kRaisedNice);  // it may have ended
  }
  closedir(tasks);
}

bool RaisePriority() {
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, 0);
  if (errno != 0) return false;
  if (current > kRaisedNice && setpriority(PRIO_PROCESS, 0, kRaisedNice) != 0) {
    // Without the right to lower the nice value (an ordinary user) the process keeps its
    // priority; said once, as this runs once per process.
    const int error = errno;
    TraceF("KeepAwake: priority not raised to nice %d, stays %d (%s)\n", kRaisedNice, current, std::strerror(error));
    return false;
  }
  RaiseTheOtherThreads();
  return true;
}

}  // namespace

KeepAwakeResult KeepSystemAwakeAndRaisePriority() {
  std::call_once(g_once, [] {
    g_result.sleepInhibited = InhibitSleep();
    g_result.priorityRaised = RaisePriority();
  });
  return g_result;
}

}  // namespace castora
