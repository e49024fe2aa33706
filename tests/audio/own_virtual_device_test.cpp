// How Castora's own virtual device is recognised on the sound server.
#include "audio/pulse/own_virtual_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace castora {
namespace {

TEST(OwnVirtualDevice, OwnerIsReadOnlyFromAWellFormedName) {
  const struct {
    const char* name;
    pid_t owner;
  } cases[] = {
      {"castora_virtual_4242", 4242},
      {"castora_virtual_1", 1},
      {"castora_virtual_", 0},
      {"castora_virtual_042", 0},         // no leading zeros in a process id
      {"castora_virtual_12a", 0},
      {"castora_virtual_-5", 0},
      {"castora_virtual_1234567890", 0},  // more digits than any process id
      {"virt_castora_virtual_7", 0},
      {"speakers", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(OwnerOfVirtualDevice(c.name), c.owner) << c.name;
  EXPECT_EQ(OwnerOfVirtualDevice(OwnVirtualDeviceName(getpid())), getpid());
}

TEST(OwnVirtualDevice, OnlyDevicesOfEndedOwnersAreLeftovers) {
  EXPECT_FALSE(IsLeftoverVirtualDevice(OwnVirtualDeviceName(getpid())));   // our own
  EXPECT_FALSE(IsLeftoverVirtualDevice(OwnVirtualDeviceName(getppid())));  // still running
  EXPECT_FALSE(IsLeftoverVirtualDevice("speakers"));
}

TEST(OwnVirtualDevice, PlainNamesAreTheServersOwnCharacters) {
  EXPECT_TRUE(IsPlainDeviceName("alsa_output.pci-0000_00_1f.3.analog-stereo"));
  for (const char* name : {"", "a b", "a'b", "a\"b", "a=b", "a\\b", "a\nb"}) {
    EXPECT_FALSE(IsPlainDeviceName(name)) << name;
  }
}

}  // namespace
}  // namespace castora
