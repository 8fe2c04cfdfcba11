// The conductor entries a fluid-thermal solution sums over, kept for the
// whole solution: the thermal store's and the fluid store's entry copies
// (thermal/entry_copy.hpp) with the masks of SLOGST2 they are folded with.
// Built once when the solution starts (the only allocation); folded again
// when the model changes a thermal node's status or a conductor's activity
// letter (whether or not it raised status_changed: the letters are compared
// with those of the last fold), their values taken again after every
// first-variables call.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/array.hpp"
#include "thermal/entry_copy.hpp"

namespace tna {

class FluidStepSums {
 public:
  // Sizes the copies and masks for the loaded model and folds them.
  FluidStepSums();

  // V10001, then follow_model().
  void variables1();
  // The copies follow the model: folded again when it raised status_changed
  // or changed a letter the masks are made of (status_changed is then
  // cleared), their values refreshed.
  void follow_model();
  // Folds both copies with the masks as the letters say now.
  void rebuild();

  const EntryCopy& thermal() const { return thermal_; }
  const FluidEntryCopy& fluid() const { return fluid_; }

 private:
  // The letters of the last fold, in the order of letter_arrays().
  bool letters_changed() const;
  void note_letters();

  std::vector<std::int32_t> node_d_, node_db_, fluidic_, linear_, radiative_;
  std::vector<char> letters_;
  EntryCopy thermal_;
  FluidEntryCopy fluid_;
};

}  // namespace tna
