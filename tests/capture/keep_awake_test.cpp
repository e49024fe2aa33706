// The priority raise of a mirroring run: it reaches the threads that were already
// running; by an ordinary user who may not lower the nice value, the refusal is traced
// once, and the run goes on at the priority it had.
#include "capture/keep_awake.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <atomic>
#include <string>
#include <thread>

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

constexpr int kRaisedNice = -5;

// In a child process: exit code 0 when a thread started before the raise, the caller and
// a thread started after it all run at the raised nice value.
int EveryThreadIsRaised() {
  std::atomic<long> earlier{0};
  std::atomic<bool> done{false};
  std::thread running([&] {
    earlier = syscall(SYS_gettid);
    while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (earlier.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const KeepAwakeResult result = KeepSystemAwakeAndRaisePriority();
  const int earlierNice = getpriority(PRIO_PROCESS, static_cast<id_t>(earlier.load()));
  int laterNice = 0;
  std::thread later([&] { laterNice = getpriority(PRIO_PROCESS, 0); });
  later.join();
  done = true;
  running.join();
  return result.priorityRaised && earlierNice == kRaisedNice && getpriority(PRIO_PROCESS, 0) == kRaisedNice &&
                 laterNice == kRaisedNice
             ? 0
             : 1;
}

TEST(KeepAwake, ThreadsAlreadyRunningAreRaisedToo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the right to lower the nice value";
  if (getpriority(PRIO_PROCESS, 0) <= kRaisedNice) GTEST_SKIP() << "already at a raised priority";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(EveryThreadIsRaised());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(KeepAwake, ARefusedPriorityRaiseIsTracedOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become an ordinary user";
  if (getpriority(PRIO_PROCESS, 0) <= kRaisedNice) GTEST_SKIP() << "already at a raised priority";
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
