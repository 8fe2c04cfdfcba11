// Work space of the sub-stepping and explicit single-phase solutions, carved
// once from the dynamic core when the solution starts: the profile index
// table of the hydraulic matrix (with FPNTRS run on it) and the link states,
// the hydraulic arrays, and what a rejected step puts back.
#pragma once

#include <cstdint>

#include "fluid/humid_air.hpp"
#include "fluid/hydraulics.hpp"
#include "fluid/solution_start.hpp"
#include "fluid/time_lag.hpp"
#include "runtime/array.hpp"
#include "thermal/solution_frame.hpp"

namespace tna {

// Integer words: the profile index table (5 NF) and one state per link.
std::int64_t profile_int_words(const FluidSolutionShape& shape);
struct FluidProfileSpace {
  Mat<std::int32_t> table;
  Vec<std::int32_t> link_states;
  std::int32_t length = 0;  // profile length (0 without fluid nodes)
};
// Takes the integer words (after their test) and orders the fluid nodes.
FluidProfileSpace take_profile_space(SolutionFrame& frame, const FluidSolutionShape& shape);

// Real words of the hydraulic arrays (with fluid nodes and links only).
std::int64_t hydraulic_real_words(const FluidSolutionShape& shape, std::int32_t length);
// The hydraulic work of the solution over the arrays it takes (profile store
// cleared) and the caller's per-node lists.
HydraulicWork take_hydraulic_work(SolutionFrame& frame, const FluidSolutionShape& shape,
                                  const FluidProfileSpace& profile, Vec<double> densities, Vec<double> viscosities,
                                  Vec<double> volume_rates);

// What a step changes besides the temperatures and a rejected step puts back:
// the fluid nodes' volumes, hydraulic diameters, lengths and flow areas (the
// volume update), humidity ratios, relative humidities, vapour qualities and
// condensation rates (the humidity update), and the time-lag clock.
class StepKeep {
 public:
  static std::int64_t real_words(const FluidSolutionShape& shape) { return 8 * static_cast<std::int64_t>(shape.nf1); }
  void take(SolutionFrame& frame, const FluidSolutionShape& shape);
  void keep(const HumidTerms& humid, const LagClock& clock);
  void restore(const HumidTerms& humid, LagClock& clock) const;

 private:
  std::int32_t nf_ = 0;
  Vec<double> v_[8];
  LagClock clock_;
};

}  // namespace tna
