/*
 * Works out link heat-transport conductances and fluid-node temperature rates from the global
 * arrays. SGMCAL writes each link's conductance from its flow and its nodes' specific heats.
 * SFCDHF reads those conductances, together with the node's mass source and its linear, radiative
 * and fluidic conductors, into five heat-flow sums. LFDTTM divides their total plus the node's
 * heat source by the node's capacity. SGMCAL therefore has to run after flows change for SFCDHF's
 * link term to use current conductances.
 */
#include "fluid/link_services.hpp"

#include <cmath>

#include "fluid/fluid_node_rules.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "store/pcs_fluid_view.hpp"
#include "thermal/node_services.hpp"

namespace tna {

namespace {

double node_cp(std::int32_t k) {
  return XCP(gar_fluidnodepressures(k), gar_fluidnodetemps(k), gar_fluidnodevapourqualities(k), fluid_type_of(k),
             fluid_node_index(k));
}

}  // namespace

void SGMCAL() {
  const std::int32_t nl = FLAGS.NumMassFlowLinks;
  LoopGuard guard("SGMCAL");
  for (std::int32_t l = 1; l <= nl; ++l) {
    guard.tick();
    const std::int64_t w = 2 * static_cast<std::int64_t>(l);
    const double cp_first = node_cp(gar_massflowlinkcondnodepairs(w - 1));
    const double cp_second = node_cp(gar_massflowlinkcondnodepairs(w));
    // Mean cp of the two ends times |flow|: 2 kg/s between nodes of cp 1000 and 1200 J/kg K gives
    // 2200 W/K. The sign is dropped here; SFCDHF applies direction.
    gar_massflowlinkconds(l) = std::fabs(gar_massflowlinkflowrates(l)) * (cp_first + cp_second) * 0.5;
  }
}

FluidHeatFlows SFCDHF(std::int32_t k) {
  FluidHeatFlows q;
  const double t = gar_fluidnodetemps(k);
  const double tabs = GLOR.TABS;
  const double a4 = absolute_powers(t + tabs).fourth;
  const double fm = gar_fluidnodemassflowsources(k);
  if (fm > 0.0) {
    const double fr = gar_fluidnodemasssourcetemps(k);
    // cp is taken at the mean of the node and source temperatures, so the source term spans the
    // range the incoming mass is brought across.
    const double cp = XCP(gar_fluidnodepressures(k), (t + fr) / 2.0, gar_fluidnodevapourqualities(k), fluid_type_of(k),
                          fluid_node_index(k));
    q.source = fm * cp * (fr - t);
  }

  // Every entry the walk meets counts against the loop guard's limit.
  std::int64_t entries = 0;
  // One counter is shared by all four walks, so the limit holds over the node's total entries
  // rather than per section; passing it reports once and the caller returns the partial sums.
  const auto too_many = [&entries] {
    if (++entries <= kLoopGuardLimit + 1) return false;
    SETERX("Too many links defined", 3, 1, "SFCDHF");
    return true;
  };
  const FluidStoreView store;
  for (const PcsEntry e : store.links(k)) {
    if (too_many()) return q;
    const std::int32_t l = e.conductor;
    if (gar_massflowlinkstatuses(l)[0] != 'A') continue;
    const double flow = gar_massflowlinkflowrates(l);
    const std::int64_t w = 2 * static_cast<std::int64_t>(l);
    // Only flow entering k brings the neighbour's temperature in: k as second node with positive
    // flow, or as first node with negative flow. Outflow adds nothing.
    const bool into = (gar_massflowlinkcondnodepairs(w) == k && flow > 0.0) ||
                      (gar_massflowlinkcondnodepairs(w - 1) == k && flow < 0.0);
    if (into) q.links += gar_massflowlinkconds(l) * (gar_fluidnodetemps(e.neighbour) - t);
  }
  // The conductor sections join thermal nodes only (the loader refuses
  // conductors between two fluid nodes); neighbours of status "X" are passed
  // over.
  const auto left_out = [](std::int32_t j) {
#ifdef TNA_BOUNDS_CHECK
    if (j < 1 || j > FLAGS.NumThermalNodes)
      array_index_fault("thermal neighbour of a fluid node", j, FLAGS.NumThermalNodes);
#endif
    return gar_thermalnodestatuses(j)[0] == 'X';
  };
  for (const PcsEntry e : store.section(k, kSectionLinear)) {
    if (too_many()) return q;
    if (left_out(e.neighbour) || gar_linearcondacts(e.conductor)[0] != 'A') continue;
    q.linear += gar_linearconds(e.conductor) * (gar_thermalnodetemps(e.neighbour) - t);
  }
  for (const PcsEntry e : store.section(k, kSectionRadiative)) {
    if (too_many()) return q;
    if (left_out(e.neighbour) || gar_radiativecondacts(e.conductor)[0] != 'A') continue;
    const double tj4 = absolute_powers(gar_thermalnodetemps(e.neighbour) + tabs).fourth;
    q.radiative += GLOR.STEFAN * gar_radiativeconds(e.conductor) * (tj4 - a4);
  }
  for (const PcsEntry e : store.section(k, kSectionFluidic)) {
    if (too_many()) return q;
    if (e.conductor <= 0 || left_out(e.neighbour) || gar_fluidiccondacts(e.conductor)[0] != 'A') continue;
    q.fluidic += gar_fluidicconds(e.conductor) * (gar_thermalnodetemps(e.neighbour) - t);
  }
  return q;
}

double LFDTTM(std::int32_t k, std::int32_t fluid_type) {
  const double p = gar_fluidnodepressures(k), t = gar_fluidnodetemps(k), vq = gar_fluidnodevapourqualities(k);
  const std::int32_t node = fluid_node_index(k);
  const double rho = XRHO(p, t, vq, fluid_type, node);
  const double cp = XCP(p, t, vq, fluid_type, node);
  const double c = rho * cp * gar_fluidnodevolumes(k);
  // A capacity too small to divide by gives the 1.0E20 rate instead of a division.
  if (SMINRL(c)) return kInfiniteRate;
  const char status = gar_fluidnodestatuses(k)[0];
  // These statuses get rate 0 before SFCDHF is called, so their heat flows are never summed.
  if (status == 'H' || status == 'K' || status == 'R') return 0.0;
  const FluidHeatFlows q = SFCDHF(k);
  return (q.source + q.fluidic + q.linear + q.links + q.radiative + gar_fluidnodeheatsources(k)) / c;
}

}  // namespace tna
