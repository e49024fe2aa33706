// The records of display changes and the undoing of what an ended Castora left switched
// on, each test on an Xorg with the dummy video driver of its own (a test that failed
// cannot leave the run's display damaged): only Castora's own modes on outputs it
// switched on are undone, a record stands while its owner holds it, and the records are
// kept in a private folder of the user also without XDG_RUNTIME_DIR.
#include "platform/randr/display_change_record.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/randr/randr_display.h"
#include "tests/virtmon/dummy_display.h"
#include "tests/virtmon/private_server.h"

namespace castora {
namespace {

using test::ActiveOutputs;
using test::ScreenSize;

constexpr int kModeWidth = 1024;
constexpr int kModeHeight = 768;
const ModeTiming kTiming{65000000, 1024, 1048, 1184, 1344, 768, 771, 777, 806, false, false};
const std::pair<int, int> kUsersScreen{1920, 1080};
const std::pair<int, int> kExtendedScreen{1920 + kModeWidth, 1080};

// A process that is not Castora, running until the object goes.
class OtherProgram {
 public:
  OtherProgram() : pid_(fork()) {
    if (pid_ == 0) {
      for (;;) pause();
    }
  }
  ~OtherProgram() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

// The id of a process that has ended.
pid_t EndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// A Castora that writes the record through HeldDisplayChangeRecord and holds it until
// the object goes.
class RecordHolder {
 public:
  explicit RecordHolder(const DisplayChangeRecord& record) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      HeldDisplayChangeRecord held("test");
      const char written = held.Write(record) ? 1 : 0;
      if (write(ready[1], &written, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char written = 0;
    written_ = read(ready[0], &written, 1) == 1 && written == 1;
    close(ready[0]);
  }
  ~RecordHolder() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool Written() const { return written_; }

 private:
  pid_t pid_ = -1;
  bool written_ = false;
};

std::string RecordPath(pid_t owner) { return DisplayChangeRecordPath(owner, "test"); }

// A record as an ended Castora left it (with or without the lock field of this version).
void LeaveRecord(const DisplayChangeRecord& r, bool lockField) {
  mkdir(DisplayChangeRecordFolder().c_str(), 0700);  // as Castora makes it
  std::ofstream(RecordPath(r.owner)) << "owner " << r.owner << "\ndisplay " << r.display << "\noutput " << r.output
                                     << "\nmode " << r.mode << "\nscreen " << r.screenWidth << " " << r.screenHeight
                                     << " " << r.screenWidthMm << " " << r.screenHeightMm << "\n"
                                     << (lockField ? "lock 1\n" : "");
}

bool Exists(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

class DisplayChangeRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    savedDisplay_ = display ? display : "";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    hadRuntime_ = runtime != nullptr;
    savedRuntime_ = runtime ? runtime : "";
    char folder[] = "/tmp/castora-records.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    ASSERT_TRUE(server_.Running()) << "no Xorg with the dummy driver";
    setenv("DISPLAY", server_.Display().c_str(), 1);
    ASSERT_EQ(ActiveOutputs().size(), 1u);
    ASSERT_EQ(ScreenSize(), kUsersScreen);
  }
  void TearDown() override {
    setenv("DISPLAY", savedDisplay_.c_str(), 1);
    if (hadRuntime_) setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(folder_);
  }

  // Switches output on as a Castora of process owner does: with a mode of its own name.
  DisplayChangeRecord SwitchOnAs(pid_t owner, const std::string& output) {
    RandrDisplay display;
    EXPECT_TRUE(display.Open().Ok());
    DisplayChangeRecord record;
    EXPECT_TRUE(display.SwitchOn(output, kTiming, OwnModeName(kExtendModeKind, owner, kModeWidth, kModeHeight), nullptr,
                                 &record)
                    .Ok());
    record.owner = owner;
    return record;
  }
  void SwitchOff(const DisplayChangeRecord& record) {
    RandrDisplay display;
    ASSERT_TRUE(display.Open().Ok());
    display.SwitchOff(record);
  }
  void RemoveLeftovers() {
    RandrDisplay display;
    ASSERT_TRUE(display.Open().Ok());
    display.RemoveLeftovers();
  }

  test::PrivateServer server_ = test::PrivateServer::DummyXorg();
  std::string folder_;
  std::string savedDisplay_, savedRuntime_;
  bool hadRuntime_ = false;
};

// A record whose owner has ended but that names what Castora did not add (the user's own
// monitor and mode, or another Castora's monitor) changes nothing; the record goes.
TEST_F(DisplayChangeRecordTest, ARecordNamingWhatItsOwnerDidNotAddChangesNothing) {
  OtherProgram otherCastora;
  const DisplayChangeRecord others = SwitchOnAs(otherCastora.pid(), "DUMMY2");
  const pid_t ended = EndedProcess();
  struct Case {
    const char* what;
    std::string output, mode;
    bool lockField;
  };
  const Case cases[] = {
      {"the user's monitor and mode", "DUMMY0", "1920x1080", false},
      {"the user's monitor and mode, in this version's form", "DUMMY0", "1920x1080", true},
      {"another Castora's monitor and mode", "DUMMY2", others.mode, false},
      {"another Castora's monitor and mode, in this version's form", "DUMMY2", others.mode, true},
  };
  for (const Case& c : cases) {
    DisplayChangeRecord hostile;
    hostile.owner = ended;
    hostile.display = server_.Display();
    hostile.output = c.output;
    hostile.mode = c.mode;
    hostile.screenWidth = 640;
    hostile.screenHeight = 480;
    LeaveRecord(hostile, c.lockField);
    RemoveLeftovers();
    const auto outputs = ActiveOutputs();
    ASSERT_EQ(outputs.size(), 2u) << c.what;
    EXPECT_EQ(outputs[0].name, "DUMMY0") << c.what;
    EXPECT_EQ(outputs[0].rect.width, 1920) << c.what;
    EXPECT_EQ(outputs[1].name, "DUMMY2") << c.what;
    EXPECT_EQ(ScreenSize(), kExtendedScreen) << c.what;
    EXPECT_FALSE(Exists(RecordPath(ended))) << c.what;
  }
  SwitchOff(others);
}

// Whether a change is left over is told by the record's lock when it has one: a record
// its owner holds stands whatever its process id says (another pid namespace), one it
// let go of is undone even when another program runs under that id now. A record of an
// earlier version (no lock) stands while a process of its id runs.
TEST_F(DisplayChangeRecordTest, ARecordIsLeftOverWhenItsOwnerNoLongerHoldsIt) {
  OtherProgram otherProgram;
  const pid_t ended = EndedProcess();
  struct Case {
    const char* what;
    pid_t owner;
    bool held;       // written and held by a running Castora
    bool lockField;  // (not held) left in this version's form
    bool undone;
  };
  const Case cases[] = {
      {"held by its owner, whose id is unknown here", ended, true, true, false},
      {"let go of, its id now another program's", otherProgram.pid(), false, true, true},
      {"let go of, its id free", ended, false, true, true},
      {"earlier form, a process of its id running", otherProgram.pid(), false, false, false},
      {"earlier form, its id free", ended, false, false, true},
  };
  for (const Case& c : cases) {
    const DisplayChangeRecord record = SwitchOnAs(c.owner, "DUMMY1");
    ASSERT_EQ(ActiveOutputs().size(), 2u) << c.what;
    {
      std::optional<RecordHolder> holder;
      if (c.held) {
        holder.emplace(record);
        ASSERT_TRUE(holder->Written()) << c.what;
      } else {
        LeaveRecord(record, c.lockField);
      }
      RemoveLeftovers();
      EXPECT_EQ(ActiveOutputs().size(), c.undone ? 1u : 2u) << c.what;
      EXPECT_EQ(ScreenSize(), c.undone ? kUsersScreen : kExtendedScreen) << c.what;
      EXPECT_EQ(Exists(RecordPath(c.owner)), !c.undone) << c.what;
    }
    SwitchOff(record);
    std::filesystem::remove(RecordPath(c.owner));
    ASSERT_EQ(ActiveOutputs().size(), 1u) << c.what;
  }
}

// Without XDG_RUNTIME_DIR the record is kept in the user's private runtime folder, so a
// Castora killed with a monitor switched on has it switched off at the next start.
TEST_F(DisplayChangeRecordTest, WithoutXdgRuntimeDirAKilledCastorasChangeIsStillUndone) {
  unsetenv("XDG_RUNTIME_DIR");
  const std::string folder = DisplayChangeRecordFolder();
  ASSERT_FALSE(folder.empty());
  const pid_t child = fork();
  if (child == 0) {
    RandrDisplay display;
    HeldDisplayChangeRecord held("test");
    DisplayChangeRecord record;
    if (display.Open().Ok() &&
        display.SwitchOn("DUMMY1", kTiming, OwnModeName(kExtendModeKind, getpid(), kModeWidth, kModeHeight), &held,
                         &record)
            .Ok())
      raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not switch the monitor on";
  ASSERT_EQ(ActiveOutputs().size(), 2u);
  struct stat st {};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0) << folder;
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_TRUE(Exists(RecordPath(child))) << RecordPath(child);

  RemoveLeftovers();
  EXPECT_EQ(ActiveOutputs().size(), 1u);
  EXPECT_EQ(ScreenSize(), kUsersScreen);
  EXPECT_FALSE(Exists(RecordPath(child)));
  rmdir(folder.c_str());  // left when it holds another Castora's records
}

// A records folder that is a link or that others may enter is not used: no record is
// written into it (nor through it), none found there is acted on.
TEST_F(DisplayChangeRecordTest, ARecordsFolderThatIsNotPrivateIsNotUsed) {
  const std::string folder = DisplayChangeRecordFolder();
  const std::string elsewhere = folder_ + "/elsewhere";
  struct Case {
    const char* what;
    bool link;
  };
  for (const Case c : {Case{"a link to another folder", true}, Case{"a folder others may enter", false}}) {
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(elsewhere);
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    if (c.link) {
      std::filesystem::create_directory_symlink(elsewhere, folder);
    } else {
      ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
      ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    }
    const DisplayChangeRecord record = SwitchOnAs(EndedProcess(), "DUMMY1");  // its owner has ended
    HeldDisplayChangeRecord held("test");
    EXPECT_FALSE(held.Write(record)) << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << c.what;

    LeaveRecord(record, true);
    RemoveLeftovers();
    EXPECT_EQ(ActiveOutputs().size(), 2u) << c.what;
    SwitchOff(record);
    ASSERT_EQ(ActiveOutputs().size(), 1u) << c.what;
  }
}

}  // namespace
}  // namespace castora
