// The Windows display layout under Wine, which has one display: the configuration read,
// the one-screen answers of the extended screen with the installed layout, the version
// check for the Virtmon driver; and the two configuration rules on configurations made
// here with two displays.
#include <windows.h>

#include <mutex>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "capture/capture_loop.h"
#include "capture/capture_platform.h"
#include "capture/display_topology.h"
#include "capture/extended_screen.h"
#include "capture/virtual_monitor_api.h"
#include "capture/win/display_config.h"
#include "capture/win/win_display_services.h"
#include "capture/win/windows_version.h"
#include "platform/trace.h"
#include "shell/process_state.h"
#include "shell/settings_values.h"

namespace castora {
namespace {

class WindowsDisplayTopologyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTraceSink([this](std::string_view line) {
      std::lock_guard<std::mutex> guard(lock_);
      traces_ += line;
    });
    g_trace.sampleDesktop = 1;
    InstallWindowsDisplayServices();
  }
  void TearDown() override {
    SD_DestroyVirtualMonitorDevice();
    SetVirtualMonitorApi(nullptr);
    SetCapturePlatform(nullptr);
    SetDisplayTopology(nullptr);
    SetTraceSink({});
    g_trace.sampleDesktop = 0;
    g_settings.extendedScreenRequest = 0;
  }
  std::string NewTraces() {
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(traces_, std::string());
  }

  std::mutex lock_;
  std::string traces_;
};

TEST_F(WindowsDisplayTopologyTest, TheCurrentConfigurationHasOnePathAndNoForcedTarget) {
  DisplayConfig config;
  ASSERT_EQ(ReadCurrentDisplayConfig(config), ERROR_SUCCESS);
  ASSERT_EQ(config.paths.size(), 1u);
  EXPECT_FALSE(HasForcedTarget(config));
  EXPECT_FALSE(SD_GetExtScreenStatus());
  EXPECT_EQ(NewTraces(), "SD_GetExtScreenStatus:FALSE\n");
}

// One screen: internal-only is already so; the extend request is accepted by the system
// but no forced display comes on, so nothing is applied again.
TEST_F(WindowsDisplayTopologyTest, OneScreenExtendAndInternalOnly) {
  EXPECT_TRUE(SD_EnableExtendScreen(false));
  EXPECT_EQ(NewTraces(), "SD_GetExtScreenStatus:FALSE\n");

  SD_Initialize();
  NewTraces();
  EXPECT_TRUE(SD_EnableExtendScreen(true));
  EXPECT_EQ(NewTraces(), "SD_GetExtScreenStatus:FALSE\nEnable ExtendScreen\nERROR_SUCCESS\nSD_GetExtScreenStatus:FALSE\n");
  EXPECT_EQ(SD_StableCounter(), 0);  // no layout of ours applied

  DisplayConfig config;
  ASSERT_EQ(ReadCurrentDisplayConfig(config), ERROR_SUCCESS);
  EXPECT_EQ(config.paths.size(), 1u);

  // A run asking for the extended screen captures screen 0.
  g_settings.extendedScreenRequest = 1;
  SD_PreInit_SampleDesktop(30);
  EXPECT_EQ(SD_ScreenIndex(), 0);
  SD_ReleaseRun();
}

// The Virtmon driver is looked for on Windows 10 (kernel 10.0) only; without the library
// installed no device is opened, and no virtual monitor plugged.
TEST_F(WindowsDisplayTopologyTest, TheVirtmonDeviceIsOpenedOnWindows10Only) {
  const bool windows10 = WindowsVersionAtLeast(10, 0) && !WindowsVersionAtLeast(10, 1);
  EXPECT_EQ(NtVersionNumbersAre(10, 0), windows10);
  EXPECT_EQ(SD_VirtualOutputAvailable(), windows10);
  SD_Initialize();
  EXPECT_FALSE(SD_HasVirtualMonitorDevice());
  EXPECT_EQ(NewTraces().find("CreateUsbDevice Err\n") != std::string::npos, windows10);
  // Where the device is needed and did not open, the extended screen is not offered.
  EXPECT_EQ(g_settings.extendedScreenUnavailable.load(), windows10 ? 1 : 0) << "Windows 10: " << windows10;

  g_settings.extendedScreenRequest = 1;
  SD_Win10_OpenVisualScreen();
  EXPECT_EQ(NewTraces(), "SD_Win10_OpenVisualScreen:1,-1 s_hDeviceHandle==NULL\n");
  SD_Win10_CloseVisualScreen();
  EXPECT_EQ(SD_VirtualMonitorState(), kVirtualMonitorUnknown);
}

DISPLAYCONFIG_PATH_INFO PathWithTargetFlags(UINT32 flags) {
  DISPLAYCONFIG_PATH_INFO path{};
  path.flags = DISPLAYCONFIG_PATH_ACTIVE;
  path.targetInfo.statusFlags = DISPLAYCONFIG_TARGET_IN_USE | flags;
  return path;
}

TEST(DisplayConfigRules, AForcedTargetCountsOnlyWithTwoPaths) {
  const struct {
    std::vector<UINT32> targetFlags;  // one path each
    bool forced;
  } cases[] = {
      {{DISPLAYCONFIG_TARGET_FORCED_AVAILABILITY_BOOT}, false},
      {{0, 0}, false},
      {{0, DISPLAYCONFIG_TARGET_FORCIBLE | DISPLAYCONFIG_TARGET_IS_HMD}, false},
      {{0, DISPLAYCONFIG_TARGET_FORCED_AVAILABILITY_BOOT}, true},
      {{DISPLAYCONFIG_TARGET_FORCED_AVAILABILITY_PATH, 0}, true},
      {{0, 0, DISPLAYCONFIG_TARGET_FORCED_AVAILABILITY_SYSTEM}, true},
  };
  for (const auto& c : cases) {
    DisplayConfig config;
    for (UINT32 flags : c.targetFlags) config.paths.push_back(PathWithTargetFlags(flags));
    EXPECT_EQ(HasForcedTarget(config), c.forced) << config.paths.size() << " paths";
  }
}

DISPLAYCONFIG_MODE_INFO Mode(DISPLAYCONFIG_MODE_INFO_TYPE type, UINT32 width, UINT32 height) {
  DISPLAYCONFIG_MODE_INFO mode{};
  mode.infoType = type;
  if (type == DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE) {
    mode.sourceMode.width = width;
    mode.sourceMode.height = height;
  } else {
    mode.targetMode.targetVideoSignalInfo.activeSize.cx = width;
    mode.targetMode.targetVideoSignalInfo.activeSize.cy = height;
  }
  return mode;
}

// Two displays: the second one's source mode is the fourth record, and it alone gets the
// new size; lists without a source mode in that place are left as they are.
TEST(DisplayConfigRules, TheExtendedSourceSizeGoesToTheFourthModeRecordOnly) {
  constexpr auto kSource = DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE;
  constexpr auto kTarget = DISPLAYCONFIG_MODE_INFO_TYPE_TARGET;
  DisplayConfig two;
  two.modes = {Mode(kTarget, 1920, 1080), Mode(kSource, 1920, 1080), Mode(kTarget, 1024, 768),
               Mode(kSource, 1024, 768)};
  ASSERT_TRUE(SetExtendedSourceSize(two, 1366, 768));
  EXPECT_EQ(two.modes[3].sourceMode.width, 1366u);
  EXPECT_EQ(two.modes[3].sourceMode.height, 768u);
  EXPECT_EQ(two.modes[1].sourceMode.width, 1920u);
  EXPECT_EQ(two.modes[2].targetMode.targetVideoSignalInfo.activeSize.cx, 1024u);

  DisplayConfig one;
  one.modes = {Mode(kTarget, 1920, 1080), Mode(kSource, 1920, 1080)};
  EXPECT_FALSE(SetExtendedSourceSize(one, 1366, 768));
  EXPECT_EQ(one.modes.size(), 2u);
  EXPECT_EQ(one.modes[1].sourceMode.width, 1920u);

  DisplayConfig targetFourth;
  targetFourth.modes = {Mode(kSource, 1920, 1080), Mode(kTarget, 1920, 1080), Mode(kSource, 1024, 768),
                        Mode(kTarget, 1024, 768)};
  EXPECT_FALSE(SetExtendedSourceSize(targetFourth, 1366, 768));
  EXPECT_EQ(targetFourth.modes[3].targetMode.targetVideoSignalInfo.activeSize.cx, 1024u);
  EXPECT_EQ(targetFourth.modes[3].targetMode.targetVideoSignalInfo.activeSize.cy, 768u);
}

}  // namespace
}  // namespace castora
