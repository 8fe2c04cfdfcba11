// Conductor changes (PARCND): CHANGE sets, SCALE multiplies the values of the
// conductors or mass-flow links a reference names (PARSTR); ON and OFF (and a
// value "ON" or "OFF" with any command) switch their activity letters to "A"
// or "I" (PARSTZ). A value that no model description may give (a negative
// GL, GR, GV or GP: store/value_rules.hpp) fails the statement, which changes
// nothing (paramcases/value_rules_support.hpp).
#include <cmath>
#include <string>

#include "frame/array_utils.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "paramcases/appliers.hpp"
#include "paramcases/conductor_refs.hpp"
#include "paramcases/records.hpp"
#include "paramcases/value_rules_support.hpp"
#include "paramcases/values.hpp"
#include "store/entity_codes.hpp"
#include "store/model_directory.hpp"
#include "store/node_numbers.hpp"
#include "store/value_rules.hpp"

namespace tna {

namespace {

constexpr std::size_t kMessageLength = 300;
constexpr std::size_t kUndefinedMessageLength = 200;

// The values and activity letters of a kind; GV and GP have no letters.
struct ConductorArrays {
  Vec<double> values;
  TextVec letters;
  bool has_letters = false;
};

ConductorArrays arrays_of(std::int32_t code) {
  switch (code) {
    case kCodeGL: return {gar_linearconds.vec(), gar_linearcondacts.vec(), true};
    case kCodeGR: return {gar_radiativeconds.vec(), gar_radiativecondacts.vec(), true};
    case kCodeGF: return {gar_fluidicconds.vec(), gar_fluidiccondacts.vec(), true};
    case kCodeGV: return {gar_vfacconds.vec(), {}, false};
    case kCodeM: return {gar_massflowlinkflowrates.vec(), gar_massflowlinkstatuses.vec(), true};
    default: return {gar_massflowlinkfittinglosses.vec(), {}, false};
  }
}

// CHANGE stores the value in every conductor of the list (an undefined old
// value is reported); SCALE multiplies every defined one and fails on the
// undefined ones, which stay as they are. A SCALE that would make a value
// not finite changes nothing (status 3).
void PARSTR(Vec<std::int32_t> list, bool scale, double value, Vec<double> values, std::int32_t& status) {
  status = 0;
  if (scale) {
    for (const std::int32_t k : list) {
      if (!SDUNDF(values(k)) && !std::isfinite(values(k) * value)) {
        status = 3;
        return;
      }
    }
  }
  for (const std::int32_t k : list) {
    if (SDUNDF(values(k))) {
      par_fail(kUndefinedEntityText, kUndefinedMessageLength, scale ? 2 : 1, "PARSTR");
      if (scale) {
        status = 2;
        continue;
      }
    }
    values(k) = scale ? values(k) * value : value;
  }
}

// A node as a reference from the top model names it: its number, after the
// path of its submodel below the top model ("PLATE:1").
std::string node_reference(std::int64_t node) {
  const std::string path = SUBMDN(node, "ALL");
  const std::size_t colon = path.find(':');
  return (colon == std::string::npos ? std::string() : path.substr(colon + 1) + ":") + std::to_string(NODNUM(node));
}

void PARSTZ(Vec<std::int32_t> list, char letter, TextVec letters) {
  for (const std::int32_t k : list) text_assign(letters(k), std::string_view(&letter, 1));
}

}  // namespace

void PARCND(std::string_view command, std::int32_t code, std::string_view reference, std::string_view value,
            std::int32_t submodel, std::int32_t& error) {
  error = 0;
  DynamicCoreScope core;  // node lists and result list, given back on every way out
  const auto fail = [&error](std::int32_t status, std::string_view text) {
    error = status;
    par_fail(text, kMessageLength, status, "PARCND");
  };
  if (!is_conductor_code(code)) return fail(1, "Invalid entity type - not a conductor");
  ConductorReference ref;
  PARCNP(reference, submodel, core, ref, error);
  if (error != 0) return;
  const std::int64_t size = conductor_result_size(code);
  const std::int64_t at = core.take_int(size);
  if (at == 0) return fail(8, "Insufficient dynamic core@Increase DYSTOR");
  const Vec<std::int32_t> space = core_int(at, size);

  // "ON" and "OFF" switch, whatever the command; anything else is a number.
  const std::string_view word = text_trimmed(value);
  const char letter = word == "ON" ? 'A' : word == "OFF" ? 'I' : '\0';
  const bool scale = text_equal(command, "SCALE");
  double number = 0.0;
  if (letter == '\0') {
    if (scale) {
      PARRVL(value, number, error);
    } else {
      PARRGT(value, number, error);
    }
    if (error != 0) return;
  }

  const ConductorArrays arrays = arrays_of(code);
  const std::string keyword(text_trimmed(ENTNAM(code).view()));
  const ValueRule rule = letter == '\0' ? conductor_value_rule(keyword) : ValueRule::Any;
  // The first conductor of the statement whose new value would break its
  // kind's rule, and how many do; a value that is not finite is left to
  // PARSTR's refusal.
  RuleBreak<ConductorMatch> broken;
  std::int64_t count = 0;
  auto collect = [&](const ConductorMatch& m) {
    if (count >= space.size() || m.number < 1 || m.number > arrays.values.size()) return;
    space(++count) = m.number;
    const double old = arrays.values(m.number);
    // A SCALE is judged against the values it multiplies, in the case, not
    // before the base run (par_judging).
    if (rule == ValueRule::Any || (scale && (SDUNDF(old) || par_judging()))) return;
    const double stored = scale ? old * number : number;
    if (std::isfinite(stored) && breaks_value_rule(rule, stored, 0.0)) broken.note(m, stored, rule);
  };
  visit_conductors(code, ref, false, core, "PARCND", collect, error);
  const Vec<std::int32_t> found = space.tail(1, count);
  if (error == 0 && letter != '\0' && !arrays.has_letters) {
    return code == kCodeGV ? fail(9, "Cannot change status of GVs") : fail(10, "Cannot change status of GPs");
  }
  if (error != 0) return;
  if (broken.count > 0) {
    // "GL(1,2) = -5 refused@GL may not be negative ...": the first
    // conductor, its value and the rule; how many of those named break it.
    ValueRefusal refusal;
    refusal.head = keyword + "(" + node_reference(broken.first.first) + "," + node_reference(broken.first.second) +
                   ") = " + value_text(broken.value) + " refused";
    refusal.reason = keyword + " " + std::string(value_rule_words(broken.rule));
    refusal.count = broken.count;
    refusal.selected = count;
    refusal.items = "conductors named would take such a value";
    error = report_value_refusal(refusal, "PARSTR");
    return;
  }
  if (par_judging()) {
    if (count == 0) fail(11, "No matching conductors found");
    return;
  }
  if (letter != '\0') {
    PARSTZ(found, letter, arrays.letters);
  } else {
    PARSTR(found, scale, number, arrays.values, error);
    if (error == 3) par_refuse_not_finite(reference, value, 3, "PARSTR");
  }
  if (error == 0 && count == 0) fail(11, "No matching conductors found");
}

}  // namespace tna
