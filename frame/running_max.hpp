// The largest of a sweep's values and where it was found, as the solutions'
// convergence and change tests keep it: a value that is not a number wins
// and then stays, so that no later finite value hides it from the test.
#pragma once

#include <cstdint>

namespace tna {

inline void raise_nan_wins(double& largest, std::int32_t& at, double value, std::int32_t where) {
  if (largest != largest) return;
  if (!(value <= largest)) {
    largest = value;
    at = where;
  }
}

}  // namespace tna
