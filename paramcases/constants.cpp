#include "paramcases/constants.hpp"

#include <cmath>
#include <cstddef>
#include <string>

#include "frame/array_utils.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/search_sort.hpp"
#include "frame/strings.hpp"
#include "paramcases/gff.hpp"
#include "paramcases/pool.hpp"
#include "paramcases/records.hpp"
#include "paramcases/statements.hpp"
#include "paramcases/value_rules_support.hpp"
#include "paramcases/values.hpp"
#include "store/model_directory.hpp"

namespace tna {

namespace {

constexpr std::size_t kMessageLength = 300;
constexpr std::size_t kCharValueLength = 256;

constexpr std::array<ParControlConstant, kNumAllControlConstants> every_control_constant() {
  std::array<ParControlConstant, kNumAllControlConstants> t{};
  std::size_t k = 0;
#define CC_REAL(NAME, name) t[k++] = ParControlConstant{#NAME, ParCcKind::Real, 0, &GlorRecord::NAME, nullptr, 0, 0};
#define CC_INT(NAME, name) t[k++] = ParControlConstant{#NAME, ParCcKind::Integer, 0, nullptr, &GloiRecord::NAME, 0, 0};
#define CC_TEXT(NAME, name, length, default_value)                                                                     \
  t[k++] = ParControlConstant{#NAME, ParCcKind::Text, length, nullptr, nullptr, offsetof(GlocRecord, NAME), 0};
#include "frame/control_constants.def"
  t[k++] = ParControlConstant{"NODES", ParCcKind::LocalInteger, 0, nullptr, nullptr, 0, 1};
  t[k++] = ParControlConstant{"NODESM", ParCcKind::LocalInteger, 0, nullptr, nullptr, 0, 2};
  return t;
}

// Parameter cases neither change nor write the energy-balance bounds.
constexpr bool in_table(std::string_view name) { return name != "ENBNDM" && name != "INBNDM"; }

constexpr std::array<ParControlConstant, kNumParControlConstants> table() {
  std::array<ParControlConstant, kNumParControlConstants> out{};
  std::size_t k = 0;
  for (const ParControlConstant& c : every_control_constant()) {
    if (in_table(c.name) && k < out.size()) out[k++] = c;
  }
  return out;
}

constexpr std::array<ParControlConstant, kNumParControlConstants> kTable = table();
static_assert(kTable[46].name == "DTROCC" && kTable[47].name == "LOOPCT" && kTable[72].name == "OPBLOK" &&
              kTable[87].name == "QTRSOL" && kTable[89].name == "NODESM");

// A CHANGE of a constant the model description leaves undefined sets it, with
// a warning that says where a model defines it.
void undefined_warning(std::string_view name, ConstantOwner owner, std::string_view routine) {
  const std::string_view where = owner == ConstantOwner::Control
                                     ? "Give it in the model description (\"control_constants\") or set it in the "
                                       "execution statements"
                                     : "Give it in the model description (the submodel's \"user_constants\")";
  par_message(std::string(text_trimmed(name)) + " is undefined - not defined in the model description@" +
                  std::string(where) + "; a value the execution statements set during the solution replaces the case's",
              2, 1, routine);
}

bool is_scale(std::string_view command) { return text_equal(command, "SCALE"); }

void retrieval_failed(std::int32_t& error) {
  error = 2;
  par_fail("Error retrieving user constant from store@Contact Central Support", kMessageLength, 2, "PARCST");
}

// A character user constant: its text is fetched from the pool, changed at
// its own length and written back over the same characters (the NUL that
// ends it stays where it is).
void change_character_constant(std::string_view command, std::string_view name, std::string_view value,
                               std::int64_t start, std::int32_t& error) {
  const TextVec pool = gar_userconstvalueschar.vec();
  std::string current(kCharValueLength, kBlank);
  std::int32_t length = 0;
  if (start < 1 || !pool_fetch(pool, start, length, current)) return retrieval_failed(error);
  std::string changed(static_cast<std::size_t>(length), kBlank);
  PARCCZ(command, name, value, changed, error);
  if (error == 0 && par_judging()) par_judging_note_text_change();
  if (error == 0 && !par_judging()) pool_overwrite(pool, start, length, changed);
}

// The real a CHANGE (an expression) or a SCALE (a factor on the target) of a
// real constant gives; false, with the failure reported and `error` set, when
// it gives none: a SCALE of an undefined target (2) or one whose product is
// not finite (3).
bool new_real_value(std::string_view command, std::string_view name, std::string_view value, double target, double& v,
                    std::int32_t& error) {
  if (!is_scale(command)) {
    PARRGT(value, v, error);
    return error == 0;
  }
  PARRVL(value, v, error);
  if (error != 0) return false;
  // The constant's present value is judged in the case, not before the
  // base run (par_judging): the model's blocks may set it.
  if (par_judging()) return false;
  if (SDUNDF(target)) {
    error = 2;
    par_fail(std::string(text_trimmed(name)) + " is undefined - cannot scale.", kMessageLength, 2, "PARCCR");
    return false;
  }
  if (!std::isfinite(target * v)) {
    error = 3;
    par_refuse_not_finite(name, value, 3, "PARCCR");
    return false;
  }
  v *= target;
  return true;
}

// A real control constant: as PARCCR, and a value the model-data writer
// refuses (STEFAN not above 0, DAMPM below 2^-26, a TABS that puts a node
// below absolute zero) fails and changes nothing.
void change_real_control_constant(std::string_view command, std::string_view name, std::string_view value,
                                  double& target, std::int32_t& error) {
  double v = 0.0;
  error = 0;
  if (!new_real_value(command, name, value, target, v, error)) return;
  if (const ValueRefusal refusal = control_constant_refusal(name, v); refusal.refused()) {
    error = report_value_refusal(refusal, "PARCCR");
    return;
  }
  if (par_judging()) return;
  if (!is_scale(command) && SDUNDF(target)) undefined_warning(name, ConstantOwner::Control, "PARCCR");
  target = v;
}

// The user constant of submodel m with the name, changed; false when the
// submodel has no user constant of that name.
bool change_user_constant(std::string_view command, std::string_view name, std::string_view value, std::int32_t m,
                          std::int32_t& error) {
  if (const std::int32_t k = user_constant_position(m, UserConstantKind::Real, name); k > 0) {
    const std::int64_t index = std::int64_t{model_directory()(kDirRealConsts, m)} + k;
    if (index < 1 || index > gar_userconstvaluesreal.size()) return retrieval_failed(error), true;
    PARCCR(command, name, value, gar_userconstvaluesreal(index), error, ConstantOwner::User);
    return true;
  }
  if (const std::int32_t k = user_constant_position(m, UserConstantKind::Integer, name); k > 0) {
    const std::int64_t index = std::int64_t{model_directory()(kDirIntConsts, m)} + k;
    if (index < 1 || index > gar_userconstvaluesint.size()) return retrieval_failed(error), true;
    PARCCI(command, name, value, gar_userconstvaluesint(index), error, ConstantOwner::User);
    return true;
  }
  if (const std::int32_t k = user_constant_position(m, UserConstantKind::Character, name); k > 0) {
    change_character_constant(command, name, value, character_constant_start(m, k), error);
    return true;
  }
  return false;
}

}  // namespace

std::int32_t user_constant_position(std::int32_t m, UserConstantKind kind, std::string_view name) {
  if (m < 1 || m > FLAGS.NumSubmodels || model_directory().cols() < m + 1) return 0;
  const Mat<std::int32_t> d = model_directory();
  std::int64_t first = 0, last = 0;  // the names are positions first + 1 .. last
  switch (kind) {
    case UserConstantKind::Real: first = d(kDirConstNames, m), last = d(kDirIntConstNames, m); break;
    case UserConstantKind::Integer: first = d(kDirIntConstNames, m), last = d(kDirCharConstNames, m); break;
    case UserConstantKind::Character: first = d(kDirCharConstNames, m), last = d(kDirConstNames, m + 1); break;
  }
  const std::int64_t count = last - first;
  if (count < 1 || first < 0 || last > gar_userconstnames.size()) return 0;
  // No name is longer than 18 characters: a longer one must not find the name
  // that is its first 18.
  if (text_trim_len(name) > kConstantNameLength) return 0;
  const TextVec names = gar_userconstnames.vec();
  const TextVec group(names.data() + first * names.elem_len(), count, names.elem_len());
  std::int32_t status = 0, found = 0, place = 0;
  SOFNDZ(group, static_cast<std::int32_t>(count), name, status, found, place);
  return found == 1 ? place : 0;
}

std::int64_t character_constant_count(std::int32_t m) {
  if (m < 1 || m > FLAGS.NumSubmodels || model_directory().cols() < m + 1) return 0;
  const Mat<std::int32_t> d = model_directory();
  return std::int64_t{d(kDirConstNames, m + 1)} - d(kDirCharConstNames, m);
}

std::int64_t character_constant_start(std::int32_t m, std::int32_t k) {
  if (m < 1 || m > FLAGS.NumSubmodels || model_directory().cols() < m + 1 || k < 1) return 0;
  const Mat<std::int32_t> d = model_directory();
  const std::int64_t pointer = std::int64_t{d(kDirCharConsts, m)} + k;
  if (pointer < 1 || pointer > gar_userconstpointerschar.size()) return 0;
  const std::int64_t start =
      std::int64_t{d(kDirCharElements, m)} * kPoolElementLength + gar_userconstpointerschar(pointer);
  return start >= 1 ? start : 0;
}

const std::array<ParControlConstant, kNumParControlConstants>& par_control_constants() { return kTable; }

const ParControlConstant* find_par_control_constant(std::string_view name) {
  for (const ParControlConstant& c : kTable) {
    if (text_equal(name, c.name)) return &c;
  }
  return nullptr;
}

double& par_cc_real(const ParControlConstant& c) {
  if (c.real == nullptr) ERROR("PARCCT");
  return GLOR.*(c.real);
}

std::int32_t& par_cc_int(const ParControlConstant& c) {
  if (c.integer == nullptr) ERROR("PARCCT");
  return GLOI.*(c.integer);
}

TextRef par_cc_text(const ParControlConstant& c) {
  if (c.kind != ParCcKind::Text || c.text_offset + static_cast<std::size_t>(c.width) > sizeof(GlocRecord)) {
    ERROR("PARCCT");
  }
  return {reinterpret_cast<char*>(&GLOC) + c.text_offset, static_cast<std::size_t>(c.width)};
}

std::int32_t* par_cc_local(const ParControlConstant& c, std::int32_t submodel) {
  if (c.kind != ParCcKind::LocalInteger || submodel < 1) return nullptr;
  const std::int64_t word = std::int64_t{submodel - 1} * FLAGS.NumCCLocalInt + c.local_word;
  if (word < 1 || word > LOCI.size()) return nullptr;
  return &LOCI(word);
}

void PARCST(std::string_view command, std::string_view reference, std::string_view value, std::int32_t submodel,
            std::int32_t& error) {
  error = 0;
  reference = text_trimmed(reference);
  std::int32_t m = submodel;
  std::size_t rest = 0;
  if (read_submodel_prefix(reference, submodel, 0, m, rest) != 0) {
    error = 1;
    par_fail("Unrecognised submodel name@" + std::string(reference), kMessageLength, 1, "PARCST");
    return;
  }
  const std::string_view name = reference.substr(rest);
  // No constant has a longer name: a longer one must not reach the constant
  // whose name is its first 18 characters.
  if (name.size() > kConstantNameLength) {
    error = 3;
    par_fail("Unrecognised entity reference@" + std::string(name), kMessageLength, 3, "PARCST");
    return;
  }
  const std::string name18 = text_padded(name, kConstantNameLength);
  if (change_user_constant(command, name18, value, m, error)) return;
  PARCCT(command, name18, value, m, error);
}

void PARCCR(std::string_view command, std::string_view name, std::string_view value, double& target,
            std::int32_t& error, ConstantOwner owner) {
  double v = 0.0;
  error = 0;
  if (!new_real_value(command, name, value, target, v, error)) return;
  if (par_judging()) return;
  if (!is_scale(command) && SDUNDF(target)) undefined_warning(name, owner, "PARCCR");
  target = v;
}

void PARCCI(std::string_view command, std::string_view name, std::string_view value, std::int32_t& target,
            std::int32_t& error, ConstantOwner owner) {
  std::int32_t v = 0;
  PARIGT(value, v, error);
  if (error != 0) return;
  if (is_scale(command)) {
    error = 2;
    par_fail("Cannot SCALE integer constants", kMessageLength, 2, "PARCCI");
    return;
  }
  if (par_judging()) return;
  if (SDUNDF(target)) undefined_warning(name, owner, "PARCCI");
  target = v;
}

void PARCCZ(std::string_view command, std::string_view name, std::string_view value, TextRef target,
            std::int32_t& error) {
  (void)name;
  FixedText<kCharValueLength> text;
  PARZVL(value, text, error);
  if (error != 0) return;
  if (is_scale(command)) {
    error = 1;
    par_fail("Cannot SCALE character constants", kMessageLength, 1, "PARCCZ");
    return;
  }
  // With the GFF file on, FORMAT must stay an edit its numbers can be written
  // with.
  if (target.data() == cc_text(GLOC.FORMAT).data() && PARNUM(4) != 0) {
    const std::string format = text_padded(text.view(), target.size());
    if (!gff_value_format(format)) {
      error = 3;
      par_fail(gff_format_refusal(format), kMessageLength, 3, "PARCCZ");
      return;
    }
  }
  if (par_judging()) {
    // The case title names the files of the cases that keep it.
    if (target.data() == cc_text(GLOC.PARNAM).data()) {
      par_judging_note_title(text_padded(text.view(), target.size()));
    }
    return;
  }
  text_assign(target, text.view());
}

void PARCCT(std::string_view command, std::string_view name, std::string_view value, std::int32_t submodel,
            std::int32_t& error) {
  error = 0;
  const ParControlConstant* c = find_par_control_constant(name);
  std::int32_t* local = c != nullptr && c->kind == ParCcKind::LocalInteger ? par_cc_local(*c, submodel) : nullptr;
  if (c == nullptr || (c->kind == ParCcKind::LocalInteger && local == nullptr)) {
    error = 1;
    par_fail("Unrecognised entity reference@" + text_padded(name, kConstantNameLength), kMessageLength, 1, "PARCCT");
    return;
  }
  switch (c->kind) {
    case ParCcKind::Real: change_real_control_constant(command, name, value, par_cc_real(*c), error); break;
    case ParCcKind::Integer: PARCCI(command, name, value, par_cc_int(*c), error); break;
    case ParCcKind::Text: PARCCZ(command, name, value, par_cc_text(*c), error); break;
    case ParCcKind::LocalInteger: PARCCI(command, name, value, *local, error); break;
  }
}

}  // namespace tna
