/*
 * Keeps the masks SLOGST2 derives from node statuses and conductor activity letters, the two entry
 * copies folded with them, and a byte snapshot of those letters. The constructor sizes and folds
 * once. follow_model folds again when status_changed is set or the snapshot no longer matches. It
 * refreshes the copies' values on every call.
 */
#include "fluid/step_sums.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "frame/blocks.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "runtime/text.hpp"
#include "thermal/node_services.hpp"

namespace tna {

namespace {

Vec<std::int32_t> sized(std::vector<std::int32_t>& v, std::int32_t n) {
  // There is at least one element even for a count of 0, so data() points at storage. The view
  // keeps length n.
  v.assign(static_cast<std::size_t>(std::max<std::int32_t>(n, 1)), 0);
  return Vec<std::int32_t>(v.data(), n);
}

// Wraps the storage the constructor sized, without reallocating it.
Vec<std::int32_t> view(std::vector<std::int32_t>& v, std::int32_t n) { return Vec<std::int32_t>(v.data(), n); }

// The letters SLOGST2 makes the masks of: thermal node statuses and the
// activity letters of the fluidic, linear and radiative conductors.
std::array<TextRef, 4> letter_arrays() {
  return {gar_thermalnodestatuses.vec().pool(), gar_fluidiccondacts.vec().pool(), gar_linearcondacts.vec().pool(),
          gar_radiativecondacts.vec().pool()};
}

}  // namespace

FluidStepSums::FluidStepSums() {
  sized(node_d_, FLAGS.NumThermalNodes);
  sized(node_db_, FLAGS.NumThermalNodes);
  sized(fluidic_, FLAGS.NumFluidicConds);
  sized(linear_, FLAGS.NumLinearConds);
  sized(radiative_, FLAGS.NumRadiativeConds);
  thermal_.build();
  fluid_.build();
  rebuild();
}

void FluidStepSums::rebuild() {
  const Vec<std::int32_t> d = view(node_d_, FLAGS.NumThermalNodes), db = view(node_db_, FLAGS.NumThermalNodes);
  const Vec<std::int32_t> f = view(fluidic_, FLAGS.NumFluidicConds), l = view(linear_, FLAGS.NumLinearConds),
                          r = view(radiative_, FLAGS.NumRadiativeConds);
  // The masks come first, then both folds use them. note_letters runs last, so the snapshot
  // matches the letters this fold used.
  SLOGST2(d, f, l, r, db);
  thermal_.fold(l, r, f, db);
  fluid_.fold(l, r, f, db);
  note_letters();
}

void FluidStepSums::note_letters() {
  letters_.clear();
  for (const TextRef a : letter_arrays()) letters_.insert(letters_.end(), a.data(), a.data() + a.size());
}

bool FluidStepSums::letters_changed() const {
  const char* kept = letters_.data();
  for (const TextRef a : letter_arrays()) {
    // The kept bytes are walked in the same array order note_letters wrote them. A pool of size 0
    // adds nothing and is skipped.
    if (a.size() > 0 && std::memcmp(kept, a.data(), a.size()) != 0) return true;
    kept += a.size();
  }
  return false;
}

void FluidStepSums::variables1() {
  model_blocks().V10001();
  follow_model();
}

void FluidStepSums::follow_model() {
  if (status_changed != 0 || letters_changed()) {
    rebuild();
    // The flag is cleared only after the fold, so a change either test notices is acted on once.
    status_changed = 0;
  }
  thermal_.refresh_values();
  fluid_.refresh_values();
}

}  // namespace tna
