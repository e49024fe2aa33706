// The settings menu offers the hardware encoder only where the system has one: under
// Wine none, with the tests' own transform registered for the process, one.
#include <gtest/gtest.h>

#include "async_x264_transform.h"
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

}  // namespace
}  // namespace castora
