// The values a fluid network may hold, for the two places that judge them:
// the model-data writer refuses a description that breaks one
// (tools/mdb_writer/validate.cpp), and every fluid solution refuses at its
// start a value that breaks one, which the model's code set after loading
// where neither the writer nor a parameter case could see it
// (fluid/solution_start.hpp). Each words its own refusals.
//
//   the reals of a fluid node               a finite number, or the
//   (kFluidNodeReals)                       undefined value (FINITS
//                                           completes what the state needs)
//     T                                     not below -TABS
//     FL, FLA, FF                           not negative
//   the reals of a mass-flow link           a finite number (the undefined
//   (kMassFlowLinkReals)                    value is no number either)
//     GP                                    not negative (0 closes the link)
//
// The rules of single values are those of store/value_rules.hpp. The
// geometry a node needs beside them: a node the solutions step (status "F",
// "J", "Q", "S") a volume FLA x FL other than 0, and a node with mass-flow
// links a hydraulic diameter FD above 0 and a flow area FLA above 0 (the
// writer also lets FLA be undefined there: FINITS takes the circular area of
// FD).
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#include "store/value_rules.hpp"

namespace tna {

// The reals of a fluid node, by keyword, in the order the writer judges them.
inline constexpr std::string_view kFluidNodeReals[] = {"T",   "P",   "FE",  "VQ",  "A",  "FD", "FL",
                                                       "FLA", "VOL", "FF",  "FQ",  "FM", "FH", "FR",
                                                       "FW",  "PHI", "CMP", "VDT", "FX", "FY", "FZ"};

// The reals of a mass-flow link, by keyword: the flow M and the fitting loss GP.
inline constexpr std::string_view kMassFlowLinkReals[] = {"M", "GP"};

// What is wrong with a value: nothing, not a finite number, or it breaks the
// rule of its item (`rule`, store/value_rules.hpp).
enum class ValueFault : std::uint8_t { None, NotFinite, BreaksRule };

// A real of a fluid node (`keyword` of kFluidNodeReals) holding v; `undefined`
// whether v is the undefined value as the caller tells it; `tabs` the control
// constant TABS (for T).
inline ValueFault fluid_node_value_fault(std::string_view keyword, double v, bool undefined, double tabs) {
  if (undefined) return ValueFault::None;
  if (!std::isfinite(v)) return ValueFault::NotFinite;
  return breaks_value_rule(node_value_rule(keyword, true), v, tabs) ? ValueFault::BreaksRule : ValueFault::None;
}

// A real of a mass-flow link (`keyword` of kMassFlowLinkReals) holding v.
inline ValueFault mass_flow_link_value_fault(std::string_view keyword, double v) {
  if (!std::isfinite(v)) return ValueFault::NotFinite;
  return breaks_value_rule(conductor_value_rule(keyword), v, 0.0) ? ValueFault::BreaksRule : ValueFault::None;
}

// Whether the fluid solutions step a node of status `s` (and divide by its
// mass): "F", "J", "Q" and "S".
constexpr bool stepped_fluid_status(char s) { return s == 'F' || s == 'J' || s == 'Q' || s == 'S'; }

}  // namespace tna
