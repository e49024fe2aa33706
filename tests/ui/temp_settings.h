#pragma once
// A fresh settings folder ($XDG_DATA_HOME) for one test, with the given settings file.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace castora::test {

class TempSettings {
 public:
  explicit TempSettings(const std::string& iniBody) {
    const char* base = std::getenv("CASTORA_TEST_TMP");
    std::string pattern = std::string(base ? base : "/tmp") + "/ui-settings.XXXXXX";
    dir_ = mkdtemp(pattern.data());
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    std::filesystem::create_directories(dir_ + "/Orvane");
    std::ofstream(dir_ + "/Orvane/quarvocfg.ini") << "[Default]\n" << iniBody;
  }
  ~TempSettings() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
};

// Settings file bodies for the three mirror modes.
inline std::string ModeIni(int mode) {
  return std::string("CfgMirrorMode_ViaPin=") + (mode == 0 ? "1" : "0") + "\nCfgMirrorMode_ViaPin8=" +
         (mode == 1 ? "1" : "0") + "\nCfgMirrorMode_ViaCast=" + (mode == 2 ? "1" : "0") + "\n";
}

}  // namespace castora::test
