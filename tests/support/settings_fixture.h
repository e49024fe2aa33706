/*
 * Resets the process-wide settings state before each test and gives the test helpers to write the
 * settings file and read single keys back. The sandbox is a member, so it exists before SetUp and
 * until after TearDown, and the paths lead into it all that time. RecordingSession stands in for a
 * running session and records what the settings writers ask of it.
 */
#pragma once
// A private settings folder (see AppDataSandbox), fresh process-wide values and
// captured trace lines for every test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/openh264_library.h"
#include "platform/trace.h"
#include "shell/ini_file.h"  // for the tests that read the file with the own reader
#include "shell/private_profile.h"
#include "shell/process_state.h"
#include "shell/settings_store.h"
#include "shell/settings_values.h"
#include "tests/support/app_data_sandbox.h"

namespace castora::testing {

class RecordingSession : public SessionSettingsHook {
 public:
  void SetResolutionChanged() override { ++restarts; }
  void SetSendCursor(bool on) override { sendCursor = on ? 1 : 0; }
  int restarts = 0;
  // -1 means that SetSendCursor was not called.
  int sendCursor = -1;
};

class SettingsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    g_settings.ResetToInitial();
    SetOpenH264LibraryPath(kInstalledOpenH264Library);
    SetTraceSink([this](std::string_view l) { traces_ += std::string(l); });
  }
  void TearDown() override {
    // The sink holds a pointer to this fixture, so it must go before the fixture is destroyed.
    SetTraceSink({});
    SetOpenH264LibraryPath(kInstalledOpenH264Library);
  }
  // Replaces the whole file; the map writes each key once, in sorted order.
  void WriteFile(const std::map<std::string, std::string>& keys) {
    std::filesystem::create_directories(ConfigFolderPath());
    std::ofstream out(SettingsFilePath());
    out << "[Default]\n";
    for (auto& [k, v] : keys) out << k << "=" << v << "\n";
  }
  // The fallback text tells a missing key from an empty value.
  std::string Key(const char* key) { return profile::ReadString(SettingsFilePath(), "Default", key, "<missing>", 1000); }
  bool FileExists() { return std::filesystem::exists(SettingsFilePath()); }

  AppDataSandbox appData_;
  std::string traces_;
};

}  // namespace castora::testing
