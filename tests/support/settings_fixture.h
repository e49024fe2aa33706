#pragma once
// A private settings folder (XDG_DATA_HOME in a fresh temporary folder), fresh
// process-wide values and captured trace lines for every test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/openh264_library.h"
#include "platform/trace.h"
#include "shell/ini_file.h"
#include "shell/process_state.h"
#include "shell/settings_store.h"
#include "shell/settings_values.h"

namespace castora::testing {

class RecordingSession : public SessionSettingsHook {
 public:
  void SetResolutionChanged() override { ++restarts; }
  void SetSendCursor(bool on) override { sendCursor = on ? 1 : 0; }
  int restarts = 0;
  int sendCursor = -1;
};

class SettingsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = getenv("CASTORA_TEST_TMP");
    std::string tmpl = std::string(base ? base : "/tmp") + "/settings-XXXXXX";
    dir_ = mkdtemp(tmpl.data());
    setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    ResetProcessState();
    g_settings.ResetToInitial();
    SetOpenH264LibraryPath("libopenh264.so.7");
    SetTraceSink([this](std::string_view l) { traces_ += std::string(l); });
  }
  void TearDown() override {
    SetTraceSink({});
    SetOpenH264LibraryPath("libopenh264.so.7");
    std::filesystem::remove_all(dir_);
  }
  void WriteFile(const std::map<std::string, std::string>& keys) {
    std::filesystem::create_directories(ConfigFolderPath());
    std::ofstream out(SettingsFilePath());
    out << "[Default]\n";
    for (auto& [k, v] : keys) out << k << "=" << v << "\n";
  }
  std::string Key(const char* key) { return ini::GetString(SettingsFilePath(), "Default", key, "<missing>", 1000); }
  bool FileExists() { return std::filesystem::exists(SettingsFilePath()); }

  std::string dir_;
  std::string traces_;
};

}  // namespace castora::testing
