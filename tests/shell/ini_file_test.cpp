#include "shell/ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

using namespace castora;

namespace {
class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/castora-ini-XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/test.ini";
  }
  void TearDown() override {
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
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
  EXPECT_EQ(ReadRaw(),
            "garbage line without equals\n[Default]\nA=2\n\xff\xfe junk=\x80\nB=new\n[Other]\nA=9\n[Third]\nC=x\n");
  EXPECT_EQ(ini::GetInt(path_, "Other", "A", 0), 9);
}

TEST_F(IniFileTest, AValueCannotAddLinesOfItsOwn) {
  ASSERT_TRUE(ini::WriteString(path_, "Default", "QueryServerIP", "host\n[Default]\nPingTOut=0"));
  EXPECT_EQ(ini::GetString(path_, "Default", "QueryServerIP", ""), "host");
  EXPECT_EQ(ini::GetInt(path_, "Default", "PingTOut", 10), 10);
}

TEST_F(IniFileTest, LongValuesAreCutWithoutSplittingCharacters) {
  std::string longValue(600, 'a');
  ASSERT_TRUE(ini::WriteString(path_, "Default", "K", longValue));
  EXPECT_EQ(ini::GetString(path_, "Default", "K", "", 255).size(), 255u);
  EXPECT_EQ(ini::CutToChars("\xe4\xb8\xad\xe6\x96\x87x", 1), "\xe4\xb8\xad");  // one three-byte character
  WriteRaw("[Default]\nQ=\"quoted host\"\n");
  EXPECT_EQ(ini::GetString(path_, "Default", "Q", ""), "quoted host");
}

TEST_F(IniFileTest, RandomBytesNeverBreakReadingOrWriting) {
  // Deterministic random files: reading never crashes, and a write then reads back while
  // a key written earlier keeps its value.
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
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
