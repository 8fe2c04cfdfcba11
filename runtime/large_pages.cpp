#include "runtime/large_pages.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace tna {

void* take_block(std::size_t bytes, std::size_t& capacity) {
  if (bytes < kLargeBlock) {
    capacity = bytes;
    return ::operator new(bytes);
  }
  // A mapping of its own, never touched before: no page of it is present, so
  // the kernel can give it large pages from the first touch on.
  capacity = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  const std::size_t span = capacity + kLargePage;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto at = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (at + kLargePage - 1) / kLargePage * kLargePage;
  if (aligned > at) munmap(mapped, aligned - at);
  if (aligned + capacity < at + span)
    munmap(reinterpret_cast<void*>(aligned + capacity), at + span - aligned - capacity);
  void* block = reinterpret_cast<void*>(aligned);
  (void)madvise(block, capacity, MADV_HUGEPAGE);  // advice only: refused where there are no such pages
  return block;
}

void give_block(void* block, std::size_t capacity) noexcept {
  if (capacity < kLargeBlock)
    ::operator delete(block);
  else
    munmap(block, capacity);
}

}  // namespace tna
