// Extended-screen control on the run's Xorg with the dummy video driver: the virtual
// monitor plugged in and out through Virtmon around sharing, the desktop extended onto a
// second display without Virtmon, what the capture side then captures, and the changes
// an ended Castora left behind removed at the next start.
#include "capture/extended_screen.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <string>

#include <gtest/gtest.h>

#include "capture/capture_loop.h"
#include "capture/capture_platform.h"
#include "capture/captured_monitor.h"
#include "capture/display_topology.h"
#include "capture/virtual_monitor_api.h"
#include "capture/x11/x11_display_services.h"
#include "platform/randr/randr_display.h"
#include "platform/trace.h"
#include "session/data_packet.h"
#include "session/receiver_protocol.h"
#include "session/touch_injector.h"
#include "session/x11/xtest_injector.h"
#include "shell/process_state.h"
#include "shell/settings_values.h"
#include "tests/virtmon/dummy_display.h"

namespace castora {
namespace {

using test::ActiveOutputs;
const auto ScreenSizeNow = test::ScreenSize;

constexpr uint32_t kRed = 0xff0000;

class ExtendedScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::UseDummyDisplay()) << "the run has no Xorg with the dummy driver";
    ASSERT_EQ(ActiveOutputs().size(), 1u) << "the dummy server must start with one monitor";
    ASSERT_EQ(ScreenSizeNow(), std::make_pair(1920, 1080)) << "the dummy server must start at its own size";
    SetTraceSink([this](std::string_view line) {
      std::lock_guard<std::mutex> guard(lock_);
      traces_ += line;
    });
    g_trace.sampleDesktop = 1;
    InstallX11DisplayServices();
  }
  void TearDown() override {
    SD_ReleaseRun();
    SD_DestroyVirtualMonitorDevice();
    SetVirtualMonitorApi(nullptr);
    SetDisplayTopology(nullptr);
    SetCapturePlatform(nullptr);
    SetTraceSink({});
    g_trace.sampleDesktop = 0;
    EXPECT_EQ(ActiveOutputs().size(), 1u) << "a test left a monitor switched on";
  }
  std::string Traces() {
    std::lock_guard<std::mutex> guard(lock_);
    return traces_;
  }
  bool Traced(const std::string& text) { return Traces().find(text) != std::string::npos; }

  std::mutex lock_;
  std::string traces_;
};

// Capture of one frame of the run's screen; the pixel at (x, y) as 0xRRGGBB.
uint32_t CapturedPixel(int x, int y) {
  EXPECT_TRUE(SD_SelectCaptureBackend());
  DataPacket packet;
  EXPECT_EQ(SD_CaptureFrame(&packet), 1);
  SD_ReleaseCaptureBackend();
  const uint8_t* p = packet.data + (static_cast<size_t>(y) * packet.param1 + x) * 4;
  return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
}

TEST_F(ExtendedScreenTest, VirtualMonitorAroundSharingAndTheSecondScreenCaptured) {
  SD_Initialize();
  EXPECT_TRUE(Traced("CreateUsbDevice OK\n"));
  ASSERT_TRUE(SD_HasVirtualMonitorDevice());
  EXPECT_EQ(SD_VirtualMonitorState(), kVirtualMonitorUnknown);

  g_settings.extendedScreenRequest = 1;  // the settings menu's toggle
  VisualScreenHook().OpenVisualScreen();
  EXPECT_TRUE(Traced("PlugInMonitor OK\n"));
  EXPECT_EQ(SD_VirtualMonitorState(), kVirtualMonitorPlugged);
  ASSERT_EQ(ActiveOutputs().size(), 2u);
  // The program's own change: display changes are not the user's for a while.
  EXPECT_EQ(SD_StableCounter(), 1);
  EXPECT_FALSE(SD_GetStableStatus());

  // Opening twice does nothing the second time.
  const std::string before = Traces();
  VisualScreenHook().OpenVisualScreen();
  EXPECT_EQ(Traces().substr(before.size()), "SD_Win10_OpenVisualScreen:1,1 s_hDeviceHandle!=NULL\n");

  // The run captures screen 1: the virtual monitor, right of the laptop's.
  test::ColouredWindow onVirtual(1920 + 600, 300, 400, 300, kRed);
  const castora::ScreenSize size = SD_PreInit_SampleDesktop(30);
  EXPECT_EQ(size.width, 1920);
  EXPECT_EQ(size.height, 1080);
  EXPECT_EQ(SD_ScreenIndex(), 1);
  EXPECT_EQ(SD_CapturedRect().left, 1920);
  EXPECT_TRUE(Traced("Extend enable:1,screen idx(1)(w=1920,h=1080)(1920,0--3840,1080)\n"));
  EXPECT_EQ(CapturedPixel(800, 450), kRed);
  EXPECT_NE(CapturedPixel(100, 100), kRed);
  SD_ReleaseRun();

  // Sharing again with the request off unplugs it; the next run captures screen 0.
  g_settings.extendedScreenRequest = 0;
  VisualScreenHook().OpenVisualScreen();  // the hook is asked by the flag: nothing here
  EXPECT_EQ(ActiveOutputs().size(), 2u);
  VisualScreenHook().CloseVisualScreen();
  EXPECT_TRUE(Traced("PlugOutMonitor OK\n"));
  EXPECT_EQ(SD_VirtualMonitorState(), kVirtualMonitorUnplugged);
  EXPECT_EQ(ActiveOutputs().size(), 1u);
  EXPECT_EQ(ScreenSizeNow(), std::make_pair(1920, 1080));
  SD_PreInit_SampleDesktop(30);
  EXPECT_EQ(SD_ScreenIndex(), 0);
}

// Scripted Virtmon functions: counts the calls, answers as told.
struct ScriptedVirtmon {
  static inline int plugIns = 0;
  static inline int plugOuts = 0;
  static inline int plugInResult = 0;
  static void* Create() { return reinterpret_cast<void*>(0x1); }
  static int PlugIn(void*) { return ++plugIns, plugInResult; }
  static int PlugOut(void*) { return ++plugOuts, 0; }
  static int Destroy(void*) { return 0; }
};
constexpr VirtualMonitorApi kScripted{ScriptedVirtmon::Create, ScriptedVirtmon::PlugIn, ScriptedVirtmon::PlugOut,
                                      ScriptedVirtmon::Destroy};

TEST_F(ExtendedScreenTest, PreconditionsAndRefusals) {
  SetVirtualMonitorApi(&kScripted);
  // No device yet: nothing is plugged, the reason is traced.
  g_settings.extendedScreenRequest = 1;
  SD_Win10_OpenVisualScreen();
  EXPECT_TRUE(Traced("SD_Win10_OpenVisualScreen:1,-1 s_hDeviceHandle==NULL\n"));
  EXPECT_EQ(ScriptedVirtmon::plugIns, 0);

  SD_Initialize();  // a virtual output exists: the (scripted) device is opened
  ASSERT_TRUE(SD_HasVirtualMonitorDevice());
  g_settings.extendedScreenRequest = 0;
  SD_Win10_OpenVisualScreen();
  EXPECT_EQ(ScriptedVirtmon::plugIns, 0);
  EXPECT_TRUE(Traced("SD_Win10_OpenVisualScreen:0,-1 s_hDeviceHandle!=NULL\n"));

  // A refused plug-in leaves the state as it was.
  g_settings.extendedScreenRequest = 1;
  ScriptedVirtmon::plugInResult = 1;
  SD_Win10_OpenVisualScreen();
  EXPECT_EQ(ScriptedVirtmon::plugIns, 1);
  EXPECT_TRUE(Traced("PlugInMonitor Err\n"));
  EXPECT_EQ(SD_VirtualMonitorState(), kVirtualMonitorUnknown);

  // Closing with the state unknown (never plugged in this process) still unplugs.
  SD_Win10_CloseVisualScreen();
  EXPECT_EQ(ScriptedVirtmon::plugOuts, 1);
  EXPECT_EQ(SD_VirtualMonitorState(), kVirtualMonitorUnplugged);
  SD_Win10_CloseVisualScreen();  // unplugged: nothing more
  EXPECT_EQ(ScriptedVirtmon::plugOuts, 1);
}

// A second display that is attached but switched off: an output the test switches on
// and off once (the dummy driver reports it connected from then on).
void LeaveAConnectedOutputOff(const std::string& output) {
  RandrDisplay display;
  ASSERT_TRUE(display.Open().Ok());
  const ModeTiming timing{65000000, 1024, 1048, 1184, 1344, 768, 771, 777, 806, false, false};
  DisplayChangeRecord record;
  ASSERT_TRUE(display.SwitchOn(output, timing, "test-1024x768", nullptr, &record).Ok());
  ASSERT_TRUE(display.SwitchOff(record).Ok());
}

TEST_F(ExtendedScreenTest, WithoutVirtmonTheDesktopExtendsOntoAnAttachedDisplay) {
  LeaveAConnectedOutputOff("DUMMY3");
  ASSERT_FALSE(SD_HasVirtualMonitorDevice());
  EXPECT_FALSE(SD_GetExtScreenStatus());
  EXPECT_TRUE(SD_EnableExtendScreen(false));  // already internal-only
  EXPECT_FALSE(Traced("Disable ExtendScreen\n"));

  ASSERT_TRUE(SD_EnableExtendScreen(true)) << Traces();
  EXPECT_TRUE(Traced("Enable ExtendScreen\nERROR_SUCCESS\nSD_GetExtScreenStatus:TRUE\nReset Ext Screen(1366,768)\n"));
  auto outputs = ActiveOutputs();
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[1].rect.x, 1920);
  EXPECT_EQ(outputs[1].rect.width, kExtendWidth);
  EXPECT_EQ(outputs[1].rect.height, kExtendHeight);
  EXPECT_TRUE(SD_GetExtScreenStatus());
  EXPECT_TRUE(SD_EnableExtendScreen(true));  // already extended

  ASSERT_TRUE(SD_EnableExtendScreen(false));
  EXPECT_TRUE(Traced("Disable ExtendScreen\nERROR_SUCCESS\nSD_GetExtScreenStatus:FALSE\n"));
  EXPECT_EQ(ActiveOutputs().size(), 1u);
  EXPECT_EQ(ScreenSizeNow(), std::make_pair(1920, 1080));
}

// One screen and nothing to extend onto: the error is traced and screen 0 captured.
TEST_F(ExtendedScreenTest, OneScreenAndNoDeviceCapturesScreenZero) {
  setenv("DISPLAY", std::getenv("CASTORA_PLAIN_DISPLAY"), 1);  // the run's Xvfb
  SD_Initialize();
  EXPECT_FALSE(SD_HasVirtualMonitorDevice());
  g_settings.extendedScreenRequest = 1;
  SD_PreInit_SampleDesktop(30);
  EXPECT_TRUE(Traced("Enable ExtendScreen\nERROR_BAD_CONFIGURATION\n"));
  EXPECT_EQ(SD_ScreenIndex(), 0);
  EXPECT_TRUE(Traced("Extend enable:1,screen idx(0)(w=1920,h=1080)(0,0--1920,1080)\n"));
  test::UseDummyDisplay();
}

// A Castora killed while extended: the next start removes what it switched on, both the
// virtual monitor and a desktop it extended itself.
TEST_F(ExtendedScreenTest, TheNextStartRemovesWhatAKilledCastoraSwitchedOn) {
  LeaveAConnectedOutputOff("DUMMY4");
  const pid_t child = fork();
  if (child == 0) {
    SetTraceSink({});
    SD_Initialize();
    g_settings.extendedScreenRequest = 1;
    SD_Win10_OpenVisualScreen();
    const bool plugged = SD_VirtualMonitorState() == kVirtualMonitorPlugged;
    if (plugged && SD_EnableExtendScreen(true)) raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not switch both on";
  ASSERT_EQ(ActiveOutputs().size(), 3u);

  SD_Initialize();
  EXPECT_EQ(ActiveOutputs().size(), 1u);
  EXPECT_EQ(ScreenSizeNow(), std::make_pair(1920, 1080));
}

// Whether the pointer arrives at (x, y); the injector's events travel on a connection of
// their own, so the server is asked until it has handled them.
bool PointerArrives(int x, int y) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  bool there = false;
  for (int i = 0; i < 400 && !there; ++i) {
    xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    there = p && p->root_x == x && p->root_y == y;
    free(p);
    if (!there) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  xcb_disconnect(c);
  return there;
}

// In extended mode the receiver shows the virtual monitor: its touches land there, not
// on the laptop's monitor.
TEST_F(ExtendedScreenTest, TouchesLandOnTheVirtualMonitor) {
  SD_Initialize();
  ASSERT_TRUE(SD_HasVirtualMonitorDevice());
  g_settings.extendedScreenRequest = 1;
  SD_Win10_OpenVisualScreen();
  ASSERT_EQ(SD_VirtualMonitorState(), kVirtualMonitorPlugged);
  SD_PreInit_SampleDesktop(30);
  ASSERT_EQ(SD_ScreenIndex(), 1);
  EXPECT_EQ(SD_CapturedMonitorNow(), (ScreenRect{1920, 0, 3840, 1080}));

  auto injector = XTestInjector::Create(nullptr);
  ASSERT_NE(injector, nullptr);
  CapturedMonitor monitor;
  TouchInjector touch(*injector, monitor);
  touch.InjectTouch({proto::kTouchActionRelease, 4096, 4096});  // a tap in the centre
  EXPECT_TRUE(PointerArrives(1920 + 960, 540));
  touch.InjectTouch({proto::kTouchActionRelease, 0, 0});  // the top-left corner
  EXPECT_TRUE(PointerArrives(1920, 0));
  SD_Win10_CloseVisualScreen();
}

}  // namespace
}  // namespace castora
