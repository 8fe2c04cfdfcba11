// What a solution keeps between its calls, so that a later call on the same
// model (the next cycle of SOLCYC, the final transient after it) starts
// without taking, clearing and first-touching its memory again.
//
//   KeptLease<CoreArrays> lease(kept_for<Core, CoreArrays>());  // one call at a time
//   double* q = lease->q.take(n);          // contents as the last call left them
//
// KeptArray takes its elements from the heap only when the count asked for
// changed and never clears them: every element is written before it is read.
// A lease lends the kept state to one call; a call made while another holds it
// (a solution called from the blocks of a running one) gets a fresh state of
// its own, released when it returns. release_kept_state() lets every kept
// state go (tests, measurements); what is lent at that moment stays.
#pragma once

#include <cstddef>
#include <memory>

#include "runtime/array.hpp"

namespace tna {

template <class T>
class KeptArray {
 public:
  // n elements (at least one is held), as the last user left them when n is
  // the count of the last call, else not set.
  T* take(std::size_t n) {
    if (!data_ || n != size_) {
      data_ = std::make_unique_for_overwrite<T[]>(n == 0 ? 1 : n);
      size_ = n;
    }
    return data_.get();
  }
  T* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t k) const { return data_[k]; }
  // The elements as a 1-based view.
  Vec<T> vec() const { return Vec<T>(data_.get(), static_cast<std::int64_t>(size_)); }
  void release() {
    data_.reset();
    size_ = 0;
  }

 private:
  std::unique_ptr<T[]> data_;
  std::size_t size_ = 0;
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

// Every kept state that is not lent lets go of its memory.
void release_kept_state();

}  // namespace tna
