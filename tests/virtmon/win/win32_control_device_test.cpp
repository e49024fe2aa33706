// The real control device under Wine, where the kernel driver does not exist: it cannot
// be opened, and requests on it answer the bad handle without starting.
#include <windows.h>

#include <gtest/gtest.h>

#include "virtmon/win/win32_control_device.h"

namespace castora::virtmon {
namespace {

TEST(Win32ControlDeviceTest, AMissingDeviceCannotBeOpenedAndRequestsAnswerBadHandle) {
  Win32ControlDevice device(L"\\\\.\\A0F10F5A-8FC9-415C-A5BF-F0525823052B");
  EXPECT_NE(device.Open(), 0u);
  bool started = true;
  uint8_t record[40];
  EXPECT_EQ(device.Send(0x00222410, nullptr, 0), static_cast<uint32_t>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(device.SendOverlapped(0x00222408, record, sizeof record, &started),
            static_cast<uint32_t>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(started);
}

}  // namespace
}  // namespace castora::virtmon
