// Unrecoverable errors, stop texts and the loop guard.
#pragma once

#include <cstdint>
#include <string_view>

namespace tna {

// Prints the unrecoverable-error banner naming the routine on unit 6, flushes
// unit 6 (it stays open: the close-down may still print) and ends the run
// through the close-down with exit status 1.
[[noreturn]] void ERROR(std::string_view routine);

// Ends the run on an internal consistency failure: "STOP " and the text on the
// error stream, then the close-down, exit status 1.
[[noreturn]] void stop_run(std::string_view stop_text);

// Every loop of the library is bounded: when a loop would start its
// 2,000,000,001st pass it is taken as runaway and ends in ERROR naming the routine.
inline constexpr std::int64_t kLoopGuardLimit = 2000000000;

class LoopGuard {
 public:
  // `routine` must outlive the guard (a literal); `limit` is for tests.
  explicit LoopGuard(std::string_view routine, std::int64_t limit = kLoopGuardLimit)
      : routine_(routine), limit_(limit) {}
  // Call at the start of every pass.
  void tick() {
    if (++passes_ > limit_) ERROR(routine_);
  }
  std::int64_t passes() const { return passes_; }

 private:
  std::string_view routine_;
  std::int64_t limit_;
  std::int64_t passes_ = 0;
};

}  // namespace tna
