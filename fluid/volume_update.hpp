// Control-volume updates of the fluid nodes: the volume change of a step
// (CVOLST, once per step of every fluid solution) and the volume change after
// a pressure change through the compliance (CVOLSP, the two-phase
// iterations; compliant_changes, a hydraulic pass's step). The geometry
// follows each node's volume control flag: "A" keeps the length (flow area =
// volume / length, hydraulic diameter scaled by sqrt(new volume / old
// volume)), "L" keeps the flow area (length = volume / flow area), any other
// flag fixes the geometry. An "A" node whose length is (about) zero changes
// only its volume.
//
// Where the geometry cannot follow, the volume still changes, the geometry
// stays and a warning names the node: an "A" node whose old volume is not
// positive or whose new volume is negative (no diameter scale), an "L" node
// whose flow area is zero. Nothing is reported for a node whose volume does
// not change.
#pragma once

#include <cstdint>

#include "runtime/array.hpp"

namespace tna {

// For fluid nodes 1..nf: dV = rate x step, the volume and geometry update,
// then rates_copy = rates. Warnings 1 ("A") and 2 ("L") of "CVOLST".
void CVOLST(std::int32_t nf, double step, Vec<double> rates, TextVec flags, Vec<double> diameters, Vec<double> lengths,
            Vec<double> areas, Vec<double> volumes, Vec<double> rates_copy);

// For fluid nodes 1..nf: dV = (p_new - p_old) x compliance x volume, the
// volume and geometry update, and with `couple` nonzero also rates += dV / dt.
// Warnings 1 ("A") and 2 ("L") of "CVOLSP".
void CVOLSP(Vec<double> compliances, std::int32_t nf, Vec<double> p_new, Vec<double> p_old, std::int32_t couple,
            double dt, TextVec flags, Vec<double> rates, Vec<double> diameters, Vec<double> lengths, Vec<double> areas,
            Vec<double> volumes);

// As CVOLSP, each node k's pressure changing by factor x changes(k) (a
// pass's part of its corrections).
void compliant_changes(std::int32_t nf, double factor, Vec<double> changes, Vec<double> compliances,
                       std::int32_t couple, double dt, TextVec flags, Vec<double> rates, Vec<double> diameters,
                       Vec<double> lengths, Vec<double> areas, Vec<double> volumes);

}  // namespace tna
