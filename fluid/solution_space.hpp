// Work space of the sub-stepping and explicit single-phase solutions, carved
// once from the dynamic core when the solution starts: the profile index
// table of the hydraulic matrix (with FPNTRS run on it) and the link states,
// the hydraulic arrays, and what a rejected step puts back.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "fluid/fluid_step_frame.hpp"
#include "fluid/humid_air.hpp"
#include "fluid/hydraulics.hpp"
#include "fluid/kept_rows.hpp"
#include "fluid/mass_check.hpp"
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
// SOLTYP blank and again with "THERMAL", with humid air x from phi (HUMRSP
// 1) and the qualities from x, the link conductances (SGMCAL, with links),
// the node copies (SSNCNT).
void single_phase_start_services(const FluidSolutionShape& shape);

// SNFE over the fluid nodes as they are now (`quality` its scratch list).
void fluid_enthalpies(Vec<double> quality);

// Integer words: the profile index table (5 NF), one state per link, and
// the marks and queue of the hydraulic passes' branch searches (NF each).
std::int64_t profile_int_words(const FluidSolutionShape& shape);
struct FluidProfileSpace {
  Mat<std::int32_t> table;
  Vec<std::int32_t> link_states;
  Vec<std::int32_t> branch_marks, branch_queue;
  std::int32_t length = 0;       // profile length (0 without fluid nodes)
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

// The mass check's lists (fluid/mass_check.hpp), one entry per fluid node
// with fluid nodes and links: integer and real words, and the lists taken.
std::int64_t mass_check_int_words(const FluidSolutionShape& shape);
std::int64_t mass_check_real_words(const FluidSolutionShape& shape);
MassCheckWork take_mass_check_work(SolutionFrame& frame, const FluidSolutionShape& shape);

// What a step changes besides the temperatures and a rejected step puts back:
// the fluid nodes' volumes, hydraulic diameters, lengths and flow areas (the
// volume update), their pressures and the links' flows (the hydraulic
// solution, which starts from them and takes the compliant volumes from the
// change of the pressures), humidity ratios, relative humidities, vapour
// qualities, condensation rates and, with humid air, the walls' condensation
// heats (the humidity update, which the repeated step's thermal balances
// read), and the time-lag clock.
class StepKeep {
 public:
  static std::int64_t real_words(const FluidSolutionShape& shape) {
    return 9 * static_cast<std::int64_t>(shape.nf1) + shape.nl +
           (shape.humid ? static_cast<std::int64_t>(shape.nt) : 0);
  }
  // Takes real_words() from the frame; `humid` holds the condensation rates
  // (kept when they have a value per fluid node) and heats (kept with humid
  // air when they have a value per thermal node).
  void take(SolutionFrame& frame, const FluidSolutionShape& shape, const HumidTerms& humid);
  void keep(const LagClock& clock);
  void restore(LagClock& clock) const;

 private:
  KeptRows rows_;
  LagClock clock_;
};

// What every step of a single-phase time loop (FLTSIT, FLSITM, FLTFIT) does
// around its own work, written once for the three.
class SinglePhaseSteps {
 public:
  // `hydraulics` is used with fluid nodes and links only; `rates` receives the
  // volume change rates of the step.
  SinglePhaseSteps(const FluidSolutionShape& shape, StepKeep& keep, const HumidTerms& terms, LagClock& clock,
                   const HydraulicWork& hydraulics, const MassCheckWork& mass_check, Vec<double> rates)
      : shape_(shape),
        keep_(keep),
        terms_(terms),
        clock_(clock),
        hydraulics_(hydraulics),
        mass_check_(mass_check),
        rates_(rates) {}

  bool links() const { return shape_.nf >= 1 && shape_.nl >= 1; }
  // The loop's start: the vapour terms, the condensation heat and the volume
  // rates cleared; with humid air the qualities from the x the nodes carry
  // and the condensation of the start (SFMCON 1, CNDNSE). x is not worked
  // out again from phi here: the first hydraulic solution has moved the
  // pressures since the driver took x from phi.
  void start() const;
  // A step's start: what a rejected step puts back is kept; the outcome
  // knows which kinds of node there are.
  FluidStepOutcome begin() const;
  // The hydraulic part of a step with fluid nodes and links: with humid air
  // the quality from the humidity ratio x the nodes carry and the mass
  // sources without the condensed and sunk vapour (SFMCON 2); the volume update over DTIMEU (CVOLST, its rates
  // into `rates`); the hydraulic solution coupled to it (FLHYSL), whose
  // passes SUMFLL counts; the mass balances it leaves (into the outcome,
  // with whether it converged); the mass sources back (SFMCON 3).
  void hydraulics(FluidStepOutcome& outcome) const;
  // A rejected step puts back what it changed besides the temperatures.
  void reject() const { keep_.restore(clock_); }

 private:
  const FluidSolutionShape& shape_;
  StepKeep& keep_;
  HumidTerms terms_;
  LagClock& clock_;
  const HydraulicWork& hydraulics_;
  const MassCheckWork& mass_check_;
  Vec<double> rates_;
};

}  // namespace tna
