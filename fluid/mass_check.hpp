// The mass check of a single-phase step: the node balances the hydraulic
// solution leaves (fluid/hydraulics.hpp), judged after every step before it
// is committed (vouch_for_fluid_step, fluid/fluid_step_frame.hpp), and the
// sources at nodes that no active link joins.
#pragma once

#include <cstdint>

#include "fluid/hydraulics.hpp"
#include "runtime/array.hpp"

namespace tna {

// The check's work lists, one entry per fluid node, taken once per solution
// (mass_check_int_words, mass_check_real_words): the groups of free nodes
// that low-pressure-drop links join, as a forest (a node's parent in its
// group, 0 at the group's root) and the rounding allowance (kg/s) each
// group's root gathers. Their contents are the check's own between calls.
struct MassCheckWork {
  Vec<std::int32_t> parents;
  Vec<double> allowances;
};

// The mass balances the solution solves, as the flows left them: at every
// node that does not keep its pressure, inflow - outflow over the active
// links + mass source (an undefined FM counts as 0) - density x volume rate.
//
// A node is judged against its own terms: an imbalance no larger than the
// solution resolves counts as none, and any other is measured relative to
// the sum of the magnitudes of the node's own flows, source and stored mass.
// What the solution resolves: a flow of at most MINFLO (the numerical residue
// of a closed branch or of still fluid), or what the round-off of the
// pressures leaves in the flows of the node's group. A law link's flow
// t (P1 - P2) + o is known to t times the resolution of its two pressures
// (pressure_resolution, fluid/hydraulic_support.hpp: about 2E-10 Pa at 1
// bar); a node's group is the node and the free nodes that low-pressure-drop
// links join it to, since such a link takes its flow from its nodes' balances
// and passes their errors on; the allowance is the sum over the law links of
// the group's nodes. So the smallest leak refused at a node (a source its
// links cannot carry: into a closed volume, a node joined only by a link with
// GP 0) is set by that node's resolved flows: MINFLO or its group's
// allowance, or RELXMA of its own flows, never by the flows elsewhere.
// Only where every term of a node's own is at most MINFLO (still fluid whose
// residues add up over its links) is the imbalance measured relative to the
// larger of those and the network's throughput (its largest active flow or
// mass source). A node that no active link joins (the solution keeps its
// pressure and state) balances only when its source is within MINFLO.
// The largest relative imbalance, and its node; a value that is not a number
// wins. Call it after FLHYSL with the sources it saw; it uses the work's rhs
// and corrections as scratch (free between solutions).
struct MassResidual {
  double relative = 0.0;
  std::int32_t node = 0;
};
MassResidual fluid_mass_residual(const HydraulicWork& w, const MassCheckWork& groups);

// Whether fluid node k holds a mass source with nowhere to go: the node does
// not keep its pressure ("J", "R"), no link of activity "A" joins it, and its
// source FM (undefined: 0) is above MINFLO in magnitude or not a number.
bool stranded_mass_source(std::int32_t k);

// The balances of a step without a hydraulic solution (a model without
// links), or whose passes did not meet RELXMA: those of the nodes that no
// active link joins, or only links closed by a GP of 0 (their sources have
// nowhere to go whatever the passes do), as fluid_mass_residual judges them
// (a source beyond MINFLO is all imbalance: relative 1).
MassResidual stranded_mass_sources();

}  // namespace tna
