// Services shared by the forward-backward, explicit forward and modal
// solutions: the absolute-temperature conductance sums of one node over the
// compact store (S1GSUM), the heat-source total of a node and the
// quasi-steady balance of an arithmetic node (the four cases of the explicit
// sweep), and the per-node arrays the forward-backward and explicit cores keep.
//
// Fluid neighbours act as fixed nodes at their fluid temperature, as in the
// sums of the node services; a conductor from a node to itself carries no heat.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/array.hpp"
#include "thermal/kept_state.hpp"

namespace tna {

// A = sum GL + GF, B = sum G (Tj + TABS), R = STEFAN sum GR,
// R4 = STEFAN sum GR (Tj + TABS)^4; all over the active conductors whose
// neighbour has status "D" or "B" (fluidic ones only with a positive number).
struct AbsSums4 {
  double a = 0.0, b = 0.0, r = 0.0, r4 = 0.0;
};

// The integer masks the sums read (1 true): conductor activity per kind and
// the "D" or "B" status per thermal node.
struct SumMasks {
  Vec<std::int32_t> fluidic, linear, radiative, db;
};

// The per-node arrays of the forward-backward and explicit cores, kept
// between their calls: the "D" status mask, the arithmetic flag and the heat
// source sum.
struct NodeArrays {
  KeptArray<std::int32_t> d_mask;
  KeptArray<unsigned char> arith;
  KeptArray<double> q;
};

// Radiative section first (STEFAN applied at its end), then linear, then fluidic.
AbsSums4 S1GSUM(const SumMasks& masks, std::int32_t node, double stefan, Vec<double> temps, double tabs);

// Sum of the five heat sources of thermal node i.
double node_heat_source(std::int64_t i);

// The result of one balance of an arithmetic node.
enum class ArithCase { kLinear, kNewton, kRadiative, kIsolated };
struct ArithUpdate {
  double value;  // the new temperature
  ArithCase kind;
  bool negative_root;  // radiative case whose fourth power would be negative
};

// The quasi-steady balance of one arithmetic node at temperature ti with the
// sums s and heat source q: the direct linear balance, one Newton step on
// both kinds, the fourth root of the radiative balance, or ti + 1.0E20 for an
// isolated node with a heat source above 1.0E-37 (ti without one). A negative
// fourth power is flagged rather than rooted.
ArithUpdate arithmetic_balance(const AbsSums4& s, double q, double ti, double tabs);

// A temperature that is above the limit or not a number (the signed test the
// solutions apply to stored temperatures).
inline bool temperature_out_of_range(double t) { return !(t <= 1.0e10); }

// One arithmetic node of the explicit and modal sweeps: its balance with the
// sums over the compact store, the new temperature stored in place, and the
// fatal messages "<method>: Negative fourth power in the radiative balance
// of@" (number 2) and "<method>: Temperature > 1.0D10 detected@" (number 1)
// reported by `reporter`. Returns the size of the change.
double apply_arithmetic_balance(const SumMasks& masks, std::int32_t node, double q, double stefan, double tabs,
                                Vec<double> temps, std::string_view method, std::string_view reporter);
// The same with the node's sums already formed.
double apply_arithmetic_balance(const AbsSums4& s, std::int32_t node, double q, double tabs, Vec<double> temps,
                                std::string_view method, std::string_view reporter);

}  // namespace tna
