/*
 * Runs one explicit fluid-thermal step. FLTNEX loads the model's temperatures into tn and fn, and
 * FSTNEW copies them into the start lists. It then advances capacitive thermal nodes (FSTDIF) and
 * stepped fluid nodes (FSFDIF) by forward Euler from those start values. After that it repeats
 * passes for thermal arithmetic nodes and fluid nodes "H" until the relaxation criteria or the
 * pass limit are met. FSTDIF sets CSGMIN to SRLMAX(), FSFDIF can only lower it, and FLTNEX derives
 * the next DTIMEI from the result.
 */
#include "fluid/explicit_step.hpp"

#include <cmath>

#include "fluid/conductance_sums.hpp"
#include "fluid/fluid_node_rules.hpp"
#include "fluid/thermal_step.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"

namespace tna {

void FSTDIF(const EntryCopy& copy, const ExplicitLists& lists, double dt) {
  const std::int32_t nt = FLAGS.NumThermalNodes;
  const double stefan = GLOR.STEFAN, tabs = GLOR.TABS;
  const SumTemperatures t{lists.ts, lists.fs};
  GLOR.CSGMIN = SRLMAX();
  for (std::int32_t i = 1; i <= nt; ++i) {
    if (!capacitive_thermal_node(i)) continue;
    const LinearisedSums s = SRGSUM(copy, i, t, stefan, tabs);
    const double c = gar_thermalnodecapacitances(i);
    // Ts = 10, g = 2, gt = 30, no heat, dt = 1 and C = 10 give 10 + (30 - 20) / 10 = 11.
    lists.tn(i) = lists.ts(i) + (s.gt - lists.ts(i) * s.g + thermal_node_heat(i, lists.qc)) * dt / c;
    // A sum that SMINRL flags sets no limit, which also keeps c / s.g off a near-zero divisor.
    if (!SMINRL(s.g) && c / s.g < GLOR.CSGMIN) {
      GLOR.CSGMIN = c / s.g;
      GLOI.NCSGMN = i;
    }
  }
}

void FSFDIF(const FluidEntryCopy& copy, const ExplicitLists& lists, double dt, const ExplicitLag& lag) {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  const double stefan = GLOR.STEFAN, tabs = GLOR.TABS;
  const SumTemperatures t{lists.ts, lists.fs};
  if (lag.clock != nullptr && advance_lag_clock(*lag.clock, lag.history.slots(), dt))
    GHIINI(lag.history, copy, t, stefan, tabs, SMINRL);
  for (std::int32_t k = 1; k <= nf; ++k) {
    const char status = gar_fluidnodestatuses(k)[0];
    // These nodes do not step here; FSTARF balances the "H" nodes afterwards.
    if (status == 'R' || status == 'H' || status == 'K') continue;
    const LinearisedSums s = SFGSM(copy, k, t, stefan, tabs);
    const bool joined = std::fabs(s.g) > 1.0e-37;
    const double fq = gar_fluidnodeheatsources(k);
    // A node joined to nothing keeps its temperature but for its heat source.
    if (!joined && fq == 0.0) continue;
    const std::int32_t type = fluid_type_of(k), node = fluid_node_index(k);
    const double p = gar_fluidnodepressures(k), x = gar_fluidnodevapourqualities(k);
    // lists.fn(k) still equals fs(k) at this point (FSTNEW copied it), so rho and cp belong to the
    // start state.
    const double rho = XRHO(p, lists.fn(k), x, type, node);
    const double cp = XCP(p, lists.fn(k), x, type, node);
    const double volume = gar_fluidnodeflowareas(k) * gar_fluidnodelengths(k);
    const double m = rho * volume;
    if (!joined) {
      // Its energy kept: the heat shows up as its enthalpy. No stability limit.
      lists.fn(k) = lists.fs(k) + fq * dt / (m * cp);
      continue;
    }
    const double vdt = lists.vdt(k);
    const double mv = rho * cp * vdt;
    const double t0 = lists.fs(k) + tabs;
    double fn = 0.0;
    const LagNode n{k, s.g, s.gt, fq, t0, rho, cp, m, mv, vdt, dt, tabs};
    // The plain explicit rule applies without a lag clock, or when explicit_lag_update returns
    // false.
    if (lag.clock == nullptr || !explicit_lag_update(lag.history, *lag.clock, n, fn))
      fn = (fq + s.gt - (s.g - mv) * t0) * dt / (m * cp) + ((m - rho * vdt * dt) / m) * t0 - tabs;
    lists.fn(k) = fn;
    const double rho1 = XRHO(p, fn, x, type, node);
    const double cp1 = XCP(p, fn, x, type, node);
    // The limit uses the density and specific heat at the new temperature, and the node is
    // numbered after every thermal node.
    const double c = cp1 * rho1 * volume / s.g;
    if (c < GLOR.CSGMIN) {
      GLOR.CSGMIN = c;
      GLOI.NCSGMN = FLAGS.NumThermalNodes + k;
    }
  }
}

void FSTARF(const FluidEntryCopy& copy, const ExplicitLists& lists) {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  const double stefan = GLOR.STEFAN, tabs = GLOR.TABS;
  const SumTemperatures t{lists.tn, lists.fn};
  double worst = 0.0;
  std::int32_t worst_node = 0;
  for (std::int32_t k = 1; k <= nf; ++k) {
    if (gar_fluidnodestatuses(k)[0] != 'H') continue;
    const AbsSums4 s = SFGSUM(copy, k, t, stefan, tabs);
    if (SMINDL(s.a) && SMINDL(s.r)) continue;
    const double ta = lists.fn(k) + tabs;
    const double r3 = s.r * ta * ta * ta;
    // This is one Newton step on Q + b + r4 - T(a + rT^3). For example, a = 2, r = 0, b = 600, Q =
    // 0 and ta = 290 give d = (600 - 580) / 2 = 10.
    const double d = (gar_fluidnodeheatsources(k) + s.b + s.r4 - ta * (s.a + r3)) / (s.a + 4.0 * r3);
    lists.fn(k) = lists.fn(k) + d;
    if (std::fabs(d) > worst) {
      worst = std::fabs(d);
      worst_node = k;
    }
  }
  // With no "H" node, FRLXCC is 0 and NFRLXC is 0.
  GLOR.FRLXCC = worst;
  GLOI.NFRLXC = worst_node;
}

StepOutcome FSTNEW(FluidStepSums& sums, const ExplicitLists& lists, double dt, const ExplicitLag& lag) {
  const std::int32_t nt = FLAGS.NumThermalNodes, nf = FLAGS.NumFluidNodes;
  STSOLT("THERMAL");
  // Copying tn and fn first makes both Euler updates read the values at the step start, while they
  // write into tn and fn.
  for (std::int32_t i = 1; i <= nt; ++i) lists.ts(i) = lists.tn(i);
  for (std::int32_t k = 1; k <= nf; ++k) lists.fs(k) = lists.fn(k);
  if (nt >= 1) FSTDIF(sums.thermal(), lists, dt);
  if (nf >= 1) FSFDIF(sums.fluid(), lists, dt, lag);
  StepOutcome out;
  if (nt >= 1) {
    for (;;) {
      // Each pass re-evaluates the variables block before the balance.
      sums.variables1();
      FSTARH(sums.thermal(), lists.tn, lists.fn, lists.qc);
      ++out.passes;
      if (out.passes >= GLOI.NLOOPT || GLOR.RELXCC <= GLOR.RELXCA) break;
    }
  }
  if (nf >= 1) {
    // The fluid loop counts its own passes, so NLOOPT limits each loop separately, while
    // out.passes totals both loops.
    for (std::int32_t passes = 1;; ++passes) {
      sums.variables1();
      FSTARF(sums.fluid(), lists);
      ++out.passes;
      if (passes >= GLOI.NLOOPT || GLOR.FRLXCC <= GLOR.FRLXCA) break;
    }
  }
  out.max_dt = largest_step_change(lists.tn, lists.ts, lists.fn, lists.fs);
  STSOLT(" ");
  return out;
}

StepOutcome FLTNEX(FluidStepSums& sums, const ExplicitLists& lists, const ExplicitLag& lag) {
  const std::int32_t nt = FLAGS.NumThermalNodes, nf = FLAGS.NumFluidNodes;
  for (std::int32_t i = 1; i <= nt; ++i) lists.tn(i) = gar_thermalnodetemps(i);
  for (std::int32_t k = 1; k <= nf; ++k) lists.fn(k) = gar_fluidnodetemps(k);
  const StepOutcome out = FSTNEW(sums, lists, GLOR.DTIMEU, lag);
  // CSGMIN = 10, RLCOUR = 0.5 and DTCOUR = 30 give min(9.5, 15) = 9.5.
  GLOR.DTIMEI = std::fmin(0.95 * GLOR.CSGMIN, GLOR.RLCOUR * GLOR.DTCOUR);
  return out;
}

}  // namespace tna
