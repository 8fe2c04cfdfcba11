// Counting global allocator of the scaling driver: every operator new and
// delete of the process goes through it, so the driver can show that a time
// step allocates nothing and how much heap a model and a solution hold.
#pragma once

#include <cstdint>

namespace tna::bench {

struct HeapCounters {
  std::uint64_t allocations = 0;  // operator new calls so far
  std::int64_t bytes = 0;         // bytes held now
  std::int64_t peak = 0;          // most bytes held since the last reset_peak()
};

HeapCounters heap_counters();
// Starts a new peak from the bytes held now.
void reset_peak();

}  // namespace tna::bench
