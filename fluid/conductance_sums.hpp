// Conductance sums of single nodes for the fluid-thermal steps: the
// linearised sum of a thermal node (SRGSUM, also called FSTGSM) and of a fluid
// node (SFGSM, also called FSFGSM), the split sum of the fourth-power
// treatment for either kind (SFGSUM) and the mass throughput of a fluid node
// (SGNODM). They read the temperatures they are given (the global arrays or a
// solution's working copies) and keep no state.
//
// The conductors come from the solution's entry copies (thermal/entry_copy.hpp:
// EntryCopy of the thermal store, FluidEntryCopy of the fluid store's
// conductor sections), built once and folded with the masks of SLOGST2: an
// active conductor whose thermal neighbour has status "D" or "B" (fluid
// neighbours always count), a fluidic one only at the end that holds it with
// a positive number. A fluid node's mass-flow links and mass source are read
// from the fluid store and the global arrays at every call:
//   mass-flow link   its conductance (gar_massflowlinkconds), only when it is
//                    active and carries fluid into the node
//   mass source      cp FM when FM > 0, cp = XCP(P, (FR + T) / 2, VQ), a
//                    conductance to the source temperature FR
// Radiative conductors enter the linearised sums as STEFAN GR (Ti'^2 +
// Tj'^2)(Ti' + Tj') in absolute temperatures.
#pragma once

#include <cstdint>

#include "runtime/array.hpp"
#include "thermal/entry_copy.hpp"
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
LinearisedSums SRGSUM(const EntryCopy& copy, std::int32_t i, const SumTemperatures& t, double stefan, double tabs);
inline LinearisedSums FSTGSM(const EntryCopy& copy, std::int32_t i, const SumTemperatures& t, double stefan,
                             double tabs) {
  return SRGSUM(copy, i, t, stefan, tabs);
}

// Fluid node i (1..NumFluidNodes): gt with absolute temperatures, the mass
// source's at FR + TABS.
LinearisedSums SFGSM(const FluidEntryCopy& copy, std::int32_t i, const SumTemperatures& t, double stefan, double tabs);
inline LinearisedSums FSFGSM(const FluidEntryCopy& copy, std::int32_t i, const SumTemperatures& t, double stefan,
                             double tabs) {
  return SFGSM(copy, i, t, stefan, tabs);
}

// Split sums: a = sum G over linear and fluidic conductors (and for a fluid
// node its inflowing links and source); b = sum G (Tj + TABS); r = STEFAN sum
// GR; r4 = STEFAN sum GR (Tj + TABS)^4. The copy's kind says whether i is a
// thermal or a fluid node.
AbsSums4 SFGSUM(const EntryCopy& copy, std::int32_t i, const SumTemperatures& t, double stefan, double tabs);
AbsSums4 SFGSUM(const FluidEntryCopy& copy, std::int32_t i, const SumTemperatures& t, double stefan, double tabs);

// Throughput of fluid node i: half the magnitudes of its active links' flows
// plus half the magnitude of its mass source.
double SGNODM(std::int32_t i);

}  // namespace tna
