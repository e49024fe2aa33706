/*
 * Uses the real local application-data folder and clears only the program's configuration folder
 * in it, when the sandbox is made and when it ends.
 */
#include "tests/support/app_data_sandbox.h"

#include <filesystem>

#include "platform/app_data.h"
#include "shell/settings_store.h"

namespace castora::testing {

const char* const kInstalledOpenH264Library = "libopenh264.dll";

namespace {
// The error_code overload reports a failure without throwing, which matters as the destructor
// calls this too.
void RemoveConfigFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::u8path(ConfigFolderPath()), ignored);
}
}  // namespace

AppDataSandbox::AppDataSandbox() : folder_(LocalAppDataFolder()) { RemoveConfigFolder(); }

AppDataSandbox::~AppDataSandbox() { RemoveConfigFolder(); }

}  // namespace castora::testing
