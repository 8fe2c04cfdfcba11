/*
 * Builds the per-node conductance sums of the fluid-thermal steps. The thermal overloads pass
 * straight to the entry copy; the fluid overloads add inflow_sums, which reads the node's
 * mass-flow links and mass source from the fluid store and global arrays at every call. SGNODM
 * gives a fluid node's mass throughput, and no state is kept between calls.
 */
#include "fluid/conductance_sums.hpp"

#include <cmath>

#include "fluid/fluid_node_rules.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/global_arrays.hpp"
#include "store/pcs_fluid_view.hpp"

namespace tna {

namespace {

// The links and the mass source of fluid node k as conductances: g = sum G,
// gt = sum G (Tj + TABS), links first in store order, the source last.
LinearisedSums inflow_sums(std::int32_t k, const SumTemperatures& t, double tabs) {
  double g = 0.0, gt = 0.0;
  const FluidStoreView store;
  for (const PcsEntry e : store.links(k)) {
    const std::int32_t l = e.conductor;
    // Only a link whose status starts with 'A' counts.
    if (gar_massflowlinkstatuses(l)[0] != 'A') continue;
    const double flow = gar_massflowlinkflowrates(l);
    // Link l's node pair sits at positions 2l-1 and 2l (l = 3: positions 5 and 6), and a positive
    // flow runs from the first node to the second. Node k therefore receives fluid when it is the
    // second node with positive flow, or the first node with negative flow.
    const std::int64_t w = 2 * static_cast<std::int64_t>(l);
    if ((gar_massflowlinkcondnodepairs(w) == k && flow > 0.0) ||
        (gar_massflowlinkcondnodepairs(w - 1) == k && flow < 0.0)) {
      const double c = gar_massflowlinkconds(l);
      g += c;
      gt += c * (t.fluid(e.neighbour) + tabs);
    }
  }
  const double fm = gar_fluidnodemassflowsources(k);
  // A zero or negative mass source adds nothing.
  if (fm > 0.0) {
    const double fr = gar_fluidnodemasssourcetemps(k);
    // cp is taken at the mean of the source temperature and the node temperature: FR = 20 and T =
    // 30 give 25.
    const double cp = XCP(gar_fluidnodepressures(k), (fr + t.fluid(k)) / 2.0, gar_fluidnodevapourqualities(k),
                          fluid_type_of(k), fluid_node_index(k));
    g += cp * fm;
    gt += cp * fm * (fr + tabs);
  }
  return {g, gt};
}

}  // namespace

LinearisedSums SRGSUM(const EntryCopy& copy, std::int32_t i, const SumTemperatures& t, double stefan, double tabs) {
  LinearisedSums s;
  copy.linearised_sums(i, t.thermal.data(), t.fluid.data(), stefan, tabs, s.g, s.gt);
  return s;
}

LinearisedSums SFGSM(const FluidEntryCopy& copy, std::int32_t i, const SumTemperatures& t, double stefan, double tabs) {
  // The copy weighs with relative temperatures: sum G (Tj + TABS) = sum G Tj + TABS sum G.
  double g = 0.0, gt = 0.0;
  copy.linearised_sums(i, t.thermal.data(), t.fluid.data(), stefan, tabs, g, gt);
  const LinearisedSums in = inflow_sums(i, t, tabs);
  // With g = 2, gt = 40 and TABS = 273.15, the copy's part becomes 40 + 273.15 × 2 = 586.3.
  return {in.g + g, in.gt + (gt + tabs * g)};
}

AbsSums4 SFGSUM(const EntryCopy& copy, std::int32_t i, const SumTemperatures& t, double stefan, double tabs) {
  return copy.abs_sums(i, t.thermal.data(), t.fluid.data(), stefan, tabs);
}

AbsSums4 SFGSUM(const FluidEntryCopy& copy, std::int32_t i, const SumTemperatures& t, double stefan, double tabs) {
  AbsSums4 s = copy.abs_sums(i, t.thermal.data(), t.fluid.data(), stefan, tabs);
  const LinearisedSums in = inflow_sums(i, t, tabs);
  // Only a and b take the inflow terms; the radiative r and r4 come from the copy alone.
  s.a = in.g + s.a;
  s.b = in.gt + s.b;
  return s;
}

double SGNODM(std::int32_t i) {
  double w = 0.0;
  const FluidStoreView store;
  for (const PcsEntry e : store.links(i))
    if (gar_massflowlinkstatuses(e.conductor)[0] == 'A') w += 0.5 * std::fabs(gar_massflowlinkflowrates(e.conductor));
  return w + 0.5 * std::fabs(gar_fluidnodemassflowsources(i));
}

}  // namespace tna
