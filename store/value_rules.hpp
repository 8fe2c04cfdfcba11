// The values a model's data may hold: one rule per node attribute and
// conductor kind. The model-data writer refuses a description that breaks
// one, and a parameter case refuses a statement that would store such a
// value, so that a case cannot give a model what no description could:
//
//   T of thermal and fluid nodes          not below -TABS (absolute zero)
//   C, A of thermal nodes                 not negative
//   ALP, EPS of thermal nodes             within 0..1
//   FL, FLA, FF of fluid nodes            not negative (FF the wall roughness)
//   GL, GR, GV conductors                 not negative
//   GP, the fitting loss of a link        not negative (0 closes the link)
//   the control constant STEFAN           greater than 0
//   the control constant DAMPM            at least kLeastDampm, 2^-26 (the
//                                          first factor of the hydraulic
//                                          passes, the humidity iteration's
//                                          damping; below)
//   the control constant TABS             no node temperature below -TABS
//   FT, the fluid type of a fluid node    a fluid of the property library
//                                          (fluidprops/fluid_names.hpp)
//
// Every other attribute, fluidic conductors (GF, whose sign gives the
// direction of their heat) and flows (M) may take any finite value. Values
// that are not finite numbers are refused by both besides; an undefined
// value (a NaN bit pattern) breaks no rule here.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "frame/array_utils.hpp"

namespace tna {

enum class ValueRule : std::uint8_t { Any, NotNegative, Positive, Fraction, AboveAbsoluteZero, NotBelowLeastDampm };

// The least DAMPM, 2^-26 = 1.4901161193847656E-08, the square root of
// DBL_EPSILON (2^-52, the spacing of doubles at 1 relative to 1: a change of
// less than DBL_EPSILON of a double's own size may be lost to its rounding).
// DAMPM is a part of a change that the fluid solutions add to a value:
//   - humid air's condensation rate moves each pass of the humidity
//     iteration by DAMPM^2 of its way to what its walls ask, rate (1 -
//     DAMPM^2) + asked DAMPM^2 (fluid/humid_air.cpp, CNDNSE): below DAMPM^2 =
//     DBL_EPSILON that move, on a way of the rate's own size, may be lost to
//     the rate's rounding, and the rate stays where it was (at DAMPM 1E-9
//     the factor 1 - DAMPM^2 is 1 exactly); at 2^-26 DAMPM^2 is DBL_EPSILON;
//   - the hydraulic passes try min(DAMPM, 1) of their full step on a call's
//     first pass and twice what the pass before took on each later one, and
//     count a pass that takes less than 1E-3 of min(DAMPM, 1) as stalled
//     (fluid/hydraulic_pass.cpp, fluid/hydraulics.cpp): that judgement
//     needs a step of 1E-3 DAMPM of a change of a value's own size to hold,
//     1E-3 DAMPM at least DBL_EPSILON, DAMPM at least 2.2E-13.
// The least DAMPM is the larger bound, the humid one. At it a call of the
// hydraulic passes reaches its full step on its 27th pass; below it the
// condensation stays where it was, whatever NLOOPT, and the passes need
// 1 + log2(1/DAMPM) passes of a call, rounded up, to reach their full step
// (at 1E-16, 55: with NLOOPH 20 a 0.01 kg/s sink drew on a node whose flows
// stayed within 1E-11 kg/s of rest).
inline constexpr double kLeastDampm = 0x1p-26;

// Whether v breaks the rule. `tabs`: the control constant TABS; temperatures
// are relative to it, so their rule holds only while TABS is a finite number
// (a model without it has no absolute zero to compare with).
inline bool breaks_value_rule(ValueRule rule, double v, double tabs) {
  switch (rule) {
    case ValueRule::NotNegative: return v < 0.0;
    case ValueRule::Positive: return v <= 0.0;
    case ValueRule::Fraction: return v < 0.0 || v > 1.0;
    case ValueRule::AboveAbsoluteZero: return std::isfinite(tabs) && v < -tabs;
    case ValueRule::NotBelowLeastDampm: return v < kLeastDampm;
    case ValueRule::Any: break;
  }
  return false;
}

// The rule of a node attribute by its keyword ("T", "C", ...), at a thermal
// or at a fluid node.
constexpr ValueRule node_value_rule(std::string_view keyword, bool fluid) {
  if (keyword == "T") return ValueRule::AboveAbsoluteZero;
  if (!fluid && (keyword == "C" || keyword == "A")) return ValueRule::NotNegative;
  if (!fluid && (keyword == "ALP" || keyword == "EPS")) return ValueRule::Fraction;
  if (fluid && (keyword == "FL" || keyword == "FLA" || keyword == "FF")) return ValueRule::NotNegative;
  return ValueRule::Any;
}

// The rule of a conductor kind by its keyword ("GL", "GR", "GF", "GV", "M",
// "GP").
constexpr ValueRule conductor_value_rule(std::string_view keyword) {
  if (keyword == "GL" || keyword == "GR" || keyword == "GV" || keyword == "GP") return ValueRule::NotNegative;
  return ValueRule::Any;
}

// The rule of a real control constant by its name. TABS has none of its own:
// it moves absolute zero under the node temperatures, whose rule it keeps
// (AboveAbsoluteZero at every node).
constexpr ValueRule control_constant_value_rule(std::string_view name) {
  if (name == "STEFAN") return ValueRule::Positive;
  if (name == "DAMPM") return ValueRule::NotBelowLeastDampm;
  return ValueRule::Any;
}

// Significant digits a refusal writes a value with: 10 ("-400", "5.67e-08"),
// or as many more as it takes to tell it from the value it is compared with
// (a bound, -TABS), up to 17, which tell any two doubles apart: a T of
// -270.15 below a -TABS of -270.1499999999999 would print as "-270.15" twice
// at 10.
inline constexpr int kValueDigits = 10;

// A real as the refusals (a case's, the model-data writer's) write it:
// `digits` significant digits ("-400", "5.67e-08"). A zero is "0" whatever
// its sign: a scale by -1 makes 0 a negative zero, which is no value below 0.
inline std::string value_text(double v, int digits = kValueDigits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, v == 0.0 ? 0.0 : v);
  return text;
}

inline int value_digits_apart(double v, double compared) {
  if (v == compared || !std::isfinite(v) || !std::isfinite(compared)) return kValueDigits;
  for (int digits = kValueDigits; digits < 17; ++digits) {
    if (value_text(v, digits) != value_text(compared, digits)) return digits;
  }
  return 17;
}

// The bound a value that breaks the rule is compared with (`tabs`: as for
// breaks_value_rule): 0, 1 for a fraction above it, -TABS, kLeastDampm.
inline double value_rule_bound(ValueRule rule, double v, double tabs) {
  if (rule == ValueRule::Fraction && v > 1.0) return 1.0;
  if (rule == ValueRule::AboveAbsoluteZero) return -tabs;
  if (rule == ValueRule::NotBelowLeastDampm) return kLeastDampm;
  return 0.0;
}

// What the rule asks, for messages: "may not be negative", ...
constexpr std::string_view value_rule_words(ValueRule rule) {
  switch (rule) {
    case ValueRule::NotNegative: return "may not be negative";
    case ValueRule::Positive: return "must be greater than 0";
    case ValueRule::Fraction: return "must lie within 0..1";
    case ValueRule::AboveAbsoluteZero: return "may not lie below absolute zero, -TABS";
    case ValueRule::NotBelowLeastDampm: return "must be at least 1.4901161193847656e-08";
    case ValueRule::Any: break;
  }
  return "";
}

// A real user array of dimensions (2, N) holds a function of one variable:
// its values run x1, y1, x2, y2, ..., xN, yN, and the interpolations (the
// heaters' powers against time or temperature among them) take its points
// in the order of x, so its abscissae may not descend. Equal neighbours are
// legal: they make a step (linear interpolation takes the value before the
// step at its x, stepwise interpolation the value after it), as the Lagrange
// orders, which cannot take a step, say when they meet one. An undefined
// abscissa (low-order word 2147483647) ends the defined data, as it ends the
// interpolations' walk: it and the pairs after it, the array's undefined
// tail, are not compared. An abscissa that is not a number is out of order.
//
// The arrays the rule holds for, by their type (real or not), their number
// of dimensions and their first dimension: the real arrays of dimensions
// (2, N), whatever file or statement gives their values.
constexpr bool holds_pairs(bool real, std::int64_t dimensions, std::int64_t first_dimension) {
  return real && dimensions == 2 && first_dimension == 2;
}

// The rule in words, as every refusal of it ends.
inline constexpr std::string_view kPairOrderRule =
    "the abscissae of a real array of dimensions (2, N) (x1, y1, x2, y2, ...) may not descend";

// The first pair (2 .. N) whose abscissa does not follow the one before it
// in ascending order, or 0 when none; `values` holds the 2N reals (an odd
// last value belongs to no pair).
inline std::int64_t first_pair_out_of_order(std::span<const double> values) {
  const auto undefined = [](double v) {
    std::int32_t words[2];
    std::memcpy(words, &v, sizeof v);
    return words[0] == kUndefined;
  };
  const auto pairs = static_cast<std::int64_t>(values.size() / 2);
  for (std::int64_t i = 2; i <= pairs; ++i) {
    const double before = values[static_cast<std::size_t>(2 * (i - 2))];
    const double x = values[static_cast<std::size_t>(2 * (i - 1))];
    if (undefined(before) || undefined(x)) return 0;
    if (!(x >= before)) return i;
  }
  return 0;
}

// The pair out of order as the refusals name it: "pair 3 <verb> x = 100
// after x = 300 of pair 2", both abscissae with the digits that tell them
// apart; `pair` as first_pair_out_of_order gives it (2 .. N).
inline std::string pair_out_of_order_text(std::span<const double> values, std::int64_t pair,
                                          std::string_view verb = "has") {
  const double x = values[static_cast<std::size_t>(2 * (pair - 1))];
  const double before = values[static_cast<std::size_t>(2 * (pair - 2))];
  const int digits = value_digits_apart(x, before);
  return "pair " + std::to_string(pair) + " " + std::string(verb) + " x = " + value_text(x, digits) +
         " after x = " + value_text(before, digits) + " of pair " + std::to_string(pair - 1);
}

}  // namespace tna
