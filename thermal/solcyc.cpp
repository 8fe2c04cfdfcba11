/*
 * Runs cyclic transient analysis. Before the first cycle it stores every thermal and fluid node's
 * temperature in four blocks of dynamic core, and also its rate when the rate tolerance is below
 * 1.0E10. Each cycle then resets TIMEO and TIMEND to the same interval, finds the solution in
 * kDispatch by name and calls it through solution_seams(). After a cycle, the listed nodes'
 * changes against the stored values give the largest temperature and rate changes, and the stored
 * values are replaced by the new ones. Each cycle is reported by LPRCYC, and the loop ends on
 * convergence or at the cycle limit. restore puts back TIMEND, TIMEO, the solver name and the
 * output setting on both exits.
 */
#include "thermal/solcyc.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "frame/array_utils.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/running_max.hpp"
#include "frame/strings.hpp"
#include "runtime/text.hpp"
#include "store/node_lists.hpp"
#include "thermal/method_sums.hpp"
#include "thermal/node_services.hpp"
#include "thermal/solution_seams.hpp"

namespace tna {

namespace {

// Width to which the SOLCYC messages are blank-padded; longer texts are kept whole.
constexpr std::size_t kCycleTextLength = 155;
// Once the next cycle number reaches this value, the loop reports and stops, whatever MAXCYC says.
constexpr std::int64_t kCycleCounterLimit = 2000000001;
// Starting value of both largest changes. With no listed node, or with rates off, a change stays
// at -1.0E10, which passes any ordinary tolerance, so such a cycle counts as converged.
constexpr double kNotCompared = -1.0e10;

// The routine is a member pointer into SolutionSeams, called on solution_seams(); solver is the
// name given to gcc_setsolver for the run.
struct DispatchEntry {
  std::string_view name;
  std::string_view solver;
  std::function<void()> SolutionSeams::*routine;
};

// Every solver name begins with "CY", so SolutionFrame's constructor and destructor leave the
// setting alone while a cycle runs.
const DispatchEntry kDispatch[] = {
    {"SLFRWD", "CYTH", &SolutionSeams::SLFRWD},   {"SLFWBK", "CYTH", &SolutionSeams::SLFWBK},
    {"SLCRNC", "CYTH", &SolutionSeams::SLCRNC},   {"SLGEAR", "CYTH", &SolutionSeams::SLGEAR},
    {"SLGRDJ", "CYTH", &SolutionSeams::SLGRDJ},   {"SLMODE", "CYTH", &SolutionSeams::SLMODE},
    {"FLTNTS", "CYFL1P", &SolutionSeams::FLTNTS}, {"FLTMTS", "CYFL1P", &SolutionSeams::FLTMTS},
    {"FLTNTF", "CYFL1P", &SolutionSeams::FLTNTF}, {"FGENFI", "CYFL2P", &SolutionSeams::FGENFI},
};

// The fluid type comes from the node's fluid type text, and the rate is evaluated for that type.
double fluid_rate(std::int32_t j) {
  const std::int32_t type = solution_seams().FTYPEI(gar_fluidnodefluidtypes(j).view());
  return solution_seams().LFDTTM(j, type);
}

// As the cycle report prints a change.
std::string e_text(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4E", v);
  return text;
}

// The cycle limit's message: its text, and on a second line how many cycles
// ran and how far the last was from the tolerances.
std::string limit_text(std::int64_t cycles, std::int32_t maxcyc, double temp_change, double temperature_tolerance,
                       bool rates, double rate_change, double rate_tolerance) {
  // The "@" starts the second line. For example, cycles = 1 prints "1 cycle run".
  std::string text = "SOLCYC: Failed to converge within MAXCYC iterations@" + std::to_string(cycles) +
                     (cycles == 1 ? " cycle" : " cycles") + " run (MAXCYC " + std::to_string(maxcyc) +
                     "); the last changed a temperature by up to " + e_text(temp_change) + " K (tolerance " +
                     e_text(temperature_tolerance) + ")";
  if (rates)
    text +=
        " and a temperature rate by up to " + e_text(rate_change) + " K/s (tolerance " + e_text(rate_tolerance) + ")";
  // Padded to at least kCycleTextLength and never cut.
  return text_padded(text, std::max(text.size(), kCycleTextLength));
}

}  // namespace

// Heat source plus the fluidic, linear and radiative sums from SCNDHF at the current temperatures,
// divided by the capacitance.
double LPDTTM(std::int32_t node) {
  if (gar_thermalnodestatuses(node)[0] != 'D') return 0.0;
  const double c = gar_thermalnodecapacitances(node);
  if (SMINDL(c)) return 0.0;
  double qf = 0.0, ql = 0.0, qr = 0.0;
  SCNDHF(node, GLOR.STEFAN, GLOR.TABS, qf, ql, qr);
  return (node_heat_source(node) + (qr + (qf + ql))) / c;
}

void SOLCYC(std::string_view solver_name, double temperature_tolerance, double rate_tolerance, double period,
            std::int32_t maxcyc, std::string_view node_list, std::string_view output_setting) {
  const std::int32_t nt = FLAGS.NumThermalNodes;
  const std::int32_t nf = FLAGS.NumFluidNodes;
  const std::int64_t words = 2 * static_cast<std::int64_t>(nt) + 2 * static_cast<std::int64_t>(nf);
  // The test counts the four blocks plus two words, covering the word taken first at the free
  // pointer. For example, nt = 10 and nf = 5 give 30 words; with NextFreeRealCore 100 and
  // LenDynamicCore 120 the shortfall is 100 + 30 + 2 - 120 = 12.
  const std::int64_t shortfall = static_cast<std::int64_t>(FLAGS.NextFreeRealCore) + words + 2 - FLAGS.LenDynamicCore;
  if (shortfall > 0)
    fatal_message(text_padded("SOLCYC: Insufficient work space@An extra " + right_int(shortfall, 9) +
                                  " words needed, increase DYSTOR on $EXECUTION record, see User Manual description "
                                  "of $EXECUTION block",
                              kCycleTextLength),
                  1, "SOLCYC");
  const FixedText<18> saved_outime = gcc_getoutime();
  const double t0 = GLOR.TIMEO;
  const double saved_timend = GLOR.TIMEND;
  DynamicCoreScope scope;
  scope.take_real(1);  // the blocks start one above the free pointer
  // Layout: thermal temperatures (nt), thermal rates (nt), fluid temperatures (nf), fluid rates
  // (nf).
  const Vec<double> blocks = words > 0 ? core_real(scope.take_real(words), words) : Vec<double>();
  const Vec<double> start_temps = blocks.tail(1, nt);
  const Vec<double> start_rates = blocks.tail(static_cast<std::int64_t>(nt) + 1, nt);
  const Vec<double> fluid_temps = blocks.tail(2 * static_cast<std::int64_t>(nt) + 1, nf);
  const Vec<double> fluid_rates = blocks.tail(2 * static_cast<std::int64_t>(nt) + nf + 1, nf);
  // Set before the first model call so that it already sees the cycle's end; it is set again at
  // every cycle.
  GLOR.TIMEND = t0 + period;

  const bool rates = rate_tolerance < kNoLimit;
  GLOR.TIMEM = t0;
  GLOR.TIMEN = t0;
  // The model's block runs with TIMEN and TIMEM at t0, so the stored starting values are the ones
  // after it.
  model_blocks().V10001();
  for (std::int32_t i = 1; i <= nt; ++i) {
    start_temps(i) = gar_thermalnodetemps(i);
    if (rates) start_rates(i) = LPDTTM(i);
  }
  // Mass flows are computed before any fluid rate is read; the same order is kept after each
  // cycle.
  if (FLAGS.NumMassFlowLinks > 0) solution_seams().SGMCAL();
  for (std::int32_t j = 1; j <= nf; ++j) {
    fluid_temps(j) = gar_fluidnodetemps(j);
    if (rates) fluid_rates(j) = fluid_rate(j);
  }

  // Which nodes the list selects (internal indices; the list does not change
  // while the cycles run).
  std::vector<unsigned char> listed(static_cast<std::size_t>(nt) + static_cast<std::size_t>(nf), 0);
  // Thermal nodes take indices 1 to nt and fluid node j takes nt + j, the same indices used in the
  // comparison loops.
  for (std::int64_t i = 1; i <= static_cast<std::int64_t>(listed.size()); ++i) {
    std::int32_t status = 0;
    listed[static_cast<std::size_t>(i - 1)] = static_cast<unsigned char>(
        NDOFZL(1, FLAGS.NumSubmodels, nt, i, i == 1 ? 1 : 0, "SOLCYC", node_list, status) == 1);
  }

  // TIMEO goes back to t0, not the interval end.
  auto restore = [&] {
    GLOR.TIMEND = saved_timend;
    GLOR.TIMEO = t0;
    gcc_setsolver("");
    gcc_setoutime(saved_outime.view());
  };

  // TIMEO and TIMEND are reset each cycle because a solution leaves them at its interval end
  // (finish_times).
  for (std::int64_t cycle = 1;; ++cycle) {
    gcc_setoutime(output_setting.substr(0, std::min<std::size_t>(output_setting.size(), 18)));
    GLOR.TIMEO = t0;
    GLOR.TIMEND = t0 + period;
    const DispatchEntry* entry = nullptr;
    // Every cycle repeats the lookup with the same name, so an unknown name ends the run before
    // the first solution.
    for (const DispatchEntry& d : kDispatch)
      if (text_equal(solver_name, d.name)) entry = &d;
    if (entry == nullptr)
      fatal_message(text_padded("SOLCYC: Solver name incorrect@ Only transient solver can be used for cycle analysis "
                                "with SOLCYC",
                                kCycleTextLength),
                    2, "SOLCYC");
    gcc_setsolver(entry->solver);
    (solution_seams().*(entry->routine))();

    double temp_change = kNotCompared, rate_change = kNotCompared;
    std::int32_t temp_node = 0, rate_node = 0;
    for (std::int32_t i = 1; i <= nt; ++i) {
      if (!listed[static_cast<std::size_t>(i - 1)]) continue;
      const double t = gar_thermalnodetemps(i);
      raise_nan_wins(temp_change, temp_node, std::fabs(t - start_temps(i)), i);
      // The new value replaces the stored one, so each comparison covers one cycle only.
      start_temps(i) = t;
      if (rates) {
        const double r = LPDTTM(i);
        raise_nan_wins(rate_change, rate_node, std::fabs(r - start_rates(i)), i);
        start_rates(i) = r;
      }
    }
    if (FLAGS.NumMassFlowLinks > 0) solution_seams().SGMCAL();
    for (std::int32_t j = 1; j <= nf; ++j) {
      if (!listed[static_cast<std::size_t>(nt + j - 1)]) continue;
      const double t = gar_fluidnodetemps(j);
      raise_nan_wins(temp_change, temp_node, std::fabs(t - fluid_temps(j)), nt + j);
      fluid_temps(j) = t;
      if (rates) {
        const double r = fluid_rate(j);
        raise_nan_wins(rate_change, rate_node, std::fabs(r - fluid_rates(j)), nt + j);
        fluid_rates(j) = r;
      }
    }
    // A NaN held in either change fails its <= test, so that cycle does not converge.
    const bool converged = temp_change <= temperature_tolerance && rate_change <= rate_tolerance;
    solution_seams().LPRCYC(rate_change, static_cast<std::int32_t>(cycle), rate_node, temp_node, temp_change);
    const std::int64_t next = cycle + 1;
    if (!converged) {
      const bool counter_out = next >= kCycleCounterLimit;
      if (counter_out)
        SETERX(text_padded("SOLCYC: Failed to converge within the maximum number of iterations", kCycleTextLength), 3,
               3, "SOLCYC");
      // For example, with MAXCYC = 3, an unconverged third cycle gives next = 4 > 3 and the run
      // stops; a MAXCYC below 2 stops after the first cycle.
      if (counter_out || maxcyc < next) {
        SETERX(limit_text(cycle, maxcyc, temp_change, temperature_tolerance, rates, rate_change, rate_tolerance), 3, 4,
               "SOLCYC");
        restore();
        return;
      }
      continue;
    }
    restore();
    return;
  }
}

}  // namespace tna
