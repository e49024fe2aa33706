// The POSIX forms of the platform services: where the app-data folder comes from and
// the lock file of the single-instance guard, the user's runtime folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/app_data.h"
#include "platform/single_instance.h"
#include "tests/support/posix/private_tmp.h"

using namespace castora;

// Checks where the platform code puts its per-user files by changing the environment, building
// folders of different owners and modes, and comparing the path or refusal that comes back.
// Helpers restore the environment and delete the temporary folders when a scope ends. Questions
// about a second process or another /tmp are put to a forked child, which answers through its exit
// status and, in the last test, a pipe. Cases that need the right to change owners or mounts are
// left out where the system denies it.
TEST(AppData, XdgDataHomeThenHome) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  const char* oldHome = std::getenv("HOME");
  // Copied because setenv may invalidate the pointers getenv returned; from here on those serve
  // only to tell set from unset.
  std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  setenv("XDG_DATA_HOME", "/x/data", 1);
  EXPECT_EQ(LocalAppDataFolder(), "/x/data");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(LocalAppDataFolder(), "/home/someone/.local/share");
  // If it was unset before, it is unset already.
  if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstEnds) {
  // The process id keeps test runs at the same time from competing for one lock.
  const std::string name = "castora-test-guard-" + std::to_string(getpid());
  SingleInstanceGuard first(name);
  ASSERT_TRUE(first.Acquire());
  pid_t child = fork();
  if (child == 0) {
    SingleInstanceGuard second(name);
    // Exit status 0 means refused. _exit skips destructors, so the child's inherited copy of the
    // first guard is not torn down.
    _exit(second.Acquire() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);  // another process is refused
  unlink(first.LockPath().c_str());
}


namespace {

// Sets the variable for one scope, or removes it when given null. An empty value is a different
// case from an unset one, so had_ records which it was and the old state comes back exactly.
class ScopedRuntimeDir {
 public:
  explicit ScopedRuntimeDir(const char* value) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) saved_ = old;
    had_ = old != nullptr;
    if (value) setenv("XDG_RUNTIME_DIR", value, 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }
  ~ScopedRuntimeDir() {
    if (had_) setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }

 private:
  std::string saved_;
  bool had_ = false;
};

class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("CASTORA_TEST_TMP");
    std::string pattern = std::string(base ? base : "/tmp") + "/runtime-XXXXXX";
    // An empty path marks failure, which the tests assert against before they build names on it;
    // removing an empty path does nothing.
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A missing path gives an all-zero result, as the call's own result is not looked at.
struct stat Lstat(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

}  // namespace

TEST(RuntimeFolder, XdgRuntimeDirWhenItIsTheUsersOwnElseThePrivateFolder) {
  TempFolder temp;
  ASSERT_FALSE(temp.Path().empty());
  const std::string privateFolder = "/tmp/castora-" + std::to_string(getuid());
  const std::string own = temp.Path() + "/own", open = temp.Path() + "/open", readable = temp.Path() + "/readable",
                    others = temp.Path() + "/others", file = temp.Path() + "/file";
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  // mkdir's mode is cut by the umask, so chmod is what gives exactly 0777, and 0755 below.
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(mkdir(readable.c_str(), 0700), 0);
  ASSERT_EQ(chmod(readable.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(others.c_str(), 0700), 0);
  // Usually needs root; without it the case of another owner is not added.
  const bool canChown = chown(others.c_str(), castora::testing::kOtherUser, castora::testing::kOtherUser) == 0;
  std::ofstream(file) << "x";
  struct Case { const char* xdg; std::string expected; };
  // A folder named by the variable is taken if it is absolute, exists and is the user's own, even
  // when others may read it (0755), but not when they may write to it (0777). Everything else
  // falls back to the private folder.
  std::vector<Case> cases = {{nullptr, privateFolder},      {"", privateFolder},
                             {"relative/run", privateFolder}, {own.c_str(), own},
                             {readable.c_str(), readable},  {open.c_str(), privateFolder},
                             {file.c_str(), privateFolder}, {"/no/such/folder", privateFolder}};
  if (canChown) cases.push_back({others.c_str(), privateFolder});
  for (const Case& c : cases) {
    ScopedRuntimeDir env(c.xdg);
    EXPECT_EQ(UserRuntimeFolder(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
  // The fallback cases above have returned this folder, so it must exist by now, with exactly mode
  // 0700.
  const struct stat st = Lstat(privateFolder);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, getuid());
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(RuntimeFolder, APrivateFolderTakenByAnotherUserOrOpenToOthersIsRefused) {
  TempFolder temp;
  ASSERT_FALSE(temp.Path().empty());
  const std::string folder = temp.Path() + "/castora-" + std::to_string(getuid());
  const std::string elsewhere = temp.Path() + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  struct Case {
    const char* name;
    std::function<bool()> make;  // false: cannot be made here (skipped)
    const char* refusal;         // nullptr: accepted
  };
  // Stricter than for the variable: here 0755 is refused too. A missing folder is created, and a
  // link is refused even though its target is a proper private folder.
  const Case cases[] = {
      {"missing", [] { return true; }, nullptr},
      {"private", [&] { return mkdir(folder.c_str(), 0700) == 0; }, nullptr},
      {"another user's",
       [&] { return mkdir(folder.c_str(), 0700) == 0 && chown(folder.c_str(), castora::testing::kOtherUser, 0) == 0; },
       "is owned by uid 65534"},
      {"open to others", [&] { return mkdir(folder.c_str(), 0700) == 0 && chmod(folder.c_str(), 0755) == 0; },
       "has mode 0755"},
      {"a link", [&] { return symlink(elsewhere.c_str(), folder.c_str()) == 0; }, "is a link"},
      {"a file", [&] { return static_cast<bool>(std::ofstream(folder) << "x"); }, "is not a folder"},
  };
  for (const Case& c : cases) {
    // mkdir may have worked before chown failed; a folder left here would make the next case's
    // mkdir fail.
    if (!c.make()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
      continue;
    }
    const struct stat before = Lstat(folder);
    const RuntimeFolderChoice choice = PrivateRuntimeFolder(temp.Path());
    if (!c.refusal) {
      EXPECT_EQ(choice.path, folder) << c.name;
      EXPECT_EQ(Lstat(folder).st_mode & 07777, 0700u) << c.name;
    } else {
      EXPECT_EQ(choice.path, "") << c.name;
      EXPECT_NE(choice.refusal.find(folder), std::string::npos) << c.name << ": " << choice.refusal;
      EXPECT_NE(choice.refusal.find(c.refusal), std::string::npos) << c.name << ": " << choice.refusal;
      const struct stat after = Lstat(folder);  // left as it was
      EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
      EXPECT_EQ(after.st_uid, before.st_uid) << c.name;
    }
    std::error_code ignored;
    // Not recursive, and for a link it removes the link, not the folder it points to.
    std::filesystem::remove(folder, ignored);
  }
}

TEST(RuntimeFolder, TheGuardNamesTheRefusedFolderInsteadOfReportingAnotherInstance) {
  // A child with its own empty /tmp in which another user made the private folder.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    unsetenv("XDG_RUNTIME_DIR");
    // Must come before the guard is made, so that its folder is looked up in the child's own /tmp.
    if (!castora::testing::EnterPrivateTmp() || !castora::testing::SquatPrivateRuntimeFolder()) _exit(castora::testing::kChildCannotPrepare);
    SingleInstanceGuard guard(kProgramInstanceName);
    const bool acquired = guard.Acquire();
    const std::string problem = guard.Problem();
    [[maybe_unused]] ssize_t n = write(report[1], problem.data(), problem.size());
    _exit(acquired ? 1 : 0);
  }
  // The parent's copy of the write end must go, or the read loop would never see the end of input.
  close(report[1]);
  std::string problem;
  char buffer[512];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) problem.append(buffer, static_cast<size_t>(n));
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == castora::testing::kChildCannotPrepare) GTEST_SKIP() << "no mount namespace or chown here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the guard was taken in a folder of another user";
  EXPECT_NE(problem.find("/tmp/castora-" + std::to_string(getuid()) + " is owned by uid 65534"), std::string::npos)
      << problem;
}
