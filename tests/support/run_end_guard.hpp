// In-process fatal paths: while a RunEndThrows is alive, the end of the run
// (after the close-down) throws RunEnded carrying the exit status instead of
// ending the process.
//
//   RunEndThrows guard;
//   try { SETERX("X: bad", 4, 1, "X"); } catch (const RunEnded& e) { EXPECT_EQ(e.status, 1); }
#pragma once

#include <functional>
#include <utility>

#include "frame/run_end.hpp"
#include "frame/seams.hpp"

namespace tna::testing {

inline void throw_run_ended(int status) { throw RunEnded{status}; }

// Installs the throwing run end (also after a frame reset, call again).
inline void make_run_end_throw() { frame_seams().run_end = throw_run_ended; }

class RunEndThrows {
 public:
  RunEndThrows() : saved_(frame_seams().run_end) { make_run_end_throw(); }
  ~RunEndThrows() { frame_seams().run_end = std::move(saved_); }
  RunEndThrows(const RunEndThrows&) = delete;
  RunEndThrows& operator=(const RunEndThrows&) = delete;

 private:
  std::function<void(int)> saved_;
};

// Runs the call; the exit status it ended the run with, or -1 when it returned.
template <class F>
int run_end_status(F&& call) {
  try {
    std::forward<F>(call)();
  } catch (const RunEnded& e) {
    return e.status;
  }
  return -1;
}

}  // namespace tna::testing
