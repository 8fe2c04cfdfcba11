// The value rules of parameter cases: a statement that would store a value no
// model description may hold (store/value_rules.hpp: a negative C, GL, GP or
// FF, a temperature below -TABS, STEFAN not above 0, DAMPM below 2^-26, an
// FT that names no fluid, ...) fails, naming its line, the item and the
// value, and changes nothing.
//
// The checks are pure: an item and a value judged against the model as it
// stands, nothing applied and no block run, so that they serve both the
// appliers of a statement and a judge of a case file that runs nothing. The
// appliers report a refusal through report_value_refusal, all with one status
// (kValueRefusedStatus) under their own routine names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/value_rules.hpp"

namespace tna {

// The status (and message number) of every refused value.
inline constexpr std::int32_t kValueRefusedStatus = 10;

// What a change of a node attribute or a conductor whose value the model
// description leaves undefined is told (the location follows for nodes).
inline constexpr std::string_view kUndefinedEntityText =
    "Entity undefined - not defined in the model description@A value the execution statements set during the "
    "solution replaces the case's.";

// A real as the refusals write it: value_text (store/value_rules.hpp), ten
// significant digits or more where the value it is compared with would
// otherwise print alike (value_digits_apart).

// "<text> Node 5 in main model": the text followed by the place of the node of
// internal index `index`, as the node messages give it.
std::string with_node_place(std::string_view text, std::int64_t index);

// The items of one statement whose new value would break a rule: how many, and
// the first of them with its value and the rule it breaks.
template <typename Item>
struct RuleBreak {
  std::int64_t count = 0;
  Item first{};
  double value = 0.0;
  ValueRule rule = ValueRule::Any;

  // Counts one more; it becomes the first when it is the first counted or
  // `earlier` than the one kept.
  void note(const Item& item, double v, ValueRule r, bool earlier = false) {
    if (count++ == 0 || earlier) {
      first = item;
      value = v;
      rule = r;
    }
  }
};

// What a refused statement is told:
//   "<head>@<reason> (a model description may not give such a value either):
//    the statement changes nothing[@<count> of the <selected> <items> ...]"
// The count line stands only when more than one item would break the rule.
struct ValueRefusal {
  std::string head;    // "C = -400 refused at Node 1 in main model", "STEFAN = 0 refused"
  std::string reason;  // "C may not be negative"
  std::int64_t count = 0;
  std::int64_t selected = 0;
  std::string items = {};  // "nodes selected would take such a value"

  bool refused() const { return !head.empty(); }
};

// Reports the refusal (severity 3, kValueRefusedStatus, `routine`) and
// returns kValueRefusedStatus.
std::int32_t report_value_refusal(const ValueRefusal& refusal, std::string_view routine);

// A real control constant taking `value` (after a CHANGE, or the product of a
// SCALE): STEFAN must be greater than 0, DAMPM at least kLeastDampm
// (store/value_rules.hpp), written with the digits that tell it from that
// bound; TABS may not put the
// temperature of any node (thermal or fluid, undefined ones aside) below
// absolute zero, -TABS; the refusal names the first such node in index order
// and counts them. No refusal (an empty head) for every other constant and
// value.
ValueRefusal control_constant_refusal(std::string_view name, double value);

// A fluid type FT as a node would store it (cut to its 24 characters): the
// reason it is refused, empty when it names a fluid of the property library.
std::string fluid_type_refusal_reason(std::string_view stored);

}  // namespace tna
