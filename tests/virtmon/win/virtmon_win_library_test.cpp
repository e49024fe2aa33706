// virtmon.dll through its six exports under Wine, where the kernel driver's control
// device does not exist: the device cannot be created and says so in the log beside the
// executable; null handles and arguments are refused.
#include <windows.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "capture/virtual_monitor_api.h"
#include "virtmon/virtmon.h"

namespace castora {
namespace {

static_assert(sizeof(VirtmonSurface) == 24, "a full pointer: the 64-bit description is 24 bytes");

std::string LogText() {
  wchar_t exe[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring path(exe, n);
  path = path.substr(0, path.rfind(L'\\') + 1) + L"vMonitorlog.log";
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The failed creation runs the close steps, whose plug-out on the handle that never
// opened fails and is logged too.
TEST(VirtmonDllTest, WithoutTheDriverNoDeviceIsCreatedAndTheLogSaysWhy) {
  const size_t before = LogText().size();
  EXPECT_EQ(CreateUsbDevice(), nullptr);
  const std::string added = LogText().substr(before);
  // "驱动可能没安装" in code page 936.
  const std::regex lines(
      "\\[\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}\\] \\[CUsbDevice::OpenUsbDevice\\] CreateFile err=[1-9]\\d* "
      "UsbDevice\xc7\xfd\xb6\xaf\xbf\xc9\xc4\xdc\xc3\xbb\xb0\xb2\xd7\xb0\r\n"
      "\\[[-:\\d ]{18}\\] \\[CUsbDevice::PlugOut\\] DeviceIoControl err=6\r\n");
  EXPECT_TRUE(std::regex_match(added, lines)) << added;
}

// The program's binding of the four functions it calls reaches the DLL.
TEST(VirtmonDllTest, TheProgramsBindingCallsTheDll) {
  const VirtualMonitorApi& api = VirtmonLibraryApi();
  EXPECT_EQ(api.createUsbDevice(), nullptr);
  EXPECT_EQ(api.plugInMonitor(nullptr), VIRTMON_BAD_ARGUMENT);
  EXPECT_EQ(api.plugOutMonitor(nullptr), VIRTMON_BAD_ARGUMENT);
  EXPECT_EQ(api.destroyUsbDevice(nullptr), VIRTMON_BAD_ARGUMENT);
}

TEST(VirtmonDllTest, NullHandlesAndArgumentsAreRefused) {
  VirtmonSurface surface{};
  EXPECT_EQ(DestroyUsbDevice(nullptr), VIRTMON_BAD_ARGUMENT);
  EXPECT_EQ(PlugInMonitor(nullptr), VIRTMON_BAD_ARGUMENT);
  EXPECT_EQ(PlugOutMonitor(nullptr), VIRTMON_BAD_ARGUMENT);
  EXPECT_EQ(WaitforMonitorImage(nullptr, &surface), VIRTMON_BAD_ARGUMENT);
  EXPECT_EQ(CancelWaitMonitorImage(nullptr), VIRTMON_BAD_ARGUMENT);
}

}  // namespace
}  // namespace castora
