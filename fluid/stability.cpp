/*
 * Forms the stability ratios a single-phase fluid solution starts with, then runs its first
 * hydraulic solution. lower_ratios keeps the smallest ratio and its node in the references it is
 * given. CSGHYD keeps the thermal and fluid minima apart. FFCSGM passes CSGMIN for both, so both
 * kinds of node compete for one minimum.
 */
#include "fluid/stability.hpp"

#include <algorithm>
#include <cmath>

#include "fluid/conductance_sums.hpp"
#include "fluid/fluid_node_rules.hpp"
#include "fluid/node_properties.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"

namespace tna {

namespace {

// Lowers `value`/`node` by the thermal and, with hydraulics, the fluid
// ratios (the fluid ones into fluid_value/fluid_node).
void lower_ratios(const StabilityWork& w, double& value, std::int32_t& node, double& fluid_value,
                  std::int32_t& fluid_node) {
  const std::int32_t nt = FLAGS.NumThermalNodes, nf = FLAGS.NumFluidNodes;
  const double stefan = GLOR.STEFAN, tabs = GLOR.TABS;
  const SumTemperatures now{gar_thermalnodetemps.vec().tail(1, nt), gar_fluidnodetemps.vec().tail(1, nf)};
  for (std::int32_t i = 1; i <= nt; ++i) {
    const double c = gar_thermalnodecapacitances(i);
    if (gar_thermalnodestatuses(i)[0] != 'D' || !(std::fabs(c) > kRealZero)) continue;
    const LinearisedSums s = SRGSUM(w.thermal, i, now, stefan, tabs);
    // A ratio replaces the minimum only when strictly smaller, so on a tie the lower-numbered node
    // stays.
    if (std::fabs(s.g) > kRealZero && c / s.g < value) {
      value = c / s.g;
      node = i;
    }
  }
  if (w.hydraulics == nullptr) return;
  for (std::int32_t k = 1; k <= nf; ++k) {
    if (gar_fluidnodestatuses(k)[0] == 'H') continue;
    const double fg = SFGSM(w.fluid, k, now, stefan, tabs).g;
    if (!(std::fabs(fg) > kRealZero)) continue;
    const double p = gar_fluidnodepressures(k), t = gar_fluidnodetemps(k), x = gar_fluidnodevapourqualities(k);
    const std::int32_t type = fluid_type_of(k), index = fluid_node_index(k);
    // Mass times cp over the fluid conductance sum: cp 1000, rho 1, FLA 0.01 and FL 2 with FG 4
    // give 5. The node kept is fluid_node_index(k), not k.
    const double ratio = XCP(p, t, x, type, index) * XRHO(p, t, x, type, index) * gar_fluidnodeflowareas(k) *
                         gar_fluidnodelengths(k) / fg;
    // In FFCSGM fluid_value aliases the thermal minimum, so this compares against the smallest
    // thermal ratio already found.
    if (ratio < fluid_value) {
      fluid_value = ratio;
      fluid_node = index;
    }
  }
}

// The first hydraulic solution (no volume change), DTCOUR and the negligible
// flows; returns its passes.
std::int32_t first_hydraulics(const HydraulicWork& h) {
  const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
  // Zero volume rates make this hydraulic solution run with no volume change.
  std::fill(h.volume_rates.begin(), h.volume_rates.end(), 0.0);
  const std::int32_t passes = FLHYSL(h, 0, 0.0).passes;
  // DTCOUR starts at the largest real so that SGCOUR can only lower it. SGCOUR sees the flows
  // before the negligible ones are cleared.
  GLOR.DTCOUR = SRLMAX();
  SGCOUR(gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(), gar_massflowlinkcondnodepairs.vec(),
         gar_fluidnodepressures.vec(), gar_fluidnodefluidtypes.vec(), gar_massflowlinkflowrates.vec(), nl,
         gar_fluidnodetemps.vec().tail(1, nf), GLOR.DTCOUR, gar_fluidnodevapourqualities.vec());
  for (std::int32_t l = 1; l <= nl; ++l)
    if (std::fabs(gar_massflowlinkflowrates(l)) <= GLOR.MINFLO) gar_massflowlinkflowrates(l) = 0.0;
  return passes;
}

}  // namespace

void CSGHYD(const StabilityWork& work) {
  // A model with no qualifying node leaves both minima at the largest real and their node numbers
  // unchanged.
  GLOR.CSGMIN = SRLMAX();
  GLOR.FCSGMN = SRLMAX();
  lower_ratios(work, GLOR.CSGMIN, GLOI.NCSGMN, GLOR.FCSGMN, GLOI.FNCSGM);
  if (work.hydraulics != nullptr) first_hydraulics(*work.hydraulics);
}

void FFCSGM(const StabilityWork& work) {
  GLOR.CSGMIN = SRLMAX();
  // FCSGMN and FNCSGM are neither reset nor set here.
  lower_ratios(work, GLOR.CSGMIN, GLOI.NCSGMN, GLOR.CSGMIN, GLOI.NCSGMN);
  if (work.hydraulics != nullptr) GLOI.SUMFLL += first_hydraulics(*work.hydraulics);
}

}  // namespace tna
