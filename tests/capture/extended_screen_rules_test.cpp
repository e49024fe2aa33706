// The extended screen's rules for a second display, through a scripted display layout:
// what each answer of the system leads to, the layout applied again at the extended
// size, and the desktop extended after a virtual monitor is plugged in. (The real
// layouts are tested on each system: RandR on a dummy Xorg, the display configuration
// under Wine, which has one display only.)
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "capture/capture_loop.h"
#include "capture/capture_platform.h"
#include "capture/display_topology.h"
#include "capture/extended_screen.h"
#include "capture/virtual_monitor_api.h"
#include "platform/trace.h"
#include "shell/process_state.h"
#include "shell/settings_menu.h"
#include "shell/settings_values.h"

namespace castora {
namespace {

// A layout answering as told; every call is written down in order.
class ScriptedTopology : public DisplayTopology {
 public:
  TopologyResult extendResult = TopologyResult::kSuccess;
  TopologyResult internalOnlyResult = TopologyResult::kSuccess;
  TopologyResult reapplyResult = TopologyResult::kSuccess;
  bool forced = false;          // ForcedTargetActive's answer
  bool forcedAfterChange = false;  // its answer once Extend or InternalOnly succeeded
  std::vector<std::string> calls;

  bool virtualOutput = true;    // the extended screen needs the virtual-monitor device
  bool VirtualOutputAvailable() override { return virtualOutput; }
  void RemoveLeftovers() override {}
  TopologyResult Extend(int width, int height) override {
    calls.push_back("Extend " + Size(width, height));
    return Changed(extendResult);
  }
  TopologyResult InternalOnly() override {
    calls.push_back("InternalOnly");
    return Changed(internalOnlyResult);
  }
  TopologyResult ExtendOntoAttached() override {
    calls.push_back("ExtendOntoAttached");
    return TopologyResult::kSuccess;
  }
  TopologyResult ReapplyLayout(int width, int height) override {
    calls.push_back("ReapplyLayout " + Size(width, height));
    return reapplyResult;
  }
  bool ForcedTargetActive() override { return forced; }

 private:
  static std::string Size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }
  TopologyResult Changed(TopologyResult result) {
    if (result == TopologyResult::kSuccess) forced = forcedAfterChange;
    return result;
  }
};

// Screens that appear once the (scripted) virtual monitor is plugged in.
class PluggedScreens : public CapturePlatform {
 public:
  static inline bool plugged = false;
  std::vector<ScreenRect> MonitorRects() override {
    if (plugged) return {ScreenRect{0, 0, 1920, 1080}, ScreenRect{1920, 0, 3286, 768}};
    return {ScreenRect{0, 0, 1920, 1080}};
  }
  ScreenRect DesktopRect() override { return ScreenRect{0, 0, 1920, 1080}; }
  std::unique_ptr<CaptureBackend> CreateFastBackend(const CaptureContext&) override { return nullptr; }
  std::unique_ptr<CaptureBackend> CreateFallbackBackend(const CaptureContext&) override { return nullptr; }
};

void* CreateDevice() { return reinterpret_cast<void*>(0x1); }
int PlugIn(void*) { return PluggedScreens::plugged = true, 0; }
int PlugOut(void*) { return PluggedScreens::plugged = false, 0; }
int Destroy(void*) { return 0; }
constexpr VirtualMonitorApi kPluggingVirtmon{CreateDevice, PlugIn, PlugOut, Destroy};
void* NoDevice() { return nullptr; }
constexpr VirtualMonitorApi kMissingVirtmon{NoDevice, PlugIn, PlugOut, Destroy};

class ExtendedScreenRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTraceSink([this](std::string_view line) {
      std::lock_guard<std::mutex> guard(lock_);
      traces_ += line;
    });
    g_trace.sampleDesktop = 1;
    SetDisplayTopology(topology_);
  }
  void TearDown() override {
    SD_DestroyVirtualMonitorDevice();
    SetVirtualMonitorApi(nullptr);
    SetCapturePlatform(nullptr);
    SetDisplayTopology(nullptr);
    SetTraceSink({});
    g_trace.sampleDesktop = 0;
    g_settings.extendedScreenRequest = 0;
    g_settings.extendedScreenUnavailable = 0;
    PluggedScreens::plugged = false;
  }
  // The traces written since the last call.
  std::string NewTraces() {
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(traces_, std::string());
  }

  std::shared_ptr<ScriptedTopology> topology_ = std::make_shared<ScriptedTopology>();
  std::mutex lock_;
  std::string traces_;
};

TEST_F(ExtendedScreenRulesTest, EachRefusalIsNamedAndReportedAsFailure) {
  const struct {
    int result;
    const char* name;
  } cases[] = {
      {5, "ERROR_ACCESS_DENIED\n"},     {31, "ERROR_GEN_FAILURE\n"},
      {50, "ERROR_NOT_SUPPORTED\n"},    {87, "ERROR_INVALID_PARAMETER\n"},
      {1610, "ERROR_BAD_CONFIGURATION\n"}, {1359, "default\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    topology_->forced = false;
    topology_->extendResult = static_cast<TopologyResult>(c.result);
    EXPECT_FALSE(SD_EnableExtendScreen(true));
    EXPECT_EQ(NewTraces(), std::string("SD_GetExtScreenStatus:FALSE\nEnable ExtendScreen\n") + c.name);

    topology_->forced = true;
    topology_->internalOnlyResult = static_cast<TopologyResult>(c.result);
    EXPECT_FALSE(SD_EnableExtendScreen(false));
    EXPECT_EQ(NewTraces(), std::string("SD_GetExtScreenStatus:TRUE\nDisable ExtendScreen\n") + c.name);
  }
  EXPECT_EQ(std::count(topology_->calls.begin(), topology_->calls.end(), "ReapplyLayout 1366x768"), 0);
}

// After a successful change with a forced display on, the layout is applied again (at
// the extended size when extending) and that second answer is the result.
TEST_F(ExtendedScreenRulesTest, AForcedDisplayGetsTheLayoutAppliedAgain) {
  const struct {
    bool enable;
    bool forcedBefore;
    bool forcedAfter;
    TopologyResult reapplyResult;
    bool result;
    std::vector<std::string> calls;
    const char* traces;
  } cases[] = {
      {true, false, true, TopologyResult::kSuccess, true, {"Extend 1366x768", "ReapplyLayout 1366x768"},
       "SD_GetExtScreenStatus:FALSE\nEnable ExtendScreen\nERROR_SUCCESS\nSD_GetExtScreenStatus:TRUE\n"
       "Reset Ext Screen(1366,768)\n"},
      {true, false, true, TopologyResult::kInvalidParameter, false, {"Extend 1366x768", "ReapplyLayout 1366x768"},
       "SD_GetExtScreenStatus:FALSE\nEnable ExtendScreen\nERROR_SUCCESS\nSD_GetExtScreenStatus:TRUE\n"
       "Reset Ext Screen(1366,768)\n"},
      // Extended, but no display on by force (two real screens): nothing more to do.
      {true, false, false, TopologyResult::kSuccess, true, {"Extend 1366x768"},
       "SD_GetExtScreenStatus:FALSE\nEnable ExtendScreen\nERROR_SUCCESS\nSD_GetExtScreenStatus:FALSE\n"},
      // Back to internal only while a forced display is still on: applied again as it is.
      {false, true, true, TopologyResult::kSuccess, true, {"InternalOnly", "ReapplyLayout 0x0"},
       "SD_GetExtScreenStatus:TRUE\nDisable ExtendScreen\nERROR_SUCCESS\nSD_GetExtScreenStatus:TRUE\n"
       "Reset Ext Screen(0,0)\n"},
      {false, true, false, TopologyResult::kSuccess, true, {"InternalOnly"},
       "SD_GetExtScreenStatus:TRUE\nDisable ExtendScreen\nERROR_SUCCESS\nSD_GetExtScreenStatus:FALSE\n"},
      // Already as asked: nothing changes.
      {true, true, true, TopologyResult::kSuccess, true, {}, "SD_GetExtScreenStatus:TRUE\n"},
      {false, false, false, TopologyResult::kSuccess, true, {}, "SD_GetExtScreenStatus:FALSE\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.traces);
    topology_->calls.clear();
    topology_->forced = c.forcedBefore;
    topology_->forcedAfterChange = c.forcedAfter;
    topology_->extendResult = topology_->internalOnlyResult = TopologyResult::kSuccess;
    topology_->reapplyResult = c.reapplyResult;
    SD_Initialize();  // the stable counter back to 0
    NewTraces();
    EXPECT_EQ(SD_EnableExtendScreen(c.enable), c.result);
    EXPECT_EQ(topology_->calls, c.calls);
    EXPECT_EQ(NewTraces(), c.traces);
    // A layout applied again is the program's own display change.
    const bool reapplied = c.calls.size() == 2;
    EXPECT_EQ(SD_StableCounter(), reapplied ? 1 : 0);
  }
}

// The plugged-in virtual monitor is joined to the desktop before the screens are counted.
TEST_F(ExtendedScreenRulesTest, TheDesktopIsExtendedOntoAPluggedInMonitor) {
  SetCapturePlatform(std::make_shared<PluggedScreens>());
  SetVirtualMonitorApi(&kPluggingVirtmon);
  SD_InitializeExtendedScreen();
  ASSERT_TRUE(SD_HasVirtualMonitorDevice());
  g_settings.extendedScreenRequest = 1;
  SD_Win10_OpenVisualScreen();
  EXPECT_EQ(SD_VirtualMonitorState(), kVirtualMonitorPlugged);
  EXPECT_EQ(topology_->calls, std::vector<std::string>{"ExtendOntoAttached"});
  EXPECT_NE(NewTraces().find("PlugInMonitor OK\n"), std::string::npos);

  // Unplugging leaves the layout alone.
  SD_Win10_CloseVisualScreen();
  EXPECT_EQ(SD_VirtualMonitorState(), kVirtualMonitorUnplugged);
  EXPECT_EQ(topology_->calls, std::vector<std::string>{"ExtendOntoAttached"});
}

// The menu offers the extended screen only where there is something to extend onto:
// where it needs the virtual-monitor device, only when the device opened at start.
TEST_F(ExtendedScreenRulesTest, TheMenuOffersTheExtendedScreenOnlyWhereItsDeviceOpens) {
  struct Case {
    const char* name;
    bool virtualOutput;
    const VirtualMonitorApi* virtmon;
    bool offered;
  };
  const Case cases[] = {
      {"device opens", true, &kPluggingVirtmon, true},
      {"driver missing", true, &kMissingVirtmon, false},
      {"no device needed (an attached display is extended onto)", false, &kMissingVirtmon, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SD_DestroyVirtualMonitorDevice();
    topology_->virtualOutput = c.virtualOutput;
    SetVirtualMonitorApi(c.virtmon);
    SD_InitializeExtendedScreen();
    for (MenuLanguage language : {MenuLanguage::kEnglish, MenuLanguage::kChinese}) {
      EXPECT_EQ(FindMenuItem(BuildSettingMenu(language), ID_OPTIONS_EXTENDEDSCREEN) != nullptr, c.offered);
    }
  }
}

}  // namespace
}  // namespace castora
