/*
 * Counts every global allocation of the process: each form of operator new goes to take, which
 * allocates with malloc (or aligned_alloc for alignments above max_align_t), counts the call and
 * adds the block's usable size to the bytes held, raising the peak when exceeded. Each operator
 * delete goes to give, which subtracts that same usable size and frees. heap_counters returns a
 * copy of the one unsynchronised counter set, and reset_peak restarts the peak from the bytes held
 * now.
 */
#include "bench/scaling/counting_allocator.hpp"

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace tna::bench {

namespace {

// One thread: the solvers run single-threaded in the driver.
HeapCounters counters;

void* take(std::size_t size, std::size_t align) {
  // A zero-byte request still takes one byte, so that malloc returns a real block rather than a
  // possible null, which would be reported as bad_alloc.
  if (size == 0) size = 1;
  void* p = align <= alignof(std::max_align_t) ? std::malloc(size)
                                               : std::aligned_alloc(align, (size + align - 1) / align * align);
  if (p == nullptr) throw std::bad_alloc();
  ++counters.allocations;
  // The usable size, not the requested one, is counted, so that give subtracts exactly what was
  // added for the same pointer.
  counters.bytes += static_cast<std::int64_t>(malloc_usable_size(p));
  if (counters.bytes > counters.peak) counters.peak = counters.bytes;
  return p;
}

void give(void* p) noexcept {
  if (p == nullptr) return;
  counters.bytes -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

HeapCounters heap_counters() { return counters; }
void reset_peak() { counters.peak = counters.bytes; }

}  // namespace tna::bench

void* operator new(std::size_t size) { return tna::bench::take(size, 0); }
void* operator new[](std::size_t size) { return tna::bench::take(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return tna::bench::take(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) {
  return tna::bench::take(size, static_cast<std::size_t>(a));
}
// The nothrow forms turn the bad_alloc from take into a null return.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return tna::bench::take(size, 0);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return tna::bench::take(size, 0);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { tna::bench::give(p); }
void operator delete[](void* p) noexcept { tna::bench::give(p); }
// The sized deletes ignore the size passed in; give reads the usable size from the pointer, as it
// does for every other delete.
void operator delete(void* p, std::size_t) noexcept { tna::bench::give(p); }
void operator delete[](void* p, std::size_t) noexcept { tna::bench::give(p); }
void operator delete(void* p, std::align_val_t) noexcept { tna::bench::give(p); }
void operator delete[](void* p, std::align_val_t) noexcept { tna::bench::give(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { tna::bench::give(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { tna::bench::give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { tna::bench::give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { tna::bench::give(p); }
