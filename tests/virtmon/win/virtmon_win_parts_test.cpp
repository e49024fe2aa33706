// The Windows library's parts under Wine: the log file's rules and texts, and the device's
// requests to the kernel driver through the control-device seam with a scripted driver
// that answers like the driver does (it fills the global section by name).
#include <windows.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "virtmon/edid.h"
#include "virtmon/usb_device.h"
#include "virtmon/vmonitor_log.h"
#include "virtmon/win/ioctl_monitor_driver.h"

namespace castora::virtmon {
namespace {

// FillSection, SectionExists and the test that occupies the name all find the device's section by
// this string alone. If it differs from the name the device creates, every copy fails in
// OpenFileMappingW.
constexpr wchar_t kSectionName[] = L"Global\\{8E505A01-7189-41FF-B174-DD6815A47CA3}";
// "驱动可能没安装" and "需要使用管理员权限打开应用" in code page 936.
const std::string kDriverNotInstalled936 = "\xc7\xfd\xb6\xaf\xbf\xc9\xc4\xdc\xc3\xbb\xb0\xb2\xd7\xb0";
const std::string kNeedsAdministrator936 =
    "\xd0\xe8\xd2\xaa\xca\xb9\xd3\xc3\xb9\xdc\xc0\xed\xd4\xb1\xc8\xa8\xcf\xde\xb4\xf2\xbf\xaa\xd3\xa6\xd3\xc3";

// Binary mode keeps the \r\n and the code page 936 bytes as they are on disk. A file that cannot
// be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// u8string() yields char8_t, which does not convert to std::string, so the bytes are copied one by
// one.
std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class TempFolder {
 public:
  // The process id keeps test processes running side by side apart, and the counter keeps folders
  // within one process apart.
  TempFolder() {
    path_ = std::filesystem::temp_directory_path() /
            ("vmonlog-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  // The error_code overload keeps a failed removal, such as of a file still open, from throwing
  // out of the destructor.
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

// --- log file ---------------------------------------------------------------------

TEST(WinLogFileTest, AppendsUpTo1048575BytesAndStartsAfreshAbove) {
  TempFolder folder;
  const auto path = folder.path() / "vMonitorlog.log";
  // -1 means no file beforehand. 1048575 is the largest length that is still appended to; one byte
  // more starts the file afresh.
  for (const long existing : {-1L, 0L, 1048575L, 1048576L}) {
    std::filesystem::remove(path);
    if (existing >= 0) std::ofstream(path, std::ios::binary) << std::string(static_cast<size_t>(existing), 'x');
    VmonitorLog log;
    ASSERT_TRUE(log.Open(Utf8(path)));
    log.Write("line %d", 1);
    log.Close();
    const std::string text = ReadFile(path);
    const size_t kept = existing == 0 || existing == 1048575 ? static_cast<size_t>(existing) : 0;
    EXPECT_EQ(text.find("] line 1\r\n"), kept + 19) << existing;
    EXPECT_EQ(text.size(), kept + 29) << existing;
  }
}

TEST(WinLogFileTest, ChineseTextsAreWrittenInCodePage936AndASecondWriterIsKeptOut) {
  TempFolder folder;
  const std::string path = Utf8(folder.path() / "vMonitorlog.log");
  VmonitorLog log, second;
  ASSERT_TRUE(log.Open(path));
  EXPECT_FALSE(second.Open(path));
  log.Write("[CUsbDevice::OpenUsbDevice] CreateFile err=%d UsbDevice驱动可能没安装", 2);
  second.Write("never written");
  const std::string text = ReadFile(path);  // flushed per line, still open
  // 21 skips the bracketed stamp of 20 characters and the space after it. Comparing all of the
  // rest also shows that the second writer added nothing.
  EXPECT_EQ(text.substr(21), "[CUsbDevice::OpenUsbDevice] CreateFile err=2 UsbDevice" + kDriverNotInstalled936 + "\r\n");
}

// --- the requests through a scripted driver ------------------------------------------

// Answers like the kernel driver: records plain requests, reports picture events from a
// script (blocking when it is empty until cancelled) and fills the section on a copy.
class ScriptedDriver : public ControlDevice {
 public:
  struct Request {
    uint32_t code;
    std::vector<uint8_t> input;
  };
  struct Event {
    uint8_t flags;
    uint32_t width, height;
  };

  uint32_t openError = 0;
  uint32_t plugError = 0;
  uint8_t fill = 0x5a;
  // Send and SendOverlapped fill this list and the next without holding lock_, so read them only
  // after the device calls that fill them have returned.
  std::vector<Request> requests;
  std::vector<uint32_t> waitOutputSizes;

  // Call this before the wait begins: it replaces the events left over but does not notify
  // changed_, so a call already blocked is not woken by it.
  void Script(std::deque<Event> events) {
    std::lock_guard<std::mutex> guard(lock_);
    events_ = std::move(events);
  }
  // Lets a test hold back its cancel until the other thread has really entered the wait.
  bool Waiting() {
    std::lock_guard<std::mutex> guard(lock_);
    return waiting_;
  }

  uint32_t Open() override { return openError; }
  uint32_t Send(uint32_t code, const void* input, uint32_t inputSize) override {
    const auto* bytes = static_cast<const uint8_t*>(input);
    requests.push_back({code, std::vector<uint8_t>(bytes, bytes + inputSize)});
    // Copies are answered before plugError is looked at, so a scripted plug failure leaves them
    // working.
    if (code == kIoctlWaitBltToBuffer) return FillSection();
    return code == kIoctlPluginMonitor || code == kIoctlPlugoutMonitor ? plugError : 0;
  }
  uint32_t SendOverlapped(uint32_t code, void* output, uint32_t outputSize, bool* started) override {
    *started = true;
    EXPECT_EQ(code, kIoctlWaitMonitorEvent);
    waitOutputSizes.push_back(outputSize);
    std::unique_lock<std::mutex> guard(lock_);
    waiting_ = true;
    // The predicate also covers a cancel that came before the wait: cancelled_ is still set, so
    // the call returns at once. If an event is queued as well, the cancel wins and the event stays
    // for the next call.
    changed_.wait(guard, [&] { return cancelled_ || !events_.empty(); });
    waiting_ = false;
    if (cancelled_) {
      // One cancel ends one wait; left set, it would abort the next one too.
      cancelled_ = false;
      return ERROR_OPERATION_ABORTED;
    }
    const Event e = events_.front();
    events_.pop_front();
    auto* record = static_cast<PictureEventRecord*>(output);
    EXPECT_EQ(record->flags, 0) << "the record is zero-filled before the request";
    record->flags = e.flags;
    record->width = e.width;
    record->height = e.height;
    return 0;
  }
  void CancelPending() override {
    std::lock_guard<std::mutex> guard(lock_);
    cancelled_ = true;
    changed_.notify_all();
  }

 private:
  uint32_t FillSection() {
    HANDLE section = OpenFileMappingW(FILE_MAP_WRITE, FALSE, kSectionName);
    if (!section) return GetLastError();
    // A length of 0 maps the section to its end, so the driver needs no picture size. RegionSize
    // is then in whole pages: 320 x 200 x 4 = 256000 bytes fill 63 pages of 4096, and the memset
    // covers 258048.
    void* view = MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0);
    MEMORY_BASIC_INFORMATION region{};
    if (view && VirtualQuery(view, &region, sizeof region)) std::memset(view, fill, region.RegionSize);
    if (view) UnmapViewOfFile(view);
    CloseHandle(section);
    return view ? 0 : GetLastError();
  }

  // Guards events_, waiting_ and cancelled_, which the waiting thread and the test thread share.
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Event> events_;
  bool waiting_ = false;
  bool cancelled_ = false;
};

class DriverProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logPath_ = Utf8(folder_.path() / "vMonitorlog.log");
    ASSERT_TRUE(Log().Open(logPath_));
    auto driver = std::make_unique<ScriptedDriver>();
    // The pointer is taken before ownership moves into the device, and it dangles once device_ is
    // reset.
    driver_ = driver.get();
    device_ = std::make_unique<CUsbDevice>(std::make_unique<IoctlMonitorDriver>(std::move(driver)));
  }
  // The device goes first because its destruction plugs out and may log a failure, which needs the
  // log open. The folder is removed later still, with the fixture's members.
  void TearDown() override {
    device_.reset();
    Log().Close();
  }
  std::string LogText() { return ReadFile(logPath_); }
  // A named section lives as long as a handle or view to it is open, so the probe closes its own
  // handle at once.
  static bool SectionExists() {
    HANDLE section = OpenFileMappingW(FILE_MAP_READ, FALSE, kSectionName);
    if (section) CloseHandle(section);
    return section != nullptr;
  }

  TempFolder folder_;
  std::string logPath_;
  ScriptedDriver* driver_ = nullptr;
  std::unique_ptr<CUsbDevice> device_;
};

TEST_F(DriverProtocolTest, PlugInSendsTheEdidAndPlugOutNoBuffers) {
  ASSERT_TRUE(device_->OpenUsbDevice());
  ASSERT_TRUE(device_->PlugIn());
  ASSERT_TRUE(device_->PlugOut());
  ASSERT_EQ(driver_->requests.size(), 2u);
  // The request codes are spelled out as numbers here, so a changed constant in the header fails
  // the test instead of passing unnoticed.
  EXPECT_EQ(driver_->requests[0].code, 0x00222404u);
  const auto& edid = PluggedMonitorEdid();
  EXPECT_EQ(driver_->requests[0].input, std::vector<uint8_t>(edid.begin(), edid.end()));
  EXPECT_EQ(driver_->requests[0].input.size(), 256u);
  EXPECT_EQ(driver_->requests[1].code, 0x00222410u);
  EXPECT_TRUE(driver_->requests[1].input.empty());

  driver_->plugError = ERROR_GEN_FAILURE;
  EXPECT_FALSE(device_->PlugIn());
  EXPECT_FALSE(device_->PlugOut());
  const std::string log = LogText();
  EXPECT_NE(log.find("] [CUsbDevice::PlugIn] DeviceIoControl err=31\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] [CUsbDevice::PlugOut] DeviceIoControl err=31\r\n"), std::string::npos) << log;
}

TEST_F(DriverProtocolTest, PictureEventsBuildTheSectionCopyIntoItAndRebuildItOnASizeChange) {
  struct Step {
    ScriptedDriver::Event event;
    uint8_t fill;
    uint32_t width, height;  // the surface afterwards
    bool copied;
  };
  // The steps share one device and depend on their order: the third keeps the section the second
  // built. Its 999 x 999 must be ignored, because without 0x20 the event's size does not count.
  const Step steps[] = {
      {{0x00, 640, 480}, 0x11, 0, 0, false},      // no picture bit: still no surface (result 2)
      {{0x01, 640, 480}, 0x22, 640, 480, false},  // first picture: the section is built, no copy asked
      {{0x05, 999, 999}, 0x33, 640, 480, true},   // same size: kept, copied
      {{0x25, 320, 200}, 0x44, 320, 200, true},   // size changed: rebuilt, copied
  };
  // Stays 0 until the first copy. A new section backed by the paging file starts zeroed, so the
  // second step expects 0 and not its fill of 0x22.
  uint8_t lastFill = 0;
  for (const Step& s : steps) {
    driver_->Script({s.event});
    driver_->fill = s.fill;
    const size_t before = driver_->requests.size();
    VirtmonSurface surface{};
    ASSERT_TRUE(device_->WaitforImage(&surface)) << int{s.event.flags};
    EXPECT_EQ(surface.width, s.width);
    EXPECT_EQ(surface.height, s.height);
    EXPECT_EQ(surface.pitch, s.width * 4);
    EXPECT_EQ(driver_->requests.size() - before, s.copied ? 1u : 0u);
    if (s.copied) {
      EXPECT_EQ(driver_->requests.back().code, 0x0022240Cu);
      lastFill = s.fill;
    }
    if (s.width == 0) {
      EXPECT_EQ(surface.pixels, nullptr);
      continue;
    }
    ASSERT_NE(surface.pixels, nullptr);
    // The host reads the driver's picture through the read-only view.
    EXPECT_EQ(surface.pixels[0], lastFill);
    // The last byte, at offset 255999 for 320 x 200, shows that the view and the copy reach the
    // picture's end.
    EXPECT_EQ(surface.pixels[size_t{s.width} * s.height * 4 - 1], lastFill);
  }
  for (const uint32_t size : driver_->waitOutputSizes) EXPECT_EQ(size, 40u);
  EXPECT_TRUE(SectionExists());
  device_.reset();  // destroyed: unplugged, the section gone
  EXPECT_FALSE(SectionExists());
}

TEST_F(DriverProtocolTest, ASectionThatAlreadyExistsFailsTheWait) {
  // Creating a mapping under a taken name succeeds in Windows and returns the existing section,
  // with only the last error telling, so the device has to check for that itself.
  HANDLE other = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, kSectionName);
  ASSERT_NE(other, nullptr);
  driver_->Script({{0x05, 64, 64}});
  VirtmonSurface surface{};
  EXPECT_FALSE(device_->WaitforImage(&surface));
  EXPECT_EQ(driver_->requests.size(), 0u) << "no copy into a section that is not ours";
  EXPECT_NE(LogText().find("] [CUsbDevice::RebuildSurfBuff] File map already exists.\r\n"), std::string::npos);
  CloseHandle(other);
  // This works only if the failed attempt kept no handle of its own; a leftover one would hold the
  // old section and its name alive.
  driver_->Script({{0x01, 64, 64}});
  EXPECT_TRUE(device_->WaitforImage(&surface));  // built once the other is gone
  EXPECT_EQ(surface.width, 64u);
}

TEST_F(DriverProtocolTest, ACancelFromAnotherThreadFailsTheWaitingCall) {
  // Starts as true so that the false checked below can only come from the call. It is read after
  // the join.
  bool result = true;
  std::thread waiter([&] {
    VirtmonSurface surface{};
    result = device_->WaitforImage(&surface);
  });
  while (!driver_->Waiting()) std::this_thread::yield();
  device_->CancelWait();
  waiter.join();
  EXPECT_FALSE(result);
  EXPECT_NE(LogText().find("] [CUsbDevice::WaitMonitorEvent] GetOverlappedResult error err=995\r\n"),
            std::string::npos);
}

TEST_F(DriverProtocolTest, DestroyingAnUnpluggedDeviceLogsThePlugOutAndStillFreesTheSection) {
  driver_->Script({{0x01, 32, 32}});
  VirtmonSurface surface{};
  ASSERT_TRUE(device_->WaitforImage(&surface));
  ASSERT_TRUE(SectionExists());
  // This is error 22 in the log line below. The failed plug-out must not end the close steps
  // early, or the section would outlive the device.
  driver_->plugError = ERROR_BAD_COMMAND;
  device_.reset();
  EXPECT_FALSE(SectionExists());
  EXPECT_NE(LogText().find("] [CUsbDevice::PlugOut] DeviceIoControl err=22\r\n"), std::string::npos);
}

TEST_F(DriverProtocolTest, TheAdministratorTextIsInCodePage936) {
  // A global section a plain user may not create is refused with this text; here the
  // size of nothing is refused the same way.
  driver_->Script({{0x01, 0, 0}});
  VirtmonSurface surface{};
  EXPECT_FALSE(device_->WaitforImage(&surface));
  // A picture of 0 x 0 asks for a mapping of 0 bytes, which Windows refuses with
  // ERROR_INVALID_PARAMETER, 87.
  EXPECT_NE(LogText().find("] [CUsbDevice::RebuildSurfBuff] CreateFileMapping error err=87 " + kNeedsAdministrator936 +
                           "\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace castora::virtmon
