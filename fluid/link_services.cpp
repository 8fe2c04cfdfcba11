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
#include "store/pcs_fluid.hpp"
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
    const double cp = XCP(gar_fluidnodepressures(k), (t + fr) / 2.0, gar_fluidnodevapourqualities(k), fluid_type_of(k),
                          fluid_node_index(k));
    q.source = fm * cp * (fr - t);
  }

  std::int32_t section = 0, cursor = 0, number = 0, neighbour = 0;
  std::int64_t entries = 0;
  while (true) {
    if (++entries > kLoopGuardLimit + 1) {
      SETERX("Too many links defined", 3, 1, "SFCDHF");
      return q;
    }
    SFUNPK(0, k, gar_thermalnodestatuses.vec(), gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), section, cursor, number,
           neighbour);
    if (cursor == 0 || section > 4) break;
    if (section == 1) {
      if (gar_massflowlinkstatuses(number)[0] != 'A') continue;
      const double flow = gar_massflowlinkflowrates(number);
      const std::int64_t w = 2 * static_cast<std::int64_t>(number);
      const bool into = (gar_massflowlinkcondnodepairs(w) == k && flow > 0.0) ||
                        (gar_massflowlinkcondnodepairs(w - 1) == k && flow < 0.0);
      if (into) q.links += gar_massflowlinkconds(number) * (gar_fluidnodetemps(neighbour) - t);
      continue;
    }
    // Sections 2-4 join thermal nodes only (the loader refuses conductors
    // between two fluid nodes).
#ifdef TNA_BOUNDS_CHECK
    if (neighbour < 1 || neighbour > FLAGS.NumThermalNodes)
      array_index_fault("thermal neighbour of a fluid node", neighbour, FLAGS.NumThermalNodes);
#endif
    const double tj = gar_thermalnodetemps(neighbour);
    if (section == 2) {
      if (gar_linearcondacts(number)[0] == 'A') q.linear += gar_linearconds(number) * (tj - t);
    } else if (section == 3) {
      if (gar_radiativecondacts(number)[0] == 'A')
        q.radiative += GLOR.STEFAN * gar_radiativeconds(number) * (absolute_powers(tj + tabs).fourth - a4);
    } else if (number > 0 && gar_fluidiccondacts(number)[0] == 'A') {
      q.fluidic += gar_fluidicconds(number) * (tj - t);
    }
  }
  return q;
}

double LFDTTM(std::int32_t k, std::int32_t fluid_type) {
  const double p = gar_fluidnodepressures(k), t = gar_fluidnodetemps(k), vq = gar_fluidnodevapourqualities(k);
  const std::int32_t node = fluid_node_index(k);
  const double rho = XRHO(p, t, vq, fluid_type, node);
  const double cp = XCP(p, t, vq, fluid_type, node);
  const double c = rho * cp * gar_fluidnodevolumes(k);
  if (SMINRL(c)) return kInfiniteRate;
  const char status = gar_fluidnodestatuses(k)[0];
  if (status == 'H' || status == 'K' || status == 'R') return 0.0;
  const FluidHeatFlows q = SFCDHF(k);
  return (q.source + q.fluidic + q.linear + q.links + q.radiative + gar_fluidnodeheatsources(k)) / c;
}

}  // namespace tna
