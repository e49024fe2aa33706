// The library's parts: the EDID and its timing, the log file's rules, the picture wait
// through a scripted driver, and the RandR driver refusing what it cannot plug in.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "tests/virtmon/dummy_display.h"
#include "virtmon/edid.h"
#include "virtmon/randr/randr_monitor_driver.h"
#include "virtmon/surface_section.h"
#include "virtmon/usb_device.h"
#include "virtmon/vmonitor_log.h"

namespace castora::virtmon {
namespace {

// --- EDID -------------------------------------------------------------------------

TEST(EdidTest, TheFixedBlockIsValidAndFollowedByAnEmptyBlock) {
  const auto& edid = PluggedMonitorEdid();
  EXPECT_TRUE(EdidChecksumValid(edid.data()));
  for (size_t i = kEdidBlockSize; i < kEdidBufferSize; ++i) ASSERT_EQ(edid[i], 0) << i;
  EXPECT_EQ(edid[127], 0xdd);
  EXPECT_EQ(edid[126], 0) << "no extension blocks";
}

TEST(EdidTest, ThePreferredTimingIs1080pAt148_5MHz) {
  const auto timing = PreferredTiming(PluggedMonitorEdid().data(), kEdidBufferSize);
  ASSERT_TRUE(timing);
  EXPECT_EQ(timing->pixelClockHz, 148500000u);
  EXPECT_EQ(timing->width, 1920);
  EXPECT_EQ(timing->hsyncStart, 2008);
  EXPECT_EQ(timing->hsyncEnd, 2052);
  EXPECT_EQ(timing->htotal, 2200);
  EXPECT_EQ(timing->height, 1080);
  EXPECT_EQ(timing->vsyncStart, 1084);
  EXPECT_EQ(timing->vsyncEnd, 1089);
  EXPECT_EQ(timing->vtotal, 1125);
  EXPECT_TRUE(timing->hsyncPositive);
  EXPECT_TRUE(timing->vsyncPositive);
}

std::array<uint8_t, kEdidBufferSize> WithChecksum(std::array<uint8_t, kEdidBufferSize> edid) {
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < kEdidBlockSize; ++i) sum = static_cast<uint8_t>(sum + edid[i]);
  edid[kEdidBlockSize - 1] = static_cast<uint8_t>(0x100 - sum);
  return edid;
}

TEST(EdidTest, BlocksWithoutAUsableTimingGiveNone) {
  struct Case {
    const char* what;
    std::function<void(std::array<uint8_t, kEdidBufferSize>&)> change;
    bool fixChecksum;
  };
  const Case cases[] = {
      {"broken header", [](auto& e) { e[1] = 0; }, true},
      {"wrong checksum", [](auto& e) { e[20] ^= 1; }, false},
      {"display descriptor first", [](auto& e) { e[54] = 0; e[55] = 0; }, true},
      {"zero width", [](auto& e) { e[56] = 0; e[58] &= 0x0f; }, true},
      {"interlaced", [](auto& e) { e[71] |= 0x80; }, true},
      {"sync beyond the blanking", [](auto& e) { e[62] = 0xff; }, true},
  };
  for (const Case& c : cases) {
    auto edid = PluggedMonitorEdid();
    c.change(edid);
    if (c.fixChecksum) edid = WithChecksum(edid);
    EXPECT_FALSE(PreferredTiming(edid.data(), edid.size())) << c.what;
  }
  EXPECT_FALSE(PreferredTiming(PluggedMonitorEdid().data(), 100)) << "short buffer";
  EXPECT_FALSE(PreferredTiming(nullptr, 0));
}

// --- log file ---------------------------------------------------------------------

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/vmonlog.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/vMonitorlog.log";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void WriteBytes(long n) {
    std::ofstream out(path_, std::ios::binary);
    out << std::string(static_cast<size_t>(n), 'x');
  }
  std::string dir_, path_;
};

TEST_F(LogFileTest, AppendsUpTo1048575BytesAndStartsAfreshAbove) {
  struct Case {
    long existing;
    bool kept;
  };
  for (const Case c : {Case{-1, false}, Case{0, true}, Case{1048575, true}, Case{1048576, false}}) {
    std::filesystem::remove(path_);
    if (c.existing >= 0) WriteBytes(c.existing);
    VmonitorLog log;
    ASSERT_TRUE(log.Open(path_));
    log.Write("line %d", 1);
    log.Close();
    const std::string text = test::ReadFrom(path_, 0);
    const size_t kept = c.kept ? static_cast<size_t>(c.existing) : 0;
    EXPECT_EQ(text.find("] line 1\r\n"), kept + 19) << c.existing;
    EXPECT_EQ(text.size(), kept + 29) << c.existing;
  }
}

TEST_F(LogFileTest, LinesCarryTheTimeAndAreCutAt1023Characters) {
  VmonitorLog log;
  ASSERT_TRUE(log.Open(path_));
  log.Write("[CUsbDevice::PlugIn] DeviceIoControl err=%d", 22);
  log.Write("%s", std::string(2000, 'a').c_str());
  const std::string text = test::ReadFrom(path_, 0);  // flushed per line, still open
  const std::regex line(R"(\[\d\d-\d\d \d\d:\d\d:\d\d:\d\d\d\] \[CUsbDevice::PlugIn\] DeviceIoControl err=22\r\n)"
                        R"(\[\d\d-\d\d \d\d:\d\d:\d\d:\d\d\d\] a{1023}\r\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text.substr(0, 120);
}

TEST_F(LogFileTest, ASecondWriterIsKeptOut) {
  VmonitorLog first, second;
  ASSERT_TRUE(first.Open(path_));
  EXPECT_FALSE(second.Open(path_));
  second.Write("never written");
  EXPECT_EQ(test::ReadFrom(path_, 0), "");
}

// Only a plain file of the log's own is written: a link at its name (to a file of the
// user, large or small, or to a name where nothing is yet) and a second name of another
// file are refused, and the file behind them stays as it was.
TEST_F(LogFileTest, ALinkAtTheLogsNameIsRefusedAndWhatItNamesIsKept) {
  const std::string target = dir_ + "/notes.txt";
  struct Case {
    const char* what;
    long targetBytes;  // -1: no file behind the link
    bool hardLink;
  };
  const Case cases[] = {
      {"symbolic link to a file past the size limit", 2700000, false},
      {"symbolic link to a small file", 10, false},
      {"symbolic link to nothing", -1, false},
      {"hard link to a file past the size limit", 2700000, true},
      {"hard link to a small file", 10, true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(path_);
    std::filesystem::remove(target);
    if (c.targetBytes >= 0)
      std::ofstream(target, std::ios::binary) << std::string(static_cast<size_t>(c.targetBytes), 'n');
    if (c.hardLink)
      std::filesystem::create_hard_link(target, path_);
    else
      std::filesystem::create_symlink(target, path_);
    VmonitorLog log;
    EXPECT_FALSE(log.Open(path_)) << c.what;
    log.Write("through the link");
    log.Close();
    if (c.targetBytes < 0) {
      EXPECT_FALSE(std::filesystem::exists(target)) << c.what;
    } else {
      const std::string kept = test::ReadFrom(target, 0);
      EXPECT_TRUE(kept == std::string(static_cast<size_t>(c.targetBytes), 'n'))
          << c.what << ": " << kept.size() << " bytes, beginning " << kept.substr(0, 40);
    }
  }
}

// A log past the size limit that another writer holds is left whole: it is started
// afresh only by the writer that holds it.
TEST_F(LogFileTest, ALogHeldByAnotherWriterIsNeverCut) {
  VmonitorLog first, second;
  ASSERT_TRUE(first.Open(path_));
  std::ofstream(path_, std::ios::binary | std::ios::app) << std::string(static_cast<size_t>(kLogAppendLimit) + 1, 'x');
  EXPECT_FALSE(second.Open(path_));
  EXPECT_EQ(test::FileSize(path_), kLogAppendLimit + 1);
  first.Close();
  ASSERT_TRUE(second.Open(path_));  // now the writer: it starts the file afresh
  EXPECT_EQ(test::FileSize(path_), 0);
}

TEST_F(LogFileTest, WithoutAFileNothingIsLogged) {
  VmonitorLog log;
  EXPECT_FALSE(log.Open(dir_ + "/missing/vMonitorlog.log"));
  log.Write("nowhere");  // no crash, no file
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/missing"));
}

constexpr const char* kSectionName = "/{8E505A01-7189-41FF-B174-DD6815A47CA3}";

// --- the picture wait through a scripted driver --------------------------------------

// Answers the device's requests from a script; copies write a byte pattern by name.
class ScriptedDriver : public MonitorDriver {
 public:
  struct Step {
    int error;
    uint8_t flags;
    uint32_t width, height;
  };
  std::deque<Step> events;
  int copyError = 0;
  int copies = 0;
  int plugOutError = ENODEV;

  int Open() override { return 0; }
  int PlugIn(const uint8_t*, size_t) override { return 0; }
  int WaitEvent(PictureEventRecord* event, bool* started) override {
    *started = true;
    if (events.empty()) return ECANCELED;
    const Step s = events.front();
    events.pop_front();
    event->flags = s.flags;
    event->width = s.width;
    event->height = s.height;
    return s.error;
  }
  void CancelWait() override {}
  int CopyPictureToSection(SurfaceSection&) override {
    ++copies;
    return copyError;
  }
  int PlugOut() override { return plugOutError; }
};

class PictureWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto driver = std::make_unique<ScriptedDriver>();
    driver_ = driver.get();
    device_ = std::make_unique<CUsbDevice>(std::move(driver));
  }
  void TearDown() override {
    device_.reset();
    shm_unlink(kSectionName);
  }
  ScriptedDriver* driver_ = nullptr;
  std::unique_ptr<CUsbDevice> device_;
};

TEST_F(PictureWaitTest, AnEventWithoutThePictureBitLeavesTheSurfaceEmpty) {
  driver_->events = {{0, 0x00, 640, 480}};
  VirtmonSurface surface{1, 2, 3, 4, nullptr};
  ASSERT_TRUE(device_->WaitforImage(&surface));
  EXPECT_EQ(surface.width, 0u);
  EXPECT_EQ(surface.pixels, nullptr);  // WaitforMonitorImage answers 2
  EXPECT_EQ(driver_->copies, 0);
}

TEST_F(PictureWaitTest, FlagsDecideRebuildAndCopy) {
  driver_->events = {{0, 0x01, 640, 480},  // first picture: a surface is built, no copy asked
                     {0, 0x05, 999, 999},  // same size (no 0x20): kept, copied
                     {0, 0x25, 320, 200},  // size changed: rebuilt, copied
                     {0, 0x01, 1, 1}};     // nothing asked
  VirtmonSurface surface{};
  ASSERT_TRUE(device_->WaitforImage(&surface));
  EXPECT_EQ(surface.width, 640u);
  EXPECT_EQ(surface.pitch, 640u * 4);
  EXPECT_NE(surface.pixels, nullptr);
  EXPECT_EQ(driver_->copies, 0);
  ASSERT_TRUE(device_->WaitforImage(&surface));
  EXPECT_EQ(surface.width, 640u);
  EXPECT_EQ(driver_->copies, 1);
  ASSERT_TRUE(device_->WaitforImage(&surface));
  EXPECT_EQ(surface.width, 320u);
  EXPECT_EQ(surface.height, 200u);
  EXPECT_EQ(surface.pitch, 1280u);
  EXPECT_EQ(driver_->copies, 2);
  ASSERT_TRUE(device_->WaitforImage(&surface));
  EXPECT_EQ(surface.width, 320u);
}

TEST_F(PictureWaitTest, FailuresOfTheDriverFailTheWait) {
  driver_->events = {{EIO, 0, 0, 0}, {0, 0x25, 64, 64}};
  driver_->copyError = EIO;
  VirtmonSurface surface{};
  EXPECT_FALSE(device_->WaitforImage(&surface));
  EXPECT_FALSE(device_->WaitforImage(&surface));  // the copy failed
}

// --- the picture section --------------------------------------------------------------

constexpr uint32_t kSectionSide = 64;
constexpr off_t kSectionBytes = kSectionSide * kSectionSide * 4;

// Whenever another host can open the section by its name, its creator holds the lock on
// it and it has its full size: that host's sweep for abandoned sections can never take
// it for one (and remove it) while it is being made.
TEST(SurfaceSectionTest, ASectionIsLockedAndSizedFromTheMomentItHasItsName) {
  constexpr int kCreations = 2000;
  std::atomic<bool> done{false};
  std::atomic<int> seen{0}, unlocked{0}, unsized{0};
  std::thread otherHost([&] {
    while (!done) {
      const int fd = shm_open(kSectionName, O_RDONLY, 0);
      if (fd < 0) continue;
      struct stat st {};
      if (fstat(fd, &st) == 0 && st.st_size != kSectionBytes) ++unsized;
      // A lock that is free only because the section was closed (and its name removed)
      // meanwhile is no fault.
      if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) ++unlocked;
      close(fd);
      ++seen;
    }
  });
  int error = 0;
  for (int i = 0; i < kCreations; ++i) {
    SurfaceSection section;
    ASSERT_EQ(section.Create(kSectionSide, kSectionSide, &error), SectionResult::kCreated) << i << ": " << error;
  }
  {
    SurfaceSection last;  // kept until the other host has seen a section at least once
    ASSERT_EQ(last.Create(kSectionSide, kSectionSide, &error), SectionResult::kCreated);
    while (seen == 0) std::this_thread::yield();
  }
  done = true;
  otherHost.join();
  EXPECT_EQ(unlocked, 0) << "of " << seen << " sections seen";
  EXPECT_EQ(unsized, 0) << "of " << seen << " sections seen";
}

// A section whose name another process removed, and which another host then took for a
// section of its own, is closed without removing that other host's section.
TEST(SurfaceSectionTest, ClosingLeavesASectionThatTookTheNameSinceAlone) {
  SurfaceSection section;
  int error = 0;
  ASSERT_EQ(section.Create(kSectionSide, kSectionSide, &error), SectionResult::kCreated);
  ASSERT_EQ(shm_unlink(kSectionName), 0);
  const int other = shm_open(kSectionName, O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_SH), 0);
  section.Close();
  const int still = shm_open(kSectionName, O_RDONLY, 0);
  EXPECT_GE(still, 0) << "the other host's section was removed";
  if (still >= 0) close(still);
  close(other);
  shm_unlink(kSectionName);
}

// --- the RandR driver on the dummy server ------------------------------------------

TEST(RandrMonitorDriverTest, AnEdidWithoutUsableTimingIsRefusedAndNothingChanges) {
  ASSERT_TRUE(test::UseDummyDisplay());
  RandrMonitorDriver driver;
  ASSERT_EQ(driver.Open(), 0);
  auto edid = PluggedMonitorEdid();
  edid[20] ^= 1;  // checksum broken
  EXPECT_EQ(driver.PlugIn(edid.data(), edid.size()), EINVAL);
  EXPECT_EQ(test::ActiveOutputs().size(), 1u);
  EXPECT_EQ(driver.PlugOut(), ENODEV);
}

TEST(RandrMonitorDriverTest, ASecondPlugInIsAnsweredBusy) {
  ASSERT_TRUE(test::UseDummyDisplay());
  RandrMonitorDriver driver;
  ASSERT_EQ(driver.Open(), 0);
  const auto& edid = PluggedMonitorEdid();
  ASSERT_EQ(driver.PlugIn(edid.data(), edid.size()), 0);
  EXPECT_EQ(driver.PlugIn(edid.data(), edid.size()), EBUSY);
  EXPECT_EQ(test::ActiveOutputs().size(), 2u);
  EXPECT_EQ(driver.PlugOut(), 0);
  EXPECT_EQ(test::ActiveOutputs().size(), 1u);
}

TEST(RandrMonitorDriverTest, RequestsBeforeOpenAnswerBadHandle) {
  RandrMonitorDriver driver;
  const auto& edid = PluggedMonitorEdid();
  EXPECT_EQ(driver.PlugIn(edid.data(), edid.size()), EBADF);
  EXPECT_EQ(driver.PlugOut(), EBADF);
  PictureEventRecord event{};
  bool started = true;
  EXPECT_EQ(driver.WaitEvent(&event, &started), EBADF);
  EXPECT_FALSE(started);
}

}  // namespace
}  // namespace castora::virtmon
