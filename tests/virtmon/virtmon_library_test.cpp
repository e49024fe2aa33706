// The library through its six exports, on the run's Xorg with the dummy video driver.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/randr/randr_display.h"
#include "tests/virtmon/dummy_display.h"
#include "tests/virtmon/private_server.h"
#include "virtmon/virtmon.h"

namespace castora {
namespace {

using test::ActiveOutputs;
using test::ScreenSize;

constexpr uint32_t kRed = 0xff0000;
constexpr uint32_t kGreen = 0x00ff00;
// Also the x at which the virtual monitor begins, since it is placed directly right of the
// primary.
constexpr int kMonitorWidth = 1920;
constexpr int kMonitorHeight = 1080;
// A limit on pictures taken, not a time: each wait may block for as long as the library lets it.
constexpr int kWaitsForPicture = 50;
// The shared memory object in which the library publishes the picture. Tests open it by this name
// to play another process.
const char* kSectionName = "/{8E505A01-7189-41FF-B174-DD6815A47CA3}";

// The log lies beside the test binary: "/a/b/test" gives "/a/b/vMonitorlog.log". readlink adds no
// terminating zero, so the returned count sets the length.
std::string LogPath() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string path(exe, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.rfind('/') + 1) + "vMonitorlog.log";
}

// The BGRX pixel of the surface at (x, y) as 0xRRGGBB.
uint32_t PixelAt(const VirtmonSurface& s, int x, int y) {
  // The bytes lie in memory as blue, green, red, spare. Rows are found by the pitch, not by width
  // times four.
  const uint8_t* p = s.pixels + static_cast<size_t>(y) * s.pitch + static_cast<size_t>(x) * 4;
  return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
}

// Each test starts on the dummy server with one monitor and has to leave it that way. Monitors
// live in the server and the section in the system, so both can outlast a test, or even a process,
// and disturb the next one.
class VirtmonLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Repeated for every test because some point DISPLAY at other servers. It must precede the two
    // checks below, which connect to whatever DISPLAY names.
    ASSERT_TRUE(test::UseDummyDisplay()) << "the run has no Xorg with the dummy driver";
    ASSERT_EQ(ActiveOutputs().size(), 1u) << "the dummy server must start with one monitor";
    ASSERT_EQ(ScreenSize(), std::make_pair(1920, 1080)) << "the dummy server must start at its own size";
    // The log is appended to across tests; remembering its size lets NewLogText return this test's
    // lines only.
    logStart_ = test::FileSize(LogPath());
  }
  void TearDown() override {
    // Clears a section left by a failed test. Normally there is none, so the result is ignored.
    shm_unlink(kSectionName);
    EXPECT_EQ(ActiveOutputs().size(), 1u) << "a test left a monitor plugged in";
  }
  std::string NewLogText() const { return test::ReadFrom(LogPath(), logStart_); }

  // Waits until the surface shows the colour at (x, y) of the virtual monitor.
  bool WaitForColour(VirtmonHandle device, int x, int y, uint32_t rgb, VirtmonSurface* surface) {
    // A picture can be older than the window a test has just mapped, so pictures with another
    // colour are passed over. On success `surface` describes the picture that matched; a failed
    // wait ends the search at once.
    for (int i = 0; i < kWaitsForPicture; ++i) {
      if (WaitforMonitorImage(device, surface) != VIRTMON_OK) return false;
      if (PixelAt(*surface, x, y) == rgb) return true;
    }
    return false;
  }

  long logStart_ = 0;
};

// The calls are kept as functions so that one loop can hold all five to the same result. The empty
// log shows that the argument is refused before any request that would write a line.
TEST_F(VirtmonLibraryTest, NullHandleGivesThreeAndTouchesNothing) {
  VirtmonSurface surface{};
  const std::function<int()> calls[] = {
      [] { return DestroyUsbDevice(nullptr); },
      [] { return PlugInMonitor(nullptr); },
      [] { return PlugOutMonitor(nullptr); },
      [&] { return WaitforMonitorImage(nullptr, &surface); },
      [] { return CancelWaitMonitorImage(nullptr); },
  };
  for (const auto& call : calls) EXPECT_EQ(call(), VIRTMON_BAD_ARGUMENT);
  EXPECT_EQ(ActiveOutputs().size(), 1u);
  EXPECT_EQ(NewLogText(), "");
}

// No monitor is plugged in either, which alone would give VIRTMON_FAILED. The expected result
// therefore also fixes the order: the arguments are checked first.
TEST_F(VirtmonLibraryTest, WaitWithoutSurfaceArgumentGivesThree) {
  VirtmonHandle device = CreateUsbDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(WaitforMonitorImage(device, nullptr), VIRTMON_BAD_ARGUMENT);
  EXPECT_EQ(DestroyUsbDevice(device), VIRTMON_OK);
}

TEST_F(VirtmonLibraryTest, PlugInAddsAMonitorRightOfThePrimaryAndPlugOutRemovesIt) {
  VirtmonHandle device = CreateUsbDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(PlugInMonitor(device), VIRTMON_OK);
  auto outputs = ActiveOutputs();
  ASSERT_EQ(outputs.size(), 2u);
  // ActiveOutputs lists by output number, so index 1 is the added monitor. It starts where the
  // first one ends, at x 1920, and widens the screen to 3840.
  EXPECT_EQ(outputs[1].rect.x, kMonitorWidth);
  EXPECT_EQ(outputs[1].rect.y, 0);
  EXPECT_EQ(outputs[1].rect.width, kMonitorWidth);
  EXPECT_EQ(outputs[1].rect.height, kMonitorHeight);
  EXPECT_EQ(ScreenSize(), std::make_pair(2 * kMonitorWidth, kMonitorHeight));

  EXPECT_EQ(PlugOutMonitor(device), VIRTMON_OK);
  EXPECT_EQ(ActiveOutputs().size(), 1u);
  // Taking the monitor away has to shrink the X screen as well, or the desktop would keep an
  // unseen area.
  EXPECT_EQ(ScreenSize(), std::make_pair(kMonitorWidth, kMonitorHeight));
  EXPECT_EQ(DestroyUsbDevice(device), VIRTMON_OK);
}

TEST_F(VirtmonLibraryTest, PictureOfTheSecondMonitorReachesTheHost) {
  VirtmonHandle device = CreateUsbDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(PlugInMonitor(device), VIRTMON_OK);
  {
    // The two windows have the same place on their own monitors but different colours, so a
    // capture of the wrong monitor shows green. The grid below steps by 89 and 97 pixels, finer
    // than the 300 x 200 window, so green could not slip between its points.
    test::ColouredWindow onLaptop(100, 100, 300, 200, kGreen);
    // In the picture's own coordinates this window covers x 100 to 399 and y 100 to 299: (250,
    // 200) lies inside, (50, 50) and (250, 350) outside.
    test::ColouredWindow onVirtual(kMonitorWidth + 100, 100, 300, 200, kRed);
    VirtmonSurface surface{};
    ASSERT_TRUE(WaitForColour(device, 250, 200, kRed, &surface));
    EXPECT_EQ(surface.width, static_cast<uint32_t>(kMonitorWidth));
    EXPECT_EQ(surface.height, static_cast<uint32_t>(kMonitorHeight));
    EXPECT_EQ(surface.pitch, static_cast<uint32_t>(kMonitorWidth * 4));
    EXPECT_NE(PixelAt(surface, 50, 50), kRed);   // outside the window
    EXPECT_NE(PixelAt(surface, 250, 200 + 150), kRed);
    // The laptop's own monitor is not what the section shows.
    for (int y = 0; y < kMonitorHeight; y += 97)
      for (int x = 0; x < kMonitorWidth; x += 89) ASSERT_NE(PixelAt(surface, x, y), kGreen) << x << "," << y;
  }
  // The monitor is still plugged in here; destroying the device has to remove it, which the count
  // afterwards shows.
  EXPECT_EQ(DestroyUsbDevice(device), VIRTMON_OK);
  EXPECT_EQ(ActiveOutputs().size(), 1u);
}

// Both checks are made by the compiler. Three 4-byte sizes and a spare word make 16 bytes, and an
// 8-byte pointer brings the structure to 24. A host built separately relies on this layout.
TEST_F(VirtmonLibraryTest, TheSurfaceDescriptionHoldsAFullPointer) {
  static_assert(offsetof(VirtmonSurface, pixels) == 16, "the address follows the three sizes and a spare word");
  static_assert(sizeof(void*) != 8 || sizeof(VirtmonSurface) == 24, "24 bytes on 64-bit builds");
}

TEST_F(VirtmonLibraryTest, CancelFromAnotherThreadEndsTheWaitWithOne) {
  VirtmonHandle device = CreateUsbDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(PlugInMonitor(device), VIRTMON_OK);
  VirtmonSurface surface{};
  ASSERT_EQ(WaitforMonitorImage(device, &surface), VIRTMON_OK);  // the first picture
  // Written by the waiting thread and read only after join(), so it needs no lock.
  int result = -1;
  std::thread waiter([&] {
    // Pictures still arriving from the plug-in are taken; then the wait blocks until
    // the cancel ends it.
    VirtmonSurface later{};
    while ((result = WaitforMonitorImage(device, &later)) == VIRTMON_OK) {
    }
  });
  // Nothing makes sure that the thread is already waiting, so a cancel that arrives before or
  // between two waits must not be lost; otherwise join() would block for good.
  EXPECT_EQ(CancelWaitMonitorImage(device), VIRTMON_OK);
  waiter.join();
  EXPECT_EQ(result, VIRTMON_FAILED);
  EXPECT_NE(NewLogText().find("[CUsbDevice::WaitMonitorEvent] GetOverlappedResult error err="), std::string::npos);
  EXPECT_EQ(DestroyUsbDevice(device), VIRTMON_OK);
}

TEST_F(VirtmonLibraryTest, ASectionThatAlreadyExistsFailsTheWait) {
  // O_EXCL makes the test fail here if a section was left over, rather than use a stale one. The
  // shared lock marks the section as in use, which sets this case apart from that of the killed
  // host below.
  const int other = shm_open(kSectionName, O_RDWR | O_CREAT | O_EXCL, 0600);  // another host's, in use
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_SH), 0);
  VirtmonHandle device = CreateUsbDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(PlugInMonitor(device), VIRTMON_OK);
  VirtmonSurface surface{};
  // Plugging in succeeds despite the conflict; it shows at the first wait, when the section is
  // needed.
  EXPECT_EQ(WaitforMonitorImage(device, &surface), VIRTMON_FAILED);
  EXPECT_NE(NewLogText().find("] [CUsbDevice::RebuildSurfBuff] File map already exists.\r\n"), std::string::npos);
  EXPECT_EQ(DestroyUsbDevice(device), VIRTMON_OK);
  close(other);
  // The unlink can succeed only if the name still exists, so neither the failed wait nor the
  // destroyed device removed it.
  EXPECT_EQ(shm_unlink(kSectionName), 0) << "the other host's section is left to it";
}

// A host killed while it had the picture leaves the section behind; the next host's
// wait removes it and goes on.
TEST_F(VirtmonLibraryTest, ASectionLeftByAKilledHostIsTakenOver) {
  // The child stands for the first host. SIGKILL gives it no chance to clean up, and the system
  // drops its file locks when it ends. A failure on the way leads to _exit(1) instead, which the
  // parent tells apart by WIFSIGNALED.
  const pid_t child = fork();
  if (child == 0) {
    VirtmonHandle device = CreateUsbDevice();
    VirtmonSurface surface{};
    if (device && PlugInMonitor(device) == VIRTMON_OK && WaitforMonitorImage(device, &surface) == VIRTMON_OK)
      raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Opened without O_CREAT, so success proves that the section outlived its host and the takeover
  // below has something to take over.
  const int left = shm_open(kSectionName, O_RDONLY, 0);
  ASSERT_GE(left, 0) << "the killed host's section is still there";
  close(left);

  VirtmonHandle device = CreateUsbDevice();  // also removes the killed host's monitor
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(PlugInMonitor(device), VIRTMON_OK);
  VirtmonSurface surface{};
  EXPECT_EQ(WaitforMonitorImage(device, &surface), VIRTMON_OK);
  EXPECT_NE(surface.pixels, nullptr);
  EXPECT_EQ(DestroyUsbDevice(device), VIRTMON_OK);
}

// Another process cuts the section short while the host has the picture: the host goes
// on reading its view (which cannot lose its pages), and the next pictures arrive in the
// view and in the section by its name as before.
TEST_F(VirtmonLibraryTest, ASectionCutShortByAnotherProcessDoesNotEndTheHost) {
  VirtmonHandle device = CreateUsbDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(PlugInMonitor(device), VIRTMON_OK);
  VirtmonSurface surface{};
  {
    // The window closes at the end of the block, but no further wait follows, so `surface` still
    // describes the red picture when the section is cut.
    test::ColouredWindow onVirtual(kMonitorWidth + 100, 100, 300, 200, kRed);
    ASSERT_TRUE(WaitForColour(device, 250, 200, kRed, &surface));
  }
  const int other = shm_open(kSectionName, O_RDWR, 0);  // as another process would
  ASSERT_GE(other, 0);
  // Reading a shared mapping beyond the end of its object raises SIGBUS. A view lying directly on
  // the section would now end its reader.
  ASSERT_EQ(ftruncate(other, 0), 0);
  close(other);

  // The host reads the whole picture, in a process of its own so that a fault shows as
  // that process's end.
  const pid_t reader = fork();
  // The forked child inherits the view at the same address. Adding up the bytes touches every
  // page, and using the sum in the exit code keeps the reads from being optimised away. 1920 x
  // 1080 x 4 bytes of at most 255 add up to about 2.1 billion, which fits 32 bits.
  if (reader == 0) {
    uint32_t sum = 0;
    const size_t bytes = static_cast<size_t>(surface.pitch) * surface.height;
    for (size_t i = 0; i < bytes; ++i) sum += surface.pixels[i];
    _exit(PixelAt(surface, 250, 200) == kRed && sum != 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the host's reader ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);

  {
    // Another colour than before, so the old red picture cannot satisfy the wait.
    test::ColouredWindow onVirtual(kMonitorWidth + 100, 100, 300, 200, kGreen);
    ASSERT_TRUE(WaitForColour(device, 250, 200, kGreen, &surface));
  }
  const int named = shm_open(kSectionName, O_RDONLY, 0);
  ASSERT_GE(named, 0);
  uint8_t bgrx[4] = {};
  // Pixel (250, 200) lies at 200 x 7680 + 1000 = 1537000. The section was cut to nothing, so
  // reading four bytes there also proves that it has its length back.
  EXPECT_EQ(pread(named, bgrx, sizeof bgrx, 200 * surface.pitch + 250 * 4), 4);
  EXPECT_EQ((static_cast<uint32_t>(bgrx[2]) << 16) | (static_cast<uint32_t>(bgrx[1]) << 8) | bgrx[0], kGreen);
  close(named);
  EXPECT_EQ(DestroyUsbDevice(device), VIRTMON_OK);
}

// Destroying a device tries to plug its monitor out. When that was done before, the attempt fails
// and is logged, yet the destruction itself still reports success.
TEST_F(VirtmonLibraryTest, DestroyWithTheMonitorUnpluggedLogsTheFailedPlugOut) {
  VirtmonHandle device = CreateUsbDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(PlugInMonitor(device), VIRTMON_OK);
  VirtmonSurface surface{};
  ASSERT_EQ(WaitforMonitorImage(device, &surface), VIRTMON_OK);
  ASSERT_EQ(PlugOutMonitor(device), VIRTMON_OK);
  // Moves the mark past the lines of the earlier calls, so the search below sees only what the
  // destruction writes.
  logStart_ = test::FileSize(LogPath());
  EXPECT_EQ(DestroyUsbDevice(device), VIRTMON_OK);
  EXPECT_NE(NewLogText().find("] [CUsbDevice::PlugOut] DeviceIoControl err="), std::string::npos);
  // The section went with the device.
  EXPECT_LT(shm_open(kSectionName, O_RDONLY, 0), 0);
}

// One device goes through two refused requests, and each has to leave a line naming its own step.
// Neither failure may keep the device from being destroyed.
TEST_F(VirtmonLibraryTest, PlugOutWithoutPlugInFailsWithTheLogLine) {
  VirtmonHandle device = CreateUsbDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(PlugOutMonitor(device), VIRTMON_FAILED);
  EXPECT_NE(NewLogText().find("[CUsbDevice::PlugOut] DeviceIoControl err="), std::string::npos);
  VirtmonSurface surface{};
  EXPECT_EQ(WaitforMonitorImage(device, &surface), VIRTMON_FAILED);  // nothing plugged in
  EXPECT_NE(NewLogText().find("[CUsbDevice::WaitMonitorEvent] DeviceIoControl error err="), std::string::npos);
  EXPECT_EQ(DestroyUsbDevice(device), VIRTMON_OK);
}

// Two different reasons for having no device: a server that answers but offers no virtual output,
// and no server at all. Both give a null handle, so only the err values in the log tell them
// apart.
TEST_F(VirtmonLibraryTest, ADisplayWithoutVirtualOutputsHasNoDevice) {
  const char* plain = std::getenv("CASTORA_PLAIN_DISPLAY");
  ASSERT_NE(plain, nullptr);
  setenv("DISPLAY", plain, 1);  // the run's Xvfb: one output, none virtual
  EXPECT_EQ(CreateUsbDevice(), nullptr);
  setenv("DISPLAY", ":65000", 1);  // no server at all
  EXPECT_EQ(CreateUsbDevice(), nullptr);
  // TearDown counts monitors on the server DISPLAY names, so it has to name the dummy server
  // again. The saved plain display is not overwritten by this.
  test::UseDummyDisplay();
  const std::string log = NewLogText();
  EXPECT_NE(log.find("] [CUsbDevice::OpenUsbDevice] CreateFile err=2 UsbDevice驱动可能没安装\r\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("] [CUsbDevice::OpenUsbDevice] CreateFile err=5 UsbDevice驱动可能没安装\r\n"), std::string::npos)
      << log;
}

// A host that was killed with the monitor plugged in leaves it behind; the next device
// created on the display removes it.
TEST_F(VirtmonLibraryTest, TheNextDeviceRemovesTheMonitorOfAKilledHost) {
  // This child stops before its first wait, so only the monitor is left behind, without a picture
  // having been taken.
  const pid_t child = fork();
  if (child == 0) {
    VirtmonHandle device = CreateUsbDevice();
    if (device && PlugInMonitor(device) == VIRTMON_OK) raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not plug the monitor in";
  // The server keeps the monitor after its client has gone. Without this check the test would pass
  // even if there were nothing to remove.
  ASSERT_EQ(ActiveOutputs().size(), 2u);

  VirtmonHandle device = CreateUsbDevice();
  ASSERT_NE(device, nullptr);
  // Checked before anything is plugged in, so it is the creation of the device that removes the
  // leftover.
  EXPECT_EQ(ActiveOutputs().size(), 1u);
  EXPECT_EQ(ScreenSize(), std::make_pair(kMonitorWidth, kMonitorHeight));
  EXPECT_EQ(DestroyUsbDevice(device), VIRTMON_OK);
}

// The X server goes while the monitor is plugged in: every request fails with its log
// line, the device still goes cleanly.
TEST_F(VirtmonLibraryTest, AServerThatDisappearsFailsRequestsAndTheDeviceStillGoes) {
  // A server of the test's own, because the run's shared one must go on serving the other tests.
  test::PrivateServer server = test::PrivateServer::DummyXorg();
  ASSERT_TRUE(server.Running());
  setenv("DISPLAY", server.Display().c_str(), 1);
  VirtmonHandle device = CreateUsbDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(PlugInMonitor(device), VIRTMON_OK);
  VirtmonSurface surface{};
  ASSERT_EQ(WaitforMonitorImage(device, &surface), VIRTMON_OK);
  // Kill returns only after the server process has ended, so the requests below cannot still reach
  // it.
  server.Kill();
  EXPECT_EQ(WaitforMonitorImage(device, &surface), VIRTMON_FAILED);
  EXPECT_EQ(PlugOutMonitor(device), VIRTMON_FAILED);
  EXPECT_EQ(PlugInMonitor(device), VIRTMON_FAILED);
  // The device's resources are released although the server can no longer answer, and the result
  // is still success.
  EXPECT_EQ(DestroyUsbDevice(device), VIRTMON_OK);
  const std::string log = NewLogText();
  EXPECT_NE(log.find("] [CUsbDevice::PlugOut] DeviceIoControl err=5\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] [CUsbDevice::PlugIn] DeviceIoControl err=5\r\n"), std::string::npos) << log;
  // Back to the shared server, where TearDown expects its single monitor.
  test::UseDummyDisplay();
}

TEST_F(VirtmonLibraryTest, AServerWithoutRandrHasNoDevice) {
  test::PrivateServer server = test::PrivateServer::XvfbWithoutRandr();
  // Without this, a server that failed to start would also give a null handle and hide what is
  // being tested.
  ASSERT_TRUE(server.Running());
  setenv("DISPLAY", server.Display().c_str(), 1);
  EXPECT_EQ(CreateUsbDevice(), nullptr);
  // The err value differs from those for a missing server and for missing virtual outputs, so the
  // log shows that RandR itself is absent.
  EXPECT_NE(NewLogText().find("] [CUsbDevice::OpenUsbDevice] CreateFile err=95 UsbDevice驱动可能没安装\r\n"),
            std::string::npos)
      << NewLogText();
  test::UseDummyDisplay();
}

}  // namespace
}  // namespace castora
