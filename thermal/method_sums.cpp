/*
 * Forms a node's absolute-temperature conductance sums from the compact store and solves an
 * arithmetic node's quasi-steady balance with them. S1GSUM feeds arithmetic_balance, which picks a
 * case by which sums are negligible; apply_arithmetic_balance joins the two, stores the result in
 * the caller's array and raises the fatal messages the balance calls for.
 */
#include "thermal/method_sums.hpp"

#include <cmath>
#include <string>

#include "frame/array_utils.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "store/pcs_view.hpp"

namespace tna {

AbsSums4 S1GSUM(const SumMasks& masks, std::int32_t node, double stefan, Vec<double> temps, double tabs) {
  const std::int32_t nt = FLAGS.NumThermalNodes;
  const CompactStoreView store;
  AbsSums4 s;
  // Neighbour numbers above the thermal count name fluid nodes, offset by that count; both kinds
  // come back as absolute temperatures.
  auto tj_of = [&](std::int32_t j) { return (j > nt ? gar_fluidnodetemps(j - nt) : temps(j)) + tabs; };
  // Fluid neighbours always count; thermal ones only with a nonzero db mask, and never the node
  // itself.
  auto on = [&](std::int32_t j) { return j != node && (j > nt || masks.db(j) != 0); };
  for (const PcsEntry e : store.section(node, kSectionRadiative)) {
    if (!on(e.neighbour) || masks.radiative(e.conductor) == 0) continue;
    const double tj = tj_of(e.neighbour);
    const double sq = tj * tj;
    const double g = gar_radiativeconds(e.conductor);
    s.r += g;
    s.r4 += g * (sq * sq);
  }
  s.r = stefan * s.r;
  s.r4 = stefan * s.r4;
  for (const PcsEntry e : store.section(node, kSectionLinear)) {
    if (!on(e.neighbour) || masks.linear(e.conductor) == 0) continue;
    const double g = gar_linearconds(e.conductor);
    s.a += g;
    s.b += g * tj_of(e.neighbour);
  }
  for (const PcsEntry e : store.section(node, kSectionFluidic)) {
    if (e.conductor <= 0 || !on(e.neighbour) || masks.fluidic(e.conductor) == 0) continue;
    const double g = gar_fluidicconds(e.conductor);
    s.a += g;
    s.b += g * tj_of(e.neighbour);
  }
  return s;
}

double node_heat_source(std::int64_t i) {
  return gar_thermalnodeheatsourcesalbedo(i) + gar_thermalnodeheatsourcesplanet(i) +
         gar_thermalnodeheatsourcesinternal(i) + gar_thermalnodeheatsourcesother(i) +
         gar_thermalnodeheatsourcessolar(i);
}

ArithUpdate arithmetic_balance(const AbsSums4& s, double q, double ti, double tabs) {
  const bool a_zero = SMINRL(s.a);
  const bool r_zero = SMINRL(s.r);
  // In absolute T the balance is q + B + R4 - A T - R T^4 = 0; with R negligible it is linear: q =
  // 10, A = 2, B = 600 and TABS = 0 give 305.
  if (!a_zero && r_zero) return {(q + s.b) / s.a - tabs, ArithCase::kLinear, false};
  if (!a_zero) {
    // A Newton step from ti on that balance: d = f(T) / (A + 4 R T^3), since T (A + w) equals A T
    // + R T^4.
    const double t_abs = ti + tabs;
    const double w = t_abs * t_abs * t_abs * s.r;
    const double d = (q + s.b + s.r4 - t_abs * (s.a + w)) / (s.a + 4.0 * w);
    return {ti + d, ArithCase::kNewton, false};
  }
  if (!r_zero) {
    const double arg = (q + s.r4) / s.r;
    if (arg < 0.0) return {ti, ArithCase::kRadiative, true};
    return {std::sqrt(std::sqrt(arg)) - tabs, ArithCase::kRadiative, false};
  }
  // Neither sum: a heat source drives the node 1.0E20 above ti, which the range test in
  // apply_arithmetic_balance then reports.
  return {std::fabs(q) > 1.0e-37 ? ti + 1.0e20 : ti, ArithCase::kIsolated, false};
}

double apply_arithmetic_balance(const SumMasks& masks, std::int32_t node, double q, double stefan, double tabs,
                                Vec<double> temps, std::string_view method, std::string_view reporter) {
  return apply_arithmetic_balance(S1GSUM(masks, node, stefan, temps, tabs), node, q, tabs, temps, method, reporter);
}

double apply_arithmetic_balance(const AbsSums4& s, std::int32_t node, double q, double tabs, Vec<double> temps,
                                std::string_view method, std::string_view reporter) {
  const double old = temps(node);
  const ArithUpdate u = arithmetic_balance(s, q, old, tabs);
  if (u.negative_root)
    node_fatal_message(std::string(method) + ": Negative fourth power in the radiative balance of@", node, 2, reporter);
  // On a flagged negative root the value is ti, so the stored temperature stays as it was.
  temps(node) = u.value;
  if (temperature_out_of_range(u.value))
    node_fatal_message(std::string(method) + ": Temperature > 1.0D10 detected@", node, 1, reporter);
  return std::fabs(u.value - old);
}

}  // namespace tna
