// Work space of the sub-stepping and explicit single-phase solutions, carved
// once from the dynamic core when the solution starts: the profile index
// table of the hydraulic matrix (with FPNTRS run on it) and the link states,
// the hydraulic arrays, and what a rejected step puts back.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "fluid/humid_air.hpp"
#include "fluid/hydraulics.hpp"
#include "fluid/solution_start.hpp"
#include "fluid/time_lag.hpp"
#include "frame/control_constants.hpp"
#include "runtime/array.hpp"
#include "thermal/solution_frame.hpp"

namespace tna {

// The control constants every single-phase step reads, the first undefined
// one fatal, numbered from `first`: DAMPM, MINFLO, MINDP, GRAVX, GRAVY, GRAVZ,
// PABS (tested with fluid nodes only), TABS, STEFAN, DTMIN, DTMAX, DTPMAX,
// then the solution's own.
void check_step_constants(SolutionFrame& frame, const FluidSolutionShape& shape, std::int32_t first,
                          std::initializer_list<CcId> own);

// What a single-phase driver runs before its stability values: V10001 with
// SOLTYP blank and again with "THERMAL", the link conductances (SGMCAL, with
// links), the node copies (SSNCNT).
void single_phase_start_services(const FluidSolutionShape& shape);

// The hydraulic part of a step with fluid nodes and links: with humid air
// x from phi and the mass sources without the condensed and sunk vapour
// (HUMRSP 1, SFMCON 2); the volume update over DTIMEU (CVOLST, its rates
// into `rates`); the hydraulic solution coupled to it (FLHYSL); the mass
// sources back (SFMCON 3).
HydraulicOutcome step_hydraulics(const HydraulicWork& work, bool humid, const HumidTerms& terms, Vec<double> rates);

// SNFE over the fluid nodes as they are now (`quality` its scratch list).
void fluid_enthalpies(Vec<double> quality);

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
