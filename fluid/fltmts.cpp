/*
 * Runs a fluid-thermal transient in which each thermal step of length DTIMUT is split into fluid
 * sub-steps of DTIMIF = DTIMUT / FSTEPS. FLTMTS checks the control constants, carves the loop's
 * work space from the dynamic core, refuses unusable model data and sets the first step times
 * before it builds a SubSteppingCore. In FLSITM, each thermal step first sweeps the thermal nodes
 * once with the fluid held at its start temperatures. It then repeats fluid sub-steps: set up the
 * state, sweep the fluid nodes, solve the humidity, and let FMTIME accept or reject the result.
 * Rejected sub-steps restart from the saved start lists, and all stages share the GLOR/GLOI
 * globals and the carved lists.
 */
#include "fluid/fltmts.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fluid/conductance_sums.hpp"
#include "fluid/fluid_step_frame.hpp"
#include "fluid/humid_air.hpp"
#include "fluid/hydraulics.hpp"
#include "fluid/implicit_step.hpp"
#include "fluid/link_services.hpp"
#include "fluid/node_properties.hpp"
#include "fluid/skyline.hpp"
#include "fluid/solution_space.hpp"
#include "fluid/solution_start.hpp"
#include "fluid/stability.hpp"
#include "fluid/step_sums.hpp"
#include "fluid/substep_time.hpp"
#include "fluid/thermal_step.hpp"
#include "fluid/time_lag.hpp"
#include "fluid/volume_update.hpp"
#include "frame/array_utils.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "runtime/text.hpp"
#include "thermal/node_services.hpp"
#include "thermal/solution_frame.hpp"

namespace tna {

namespace {

// The texts of messages 2 and 8, the same numbers that check_outint and the DTIMEI entry of
// check_required report under.
constexpr NumberedText kFltmtsLiteral[] = {
    {2,
     "FLTMTS: Control constant OUTINT not specified@Default is TIMEND - TIMEO, see User Manual description of SLFRWD "
     "for a list of control constants"},
    {8,
     "FLTMTS: Control constant DTIMEI not specified@See User Manual description of FLTNTS for a list of required "
     "control constants"},
};
constexpr SolutionTexts kFltmtsTexts = fluid_solution_texts("FLTMTS", kFltmtsLiteral, 3);

// What the driver carves for the loop (thermal lists NNT', fluid lists NF').
struct SubSteppingSpace {
  FluidProfileSpace profile;
  Vec<double> vapour, condensation;                       // the driver's two lists
  Vec<double> t_start, t_work, t_wall, t_end;             // thermal lists 1 to 4
  Vec<double> specific_heat, density, viscosity, f_work;  // fluid lists 1 to 4
  Vec<double> f_start, f_new, rates, quality;             // fluid lists 5 to 7, SNFE's scratch
  Vec<double> history, w0, w;                             // time lag, vapour mass fractions
  Vec<std::int32_t> vapour_order, vapour_pending;         // the humidity passes' visiting order
  // Left empty unless the model has both fluid nodes and links; take_sub_stepping_space carves it
  // only then.
  HydraulicWork hydraulics;                               // with fluid nodes and links
  MassCheckWork mass_check;                               // with fluid nodes and links
  // Taken last, with the vapour list and the condensation list from element 1.
  StepKeep keep;
};

// Holds the solution's shape and refers to the caller's times and work space, which must outlive
// it. It also keeps two list bundles, one for the thermal sweeps and one for the fluid sweeps,
// over the same carved buffers.
class SubSteppingCore {
 public:
  SubSteppingCore(const FluidSolutionShape& shape, StepTimes& times, SubSteppingSpace& space)
      : shape_(shape), times_(times), space_(space), links_(shape.nf >= 1 && shape.nl >= 1) {
    const std::int32_t nt = shape.nt, nf = shape.nf;
    const Vec<double> heat = space.condensation.tail(1, nt);
    // The lag clock is handed to the fluid bundle only when a history of more than one entry is
    // kept for existing fluid nodes.
    lag_on_ = shape.history > 1 && nf >= 1;
    // The thermal bundle puts t_end where the fluid bundle puts t_wall, and repeats f_start where
    // the fluid bundle puts f_new, so the thermal sweeps see the fluid frozen at its start
    // temperatures.
    thermal_lists_ = {space.t_start.tail(1, nt),
                      space.t_work.tail(1, nt),
                      space.t_end.tail(1, nt),
                      space.f_start.tail(1, nf),
                      {},
                      space.f_start.tail(1, nf),
                      {},
                      {},
                      {},
                      {},
                      {},
                      {},
                      shape.humid ? heat : Vec<double>(),
                      {},
                      nullptr};
    // The condensation heat is passed only for humid air; otherwise an empty list goes in its
    // place.
    fluid_lists_ = {space.t_start.tail(1, nt),
                    space.t_work.tail(1, nt),
                    space.t_wall.tail(1, nt),
                    space.f_start.tail(1, nf),
                    space.f_work.tail(1, nf),
                    space.f_new.tail(1, nf),
                    {},
                    {},
                    {},
                    space.density,
                    space.specific_heat,
                    space.rates,
                    shape.humid ? heat : Vec<double>(),
                    LagHistory(space.history, shape.history, nf),
                    lag_on_ ? &clock_ : nullptr};
  }

  // CSGHYD gets the hydraulic work only when links_ is set, and a null pointer otherwise.
  void stability() {
    const StabilityWork work{sums_.thermal(), sums_.fluid(), links_ ? &space_.hydraulics : nullptr};
    CSGHYD(work);
  }

  void FLSITM();

 private:
  HumidTerms humid() const { return {space_.vapour, space_.condensation.tail(1, shape_.nt)}; }
  // Clears the solution label before recomputing the variables, so that model logic runs outside
  // the thermal sweep context.
  void variables() {
    STSOLT(" ");
    sums_.variables1();
  }
  void enthalpies() { fluid_enthalpies(space_.quality); }
  std::int32_t step_thermal_network(ImplicitFluidThermalStep& step, FluidStepCounts& counts);
  FluidStepOutcome begin_substep(const SinglePhaseSteps& steps, std::int32_t carried);
  std::int32_t FLTNMT(ImplicitFluidThermalStep& step);
  void SFWBKT(ImplicitFluidThermalStep& step, std::int32_t& passes);
  ImplicitStepResult SNEWTF(ImplicitFluidThermalStep& step);
  void SFWBKF(ImplicitFluidThermalStep& step, std::int32_t& passes);

  FluidSolutionShape shape_;
  StepTimes& times_;
  SubSteppingSpace& space_;
  bool links_;
  bool lag_on_ = false;
  LagClock clock_;
  FluidStepSums sums_;
  ImplicitStepLists thermal_lists_, fluid_lists_;
};

// The thermal step TIMEOT .. TIMENT: start temperatures, predictor, sweeps.
std::int32_t SubSteppingCore::FLTNMT(ImplicitFluidThermalStep& step) {
  const std::int32_t nt = shape_.nt;
  // Start and end lists both begin at the current temperatures, and FSTSTB then predicts the end
  // values from them.
  copy_reals(thermal_lists_.thermal_start, gar_thermalnodetemps.vec(), nt);
  copy_reals(thermal_lists_.thermal_end, gar_thermalnodetemps.vec(), nt);
  FSTSTB(sums_.thermal(), thermal_lists_.thermal_start, thermal_lists_.thermal_end, thermal_lists_.thermal_flows,
         thermal_lists_.fluid_start, thermal_lists_.condensation_heat);
  // The thermal sweeps step over the full thermal step DTIMUT, not over a fluid sub-step.
  step.set_thermal_step(GLOR.DTIMUT);
  std::int32_t passes = 0;
  SFWBKT(step, passes);
  return passes;
}

// Recalculates only nodes whose status starts with 'D'. RELXCC is zeroed before every pass so that
// it holds that pass's largest change, and the sweeps stop at RELXCA or after NLOOPT passes,
// whichever comes first.
void SubSteppingCore::SFWBKT(ImplicitFluidThermalStep& step, std::int32_t& passes) {
  const std::int32_t nt = shape_.nt;
  const double stefan = GLOR.STEFAN, tabs = GLOR.TABS;
  const SumTemperatures now{thermal_lists_.thermal_end, thermal_lists_.fluid_start};
  STSOLT("THERMAL");
  LoopGuard guard("SFWBKT");
  for (;;) {
    guard.tick();
    GLOR.RELXCC = 0.0;
    ++passes;
    sums_.variables1();
    for (std::int32_t i = 1; i <= nt; ++i)
      if (gar_thermalnodestatuses(i)[0] == 'D') step.S4TCLC(i, SFGSUM(sums_.thermal(), i, now, stefan, tabs));
    if (GLOR.RELXCC <= GLOR.RELXCA || passes >= GLOI.NLOOPT) break;
  }
  STSOLT(" ");
}

// The fluid sub-step TIMEO .. TIMEN: step start, sweeps, largest change.
ImplicitStepResult SubSteppingCore::SNEWTF(ImplicitFluidThermalStep& step) {
  ImplicitStepResult out;
  step.SFSTAB();
  // SFSTAB counts as the first pass, so three sweeps in SFWBKF give passes = 4.
  out.passes = 1;
  SFWBKF(step, out.passes);
  // The largest change between the sub-step's end and start fluid values is what FMTIME judges the
  // sub-step by.
  out.max_change = largest_fluid_change(fluid_lists_.fluid_end, fluid_lists_.fluid_start);
  return out;
}

void SubSteppingCore::SFWBKF(ImplicitFluidThermalStep& step, std::int32_t& passes) {
  const std::int32_t nf = shape_.nf;
  const double stefan = GLOR.STEFAN, tabs = GLOR.TABS;
  const SumTemperatures now{fluid_lists_.thermal_end, fluid_lists_.fluid_end};
  STSOLT("THERMAL");
  LoopGuard guard("SFWBKF");
  for (;;) {
    guard.tick();
    GLOR.FRLXCC = 0.0;
    ++passes;
    sums_.variables1();
    for (std::int32_t k = 1; k <= nf; ++k) {
      const char s = gar_fluidnodestatuses(k)[0];
      // Nodes with status K or R keep their values. A node whose sums a and r both pass SMINDL is
      // also left unchanged.
      if (s == 'K' || s == 'R') continue;
      const AbsSums4 sums = SFGSUM(sums_.fluid(), k, now, stefan, tabs);
      if (!(SMINDL(sums.a) && SMINDL(sums.r))) step.SFCALC(k, sums);
    }
    // Ends at FRLXCA or after NLOOPT passes; an FRLXCC that is not a number never satisfies the
    // test, so the sweeps then run to NLOOPT.
    if (GLOR.FRLXCC <= GLOR.FRLXCA || passes >= GLOI.NLOOPT) break;
  }
  STSOLT(" ");
}

// The thermal step of the loop: with thermal nodes their variables and
// FLTNMT, RELXCA counted where its sweeps stopped short of it; the sweeps it
// carries into its first fluid sub-step.
std::int32_t SubSteppingCore::step_thermal_network(ImplicitFluidThermalStep& step, FluidStepCounts& counts) {
  // The pass counters restart with each thermal step.
  GLOI.SUMFLL = 0;
  GLOI.SUMTHL = 0;
  std::int32_t carried = 0;
  if (shape_.nt >= 1) {
    variables();
    carried = FLTNMT(step);
    // The negated test also counts an RELXCC that is not a number as short of RELXCA.
    if (!(GLOR.RELXCC <= GLOR.RELXCA)) ++counts.limits[kFluidRelxcaRow].count;
  }
  return carried;
}

// The start of a fluid sub-step: the wall temperatures at its time (SETTMP)
// and the condensation heat at them (FSTARH), the Courant limit, the
// variables, the step's start and hydraulic solution (SinglePhaseSteps), the
// fluid nodes' properties and the links' conductances of the implicit step.
FluidStepOutcome SubSteppingCore::begin_substep(const SinglePhaseSteps& steps, std::int32_t carried) {
  const std::int32_t nt = shape_.nt, nf = shape_.nf, nl = shape_.nl;
  GLOI.SUMFLL = 0;
  // SUMTHL starts from the thermal passes carried in. FLSITM carries them only into the first
  // sub-step of a thermal step, so they are counted once.
  GLOI.SUMTHL = carried;
  if (nt >= 1) {
    variables();
    SETTMP(space_.t_start.tail(1, nt), space_.t_end.tail(1, nt), space_.t_wall.tail(1, nt));
    FSTARH(sums_.thermal(), space_.t_wall.tail(1, nt), gar_fluidnodetemps.vec(), thermal_lists_.condensation_heat);
  }
  // The Courant limit is taken before the step begins, because steps.begin and SGCOIM read DTCOUR.
  GLOR.DTCOUR = SRLMAX();
  enthalpies();
  variables();
  FluidStepOutcome outcome = steps.begin();
  if (links_) steps.hydraulics(outcome);
  // Fluid nodes without links need their specific heats and densities too.
  if (nf >= 1)
    SCPRHO(nf, space_.density, space_.specific_heat, gar_fluidnodepressures.vec(), gar_fluidnodefluidtypes.vec(),
           gar_fluidnodevapourqualities.vec(), gar_fluidnodetemps.vec());
  if (links_) {
    enthalpies();
    variables();
    SGMCIM(space_.specific_heat, gar_massflowlinkconds.vec(), gar_massflowlinkcondnodepairs.vec(),
           gar_massflowlinkflowrates.vec(), nl);
    SGCOIM(space_.density, gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(),
           gar_massflowlinkcondnodepairs.vec(), gar_massflowlinkflowrates.vec(), GLOR.MINFLO, nl, GLOR.DTCOUR);
  }
  // f_new restarts from the current fluid temperatures, so a repeated sub-step sweeps from a fresh
  // start.
  copy_reals(space_.f_new, gar_fluidnodetemps.vec(), nf);
  return outcome;
}

void SubSteppingCore::FLSITM() {
  const std::int32_t nt = shape_.nt, nf = shape_.nf;
  // The smallest conductance-based limit starts at the largest real and is lowered by the steps.
  GLOR.FCSGMN = SRLMAX();
  copy_reals(space_.t_start, gar_thermalnodetemps.vec(), nt);
  copy_reals(space_.t_wall, gar_thermalnodetemps.vec(), nt);
  copy_reals(space_.f_start, gar_fluidnodetemps.vec(), nf);
  copy_reals(space_.f_new, gar_fluidnodetemps.vec(), nf);
  const SinglePhaseSteps steps(shape_, space_.keep, humid(), clock_, space_.hydraulics, space_.mass_check,
                               space_.rates);
  steps.start();
  const HumidTerms terms = humid();
  ImplicitFluidThermalStep thermal_step(sums_.thermal(), sums_.fluid(), thermal_lists_);
  ImplicitFluidThermalStep fluid_step(sums_.thermal(), sums_.fluid(), fluid_lists_);
  const SubStepLists sub{space_.t_start.tail(1, nt), space_.t_wall.tail(1, nt), space_.f_start.tail(1, nf),
                         space_.f_new.tail(1, nf)};
  VapourStep vapour{space_.w0, space_.w, space_.density, space_.rates, 0.0, space_.vapour_order, space_.vapour_pending};
  FluidStepCounts counts;
  for (;;) {
    // The thermal step.
    std::int32_t carried = step_thermal_network(thermal_step, counts);
    // Its fluid sub-steps.
    for (;;) {
      FluidStepOutcome outcome = begin_substep(steps, carried);
      ImplicitStepResult r;
      if (nf >= 1) {
        r = SNEWTF(fluid_step);
        GLOI.SUMTHL += r.passes;
      }
      if (shape_.humid) {
        vapour.dt = GLOR.DTIMEU;
        const HumidityOutcome humidity = HMDIPT(vapour, terms);
        humid_qualities_from_ratios();
        // An unconverged humidity solve restores both new lists from their starts and repeats the
        // sub-step without calling FMTIME.
        if (!humidity.converged) {
          // Not solved: the sub-step repeated over half its length (the end
          // at DTMIN), within the same thermal step.
          shorten_unsettled_humidity_step(humidity, counts.repeats);
          copy_reals(sub.thermal_new, sub.thermal_start, nt);
          copy_reals(sub.fluid_new, sub.fluid_start, nf);
          steps.reject();
          continue;
        }
      }
      // FMTIME decides whether the sub-step stands and whether it ends the thermal step. A
      // rejected sub-step is rolled back and run again.
      const SubStepDecision d = FMTIME(r.max_change, outcome, sub, times_, counts);
      if (!d.accepted) {
        steps.reject();
        continue;
      }
      ++counts.steps;
      carried = 0;
      if (d.thermal_step_done) break;
    }
    // For example, with a nominal step of 10 and FSTEPS 4, the next thermal step's sub-steps start
    // at 2.5.
    GLOR.DTIMIF = nominal_step() / GLOI.FSTEPS;
    // A remainder shorter than a tenth of the sub-step is not stepped. For example, TIMEO 99.95,
    // DTIMEU 1 and TIMEND 100 give 100.05, which is not below 100, so the loop ends.
    if (!(GLOR.TIMEO + 0.1 * GLOR.DTIMEU < GLOR.TIMEND)) break;  // also a TIMEND the model made NaN
  }
  report_fluid_limit_warnings({"FLTMTS", "FLSITM", kFluidWarningWidth}, counts.steps, counts.limits);
  report_repeated_steps("FLTMTS", "FLSITM", counts);
}

// The times and the constants every call needs, whether or not it steps.
void check_required_constants(SolutionFrame& frame) {
  // Time check (message 1), OUTINT (2), then the required constants under messages 3 to 8.
  frame.check_times(1);
  frame.check_outint(2);
  frame.check_required({{CcId::NLOOP, 3},
                        {CcId::RELXMA, 4},
                        {CcId::FRLXCA, 5},
                        {CcId::FSTEPS, 6},
                        {CcId::RELXCA, 7},
                        {CcId::DTIMEI, 8}});
}

// The work space of the loop, carved from the dynamic core after the tests
// of its integer and real words.
void take_sub_stepping_space(SolutionFrame& frame, const FluidSolutionShape& shape, SubSteppingSpace& s) {
  // Integer words: the profile, the mass check, and for humid air the two nf-long visiting lists.
  // A shortfall is message 9; the real words are tested next under message 10.
  frame.test_work_space(SolutionFrame::int_shortfall(profile_int_words(shape) + mass_check_int_words(shape) +
                                                     (shape.humid ? 2 * static_cast<std::int64_t>(shape.nf) : 0)),
                        9);
  s.profile = take_profile_space(frame, shape);
  s.vapour_order = frame.take_int(shape.humid ? shape.nf : 0);
  s.vapour_pending = frame.take_int(shape.humid ? shape.nf : 0);
  const std::int64_t nt = shape.nt, nf = shape.nf, nt1 = shape.nt1, nf1 = shape.nf1;
  // For example, a history of 3 with nf = 10 takes 1 + 3 x 11 = 34 words; a history of 1 or less
  // takes none.
  const std::int64_t history = shape.history > 1 ? 1 + shape.history * (nf + 1) : 0;
  // The 4 x nt1 and 8 x nf1 terms are the four thermal and eight fluid lists carved below, so this
  // sum must change whenever they do.
  const std::int64_t words = nf + nt + 4 * nt1 + 8 * nf1 + history + (shape.humid ? 2 * nf : 0) +
                             hydraulic_real_words(shape, s.profile.length) + mass_check_real_words(shape) +
                             StepKeep::real_words(shape);
  frame.test_work_space(SolutionFrame::real_shortfall(words), 10);
  s.mass_check = take_mass_check_work(frame, shape);
  s.vapour = frame.take_real(nf);
  s.condensation = frame.take_real(nt);
  for (Vec<double>* v : {&s.t_start, &s.t_work, &s.t_wall, &s.t_end}) *v = frame.take_real(nt1);
  for (Vec<double>* v :
       {&s.specific_heat, &s.density, &s.viscosity, &s.f_work, &s.f_start, &s.f_new, &s.rates, &s.quality})
    *v = frame.take_real(nf1);
  s.history = frame.take_real(history);
  s.w0 = frame.take_real(shape.humid ? nf : 0);
  s.w = frame.take_real(shape.humid ? nf : 0);
  if (nf >= 1 && shape.nl >= 1)
    s.hydraulics = take_hydraulic_work(frame, shape, s.profile, s.density, s.viscosity, s.rates);
  s.keep.take(frame, shape, {s.vapour, s.condensation.tail(1, shape.nt)});
}

// The first thermal step and its first fluid sub-step.
void start_first_steps(StepTimes& times) {
  GLOR.DTIMUT = nominal_step();
  // FSTEPS has already been refused below 1 before this is reached.
  GLOR.DTIMIF = GLOR.DTIMUT / GLOI.FSTEPS;
  times.nominal_output = GLOR.TIMEO;
  next_output_after(times, GLOR.TIMEO);
  GLOR.TIMEOT = GLOR.TIMEO;
  next_thermal_step(times);
  next_fluid_substep(GLOR.DTIMIF);
}

}  // namespace

void FLTMTS() {
  SolutionFrame frame(kFltmtsTexts);
  start_fluid_counters();
  const FluidSolutionShape shape = fluid_solution_shape();
  check_required_constants(frame);
  frame.collect_events();
  SubSteppingSpace s;
  take_sub_stepping_space(frame, shape, s);
  // This test comes before the skip test, so FSTEPS is refused even for a solution that will not
  // step.
  if (GLOI.FSTEPS < 1)
    fatal_message(text_padded("FLTMTS: Control constant FSTEPS must be greater than zero", 170), 11, "FLTMTS");
  // What only the steps read is refused after the skip test; a skipped
  // solution takes back the OUTINT it defaulted.
  if (frame.skipped()) {
    // Called with no constants to test, so a skipped solution gives back the OUTINT it defaulted.
    frame.refuse_not_positive({});
    return;
  }
  check_step_constants(frame, shape, 12, {CcId::DAMPT, CcId::METHOD});
  frame.refuse_not_positive({{CcId::OUTINT, 26}, {CcId::DTMAX, 27}, {CcId::DTIMEI, 28}, {CcId::DTMIN, 29}});
  if (shape.fluid_nodes) frame.refuse_not_finite_positive({{CcId::DAMPM, 35}});
  frame.check_clock();
  // The data refusals run in a fixed order, each under its own message number: the model-data
  // rules (36), the start state (37), node geometry (30), groups without a fixed pressure (31),
  // massless nodes (32), and for humid air the humidity iteration (34).
  refuse_fluid_values_breaking_rules("FLTMTS", 36);
  vouch_for_fluid_start("FLTMTS", 37, StartState::kSinglePhase);
  refuse_fluid_node_geometry("FLTMTS", 30);
  refuse_groups_without_fixed_pressure("FLTMTS", 31);
  refuse_massless_nodes("FLTMTS", 32);
  if (shape.humid) refuse_short_humidity_iteration("FLTMTS", 34);
  StepTimes& times = frame.times();
  start_first_steps(times);
  single_phase_start_services(shape);
  // Stranded mass sources are tested only after the start services have set up the single-phase
  // state.
  refuse_stranded_mass_sources("FLTMTS", 33);
  {
    // The block ends the core, which refers to s and times, before finish_times runs.
    SubSteppingCore core(shape, times, s);
    core.stability();
    SolutionFrame::output_at_start();
    core.FLSITM();
  }
  SolutionFrame::finish_times();
}

}  // namespace tna
