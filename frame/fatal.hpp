// Unrecoverable errors, stop texts and the loop guard.
#pragma once

#include <cstdint>
#include <string_view>

namespace tna {

// Prints the unrecoverable-error banner naming the routine, runs the close-down
// and ends the process with exit status 1.
[[noreturn]] void ERROR(std::string_view routine);

// Ends the run on an internal consistency failure: "STOP " and the text on the
// error stream, then the close-down, exit status 1.
[[noreturn]] void stop_run(std::string_view stop_text);

// Every loop of the library is bounded: after this many passes it is taken as
// runaway and ends in ERROR naming the routine.
inline constexpr std::int64_t kLoopGuardLimit = 2000000000;

class LoopGuard {
 public:
  explicit LoopGuard(std::string_view routine) : routine_(routine) {}
  void tick() {
    if (++passes_ > kLoopGuardLimit) ERROR(routine_);
  }
  std::int64_t passes() const { return passes_; }

 private:
  std::string_view routine_;
  std::int64_t passes_ = 0;
};

}  // namespace tna
