// The program itself: a Castora killed while its virtual monitor was plugged in leaves
// the monitor behind; the next castora that starts removes it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "capture/capture_loop.h"
#include "capture/extended_screen.h"
#include "capture/x11/x11_display_services.h"
#include "shell/settings_values.h"
#include "tests/virtmon/dummy_display.h"

namespace castora {
namespace {

// A private runtime folder (single-instance lock, records of display changes) and
// settings folder (PIN mode: no LAN search) for the programs of this test.
class ProgramFolders {
 public:
  ProgramFolders() {
    const char* base = std::getenv("CASTORA_TEST_TMP");
    std::string pattern = std::string(base ? base : "/tmp") + "/extended-program.XXXXXX";
    dir_ = mkdtemp(pattern.data());
    std::filesystem::create_directories(dir_ + "/runtime");
    std::filesystem::permissions(dir_ + "/runtime", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(dir_ + "/data/Orvane");
    std::ofstream(dir_ + "/data/Orvane/quarvocfg.ini")
        << "[Default]\nCfgMirrorMode_ViaPin=0\nCfgMirrorMode_ViaPin8=1\nCfgMirrorMode_ViaCast=0\n";
    setenv("XDG_RUNTIME_DIR", (dir_ + "/runtime").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
  }
  ~ProgramFolders() { std::filesystem::remove_all(dir_); }

 private:
  std::string dir_;
};

bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 200; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

TEST(ExtendedScreenProgram, TheNextCastoraRemovesTheMonitorOfAKilledOne) {
  ASSERT_TRUE(test::UseDummyDisplay());
  ASSERT_EQ(test::ActiveOutputs().size(), 1u);
  ProgramFolders folders;

  // A Castora with its virtual monitor plugged in, killed.
  const pid_t killed = fork();
  if (killed == 0) {
    InstallX11DisplayServices();
    SD_Initialize();
    g_settings.extendedScreenRequest = 1;
    SD_Win10_OpenVisualScreen();
    if (SD_VirtualMonitorState() == kVirtualMonitorPlugged) raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(test::ActiveOutputs().size(), 2u);

  // The next start.
  const pid_t program = fork();
  if (program == 0) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    execl(CASTORA_PROGRAM, CASTORA_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  EXPECT_TRUE(Eventually([] { return test::ActiveOutputs().size() == 1; }));
  EXPECT_EQ(test::ScreenSize(), std::make_pair(1920, 1080));
  kill(program, SIGTERM);  // ends like the Exit command
  ASSERT_EQ(waitpid(program, &status, 0), program);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace castora
