// What the fluid solutions add to the transient solutions' frame
// (thermal/solution_frame.hpp): the row of a single-phase solution's texts,
// the limits a fluid step counts and their warnings' numbers, and the counts a
// fluid time loop keeps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "frame/control_constants.hpp"
#include "store/value_rules.hpp"
#include "thermal/solution_frame.hpp"

namespace tna {

// to(1..n) := from(1..n), one block copy; nothing for n below 1. The
// solutions' temperature lists are put back and committed with it.
inline void copy_reals(Vec<double> to, Vec<double> from, std::int32_t n) {
  if (n > 0) std::memcpy(to.data(), from.data(), sizeof(double) * static_cast<std::size_t>(n));
}

// The row of a single-phase fluid solution worded as most are: SOLVER
// "TRFL1P", a TIMEND message that ends the run (severity 4) and the shared
// wording above; `literal` holds the texts the solution words its own way.
constexpr SolutionTexts fluid_solution_texts(std::string_view routine, std::span<const NumberedText> literal = {},
                                             std::int32_t timend_severity = 4) {
  return {.routine = routine,
          .solver = "TRFL1P",
          .timend_severity = timend_severity,
          .outint_see = kOutintCommaSee,
          .work_space_needed = kWorkSpaceCommaRecord,
          .literal = literal};
}

// The limits the fluid solutions count after every accepted step, in the
// order of their warnings (numbers 1 to 8 in pairs, 60 characters, reported
// by the solution's time loop).
enum FluidLimit : std::size_t { kFluidRelxcaRow = 0, kFluidFrlxcaRow = 1, kFluidRelxmaRow = 2, kFluidDtpmaxRow = 3 };
inline constexpr std::size_t kFluidLimitRows = 4;
inline constexpr std::size_t kFluidWarningWidth = 60;
inline std::array<LimitRow, kFluidLimitRows> fluid_limit_rows() {
  return {{{"RELXCA", 0, 1}, {"FRLXCA", 0, 3}, {"RELXMA", 0, 5}, {"DTPMAX", 0, 7}}};
}

// What a fluid step did and counts. An accepted step counts RELXCA when RELXCC is not within it
// (only with thermal nodes), FRLXCA when FRLXCC is not within it (only with
// fluid nodes), RELXMA when the hydraulic solution ran and did not converge
// (a step without a hydraulic solution exceeds nothing), and notes in the
// RELXMA row the largest relative flow change such a step left, its link and
// the step's end. A value that is not a number counts as exceeded and as the
// largest. The DTPMAX row is the step rule's.
struct FluidStepOutcome {
  bool thermal_nodes = false;
  bool fluid_nodes = false;
  bool hydraulics_ran = false;
  bool hydraulics_converged = false;
  // The largest relative imbalance of the node mass balances the hydraulic
  // solution left, and its fluid node (fluid/hydraulics.hpp).
  double mass_residual = 0.0;
  std::int32_t mass_residual_node = 0;
  // The largest relative flow change of the hydraulic solution's last pass
  // (RELXMC), its link (NRLXMC) and the end of the step (TIMEN).
  double flow_change = 0.0;
  std::int32_t flow_change_link = 0;
  double step_end = 0.0;
  // Humid air: the accepted step's relative humidities follow from the
  // humidity ratios at the committed temperatures (commit_fluid_step).
  bool humid = false;
};
void count_fluid_limits(std::span<LimitRow, kFluidLimitRows> rows, const FluidStepOutcome& step);

// The warnings of a fluid solution's end (report_limit_warnings), the RELXMA
// one with a second line: the largest relative flow change a counted step
// left, its link and its two nodes, and the time ("...@Largest relative flow
// change left by a step's hydraulic passes (RELXMC) 2.5000E-03 on link 7,
// from node 104 to node 105, at time 4.0000E+01"). The line at the end of
// the run names it too (note_run_warning): "<method>: Flows did not converge
// within RELXMA in <n> time steps: largest relative flow change (RELXMC) ...".
void report_fluid_limit_warnings(const LimitReport& report, std::int64_t steps,
                                 std::span<const LimitRow, kFluidLimitRows> rows);

// A number as the fluid solutions' own checks write it (1.2345E+01).
std::string scientific(double v);

// "<text> at time <TIMEN>:" and the fluid node's location, severity 4: the
// fatal message of a fluid step's own checks.
// The text with its time and location is cut at `length` characters.
[[noreturn]] void fluid_step_fatal(std::string text, std::int32_t fluid_node, std::int32_t number,
                                   std::string_view routine, std::size_t length = 255);
// The room a message's location may take (MESBLD, frame/messages.hpp: the
// node, its submodel's name and its path, cut at 256), for a text that
// asks a `length` of its own.
inline constexpr std::size_t kLocationRoom = 300;
// The same for a node given by its internal index (thermal or fluid).
[[noreturn]] void node_step_fatal(std::string text, std::int32_t node, std::int32_t number, std::string_view routine,
                                  std::size_t length = 255);

// fluid_step_fatal of "<MODULE>: Fluid state not physical <where>@<quantity>
// <value><unit>".
[[noreturn]] void nonphysical_state_fatal(std::string_view where, std::string_view quantity, double value,
                                          std::string_view unit, std::int32_t fluid_node, std::int32_t number,
                                          std::string_view routine);

// A DAMPM that the model's first variables block (V10001) set during a step
// to a value the single-phase solutions refuse at their start
// (finite_positive_value, thermal/solution_frame.hpp: not a finite number of
// at least kLeastDampm) ends the run where the step takes it, after the
// V10001 call whose DAMPM it then reads, as the start does: "<MODULE>:
// Control constant DAMPM must be a finite number of at least
// 1.4901161193847656e-08@DAMPM = 0@Set by the first variables block (V10001)
// during the step to time <TIMEN>", severity 4, message `number` of
// `routine` (the hydraulic passes: FLHYAS 4; the humidity iteration: HMDIPT
// 2). A value the blocks leave usable changes nothing (and is told apart
// without a call: the passes ask at every pass).
[[noreturn]] void refuse_dampm_in_step(std::string_view routine, std::int32_t number);
inline void refuse_dampm_set_in_step(std::string_view routine, std::int32_t number) {
  if (GLOR.DAMPM >= kLeastDampm && GLOR.DAMPM <= std::numeric_limits<double>::max()) return;
  refuse_dampm_in_step(routine, number);
}

// The check of an accepted step before it is committed (FSTCHK), over every
// fluid node whatever its status or links: its pressure and temperature and
// every link's flow a finite number, every absolute pressure (P + PABS) one
// a fluid can have (physical_pressure, fluid/fluid_node_rules.hpp) and every
// absolute temperature above 0 (message 1); a state the single-phase
// solutions can represent: of a fluid that has a liquid (has_liquid,
// fluidprops/dispatch.hpp: not "AIR" or "AIRW"), no liquid (quality 0 or
// less) more than kSaturationMargin above the saturation temperature at its
// pressure (message 3: they cannot boil) and no vapour (quality 1 or more)
// more than kSaturationMargin below it (message 4: they cannot condense),
// tested where the library knows the saturation line
// (fluidprops/liquid_range.hpp): beyond the saturation table's ends only
// what the table's end and the critical temperature bound (a liquid above
// the critical temperature, a vapour below the table's last saturation
// temperature), at and above the critical pressure nothing (no fluid boils
// or condenses there); and a density above 0 (message 1); and, where the
// hydraulic solution ran and its passes met RELXMA, every node's
// mass balance met to RELXMA (fluid_mass_residual, fluid/mass_check.hpp;
// message 2), and where none ran (a model without links) or its passes
// stopped at NLOOPH (the step counts as not converged, and the run says so)
// no node's mass source left with nowhere to go (stranded_mass_sources,
// message 2). Anything else ends the run with a fatal message
// naming the node, the time (TIMEN) and the value: results the run's own tolerances do not vouch for are never written.
// The property evaluations of the check report nothing (the next step makes the same ones at the same states).
void vouch_for_fluid_step(const FluidStepOutcome& step);

// The state a solution starts from, judged as an accepted step's is: every
// fluid node's pressure and temperature as above, and with kSinglePhase the
// states a single-phase solution can represent (a liquid not past its
// saturation temperature, a vapour not below it, a density above 0). A state
// that breaks one ends the run before any step, the messages saying "at the
// start" and naming TIMEO, the node and the value, under the solution's
// `routine` and `number`: a step from it could take every pass of every step
// down to DTMIN before the check after the step named a node, and not the
// one whose value the model set. The property evaluations report nothing.
enum class StartState : std::uint8_t { kSinglePhase, kTwoPhase };
void vouch_for_fluid_start(std::string_view routine, std::int32_t number, StartState states);

// How far above its saturation temperature (K) a liquid, and how far below
// it a vapour, may be found: the agreement of the property library's
// saturation temperature and saturation pressure (0.06 K or better below 350
// degrees for every fluid), so that a liquid or a vapour started at
// saturation is not refused for their difference.
inline constexpr double kSaturationMargin = 0.1;

// The superheat warning of an accepted step (FSTCHK, number 5): a vapour node
// (quality 1 or more) of a fluid whose vapour specific heat holds only near
// saturation (water, R21, ammonia: fluidprops/vapour_range.hpp) whose
// superheat, its temperature less the library's saturation temperature at its
// pressure (XTEMPS), is above the fluid's limit at that pressure is warned of
// once per node in a solution, naming the node, its superheat, the limit and
// the time; later steps that find it past are counted
// (seterx_once_per_node, frame/messages.hpp). At and above the critical
// pressure there is no saturation temperature and nothing is measured.
// Changes no state; the run goes on.
void warn_superheated_vapour();

// What an accepted step does once its temperatures are the model's, before
// V20001: with humid air every node's relative humidity from its humidity
// ratio at the committed state (HUMRSP 0) and a warning for every node left
// supersaturated (warn_supersaturated_air); then the check above and the
// superheat warning.
void commit_fluid_step(const FluidStepOutcome& step);

// A rejected step is tried again from TIMEO over dt: DTIMEU := dt, TIMEN :=
// TIMEO + dt, TIMEM := (TIMEO + TIMEN) / 2, the midpoint of the step the
// clock holds. A step that does not advance the time ends the run
// (refuse_stalled_step).
void shorten_step(double dt);

// Steps repeated shorter because their humidity iteration did not settle
// within NLOOPT passes (shorten_unsettled_humidity_step,
// fluid/humid_air.hpp), and how the steps grow back after one. A step of
// length L that did not settle is repeated over h = max(L / 2, DTMIN); from
// there the steps grow back by at most kRegrowth per accepted step, as
// FGENFI's do after a halving, but for the next NLOOPT accepted steps to no
// more than max(kRegrowth L / 2, h) (3/4 of L). A step that failed cost
// NLOOPT passes, and a length that keeps failing would otherwise be tried,
// and cost them, again every few steps (at 1.5 per step the nominal step
// comes back two steps after its half); held below it for NLOOPT steps, it
// costs at most one pass per accepted step, no more than the cheapest
// accepted step costs. Then the steps grow back to their nominal length. A
// later failure starts the same again from its own length.
inline constexpr double kRegrowth = 1.5;
struct RepeatedSteps {
  std::int64_t count = 0;  // steps repeated for the humidity iteration
  double bound = 0.0;      // above 0: the steps are growing back; the last bound
  double ceiling = 0.0;    // what they stay within while `held` is above 0
  std::int64_t held = 0;   // accepted steps left below the length that failed
};

// A step of length `failed` did not settle and is repeated over `repeated`:
// counted, and the steps grow back from `repeated` as above.
void note_repeated_step(RepeatedSteps& repeats, double failed, double repeated);

// The length of the next step after an accepted one whose nominal successor
// is `nominal`: `nominal`, or while the steps grow back the smaller of it and
// kRegrowth x the last bound (and, while held, the ceiling); growing ends when
// the nominal step is reached and nothing holds it.
double regrown_step(RepeatedSteps& repeats, double nominal);

// The four counters and the step count of a fluid solution's time loop, and
// the steps it repeated for the humidity iteration.
struct FluidStepCounts {
  std::array<LimitRow, kFluidLimitRows> limits = fluid_limit_rows();
  std::int64_t steps = 1;  // 1 at the start, + 1 per accepted step
  RepeatedSteps repeats;
};

// At the end of a humid solution that repeated steps: "<method>: <n> time
// steps repeated shorter for the humidity iteration@Not settled within
// NLOOPT passes; <m> time steps accepted" (severity 2, number 9, reported by
// `reporter`, blank-padded to 132 characters). Nothing when none was.
void report_repeated_steps(std::string_view method, std::string_view reporter, const FluidStepCounts& counts);

}  // namespace tna
