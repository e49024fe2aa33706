#pragma once
// A fresh settings folder for one test (the local application-data folder of
// AppDataSandbox), with the given settings file.
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/settings_store.h"
#include "tests/support/app_data_sandbox.h"

namespace castora::test {

class TempSettings {
 public:
  explicit TempSettings(const std::string& iniBody) {
    std::filesystem::create_directories(ConfigFolderPath());
    std::ofstream(SettingsFilePath()) << "[Default]\n" << iniBody;
  }
  const std::string& Dir() const { return sandbox_.Folder(); }

 private:
  testing::AppDataSandbox sandbox_;
};

// Settings file bodies for the three mirror modes.
inline std::string ModeIni(int mode) {
  return std::string("CfgMirrorMode_ViaPin=") + (mode == 0 ? "1" : "0") + "\nCfgMirrorMode_ViaPin8=" +
         (mode == 1 ? "1" : "0") + "\nCfgMirrorMode_ViaCast=" + (mode == 2 ? "1" : "0") + "\n";
}

}  // namespace castora::test
