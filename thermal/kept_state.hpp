// What a solution keeps between its calls, so that a later call on the same
// model (the next cycle of SOLCYC, the final transient after it) starts
// without taking, clearing and first-touching its memory again.
//
//   KeptLease<CoreArrays> lease(kept_for<Core, CoreArrays>());  // one call at a time
//   double* q = lease->q.take(n);          // contents as the last call left them
//
// KeptArray takes its elements from kept memory only when more are asked for
// than it holds and never clears them: every element is written before it is
// read. A lease lends the kept state to one call; a call made while another
// holds it (a solution called from the blocks of a running one) gets a fresh
// state of its own, released when it returns. release_kept_state() lets every
// kept state go (tests, measurements); what is lent at that moment stays.
//
// Kept memory: a block an array lets go of (its state let go, the array sized
// anew) is not given back to the system but waits, already touched, for the
// next array it fits. The first touch of a fresh page costs the process a
// page fault and the page's clearing, far more than a pass over it: a state
// let go and built again, or the next model of the same size, finds its
// memory ready. Single-threaded, as the solutions are.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "runtime/array.hpp"

namespace tna {

namespace kept_memory {
// A block of at least `bytes` (its size in `capacity`): the smallest idle one
// that fits with no more to spare than `bytes` or a large page, else a new
// one. Its contents are not set.
void* take(std::size_t bytes, std::size_t& capacity);
// Hands a block back for the next take().
void give(void* block, std::size_t capacity) noexcept;
// The bytes of the idle blocks.
std::size_t idle_bytes();
// Idle blocks go back to the heap.
void release_idle();
// Every idle byte set to `byte` (tests: a reader of what it did not write
// then sees it).
void fill_idle_for_tests(unsigned char byte);
}  // namespace kept_memory

template <class T>
class KeptArray {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);

 public:
  KeptArray() = default;
  KeptArray(KeptArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        bytes_(std::exchange(other.bytes_, 0)) {}
  KeptArray& operator=(KeptArray&& other) noexcept {
    if (this != &other) {
      release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
  }
  ~KeptArray() { release(); }

  // n elements (at least one is held), as the last user left them when n is
  // the count of the last call, else not set.
  T* take(std::size_t n) {
    const std::size_t want = n == 0 ? 1 : n;
    if (data_ == nullptr || want > bytes_ / sizeof(T)) {
      release();
      data_ = static_cast<T*>(kept_memory::take(want * sizeof(T), bytes_));
    }
    size_ = n;
    return data_;
  }
  T* data() const { return data_; }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t k) const { return data_[k]; }
  // The elements as a 1-based view.
  Vec<T> vec() const { return Vec<T>(data_, static_cast<std::int64_t>(size_)); }
  // The block goes back to kept memory.
  void release() {
    if (data_ != nullptr) kept_memory::give(data_, bytes_);
    data_ = nullptr;
    size_ = bytes_ = 0;
  }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t bytes_ = 0;  // the block's size
};

// The registry of kept states: each one lets go of its memory on request.
class KeptBase {
 public:
  KeptBase();
  virtual ~KeptBase();
  KeptBase(const KeptBase&) = delete;
  KeptBase& operator=(const KeptBase&) = delete;
  bool lent = false;

 protected:
  virtual void let_go() = 0;

 private:
  friend void release_kept_state();
  KeptBase* next_ = nullptr;
};

template <class State>
class Kept : public KeptBase {
 public:
  State state;

 protected:
  void let_go() override { state = State(); }
};

// The kept state of one owner (a type of its own, such as its core's class).
template <class Owner, class State>
Kept<State>& kept_for() {
  static Kept<State> keep;
  return keep;
}

// Lends a kept state to one call (or a fresh one when it is lent already).
template <class State>
class KeptLease {
 public:
  explicit KeptLease(Kept<State>& kept) {
    if (kept.lent) {
      own_ = std::make_unique<State>();
      state_ = own_.get();
    } else {
      kept.lent = true;
      kept_ = &kept;
      state_ = &kept.state;
    }
  }
  ~KeptLease() {
    if (kept_ != nullptr) kept_->lent = false;
  }
  KeptLease(const KeptLease&) = delete;
  KeptLease& operator=(const KeptLease&) = delete;

  State& operator*() const { return *state_; }
  State* operator->() const { return state_; }

 private:
  Kept<State>* kept_ = nullptr;
  std::unique_ptr<State> own_;
  State* state_ = nullptr;
};

// Every kept state that is not lent lets go of what it holds: it is built
// again at its next use, in the same memory (kept memory, above).
void release_kept_state();

}  // namespace tna
