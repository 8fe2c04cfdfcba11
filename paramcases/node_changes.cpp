// Node attribute changes (PARNOD): CHANGE sets, SCALE multiplies the
// attribute of every node that the reference selects. Thermal and fluid nodes
// keep their attributes in separate arrays; one statement may select both
// kinds and each attribute applies to the kinds that have it. The per-node
// work is done by one applier per kind of node and kind of value (PARCNR,
// PARCFR, PARSNR, PARSFR, PARCNI, PARCFI, PARCNZ, PARCFZ, PARCNS), with PARUDE
// for user-defined node entities. The quality VQ of a humid-air node, which
// PHI sets, is refused at that node. A value that no model description may
// give (store/value_rules.hpp: a negative C or FF, a temperature below -TABS,
// an FT that names no fluid, ...) fails the statement, which changes nothing
// (paramcases/value_rules_support.hpp).
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/strings.hpp"
#include "paramcases/appliers.hpp"
#include "paramcases/node_refs.hpp"
#include "paramcases/records.hpp"
#include "paramcases/statements.hpp"
#include "paramcases/value_rules_support.hpp"
#include "paramcases/values.hpp"
#include "store/entity_codes.hpp"
#include "store/model_directory.hpp"
#include "store/node_numbers.hpp"
#include "store/value_rules.hpp"

namespace tna {

namespace {

constexpr std::size_t kMessageLength = 300;
constexpr std::size_t kUndefinedMessageLength = 320;
constexpr std::size_t kPathLength = 170;
constexpr std::size_t kTextValueLength = 256;
constexpr std::string_view kStatusLetters = "BDXFHJKQRS";  // thermal: the first three
constexpr std::int32_t kFirstStatusCode = 49;
constexpr std::int32_t kLastStatusCode = 58;
constexpr std::int32_t kNotFiniteStatus = 9;
constexpr std::int32_t kNoNodeStatus = 11;

bool is_scale(std::string_view command) { return text_equal(command, "SCALE"); }

std::int64_t thermal_count() { return std::max(FLAGS.NumThermalNodes, 0); }
std::int64_t fluid_count() { return std::max(FLAGS.NumFluidNodes, 0); }

// The selected nodes of one kind: thermal ones from the front of the list up
// to the first fluid index, fluid ones from the back down to the first thermal
// index. f(k, index): k the node's place in its kind's arrays.
template <typename F>
void each_thermal(Vec<std::int32_t> list, F&& f) {
  for (std::int64_t n = 1; n <= list.size() && list(n) <= thermal_count(); ++n) f(list(n), list(n));
}
template <typename F>
void each_fluid(Vec<std::int32_t> list, F&& f) {
  for (std::int64_t n = list.size(); n >= 1 && list(n) > thermal_count(); --n) f(list(n) - thermal_count(), list(n));
}

// What the appliers of one kind of node did.
struct Applied {
  std::int32_t changed = 0;
  std::int32_t status = 0;
};

// While the file is judged before the base run (par_judging) nothing
// changes: the nodes of each kind the attribute has are counted as changed.
void judged(bool has_thermal, bool has_fluid, Vec<std::int32_t> list, Applied& thermal, Applied& fluid) {
  if (has_thermal) each_thermal(list, [&](std::int64_t, std::int64_t) { ++thermal.changed; });
  if (has_fluid) each_fluid(list, [&](std::int64_t, std::int64_t) { ++fluid.changed; });
}

void undefined_node(std::int64_t index, std::int32_t number, std::string_view routine) {
  par_fail(std::string(kUndefinedEntityText) + " Node " + right_int(NODNUM(index), 10) + " in sub-model " +
               text_padded(SUBMDN(index, "ALL"), kPathLength),
           kUndefinedMessageLength, number, routine);
}

// CHANGE of a real attribute (PARCNR, PARCFR): an undefined old value is
// reported and set all the same.
void change_real(Vec<double> values, std::int64_t k, std::int64_t index, double value, std::string_view routine,
                 Applied& a) {
  if (SDUNDF(values(k))) undefined_node(index, 1, routine);
  values(k) = value;
  ++a.changed;
}

// SCALE of a real attribute (PARSNR, PARSFR): an undefined value stays as it
// is and fails the statement; the others are scaled.
void scale_real(Vec<double> values, std::int64_t k, std::int64_t index, double factor, std::string_view routine,
                Applied& a) {
  if (SDUNDF(values(k))) {
    undefined_node(index, 1, routine);
    a.status = 1;
    return;
  }
  values(k) *= factor;
  ++a.changed;
}

// The quality slot of humid air holds its specific humidity, which FINITS
// and the solutions set from PHI: a VQ given there would change nothing, so
// the node is reported and left, and the statement fails.
bool humid_air_node(std::int64_t k) { return text_equal(gar_fluidnodefluidtypes(k).view(), "AIRW"); }

void refuse_humid_quality(std::int64_t index, std::string_view routine, Applied& a) {
  std::string text = text_padded(
      "VQ of humid air not changed@PHI sets an \"AIRW\" node's humidity: FINITS and the solutions put its specific "
      "humidity into VQ; change PHI instead@",
      kMessageLength);
  MESBLD(index, text);
  par_fail(text, kMessageLength, 2, routine);
  a.status = 1;
}

// The arrays of one attribute; a kind of node the attribute does not apply
// to has no array (`has_*` false). `humidity_slot`: the fluid array is the
// quality slot (VQ), refused at humid-air nodes.
struct RealAttribute {
  bool has_thermal = false, has_fluid = false;
  Vec<double> thermal, fluid;
  bool humidity_slot = false;
  // What a value of the attribute may be at each kind of node, and the
  // attribute's keyword for the message that refuses one.
  ValueRule thermal_rule = ValueRule::Any, fluid_rule = ValueRule::Any;
  std::string keyword = {};
};
struct TextAttribute {
  bool has_thermal = false, has_fluid = false;
  TextVec thermal, fluid;
  std::int32_t scale_status = 0;
  bool fluid_type = false;  // FT: a fluid of the property library
};
struct IntAttribute {
  Vec<std::int32_t> thermal, fluid;
};

RealAttribute real_attribute(std::int32_t code) {
  RealAttribute r;
  const auto both = [&r](GarReal& t, GarReal& f) {
    r.has_thermal = r.has_fluid = true;
    r.thermal = t.vec();
    r.fluid = f.vec();
  };
  const auto thermal = [&r](GarReal& t) {
    r.has_thermal = true;
    r.thermal = t.vec();
  };
  const auto fluid = [&r](GarReal& f) {
    r.has_fluid = true;
    r.fluid = f.vec();
  };
  switch (code) {
    case 2: both(gar_thermalnodetemps, gar_fluidnodetemps); break;
    case 3: thermal(gar_thermalnodecapacitances); break;
    case 4: thermal(gar_thermalnodeheatsourcesalbedo); break;
    case 5: thermal(gar_thermalnodeheatsourcesplanet); break;
    case 6: thermal(gar_thermalnodeheatsourcesinternal); break;
    case 7: thermal(gar_thermalnodeheatsourcesother); break;
    case 8: thermal(gar_thermalnodeheatsourcessolar); break;
    case 9: both(gar_thermalnodesurfaceareas, gar_fluidnodeheattransferareas); break;
    case 10: thermal(gar_thermalnodeabsorptivities); break;
    case 11: thermal(gar_thermalnodeemissivities); break;
    case 12: thermal(gar_thermalnodeincidentfluxesalbedo); break;
    case 13: thermal(gar_thermalnodeincidentfluxesplanet); break;
    case 14: thermal(gar_thermalnodeincidentfluxessolar); break;
    case 15: fluid(gar_fluidnodehydraulicdiameters); break;
    case 16: fluid(gar_fluidnodelengths); break;
    case 17: fluid(gar_fluidnodepressures); break;
    case 18: fluid(gar_fluidnodespecenthalpies); break;
    case 19: fluid(gar_fluidnodewallroughnesses); break;
    case 20: fluid(gar_fluidnodeheatsources); break;
    case 21: fluid(gar_fluidnodemassflowsources); break;
    case 22: fluid(gar_fluidnodemasssourcespecenthalpies); break;
    case 23: fluid(gar_fluidnodemasssourcetemps); break;
    case 25: both(gar_thermalnodecoordsx, gar_fluidnodecoordsx); break;
    case 26: both(gar_thermalnodecoordsy, gar_fluidnodecoordsy); break;
    case 27: both(gar_thermalnodecoordsz, gar_fluidnodecoordsz); break;
    case 28:
      fluid(gar_fluidnodevapourqualities);
      r.humidity_slot = true;
      break;
    case 30: fluid(gar_fluidnodeflowareas); break;
    case 31: fluid(gar_fluidnodevolumes); break;
    case 32: fluid(gar_fluidnoderelhumidities); break;
    case 33: fluid(gar_fluidnodemasssourcespechumidities); break;
    case 34: fluid(gar_fluidnodecompliances); break;
    case 35: fluid(gar_fluidnodevolumechangerates); break;
    default: return r;
  }
  r.keyword = std::string(text_trimmed(ENTNAM(code).view()));
  r.thermal_rule = node_value_rule(r.keyword, false);
  r.fluid_rule = node_value_rule(r.keyword, true);
  return r;
}

TextAttribute text_attribute(std::int32_t code) {
  TextAttribute t;
  switch (code) {
    case 1: t = {true, true, gar_thermalnodelabels.vec(), gar_fluidnodelabels.vec(), 2}; break;
    case 24: t = {false, true, {}, gar_fluidnodefluidtypes.vec(), 3, true}; break;
    case 29: t = {false, true, {}, gar_fluidnodeflowregimes.vec(), 4}; break;
    case 36: t = {false, true, {}, gar_fluidnodestatedescriptors.vec(), 5}; break;
    default: break;
  }
  return t;
}

// Whether every defined value the list selects stays finite when scaled.
bool scaled_values_finite(const RealAttribute& r, Vec<std::int32_t> list, double factor) {
  bool finite = true;
  const auto test = [&](Vec<double> values, std::int64_t k) {
    if (!SDUNDF(values(k)) && !std::isfinite(values(k) * factor)) finite = false;
  };
  if (r.has_thermal) each_thermal(list, [&](std::int64_t k, std::int64_t) { test(r.thermal, k); });
  if (r.has_fluid) each_fluid(list, [&](std::int64_t k, std::int64_t) { test(r.fluid, k); });
  return finite;
}

// The selected nodes whose new value would break the attribute's rule: the
// first of them in index order, its value, and how many there are. An
// undefined value that SCALE leaves as it is breaks nothing.
RuleBreak<std::int64_t> values_breaking_rules(const RealAttribute& r, Vec<std::int32_t> list, bool scale, double v) {
  RuleBreak<std::int64_t> b;
  // Before the base run TABS may still be set by the model's blocks: the
  // temperature rule is judged in the case.
  const double tabs = SDUNDF(GLOR.TABS) || par_judging() ? std::numeric_limits<double>::quiet_NaN() : GLOR.TABS;
  const auto test = [&](Vec<double> values, std::int64_t k, std::int64_t index, ValueRule rule) {
    if (rule == ValueRule::Any || (scale && SDUNDF(values(k)))) return;
    const double stored = scale ? values(k) * v : v;
    if (breaks_value_rule(rule, stored, tabs)) b.note(index, stored, rule, index < b.first);
  };
  if (r.has_thermal)
    each_thermal(list, [&](std::int64_t k, std::int64_t index) { test(r.thermal, k, index, r.thermal_rule); });
  if (r.has_fluid) each_fluid(list, [&](std::int64_t k, std::int64_t index) { test(r.fluid, k, index, r.fluid_rule); });
  return b;
}

// "C = -400 refused at Node 1 in main model@C may not be negative ...": the
// first node, its value and the rule; how many of the selection break it.
// `value`: how the value is written ("-400", "'WATR'").
std::int32_t refuse_rule_break(std::string_view keyword, std::string_view value, std::string_view reason,
                               std::int64_t first, std::int64_t count, std::int64_t selected) {
  ValueRefusal refusal;
  refusal.head = with_node_place(std::string(keyword) + " = " + std::string(value) + " refused at", first);
  refusal.reason = reason;
  refusal.count = count;
  refusal.selected = selected;
  refusal.items = "nodes selected would take such a value";
  return report_value_refusal(refusal, "PARNOD");
}

std::int32_t refuse_rule_break(const RealAttribute& r, const RuleBreak<std::int64_t>& b, std::int64_t selected) {
  // The value with the digits that tell it from its bound (-TABS, 0, 1).
  const int digits = value_digits_apart(b.value, value_rule_bound(b.rule, b.value, GLOR.TABS));
  std::string reason = r.keyword + " " + std::string(value_rule_words(b.rule));
  if (b.rule == ValueRule::AboveAbsoluteZero) reason += " = " + value_text(-GLOR.TABS, digits);
  return refuse_rule_break(r.keyword, value_text(b.value, digits), reason, b.first, b.count, selected);
}

// A real attribute: CHANGE takes an expression, SCALE a real factor; a SCALE
// that would make a value not finite changes nothing, nor does a statement
// that would give a node a value its attribute's rule refuses.
std::int32_t apply_real(std::string_view command, std::string_view reference, const RealAttribute& r,
                        Vec<std::int32_t> list, std::string_view value, Applied& thermal, Applied& fluid) {
  double v = 0.0;
  std::int32_t error = 0;
  if (is_scale(command)) {
    PARRVL(value, v, error);
  } else {
    PARRGT(value, v, error);
  }
  if (error != 0) return error;
  const bool scale = is_scale(command);
  // A SCALE is judged against the values it multiplies, in the case.
  if (scale && par_judging()) return judged(r.has_thermal, r.has_fluid, list, thermal, fluid), 0;
  if (scale && !scaled_values_finite(r, list, v)) {
    par_refuse_not_finite(reference, value, kNotFiniteStatus, "PARNOD");
    return kNotFiniteStatus;
  }
  if (const RuleBreak<std::int64_t> b = values_breaking_rules(r, list, scale, v); b.count > 0) {
    return refuse_rule_break(r, b, list.size());
  }
  if (par_judging()) return judged(r.has_thermal, r.has_fluid, list, thermal, fluid), 0;
  if (r.has_thermal) {
    each_thermal(list, [&](std::int64_t k, std::int64_t index) {
      scale ? scale_real(r.thermal, k, index, v, "PARSNR", thermal)
            : change_real(r.thermal, k, index, v, "PARCNR", thermal);
    });
  }
  if (r.has_fluid) {
    each_fluid(list, [&](std::int64_t k, std::int64_t index) {
      if (r.humidity_slot && humid_air_node(k)) {
        refuse_humid_quality(index, scale ? "PARSFR" : "PARCFR", fluid);
        return;
      }
      scale ? scale_real(r.fluid, k, index, v, "PARSFR", fluid) : change_real(r.fluid, k, index, v, "PARCFR", fluid);
    });
  }
  return 0;
}

// A text attribute (PARCNZ, PARCFZ): the quoted text, cut to the field.
std::int32_t apply_text(std::string_view command, const TextAttribute& t, Vec<std::int32_t> list,
                        std::string_view value, Applied& thermal, Applied& fluid, std::string_view routine) {
  FixedText<kTextValueLength> text;
  std::int32_t error = 0;
  PARZVL(value, text, error);
  if (error != 0) return error;
  if (is_scale(command)) {
    par_fail("Cannot SCALE character data", kMessageLength, t.scale_status, routine);
    return t.scale_status;
  }
  if (t.fluid_type) {
    // Every selected fluid node would hold the text as its field holds it.
    std::int64_t count = 0, first = 0;
    each_fluid(list, [&](std::int64_t, std::int64_t index) {
      ++count;
      first = index;  // from the back: the last one is the first in index order
    });
    const std::string field = text_padded(text.view(), t.fluid.elem_len());
    const std::string stored(text_trimmed(field));
    if (const std::string reason = fluid_type_refusal_reason(stored); count > 0 && !reason.empty()) {
      return refuse_rule_break("FT", "'" + stored + "'", reason, first, count, list.size());
    }
  }
  if (par_judging()) return judged(t.has_thermal, t.has_fluid, list, thermal, fluid), 0;
  if (t.has_thermal) {
    each_thermal(list, [&](std::int64_t k, std::int64_t) {
      text_assign(t.thermal(k), text.view());
      ++thermal.changed;
    });
  }
  if (t.has_fluid) {
    each_fluid(list, [&](std::int64_t k, std::int64_t) {
      text_assign(t.fluid(k), text.view());
      ++fluid.changed;
    });
  }
  return 0;
}

// CHANGE of an integer user entity (PARCNI, PARCFI).
void change_integers(const IntAttribute& a, Vec<std::int32_t> list, std::int32_t value, Applied& thermal,
                     Applied& fluid) {
  const auto set = [value](Vec<std::int32_t> values, std::int64_t k, std::int64_t index, std::string_view routine,
                           Applied& applied) {
    if (SDUNDF(values(k))) undefined_node(index, 1, routine);
    values(k) = value;
    ++applied.changed;
  };
  each_thermal(list, [&](std::int64_t k, std::int64_t index) { set(a.thermal, k, index, "PARCNI", thermal); });
  each_fluid(list, [&](std::int64_t k, std::int64_t index) { set(a.fluid, k, index, "PARCFI", fluid); });
}

// CHANGE of the status letter (PARCNS): thermal nodes move only among B, D
// and X, fluid nodes only among F, H, J, K, Q, R and S; a node that may not
// move is reported and left, the others change.
void PARCNS(Vec<std::int32_t> list, std::string_view value, Applied& thermal, Applied& fluid) {
  const std::string_view letter = text_trimmed(value);
  const std::size_t place = letter.size() == 1 ? kStatusLetters.find(letter.front()) : std::string_view::npos;
  if (place == std::string_view::npos) {
    thermal.status = fluid.status = 1;
    par_fail("Invalid definition of node status@<<" + std::string(letter) +
                 ">> is an invalid node status. Please refer to TELKAR User Manual.",
             kMessageLength, 1, "PARCNS");
    return;
  }
  // Which node may take the letter is judged from its present one, in the case.
  if (par_judging()) return judged(true, true, list, thermal, fluid);
  const bool to_thermal = place < 3;
  const auto thermal_letter = [](char c) { return kStatusLetters.substr(0, 3).find(c) != std::string_view::npos; };
  const auto fluid_letter = [](char c) { return kStatusLetters.substr(3).find(c) != std::string_view::npos; };
  each_thermal(list, [&](std::int64_t k, std::int64_t) {
    if (!to_thermal || !thermal_letter(gar_thermalnodestatuses(k)[0])) {
      par_fail("Attempt to switch from thermal to fluid status@", kMessageLength, 2, "PARCNS");
      thermal.status = 1;
      return;
    }
    text_assign(gar_thermalnodestatusescopy(k), letter);
    text_assign(gar_thermalnodestatuses(k), letter);
    ++thermal.changed;
  });
  each_fluid(list, [&](std::int64_t k, std::int64_t) {
    if (to_thermal || !fluid_letter(gar_fluidnodestatuses(k)[0])) {
      par_fail("Attempt to switch from fluid to thermal status@", kMessageLength, 3, "PARCNS");
      fluid.status = 1;
      return;
    }
    text_assign(gar_fluidnodestatuses(k), letter);
    ++fluid.changed;
  });
}

// Column `column` of a node-first array of user entity values (`rows` nodes
// per column); empty when the array does not hold it.
template <typename T>
Vec<T> user_column(Vec<T> values, std::int64_t column, std::int64_t rows) {
  if (column < 1 || rows < 0 || column * rows > values.size()) return {};
  return Vec<T>(values.data() + (column - 1) * rows, rows);
}
TextVec user_column(TextVec values, std::int64_t column, std::int64_t rows) {
  if (column < 1 || rows < 0 || column * rows > values.size()) return {};
  return TextVec(values.data() + (column - 1) * rows * values.elem_len(), rows, values.elem_len());
}

// User-defined node entity -k (PARUDE): real entities first, then integer,
// then character ones; entity k uses column k of its kind's value arrays.
std::int32_t PARUDE(std::string_view command, std::string_view reference, std::int32_t code, Vec<std::int32_t> list,
                    std::string_view value, Applied& thermal, Applied& fluid) {
  const std::int64_t reals = std::max(SPRSIZ(5), 0), integers = std::max(SPRSIZ(4), 0);
  const std::int64_t characters = std::max(SPRSIZ(3), 0);
  const std::int64_t k = -static_cast<std::int64_t>(code);
  const std::int64_t nt = thermal_count(), nf = fluid_count();
  const auto invalid = [] {
    par_fail("Invalid or unrecognised entity type", kMessageLength, 6, "PARNOD");
    return 6;
  };
  if (k >= 1 && k <= reals) {
    RealAttribute r{true, true, user_column(gar_thermalnodeuserentityvalsreal.vec(), k, nt),
                    user_column(gar_fluidnodeuserentityvalsreal.vec(), k, nf)};
    if (r.thermal.size() != nt || r.fluid.size() != nf) return invalid();
    return apply_real(command, reference, r, list, value, thermal, fluid);
  }
  if (k > reals && k <= reals + integers) {
    const IntAttribute a{user_column(gar_thermalnodeuserentityvalsint.vec(), k - reals, nt),
                         user_column(gar_fluidnodeuserentityvalsint.vec(), k - reals, nf)};
    if (a.thermal.size() != nt || a.fluid.size() != nf) return invalid();
    std::int32_t v = 0, error = 0;
    PARIGT(value, v, error);
    if (error != 0) return error;
    if (is_scale(command)) {
      par_fail("Cannot SCALE integer data", kMessageLength, 1, "PARUDE");
      return 1;
    }
    if (par_judging()) return judged(true, true, list, thermal, fluid), 0;
    change_integers(a, list, v, thermal, fluid);
    return 0;
  }
  if (k > reals + integers && k <= reals + integers + characters) {
    const TextAttribute t{true, true, user_column(gar_thermalnodeuserentityvalschar.vec(), k - reals - integers, nt),
                          user_column(gar_fluidnodeuserentityvalschar.vec(), k - reals - integers, nf), 2};
    if (t.thermal.size() != nt || t.fluid.size() != nf) return invalid();
    return apply_text(command, t, list, value, thermal, fluid, "PARUDE");
  }
  return invalid();
}

}  // namespace

void PARNOD(std::string_view command, std::int32_t code, std::string_view reference, std::string_view value,
            std::int32_t submodel, std::int32_t& error) {
  error = 0;
  DynamicCoreScope core;  // gives the node list back on every way out
  const std::int64_t nodes = thermal_count() + fluid_count();
  const std::int64_t first = core.take_int(nodes);
  if (first == 0) {
    error = 1;
    par_fail("Insufficient dynamic core@Increase DYSTOR", kMessageLength, 1, "PARNOD");
    return;
  }
  const Vec<std::int32_t> space = core_int(first, nodes);
  std::int32_t count = 0;
  PARNDS(reference, submodel, static_cast<std::int32_t>(nodes), space, count, error);
  if (error != 0) return;
  if (par_judging() && code == 1) par_judging_note_text_change();  // labels
  // A label or a constant's text that an earlier statement changes is seen
  // in the case.
  const std::string_view spec = text_trimmed(reference);
  const bool by_text = spec.find('\'') != std::string_view::npos ||
                       (!spec.empty() && spec.back() != '*' && (spec.back() < '0' || spec.back() > '9'));
  if (count == 0 && by_text && par_judging_texts_changed()) return;
  if (count == 0) {
    // A reference that selects nothing is a mistake, as one that names no
    // conductor is: the statement would change nothing.
    error = kNoNodeStatus;
    const std::string entity = code >= 1 ? std::string(text_trimmed(ENTNAM(code).view())) + ":" : std::string();
    par_message("No matching nodes found@" + entity + std::string(text_trimmed(reference)).substr(0, kNodeSpecLength) +
                    " selects no node",
                3, kNoNodeStatus, "PARNOD");
    return;
  }
  const Vec<std::int32_t> list = space.tail(1, count);

  Applied thermal, fluid;
  std::int32_t status = 0;
  if (const RealAttribute r = real_attribute(code); r.has_thermal || r.has_fluid) {
    status = apply_real(command, reference, r, list, value, thermal, fluid);
  } else if (const TextAttribute t = text_attribute(code); t.has_thermal || t.has_fluid) {
    status = apply_text(command, t, list, value, thermal, fluid, "PARNOD");
  } else if (code >= kFirstStatusCode && code <= kLastStatusCode) {
    if (is_scale(command)) {
      status = 8;
      par_fail("Cannot SCALE node status", kMessageLength, 8, "PARNOD");
    } else {
      PARCNS(list, value, thermal, fluid);
    }
  } else if (code < 0) {
    status = PARUDE(command, reference, code, list, value, thermal, fluid);
  } else {
    status = 6;
    par_fail("Invalid or unrecognised entity type", kMessageLength, 6, "PARNOD");
  }
  status += thermal.status + fluid.status;
  const std::int32_t changed = thermal.changed + fluid.changed;
  if (status == 0 && changed < count) {
    // The selection held nodes of a kind the attribute does not have.
    const bool some = changed > 0;
    // The warning is the case's to give.
    if (some && par_judging()) return;
    par_message(std::string("Fluid nodes selected for thermal only entity or vice versa").substr(0, kMessageLength),
                some ? 2 : 3, 7, "PARNOD");
    if (!some) status = 7;
  }
  error = status;
}

}  // namespace tna
