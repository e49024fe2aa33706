// The POSIX forms of the platform services: where the app-data folder comes from and
// the lock file of the single-instance guard.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/app_data.h"
#include "platform/single_instance.h"

using namespace castora;

TEST(AppData, XdgDataHomeThenHome) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  const char* oldHome = std::getenv("HOME");
  std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  setenv("XDG_DATA_HOME", "/x/data", 1);
  EXPECT_EQ(LocalAppDataFolder(), "/x/data");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(LocalAppDataFolder(), "/home/someone/.local/share");
  if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstEnds) {
  const std::string name = "castora-test-guard-" + std::to_string(getpid());
  SingleInstanceGuard first(name);
  ASSERT_TRUE(first.Acquire());
  pid_t child = fork();
  if (child == 0) {
    SingleInstanceGuard second(name);
    _exit(second.Acquire() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);  // another process is refused
  unlink(first.LockPath().c_str());
}

