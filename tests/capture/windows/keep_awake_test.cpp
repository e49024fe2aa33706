// The keep-awake request of a mirroring run under Wine: the process runs at the
// above-normal priority class afterwards and the system-required state is held.
#include "capture/keep_awake.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace castora {
namespace {

TEST(KeepAwake, RaisesThePriorityClassAndHoldsTheSystemAwake) {
  ASSERT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  const KeepAwakeResult first = KeepSystemAwakeAndRaisePriority();
  EXPECT_TRUE(first.sleepInhibited);
  EXPECT_TRUE(first.priorityRaised);
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(ABOVE_NORMAL_PRIORITY_CLASS));
  // The state now held is what the request set; asking again (and putting it back)
  // shows it.
  const EXECUTION_STATE held = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  EXPECT_EQ(held & (ES_CONTINUOUS | ES_SYSTEM_REQUIRED), static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
  // A second run changes nothing and reports the same.
  const KeepAwakeResult second = KeepSystemAwakeAndRaisePriority();
  EXPECT_EQ(second.sleepInhibited, first.sleepInhibited);
  EXPECT_EQ(second.priorityRaised, first.priorityRaised);
}

}  // namespace
}  // namespace castora
