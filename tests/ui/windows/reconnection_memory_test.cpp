// castora.exe in Cast mode with the automatic connection against a receiver emulator that
// drops every connection after a few video frames (run_against_emulator.sh starts it so):
// the program connects, mirrors, loses the receiver and connects again, cycle after cycle.
// Its private bytes, read through the system's process memory counters after each run
// ends, must level off: what a connection creates (capture back end, encoder, sockets,
// threads) is given back when it ends.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/win/debug_monitor.h"
#include "tests/ui/windows/castora_program.h"

namespace castora {
namespace {

constexpr DWORD kConnectWaitMs = 40000;  // the search, then the idle check's 2 s ticks
constexpr DWORD kCycleWaitMs = 60000;
// Private bytes after a run swing by tens of MB from one cycle to the next (what the heap
// keeps of the run's freed buffers), so the check compares floors: the lowest value of
// the early cycles with the lowest of the late ones. A leak raises the floor.
constexpr int kCycles = 14;
constexpr int kEarlyFirst = 3, kEarlyLast = 7;  // the first two runs fill the caches
constexpr int kLateFirst = 10, kLateLast = 14;
// Measured under Wine (1280 x 720 desktop, with and without sound, 16 and 20 cycles): the
// floor moved by -6 to +2 MB between the windows, the values swung between 45 and 95 MB.
// A run's own buffers (converted frames, encoder, queues) are tens of MB, and the reported
// climb was about 4 MB a run; either left behind per run raises the floor by far more
// over the seven runs between the windows.
constexpr double kFloorGrowthBoundMb = 24.0;
constexpr const char* kRunEnded = "MDS_Stop_Transmitting";

struct Memory {
  double privateMb = -1;
  double workingSetMb = -1;
};

// Private bytes are the process's commit charge; Wine reports it as the page-file usage
// only (its private-usage field stays 0 for another process), Windows as both.
Memory MemoryOf(HANDLE process) {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
    return {};
  constexpr double kMb = 1024.0 * 1024.0;
  const SIZE_T commit = counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
  return {static_cast<double>(commit) / kMb, static_cast<double>(counters.WorkingSetSize) / kMb};
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(CastoraProgramReconnections, PrivateBytesLevelOffAcrossReceiverFailures) {
  test::DebugMonitor monitor;
  ASSERT_TRUE(monitor.Ready());
  // Cast mode with the automatic connection, with sound (its capture is made anew per run too).
  const std::string receiver = test::TestAdapterAddress();
  test::WriteCastoraSettings({{"CfgMirrorMode_ViaPin", "0"},
                              {"CfgMirrorMode_ViaPin8", "0"},
                              {"CfgMirrorMode_ViaCast", "1"},
                              {"CfgTransmitAudio", "1"},
                              {"AutoCntRevMEnable", "1"},
                              {"AutoRevMirrorIP", receiver},
                              {"AutoCntingIP", receiver}});
  test::CastoraProgram castora;
  ASSERT_TRUE(castora.Start());
  const DWORD id = castora.ProcessId();
  ASSERT_TRUE(monitor.WaitFor(id, "WM_EV_AVS_CONT", kConnectWaitMs)) << "no automatic connection";

  std::vector<double> privateMb;
  for (int cycle = 1; cycle <= kCycles; ++cycle) {
    DWORD waited = 0;
    while (Count(monitor.From(id), kRunEnded) < static_cast<size_t>(cycle) && waited < kCycleWaitMs) {
      Sleep(100);
      waited += 100;
    }
    ASSERT_GE(Count(monitor.From(id), kRunEnded), static_cast<size_t>(cycle))
        << "run " << cycle << " did not end; trace:\n" << monitor.From(id);
    const Memory memory = MemoryOf(castora.ProcessHandle());
    privateMb.push_back(memory.privateMb);
    std::printf("cycle %2d: private bytes %.1f MB, working set %.1f MB\n", cycle, memory.privateMb,
                memory.workingSetMb);
    std::fflush(stdout);
  }
  ASSERT_GT(privateMb.front(), 0.0) << "no process memory counters";
  const auto floorOf = [&](int first, int last) {
    return *std::min_element(privateMb.begin() + (first - 1), privateMb.begin() + last);
  };
  const double growth = floorOf(kLateFirst, kLateLast) - floorOf(kEarlyFirst, kEarlyLast);
  EXPECT_LT(growth, kFloorGrowthBoundMb) << "the floor of the private bytes rose " << growth << " MB";

  const HWND dialog = castora.WaitMainDialog(0);
  ASSERT_NE(dialog, nullptr);
  PostMessageW(dialog, WM_CLOSE, 0, 0);
  castora.WaitExit(30000);  // else ended by the program object
}

}  // namespace
}  // namespace castora
