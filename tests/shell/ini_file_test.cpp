/*
 * Checks reading and writing of settings files against real files on disk, from missing keys and
 * odd bytes to files too large, read-only or not regular. Each test puts raw bytes at a path in a
 * temporary folder of its own, calls the ini functions on that path and compares the returned
 * values or the bytes left behind. Where a write must be refused, a trace sink collects the
 * messages so that the reason is checked as well. The sink is global to the process, so a test
 * that sets it in the test process clears it again.
 */
#include "shell/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/trace.h"

using namespace castora;

namespace {
class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/castora-ini-XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/test.ini";
  }
  void TearDown() override {
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  // The temporary stream is closed at the end of the statement, so the content is in the file
  // before the next call reads it.
  void WriteRaw(const std::string& content) { std::ofstream(path_, std::ios::binary) << content; }
  std::string ReadRaw() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string dir_, path_;
};
}  // namespace

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesTheDefault) {
  EXPECT_EQ(ini::GetInt(path_, "Default", "PingTOut", 10), 10);
  EXPECT_EQ(ini::GetString(path_, "Default", "QueryServerIP", "host"), "host");
  WriteRaw("[Other]\nPingTOut=3\n");
  EXPECT_EQ(ini::GetInt(path_, "Default", "PingTOut", 10), 10);
  WriteRaw("[default]\npingtout = 3 \n");
  EXPECT_EQ(ini::GetInt(path_, "Default", "PingTOut", 10), 3);  // names match without case
}

TEST_F(IniFileTest, IntegerValuesFollowTheProfileRules) {
  struct Case { const char* value; int expected; };
  // Digits are read up to the first other character, no digits give 0, and a number too large
  // stops at 2147483647.
  for (const Case& c : {Case{"abc", 0}, Case{"1", 1}, Case{"12abc", 12}, Case{"-5", -5}, Case{"", 0},
                        Case{"99999999999", 2147483647}, Case{"+7", 7}}) {
    EXPECT_EQ(ini::ParseProfileInt(c.value), c.expected) << c.value;
  }
  ASSERT_TRUE(ini::WriteString(path_, "Default", "AutoCntRevMEnable", "1\n"));
  EXPECT_EQ(ini::GetInt(path_, "Default", "AutoCntRevMEnable", 0), 1);
}

TEST_F(IniFileTest, WritingReplacesOneKeyAndKeepsEverythingElse) {
  WriteRaw("garbage line without equals\n[Default]\nA=1\n\xff\xfe junk=\x80\n[Other]\nA=9\n");
  ASSERT_TRUE(ini::WriteString(path_, "Default", "A", "2"));
  ASSERT_TRUE(ini::WriteString(path_, "Default", "B", "new"));
  ASSERT_TRUE(ini::WriteString(path_, "Third", "C", "x"));
  // A keeps its place, B goes to the end of its section ahead of [Other], and the missing section
  // is appended with its key. Lines that are no settings, invalid bytes included, stay byte for
  // byte.
  EXPECT_EQ(ReadRaw(),
            "garbage line without equals\n[Default]\nA=2\n\xff\xfe junk=\x80\nB=new\n[Other]\nA=9\n[Third]\nC=x\n");
  EXPECT_EQ(ini::GetInt(path_, "Other", "A", 0), 9);
}

TEST_F(IniFileTest, AValueCannotAddLinesOfItsOwn) {
  // Only the text before the first line break is stored. Were the rest written too, PingTOut would
  // read back as 0 and not as the default 10.
  ASSERT_TRUE(ini::WriteString(path_, "Default", "QueryServerIP", "host\n[Default]\nPingTOut=0"));
  EXPECT_EQ(ini::GetString(path_, "Default", "QueryServerIP", ""), "host");
  EXPECT_EQ(ini::GetInt(path_, "Default", "PingTOut", 10), 10);
}

TEST_F(IniFileTest, LongValuesAreCutWithoutSplittingCharacters) {
  std::string longValue(600, 'a');
  ASSERT_TRUE(ini::WriteString(path_, "Default", "K", longValue));
  EXPECT_EQ(ini::GetString(path_, "Default", "K", "", 255).size(), 255u);
  // The limit counts characters, not bytes: a limit of 1 keeps all three bytes of the first one.
  EXPECT_EQ(ini::CutToChars("\xe4\xb8\xad\xe6\x96\x87x", 1), "\xe4\xb8\xad");  // one three-byte character
  WriteRaw("[Default]\nQ=\"quoted host\"\n");
  EXPECT_EQ(ini::GetString(path_, "Default", "Q", ""), "quoted host");
}

TEST_F(IniFileTest, RandomBytesNeverBreakReadingOrWriting) {
  // Deterministic random files: reading never crashes, and a write then reads back while
  // a key written earlier keeps its value.
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  // Mostly characters with a meaning in the format, so that section headers and key lines turn up
  // often; about a quarter of the bytes are drawn from the full range. The terminating null is
  // left out of the draw by sizeof - 1.
  const char alphabet[] = "[]=\n\r \t\"'AbcDefault0123456789\xff\xc3\x28-";
  for (int round = 0; round < 300; ++round) {
    std::string content;
    size_t len = next() % 200;
    for (size_t i = 0; i < len; ++i)
      content += (next() % 4 == 0) ? static_cast<char>(next() & 0xFF) : alphabet[next() % (sizeof alphabet - 1)];
    WriteRaw(content);
    ini::GetInt(path_, "Default", "A", 0);
    ini::GetString(path_, "Default", "B", "", 255);
    ASSERT_TRUE(ini::WriteString(path_, "Castora", "Kept", "yes"));
    ASSERT_TRUE(ini::WriteString(path_, "Castora", "Value", std::to_string(round)));
    ASSERT_EQ(ini::GetInt(path_, "Castora", "Value", -1), round);
    ASSERT_EQ(ini::GetString(path_, "Castora", "Kept", ""), "yes");
  }
}

namespace {

// A settings file with about paddingBytes of another section (long lines) between a
// first and a last part.
std::string FileWithPadding(size_t paddingBytes) {
  std::string content = "[Default]\nCfgMouseAcc=0\n[Padding]\n";
  const std::string text(1000, 'x');
  // The loop stops at the first line that reaches paddingBytes and the last part comes on top, so
  // the file is always larger than asked for.
  for (size_t i = 0; content.size() < paddingBytes; ++i) content += "Key" + std::to_string(i) + "=" + text + "\n";
  content += "[Default]\nPingTOut=7\n[Late]\nKept=yes\n";
  return content;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

TEST_F(IniFileTest, AFileBeyondFourMebibytesIsReadAndWrittenWhole) {
  const std::string content = FileWithPadding(5 * 1024 * 1024);
  WriteRaw(content);
  EXPECT_EQ(ini::GetInt(path_, "Default", "PingTOut", 10), 7);  // a second [Default] far into the file
  EXPECT_EQ(ini::GetString(path_, "Late", "Kept", ""), "yes");
  ASSERT_TRUE(ini::WriteString(path_, "Default", "CfgMouseAcc", "1"));
  std::string expected = content;
  // 13 is the length of "CfgMouseAcc=0"; old and new text are equally long, so nothing behind them
  // moves.
  expected.replace(expected.find("CfgMouseAcc=0"), 13, "CfgMouseAcc=1");
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings of over 5 MiB on a
  // failure.
  EXPECT_TRUE(ReadRaw() == expected) << "the rewritten file differs beyond the changed key";
  EXPECT_EQ(ini::GetString(path_, "Late", "Kept", ""), "yes");
}

TEST_F(IniFileTest, AFileTooLargeToReadWholeIsNeverRewritten) {
  const std::string content = FileWithPadding(ini::kMaxFileBytes + 1024);
  WriteRaw(content);
  std::string traces;
  // The sink holds a reference to the local traces, so it has to be cleared before the test
  // returns.
  SetTraceSink([&](std::string_view l) { traces += std::string(l); });
  // The default of 5 differs from the stored 0, which shows that the value came from the file.
  EXPECT_EQ(ini::GetInt(path_, "Default", "CfgMouseAcc", 5), 0);  // its start is still read
  EXPECT_FALSE(ini::WriteString(path_, "Default", "CfgMouseAcc", "1"));
  SetTraceSink({});
  EXPECT_EQ(ReadRaw().size(), content.size());
  EXPECT_NE(traces.find("not read whole"), std::string::npos) << traces;
}

TEST_F(IniFileTest, OnlyARegularFileIsReadOrReplaced) {
  // Each kind of file is made at the settings path; reading gives the default at once
  // (a FIFO without a writer never blocks), writing is refused with a trace and the
  // thing at the path stays what it was. The work runs in a child process that an
  // alarm ends if a read ever blocks.
  struct Case { const char* name; std::function<bool(const std::string&)> make; mode_t type; };
  // The type is what stat reports, and stat follows links: the link to /dev/null counts as a
  // character device.
  const Case cases[] = {
      {"fifo", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, S_IFIFO},
      {"folder", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }, S_IFDIR},
      {"link to a device", [](const std::string& p) { return symlink("/dev/null", p.c_str()) == 0; }, S_IFCHR},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.make(path_)) << c.name;
    const pid_t child = fork();
    if (child == 0) {
      alarm(20);
      std::string traces;
      SetTraceSink([&](std::string_view l) { traces += std::string(l); });
      const bool defaults = ini::GetInt(path_, "Default", "PingTOut", 10) == 10 &&
                            ini::GetString(path_, "Default", "QueryServerIP", "host") == "host";
      const bool refused = !ini::WriteString(path_, "Default", "PingTOut", "3");
      const bool traced = traces.find("not a regular file") != std::string::npos;
      // _exit ends the child without the exit handlers and destructors copied from the test
      // process, so the parent alone reports results and cleans up. The exit code carries all
      // three checks in one.
      _exit(defaults && refused && traced ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // An alarm that goes off kills the child by signal, which makes WIFEXITED false; a check that
    // failed shows up in the exit code instead.
    EXPECT_TRUE(WIFEXITED(status)) << c.name << ": the reader blocked or died (status " << status << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.name << ": defaults, refused write and trace";
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.name;
    // The path has to be free again, since mkfifo, mkdir and symlink all fail on an existing name;
    // a folder needs rmdir for that.
    if (c.type == S_IFDIR) {
      rmdir(path_.c_str());
    } else {
      unlink(path_.c_str());
    }
  }
}

TEST_F(IniFileTest, WritingKeepsTheFileModeAndLeavesAReadOnlyFileAlone) {
  struct Case { mode_t mode; bool written; };
  for (const Case& c : {Case{0600, true}, Case{0640, true}, Case{0664, true}, Case{0444, false}, Case{0400, false}}) {
    // Removing the old file first gives each case a fresh one: the 0444 file of one case could not
    // normally be opened for writing by the next WriteRaw.
    unlink(path_.c_str());
    WriteRaw("[Default]\nPingTOut=5\n");
    ASSERT_EQ(chmod(path_.c_str(), c.mode), 0);
    std::string traces;
    SetTraceSink([&](std::string_view l) { traces += std::string(l); });
    EXPECT_EQ(ini::WriteString(path_, "Default", "PingTOut", "6"), c.written) << std::oct << c.mode;
    SetTraceSink({});
    // Holds for refused writes as well as for those that replaced the value.
    EXPECT_EQ(ModeOf(path_), c.mode) << std::oct << c.mode;
    EXPECT_EQ(ReadRaw(), c.written ? "[Default]\nPingTOut=6\n" : "[Default]\nPingTOut=5\n") << std::oct << c.mode;
    if (!c.written) {
      EXPECT_NE(traces.find("read-only"), std::string::npos) << traces;
    }
  }
  // No temporary file is left beside it.
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) entries += e.path() == path_ ? 0 : 1;
  EXPECT_EQ(entries, 0u);
}
