#pragma once
// What the pipeline benchmark reads of its own process: the heap allocations made so
// far (every allocation of the process, all libraries included), the CPU time used and
// the peak resident memory, and the CPU time of the calling thread.
#include <cstdint>

namespace castora::bench {

uint64_t AllocationsSoFar();
double CpuSeconds();
double ThreadCpuSeconds();
double PeakMemoryMb();

}  // namespace castora::bench
