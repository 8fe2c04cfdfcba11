// Conductance sums of single nodes for the fluid-thermal steps: the
// linearised sum of a thermal node (SRGSUM, also called FSTGSM) and of a fluid
// node (SFGSM, also called FSFGSM), the split sum of the fourth-power
// treatment for either kind (SFGSUM) and the mass throughput of a fluid node
// (SGNODM). They read the temperatures they are given (the global arrays or a
// solution's working copies) and keep no state.
//
// What takes part, per entry (conductor or link active, letter "A"):
//   linear conductor      its value
//   fluidic conductor     its value, only where it is held with a positive
//                         number (the end that receives the heat)
//   radiative conductor   linearised: STEFAN GR (Ti'^2 + Tj'^2)(Ti' + Tj'),
//                         absolute temperatures
//   mass-flow link        its conductance (gar_massflowlinkconds), only when
//                         it carries fluid into the node
//   mass source           cp FM when FM > 0, cp = XCP(P, (FR + T) / 2, VQ)
// A thermal node's thermal neighbours of status "X" or "C" are passed over, a
// fluid node's of status "X"; fluid neighbours always count. Neighbours above
// NumThermalNodes are fluid nodes.
#pragma once

#include <cstdint>

#include "runtime/array.hpp"
#include "thermal/method_sums.hpp"

namespace tna {

// The temperatures the sums read (relative to TABS): thermal nodes and fluid
// nodes, each from 1.
struct SumTemperatures {
  Vec<double> thermal;
  Vec<double> fluid;
};

// Sum of the conductances G and of G x the neighbours' temperatures.
struct LinearisedSums {
  double g = 0.0;
  double gt = 0.0;
};

// Thermal node i: gt with the neighbours' relative temperatures.
LinearisedSums SRGSUM(std::int32_t i, const SumTemperatures& t, double stefan, double tabs);
inline LinearisedSums FSTGSM(std::int32_t i, const SumTemperatures& t, double stefan, double tabs) {
  return SRGSUM(i, t, stefan, tabs);
}

// Fluid node i (1..NumFluidNodes): gt with absolute temperatures, the mass
// source's at FR + TABS.
LinearisedSums SFGSM(std::int32_t i, const SumTemperatures& t, double stefan, double tabs);
inline LinearisedSums FSFGSM(std::int32_t i, const SumTemperatures& t, double stefan, double tabs) {
  return SFGSM(i, t, stefan, tabs);
}

// Split sum of node i, a thermal node when fluid_node is 0, else a fluid
// node: a = sum G over linear, fluidic, inflowing links and the source;
// b = sum G (Tj + TABS); r = STEFAN sum GR; r4 = STEFAN sum GR (Tj + TABS)^4.
AbsSums4 SFGSUM(std::int32_t fluid_node, std::int32_t i, const SumTemperatures& t, double stefan, double tabs);

// Throughput of fluid node i: half the magnitudes of its active links' flows
// plus half the magnitude of its mass source.
double SGNODM(std::int32_t i);

}  // namespace tna
