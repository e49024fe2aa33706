/*
 * Drives LoadSettings and the writer functions against a real settings file in the sandbox folder,
 * then compares g_settings, g_autorevm, the file's keys and the captured trace. The usual path is
 * to write the file, load it and read the globals. Those globals outlive a load, so a test that
 * loads several times also shows what one load carries over into the next. The fixture resets them
 * before each test, which keeps the tests independent of their order.
 */
#include "shell/settings_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/app_data.h"
#include "platform/openh264_library.h"
#include "platform/trace.h"
#include "platform/window_messages.h"
#include "shell/process_state.h"
#include "shell/settings_values.h"
#include "tests/support/settings_fixture.h"

using namespace castora;
namespace fs = std::filesystem;

// 1 where the system's private-profile functions read the file (Windows).
#ifndef CASTORA_TEST_SYSTEM_PROFILE
#define CASTORA_TEST_SYSTEM_PROFILE 0
#endif
// A constant, not a macro test at each use, so both branches below are compiled on every platform.
constexpr bool kSystemProfile = CASTORA_TEST_SYSTEM_PROFILE;

namespace {

using RecordingSession = castora::testing::RecordingSession;
using SettingsTest = castora::testing::SettingsFixture;

}  // namespace

// The configuration folder exists after the load although neither the fixture nor this test
// creates it.
TEST_F(SettingsTest, NoFileGivesTheDefaults) {
  LoadSettings();
  EXPECT_TRUE(fs::is_directory(ConfigFolderPath()));
  EXPECT_EQ(SettingsFilePath(), JoinPath(JoinPath(appData_.Folder(), "Orvane"), "quarvocfg.ini"));
  EXPECT_EQ(g_settings.transmitAudio, 1);
  EXPECT_EQ(g_settings.lowLatencyMouse, 1);
  EXPECT_EQ(g_settings.drawCursorAtStart, 0);  // the pointer is not drawn into the video
  EXPECT_EQ(g_settings.encoderKind, kEncoderX264);
  EXPECT_EQ(g_settings.hwAcceleration, 1);
  EXPECT_EQ(g_settings.mirrorMode, kMirrorViaCast);
  EXPECT_EQ(g_settings.queryServerPort, 10022);
  EXPECT_EQ(g_settings.pingTimeoutSeconds, 10);
  EXPECT_EQ(g_autorevm.Enable, 0);
  EXPECT_EQ(IpFieldText(g_autorevm.RevMirrorIP), "192.168.48.1");
  EXPECT_EQ(IpFieldText(g_autorevm.CntingIP), "192.168.48.1");
  EXPECT_EQ(IpFieldText(g_autorevm.TargetIP), "192.168.48.1");
  // The trace is compared whole, so an extra line or another order during the load fails here too.
  EXPECT_EQ(traces_, "g_autorevm.Enable:0\nm_AutoRevMirrorIP:192.168.48.1\nm_AutoCntingIP:192.168.48.1\n");
}

// x264Flag is not a copy of the file's key. With "0", "1", "0" and no library the flag is 1
// although the key is 0; with all three keys zero the encoder is x264 but the flag stays 0.
TEST_F(SettingsTest, EncoderChoiceTable) {
  struct Case { const char* x264; const char* openh264; const char* hwmft; bool libraryPresent; int kind; int x264Flag; };
  for (const Case& c : {Case{"1", "0", "0", true, kEncoderX264, 1},
                        Case{"0", "1", "0", true, kEncoderOpenH264, 0},
                        Case{"0", "1", "0", false, kEncoderX264, 1},  // library missing: x264, file unchanged
                        Case{"0", "0", "1", true, kEncoderHwMft, 0},
                        Case{"0", "0", "0", true, kEncoderX264, 0}}) {
    // The path is process-wide and stays from row to row, so each row sets it before its load.
    SetOpenH264LibraryPath(c.libraryPresent ? castora::testing::kInstalledOpenH264Library
                                            : "libcastora-no-such-library.so");
    WriteFile({{"CfgEncodeAlgorithm_X264", c.x264}, {"CfgEncodeAlgorithm_OPENH264", c.openh264},
               {"CfgEncodeAlgorithm_HWMFT", c.hwmft}});
    LoadSettings();
    EXPECT_EQ(g_settings.encoderKind, c.kind) << c.x264 << c.openh264 << c.hwmft << c.libraryPresent;
    EXPECT_EQ(g_settings.x264Chosen, c.x264Flag);
    EXPECT_EQ(g_settings.openH264Missing, c.libraryPresent ? 0 : 1);
    EXPECT_EQ(Key("CfgEncodeAlgorithm_OPENH264"), c.openh264);
  }
}

// The rows depend on their order, as nothing is reset between them: the last row has only zeros
// and expects 2 because the row before it left 2.
TEST_F(SettingsTest, MirrorModeLastNonZeroKeyWins) {
  struct Case { const char* pin; const char* pin8; const char* cast; int mode; };
  // All three zero keep the previous mode, which is 0 before the first load.
  for (const Case& c : {Case{"0", "0", "0", 0}, Case{"1", "0", "0", 0}, Case{"1", "1", "0", 1},
                        Case{"0", "1", "0", 1}, Case{"1", "1", "1", 2}, Case{"0", "0", "0", 2}}) {
    // WriteFile replaces the whole file, so no key of the row before survives; only the mode in
    // memory does.
    WriteFile({{"CfgMirrorMode_ViaPin", c.pin}, {"CfgMirrorMode_ViaPin8", c.pin8}, {"CfgMirrorMode_ViaCast", c.cast}});
    LoadSettings();
    EXPECT_EQ(g_settings.mirrorMode, c.mode) << c.pin << c.pin8 << c.cast;
  }
}

// Enable is both the result of a load and the gate for the next one. After the load that reads 0,
// a 1 in the file is no longer taken over.
TEST_F(SettingsTest, AutoReverseMirrorGateClosesAfterAZeroLoad) {
  WriteFile({{"AutoCntRevMEnable", "1"}});
  LoadSettings();
  EXPECT_EQ(g_autorevm.Enable, 1);
  WriteFile({{"AutoCntRevMEnable", "0"}});
  LoadSettings();
  EXPECT_EQ(g_autorevm.Enable, 0);
  WriteFile({{"AutoCntRevMEnable", "1"}});
  LoadSettings();
  EXPECT_EQ(g_autorevm.Enable, 0);  // stays closed until the Settings dialog opens the gate
  g_autorevm.Enable = 1;
  // The stored value ends in a line feed, which must not spoil the number: the load still reads 1.
  WriteSettingText("AutoCntRevMEnable", "1\n");
  LoadSettings();
  EXPECT_EQ(g_autorevm.Enable, 1);
}

// A key that is present but unreadable differs from a missing one: PingTOut=abc gives 0, not the
// default 10, and the broken port gives 0, not 10022. The lines before the proper [Default] header
// must not stop the loader from finding that section.
TEST_F(SettingsTest, BadFileLoadsWithDefaultsAndCutAddresses) {
  fs::create_directories(ConfigFolderPath());
  // The system's reader takes a leading FF FE as the mark of a UTF-16 file: there the
  // garbage starts on the second line.
  std::ofstream(SettingsFilePath(), std::ios::binary)
      << (kSystemProfile ? "garbage\n" : "") << "\xff\xfe garbage\n=\n[[[\nPingTOut=abc\n[Default\n[Default]\nPingTOut=abc\nQueryServerPort=\xc3\x28\n"
      << "AutoRevMirrorIP=" << std::string(400, '9') << "\nAutoCntingIP=10.0.0.1\xff\xfe\n";
  // The stream above is a temporary that closes at the end of its statement, so the load finds the
  // complete file.
  LoadSettings();
  EXPECT_EQ(g_settings.pingTimeoutSeconds, 0);  // non-numeric reads as 0
  EXPECT_EQ(g_settings.queryServerPort, 0);
  // The 400 nines are cut twice: to 255 characters in the settings text, then to 15 in the address
  // field.
  EXPECT_EQ(g_settings.AutoRevMirrorIpText().size(), 255u);
  EXPECT_EQ(IpFieldText(g_autorevm.RevMirrorIP), std::string(15, '9'));
  // The file has no key for TargetIP; it follows the reverse mirror address.
  EXPECT_EQ(IpFieldText(g_autorevm.TargetIP), std::string(15, '9'));
  // Bytes are kept as they are by the own reader; the system's decodes the ANSI code page.
  if (kSystemProfile)
    EXPECT_EQ(IpFieldText(g_autorevm.CntingIP).substr(0, 8), "10.0.0.1");
  else
    EXPECT_EQ(IpFieldText(g_autorevm.CntingIP), "10.0.0.1\xff\xfe");
  EXPECT_EQ(g_settings.mirrorMode, kMirrorViaCast);
}

// One long sequence in which values, keys and the restart count build up from step to step, so a
// step moved or added changes the later expectations.
TEST_F(SettingsTest, WritersSetValuesWriteKeysAndRestartTheStream) {
  RecordingSession session;
  LoadSettings();

  SetTransmitAudio(0, &session);
  EXPECT_EQ(g_settings.transmitAudio, 0);
  EXPECT_EQ(Key("CfgTransmitAudio"), "0");
  EXPECT_EQ(session.restarts, 1);

  SetLowLatencyMouse(0, &session);
  EXPECT_EQ(Key("CfgMouseAcc"), "0");
  EXPECT_EQ(g_settings.drawCursorAtStart, 1);
  // sendCursor starts at -1, so 0 proves that the session was told to stop sending the cursor.
  EXPECT_EQ(session.sendCursor, 0);
  EXPECT_EQ(session.restarts, 2);

  ChooseOpenH264(1, &session);
  EXPECT_EQ(g_settings.encoderKind, kEncoderOpenH264);
  EXPECT_EQ(Key("CfgEncodeAlgorithm_X264"), "0");
  EXPECT_EQ(Key("CfgEncodeAlgorithm_OPENH264"), "1");
  EXPECT_EQ(Key("CfgEncodeAlgorithm_HWMFT"), "0");
  // Switching off an encoder selects another: OpenH264 gives way to hardware MFT, hardware MFT to
  // x264, and x264 to OpenH264. A null session is allowed; the value and the keys change all the
  // same.
  ChooseOpenH264(0, nullptr);  // off branch: hardware MFT
  EXPECT_EQ(g_settings.encoderKind, kEncoderHwMft);
  EXPECT_EQ(Key("CfgEncodeAlgorithm_HWMFT"), "1");
  ChooseHwMft(0, nullptr);
  EXPECT_EQ(g_settings.encoderKind, kEncoderX264);
  EXPECT_EQ(Key("CfgEncodeAlgorithm_X264"), "1");
  ChooseX264(0, nullptr);
  EXPECT_EQ(g_settings.encoderKind, kEncoderOpenH264);
  ChooseX264(1, &session);
  EXPECT_EQ(g_settings.encoderKind, kEncoderX264);
  EXPECT_EQ(Key("CfgEncodeAlgorithm_OPENH264"), "0");
  // Two restarts from the audio and mouse setters, plus two from the encoder calls that got a
  // session; the three calls with null add none.
  EXPECT_EQ(session.restarts, 4);

  SetHwAcceleration(0, &session);
  EXPECT_EQ(g_settings.hwAccelerationByte, 0);
  EXPECT_EQ(Key("CfgEncodeAlgorithm_HWACC"), "0");

  QueueEventPoster mainDialog;
  g_exitOnClose = 1;
  // StoreMirrorMode takes no mode, so the one to store is put into g_settings first. g_exitOnClose
  // starts at 1 to show that the call clears it.
  g_settings.mirrorMode = kMirrorViaPin8;
  StoreMirrorMode(&mainDialog);
  EXPECT_EQ(Key("CfgMirrorMode_ViaPin8"), "1");
  EXPECT_EQ(Key("CfgMirrorMode_ViaPin"), "0");
  EXPECT_EQ(Key("CfgMirrorMode_ViaCast"), "0");
  EXPECT_EQ(g_exitOnClose, 0);
  EXPECT_EQ(mainDialog.Drain(), (std::vector<PostedEvent>{{WM_CLOSE_MESSAGE, 0, 0}}));

  // Without a file the first three values would be 1 and the mode kMirrorViaCast, so these results
  // can't come from the defaults.
  LoadSettings();  // everything written reads back
  EXPECT_EQ(g_settings.transmitAudio, 0);
  EXPECT_EQ(g_settings.lowLatencyMouse, 0);
  EXPECT_EQ(g_settings.hwAcceleration, 0);
  EXPECT_EQ(g_settings.mirrorMode, kMirrorViaPin8);
  EXPECT_EQ(g_settings.encoderKind, kEncoderX264);
}

// No LoadSettings runs between the write and the second call: a written password counts at once.
TEST_F(SettingsTest, DefaultManagerPasswordIsASetting) {
  EXPECT_EQ(DefaultManagerPassword(), "88888888");
  WriteSettingText("DefaultManagerPwd", "s3cret");
  EXPECT_EQ(DefaultManagerPassword(), "s3cret");
}
