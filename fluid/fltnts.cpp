/*
 * Drives the implicit fluid-thermal transient. FLTNTS checks the control constants in message
 * order, and take_implicit_space tests the integer words and then the real words before carving
 * ImplicitSolutionSpace. Model data that break the rules are refused, and an ImplicitFluidCore
 * then runs FFCSGM followed by FLTSIT. Each pass of FLTSIT calls begin_step, then FLTNIM's
 * implicit step, then the humidity iteration (which may shorten and repeat the step), then
 * FSTIME's acceptance. The lists and the step object refer into the space, which must outlive the
 * core.
 */
#include "fluid/fltnts.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fluid/conductance_sums.hpp"
#include "fluid/fluid_node_rules.hpp"
#include "fluid/fluid_step_frame.hpp"
#include "fluid/humid_air.hpp"
#include "fluid/hydraulics.hpp"
#include "fluid/implicit_step.hpp"
#include "fluid/link_services.hpp"
#include "fluid/node_properties.hpp"
#include "fluid/ordering.hpp"
#include "fluid/skyline.hpp"
#include "fluid/solution_space.hpp"
#include "fluid/solution_start.hpp"
#include "fluid/stability.hpp"
#include "fluid/step_sums.hpp"
#include "fluid/volume_update.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/array_utils.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "runtime/text.hpp"
#include "thermal/entry_copy.hpp"
#include "thermal/node_services.hpp"
#include "thermal/solution_frame.hpp"

namespace tna {

namespace {

constexpr SolutionTexts kFltntsTexts = fluid_solution_texts("FLTNTS");
// This is the text width passed to report_fluid_limit_warnings.
constexpr std::size_t kWarningWidth = 60;

// Everything the stability routine and the time loop work on, carved by the
// driver from the dynamic core.
struct ImplicitSolutionSpace {
  FluidProfileSpace profile;
  Vec<std::int32_t> thermal_flags, fluid_flags;
  // Both lists are sized nf with humid air and are empty otherwise; VapourStep uses them.
  Vec<std::int32_t> vapour_order, vapour_pending;  // the humidity passes' visiting order
  Vec<double> vapour, condensation;
  Vec<double> rates, density, viscosity, specific_heat, quality;
  Vec<double> history, w0, w;  // time lag, vapour mass fractions
  StepKeep keep;               // what a rejected step puts back
  HydraulicWork hydraulics;    // with fluid nodes and links
  MassCheckWork mass_check;    // with fluid nodes and links
  // The lists are nt1 and nf1 words long, except fluid_end, which has one word more.
  Vec<double> thermal_start, thermal_flows, thermal_end, fluid_start, fluid_flows, fluid_end;
};

class ImplicitFluidCore {
 public:
  ImplicitFluidCore(const FluidSolutionShape& shape, StepTimes& times, ImplicitSolutionSpace& space)
      : shape_(shape), times_(times), space_(space), links_(shape.nf >= 1 && shape.nl >= 1) {}
  // Without links the hydraulic work pointer is null.
  void FFCSGM() { tna::FFCSGM({sums_.thermal(), sums_.fluid(), links_ ? &space_.hydraulics : nullptr}); }
  void FLTSIT();

 private:
  // This runs after every variables pass, here and inside FLTNIM through the lambda in FLTSIT, so
  // the sums track the model's conductor entries.
  void after_variables() { sums_.follow_model(); }
  FluidStepOutcome begin_step(const SinglePhaseSteps& steps);

  FluidSolutionShape shape_;
  StepTimes& times_;
  ImplicitSolutionSpace& space_;
  bool links_;          // fluid nodes and mass-flow links: the hydraulic solution runs
  FluidStepSums sums_;  // the conductor entries the sums read
};

// The start of a step: the Courant limit, the variables, the step's start
// and hydraulic solution (SinglePhaseSteps), the fluid nodes' properties and
// the links' conductances of the implicit step.
FluidStepOutcome ImplicitFluidCore::begin_step(const SinglePhaseSteps& steps) {
  const std::int32_t nf = shape_.nf, nl = shape_.nl;
  GLOI.SUMTHL = 0;
  GLOI.SUMFLL = 0;
  // DTCOUR is reset at each step before SGCOIM receives it. Without links it keeps this value.
  GLOR.DTCOUR = SRLMAX();
  fluid_enthalpies(space_.quality);
  STSOLT(" ");
  model_blocks().V10001();
  after_variables();
  FluidStepOutcome outcome = steps.begin();
  if (links_) {
    steps.hydraulics(outcome);
    fluid_enthalpies(space_.quality);
  }
  // Fluid nodes without links need their specific heats and densities too.
  if (nf >= 1)
    SCPRHO(nf, space_.density, space_.specific_heat, gar_fluidnodepressures.vec(), gar_fluidnodefluidtypes.vec(),
           gar_fluidnodevapourqualities.vec(), gar_fluidnodetemps.vec());
  // With links the variables run a second time after the hydraulic solution. SCPRHO must come
  // before SGMCIM and SGCOIM, because they read its specific heats and densities.
  if (links_) {
    STSOLT(" ");
    model_blocks().V10001();
    after_variables();
    SGMCIM(space_.specific_heat, gar_massflowlinkconds.vec(), gar_massflowlinkcondnodepairs.vec(),
           gar_massflowlinkflowrates.vec(), nl);
    SGCOIM(space_.density, gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(),
           gar_massflowlinkcondnodepairs.vec(), gar_massflowlinkflowrates.vec(), GLOR.MINFLO, nl, GLOR.DTCOUR);
  }
  return outcome;
}

void ImplicitFluidCore::FLTSIT() {
  const std::int32_t nt = shape_.nt, nf = shape_.nf;
  const HumidTerms terms{space_.vapour, space_.condensation};
  LagClock clock;
  const SinglePhaseSteps steps(shape_, space_.keep, terms, clock, space_.hydraulics, space_.mass_check, space_.rates);
  steps.start();
  const bool lag_on = shape_.history > 1 && nf >= 1;
  // The per-node lists are viewed from index 1. The condensation list is passed only with humid
  // air, and the lag clock only when the time lag is on.
  ImplicitStepLists lists{space_.thermal_start.tail(1, nt),
                          space_.thermal_flows.tail(1, nt),
                          space_.thermal_end.tail(1, nt),
                          space_.fluid_start.tail(1, nf),
                          space_.fluid_flows.tail(1, nf),
                          space_.fluid_end.tail(1, nf),
                          space_.thermal_flags,
                          space_.fluid_flags,
                          space_.profile.table.column(kRowToNode).tail(1, nf),
                          space_.density,
                          space_.specific_heat,
                          space_.rates,
                          shape_.humid ? space_.condensation : Vec<double>(),
                          LagHistory(space_.history, shape_.history, nf),
                          lag_on ? &clock : nullptr};
  VapourStep vapour{space_.w0, space_.w, space_.density, space_.rates, 0.0, space_.vapour_order, space_.vapour_pending};
  ImplicitFluidThermalStep step(sums_.thermal(), sums_.fluid(), lists);
  FluidStepCounts counts;
  // FLTNIM calls this after each of its own variables passes.
  const auto after = [this] { after_variables(); };
  while (GLOR.TIMEO + 0.1 * GLOR.DTIMEU < GLOR.TIMEND) {
    FluidStepOutcome outcome = begin_step(steps);
    const ImplicitStepResult r = step.FLTNIM(after);
    GLOI.SUMTHL += r.passes;
    if (shape_.humid) {
      vapour.dt = GLOR.DTIMEU;
      const HumidityOutcome humidity = HMDIPT(vapour, terms);
      humid_qualities_from_ratios();
      // The copies between the start and end lists over nt and nf entries put them back in step
      // before the rejection. continue then skips FSTIME, so the halved step is counted in
      // counts.repeats and not as an acceptance.
      if (!humidity.converged) {
        // Not solved: repeated over half the step (the end at DTMIN).
        shorten_unsettled_humidity_step(humidity, counts.repeats);
        copy_reals(lists.thermal_end, lists.thermal_start, nt);
        copy_reals(lists.fluid_end, lists.fluid_start, nf);
        steps.reject();
        continue;
      }
    }
    // The step's largest change decides, through FSTIME, whether it is accepted and how long the
    // next step is.
    if (!FSTIME(r.max_change, outcome, times_, counts, lists)) steps.reject();
  }
  report_fluid_limit_warnings({"FLTNTS", "FLTSIT", kWarningWidth}, counts.steps, counts.limits);
  report_repeated_steps("FLTNTS", "FLTSIT", counts);
}

// The work space of the stability routine and the time loop, carved from
// the dynamic core after the tests of its integer and real words.
void take_implicit_space(SolutionFrame& frame, const FluidSolutionShape& shape, ImplicitSolutionSpace& s) {
  const std::int64_t nt = shape.nt, nf = shape.nf, nl = shape.nl;
  const std::int64_t nt1 = shape.nt1, nf1 = shape.nf1;
  // The integer words are the profile and mass-check words, plus nt + nf convergence flags, plus 2
  // nf for the humidity order lists with humid air.
  frame.test_work_space(SolutionFrame::int_shortfall(profile_int_words(shape) + mass_check_int_words(shape) + nt + nf +
                                                     (shape.humid ? 2 * nf : 0)),
                        8);
  s.profile = take_profile_space(frame, shape);
  s.thermal_flags = frame.take_int(nt);
  s.fluid_flags = frame.take_int(nf);
  s.vapour_order = frame.take_int(shape.humid ? nf : 0);
  s.vapour_pending = frame.take_int(shape.humid ? nf : 0);
  const std::int64_t history = shape.history > 1 ? shape.history * (nf + 1) : 0;
  // This sum must equal the take_real sizes that follow: nf + nt, five nf1 lists, the keep, the
  // history, 2 nf humid fractions, the hydraulic and mass-check words, and 3 nt1 + 3 nf1 + 1,
  // where the +1 is fluid_end's extra word.
  frame.test_work_space(
      SolutionFrame::real_shortfall(nf + nt + 5 * nf1 + StepKeep::real_words(shape) + history +
                                    (shape.humid ? 2 * nf : 0) + hydraulic_real_words(shape, s.profile.length) +
                                    mass_check_real_words(shape) + 3 * nt1 + 3 * nf1 + 1),
      9);
  s.vapour = frame.take_real(nf);
  s.condensation = frame.take_real(nt);
  for (Vec<double>* v : {&s.rates, &s.density, &s.viscosity, &s.specific_heat, &s.quality}) *v = frame.take_real(nf1);
  // Unlike FLTNTF, the keep is given the whole condensation list and not its tail from index 1.
  s.keep.take(frame, shape, {s.vapour, s.condensation});
  s.history = frame.take_real(history);
  s.w0 = frame.take_real(shape.humid ? nf : 0);
  s.w = frame.take_real(shape.humid ? nf : 0);
  if (nf >= 1 && nl >= 1) s.hydraulics = take_hydraulic_work(frame, shape, s.profile, s.density, s.viscosity, s.rates);
  s.mass_check = take_mass_check_work(frame, shape);
  s.thermal_start = frame.take_real(nt1);
  s.thermal_flows = frame.take_real(nt1);
  s.thermal_end = frame.take_real(nt1);
  s.fluid_start = frame.take_real(nf1);
  s.fluid_flows = frame.take_real(nf1);
  s.fluid_end = frame.take_real(nf1 + 1);
}

}  // namespace

void FLTNTS() {
  SolutionFrame frame(kFltntsTexts);
  start_fluid_counters();
  const FluidSolutionShape shape = fluid_solution_shape();
  frame.check_times(1);
  frame.check_outint(2);
  // RELXCA is numbered after the fluid constants here (7), while FLTNTF gives it 4.
  frame.check_required({{CcId::NLOOP, 3}, {CcId::DTIMEI, 4}});
  if (shape.fluid_nodes) frame.check_required({{CcId::RELXMA, 5}, {CcId::FRLXCA, 6}});
  if (shape.thermal_nodes) frame.check_required({{CcId::RELXCA, 7}});
  frame.collect_events();
  ImplicitSolutionSpace s;
  take_implicit_space(frame, shape, s);
  check_step_constants(frame, shape, 10, {CcId::DAMPT, CcId::METHOD});
  frame.refuse_not_positive({{CcId::OUTINT, 24}, {CcId::DTMAX, 25}, {CcId::DTIMEI, 26}, {CcId::DTMIN, 27}});
  if (shape.fluid_nodes) frame.refuse_not_finite_positive({{CcId::DAMPM, 33}});
  frame.check_clock();
  // A skipped solution returns before any model-data refusal.
  if (frame.skipped()) return;
  refuse_fluid_values_breaking_rules("FLTNTS", 34);
  vouch_for_fluid_start("FLTNTS", 35, StartState::kSinglePhase);
  refuse_fluid_node_geometry("FLTNTS", 28);
  refuse_groups_without_fixed_pressure("FLTNTS", 29);
  refuse_massless_nodes("FLTNTS", 30);
  if (shape.humid) refuse_short_humidity_iteration("FLTNTS", 32);
  frame.interval_first_start(true);
  single_phase_start_services(shape);
  refuse_stranded_mass_sources("FLTNTS", 31);
  {
    ImplicitFluidCore core(shape, frame.times(), s);
    core.FFCSGM();
    // The output at the start comes after FFCSGM, so it sees the stability values and the first
    // hydraulic solution.
    SolutionFrame::output_at_start(true);
    core.FLTSIT();
  }
  SolutionFrame::finish_times();
}

}  // namespace tna
