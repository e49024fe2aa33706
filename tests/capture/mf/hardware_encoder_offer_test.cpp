// The settings menu offers the hardware encoder only where the system has one: under
// Wine none, with the tests' own transform registered for the process, one. The system is
// asked once per process, on a thread of its own, not at each load of the settings.
#include <gtest/gtest.h>

#include <thread>

#include "async_x264_transform.h"
#include "platform/hardware_h264_encoder.h"
#include "shell/settings_menu.h"
#include "tests/support/settings_fixture.h"

namespace castora {
namespace {

class HardwareEncoderOfferTest : public testing::SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  }
  void TearDown() override {
    CoUninitialize();
    SettingsFixture::TearDown();
  }
};

TEST_F(HardwareEncoderOfferTest, HwMftItemOnlyWhereAnEncoderExists) {
  WriteFile({{"CfgEncodeAlgorithm_X264", "0"}, {"CfgEncodeAlgorithm_HWMFT", "1"}});
  for (bool registered : {false, true}) {
    SCOPED_TRACE(registered);
    std::unique_ptr<test::LocalEncoderRegistration> registration;
    if (registered) {
      registration = std::make_unique<test::LocalEncoderRegistration>();
      ASSERT_TRUE(registration->Registered());
    }
    ForgetHardwareEncoderProbe();  // as in a process of its own
    LoadSettings();
    EXPECT_EQ(g_settings.hwMftPresent, registered ? 1 : 0);
    EXPECT_EQ(g_settings.encoderKind, kEncoderHwMft);
    const SettingMenuItem popup = BuildSettingMenu(MenuLanguage::kEnglish);
    const SettingMenuItem* item = FindMenuItem(popup, ID_ENCODEALGORITHM_HWMFT);
    EXPECT_EQ(item != nullptr, registered);
    if (item) {
      EXPECT_TRUE(item->checked);
    }
  }
}

TEST_F(HardwareEncoderOfferTest, TheSystemIsAskedOnceOffTheLoadingThread) {
  WriteFile({{"CfgEncodeAlgorithm_X264", "0"}, {"CfgEncodeAlgorithm_HWMFT", "1"}});
  test::LocalEncoderRegistration registration;
  ASSERT_TRUE(registration.Registered());
  ForgetHardwareEncoderProbe();
  const int before = HardwareEncoderEnumerations();
  StartHardwareEncoderProbe();  // at program start
  // The settings are loaded on a window's thread: a single-threaded apartment.
  std::thread window([] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    for (int load = 0; load < 3; ++load) LoadSettings();
    CoUninitialize();
  });
  window.join();
  EXPECT_EQ(HardwareEncoderEnumerations(), before + 1);
  EXPECT_EQ(g_settings.hwMftPresent, 1);
}

}  // namespace
}  // namespace castora
