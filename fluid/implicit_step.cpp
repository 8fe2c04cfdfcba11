/*
 * Advances thermal and fluid node temperatures over one implicit step and then accepts or rejects
 * that step. begin_step copies the model's temperatures into start and end lists, and STSTAB and
 * SFSTAB fill the end lists with implicit-Euler estimates and save each node's explicit half of
 * the trapezoidal sums. run_sweeps then repeats passes of V10001, the caller's callback, the
 * thermal sweep and the fluid sweep, each node refining its end temperature against the current
 * iterate. FSTIME judges the largest change against DTPMAX; it restores the start lists on
 * rejection, and on acceptance commits them and proposes the next step.
 */
#include "fluid/implicit_step.hpp"

#include <cmath>

#include "fluid/thermal_step.hpp"
#include "frame/array_utils.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/running_max.hpp"
#include "thermal/method_sums.hpp"
#include "thermal/node_services.hpp"

namespace tna {

namespace {

constexpr std::string_view kTemperatureHead = "Temperature > 1.0D10 detected@";
constexpr std::string_view kNegativeRootHead = "FLTNTS: Negative fourth power in the radiative balance of@";
// The MTDTST bit that limits a zero-capacity node with both conduction and radiation to one damped
// Newton step instead of an iteration.
constexpr std::int32_t kNewtonOnce = 1024;

void check_temperature(double t, std::int32_t node, std::string_view routine) {
  if (temperature_out_of_range(t)) node_fatal_message(kTemperatureHead, node, 1, routine);
}

// Held fluid nodes are skipped by SFSTAB and flagged as converged by SFBKFS, so their temperatures
// never move.
bool held_fluid(char s) { return s == 'K' || s == 'R'; }

}  // namespace

ImplicitFluidThermalStep::ImplicitFluidThermalStep(const EntryCopy& thermal, const FluidEntryCopy& fluid,
                                                   const ImplicitStepLists& lists)
    : thermal_(thermal),
      fluid_(fluid),
      lists_(lists),
      nt_(FLAGS.NumThermalNodes),
      nf_(FLAGS.NumFluidNodes),
      tabs_(GLOR.TABS),
      stefan_(GLOR.STEFAN),
      thermal_dt_(GLOR.DTIMEU) {}

void ImplicitFluidThermalStep::begin_step() {
  // These are re-read on every step, so changes to TABS, STEFAN or DTIMEU between steps reach the
  // sweeps.
  tabs_ = GLOR.TABS;
  stefan_ = GLOR.STEFAN;
  thermal_dt_ = GLOR.DTIMEU;
  if (nt_ >= 1) {
    copy_reals(lists_.thermal_start, gar_thermalnodetemps.vec(), nt_);
    copy_reals(lists_.thermal_end, gar_thermalnodetemps.vec(), nt_);
  }
  if (nf_ >= 1) {
    copy_reals(lists_.fluid_start, gar_fluidnodetemps.vec(), nf_);
    copy_reals(lists_.fluid_end, gar_fluidnodetemps.vec(), nf_);
  }
  if (nt_ >= 1) STSTAB();
  if (nf_ >= 1) SFSTAB();
}

// The balance of a thermal node without capacity at temperature t (cases 2
// to 5 of the node update, one Newton step): the change.
double ImplicitFluidThermalStep::zero_capacity_balance(std::int32_t i, const AbsSums4& s, double t,
                                                       std::string_view routine) const {
  const ArithUpdate u = arithmetic_balance(s, thermal_node_heat(i, lists_.condensation_heat), t, tabs_);
  if (u.negative_root) node_fatal_message(kNegativeRootHead, i, 2, routine);
  return u.value - t;
}

void ImplicitFluidThermalStep::STSTAB() {
  // The smallest capacitance-over-conductance ratio of the step starts from SRLMAX() and is
  // lowered node by node below.
  GLOR.CSGMIN = SRLMAX();
  const double dt = thermal_dt_;
  const SumTemperatures start{lists_.thermal_start, lists_.fluid_start};
  for (std::int32_t i = 1; i <= nt_; ++i) {
    lists_.thermal_flows(i) = 0.0;
    if (gar_thermalnodestatuses(i)[0] != 'D') continue;
    const double c = gar_thermalnodecapacitances(i);
    if (SMINRL(c)) continue;
    const LinearisedSums s = SRGSUM(thermal_, i, start, stefan_, tabs_);
    const double ts = lists_.thermal_start(i);
    // The start-time half of the trapezoidal sums; S4TCLC adds it, halved, to its balance on every
    // sweep.
    lists_.thermal_flows(i) = s.gt - ts * s.g;
    const double k = c / dt;
    lists_.thermal_end(i) = (s.gt + thermal_node_heat(i, lists_.condensation_heat) + ts * k) / (k + s.g);
    // The ratio c/g is the node's time constant; a node with negligible conductance is left out of
    // CSGMIN.
    if (!SMINRL(s.g) && c / s.g < GLOR.CSGMIN) {
      GLOR.CSGMIN = c / s.g;
      GLOI.NCSGMN = i;
    }
  }
  // Zero-capacity nodes are solved only after every capacitive estimate exists, so their balance
  // sees the neighbours' estimated end temperatures.
  const SumTemperatures now = iterate();
  for (std::int32_t i = 1; i <= nt_; ++i) {
    if (gar_thermalnodestatuses(i)[0] != 'D' || !SMINRL(gar_thermalnodecapacitances(i))) continue;
    const AbsSums4 s = SFGSUM(thermal_, i, now, stefan_, tabs_);
    lists_.thermal_end(i) += zero_capacity_balance(i, s, lists_.thermal_end(i), "STSTAB");
    check_temperature(lists_.thermal_end(i), i, "STSTAB");
  }
}

double ImplicitFluidThermalStep::S4TCLC(std::int32_t i, const AbsSums4& s) {
  const double c = gar_thermalnodecapacitances(i);
  const double q = thermal_node_heat(i, lists_.condensation_heat);
  const double t = lists_.thermal_end(i);
  const double ta = t + tabs_;
  const double ta3 = ta * ta * ta;
  double dt_node;
  if (!SMINRL(c)) {
    const double k = c / thermal_dt_;
    // The trapezoidal balance with radiation linearised about Ta: the start and end conductance
    // sums are each halved, and the fourth-power term has slope 4 r Ta^3, split as 2 r Ta^3 in the
    // denominator.
    dt_node = (0.5 * (s.b + s.r4 + lists_.thermal_flows(i)) + q + (tabs_ + lists_.thermal_start(i)) * k -
               ta * (0.5 * (s.a + s.r * ta3) + k)) /
              (2.0 * s.r * ta3 + k + 0.5 * s.a);
  } else if (!SMINRL(s.a) && !SMINRL(s.r)) {
    const double a = s.b + q + s.r4;
    const double dampt = GLOR.DAMPT;
    double tn = t, tan = ta;
    if (MTDTST(kNewtonOnce)) {
      tn = t + dampt * (a - ta * (s.r * ta3 + s.a)) / (4.0 * s.r * ta3 + s.a);
    } else {
      const double limit = 100.0 * GLOR.RELXCA;
      LoopGuard guard("S4TCLC");
      // Newton on a - Ta (r Ta^3 + A) = 0 with slope 4 r Ta^3 + A. It stops after NLOOPT steps,
      // when a step is within 100 RELXCA, or when it is above the temperature limit; a NaN step
      // also stops it because the test is negated.
      for (std::int64_t step = 1;; ++step) {
        guard.tick();
        const double t3 = tan * tan * tan;
        const double d = (a - tan * (s.r * t3 + s.a)) / (4.0 * s.r * t3 + s.a);
        tn += dampt * d;
        tan = tn + tabs_;
        if (step >= GLOI.NLOOPT || !(std::fabs(d) > limit) || tn > kTemperatureLimit) break;
      }
    }
    dt_node = tn - t;
  } else {
    dt_node = zero_capacity_balance(i, s, t, "S4TCLC");
  }
  // The change is damped by DAMPT here, and the undamped magnitude is returned and recorded.
  lists_.thermal_end(i) = t + GLOR.DAMPT * dt_node;
  const double change = std::fabs(dt_node);
  raise_nan_wins(GLOR.RELXCC, GLOI.NRLXCC, change, i);
  check_temperature(lists_.thermal_end(i), i, "S4TCLC");
  return change;
}

void ImplicitFluidThermalStep::SFBKTS(bool& converged) {
  GLOR.RELXCC = 0.0;
  const bool freeze = GLOI.METHOD == 1;
  const double tolerance = GLOR.RELXCA;
  const SumTemperatures now = iterate();
  for (std::int32_t i = 1; i <= nt_; ++i) {
    std::int32_t& flag = lists_.thermal_flags(i);
    // Non-"D" nodes and nodes already frozen are flagged 1, so later sweeps of the cycle skip them
    // quickly.
    if (gar_thermalnodestatuses(i)[0] != 'D' || flag != 0) {
      flag = 1;
      continue;
    }
    const double change = S4TCLC(i, SFGSUM(thermal_, i, now, stefan_, tabs_));
    // Written as a negated test so that a NaN change also clears convergence.
    if (!(change < tolerance))
      converged = false;
    else if (freeze)
      flag = 1;
  }
}

void ImplicitFluidThermalStep::SFSTAB() {
  const double dt = GLOR.DTIMEU;
  const SumTemperatures start{lists_.thermal_start, lists_.fluid_start};
  LagClock* clock = lists_.lag_clock;
  // When the lag clock reports a new slot, the lag history is reinitialised from the start
  // temperatures before any node estimate uses it.
  if (clock != nullptr && advance_lag_clock(*clock, lists_.lag_history.slots(), dt))
    GHIINI(lists_.lag_history, fluid_, start, stefan_, tabs_, SMINDL);
  for (std::int32_t i = 1; i <= nf_; ++i) {
    lists_.fluid_flows(i) = 0.0;
    const char st = gar_fluidnodestatuses(i)[0];
    if (held_fluid(st) || st == 'H') continue;
    const LinearisedSums s = SFGSM(fluid_, i, start, stefan_, tabs_);
    const double rho = lists_.density(i), cp = lists_.specific_heat(i), vdt = lists_.volume_rates(i);
    const double m = rho * gar_fluidnodeflowareas(i) * gar_fluidnodelengths(i);
    if (SMINDL(s.g)) {
      // A node joined to nothing keeps its energy: its heat source shows up
      // as its enthalpy (the sweeps pass it by).
      const double fq = gar_fluidnodeheatsources(i);
      if (fq != 0.0) lists_.fluid_end(i) = lists_.fluid_start(i) + fq * dt / (m * cp);
      continue;
    }
    // The volume change rate enters as mv = rho cp VDT, which is taken off the capacity term in
    // the denominator and off the start mass in the numerator.
    const double k = cp * m / dt, mv = rho * cp * vdt;
    const double t0 = lists_.fluid_start(i) + tabs_;
    // Phi0 is the start half of the fluid node's trapezoidal sums, used by SFCALC. For example,
    // with g = 2, gt = 600, mv = 0 and t0 = 300, it is 0.
    lists_.fluid_flows(i) = (mv - s.g) * t0 + s.gt;
    lists_.fluid_end(i) =
        (cp * (m - rho * vdt * dt) / dt * t0 + s.gt + gar_fluidnodeheatsources(i)) / (k + s.g - mv) - tabs_;
    if (clock != nullptr) {
      const LagNode n{i, s.g, s.gt, gar_fluidnodeheatsources(i), t0, rho, cp, m, mv, vdt, dt, tabs_};
      implicit_lag_update(lists_.lag_history, *clock, n, lists_.fluid_flows(i), lists_.fluid_end(i));
    }
    const double ratio = cp * m / s.g;
    // The test uses <=, so among equal ratios the later node wins. The node number is offset by
    // nt_ so it counts after the thermal nodes.
    if (ratio <= GLOR.FCSGMN) {
      GLOR.FCSGMN = ratio;
      GLOI.FNCSGM = nt_ + i;
    }
  }
  // "H" nodes have no capacity; each takes one Newton step of its energy balance at the estimated
  // neighbour temperatures. A node with neither conductance nor radiation is left unchanged.
  const SumTemperatures now = iterate();
  for (std::int32_t i = 1; i <= nf_; ++i) {
    if (gar_fluidnodestatuses(i)[0] != 'H') continue;
    const AbsSums4 s = SFGSUM(fluid_, i, now, stefan_, tabs_);
    if (SMINDL(s.a) && SMINDL(s.r)) continue;
    const double ta = lists_.fluid_end(i) + tabs_;
    const double ta3 = ta * ta * ta;
    lists_.fluid_end(i) +=
        (gar_fluidnodeheatsources(i) + s.b + s.r4 - ta * (s.a + s.r * ta3)) / (s.a + 4.0 * s.r * ta3);
  }
}

double ImplicitFluidThermalStep::SFCALC(std::int32_t i, const AbsSums4& s) {
  const double fe = lists_.fluid_end(i);
  const double ta = fe + tabs_;
  const double ta3 = ta * ta * ta;
  const double fq = gar_fluidnodeheatsources(i);
  double d;
  if (gar_fluidnodestatuses(i)[0] == 'H') {
    d = (fq + s.b + s.r4 - ta * (s.a + s.r * ta3)) / (s.a + 4.0 * s.r * ta3);
  } else {
    const double rho = lists_.density(i), cp = lists_.specific_heat(i);
    const double m = rho * gar_fluidnodeflowareas(i) * gar_fluidnodelengths(i);
    const double k = cp * m / GLOR.DTIMEU, mv = rho * cp * lists_.volume_rates(i);
    const double t0 = tabs_ + lists_.fluid_start(i);
    const double g = s.a + 4.0 * s.r * ta3;
    if (cp * m < GLOR.DTMIN * g) {
      // A time constant below DTMIN, which no step resolves: the trapezoidal
      // rule would ring about the node's balance at every step (its
      // amplification tends to -1), so the node takes the backward-Euler
      // balance, a junction in all but its small capacity.
      d = (fq + s.b + s.r4 + (k - mv) * t0 - ta * (k - mv + s.a + s.r * ta3)) / (k - mv + g);
    } else {
      // Example with r = 0, k = 10, a = 2, mv = 0, t0 = ta = 300, fq = 0, s.b = 600 and Phi0 = 0:
      // b = 300 + 3000 = 3300 and d = (3300 - 0.5*300*22)/11 = 0, so a node already in balance
      // does not move.
      const double b = fq + 0.5 * (s.b + s.r4 + lists_.fluid_flows(i)) + t0 * (k - mv);
      d = (b - 0.5 * ta * (s.r * ta3 + s.a + 2.0 * k - mv)) / (2.0 * s.r * ta3 + 0.5 * s.a + k);
      // With radiation, a second Newton correction is taken at the first corrected temperature tb,
      // because the fourth-power slope changes noticeably over the step.
      if (s.r > 0.0) {
        const double tb = ta + d;
        const double tb3 = tb * tb * tb;
        d += (b - 0.5 * tb * (2.0 * k + s.a + s.r * tb3 - mv)) / (0.5 * s.a + k + 2.0 * s.r * tb3);
      }
    }
  }
  const double change = std::fabs(d);
  raise_nan_wins(GLOR.FRLXCC, GLOI.NFRLXC, change, i);
  lists_.fluid_end(i) = fe + GLOR.DAMPT * d;
  return change;
}

void ImplicitFluidThermalStep::SFBKFS(bool& converged) {
  GLOR.FRLXCC = 0.0;
  const bool freeze = GLOI.METHOD == 1;
  const double tolerance = GLOR.FRLXCA;
  const SumTemperatures now = iterate();
  for (std::int32_t k = 1; k <= nf_; ++k) {
    const std::int32_t i = lists_.fluid_order(k);
    std::int32_t& flag = lists_.fluid_flags(i);
    // Nodes are visited in fluid_order, so a node updated earlier in the sweep feeds later nodes
    // through the iterate.
    if (flag != 0) continue;
    if (held_fluid(gar_fluidnodestatuses(i)[0])) {
      flag = 1;
      continue;
    }
    const AbsSums4 s = SFGSUM(fluid_, i, now, stefan_, tabs_);
    // A node joined to nothing reports no change, so it keeps SFSTAB's value and never blocks
    // convergence.
    const double change = SMINDL(s.a) && SMINDL(s.r) ? 0.0 : SFCALC(i, s);
    if (!(change < tolerance))
      converged = false;
    else if (freeze)
      flag = 1;
  }
}

ImplicitStepResult ImplicitFluidThermalStep::run_sweeps(void (*after)(void*), void* context) {
  STSOLT("THERMAL");
  std::int32_t passes = 0;
  LoopGuard guard("FLTNIM");
  bool done = false;
  while (!done) {
    bool cycle = true;
    // Every cycle clears all flags, which unfreezes the nodes that METHOD 1 froze in the previous
    // cycle.
    for (std::int32_t i = 1; i <= nt_; ++i) lists_.thermal_flags(i) = 0;
    for (std::int32_t i = 1; i <= nf_; ++i) lists_.fluid_flags(i) = 0;
    bool sweep = false;
    while (!sweep) {
      guard.tick();
      sweep = true;
      ++passes;
      model_blocks().V10001();
      after(context);
      if (nt_ >= 1) SFBKTS(sweep);
      if (nf_ >= 1) SFBKFS(sweep);
      // A cycle counts as converged only if its first sweep converged; any failing sweep marks it
      // for a repeat.
      if (!sweep) cycle = false;
      // NLOOPT caps the total passes across all cycles, not the passes of each cycle.
      if (passes >= GLOI.NLOOPT) {
        done = true;
        break;
      }
    }
    // With METHOD 0 a single cycle is run, whether or not its first sweep converged.
    if (cycle || GLOI.METHOD == 0) done = true;
  }
  return finish_step(passes);
}

ImplicitStepResult ImplicitFluidThermalStep::finish_step(std::int32_t passes) {
  ImplicitStepResult r;
  r.passes = passes;
  r.max_change = largest_step_change(lists_.thermal_end, lists_.thermal_start, lists_.fluid_end, lists_.fluid_start);
  STSOLT(" ");
  return r;
}

bool FSTIME(double max_change, const FluidStepOutcome& step, StepTimes& times, FluidStepCounts& counts,
            const ImplicitStepLists& lists) {
  const std::int32_t nt = FLAGS.NumThermalNodes, nf = FLAGS.NumFluidNodes;
  // A NaN max_change fails this test and is treated like an overflow.
  if (!(max_change <= GLOR.DTPMAX)) {
    if (GLOR.DTIMEU > 1.0001 * GLOR.DTMIN) {
      // DTMAX first, then DTMIN. A change that is not a number is beyond
      // every bound, as an infinite one is: the step goes to DTMIN, where it
      // is accepted and its state judged (commit_fluid_step). Shortened to
      // DTMAX instead, a step of DTMAX would be repeated as it was, without
      // end.
      const double shorter = std::isnan(max_change) ? 0.0 : 0.95 * GLOR.DTIMEU * GLOR.DTPMAX / max_change;
      shorten_step(std::fmax(std::fmin(shorter, GLOR.DTMAX), GLOR.DTMIN));
      if (step.thermal_nodes) copy_reals(lists.thermal_end, lists.thermal_start, nt);
      if (step.fluid_nodes) copy_reals(lists.fluid_end, lists.fluid_start, nf);
      return false;
    }
    // At DTMIN no shorter step exists, so the step is accepted and the DTPMAX limit is counted.
    ++counts.limits[kFluidDtpmaxRow].count;
  }
  if (step.thermal_nodes) copy_reals(gar_thermalnodetemps.vec(), lists.thermal_end, nt);
  if (step.fluid_nodes) copy_reals(gar_fluidnodetemps.vec(), lists.fluid_end, nf);
  commit_fluid_step(step);
  model_blocks().V20001();
  output_if_due(times);
  GLOR.TIMEO = GLOR.TIMEN;
  GLOR.DTIMEU = regrown_step(counts.repeats, nominal_step());
  propose_step_end(times);
  // TIMEM is the midpoint of the newly proposed step, computed after propose_step_end has set
  // TIMEN.
  GLOR.TIMEM = (GLOR.TIMEO + GLOR.TIMEN) / 2.0;
  count_fluid_limits(counts.limits, step);
  ++counts.steps;
  return true;
}

}  // namespace tna
