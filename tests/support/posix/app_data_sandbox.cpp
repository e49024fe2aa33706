/*
 * Creates a unique temporary folder, points XDG_DATA_HOME at a path inside it for the whole
 * process, and deletes the tree at the end.
 */
#include "tests/support/app_data_sandbox.h"

#include <stdlib.h>

#include <filesystem>

namespace castora::testing {

const char* const kInstalledOpenH264Library = "libopenh264.so.7";

AppDataSandbox::AppDataSandbox() {
  const char* base = getenv("CASTORA_TEST_TMP");
  std::string pattern = std::string(base ? base : "/tmp") + "/settings-XXXXXX";
  // mkdtemp fills in the X characters in place, so pattern then holds the real name. On failure
  // root_ stays empty and the destructor deletes nothing.
  root_ = mkdtemp(pattern.data()) ? pattern : std::string();
  folder_ = root_ + "/data";
  setenv("XDG_DATA_HOME", folder_.c_str(), 1);
}

AppDataSandbox::~AppDataSandbox() {
  std::error_code ignored;
  if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
}

}  // namespace castora::testing
