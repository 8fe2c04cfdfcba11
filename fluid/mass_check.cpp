#include "fluid/mass_check.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/hydraulic_structure.hpp"
#include "fluid/hydraulic_support.hpp"
#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/running_max.hpp"
#include "store/pcs_fluid_view.hpp"

namespace tna {

namespace {

std::int32_t first_of(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l) - 1); }
std::int32_t second_of(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l)); }
bool active(std::int32_t l) { return gar_massflowlinkstatuses(l)[0] == 'A'; }

// The mass source of fluid node k as the check counts it: 0 where FM is
// undefined.
double counted_source(std::int32_t k) {
  const double source = gar_fluidnodemassflowsources(k);
  return SDUNDF(source) ? 0.0 : source;
}

// Whether a term of a node's balance is beyond the residue the solution
// leaves in still fluid: above MINFLO in magnitude, or not a number.
bool beyond_floor(double term) { return term != 0.0 && !(std::fabs(term) <= GLOR.MINFLO); }

// The network's throughput: its largest active flow or mass source.
double network_throughput() {
  double throughput = 0.0;
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l)
    if (active(l)) throughput = std::fmax(throughput, std::fabs(gar_massflowlinkflowrates(l)));
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
    throughput = std::fmax(throughput, std::fabs(counted_source(k)));
  return throughput;
}

bool joined_by_active_link(std::int32_t k) {
  const FluidStoreView store;
  for (const PcsEntry e : store.links(k))
    if (active(e.conductor)) return true;
  return false;
}

// Whether an active link that can carry a flow joins node k: one that a
// fitting loss GP of 0 does not close (HydraulicStructure::carries).
bool joined_by_open_link(std::int32_t k) {
  const FluidStoreView store;
  for (const PcsEntry e : store.links(k))
    if (HydraulicStructure::carries(e.conductor)) return true;
  return false;
}

// Whether any active link of node k carries a flow beyond MINFLO.
bool carries_resolved_flow(std::int32_t k) {
  const FluidStoreView store;
  for (const PcsEntry e : store.links(k))
    if (active(e.conductor) && beyond_floor(gar_massflowlinkflowrates(e.conductor))) return true;
  return false;
}

// A node no active link joins keeps its pressure and its state: a mass
// source there beyond MINFLO goes nowhere, all of it an imbalance: relative
// 1, or not a number (which wins) for a source without a finite size.
void judge_stranded_source(MassResidual& r, std::int32_t k) {
  const double source = counted_source(k);
  if (!beyond_floor(source)) return;
  const double relative = std::isfinite(source) ? 1.0 : std::numeric_limits<double>::quiet_NaN();
  raise_nan_wins(r.relative, r.node, relative, k);
}

// The root of node k's group (parents 0 at a root), halving the path.
std::int32_t group_of(Vec<std::int32_t> parents, std::int32_t k) {
  LoopGuard guard("FSTCHK");
  for (;;) {
    guard.tick();
    const std::int32_t parent = parents(k);
    if (parent == 0) return k;
    const std::int32_t grand = parents(parent);
    if (grand == 0) return parent;
    parents(k) = grand;
    k = grand;
  }
}

// Joins the groups of a and b under the lower root, which takes both
// allowances.
void join_groups(const MassCheckWork& g, std::int32_t a, std::int32_t b) {
  const std::int32_t ra = group_of(g.parents, a), rb = group_of(g.parents, b);
  if (ra == rb) return;
  const std::int32_t low = std::min(ra, rb), high = std::max(ra, rb);
  g.allowances(low) += g.allowances(high);
  g.allowances(high) = 0.0;
  g.parents(high) = low;
}

// A balance the check does not judge: a node no active link joins (the
// solution keeps its pressure).
constexpr double kNoActiveLink = -1.0;

}  // namespace

MassResidual fluid_mass_residual(const HydraulicWork& w, const MassCheckWork& groups) {
  const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
  const Vec<double> net = w.rhs, scale = w.corrections;
  std::fill(net.begin(), net.end(), 0.0);
  std::fill(scale.begin(), scale.end(), kNoActiveLink);
  std::fill(groups.parents.begin(), groups.parents.end(), 0);
  std::fill(groups.allowances.begin(), groups.allowances.end(), 0.0);
  for (std::int32_t l = 1; l <= nl; ++l) {
    if (!active(l)) continue;
    const double m = gar_massflowlinkflowrates(l);
    const std::int32_t f = first_of(l), s = second_of(l);
    net(f) -= m;
    net(s) += m;
    scale(f) = std::fmax(scale(f), 0.0) + std::fabs(m);
    scale(s) = std::fmax(scale(s), 0.0) + std::fabs(m);
    // A low-pressure-drop link between two free nodes passes their errors on.
    if (w.states(l) == -1 && !fixed_pressure(f) && !fixed_pressure(s)) join_groups(groups, f, s);
  }
  // What the round-off of the pressures leaves in the flows
  // (pressure_resolution), gathered by the groups of the law links' free
  // ends. A node of fixed pressure keeps no balance: a low-drop link to it
  // takes its free node's balance whole, and its errors with it.
  for (std::int32_t l = 1; l <= nl; ++l) {
    if (!active(l) || w.states(l) != 1) continue;
    const std::int32_t f = first_of(l), s = second_of(l);
    const double unresolved =
        std::fabs(w.conductances(l)) * pressure_resolution(gar_fluidnodepressures(f), gar_fluidnodepressures(s));
    for (const std::int32_t end : {f, s})
      if (!fixed_pressure(end)) groups.allowances(group_of(groups.parents, end)) += unresolved;
  }
  double throughput = -1.0;  // worked out where a still node needs it
  MassResidual r;
  for (std::int32_t k = 1; k <= nf; ++k) {
    if (fixed_pressure(k)) continue;
    if (scale(k) == kNoActiveLink) {
      judge_stranded_source(r, k);
      continue;
    }
    const double source = counted_source(k), stored = w.densities(k) * w.volume_rates(k);
    const double imbalance = std::fabs(net(k) + source - stored);
    // No more than the solution resolves: a flow of at most MINFLO (the
    // residue a closed branch or still fluid carries), or what the
    // pressures' round-off leaves in the flows of the node's group (an
    // allowance that is not a number gives none).
    if (imbalance <= std::fmax(GLOR.MINFLO, groups.allowances(group_of(groups.parents, k)))) continue;
    double magnitude = scale(k) + std::fabs(source) + std::fabs(stored);
    // Still fluid: residues of MINFLO or less on every link, no source or
    // storage beyond it; they add up over the links.
    if (!beyond_floor(source) && !beyond_floor(stored) && !carries_resolved_flow(k)) {
      if (throughput < 0.0) throughput = network_throughput();
      magnitude = std::fmax(magnitude, throughput);
    }
    raise_nan_wins(r.relative, r.node, magnitude > 0.0 ? imbalance / magnitude : imbalance, k);
  }
  return r;
}

bool stranded_mass_source(std::int32_t k) {
  return !fixed_pressure(k) && !joined_by_active_link(k) && beyond_floor(counted_source(k));
}

MassResidual stranded_mass_sources() {
  MassResidual r;
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
    if (!fixed_pressure(k) && !joined_by_open_link(k)) judge_stranded_source(r, k);
  return r;
}

}  // namespace tna
