// The GFF data lines of one output time: one line per entity, its fields in
// attribute order separated by single blanks after the record type number.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/strings.hpp"
#include "paramcases/constants.hpp"
#include "paramcases/gff.hpp"
#include "paramcases/pool.hpp"
#include "runtime/iostat.hpp"
#include "runtime/units.hpp"
#include "store/model_directory.hpp"
#include "store/pcs_fluid.hpp"
#include "store/pcs_thermal.hpp"

namespace tna {

namespace {

// Writes the GFF data lines of one output time. GRECDB checks control constant FORMAT, fills a
// Pass with the unit, value edit, time field, model directory and counter storage, then calls each
// record routine in a fixed order, numbering record types consecutively. Each routine builds a
// Line per entity from typed fields and writes it at once; real values go through Pass::value,
// which reports the first all-asterisk field through the caller's GffAsterisks. The conductor
// routines walk each node's packed neighbour lists, and Pass counters number repeated neighbours
// within one section. FORMAT is parsed and test-written up front, so a bad edit is fatal before
// any line is written.
constexpr std::int32_t kThermalFixedFields = 21;
constexpr std::int32_t kFluidFixedFields = 29;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ASCII only and independent of locale, so edit letters match in either case.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The digits from position p on as a number (held at 10^9 and above: the
// format interpreter bounds every number far below); false when there are
// none.
bool digits(std::string_view t, std::size_t& p, std::int64_t& value) {
  // Saturating keeps value * 10 far inside int64: "12345678901" stops at 1000000000 instead of
  // overflowing.
  constexpr std::int64_t kHeld = 1000000000;
  const std::size_t start = p;
  value = 0;
  for (; p < t.size() && is_digit(t[p]); ++p) value = std::min(kHeld, value * 10 + (t[p] - '0'));
  // p only moves past digits, so on false it is left where it was.
  return p > start;
}

// One real edit as written: its letter ('F', 'E', 'S' for ES, 'N' for EN,
// 'G'), scale factor, width, digits and exponent digits (-1 when not given).
struct RealEdit {
  char kind = 0;
  std::int64_t scale = 0;
  std::int64_t width = 0;
  std::int64_t digits = 0;
  // -1 makes narrowest_width assume the default four-character exponent.
  std::int64_t exponent = -1;
};

// "w.d" and, when `exponent` is allowed, an optional "Ee", up to the end.
bool width_and_digits(std::string_view t, std::size_t p, bool exponent, RealEdit& e) {
  // Both width and digits are required, so "F10" without ".d" is rejected.
  if (!digits(t, p, e.width) || p >= t.size() || t[p] != '.') return false;
  ++p;
  if (!digits(t, p, e.digits)) return false;
  // For F no exponent is allowed; an "E" then stays unread and the p == t.size() test fails.
  if (p < t.size() && exponent && upper(t[p]) == 'E') {
    ++p;
    if (!digits(t, p, e.exponent)) return false;
  }
  // Any trailing text, such as "F10.3X", rejects the whole edit.
  return p == t.size();
}

// One real edit of the format interpreter: F, E, ES, EN or G with its width
// and digits (and exponent digits but for F), after an optional scale factor
// "kP" (k with an optional sign).
std::optional<RealEdit> one_real_edit(std::string_view t) {
  RealEdit e;
  std::size_t p = 0;
  // q scans a possible scale prefix; p stays 0 unless digits followed by P are found. A lone sign
  // therefore leaves t[0] as '+' or '-', which hits default and fails. Example "1PE12.4": k = 1, p
  // = 2, scale 1, then E with width 12 and digits 4.
  std::size_t q = 0;
  bool negative = false;
  if (q < t.size() && (t[q] == '+' || t[q] == '-')) negative = t[q++] == '-';
  std::int64_t k = 0;
  if (digits(t, q, k) && q < t.size() && upper(t[q]) == 'P') {
    p = q + 1;
    e.scale = negative ? -k : k;
  }
  if (p >= t.size()) return std::nullopt;
  bool ok = false;
  switch (upper(t[p])) {
    case 'F':
      e.kind = 'F';
      ok = width_and_digits(t, p + 1, false, e);
      break;
    case 'G':
      e.kind = 'G';
      ok = width_and_digits(t, p + 1, true, e);
      break;
    case 'E':
      // ES and EN are stored as kinds 'S' and 'N'; "E12.4" goes to the plain E branch because its
      // second character is a digit.
      if (p + 1 < t.size() && (upper(t[p + 1]) == 'S' || upper(t[p + 1]) == 'N')) {
        e.kind = upper(t[p + 1]);
        ok = width_and_digits(t, p + 2, true, e);
      } else {
        e.kind = 'E';
        ok = width_and_digits(t, p + 1, true, e);
      }
      break;
    default: break;
  }
  if (!ok) return std::nullopt;
  return e;
}

std::int64_t narrowest_width(const RealEdit& e) {
  // The exponent: "E+dd" (or "+ddd"), or "E+" and e digits.
  const std::int64_t exponent = e.exponent < 0 ? 4 : e.exponent + 2;
  switch (e.kind) {
    case 'F': return e.digits + 1;
    case 'S':
    case 'N': return 1 + e.digits + 1 + exponent;
    default: return (e.scale > 0 ? 1 : 0) + e.digits + 1 + exponent;  // E, G
  }
}

// The edit without its leading and trailing blanks.
std::string_view edit_text(std::string_view format_constant) {
  // The min turns npos from an all-blank constant into an empty substring.
  return text_trimmed(
      format_constant.substr(std::min(format_constant.size(), format_constant.find_first_not_of(kBlank))));
}

// An empty field is not counted as asterisks.
bool all_asterisks(std::string_view field) { return !field.empty() && field.find_first_not_of('*') == field.npos; }

[[noreturn]] void fatal_field(int iostat, int number, std::string_view routine, std::string_view what = "data") {
  fatal_message(gff_write_error_text(iostat, what), number, routine);
}

// STRSPC: one data line joined from its fields: the record type and the
// fields, each trimmed and separated by one blank (an all-blank first field
// gives a single blank).
class Line {
 public:
  // start_ marks where the fields begin, so add knows whether a separating blank is due. For type
  // 7 and fields "" then "2", the text goes "7 ", then "7  ", then "7   2"; later blank fields add
  // nothing.
  Line(int unit, std::int32_t type, std::string_view routine, std::string_view what = "data")
      : unit_(unit), routine_(routine), what_(what) {
    text_ = std::to_string(type) + " ";
    start_ = text_.size();
  }
  Line& add(std::string_view field) {
    // Every field offered is counted, blank or not, so fields_ + 1 in number() is the field whose
    // edit failed.
    ++fields_;
    const std::size_t first = field.find_first_not_of(kBlank);
    if (first == std::string_view::npos) {
      if (text_.size() == start_) text_ += kBlank;
      return *this;
    }
    const std::string_view part = text_trimmed(field.substr(first));
    if (text_.size() > start_) text_ += kBlank;
    text_ += part;
    return *this;
  }
  // A number field; a failed edit is fatal.
  Line& number(const std::optional<std::string>& text) {
    if (!text) fatal_field(io::kRecordTooLong, fields_ + 1, routine_, what_);
    return add(*text);
  }
  Line& integer(std::int64_t v) { return add(std::to_string(v)); }
  Line& string(std::string_view v) {
    const std::string_view t = text_trimmed(v.substr(std::min(v.size(), v.find_first_not_of(kBlank))));
    // A blank string is written as a quoted single blank, so the field never disappears and later
    // fields keep their positions.
    return add("\"" + std::string(t.empty() ? " " : t) + "\"");
  }
  void write() {
    const int iostat = io::unit_write_line(unit_, text_);
    // A failed write is fatal and names the field after the last one added.
    if (iostat != io::kOk) fatal_field(iostat, fields_ + 1, routine_, what_);
  }

 private:
  int unit_;
  std::string_view routine_;
  std::string_view what_;
  std::string text_;
  std::size_t start_ = 0;
  std::int32_t fields_ = 0;
};

// 1-based position of the status's first character in letters, 0 when the status is empty or its
// letter is absent; "X" in "DBXC" gives 3.
std::int32_t letter_code(std::string_view letters, std::string_view status) {
  if (status.empty()) return 0;
  const std::size_t p = letters.find(status[0]);
  return p == std::string_view::npos ? 0 : static_cast<std::int32_t>(p) + 1;
}

// Element (n, k) of a user-defined node entity's values (n fastest).
template <typename A>
auto user_value(const A& values, std::int64_t rows, std::int64_t n, std::int64_t k) {
  // Values are stored per user entity column with n fastest, rows per column; rows of 0 is treated
  // as 1. With rows = 100, n = 5, k = 2, at = 105. An index outside 1..size gives a
  // value-initialised T rather than a read.
  const std::int64_t at = (k - 1) * std::max<std::int64_t>(rows, 1) + n;
  using T = std::remove_cvref_t<decltype(values(1))>;
  if (at < 1 || at > values.size()) return T{};
  return values(at);
}

// Same layout as user_value; out of range gives an empty view.
std::string_view user_text(const TextArray& values, std::int64_t rows, std::int64_t n, std::int64_t k) {
  const std::int64_t at = (k - 1) * std::max<std::int64_t>(rows, 1) + n;
  if (at < 1 || at > values.size()) return {};
  return values(at).view();
}

// What one output time writes, shared by the record routines.
struct Pass {
  int unit = 0;
  io::Format format;
  std::string time;  // TIMEN in the value edit
  // Model directory indexed (word, submodel); column m holds the count of items before submodel m.
  Mat<std::int32_t> d;
  // Capped at the directory's subtree entry so no column past the directory is read.
  std::int32_t submodels = 0;  // to scan
  // Occurrence counters indexed by neighbour node; touched lists the entries set since the last
  // clear, so clearing costs only what was used.
  Vec<std::int32_t> counters;
  std::vector<std::int32_t> touched;
  // Null turns asterisk reporting off.
  GffAsterisks* asterisks = nullptr;

  // A value's field; `entity` names it ("Thermal_Node 12 of PLATE,
  // Temperature") when it is the first of the file written as asterisks.
  template <typename Entity>
  std::optional<std::string> value(double v, const Entity& entity) {
    // entity is a callable invoked only when asterisks appear, so no name string is built on the
    // normal path.
    std::optional<std::string> field = SETVU(format, v);
    if (field && all_asterisks(*field)) report_asterisks(v, *field, entity());
    return field;
  }
  void report_asterisks(double v, std::string_view field, const std::string& entity) {
    // The flag lives in the caller's GffAsterisks, so a single report covers every call that
    // passes the same object.
    if (asterisks == nullptr || asterisks->reported) return;
    asterisks->reported = true;
    SETERX("A value does not fit the GFF value edit and is written as " + std::string(field) + "@Parameter case " +
               std::to_string(asterisks->case_number) + " (" + std::string(text_trimmed(cc_text(GLOC.PARNAM))) +
               ") at time " + shown_value(GLOR.TIMEN) + ": " + entity + " = " + shown_value(v) + "@FORMAT = '" +
               std::string(edit_text(cc_text(GLOC.FORMAT))) +
               "'; further values of this file that do not fit are not reported",
           2, 1, "GRECDB");
  }
  // Node numbers and directory columns of submodel m: items first..last.
  std::int64_t first(std::int32_t word, std::int32_t m) const { return std::int64_t{d(word, m)} + 1; }
  // Submodel m's items run from d(word, m) + 1 to d(word, m + 1); with column values 0, 40, 75,
  // submodel 2 gets 41..75. Column m + 1 must exist.
  std::int64_t last(std::int32_t word, std::int32_t m) const { return d(word, m + 1); }

  // Numbers repeated neighbours, so parallel conductors to the same node get 1, 2, 3. A neighbour
  // outside the counters gives 1 and records nothing.
  std::int32_t count(std::int64_t k) {
    if (k < 1 || k > counters.size()) return 1;
    if (counters(k) == 0) touched.push_back(static_cast<std::int32_t>(k));
    return ++counters(k);
  }
  void clear_counts() {
    for (const std::int32_t k : touched) counters(k) = 0;
    touched.clear();
  }
};

std::string submodel_name(std::int32_t m) {
  // Out-of-range submodels give an empty name rather than a read.
  return m >= 1 && m <= gar_modelnames.size() ? std::string(text_trimmed(gar_modelnames(m).view())) : std::string();
}

// "<record> <node number> of <submodel>, <attribute>".
std::string node_entity(std::string_view record, std::int32_t number, std::int32_t m, std::string_view attribute) {
  return std::string(record) + " " + std::to_string(number) + " of " + submodel_name(m) + ", " + std::string(attribute);
}

// "<record> <kind> from node <a> to node <b>, Value".
std::string conductor_entity(std::string_view record, std::string_view kind, std::int32_t a, std::int32_t b) {
  return std::string(record) + " " + std::string(kind) + " from node " + std::to_string(a) + " to node " +
         std::to_string(b) + ", Value";
}

// Indexed by conductor kind minus one; % 3 keeps any kind inside the table.
constexpr std::string_view kConductorKinds[] = {"GL", "GR", "GF"};

void user_entities(Line& line, Pass& p, bool fluid, std::int64_t n, std::int32_t m) {
  // The user value arrays hold one column per entity, each with as many rows as there are nodes of
  // that kind.
  const std::int64_t rows = fluid ? FLAGS.NumFluidNodes : FLAGS.NumThermalNodes;
  // Reals, integers and strings are written in that order, matching the sizes at indices 5, 4 and
  // 3.
  const std::int32_t nr = SPRSIZ(5), ni = SPRSIZ(4), ns = SPRSIZ(3);
  for (std::int32_t k = 1; k <= nr; ++k)
    line.number(p.value(
        user_value(fluid ? gar_fluidnodeuserentityvalsreal : gar_thermalnodeuserentityvalsreal, rows, n, k), [&] {
          // The entity name comes from slot k of SPRNOD when that slot and column exist; otherwise
          // the attribute is left empty.
          const std::string_view name = k <= SPRNOD.slots() && SPRNOD.kinds() >= 1 ? SPRNOD(k, 1).view() : "";
          return node_entity(fluid ? "Fluid_Node" : "Thermal_Node",
                             fluid ? gar_fluidnodenums(n) : gar_thermalnodenums(n), m, text_trimmed(name));
        }));
  for (std::int32_t k = 1; k <= ni; ++k)
    line.integer(user_value(fluid ? gar_fluidnodeuserentityvalsint : gar_thermalnodeuserentityvalsint, rows, n, k));
  for (std::int32_t k = 1; k <= ns; ++k)
    line.string(user_text(fluid ? gar_fluidnodeuserentityvalschar : gar_thermalnodeuserentityvalschar, rows, n, k));
}

void check_fields(std::int32_t fixed, std::string_view routine, std::string_view kind) {
  // For example, 21 fixed thermal fields plus 3 + 4 + 5 user fields need 33; above kGffMaxFields
  // the run stops before any node line is written.
  const std::int32_t need = fixed + SPRSIZ(3) + SPRSIZ(4) + SPRSIZ(5);
  if (need <= kGffMaxFields) return;
  fatal_message(" Size of BUFFER in GRECDB is " + right_int(kGffMaxFields, 5) + ":, need" + right_int(need, 5) +
                    " for " + std::string(kind) + " nodes.",
                1, routine);
}

void GTNODA(Pass& p, std::int32_t type) {
  check_fields(kThermalFixedFields, "GTNODA", "thermal");
  for (std::int32_t m = 1; m <= p.submodels; ++m) {
    for (std::int64_t n = p.first(kDirThermalNodes, m); n <= p.last(kDirThermalNodes, m); ++n) {
      Line line(p.unit, type, "GTNODA");
      // Line fields: time, submodel, node number, status code (D 1, B 2, X 3, C 4), label, the 16
      // reals, then the user entities.
      line.add(p.time).integer(m).integer(gar_thermalnodenums(n));
      line.integer(letter_code("DBXC", gar_thermalnodestatuses(n).view())).string(gar_thermalnodelabels(n).view());
      const Array<double>* const arrays[] = {&gar_thermalnodetemps,
                                             &gar_thermalnodecapacitances,
                                             &gar_thermalnodeheatsourcesalbedo,
                                             &gar_thermalnodeheatsourcesplanet,
                                             &gar_thermalnodeheatsourcesinternal,
                                             &gar_thermalnodeheatsourcessolar,
                                             &gar_thermalnodeheatsourcesother,
                                             &gar_thermalnodesurfaceareas,
                                             &gar_thermalnodeabsorptivities,
                                             &gar_thermalnodeemissivities,
                                             &gar_thermalnodeincidentfluxesalbedo,
                                             &gar_thermalnodeincidentfluxesplanet,
                                             &gar_thermalnodeincidentfluxessolar,
                                             &gar_thermalnodecoordsx,
                                             &gar_thermalnodecoordsy,
                                             &gar_thermalnodecoordsz};
      // Keeps the array list and the attribute names in kGffThermalNodeFloats aligned, since a
      // name is chosen by the same index.
      static_assert(std::size(arrays) == kGffThermalNodeFloats.size());
      for (std::size_t a = 0; a < std::size(arrays); ++a)
        line.number(p.value((*arrays[a])(n), [&] {
          return node_entity("Thermal_Node", gar_thermalnodenums(n), m, kGffThermalNodeFloats[a]);
        }));
      user_entities(line, p, false, n, m);
      line.write();
    }
  }
}

// Value and act of a conductor of kind t (1 GL, 2 GR, 3 GF) between the
// nodes numbered a and b; a negative reference is conductor |r| with its value
// negated.
void conductor_value(Line& line, Pass& p, std::int32_t t, std::int32_t r, std::string_view record, std::int32_t a,
                     std::int32_t b) {
  // Any t other than 1 or 2 selects the fluidic arrays.
  const Array<double>& values = t == 1 ? gar_linearconds : t == 2 ? gar_radiativeconds : gar_fluidicconds;
  const TextArray& acts = t == 1 ? gar_linearcondacts : t == 2 ? gar_radiativecondacts : gar_fluidiccondacts;
  const std::int64_t k = std::abs(std::int64_t{r});
  double v = values(k);
  // The undefined marker is not negated, so SETVU still recognises it and writes NULL.
  if (r < 0 && !SDUNDF(v)) v = -v;
  // Act code is A 1, I 2, otherwise 0.
  line.number(p.value(v, [&] { return conductor_entity(record, kConductorKinds[(t - 1) % 3], a, b); }))
      .integer(letter_code("AI", acts(k).view()));
}

void GTCNDB(Pass& p, std::int32_t type) {
  const std::int64_t nt = FLAGS.NumThermalNodes;
  for (std::int32_t m = 1; m <= p.submodels; ++m) {
    for (std::int64_t j = p.first(kDirThermalNodes, m); j <= p.last(kDirThermalNodes, m); ++j) {
      // Nodes of status C write no conductor lines.
      if (text_equal(gar_thermalnodestatuses(j).view(), "C")) continue;
      // current starts at 1, so the first section 1 does not clear the counters needlessly.
      std::int32_t section = 0, cursor = 0, conductor = 0, neighbour = 0, current = 1;
      LoopGuard guard("GTCNDB");
      for (;;) {
        guard.tick();
        SUNPAK(1, static_cast<std::int32_t>(j), gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(),
               gar_pcsptrsthermalold.vec(), section, cursor, conductor, neighbour);
        // Counters restart with each conductor kind, so occurrence numbers are per kind and per
        // node.
        if (section != current) {
          p.clear_counts();
          current = section;
        }
        // A zero cursor ends the node's list; sections above 3 are not conductors written here.
        if (cursor == 0 || section > 3) break;
        const std::int64_t k = neighbour;
        // Each pair is written once, from its lower-indexed node; neighbours past the thermal
        // nodes are skipped.
        if (k <= j || k > nt) continue;
        Line line(p.unit, type, "GTCNDB");
        // Fields: time, kind, conductor number, then NDSSMD and node number of each end, then
        // occurrence, value and act code.
        line.add(p.time).integer(section).integer(CDSSMD(std::abs(conductor), section));
        line.integer(NDSSMD(j)).integer(gar_thermalnodenums(j)).integer(NDSSMD(k)).integer(gar_thermalnodenums(k));
        line.integer(p.count(k));
        conductor_value(line, p, section, conductor, "Thermal_Conductor", gar_thermalnodenums(j),
                        gar_thermalnodenums(k));
        line.write();
      }
      // Counts restart for the next node.
      p.clear_counts();
    }
  }
}

// Rows first..last of a kind counted by directory word `word`, per submodel;
// the last submodel runs to `total`.
template <typename F>
void per_submodel_range(const Pass& p, std::int32_t word, std::int32_t total, F each) {
  // Directory entries are taken relative to the first submodel's, so rows are 1-based. With base
  // 10, columns 10 and 25 and total 30, submodel 1 gets rows 1..15 and submodel 2 gets 16..30. to
  // is clamped to total and from to at least 1.
  const std::int32_t base = p.d(word, 1);
  for (std::int32_t m = 1; m <= p.submodels; ++m) {
    const std::int64_t from = std::int64_t{p.d(word, m)} - base + 1;
    std::int64_t to = m == FLAGS.NumSubmodels ? total : std::int64_t{p.d(word, m + 1)} - base;
    to = std::min<std::int64_t>(to, total);
    for (std::int64_t k = std::max<std::int64_t>(from, 1); k <= to; ++k) each(m, k);
  }
}

void GVFB(Pass& p, std::int32_t type) {
  per_submodel_range(p, kDirVFac, FLAGS.NumVFacConds, [&](std::int32_t, std::int64_t k) {
    // Node pairs are stored flat: conductor k's ends sit at 2k - 1 and 2k.
    const std::int32_t a = gar_vfaccondnodepairs(2 * k - 1), b = gar_vfaccondnodepairs(2 * k);
    Line line(p.unit, type, "GVFB", "view factor data");
    // Written under the thermal conductor record type, with kind field 4 and occurrence always 1.
    line.add(p.time).integer(4).integer(CDSSMD(k, kKindGV));
    line.integer(NDSSMD(a)).integer(gar_thermalnodenums(a)).integer(NDSSMD(b)).integer(gar_thermalnodenums(b));
    line.integer(1)
        .number(p.value(gar_vfacconds(k),
                        [&] {
                          return conductor_entity("Thermal_Conductor", "GV", gar_thermalnodenums(a),
                                                  gar_thermalnodenums(b));
                        }))
        .integer(letter_code("AI", gar_vfaccondacts(k).view()));
    line.write();
  });
}

void GFNODA(Pass& p, std::int32_t type) {
  check_fields(kFluidFixedFields, "GFNODA", "fluid");
  for (std::int32_t m = 1; m <= p.submodels; ++m) {
    for (std::int64_t f = p.first(kDirFluidNodes, m); f <= p.last(kDirFluidNodes, m); ++f) {
      Line line(p.unit, type, "GFNODA");
      line.add(p.time).integer(m).integer(gar_fluidnodenums(f));
      // Status code is the letter's position in "FJRHUIOQSVK"; the 21 reals then precede the fluid
      // type, flow regime and state descriptor strings.
      line.integer(letter_code("FJRHUIOQSVK", gar_fluidnodestatuses(f).view())).string(gar_fluidnodelabels(f).view());
      const Array<double>* const arrays[] = {&gar_fluidnodetemps,
                                             &gar_fluidnodeheattransferareas,
                                             &gar_fluidnodehydraulicdiameters,
                                             &gar_fluidnodelengths,
                                             &gar_fluidnodepressures,
                                             &gar_fluidnodespecenthalpies,
                                             &gar_fluidnodewallroughnesses,
                                             &gar_fluidnodeheatsources,
                                             &gar_fluidnodemassflowsources,
                                             &gar_fluidnodemasssourcespecenthalpies,
                                             &gar_fluidnodemasssourcetemps,
                                             &gar_fluidnodecoordsx,
                                             &gar_fluidnodecoordsy,
                                             &gar_fluidnodecoordsz,
                                             &gar_fluidnodevapourqualities,
                                             &gar_fluidnodeflowareas,
                                             &gar_fluidnodevolumes,
                                             &gar_fluidnoderelhumidities,
                                             &gar_fluidnodemasssourcespechumidities,
                                             &gar_fluidnodecompliances,
                                             &gar_fluidnodevolumechangerates};
      static_assert(std::size(arrays) == kGffFluidNodeFloats.size());
      for (std::size_t a = 0; a < std::size(arrays); ++a)
        line.number(p.value((*arrays[a])(f), [&] {
          return node_entity("Fluid_Node", gar_fluidnodenums(f), m, kGffFluidNodeFloats[a]);
        }));
      line.string(gar_fluidnodefluidtypes(f).view())
          .string(gar_fluidnodeflowregimes(f).view())
          .string(gar_fluidnodestatedescriptors(f).view());
      user_entities(line, p, true, f, m);
      line.write();
    }
  }
}

void GFCNDB(Pass& p, std::int32_t type) {
  const std::int64_t nt = FLAGS.NumThermalNodes;
  const Vec<std::int32_t> pairs = gar_massflowlinkcondnodepairs.vec();
  for (std::int32_t m = 1; m <= p.submodels; ++m) {
    for (std::int64_t f = p.first(kDirFluidNodes, m); f <= p.last(kDirFluidNodes, m); ++f) {
      // Section 1 holds mass flow links to other fluid nodes; sections 2 to 4 hold conductors to
      // thermal nodes of kind section - 1.
      std::int32_t section = 0, cursor = 0, number = 0, neighbour = 0, current = 1;
      LoopGuard guard("GFCNDB");
      for (;;) {
        guard.tick();
        SFUNPK(1, static_cast<std::int32_t>(f), gar_thermalnodestatuses.vec(), gar_pcsfluid.vec(),
               gar_pcsptrsfluid.vec(), section, cursor, number, neighbour);
        if (section != current) {
          p.clear_counts();
          current = section;
        }
        if (cursor == 0 || section > 4) break;
        const std::int64_t k = neighbour;
        // A link is written only when k is its second stored node, so each link appears once; a
        // number past the pair table is skipped.
        if (section == 1 && (2 * std::int64_t{number} > pairs.size() || pairs(2 * number) != k)) continue;
        Line line(p.unit, type, "GFCNDB");
        if (section == 1) {
          line.add(p.time).integer(4).integer(CDSSMD(number, kKindM));
          // Fluid nodes follow the thermal ones in NDSSMD numbering, hence nt + f.
          line.integer(NDSSMD(nt + f)).integer(gar_fluidnodenums(f));
          line.integer(NDSSMD(nt + k)).integer(gar_fluidnodenums(k)).integer(p.count(k));
          line.number(p.value(gar_massflowlinkfittinglosses(number), [&] {
            return conductor_entity("Fluid_Conductor", "M", gar_fluidnodenums(f), gar_fluidnodenums(k));
          }));
          line.integer(letter_code("AI", gar_massflowlinkstatuses(number).view()));
        } else {
          const std::int32_t t = section - 1;
          line.add(p.time).integer(t).integer(CDSSMD(std::abs(number), t));
          line.integer(NDSSMD(nt + f)).integer(gar_fluidnodenums(f));
          line.integer(NDSSMD(k)).integer(gar_thermalnodenums(k)).integer(p.count(k));
          conductor_value(line, p, t, number, "Fluid_Conductor", gar_fluidnodenums(f), gar_thermalnodenums(k));
        }
        line.write();
      }
      p.clear_counts();
    }
  }
}

void GMFB(Pass& p, std::int32_t type) {
  const std::int64_t nt = FLAGS.NumThermalNodes;
  per_submodel_range(p, kDirMassFlowLinks, FLAGS.NumMassFlowLinks, [&](std::int32_t, std::int64_t k) {
    const std::int32_t a = gar_massflowlinkcondnodepairs(2 * k - 1), b = gar_massflowlinkcondnodepairs(2 * k);
    Line line(p.unit, type, "GMFB");
    // Shares GFCNDB's record type; kind field 5 carries the flow rate, whereas kind 4 lines carry
    // fitting losses.
    line.add(p.time).integer(5).integer(CDSSMD(k, kKindM));
    line.integer(NDSSMD(nt + a)).integer(gar_fluidnodenums(a)).integer(NDSSMD(nt + b)).integer(gar_fluidnodenums(b));
    line.integer(1).number(p.value(gar_massflowlinkflowrates(k), [&] {
      return conductor_entity("Fluid_Conductor", "M", gar_fluidnodenums(a), gar_fluidnodenums(b));
    }));
    line.integer(letter_code("AI", gar_massflowlinkstatuses(k).view()));
    line.write();
  });
}

// Constants of kind word `values_word` (8 real, 9 integer) of every submodel.
template <typename F>
void constants_of(const Pass& p, std::int32_t values_word, std::int32_t total, F each) {
  for (std::int32_t m = 1; m <= p.submodels; ++m) {
    const std::int64_t before = p.d(values_word, m);
    // The count is the difference of successive directory entries; the last submodel runs to
    // total. For example, before = 7 and total = 12 give 5 constants.
    const std::int64_t n =
        m == FLAGS.NumSubmodels ? std::int64_t{total} - before : std::int64_t{p.d(values_word, m + 1)} - before;
    for (std::int64_t i = 1; i <= n; ++i) each(m, i);
  }
}

void GIUCTS(Pass& p, std::int32_t type) {
  constants_of(p, kDirIntConsts, FLAGS.NumIntegerUserConstants, [&](std::int32_t m, std::int64_t i) {
    Line line(p.unit, type, "GIUCTS");
    // Names are located through the integer name column and values through the integer value
    // column, each offset by i.
    line.add(p.time).integer(m).string(gar_userconstnames(p.d(kDirIntConstNames, m) + i).view());
    line.integer(gar_userconstvaluesint(p.d(kDirIntConsts, m) + i)).write();
  });
}

void GRUCTS(Pass& p, std::int32_t type) {
  constants_of(p, kDirRealConsts, FLAGS.NumRealUserConstants, [&](std::int32_t m, std::int64_t i) {
    Line line(p.unit, type, "GRUCTS");
    // Real constant names come through the kDirConstNames column.
    const std::string_view name = gar_userconstnames(p.d(kDirConstNames, m) + i).view();
    line.add(p.time).integer(m).string(name);
    line.number(p.value(gar_userconstvaluesreal(p.d(kDirRealConsts, m) + i),
                        [&] {
                          return "Real_User_Constant " + std::string(text_trimmed(name)) + " of " + submodel_name(m) +
                                 ", Value";
                        }))
        .write();
  });
}

void GCUCTS(Pass& p, std::int32_t type) {
  for (std::int32_t m = 1; m <= p.submodels; ++m) {
    const std::int64_t names = p.d(kDirCharConstNames, m);
    // The count comes from the name columns; for the last submodel it runs to the count of all
    // user constants.
    const std::int64_t n = m == FLAGS.NumSubmodels ? std::int64_t{FLAGS.NumAllUserConstants} - names
                                                   : std::int64_t{p.d(kDirConstNames, m + 1)} - names;
    for (std::int64_t i = 1; i <= n; ++i) {
      std::string value;
      const std::int64_t start = character_constant_start(m, static_cast<std::int32_t>(i));
      // A constant with no start or no pool text is written as an empty value, which Line::string
      // turns into a quoted blank.
      if (start < 1 || !pool_text(gar_userconstvalueschar.vec(), start, value)) value.clear();
      Line line(p.unit, type, "GCUCTS");
      line.add(p.time).integer(m).string(gar_userconstnames(names + i).view()).string(value).write();
    }
  }
}

}  // namespace

std::string gff_write_error_text(int iostat, std::string_view what, std::string_view file) {
  // An empty file name falls back to the path of the GFF unit.
  const std::string name = file.empty() ? io::unit_path(kUnitGff) : std::string(file);
  std::string text = "Error writing " + std::string(what) + " for TELKAR neutral file " + name;
  // The reason is appended only when the IO status has one.
  if (const std::string reason = io::status_reason(iostat); !reason.empty()) text += ": " + reason;
  return text + "@" + std::string(kIoRunTimeName) + " IO status = " + right_int(iostat, 6);
}

std::int64_t gff_narrowest_width(std::string_view edit) {
  const std::optional<RealEdit> e = one_real_edit(edit_text(edit));
  // 0 when the edit is not one real edit.
  return e ? narrowest_width(*e) : 0;
}

std::optional<io::Format> gff_value_format(std::string_view format_constant) {
  const std::string_view t = edit_text(format_constant);
  // FORMAT "*" selects G12.6.
  std::string text = "(G12.6)";
  if (t != "*") {
    const std::optional<RealEdit> e = one_real_edit(t);
    // An edit narrower than its digits and fixed characters holds no value.
    if (!e || e->width < narrowest_width(*e)) return std::nullopt;
    text = "(" + std::string(t) + ")";
  }
  io::Format f;
  if (io::Format::parse(text, f) != io::kOk) return std::nullopt;
  // Every value must fit its field: the smallest and the largest numbers
  // show what the edit gives (a scale factor that E editing cannot use fails
  // whatever the value).
  for (const double v : {1.0, -1.0, 0.5, -123456.789, 4.9e-324, -1.7976931348623157e308}) {
    if (!gff_number(f, v)) return std::nullopt;
  }
  return f;
}

std::string gff_format_refusal(std::string_view format_constant) {
  const std::string_view t = edit_text(format_constant);
  // Only an edit that parses but is too narrow gets the width message; anything else gets the
  // general one.
  if (const std::optional<RealEdit> e = one_real_edit(t); e && e->width < narrowest_width(*e)) {
    return "Control constant FORMAT can hold no value@FORMAT = '" + std::string(t) + "'@Its width is below its " +
           std::to_string(e->digits) + " digits and fixed characters: it must be at least " +
           std::to_string(narrowest_width(*e));
  }
  return "Control constant FORMAT is not a real edit of the GFF file@FORMAT = '" +
         std::string(text_trimmed(format_constant)) +
         "'@F, E, ES, EN or G with width and digits, with or without a scale factor (F10.3, 1PE12.4), of at most " +
         std::to_string(kGffFieldLength) + " characters";
}

std::optional<std::string> gff_number(const io::Format& format, double value) {
  const io::WriteResult r = io::format_write(format, {io::Item(value)});
  // Refused when the write fails, spans more than one record or exceeds kGffFieldLength.
  if (r.status != io::kOk || r.records.size() != 1 || r.records[0].size() > kGffFieldLength) return std::nullopt;
  const std::string_view field = r.records[0];
  const std::size_t first = field.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view number = text_trimmed(field.substr(first));
  // An inner blank would split the value into two fields of the blank-separated line.
  if (number.find(kBlank) != std::string_view::npos) return std::nullopt;
  return std::string(number);
}

std::optional<std::string> SETVU(const io::Format& format, double value) {
  // Zero is written as "0.0" and the undefined marker as NULL whatever the edit.
  if (value == 0.0) return std::string("0.0");
  if (SDUNDF(value)) return std::string("NULL");
  return gff_number(format, value);
}

void GRECDB(int unit, const GffSwitches& s, Vec<std::int32_t> work, GffAsterisks* asterisks) {
  Pass p;
  p.unit = unit;
  p.asterisks = asterisks;
  const std::optional<io::Format> format = gff_value_format(cc_text(GLOC.FORMAT));
  // A refused FORMAT stops the run before any line is written.
  if (!format) fatal_message(gff_format_refusal(cc_text(GLOC.FORMAT)), 1, "GRECDB");
  p.format = *format;
  // The time uses the same edit as the values, and its asterisks are reported under "Time".
  const std::optional<std::string> time = gff_number(p.format, GLOR.TIMEN);
  if (!time) fatal_field(io::kRecordTooLong, 1, "GRECDB");
  if (all_asterisks(*time)) p.report_asterisks(GLOR.TIMEN, *time, "Time");
  p.time = *time;
  p.d = model_directory();
  p.submodels = FLAGS.NumSubmodels >= 1 ? std::min(p.d(kDirSubtree, 1), FLAGS.NumSubmodels) : 0;
  p.counters = work;
  // Pass::count relies on every counter starting at zero.
  std::fill(work.begin(), work.end(), 0);

  // s[0] turns on nodes, conductors and constants together.
  const bool all = s[0] == 1, nodes = all || s[1] == 1, conductors = all || s[2] == 1, constants = all || s[3] == 1;
  const bool fluid = FLAGS.NumFluidNodes > 0;
  // Type numbers go only to groups that write, so they stay consecutive: with nodes and conductors
  // on and no fluid, GTNODA gets 1 and GTCNDB 2. GVFB and GMFB reuse the type of the routine
  // before them.
  std::int32_t type = 0;
  if (nodes) GTNODA(p, ++type);
  if (conductors) {
    GTCNDB(p, ++type);
    if (FLAGS.NumVFacConds > 0) GVFB(p, type);
  }
  if (nodes && fluid) GFNODA(p, ++type);
  if (conductors && fluid) {
    GFCNDB(p, ++type);
    GMFB(p, type);
  }
  if (constants) {
    if (FLAGS.NumIntegerUserConstants > 0) GIUCTS(p, ++type);
    if (FLAGS.NumRealUserConstants > 0) GRUCTS(p, ++type);
    if (FLAGS.NumCharUserConstants > 0) GCUCTS(p, ++type);
  }
}

}  // namespace tna
