/*
 * Builds the refusal messages of parameter-case statements. control_constant_refusal judges a
 * control constant's new value and, for TABS, every node temperature against it;
 * report_value_refusal turns a filled ValueRefusal into one severity-3 message with
 * kValueRefusedStatus. An empty head means the value passes.
 */
#include "paramcases/value_rules_support.hpp"

#include <algorithm>
#include <cmath>

#include "fluidprops/fluid_names.hpp"
#include "frame/array_utils.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "paramcases/records.hpp"
#include "runtime/text.hpp"

namespace tna {

namespace {

constexpr std::size_t kPlaceLength = 300;

}  // namespace

std::string with_node_place(std::string_view text, std::int64_t index) {
  // The buffer is at least 300 characters and always one longer than the text, so MESBLD has blank
  // room to write the place after it; the trailing blanks are trimmed again.
  std::string padded = text_padded(text, std::max(kPlaceLength, text.size() + 1));
  MESBLD(index, padded);
  return std::string(text_trimmed(padded));
}

std::int32_t report_value_refusal(const ValueRefusal& refusal, std::string_view routine) {
  std::string text = refusal.head + "@" + refusal.reason +
                     " (a model description may not give such a value either): the statement changes nothing";
  // The count line is added only when more than one item breaks the rule.
  if (refusal.count > 1) {
    text += "@" + std::to_string(refusal.count) + " of the " + std::to_string(refusal.selected) + " " + refusal.items;
  }
  par_message(text, 3, kValueRefusedStatus, routine);
  return kValueRefusedStatus;
}

ValueRefusal control_constant_refusal(std::string_view name, double value) {
  name = text_trimmed(name);
  ValueRefusal r;
  // A constant that breaks its own rule is refused at once, so node temperatures are scanned only
  // when TABS passes its own rule.
  if (const ValueRule rule = control_constant_value_rule(name); breaks_value_rule(rule, value, 0.0)) {
    r.head = std::string(name) + " = " +
             value_text(value, value_digits_apart(value, value_rule_bound(rule, value, 0.0))) + " refused";
    r.reason = std::string(name) + " " + std::string(value_rule_words(rule));
    return r;
  }
  // Temperatures are relative to TABS: the new TABS moves absolute zero to
  // -TABS under every node's temperature. Those are judged in the case, from
  // the temperatures it starts with, not before the base run (par_judging).
  if (name != "TABS" || par_judging()) return r;
  RuleBreak<std::int64_t> b;
  // Negative node counts are taken as zero, and each loop also stops at its array's size.
  const std::int64_t thermal = std::max(FLAGS.NumThermalNodes, 0), fluid = std::max(FLAGS.NumFluidNodes, 0);
  const auto test = [&](double t, std::int64_t index) {
    if (!SDUNDF(t) && breaks_value_rule(ValueRule::AboveAbsoluteZero, t, value)) {
      b.note(index, t, ValueRule::AboveAbsoluteZero);
    }
  };
  for (std::int64_t k = 1; k <= thermal && k <= gar_thermalnodetemps.size(); ++k) test(gar_thermalnodetemps(k), k);
  // Fluid nodes follow the thermal ones in index: with 3 thermal nodes, fluid node 2 is index 5.
  for (std::int64_t k = 1; k <= fluid && k <= gar_fluidnodetemps.size(); ++k) test(gar_fluidnodetemps(k), thermal + k);
  if (b.count == 0) return r;
  // The node's T and -TABS with the digits that tell them apart.
  const int digits = value_digits_apart(b.value, -value);
  r.head = "TABS = " + value_text(value, digits) + " refused";
  r.reason = with_node_place("T = " + value_text(b.value, digits) + " at", b.first) +
             " would lie below absolute zero, -TABS = " + value_text(-value, digits);
  r.count = b.count;
  r.selected = thermal + fluid;
  r.items = "nodes would lie below absolute zero";
  return r;
}

std::string fluid_type_refusal_reason(std::string_view stored) {
  // Empty for a known fluid name, which callers read as no refusal.
  if (fluidprops::is_fluid_name(stored)) return {};
  return "FT must be one of " + fluidprops::quoted_fluid_names() + " (upper case, no leading blanks)";
}

}  // namespace tna
