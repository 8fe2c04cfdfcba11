// Orbit-arc time mapping: a solution time onto the time axis of a mission made
// of orbit arcs. Inside an arc's body the time is folded onto its first orbit;
// in the gap before an arc and in its lead-in it is stretched linearly onto the
// transition data; before the first arc and after the last the first or last
// time of the axis is used with a warning ("TIMIN1", numbers 1 and 2).
#pragma once

#include <cstdint>
#include <span>

namespace tna {

// One arc: start (lead-in included), start and end of its first orbit, end.
struct OrbitArc {
  double start = 0.0;
  double startFirst = 0.0;
  double endFirst = 0.0;
  double endAll = 0.0;
};

// TE for the time `timem` on the axis `times` (ascending, at least one entry)
// of the arcs (at least one, each with endFirst > startFirst). A mapped time
// outside the axis stops the run ("TIMIN1 1"). The lead-in of the first arc
// maps onto the time itself.
double TIMIN1(std::span<const OrbitArc> arcs, std::span<const double> times, double timem);

}  // namespace tna
