// The priority raise of a mirroring run, by an ordinary user who may not lower the nice
// value: the refusal is traced once, and the run goes on at the priority it had.
#include "capture/keep_awake.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/trace.h"

namespace castora {
namespace {

constexpr uid_t kNobody = 65534;

// In a child process that has given up root (the right to raise its priority): exit
// code 0 when the refusal was traced exactly once and reported, 1 otherwise.
int RefusedRaiseIsTracedOnce() {
  if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return 2;
  std::string traces;
  SetTraceSink([&](std::string_view line) { traces += line; });
  const KeepAwakeResult first = KeepSystemAwakeAndRaisePriority();
  const KeepAwakeResult second = KeepSystemAwakeAndRaisePriority();
  size_t lines = 0;
  for (size_t at = traces.find("KeepAwake: priority not raised"); at != std::string::npos;
       at = traces.find("KeepAwake: priority not raised", at + 1))
    ++lines;
  const bool tracedOnce = lines == 1 && traces.find("Permission denied") != std::string::npos;
  return !first.priorityRaised && !second.priorityRaised && tracedOnce ? 0 : 1;
}

TEST(KeepAwake, ARefusedPriorityRaiseIsTracedOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become an ordinary user";
  if (getpriority(PRIO_PROCESS, 0) <= -5) GTEST_SKIP() << "already at a raised priority";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(RefusedRaiseIsTracedOnce());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace castora
