#include "fluid/fluid_step_frame.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/humid_air.hpp"
#include "fluid/mass_check.hpp"
#include "fluidprops/dispatch.hpp"
#include "fluidprops/dispatchers.hpp"
#include "fluidprops/kept_density.hpp"
#include "fluidprops/liquid_range.hpp"
#include "fluidprops/report.hpp"
#include "fluidprops/vapour_range.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "runtime/text.hpp"

namespace tna {

void count_fluid_limits(std::span<LimitRow, kFluidLimitRows> rows, const FluidStepOutcome& step) {
  if (step.thermal_nodes && !(GLOR.RELXCC <= GLOR.RELXCA)) ++rows[kFluidRelxcaRow].count;
  if (step.fluid_nodes && !(GLOR.FRLXCC <= GLOR.FRLXCA)) ++rows[kFluidFrlxcaRow].count;
  if (step.hydraulics_ran && !step.hydraulics_converged) {
    LimitRow& row = rows[kFluidRelxmaRow];
    ++row.count;
    if (!(step.flow_change <= row.largest) && row.largest == row.largest) {
      row.largest = step.flow_change;
      row.largest_at = step.flow_change_link;
      row.largest_time = step.step_end;
    }
  }
}

void report_fluid_limit_warnings(const LimitReport& report, std::int64_t steps,
                                 std::span<const LimitRow, kFluidLimitRows> rows) {
  const LimitRow& relxma = rows[kFluidRelxmaRow];
  // The largest change, its link and nodes, and the time: composed in
  // place, as the warnings are.
  std::array<char, 160> change{};
  const std::int32_t l = relxma.largest_at;
  int used = std::snprintf(change.data(), change.size(), "(RELXMC) %.4E", relxma.largest);
  if (l >= 1 && l <= FLAGS.NumMassFlowLinks && used >= 0)
    used += std::snprintf(change.data() + used, change.size() - static_cast<std::size_t>(used),
                          " on link %d, from node %d to node %d,", l,
                          gar_fluidnodenums(gar_massflowlinkcondnodepairs(2 * l - 1)),
                          gar_fluidnodenums(gar_massflowlinkcondnodepairs(2 * l)));
  if (used >= 0 && static_cast<std::size_t>(used) < change.size())
    std::snprintf(change.data() + used, change.size() - static_cast<std::size_t>(used), " at time %.4E",
                  relxma.largest_time);
  std::array<char, 240> second{};
  std::snprintf(second.data(), second.size(), "Largest relative flow change left by a step's hydraulic passes %s",
                change.data());
  for (std::size_t i = 0; i < kFluidLimitRows; ++i)
    report_limit_warnings(report, steps, rows.subspan(i, 1), i == kFluidRelxmaRow ? second.data() : "");
  if (relxma.count <= 0) return;
  // The printed warning's words are fixed; the terminal's line says what
  // they mean: the flows of those steps were not converged.
  std::array<char, 400> line{};
  std::snprintf(line.data(), line.size(),
                "%.*s: Flows did not converge within RELXMA in %lld time steps: largest relative flow change %s",
                static_cast<int>(report.method.size()), report.method.data(), static_cast<long long>(relxma.count),
                change.data());
  note_run_warning(line.data());
}

void shorten_step(double dt) {
  GLOR.DTIMEU = dt;
  GLOR.TIMEN = GLOR.TIMEO + dt;
  refuse_stalled_step(GLOR.TIMEO, GLOR.TIMEN, dt);
  GLOR.TIMEM = (GLOR.TIMEO + GLOR.TIMEN) / 2.0;
}

void note_repeated_step(RepeatedSteps& repeats, double failed, double repeated) {
  ++repeats.count;
  repeats.bound = repeated;
  // One growth from the half of the length that failed: 3/4 of it.
  repeats.ceiling = std::fmax(kRegrowth * failed / 2.0, repeated);
  repeats.held = GLOI.NLOOPT;
}

double regrown_step(RepeatedSteps& repeats, double nominal) {
  if (!(repeats.bound > 0.0)) return nominal;
  double next = kRegrowth * repeats.bound;
  if (repeats.held > 0) {
    next = std::fmin(next, repeats.ceiling);
    --repeats.held;
  }
  if (next >= nominal && repeats.held == 0) {
    repeats.bound = 0.0;
    return nominal;
  }
  next = std::fmin(next, nominal);
  repeats.bound = next;
  return next;
}

void report_repeated_steps(std::string_view method, std::string_view reporter, const FluidStepCounts& counts) {
  if (counts.repeats.count <= 0) return;
  // Composed in place, as the limit warnings are: no heap inside a solution.
  constexpr std::size_t kWidth = 132;
  std::array<char, kWidth + 1> text;
  const int used =
      std::snprintf(text.data(), text.size(),
                    "%.*s: %lld time steps repeated shorter for the humidity iteration@Not settled "
                    "within NLOOPT passes; %lld time steps accepted",
                    static_cast<int>(method.size()), method.data(), static_cast<long long>(counts.repeats.count),
                    static_cast<long long>(counts.steps - 1));
  const std::size_t n = used < 0 ? 0 : std::min(static_cast<std::size_t>(used), kWidth);
  std::fill(text.begin() + static_cast<std::ptrdiff_t>(n), text.end() - 1, ' ');
  SETERX(std::string_view(text.data(), kWidth), 2, 9, reporter);
}

std::string scientific(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4E", v);
  return text;
}

void node_step_fatal(std::string text, std::int32_t node, std::int32_t number, std::string_view routine,
                     std::size_t length) {
  text += " at time " + scientific(GLOR.TIMEN) + ":";
  node_fatal_message(text, node, number, routine, length);
}

void fluid_step_fatal(std::string text, std::int32_t fluid_node, std::int32_t number, std::string_view routine,
                      std::size_t length) {
  node_step_fatal(std::move(text), fluid_node_index(fluid_node), number, routine, length);
}

void refuse_dampm_in_step(std::string_view routine, std::int32_t number) {
  std::string text = finite_positive_refusal(text_trimmed(gcc_getmodule().view()), "DAMPM", GLOR.DAMPM);
  text += "@Set by the first variables block (V10001) during the step to time " + scientific(GLOR.TIMEN);
  fatal_message(text_padded(text, std::max<std::size_t>(255, text.size())), number, routine);
}

void nonphysical_state_fatal(std::string_view where, std::string_view quantity, double value, std::string_view unit,
                             std::int32_t fluid_node, std::int32_t number, std::string_view routine) {
  std::string text(text_trimmed(gcc_getmodule().view()));
  text += ": Fluid state not physical ";
  text += where;
  text += "@";
  text += quantity;
  text += " " + scientific(value);
  text += unit;
  fluid_step_fatal(std::move(text), fluid_node, number, routine);
}

namespace {

// Reports of the property library made while the check evaluates a state:
// warnings are dropped (the step's own evaluations at the same states make
// them), anything graver goes to the run's message service.
void severe_reports_only(std::string_view text, int severity, int number, std::string_view routine, std::int32_t node) {
  if (severity > 2) seterx_at_node(text, severity, number, routine, node);
}

class QuietPropertyWarnings {
 public:
  QuietPropertyWarnings() : kept_(fluidprops::current_reporter()) { fluidprops::set_reporter(severe_reports_only); }
  ~QuietPropertyWarnings() { fluidprops::set_reporter(kept_); }
  QuietPropertyWarnings(const QuietPropertyWarnings&) = delete;
  QuietPropertyWarnings& operator=(const QuietPropertyWarnings&) = delete;

 private:
  fluidprops::Reporter kept_;
};

// The saturation temperatures (relative to TABS) between which the
// library's saturation temperature at absolute pressure pa lies, known to
// the fluid with a liquid `type`: inside its saturation table the table's
// value, both bounds; below the table's start at most the table's first
// value; above its end, below the critical pressure, between the table's
// last value and the critical temperature. At and above the critical
// pressure there is no saturation temperature: no bound (neither boiling
// nor condensing).
struct SaturationBounds {
  double low, high;
  const char* high_name;  // what `high` is, for the message
};
SaturationBounds saturation_bounds(double p, double pa, std::int32_t type, std::int32_t node) {
  constexpr double kNone = std::numeric_limits<double>::infinity();
  const fluidprops::SaturationLine& line = fluidprops::saturation_line(type);
  if (!(pa < line.p_critical)) return {-kNone, kNone, ""};
  const double ts = XTEMPS(p, type, node);
  if (pa < line.p_low) return {-kNone, ts, "the saturation temperature"};
  if (pa > line.p_high) return {ts, line.t_critical - GLOR.TABS, "the critical temperature"};
  return {ts, ts, "the saturation temperature"};
}

// Where a state is judged: the words and the time its messages name, and
// their routine and numbers (not physical, a liquid that would boil, a
// vapour that would condense).
struct StateJudgement {
  std::string_view where;  // "after the step", "at the start"
  double time;
  std::string_view routine;
  std::int32_t not_physical, boiling, condensing;
};

// "<text> at time <time>:" and fluid node k's location, severity 4.
[[noreturn]] void state_fatal(std::string text, std::int32_t k, std::int32_t number, const StateJudgement& j) {
  text += " at time " + scientific(j.time) + ":";
  node_fatal_message(text, fluid_node_index(k), number, j.routine, 255);
}

// "<MODULE>: Fluid state not physical <where>@<quantity> <value><unit>".
[[noreturn]] void state_not_physical(const StateJudgement& j, std::string_view quantity, double value,
                                     std::string_view unit, std::int32_t k) {
  std::string text(text_trimmed(gcc_getmodule().view()));
  text += ": Fluid state not physical ";
  text += j.where;
  text += "@";
  text += quantity;
  text += " " + scientific(value);
  text += unit;
  state_fatal(std::move(text), k, j.not_physical, j);
}

// Every fluid node's pressure and temperature finite numbers, its absolute
// pressure one a fluid can have and its absolute temperature above 0.
void vouch_for_pressures_and_temperatures(const StateJudgement& j) {
  const double pabs = GLOR.PABS, tabs = GLOR.TABS;
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
    const double p = gar_fluidnodepressures(k), t = gar_fluidnodetemps(k);
    if (!physical_pressure(p + pabs)) state_not_physical(j, "Pressure", p, " Pa", k);
    if (!std::isfinite(t) || !(t + tabs > 0.0)) state_not_physical(j, "Temperature", t, "", k);
  }
}

// The states of fluid node k a single-phase solution can represent.
void vouch_for_node_state(std::int32_t k, const StateJudgement& j) {
  const double p = gar_fluidnodepressures(k), t = gar_fluidnodetemps(k), x = gar_fluidnodevapourqualities(k);
  const std::int32_t type = fluid_type_of(k), node = fluid_node_index(k);
  if (fluidprops::has_liquid(type) && (x <= 0.0 || x >= 1.0)) {
    const SaturationBounds ts = saturation_bounds(p, p + GLOR.PABS, type, node);
    if (x <= 0.0 && t > ts.high + kSaturationMargin) {
      std::string text(text_trimmed(gcc_getmodule().view()));
      text +=
          ": Liquid past its saturation temperature " + std::string(j.where) + "; a single-phase solution cannot boil@";
      text += "Temperature " + scientific(t) + " above " + ts.high_name + " " + scientific(ts.high) + " at pressure " +
              scientific(p) + " Pa";
      state_fatal(std::move(text), k, j.boiling, j);
    }
    if (x >= 1.0 && t < ts.low - kSaturationMargin) {
      std::string text(text_trimmed(gcc_getmodule().view()));
      text += ": Vapour below its saturation temperature " + std::string(j.where) +
              "; a single-phase solution cannot condense@";
      text += "Temperature " + scientific(t) + " below the saturation temperature " + scientific(ts.low) +
              " at pressure " + scientific(p) + " Pa";
      state_fatal(std::move(text), k, j.condensing, j);
    }
  }
  KeptDensity* kept = kept_density(k);
  const double rho = kept != nullptr ? (*kept)(p, t, x, type, node) : XRHO(p, t, x, type, node);
  if (!(rho > 0.0) || !std::isfinite(rho)) state_not_physical(j, "Density", rho, " kg/m3", k);
}

// Every fluid node's state as vouch_for_node_state judges it; the property
// evaluations report nothing.
void vouch_for_node_states(const StateJudgement& j) {
  const QuietPropertyWarnings quiet;
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) vouch_for_node_state(k, j);
}

}  // namespace

void vouch_for_fluid_step(const FluidStepOutcome& step) {
  const std::int32_t nl = FLAGS.NumMassFlowLinks;
  const StateJudgement after{"after the step", GLOR.TIMEN, "FSTCHK", 1, 3, 4};
  vouch_for_pressures_and_temperatures(after);
  for (std::int32_t l = 1; l <= nl; ++l) {
    const double m = gar_massflowlinkflowrates(l);
    if (!std::isfinite(m))
      nonphysical_state_fatal("after the step", "Flow rate of a link from this node", m, " kg/s",
                              gar_massflowlinkcondnodepairs(2 * l - 1), 1, "FSTCHK");
  }
  vouch_for_node_states(after);
  // Without a hydraulic solution (no links) only the nodes' own sources
  // have a balance to meet. Neither have they where the passes stopped at
  // NLOOPH before they met RELXMA: their flows are not the network's
  // solution, and an imbalance they leave is that of the flows not
  // converged, which the step counts and the run reports as such (the
  // user's pass limit, not a fault of the model); a source with nowhere to
  // go (no link that carries a flow joins its node) is one whatever the
  // passes did, and where they could not meet its balance they did not
  // converge.
  const MassResidual mass = step.hydraulics_ran && step.hydraulics_converged
                                ? MassResidual{step.mass_residual, step.mass_residual_node}
                                : stranded_mass_sources();
  if (mass.relative != 0.0 && !(mass.relative <= GLOR.RELXMA)) {
    std::string text(text_trimmed(gcc_getmodule().view()));
    text +=
        ": Fluid mass balance not met after the step@Relative imbalance " + scientific(mass.relative) + " above RELXMA";
    fluid_step_fatal(std::move(text), mass.node, 2, "FSTCHK");
  }
}

void vouch_for_fluid_start(std::string_view routine, std::int32_t number, StartState states) {
  const StateJudgement start{"at the start", GLOR.TIMEO, routine, number, number, number};
  vouch_for_pressures_and_temperatures(start);
  if (states == StartState::kSinglePhase) vouch_for_node_states(start);
}

void warn_superheated_vapour() {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  const QuietPropertyWarnings quiet;
  for (std::int32_t k = 1; k <= nf; ++k) {
    if (!(gar_fluidnodevapourqualities(k) >= 1.0)) continue;
    const std::int32_t type = fluid_type_of(k);
    if (!fluidprops::has_liquid(type)) continue;  // "AIRW": the quality slot holds the humidity
    const double p = gar_fluidnodepressures(k), pa = p + GLOR.PABS;
    const double limit = fluidprops::superheat_limit(type, pa);
    if (std::isinf(limit) || !(pa < fluidprops::saturation_line(type).p_critical)) continue;
    const std::int32_t node = fluid_node_index(k);
    const double superheat = gar_fluidnodetemps(k) - XTEMPS(p, type, node);
    if (!(superheat > limit) || seterx_once_per_node(2, 5, "FSTCHK", node)) continue;
    std::string text(text_trimmed(gcc_getmodule().view()));
    text += ": Vapour superheated past where its specific heat holds@Superheat " + scientific(superheat) +
            " K at pressure " + scientific(p) + " Pa, above " + scientific(limit) +
            " K: the vapour's specific heat, the saturated vapour's at its temperature, departs there by more "
            "than 5 % from the fluid's reference (docs/fluid-properties.md) at time " +
            scientific(GLOR.TIMEN) + ":";
    text = text_padded(text, 500);
    MESBLD(node, text);
    seterx_at_node(text, 2, 5, "FSTCHK", node);
  }
}

void commit_fluid_step(const FluidStepOutcome& step) {
  if (step.humid) {
    HUMRSP(0);
    warn_supersaturated_air();
  }
  vouch_for_fluid_step(step);
  warn_superheated_vapour();
}

}  // namespace tna
