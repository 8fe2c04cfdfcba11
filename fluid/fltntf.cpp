/*
 * Drives the explicit fluid-thermal transient. FLTNTF checks the control constants in the order of
 * their message numbers, sizes the work space and carves one ExplicitSpace from it, and refuses
 * model data that break the rules. It then builds an ExplicitFluidCore over that space, which runs
 * stability() and then FLTFIT. Each pass of FLTFIT calls begin_step (variables, hydraulics,
 * conductances, Courant limit), then FLTNEX's forward step, then one humidity pass, then FSTIME's
 * acceptance; a refused step is undone through steps.reject(). The core holds references into the
 * space and the frame's times, so it lives only inside FLTNTF while both exist.
 */
#include "fluid/fltntf.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "fluid/explicit_step.hpp"
#include "fluid/fluid_node_rules.hpp"
#include "fluid/fluid_step_frame.hpp"
#include "fluid/humid_air.hpp"
#include "fluid/hydraulics.hpp"
#include "fluid/implicit_step.hpp"
#include "fluid/link_services.hpp"
#include "fluid/node_properties.hpp"
#include "fluid/solution_space.hpp"
#include "fluid/solution_start.hpp"
#include "fluid/stability.hpp"
#include "fluid/step_sums.hpp"
#include "fluid/time_lag.hpp"
#include "fluid/volume_update.hpp"
#include "frame/array_utils.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "thermal/node_services.hpp"
#include "thermal/solution_frame.hpp"

namespace tna {

namespace {

// These numbers must match the ones FLTNTF gives check_required: 3 for NLOOP and 4 for RELXCA.
constexpr NumberedText kFltntfLiteral[] = {
    {3,
     "FLTNTF: Control constant NLOOP not specified@See User Manual description of FLTNTF for a list of control "
     "connstants"},
    {4,
     "FLTNTF: Control constant RELXCA not specified@See User Manual description of FLTNTF for a list of control "
     "connstants"},
};
constexpr SolutionTexts kFltntfTexts = fluid_solution_texts("FLTNTF", kFltntfLiteral);

// What the driver carves for the loop.
struct ExplicitSpace {
  FluidProfileSpace profile;
  Vec<double> vapour, condensation;                // the driver's two lists
  Vec<double> rates, density, viscosity, quality;  // fluid lists
  // Holds shape.history × (nf + 1) words when shape.history > 1, and is empty otherwise.
  Vec<double> history;                             // time lag (TIMELA "YES")
  Vec<double> w0, w;                               // vapour mass fractions (humid air)
  // Each list is read from index 1 through tail(1, n). fluid_step has one word more than fluid_ref
  // (nf1 + 1).
  Vec<double> thermal_ref, thermal_step, fluid_ref, fluid_step;
  HydraulicWork hydraulics;  // with fluid nodes and links
  MassCheckWork mass_check;  // with fluid nodes and links
  StepKeep keep;
};

// A node whose time constant (CSGMIN: C / G of a thermal node, rho cp V / G
// of a fluid node) is below half of DTMIN cannot be stepped: every step the
// solution may take is at least DTMIN and the forward step is stable only up
// to twice the time constant. Tested with the limit of the start and of every
// step (a step that finds it is not committed); the run ends naming the node.
void refuse_unresolved_time_constant() {
  // Only a DTMIN strictly above twice CSGMIN is refused, and a NaN in either value makes the test
  // false. For example, CSGMIN 0.4 s with DTMIN 1 s fails, because 1 > 0.8; CSGMIN 0.5 s passes.
  if (!(GLOR.DTMIN > 2.0 * GLOR.CSGMIN)) return;
  node_step_fatal(
      "FLTNTF: Time constant of a node below half of DTMIN@The explicit step is unstable at every step "
      "it may take: time constant " +
          scientific(GLOR.CSGMIN) + " s, DTMIN " + scientific(GLOR.DTMIN) + " s",
      GLOI.NCSGMN, 1, "FLTNEX");
}

class ExplicitFluidCore {
 public:
  // links_ is true only with at least one fluid node and one mass-flow link. It decides whether
  // the hydraulic work is handed on and whether begin_step solves the network.
  ExplicitFluidCore(const FluidSolutionShape& shape, StepTimes& times, ExplicitSpace& space)
      : shape_(shape), times_(times), space_(space), links_(shape.nf >= 1 && shape.nl >= 1) {}

  void stability() {
    // Without links the hydraulic work pointer is null, so the stability routine sees only the
    // thermal and fluid sums.
    const StabilityWork work{sums_.thermal(), sums_.fluid(), links_ ? &space_.hydraulics : nullptr};
    FFCSGM(work);
  }

  void FLTFIT();

 private:
  // The vapour list is passed whole, but the condensation list is viewed from index 1 over nt
  // entries.
  HumidTerms humid() const { return {space_.vapour, space_.condensation.tail(1, shape_.nt)}; }
  void enthalpies() { fluid_enthalpies(space_.quality); }
  void variables() {
    STSOLT(" ");
    sums_.variables1();
  }
  FluidStepOutcome begin_step(const SinglePhaseSteps& steps);

  FluidSolutionShape shape_;
  StepTimes& times_;
  ExplicitSpace& space_;
  bool links_;
  FluidStepSums sums_;
};

// The start of a step: the variables, the step's start and hydraulic
// solution (SinglePhaseSteps) and, with links, their conductances (SGMCAL)
// and the Courant limit of their flows (SGCOUR).
FluidStepOutcome ExplicitFluidCore::begin_step(const SinglePhaseSteps& steps) {
  // The pass counters restart on every step; FLTFIT adds the step's passes to SUMTHL after FLTNEX.
  GLOI.SUMTHL = 0;
  GLOI.SUMFLL = 0;
  enthalpies();
  variables();
  FluidStepOutcome outcome = steps.begin();
  if (links_) {
    steps.hydraulics(outcome);
    // The enthalpies and variables are computed again after the hydraulic solution, so that SGMCAL
    // and SGCOUR read the state it left.
    enthalpies();
    variables();
    SGMCAL();
    // DTCOUR is reset before every SGCOUR call. Without links begin_step leaves it at the value
    // FLTNTF set before the loop.
    GLOR.DTCOUR = SRLMAX();
    SGCOUR(gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(), gar_massflowlinkcondnodepairs.vec(),
           gar_fluidnodepressures.vec(), gar_fluidnodefluidtypes.vec(), gar_massflowlinkflowrates.vec(), shape_.nl,
           gar_fluidnodetemps.vec(), GLOR.DTCOUR, gar_fluidnodevapourqualities.vec());
  }
  return outcome;
}

void ExplicitFluidCore::FLTFIT() {
  const std::int32_t nt = shape_.nt, nf = shape_.nf;
  const HumidTerms terms = humid();
  LagClock clock;
  const SinglePhaseSteps steps(shape_, space_.keep, terms, clock, space_.hydraulics, space_.mass_check, space_.rates);
  steps.start();
  refuse_unresolved_time_constant();
  // For example, CSGMIN 2 s, RLCOUR 0.5 and DTCOUR 3 s give fmin(1.9, 1.5) = 1.5 s.
  GLOR.DTIMEI = std::fmin(0.95 * GLOR.CSGMIN, GLOR.RLCOUR * GLOR.DTCOUR);
  GLOR.DTIMEU = nominal_step();
  model_blocks().OUTPUT();
  times_.nominal_output = GLOR.TIMEO;
  next_output_after(times_, GLOR.TIMEN);
  propose_step_end(times_);
  // TIMEM is the midpoint of the first step.
  GLOR.TIMEM = (GLOR.TIMEO + GLOR.TIMEN) / 2.0;

  // The humidity heat list is passed only with humid air; otherwise it is an empty Vec.
  const ExplicitLists lists{space_.thermal_step.tail(1, nt), space_.thermal_ref.tail(1, nt),
                            space_.fluid_step.tail(1, nf),   space_.fluid_ref.tail(1, nf),
                            space_.rates.tail(1, nf),        shape_.humid ? terms.heat : Vec<double>()};
  // FSTIME takes the implicit solution's list type. Only the thermal and fluid reference and step
  // lists are filled here; the other fields are empty and the lag clock is null.
  const ImplicitStepLists accept{space_.thermal_ref.tail(1, nt),
                                 {},
                                 space_.thermal_step.tail(1, nt),
                                 space_.fluid_ref.tail(1, nf),
                                 {},
                                 space_.fluid_step.tail(1, nf),
                                 {},
                                 {},
                                 {},
                                 {},
                                 {},
                                 {},
                                 {},
                                 {},
                                 nullptr};
  // The lag clock reaches FLTNEX only when a history exists and there are fluid nodes.
  const bool lag_on = shape_.history > 1 && nf >= 1;
  const ExplicitLag lag{LagHistory(space_.history, shape_.history, nf), lag_on ? &clock : nullptr};
  VapourStep vapour{space_.w0, space_.w, space_.density, space_.rates, 0.0, {}, {}};  // explicit: no order
  FluidStepCounts counts;
  // A remainder below a tenth of the nominal step is not stepped. For example, with TIMEND 100,
  // DTIMEU 10 and TIMEO 99.5, the test 100.5 < 100 fails and the loop ends.
  while (GLOR.TIMEO + 0.1 * GLOR.DTIMEU < GLOR.TIMEND) {
    FluidStepOutcome outcome = begin_step(steps);
    const StepOutcome r = FLTNEX(sums_, lists, lag);
    // The test is repeated with the CSGMIN of the step just taken.
    refuse_unresolved_time_constant();
    GLOI.SUMTHL += r.passes;
    if (shape_.humid) {
      // The vapour balance reads the densities the hydraulic solution left.
      if (!links_)
        for (std::int32_t k = 1; k <= nf; ++k)
          space_.density(k) = XRHO(gar_fluidnodepressures(k), gar_fluidnodetemps(k), gar_fluidnodevapourqualities(k),
                                   fluid_type_of(k), fluid_node_index(k));
      // The humidity pass works over the nominal step length.
      vapour.dt = GLOR.DTIMEU;
      HMDNTF(vapour, terms);
      humid_qualities_from_ratios();
    }
    // A refused step is undone by steps.reject(), and the next pass starts again with begin_step.
    if (!FSTIME(r.max_dt, outcome, times_, counts, accept)) steps.reject();
  }
  report_fluid_limit_warnings({"FLTNTF", "FLTFIT", kFluidWarningWidth}, counts.steps, counts.limits);
}

}  // namespace

void FLTNTF() {
  SolutionFrame frame(kFltntfTexts);
  start_fluid_counters();
  const FluidSolutionShape shape = fluid_solution_shape();
  frame.check_times(1);
  frame.check_outint(2);
  frame.check_required({{CcId::NLOOP, 3}});
  if (shape.thermal_nodes) frame.check_required({{CcId::RELXCA, 4}});
  if (shape.fluid_nodes) frame.check_required({{CcId::RELXMA, 5}, {CcId::FRLXCA, 6}});
  frame.collect_events();
  frame.test_work_space(SolutionFrame::int_shortfall(profile_int_words(shape) + mass_check_int_words(shape)), 7);
  ExplicitSpace s;
  s.profile = take_profile_space(frame, shape);
  const std::int64_t nt = shape.nt, nf = shape.nf, nt1 = shape.nt1, nf1 = shape.nf1;
  const std::int64_t history = shape.history > 1 ? shape.history * (nf + 1) : 0;
  // This sum must equal the take_real sizes below: nf vapour, nt condensation, 4 nf1 fluid lists,
  // the history, 2 nf humid fractions, the hydraulic and mass-check words, 2 nt1, and 2 nf1 + 1
  // for the reference and step lists (fluid_step's extra word), plus the keep.
  const std::int64_t words = nf + nt + 4 * nf1 + history + (shape.humid ? 2 * nf : 0) +
                             hydraulic_real_words(shape, s.profile.length) + mass_check_real_words(shape) + 2 * nt1 +
                             2 * nf1 + 1 + StepKeep::real_words(shape);
  frame.test_work_space(SolutionFrame::real_shortfall(words), 8);
  s.mass_check = take_mass_check_work(frame, shape);
  s.vapour = frame.take_real(nf);
  s.condensation = frame.take_real(nt);
  s.rates = frame.take_real(nf1);
  s.density = frame.take_real(nf1);
  s.viscosity = frame.take_real(nf1);
  s.quality = frame.take_real(nf1);
  s.history = frame.take_real(history);
  s.w0 = frame.take_real(shape.humid ? nf : 0);
  s.w = frame.take_real(shape.humid ? nf : 0);
  // Without links the hydraulic work stays default-built.
  if (nf >= 1 && shape.nl >= 1)
    s.hydraulics = take_hydraulic_work(frame, shape, s.profile, s.density, s.viscosity, s.rates);
  s.thermal_ref = frame.take_real(nt1);
  s.thermal_step = frame.take_real(nt1);
  s.fluid_ref = frame.take_real(nf1);
  s.fluid_step = frame.take_real(nf1 + 1);
  s.keep.take(frame, shape, {s.vapour, s.condensation.tail(1, shape.nt)});
  check_step_constants(frame, shape, 9, {CcId::RLCOUR});
  frame.refuse_not_positive({{CcId::OUTINT, 22}, {CcId::DTMAX, 23}, {CcId::DTMIN, 24}});
  if (shape.fluid_nodes) frame.refuse_not_finite_positive({{CcId::DAMPM, 29}});
  frame.check_clock();
  // A skipped solution returns here, so the data checks from message 30 onward run only when the
  // solution goes ahead.
  if (frame.skipped()) return;
  refuse_fluid_values_breaking_rules("FLTNTF", 30);
  vouch_for_fluid_start("FLTNTF", 31, StartState::kSinglePhase);
  refuse_fluid_node_geometry("FLTNTF", 25);
  refuse_groups_without_fixed_pressure("FLTNTF", 26);
  refuse_massless_nodes("FLTNTF", 27);
  // TIMEN and TIMEM start at TIMEO, before FLTFIT sets the first step.
  GLOR.TIMEN = GLOR.TIMEO;
  GLOR.TIMEM = GLOR.TIMEO;
  GLOR.DTCOUR = SRLMAX();
  single_phase_start_services(shape);
  refuse_stranded_mass_sources("FLTNTF", 28);
  {
    ExplicitFluidCore core(shape, frame.times(), s);
    core.stability();
    core.FLTFIT();
  }
  SolutionFrame::finish_times();
}

}  // namespace tna
