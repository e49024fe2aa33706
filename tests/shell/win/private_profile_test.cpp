// The settings file on the system's private-profile functions: a new file keeps
// non-Latin values, and the profile rules the loader relies on hold.
#include "shell/private_profile.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/app_data.h"
#include "platform/win/wide_text.h"

using namespace castora;

namespace {
// Works in a folder of its own below the real local application-data folder, and each test starts
// without a profile file.
class PrivateProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = JoinPath(LocalAppDataFolder(), "castora-profile-test");
    ASSERT_TRUE(EnsureDirectoryPath(folder_));
    path_ = JoinPath(folder_, "profile.ini");
    // A file left by an interrupted run would keep its old encoding and keys, and the test of a
    // new file would then prove nothing. A failure because there is no file is ignored.
    DeleteFileW(win::Widen(path_).c_str());
  }
  void TearDown() override {
    // The file goes first, since RemoveDirectoryW removes only an empty folder.
    DeleteFileW(win::Widen(path_).c_str());
    RemoveDirectoryW(win::Widen(folder_).c_str());
  }
  // Reads in binary mode so that the bytes arrive unchanged. The result is cut to what was really
  // read: a missing file gives an empty string, not count zero bytes.
  std::string FirstBytes(size_t count) {
    std::ifstream in(std::filesystem::u8path(path_), std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    return bytes.substr(0, static_cast<size_t>(in.gcount()));
  }
  std::string folder_;
  std::string path_;
};
}  // namespace

TEST_F(PrivateProfileTest, ANewFileIsUtf16AndNonLatinValuesRoundTrip) {
  const std::string chinese = "\xe4\xbc\x9a\xe8\xae\xae\xe5\xae\xa4";  // 会议室 (meeting room)
  ASSERT_TRUE(profile::WriteString(path_, "Default", "QueryServerIP", chinese));
  // FF FE is the UTF-16 little-endian byte order mark. The system's functions write Unicode only
  // into a file that already has it; otherwise they convert to the ANSI code page, which can lose
  // these characters.
  EXPECT_EQ(FirstBytes(2), "\xff\xfe");
  EXPECT_EQ(profile::ReadString(path_, "Default", "QueryServerIP", "", 255), chinese);
  // The second write meets an existing file and must keep both its encoding and its other keys.
  ASSERT_TRUE(profile::WriteString(path_, "Default", "PingTOut", "7"));
  EXPECT_EQ(profile::ReadString(path_, "Default", "QueryServerIP", "", 255), chinese);  // still there
  EXPECT_EQ(profile::ReadInt(path_, "Default", "PingTOut", 10), 7);
}

// The fallback is for a missing key only: "Missing" gives 10022, while "Word" exists but holds no
// number and gives 0 instead of its fallback 10.
TEST_F(PrivateProfileTest, ProfileRulesTable) {
  ASSERT_TRUE(profile::WriteString(path_, "Default", "Text", "abcdef"));
  ASSERT_TRUE(profile::WriteString(path_, "Default", "Word", "abc"));
  ASSERT_TRUE(profile::WriteString(path_, "Default", "LineFeed", "1\n"));
  ASSERT_TRUE(profile::WriteString(path_, "Default", "Negative", "-3"));
  struct IntCase { const char* key; int fallback; int expected; };
  for (const IntCase& c : {IntCase{"Missing", 10022, 10022}, IntCase{"Word", 10, 0}, IntCase{"LineFeed", 0, 1},
                           IntCase{"Negative", 0, -3}}) {
    EXPECT_EQ(profile::ReadInt(path_, "Default", c.key, c.fallback), c.expected) << c.key;
  }
  EXPECT_EQ(profile::ReadString(path_, "Default", "Missing", "192.168.48.1", 255), "192.168.48.1");
  EXPECT_EQ(profile::ReadString(path_, "Other", "Text", "none", 255), "none");  // other section
  EXPECT_EQ(profile::ReadString(path_, "default", "text", "", 255), "abcdef");   // names ignore case
  // The limit counts the characters returned, without a terminator: 3 gives "abc" from "abcdef".
  EXPECT_EQ(profile::ReadString(path_, "Default", "Text", "", 3), "abc");        // cut to the buffer
}

TEST_F(PrivateProfileTest, MissingFileGivesDefaultsAndWriteIntoAMissingFolderFails) {
  EXPECT_EQ(profile::ReadInt(path_, "Default", "PingTOut", 10), 10);
  // Only the last folder is absent, so the write fails for want of a folder; a caller has to
  // create it first.
  const std::string inMissingFolder = JoinPath(JoinPath(folder_, "absent"), "profile.ini");
  EXPECT_FALSE(profile::WriteString(inMissingFolder, "Default", "Key", "1"));
}
