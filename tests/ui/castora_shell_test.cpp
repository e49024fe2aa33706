// The program's shell: one instance per user, display on/off messages from other
// processes of the user through the local socket, and the desktop session's lock and
// unlock heard on a private D-Bus session bus (dbus-daemon started by the test).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include "audio/pulse/own_virtual_device.h"
#include "platform/posix/peer_message_listener.h"
#include "platform/trace.h"
#include "platform/window_messages.h"
#include "shell/process_state.h"
#include "shell/settings_values.h"
#include "tests/support/posix/private_tmp.h"
#include "tests/ui/temp_settings.h"
#include "ui/qt/castora_app.h"
#include "ui/qt/session_lock_watcher.h"
#include "tests/ui/qt_test_app.h"
#include "pulse_tools.h"

namespace castora {
namespace {

// Runs the Qt event loop for the whole time, so socket and D-Bus notifications reach their
// handlers on this thread; a plain sleep would leave them waiting.
void SettleFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Collects trace lines while it lives. The sink holds a pointer to this object, so the destructor
// removes it before the members go; the mutex lets a line arrive while Has searches.
class TraceLines {
 public:
  TraceLines() {
    SetTraceSink([this](std::string_view line) {
      std::lock_guard<std::mutex> l(m_);
      lines_.emplace_back(line);
    });
  }
  ~TraceLines() { SetTraceSink({}); }
  // Compares the whole line, so the expected text has to include its trailing newline.
  bool Has(const std::string& line) {
    std::lock_guard<std::mutex> l(m_);
    for (const auto& s : lines_)
      if (s == line) return true;
    return false;
  }

 private:
  std::mutex m_;
  std::vector<std::string> lines_;
};

TEST(CastoraProgram, SecondInstanceEndsAtOnceAndTheFirstRuns) {
  test::TempSettings settings(test::ModeIni(1));
  QProcess first;
  first.start(QStringLiteral(CASTORA_PROGRAM), {});
  ASSERT_TRUE(first.waitForStarted());
  // The first instance is up once it listens for other processes' messages.
  bool listening = false;
  // Up to 100 waits of 100 ms, so the first instance has about ten seconds to come up. Starting
  // the second one earlier could let it win the race to be first.
  for (int i = 0; i < 100 && !listening; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    listening = QFile::exists(QString::fromStdString(PeerMessageSocketPath()));
  }
  ASSERT_TRUE(listening);
  QProcess second;
  second.start(QStringLiteral(CASTORA_PROGRAM), {});
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);
  // The second instance has come and gone by now, so this shows that it did not take the socket
  // away from the first.
  EXPECT_TRUE(SendPeerMessage(WM_WINDISPLAY_OFF));
  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);  // ends like the Exit command
  ASSERT_TRUE(first.waitForFinished(10000));
  // A process that dies of SIGTERM would be reported as a crash exit; a normal exit with the trace
  // line below means that the signal led to an orderly shutdown.
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
  EXPECT_TRUE(first.readAllStandardError().contains("Main WM_DESTROY"));
}

// A Castora killed while it mirrored with sound left the PC's sound on its own device. The
// next start gives it back at once, with no session at all.
TEST(CastoraProgram, StartAfterACastoraKilledWhileCapturingGivesTheSoundBack) {
  test::TempSettings settings(test::ModeIni(1));
  const char* tmp = std::getenv("CASTORA_TEST_TMP");
  // A private sound server keeps the test away from the sound devices of the machine it runs on.
  test::PrivatePulseDaemon daemon(std::string(tmp ? tmp : "/tmp") + "/castora-start-sound-server");
  ASSERT_TRUE(daemon.Running());
  test::ServerOverride server(daemon.Server());
  {
    test::KillableProgram killed(CAPTURE_UNTIL_KILLED);
    ASSERT_GT(killed.Pid(), 0);
    const std::string itsDevice = OwnVirtualDeviceName(killed.Pid());
    // The device name is derived from the process id. Waiting until it is the default sink makes
    // sure the kill comes while the sound is really redirected.
    ASSERT_TRUE(test::WaitFor([&] { return test::DefaultSink(daemon.Server()) == itsDevice; }));
    killed.Kill();
  }
  QProcess castora;
  castora.start(QStringLiteral(CASTORA_PROGRAM), {});
  ASSERT_TRUE(castora.waitForStarted());
  // Both halves matter: the default is back on "speakers" and the device left behind by the killed
  // process is gone.
  EXPECT_TRUE(test::WaitFor([&daemon] {
    return test::DefaultSink(daemon.Server()) == "speakers" && !test::OwnVirtualSinkExists(daemon.Server());
  })) << "the default is " << test::DefaultSink(daemon.Server());
  ::kill(static_cast<pid_t>(castora.processId()), SIGTERM);
  ASSERT_TRUE(castora.waitForFinished(10000));
}

TEST(CastoraProgram, ARuntimeFolderOfAnotherUserStopsTheProgramWithAMessage) {
  // Without XDG_RUNTIME_DIR, another user made the private folder first (in a /tmp of
  // the child's own): the program names it and ends with a failure status.
  test::TempSettings settings(test::ModeIni(1));
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(output[0]);
    unsetenv("XDG_RUNTIME_DIR");
    // Failed preparation has its own exit status, so the parent can skip the test instead of
    // failing it. The child leaves through _exit, which runs none of the exit handlers inherited
    // from the test program.
    if (!testing::EnterPrivateTmp() || !testing::SquatPrivateRuntimeFolder()) _exit(testing::kChildCannotPrepare);
    dup2(output[1], STDERR_FILENO);
    alarm(30);  // kept across exec: a program that runs on is ended
    execl(CASTORA_PROGRAM, CASTORA_PROGRAM, static_cast<char*>(nullptr));
    // Reached only when the program could not be executed; the parent then sees 127 where it
    // expects 1.
    _exit(127);
  }
  // The parent must drop its copy of the write end, or the read loop below would never see the end
  // of the output.
  close(output[1]);
  std::string errors;
  char buffer[1024];
  // Reads to the end before waiting for the child, which could otherwise block on a full pipe and
  // never exit.
  for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) errors.append(buffer, static_cast<size_t>(n));
  close(output[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A program ended by the alarm died of a signal, so it does not count as exited and fails here.
  ASSERT_TRUE(WIFEXITED(status)) << "the program ran on; status " << status << "\n" << errors;
  if (WEXITSTATUS(status) == testing::kChildCannotPrepare) GTEST_SKIP() << "no mount namespace or chown here";
  EXPECT_EQ(WEXITSTATUS(status), 1) << errors;
  EXPECT_NE(errors.find("castora not started: no safe folder for the lock: the private folder /tmp/castora-" +
                        std::to_string(getuid()) + " is owned by uid 65534"),
            std::string::npos)
      << errors;
}

TEST(CastoraShell, ASocketPathItCannotTakeIsReported) {
  App();
  test::TempSettings settings(test::ModeIni(1));
  const std::string runtime = settings.Dir() + "/runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  // Copied into a string because setenv may invalidate the pointer from getenv. An empty value is
  // treated like an unset one when it is restored.
  const std::string savedRuntime = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // An ordinary file now occupies the socket's path. The folder and the variable have to be in
  // place before this line.
  std::ofstream(PeerMessageSocketPath()) << "not a socket";
  ResetProcessState();
  g_settings.ResetToInitial();
  // Installed before the shell starts, so that a line traced during Start is caught.
  TraceLines trace;
  auto shell = std::make_unique<CastoraApp>();
  shell->Start();
  EXPECT_TRUE(trace.Has("Display on/off messages of other programs are not heard: " + PeerMessageSocketPath() +
                        " is taken by a file that is not this user's socket; it is left alone\n"));
  shell.reset();
  // Checked after the shell is gone, so neither its start nor its shutdown may remove the foreign
  // file.
  EXPECT_TRUE(QFile::exists(QString::fromStdString(PeerMessageSocketPath())));
  if (savedRuntime.empty()) unsetenv("XDG_RUNTIME_DIR");
  else setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
}

TEST(CastoraShell, DisplayOnOffFromAnotherProcessSwitchTheAutomaticTarget) {
  App();
  test::TempSettings settings(test::ModeIni(1) + "AutoRevMirrorIP=10.0.0.1\nAutoCntingIP=10.0.0.2\n");
  ResetProcessState();
  g_settings.ResetToInitial();
  TraceLines trace;
  auto shell = std::make_unique<CastoraApp>();
  shell->Start();
  SettleFor(100);
  EXPECT_EQ(IpFieldText(g_autorevm.TargetIP), "10.0.0.1");

  ASSERT_TRUE(SendPeerMessage(WM_WINDISPLAY_ON));
  SettleFor(200);
  EXPECT_TRUE(trace.Has("WM_WINDISPLAY_ON\n"));
  EXPECT_EQ(IpFieldText(g_autorevm.TargetIP), "10.0.0.2");
  EXPECT_EQ(g_autorevm.OnOff.load(), 0);

  ASSERT_TRUE(SendPeerMessage(WM_WINDISPLAY_OFF));
  SettleFor(200);
  EXPECT_EQ(IpFieldText(g_autorevm.TargetIP), "10.0.0.1");
  EXPECT_EQ(g_autorevm.OnOff.load(), 1);

  // Sending still succeeds; it is the receiving side that drops the message, so the test looks for
  // the missing trace line.
  ASSERT_TRUE(SendPeerMessage(WM_REBUILD_MAINDLG));  // only 3025 and 3026 are accepted
  SettleFor(200);
  EXPECT_FALSE(trace.Has("ShowMainDlg\n"));
  shell.reset();
}

TEST(SessionLockWatcher, ScreenSaverSignalsBecomeLockAndUnlock) {
  App();
  // The daemon stays in the foreground, so it remains this process's child and can be killed at
  // the end. It prints the address of its bus, which is read from its output.
  QProcess bus;
  bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                            QStringLiteral("--print-address")});
  ASSERT_TRUE(bus.waitForStarted());
  ASSERT_TRUE(bus.waitForReadyRead(5000));
  const QByteArray address = bus.readLine().trimmed();
  ASSERT_FALSE(address.isEmpty());
  // Set before the watcher is made, so that the watcher and the dbus-send children, which inherit
  // the variable, use the private bus.
  qputenv("DBUS_SESSION_BUS_ADDRESS", address);
  {
    std::vector<DesktopSessionEvent> events;
    SessionLockWatcher watcher([&](DesktopSessionEvent e) { events.push_back(e); });
    for (const char* active : {"boolean:true", "boolean:false"}) {
      const size_t before = events.size();
      QProcess::execute(QStringLiteral("dbus-send"),
                        {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                         QStringLiteral("/org/freedesktop/ScreenSaver"),
                         QStringLiteral("org.freedesktop.ScreenSaver.ActiveChanged"), QString::fromLatin1(active)});
      // Waits up to 50 * 50 ms for the event before the next signal is sent, which keeps lock and
      // unlock in order.
      for (int i = 0; i < 50 && events.size() == before; ++i) SettleFor(50);
    }
    EXPECT_EQ(events, (std::vector<DesktopSessionEvent>{DesktopSessionEvent::kLocked, DesktopSessionEvent::kUnlocked}));
  }
  // A digit at the start is escaped as an underscore and its hex code: "3" is 0x33 and becomes
  // "_33", while "c2" starts with a letter and stays.
  EXPECT_EQ(SessionLockWatcher::Login1SessionPath("3"), QStringLiteral("/org/freedesktop/login1/session/_33"));
  EXPECT_EQ(SessionLockWatcher::Login1SessionPath("c2"), QStringLiteral("/org/freedesktop/login1/session/c2"));
  bus.kill();
  bus.waitForFinished();
}

}  // namespace
}  // namespace castora
