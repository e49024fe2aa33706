// How Castora's own virtual device is recognised on the sound server, and when one is
// taken for a leftover of a Castora that has ended.
#include "audio/pulse/own_virtual_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "audio/pulse/owner_identity.h"
#include "child_process.h"

namespace castora {
namespace {

// Zero is the answer for each name that does not parse whole: the prefix must stand at the very
// start, and plain decimal digits must fill the rest. The ten-digit row is refused although
// 1234567890 fits a 32-bit pid_t, so the bound is on the digit count, not on overflow.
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
  // A round trip ties the builder to the parser: a change of prefix or number format in only one
  // of them fails here.
  EXPECT_EQ(OwnerOfVirtualDevice(OwnVirtualDeviceName(getpid())), getpid());
}

TEST(OwnVirtualDevice, PlainNamesAreTheServersOwnCharacters) {
  EXPECT_TRUE(IsPlainDeviceName("alsa_output.pci-0000_00_1f.3.analog-stereo"));
  // Quotes, backslash, '=' and white space have a meaning of their own in module argument text
  // such as NullSink builds, so a name holding one is not plain. The empty name is refused as
  // well.
  for (const char* name : {"", "a b", "a'b", "a\"b", "a=b", "a\\b", "a\nb"}) {
    EXPECT_FALSE(IsPlainDeviceName(name)) << name;
  }
}

TEST(OwnerIdentity, ThisProcessIsFullyIdentifiedAndTheTextReadsBack) {
  const ProcessIdentity self = ThisProcessIdentity();
  EXPECT_EQ(self.pid, getpid());
  // Zero stands for "unknown" in startTicks and pidNamespace. An identity with either unknown can
  // at best be NotProvable, so this process must know both of its own.
  EXPECT_NE(self.startTicks, 0u);
  EXPECT_NE(self.pidNamespace, 0u);
  EXPECT_EQ(self.bootId.size(), 36u);
  ProcessIdentity read;
  ASSERT_TRUE(ParseProcessIdentity(FormatProcessIdentity(self), &read));
  EXPECT_EQ(read, self);
  // The text has four fields parted by slashes, the process id first. The id must be real, while
  // the two numbers after it may be 0 and the last field may be empty.
  EXPECT_TRUE(ParseProcessIdentity("7/0/0/", &read)) << "what the system hides stays unknown";
  // Refused are a wrong number of fields, an id that is zero, signed or zero-padded, a number too
  // large for 64 bits, and a last field with capitals, blanks or quotes. The final text fails on
  // length: its last field has 37 characters, one more than a full boot id.
  for (const char* text : {"", "7", "7/1/2", "7/1/2/ab/c", "0/1/2/ab", "-7/1/2/ab", "07/1/2/ab", "7/x/2/ab",
                           "7/1/2/AB", "7/1/2/a b", "7/1/2/a\"b", "7/1/99999999999999999999999/ab",
                           "7/1/2/0123456789abcdef0123456789abcdef01234"}) {
    EXPECT_FALSE(ParseProcessIdentity(text, &read)) << text;
  }
}

using test::Changed;

// Three children give the three states a process id can be in: in use, held by a zombie, and free
// again. The zombie is the subtle one, since its id still exists in the system although the
// process has ended.
TEST(OwnerIdentity, AnOwnerHasEndedOnlyWhenThatVeryProcessIsProvablyGoneHere) {
  test::ChildProcess running;
  test::ChildProcess zombie;
  test::ChildProcess ended;
  ASSERT_GT(running.Identity().pid, 0);
  ASSERT_GT(zombie.Identity().pid, 0);
  ASSERT_GT(ended.Identity().pid, 0);
  zombie.End();
  ended.End();
  ended.Reap();
  const ProcessIdentity self = ThisProcessIdentity();
  // An id alone proves nothing, because ids are reused. The same id with another start time means
  // the owner has gone, even when the id is now ours. With another namespace or boot, or with a
  // field unknown, the id cannot be looked up here with any meaning, so neither a free nor a taken
  // id settles the matter.
  const struct {
    const char* what;
    ProcessIdentity owner;
    OwnerLiveness liveness;
  } cases[] = {
      {"this process", self, OwnerLiveness::Running},
      {"a running process", running.Identity(), OwnerLiveness::Running},
      {"a process that has ended", ended.Identity(), OwnerLiveness::Ended},
      {"a process that ended and is not yet reaped", zombie.Identity(), OwnerLiveness::Ended},
      {"its id now taken by another process", Changed(running.Identity(), [](ProcessIdentity& i) { ++i.startTicks; }),
       OwnerLiveness::Ended},
      {"its id now ours", Changed(self, [](ProcessIdentity& i) { --i.startTicks; }), OwnerLiveness::Ended},
      {"another pid namespace, its id free here",
       Changed(ended.Identity(), [](ProcessIdentity& i) { ++i.pidNamespace; }), OwnerLiveness::NotProvable},
      {"another pid namespace, its id taken here",
       Changed(running.Identity(), [](ProcessIdentity& i) { ++i.pidNamespace; }), OwnerLiveness::NotProvable},
      {"another boot or machine", Changed(ended.Identity(), [](ProcessIdentity& i) { i.bootId = "0-0"; }),
       OwnerLiveness::NotProvable},
      {"start time unknown", Changed(ended.Identity(), [](ProcessIdentity& i) { i.startTicks = 0; }),
       OwnerLiveness::NotProvable},
      {"pid namespace unknown", Changed(ended.Identity(), [](ProcessIdentity& i) { i.pidNamespace = 0; }),
       OwnerLiveness::NotProvable},
  };
  for (const auto& c : cases) EXPECT_EQ(LivenessOf(c.owner), c.liveness) << c.what;
}

TEST(OwnVirtualDevice, LeftoverWhenItsOwnerHasEndedOrHasNoConnectionWhereThatCannotBeProved) {
  test::ChildProcess running;
  test::ChildProcess ended;
  ASSERT_GT(running.Identity().pid, 0);
  ended.End();
  ended.Reap();
  auto deviceOf = [](const ProcessIdentity& owner) { return OwnVirtualDeviceName(owner.pid); };
  // Only the namespace differs, so this owner has the same process id, and therefore the same
  // device name, as the ended child. The owner text alone separates the two cases.
  const ProcessIdentity elsewhere = Changed(ended.Identity(), [](ProcessIdentity& i) { ++i.pidNamespace; });
  const std::string endedText = FormatProcessIdentity(ended.Identity());
  const std::string elsewhereText = FormatProcessIdentity(elsewhere);
  const std::string runningText = FormatProcessIdentity(running.Identity());
  const struct {
    const char* what;
    std::string name;
    std::string owner;
    // Owner texts of the clients the server still lists. They decide only where liveness cannot be
    // proved: an ended owner's device is a leftover even while its connection is listed, and a
    // running owner's is not even when none is.
    std::vector<std::string> connected;
    bool leftover;
  } cases[] = {
      {"owner ended", deviceOf(ended.Identity()), endedText, {}, true},
      {"owner ended, its connection not yet dropped by the server", deviceOf(ended.Identity()), endedText,
       {endedText}, true},
      {"owner running, no connection", deviceOf(running.Identity()), runningText, {}, false},
      {"owner in another pid namespace, connected", deviceOf(elsewhere), elsewhereText,
       {runningText, elsewhereText}, false},
      {"owner in another pid namespace, its connection gone", deviceOf(elsewhere), elsewhereText, {runningText},
       true},
      {"ours", OwnVirtualDeviceName(getpid()), FormatProcessIdentity(ThisProcessIdentity()), {}, false},
      {"name and owner disagree", OwnVirtualDeviceName(running.Identity().pid), endedText, {}, false},
      {"no owner noted", deviceOf(ended.Identity()), "", {}, false},
      {"not an own device's name", "speakers", endedText, {}, false},
  };
  // The name must carry the same process id as the owner text. In the row where they disagree, the
  // text names an ended process but the name a running one, and the device is left alone.
  for (const auto& c : cases) EXPECT_EQ(IsLeftoverVirtualDevice(c.name, c.owner, c.connected), c.leftover) << c.what;
}

}  // namespace
}  // namespace castora
