#include "thermal/kept_state.hpp"

#include <algorithm>
#include <cstring>

#include "runtime/large_pages.hpp"

namespace tna {

namespace {
// The kept states, newest first. Kept states are static objects: they enter
// when first used and leave when the program ends.
constinit KeptBase* kept_head = nullptr;

// The idle blocks of kept memory. A few dozen arrays are kept at most (each
// solution's node arrays, the store copy); past kMaxIdle the smallest idle
// block goes back to the heap. Static storage that is never destroyed: kept
// arrays of static states give their blocks back when the program ends.
struct IdleBlock {
  void* block;
  std::size_t bytes;
};
constexpr int kMaxIdle = 64;
constinit IdleBlock idle[kMaxIdle] = {};
constinit int idle_count = 0;

void drop(int k) {
  give_block(idle[k].block, idle[k].bytes);
  idle[k] = idle[--idle_count];
}
}  // namespace

namespace kept_memory {

void* take(std::size_t bytes, std::size_t& capacity) {
  // The smallest idle block that fits and wastes no more than the request
  // itself (or a large page): a small array never holds on to the block a
  // large one will ask for again.
  int best = -1;
  for (int k = 0; k < idle_count; ++k) {
    const bool fits = idle[k].bytes >= bytes && idle[k].bytes - bytes <= std::max(bytes, kLargePage);
    if (fits && (best < 0 || idle[k].bytes < idle[best].bytes)) best = k;
  }
  if (best >= 0) {
    void* block = idle[best].block;
    capacity = idle[best].bytes;
    idle[best] = idle[--idle_count];
    return block;
  }
  return take_block(bytes, capacity);
}

void give(void* block, std::size_t capacity) noexcept {
  if (idle_count == kMaxIdle) {
    int smallest = 0;
    for (int k = 1; k < idle_count; ++k)
      if (idle[k].bytes < idle[smallest].bytes) smallest = k;
    if (idle[smallest].bytes >= capacity) {
      give_block(block, capacity);
      return;
    }
    drop(smallest);
  }
  idle[idle_count++] = {block, capacity};
}

std::size_t idle_bytes() {
  std::size_t n = 0;
  for (int k = 0; k < idle_count; ++k) n += idle[k].bytes;
  return n;
}

void release_idle() {
  while (idle_count > 0) drop(idle_count - 1);
}

void fill_idle_for_tests(unsigned char byte) {
  for (int k = 0; k < idle_count; ++k) std::memset(idle[k].block, byte, idle[k].bytes);
}

}  // namespace kept_memory

KeptBase::KeptBase() : next_(kept_head) { kept_head = this; }

KeptBase::~KeptBase() {
  for (KeptBase** p = &kept_head; *p != nullptr; p = &(*p)->next_) {
    if (*p == this) {
      *p = next_;
      return;
    }
  }
}

void release_kept_state() {
  for (KeptBase* k = kept_head; k != nullptr; k = k->next_)
    if (!k->lent) k->let_go();
}

}  // namespace tna
