#pragma once
// A local application-data folder of the test's own: POSIX points XDG_DATA_HOME at a
// fresh temporary folder; Windows uses the Wine prefix's real folder (private to the
// test run) and removes the program's configuration folder before and after.
#include <string>

namespace castora::testing {

class AppDataSandbox {
 public:
  AppDataSandbox();
  ~AppDataSandbox();
  AppDataSandbox(const AppDataSandbox&) = delete;
  AppDataSandbox& operator=(const AppDataSandbox&) = delete;

  // What LocalAppDataFolder() answers while the sandbox exists.
  const std::string& Folder() const { return folder_; }

 private:
  std::string root_;    // removed at the end (POSIX)
  std::string folder_;
};

// The name under which the installed OpenH264 library loads on this platform.
extern const char* const kInstalledOpenH264Library;

}  // namespace castora::testing
