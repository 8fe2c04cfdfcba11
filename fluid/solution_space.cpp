/*
 * Carves the single-phase solutions' work space out of a SolutionFrame and runs the parts of a
 * step that the three time loops share. Each *_words count equals what the matching take draws,
 * piece by piece. The hydraulic work shares the profile space's integer lists. SinglePhaseSteps
 * runs start once per loop, then begin and hydraulics for each step, and reject to put a step back
 * through StepKeep.
 */
#include "fluid/solution_space.hpp"

#include <algorithm>
#include <cstring>

#include "fluid/link_services.hpp"
#include "fluid/node_properties.hpp"
#include "fluid/ordering.hpp"
#include "fluid/skyline.hpp"
#include "fluid/volume_update.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "thermal/node_services.hpp"

namespace tna {

// The number advances past each fluid constant even without fluid nodes, so every constant keeps
// its number: with first = 1, DAMPM is 1, PABS 7, TABS 8, DTPMAX 12, and the solution's own start
// at 13.
void check_step_constants(SolutionFrame& frame, const FluidSolutionShape& shape, std::int32_t first,
                          std::initializer_list<CcId> own) {
  static constexpr CcId kFluid[] = {CcId::DAMPM, CcId::MINFLO, CcId::MINDP, CcId::GRAVX,
                                    CcId::GRAVY, CcId::GRAVZ,  CcId::PABS};
  static constexpr CcId kAll[] = {CcId::TABS, CcId::STEFAN, CcId::DTMIN, CcId::DTMAX, CcId::DTPMAX};
  std::int32_t number = first;
  for (const CcId id : kFluid) {
    if (shape.fluid_nodes) frame.check_required({{id, number}});
    ++number;
  }
  for (const CcId id : kAll) frame.check_required({{id, number++}});
  for (const CcId id : own) frame.check_required({{id, number++}});
}

void single_phase_start_services(const FluidSolutionShape& shape) {
  STSOLT(" ");
  model_blocks().V10001();
  STSOLT("THERMAL");
  model_blocks().V10001();
  // Humid air: x from phi once, at the state the model hands over, before
  // the first hydraulic solution moves the pressures. Where phi is the one
  // derived from x (after FINITS, or after an earlier solution) x comes back
  // to round-off; a phi the model set since is taken up. From here on x is
  // what the air carries.
  if (shape.humid) {
    HUMRSP(1);
    humid_qualities_from_ratios();
  }
  if (shape.nl >= 1) SGMCAL();
  SSNCNT(FLAGS.LenPCSThermalOld, FLAGS.LenNodeCopyList, std::max<std::int32_t>(shape.nt, 1), gar_pcsthermalold.vec(),
         gar_thermalnodetemps.vec());
}

void fluid_enthalpies(Vec<double> quality) {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  if (nf >= 1)
    SNFE(gar_fluidnodepressures.vec(), gar_fluidnodefluidtypes.vec(), nf, gar_fluidnodetemps.vec(),
         gar_fluidnodespecenthalpies.vec(), quality);
}

// 5 NF for the table, NL link states, and NF each for the branch marks and queue: exactly what
// take_profile_space draws.
std::int64_t profile_int_words(const FluidSolutionShape& shape) {
  return 7 * static_cast<std::int64_t>(shape.nf) + shape.nl;
}

FluidProfileSpace take_profile_space(SolutionFrame& frame, const FluidSolutionShape& shape) {
  FluidProfileSpace s;
  const Vec<std::int32_t> table = frame.take_int(5 * static_cast<std::int64_t>(shape.nf));
  // A view over the table's words as NF rows by kProfileTableColumns columns, so column(c) selects
  // one index list.
  s.table = Mat<std::int32_t>(table.data(), shape.nf, kProfileTableColumns);
  s.link_states = frame.take_int(shape.nl);
  s.branch_marks = frame.take_int(shape.nf);
  s.branch_queue = frame.take_int(shape.nf);
  // Without fluid nodes FPNTRS does not run and length stays 0, which makes the profile store part
  // empty.
  if (shape.nf >= 1)
    FPNTRS(shape.nf, s.table.column(kDiagonal), s.table.column(kNodeToRow), s.table.column(kRowToNode),
           s.table.column(kFirstColumn), s.table.column(kLastColumn), s.length, gar_pcsfluid.vec(),
           gar_pcsptrsfluid.vec(), gar_thermalnodestatuses.vec());
  return s;
}

std::int64_t hydraulic_real_words(const FluidSolutionShape& shape, std::int32_t length) {
  // Zero when there are no fluid nodes or no links, whatever the profile length.
  if (shape.nf < 1 || shape.nl < 1) return 0;
  return static_cast<std::int64_t>(length) + 7 * static_cast<std::int64_t>(shape.nf) +
         5 * static_cast<std::int64_t>(shape.nl);
}

HydraulicWork take_hydraulic_work(SolutionFrame& frame, const FluidSolutionShape& shape,
                                  const FluidProfileSpace& profile, Vec<double> densities, Vec<double> viscosities,
                                  Vec<double> volume_rates) {
  HydraulicWork w;
  // FHDYAR lays the arrays out from the first word of the block taken here.
  std::int32_t free = 1, m = 0, pnew = 0, o = 0, reset = 0, t = 0, rhs = 0;
  FHDYAR(shape.nl, shape.nf, profile.length, free, m, pnew, o, reset, t, rhs);
  const Vec<double> block = frame.take_real(free - 1);
  const auto part = [&block](std::int32_t first, std::int32_t n) {
    // A zero-length part becomes an empty view without asking tail for a run that may start past
    // the block.
    return n > 0 ? block.tail(first, n) : Vec<double>();
  };
  w.matrix = part(m, profile.length);
  w.corrections = part(pnew, shape.nf);
  w.offsets = part(o, shape.nl);
  w.conductances = part(t, shape.nl);
  w.rhs = part(rhs, shape.nf);
  // Zeroed before first use, the same state FHSKS1 leaves the store in after each solve.
  std::fill(w.matrix.begin(), w.matrix.end(), 0.0);
  // These lists are shared with the profile space and the caller rather than taken anew, so the
  // work writes the profile space's link states.
  w.states = profile.link_states;
  w.branch_marks = profile.branch_marks;
  w.branch_queue = profile.branch_queue;
  w.densities = densities;
  w.viscosities = viscosities;
  w.volume_rates = volume_rates;
  w.table = profile.table;
  // The pass's full step, line search and stall test, the call's start and
  // its best state, after FHDYAR's arrays: three lists per link, five per
  // node.
  const Vec<double> pass =
      frame.take_real(3 * static_cast<std::int64_t>(shape.nl) + 5 * static_cast<std::int64_t>(shape.nf));
  // The layout runs link, node, node, node, node, link, node, link. With NL = 2 and NF = 3, the
  // newton flows are words 1-2, the node scales 3-5, the start flows 15-16 and the best flows
  // 20-21 of the 21 taken.
  w.newton_flows = pass.tail(1, shape.nl);
  w.node_scales = pass.tail(1 + shape.nl, shape.nf);
  w.trial_balances = pass.tail(1 + shape.nl + shape.nf, shape.nf);
  w.rounding_allowances = pass.tail(1 + shape.nl + 2 * shape.nf, shape.nf);
  w.start_pressures = pass.tail(1 + shape.nl + 3 * shape.nf, shape.nf);
  w.start_flows = pass.tail(1 + shape.nl + 4 * shape.nf, shape.nl);
  w.best_pressures = pass.tail(1 + 2 * shape.nl + 4 * shape.nf, shape.nf);
  w.best_flows = pass.tail(1 + 2 * shape.nl + 5 * shape.nf, shape.nl);
  return w;
}

std::int64_t mass_check_int_words(const FluidSolutionShape& shape) {
  // One word per fluid node, and none unless there are both fluid nodes and links; the real count
  // is the same.
  return shape.nf >= 1 && shape.nl >= 1 ? shape.nf : 0;
}

std::int64_t mass_check_real_words(const FluidSolutionShape& shape) { return mass_check_int_words(shape); }

MassCheckWork take_mass_check_work(SolutionFrame& frame, const FluidSolutionShape& shape) {
  MassCheckWork w;
  w.parents = frame.take_int(mass_check_int_words(shape));
  w.allowances = frame.take_real(mass_check_real_words(shape));
  return w;
}

void StepKeep::take(SolutionFrame& frame, const FluidSolutionShape& shape, const HumidTerms& humid) {
  const std::int32_t nf = shape.nf;
  // Seven live per-node arrays, each paired with NF1 fresh words, of which NF values are kept.
  for (const Vec<double> live :
       {gar_fluidnodevolumes.vec(), gar_fluidnodehydraulicdiameters.vec(), gar_fluidnodelengths.vec(),
        gar_fluidnodeflowareas.vec(), gar_fluidnodespechumidities.vec(), gar_fluidnoderelhumidities.vec(),
        gar_fluidnodevapourqualities.vec()})
    rows_.add(live, frame.take_real(shape.nf1), nf);
  // The rates' words are taken even when the rates are not kept, so the words taken always match
  // real_words.
  const Vec<double> rates = frame.take_real(shape.nf1);
  if (humid.rate.size() >= nf) rows_.add(humid.rate, rates, nf);
  rows_.add(gar_fluidnodepressures.vec(), frame.take_real(shape.nf1), nf);
  rows_.add(gar_massflowlinkflowrates.vec(), frame.take_real(shape.nl), shape.nl);
  // The walls' heats are taken and kept only with humid air, just as real_words counts them.
  if (!shape.humid) return;
  const Vec<double> heats = frame.take_real(shape.nt);
  if (humid.heat.size() >= shape.nt) rows_.add(humid.heat, heats, shape.nt);
}

void StepKeep::keep(const LagClock& clock) {
  // The rows and the time-lag clock are kept together and restored together, so a rejected step
  // also returns to the clock at its start.
  rows_.keep();
  clock_ = clock;
}

void StepKeep::restore(LagClock& clock) const {
  rows_.restore();
  clock = clock_;
}

void SinglePhaseSteps::start() const {
  // The terms are cleared before SFMCON 1 and CNDNSE, so the start's condensation is worked out
  // from zero; CNDNSE runs only with thermal nodes.
  std::fill(terms_.rate.begin(), terms_.rate.end(), 0.0);
  std::fill(terms_.heat.begin(), terms_.heat.end(), 0.0);
  std::fill(rates_.begin(), rates_.end(), 0.0);
  if (shape_.humid) {
    SFMCON(1, terms_);
    if (shape_.nt >= 1) CNDNSE(1.0, terms_);
  }
}

FluidStepOutcome SinglePhaseSteps::begin() const {
  // Kept before anything in the step changes, so reject restores the state this call saw.
  keep_.keep(clock_);
  FluidStepOutcome outcome{shape_.thermal_nodes, shape_.fluid_nodes, false, false};
  outcome.humid = shape_.humid;
  return outcome;
}

void SinglePhaseSteps::hydraulics(FluidStepOutcome& outcome) const {
  // The humidity ratio x is what a node carries from step to step (its
  // relative humidity follows from it when a step is committed).
  if (shape_.humid) SFMCON(2, terms_);
  CVOLST(FLAGS.NumFluidNodes, GLOR.DTIMEU, gar_fluidnodevolumechangerates.vec(), gar_fluidnodevolumecontrolflags.vec(),
         gar_fluidnodehydraulicdiameters.vec(), gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(),
         gar_fluidnodevolumes.vec(), rates_);
  const HydraulicOutcome h = FLHYSL(hydraulics_, 1, GLOR.DTIMEU);
  // SUMFLL adds up the passes of every step; start_fluid_counters resets it to 0.
  GLOI.SUMFLL += h.passes;
  outcome.hydraulics_ran = true;
  outcome.hydraulics_converged = h.converged != 0;
  // Read from the globals right after FLHYSL, before the mass check or SFMCON 3 runs.
  outcome.flow_change = GLOR.RELXMC;
  outcome.flow_change_link = GLOI.NRLXMC;
  outcome.step_end = GLOR.TIMEN;
  // The residual is taken before SFMCON 3 puts the mass sources back, so it is judged with the
  // sources the solution used.
  const MassResidual m = fluid_mass_residual(hydraulics_, mass_check_);
  outcome.mass_residual = m.relative;
  outcome.mass_residual_node = m.node;
  if (shape_.humid) SFMCON(3, terms_);
}

}  // namespace tna
