// The CSV file's opening lines and the resolution of its items into columns:
// node items (PRHNOD), constant items (PRHCST), array items (PRHARR) and
// conductor items (PRHCND).
#include <algorithm>
#include <string>
#include <vector>

#include "frame/fatal.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/run_end.hpp"
#include "frame/strings.hpp"
#include "paramcases/array_refs.hpp"
#include "paramcases/conductor_refs.hpp"
#include "paramcases/constants.hpp"
#include "paramcases/csv.hpp"
#include "paramcases/csv_columns.hpp"
#include "paramcases/node_refs.hpp"
#include "paramcases/pool.hpp"
#include "paramcases/records.hpp"
#include "runtime/format.hpp"
#include "runtime/iostat.hpp"
#include "runtime/units.hpp"
#include "store/entity_codes.hpp"
#include "store/model_directory.hpp"
#include "store/node_numbers.hpp"

namespace tna {

namespace {

// The length limit passed to every par_fail in this file.
constexpr std::size_t kMessageLength = 300;
// csv_items hands `each` at most this many characters of an item, trimmed afterwards, so a longer
// item is cut.
constexpr std::size_t kItemLength = 256;
// The size of the blank work buffer that submodel_path lends LSUBMD; LSUBMD reports how much of it
// it filled.
constexpr std::size_t kPathLength = 2500;

// Where a head is written; every write is checked. Heads of no unit (below
// 0) are only formed: the list is judged, nothing is written.
class Heads {
 public:
  // A unit below 0 makes every write succeed without writing, which par_judge_csv_list uses to
  // check a list with no file open.
  explicit Heads(int unit) : unit_(unit) {}
  // Writes the head without ending the line; false (after the report under
  // `routine`) when the write failed.
  bool write(std::string_view head, std::string_view routine, std::int32_t number) {
    if (unit_ < 0) return true;
    // The line is not ended, so every head of every item continues the fixed heads' line; PARHDC
    // ends it once all items are done.
    const int iostat = io::unit_write_line(unit_, head, false);
    if (iostat == io::kOk) return true;
    // The scoped ParMessageLine(0) overrides the options record's line that head_items set, since
    // a failed write is about the file.
    const ParMessageLine about_the_file(0);  // not about the options record's line
    par_fail(csv_write_error_text(iostat), kMessageLength, number, routine);
    return false;
  }

 private:
  int unit_;
};

// Drops every kBlank, so the padded entity name (18 characters) and the right_int number fields of
// node and array heads come out without blanks.
std::string without_blanks(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != kBlank) out += c;
  }
  return out;
}

// ---- node items ----

struct NodeArrays {
  // The real value arrays for thermal and fluid nodes; a null entry means the entity has no real
  // value for that kind of node.
  const Array<double>* thermal_real = nullptr;
  const Array<double>* fluid_real = nullptr;
  // The text arrays, used only when the matching real entry is null; `width` is how many
  // characters of each text a row shows.
  const TextArray* thermal_text = nullptr;
  const TextArray* fluid_text = nullptr;
  std::size_t width = 0;
};

// The value arrays of built-in node entities 1 to 36.
NodeArrays node_arrays(std::int32_t code) {
  // A code that fills only thermal entries gives nothing for fluid nodes, and the reverse; a code
  // outside 1 to 36 returns all null, so node_column refuses it.
  switch (code) {
    case 1: return {nullptr, nullptr, &gar_thermalnodelabels, &gar_fluidnodelabels, 24};
    case 2: return {&gar_thermalnodetemps, &gar_fluidnodetemps};
    case 3: return {&gar_thermalnodecapacitances};
    case 4: return {&gar_thermalnodeheatsourcesalbedo};
    case 5: return {&gar_thermalnodeheatsourcesplanet};
    case 6: return {&gar_thermalnodeheatsourcesinternal};
    case 7: return {&gar_thermalnodeheatsourcesother};
    case 8: return {&gar_thermalnodeheatsourcessolar};
    case 9: return {&gar_thermalnodesurfaceareas, &gar_fluidnodeheattransferareas};
    case 10: return {&gar_thermalnodeabsorptivities};
    case 11: return {&gar_thermalnodeemissivities};
    case 12: return {&gar_thermalnodeincidentfluxesalbedo};
    case 13: return {&gar_thermalnodeincidentfluxesplanet};
    case 14: return {&gar_thermalnodeincidentfluxessolar};
    case 15: return {nullptr, &gar_fluidnodehydraulicdiameters};
    case 16: return {nullptr, &gar_fluidnodelengths};
    case 17: return {nullptr, &gar_fluidnodepressures};
    case 18: return {nullptr, &gar_fluidnodespecenthalpies};
    case 19: return {nullptr, &gar_fluidnodewallroughnesses};
    case 20: return {nullptr, &gar_fluidnodeheatsources};
    case 21: return {nullptr, &gar_fluidnodemassflowsources};
    case 22: return {nullptr, &gar_fluidnodemasssourcespecenthalpies};
    case 23: return {nullptr, &gar_fluidnodemasssourcetemps};
    case 24: return {nullptr, nullptr, nullptr, &gar_fluidnodefluidtypes, 24};
    case 25: return {&gar_thermalnodecoordsx, &gar_fluidnodecoordsx};
    case 26: return {&gar_thermalnodecoordsy, &gar_fluidnodecoordsy};
    case 27: return {&gar_thermalnodecoordsz, &gar_fluidnodecoordsz};
    case 28: return {nullptr, &gar_fluidnodevapourqualities};
    case 29: return {nullptr, nullptr, nullptr, &gar_fluidnodeflowregimes, 4};
    case 30: return {nullptr, &gar_fluidnodeflowareas};
    case 31: return {nullptr, &gar_fluidnodevolumes};
    case 32: return {nullptr, &gar_fluidnoderelhumidities};
    case 33: return {nullptr, &gar_fluidnodemasssourcespechumidities};
    case 34: return {nullptr, &gar_fluidnodecompliances};
    case 35: return {nullptr, &gar_fluidnodevolumechangerates};
    case 36: return {nullptr, nullptr, nullptr, &gar_fluidnodestatedescriptors, 4};
    // Codes above 36 end here, which is why PRHNOD marks them refused_in_rows.
    default: return {};
  }
}

// The column of node `node` (internal index) for entity `code` (1 to 36, or
// -k for the k-th user-defined entity); false when the entity has no value
// for that kind of node.
bool node_column(std::int32_t code, std::int64_t node, CsvColumn& c) {
  // Internal node numbers put thermal nodes first (1..nt), then fluid ones (nt+1..nt+nf); negative
  // counts are treated as 0. For example, with nt = 10, node 12 is fluid node 2.
  const std::int64_t nt = std::max(FLAGS.NumThermalNodes, 0), nf = std::max(FLAGS.NumFluidNodes, 0);
  const bool fluid = node > nt;
  const std::int64_t n = fluid ? node - nt : node;
  if (code < 0) {
    // PRCUDE: a user-defined node entity, real, integer or character by its
    // ordinal, its values a column of the kind's node-first array.
    const std::int64_t k = -std::int64_t{code};
    // User entities are numbered reals first, then integers, then characters, with SPRSIZ(5),
    // SPRSIZ(4) and SPRSIZ(3) as the counts of each.
    const std::int64_t nr = SPRSIZ(5), ni = SPRSIZ(4), ns = SPRSIZ(3);
    // Each entity takes one block of `rows` entries, at least 1, in its kind's array. For example,
    // with nt = 10, real entity k = 2 for thermal node 3 gives index (2 - 1) * 10 + 3 = 13.
    const std::int64_t rows = std::max<std::int64_t>(fluid ? nf : nt, 1);
    if (k <= nr) {
      c.source = CsvColumn::Source::Real;
      c.reals = fluid ? &gar_fluidnodeuserentityvalsreal : &gar_thermalnodeuserentityvalsreal;
      c.index = (k - 1) * rows + n;
    } else if (k <= nr + ni) {
      c.source = CsvColumn::Source::Integer;
      c.integers = fluid ? &gar_fluidnodeuserentityvalsint : &gar_thermalnodeuserentityvalsint;
      c.index = (k - nr - 1) * rows + n;
    } else if (k <= nr + ni + ns) {
      c.source = CsvColumn::Source::Text;
      c.texts = fluid ? &gar_fluidnodeuserentityvalschar : &gar_thermalnodeuserentityvalschar;
      c.index = (k - nr - ni - 1) * rows + n;
      c.width = 24;
    } else {
      // An ordinal past every count gives no column.
      return false;
    }
    return true;
  }
  const NodeArrays a = node_arrays(code);
  // Built-in arrays are indexed by the node's position within its own kind.
  c.index = n;
  if (const Array<double>* r = fluid ? a.fluid_real : a.thermal_real; r != nullptr) {
    c.source = CsvColumn::Source::Real;
    c.reals = r;
    return true;
  }
  if (const TextArray* t = fluid ? a.fluid_text : a.thermal_text; t != nullptr) {
    c.source = CsvColumn::Source::Text;
    c.texts = t;
    c.width = a.width;
    return true;
  }
  return false;
}

// Returns 1 for no dynamic core, 3 when no node is selected, 4 when no selected node suits the
// entity, 2 when a head could not be written, or PARNDS's or ENTNTP's status.
std::int32_t PRHNOD(std::int32_t code, std::string_view entity, std::string_view reference, std::int32_t submodel,
                    Heads& heads, CsvItem& item) {
  const std::int64_t nodes = std::int64_t{std::max(FLAGS.NumThermalNodes, 0)} + std::max(FLAGS.NumFluidNodes, 0);
  DynamicCoreScope core;
  // One word per node plus one, for the selection list PARNDS fills; 0 means the core could not be
  // taken.
  const std::int64_t at = core.take_int(nodes + 1);
  if (at == 0) {
    par_fail("Insufficient dynamic core@Increase DYSTOR", kMessageLength, 1, "PRHNOD");
    return 1;
  }
  const Vec<std::int32_t> list = core_int(at, nodes + 1);
  std::int32_t count = 0, status = 0;
  // PARNDS fills list(1..count) with internal node numbers.
  PARNDS(reference, submodel, static_cast<std::int32_t>(nodes), list, count, status);
  if (status != 0) return status;
  // An item that selects no node, or none the entity applies to, would give
  // no column: it is refused as a conductor item that matches nothing is.
  const std::string item_text = std::string(text_trimmed(entity)) + ":" + std::string(text_trimmed(reference));
  if (count == 0) {
    par_fail("No matching nodes found@" + item_text + " selects no node", kMessageLength, 3, "PRHNOD");
    return 3;
  }
  std::int32_t thermal = 0, fluid = 0, error = 0;
  // ENTNTP sets `thermal` and `fluid` to non-zero for the kinds of node the entity applies to.
  ENTNTP(entity, thermal, fluid, error);
  if (error != 0) return error;
  // Codes above 36 have no arrays in node_arrays, so their heads are written but every row refuses
  // the item.
  item.refused_in_rows = code > 36;
  const std::int64_t nt = std::max(FLAGS.NumThermalNodes, 0);
  std::int32_t headed = 0;
  for (std::int32_t k = 1; k <= count; ++k) {
    const std::int32_t node = list(k);
    // Nodes of a kind the entity does not apply to get neither a head nor a column.
    if ((node <= nt ? thermal : fluid) == 0) continue;
    ++headed;
    std::string head = "," + text_padded(entity, 18);
    const std::string path = SUBMDN(node, "ALL");
    // Only the part of SUBMDN's text from its first colon is kept, followed by ":". For a path
    // "SAT:PANEL" this adds ":PANEL:".
    if (const std::size_t colon = path.find(':'); colon != std::string::npos) head += path.substr(colon) + ":";
    head += right_int(NODNUM(node), 10);
    CsvColumn c;
    c.routine = "PRCNOD";
    // The head is written even when node_column finds no column, as for codes above 36.
    if (node_column(code, node, c)) item.columns.push_back(c);
    // A failed write sets status 2 but the loop goes on, so the columns are still collected.
    if (!heads.write(without_blanks(head), "PRHNOD", 2)) status = 2;
  }
  if (headed == 0) {
    par_fail("Fluid nodes selected for thermal only entity or vice versa@" + item_text, kMessageLength, 4, "PRHNOD");
    return 4;
  }
  return status;
}

// ---- constant items ----

std::int32_t PRHCST(std::string_view text, std::int32_t submodel, Heads& heads, CsvItem& item) {
  std::int32_t m = submodel;
  std::size_t rest = 0;
  // read_submodel_prefix sets `m` to the submodel the text names (or leaves `submodel`) and `rest`
  // to where the name starts.
  if (read_submodel_prefix(text, submodel, 0, m, rest) != 0) {
    par_fail("Unrecognised submodel name@" + std::string(text), kMessageLength, 1, "PRHCST");
    return 1;
  }
  const std::string name = text_padded(text.substr(rest), kConstantNameLength);
  const Mat<std::int32_t> d = model_directory();
  CsvColumn c;
  c.routine = "PRCCST";
  // The kinds are searched as real, then integer, then character; the first hit wins, so a name
  // held as both real and integer resolves as real.
  const std::int32_t real = user_constant_position(m, UserConstantKind::Real, name);
  const std::int32_t integer = real > 0 ? 0 : user_constant_position(m, UserConstantKind::Integer, name);
  const std::int32_t character =
      real > 0 || integer > 0 ? 0 : user_constant_position(m, UserConstantKind::Character, name);
  if (real > 0) {
    c.source = CsvColumn::Source::Real;
    c.reals = &gar_userconstvaluesreal;
    // The index is the directory's offset for submodel m plus the constant's position. For
    // example, offset 40 and position 3 give element 43.
    c.index = std::int64_t{d(kDirRealConsts, m)} + real;
  } else if (integer > 0) {
    c.source = CsvColumn::Source::Integer;
    c.integers = &gar_userconstvaluesint;
    c.index = std::int64_t{d(kDirIntConsts, m)} + integer;
  } else if (character > 0) {
    c.source = CsvColumn::Source::PoolText;
    c.texts = &gar_userconstvalueschar;
    // Character constants are located by the character where their value starts in the pool.
    c.index = character_constant_start(m, character);
  } else if (const ParControlConstant* cc = find_par_control_constant(name); cc != nullptr) {
    // PRHCCT: one of the control constants the cases change.
    c.source = CsvColumn::Source::ControlConstant;
    c.constant = cc;
    c.submodel = m;
    c.routine = "PRCCCT";
  } else {
    par_fail("Unrecognised entity reference@" + std::string(text), kMessageLength, 4, "PRHCST");
    return 4;
  }
  item.columns.push_back(c);
  // The head is the item text as given, blanks kept, unlike node and array heads.
  return heads.write("," + std::string(text), "PRHCST", 2) ? 0 : 2;
}

// ---- array items ----

std::int32_t PRHARR(std::string_view text, std::int32_t submodel, Heads& heads, CsvItem& item) {
  std::int32_t m = submodel;
  std::size_t rest = 0;
  if (read_submodel_prefix(text, submodel, 0, m, rest) != 0) {
    par_fail("Unrecognised submodel name@" + std::string(text), kMessageLength, 1, "PRHARR");
    return 1;
  }
  const std::string_view array_text = text.substr(rest);
  // The first "(" separates the array name from its subscripts; without one the syntax is refused
  // with 2.
  const std::size_t open = array_text.find('(');
  if (open == std::string_view::npos) {
    par_fail("Invalid array reference syntax@" + std::string(array_text), kMessageLength, 2, "PRHARR");
    return 2;
  }
  const std::int32_t array = find_array(m, text_padded(array_text.substr(0, open), kArrayNameLength));
  if (array == 0) {
    par_fail("Unrecognised array name@" + std::string(text), kMessageLength, 3, "PRHARR");
    return 3;
  }
  ArrayIndexRanges r;
  std::int32_t status = 0;
  // PARAIN turns the subscript text into ranges `r`, whose `type` is 1 for integer, 2 for real and
  // 3 for character elements.
  PARAIN(array, array_text.substr(open), r, status);
  if (status != 0) return status;

  // Character values: where each element starts in the pool (0 from the first
  // that cannot be found on).
  std::vector<std::int64_t> starts;
  // Character elements lie one after another in the pool, each starting one character past the end
  // of the previous one. For example, a start of 100 and a length of 5 give 106 next. Once a fetch
  // fails, that element and all later ones get 0, and rows report them as unpackable.
  if (r.type == 3) {
    std::string probe(1, kBlank);
    std::int64_t start = r.first_value;
    for (std::int64_t e = 0; e < element_count(r); ++e) {
      std::int32_t length = 0;
      if (start == 0 || !pool_fetch(gar_arrayvalueschar.vec(), start, length, probe)) start = 0;
      starts.push_back(start);
      if (start != 0) start += std::int64_t{length} + 1;
    }
  }
  // The head's name is the text before "(", including any submodel prefix.
  const std::string_view name = text.substr(0, text.find('('));
  status = 0;
  // Each call carries one element's subscripts and its offset from the first value; the offset
  // indexes both the value array and `starts`.
  each_in_ranges(r, [&](std::int64_t i, std::int64_t j, std::int64_t k, std::int64_t offset) {
    // After one failed write the remaining elements are skipped.
    if (status != 0) return;
    std::string head = ",\"" + std::string(name) + "(" + right_int(i, 10);
    // Only as many subscripts as the array has dimensions appear in the head.
    if (r.num_dims >= 2) head += "," + right_int(j, 10);
    if (r.num_dims >= 3) head += "," + right_int(k, 10);
    head += ")\"";
    CsvColumn c;
    c.routine = "PRCARR";
    if (r.type == 1) {
      c.source = CsvColumn::Source::Integer;
      c.integers = &gar_arrayvaluesint;
      c.index = r.first_value + offset;
    } else if (r.type == 2) {
      c.source = CsvColumn::Source::Real;
      c.reals = &gar_arrayvaluesreal;
      c.index = r.first_value + offset;
    } else {
      // PRCZA2 (a box given with "*") and PRCZA1 (one element): a character
      // element, where its text starts in the pool.
      c.source = CsvColumn::Source::PoolText;
      c.texts = &gar_arrayvalueschar;
      c.index = starts[static_cast<std::size_t>(offset)];
      c.routine = "PRCZA1";
    }
    item.columns.push_back(c);
    // A failed write here returns 1, not the 2 the other head builders use.
    if (!heads.write(without_blanks(head), "PRHARR", 1)) status = 1;
  });
  return status;
}

// ---- conductor items ----

const Array<double>* conductor_values(std::int32_t code) {
  // Any code not listed falls to fitting losses; PRHCND has already checked with
  // is_conductor_code.
  switch (code) {
    case kCodeGL: return &gar_linearconds;
    case kCodeGR: return &gar_radiativeconds;
    case kCodeGF: return &gar_fluidicconds;
    case kCodeGV: return &gar_vfacconds;
    case kCodeM: return &gar_massflowlinkflowrates;
    default: return &gar_massflowlinkfittinglosses;
  }
}

// The submodel's path ("ALL"); false when it cannot be built.
bool submodel_path(std::int32_t m, std::string& path) {
  // LSUBMD writes into the blank buffer and reports the length it used; a non-zero status or an
  // empty path is refused.
  std::string work(kPathLength, kBlank);
  std::int32_t length = 0, status = 0;
  LSUBMD("ALL", m, length, work, status);
  if (status != 0 || length < 1) return false;
  path = work.substr(0, static_cast<std::size_t>(length));
  return true;
}

// A node's full name (path:number) relative to a submodel path: the path and
// its ":" taken off the front.
std::string node_text(std::int64_t node, std::string_view relative_to) {
  std::string full = SUBMDN(node, "ALL") + ":" + IToC(NODNUM(node));
  const std::string front = std::string(relative_to) + ":";
  if (full.starts_with(front)) full.erase(0, front.size());
  return full;
}

std::int32_t PRHCND(std::int32_t code, std::string_view reference, std::string_view keyword_text,
                    std::string_view item_text, std::int32_t submodel, Heads& heads, CsvItem& item) {
  if (!is_conductor_code(code)) {
    par_fail("Invalid entity type - not a conductor", kMessageLength, 1, "PRHCND");
    return 1;
  }
  DynamicCoreScope core;
  ConductorReference ref;
  std::int32_t status = 0;
  // PARCNP parses the reference into `ref`, using the same dynamic core scope that
  // visit_conductors gets later.
  PARCNP(reference, submodel, core, ref, status);
  if (status != 0) return status;
  const std::string keyword(text_trimmed(ENTNAM(code).view()));
  std::string first_path;
  // Heads of view-factor conductors are relative to the reference's first submodel, so its path is
  // built once, before any match.
  if (code == kCodeGV && !submodel_path(ref.first_submodel, first_path)) {
    par_fail("Error interpreting Conductor submodel@Contact Central Support", kMessageLength, 4, "PRHGGV");
    return 4;
  }
  std::int32_t result = 0;
  bool found = false;
  // PRHGNP: the head of a match in the thermal store.
  // PRHGFP: the same for a match in the fluid store (links and fluid ends).
  auto head = [&](const ConductorMatch& m) {
    if (result != 0) return;
    found = true;
    std::string prefix, relative_to;
    if (code == kCodeGV) {
      // View-factor heads start with the keyword as typed. Other heads start with ENTNAM's keyword
      // plus the owner's path from its first colon.
      prefix = text_trimmed(keyword_text);
      relative_to = first_path;
    } else {
      if (!submodel_path(m.owner, relative_to)) {
        result = 1;
        par_fail("Error interpreting Conductor submodel@Contact Central Support", kMessageLength, 1, "PRHGNP");
        return;
      }
      prefix = keyword;
      if (const std::size_t colon = relative_to.find(':'); colon != std::string::npos)
        prefix += relative_to.substr(colon) + ":";
    }
    std::string text = ",\"" + prefix + "(" + node_text(m.first, relative_to) + "," + node_text(m.second, relative_to);
    // The sequence number appears only above 1. For example, a second conductor between nodes 1
    // and 2 gives ",\"GL(1,2,2)\"".
    text += m.sequence > 1 ? "," + IToC(m.sequence) + ")\"" : ")\"";
    CsvColumn c;
    c.source = CsvColumn::Source::Real;
    c.reals = conductor_values(code);
    // The match's number indexes the conductor array that conductor_values chose.
    c.index = m.number;
    c.routine = "PRCCND";
    item.columns.push_back(c);
    if (!heads.write(text, code == kCodeGV ? "PRHGGV" : "PRHGNP", 2)) result = 2;
  };
  visit_conductors(code, ref, true, core, "PRHCND", head, status);
  if (result != 0) return result;
  // A reference that matches nothing is refused with 2.
  if (!found) {
    par_fail("No matching conductors found@" + std::string(item_text), kMessageLength, 2, "PRHCND");
    return 2;
  }
  return 0;
}

bool all_digits(std::string_view text) {
  // An empty text is not all digits.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Resolves and heads one item.
std::int32_t head_item(std::string_view text, std::int32_t submodel, Heads& heads, CsvItem& item) {
  // `g` is SQNDEX's 1-based position of "(" (0 when there is none), and `c` is the 1-based
  // position of the first colon (0 when there is none).
  std::int32_t g = 0;
  SQNDEX(text, "(", g);
  const std::size_t colon = text.find(':');
  const std::int64_t c = colon == std::string_view::npos ? 0 : static_cast<std::int64_t>(colon) + 1;
  FixedText<kConstantNameLength> name;
  std::int32_t code = 0, matched = 0;
  if (g == 0) {
    ENTFND(text, name, code, matched);
    // A colon right after the matched entity name makes a node item, with the reference after the
    // colon. For example, if ENTFND matches 1 character of "T:12", then c = 2 = matched + 1.
    if (code != 0 && c == matched + 1) {
      return PRHNOD(code, name.view(), text.substr(colon + 1), submodel, heads, item);
    }
    // An entity name followed only by digits, such as "T12", is also a node item, with the digits
    // as its reference.
    if (code != 0 && all_digits(text.substr(static_cast<std::size_t>(matched)))) {
      return PRHNOD(code, name.view(), text.substr(static_cast<std::size_t>(matched)), submodel, heads, item);
    }
    // Without "(" and without a node form, the item is a constant.
    return PRHCST(text, submodel, heads, item);
  }
  const std::string_view before = text.substr(0, static_cast<std::size_t>(g) - 1);
  ENTFND(before, name, code, matched);
  // A known entity before "(", with either the colon or "(" right after the name, is a conductor
  // item. Otherwise the item is taken as an array element.
  if (code > 0 && (c == matched + 1 || g == matched + 1)) {
    const std::size_t from =
        c > 0 ? static_cast<std::size_t>(std::min<std::int64_t>(g, c + 1)) - 1 : static_cast<std::size_t>(g) - 1;
    return PRHCND(code, text.substr(from), before, text, submodel, heads, item);
  }
  return PRHARR(text, submodel, heads, item);
}

// Resolves and heads every item of a list in brackets into `columns`, each
// failure reported about the options record's line. Status 0, or 3 when an
// item failed (the items after it are not read).
std::int32_t head_items(std::string_view list, std::int32_t submodel, Heads& heads, CsvColumns& columns) {
  std::int32_t status = 0;
  csv_items(list, [&](std::string_view text) {
    // Scoped per item, so every report made while resolving it names the options record's line.
    const ParMessageLine at(par_options_line());
    CsvItem item;
    item.text = text;
    if (head_item(text, submodel, heads, item) != 0) {
      par_fail("Error processing CSV_ENTITIES at @" + std::string(text), kMessageLength, 3, "PARHDC");
      status = 3;
      return false;
    }
    columns.items.push_back(std::move(item));
    return true;
  });
  return status;
}

// The refusal of a list that is not in brackets, about the options record's
// line.
void refuse_unbracketed_list() {
  const ParMessageLine at(par_options_line());
  par_fail("Entity list must be enclosed in brackets", kMessageLength, 1, "PARHDC");
}

}  // namespace

// One set of columns for the program: PARHDC rebuilds it and PARCSV reads it for every row.
CsvColumns& csv_columns() {
  static CsvColumns c;
  return c;
}

std::string csv_write_error_text(int iostat, bool causes, std::string_view file) {
  // An empty `file` falls back to the path of the CSV unit. The system's reason is added only when
  // it is not empty, and the causes sentence only when `causes` is set.
  std::string text = "Error writing to csv file " + (file.empty() ? io::unit_path(kUnitCsv) : std::string(file));
  if (const std::string reason = io::status_reason(iostat); !reason.empty()) text += ": " + reason;
  text += "@" + std::string(kIoRunTimeName) + " I/O error code" + right_int(iostat, 10) + " returned";
  if (causes) text += ". Possible causes are network error, disc full, or record being written is too long.";
  return text;
}

bool csv_list_in_brackets(std::string_view list) {
  const std::size_t length = text_trim_len(list);
  // The trimmed length ignores trailing blanks, but a leading blank fails the test because front()
  // must be "(". "()" passes.
  return length >= 2 && list.front() == '(' && list[length - 1] == ')';
}

void csv_items(std::string_view list, const std::function<bool(std::string_view)>& each) {
  const std::size_t length = text_trim_len(list);
  // `d` is a 0-based position, and `rest` runs from it to the closing ")" inclusive. For example,
  // "(A,B)" gives "A" (comma at 2, so d = 3), then "B" with ")" dropped, which ends with d = 5 =
  // length.
  std::size_t d = 1;  // the character after "("
  LoopGuard guard("PARHDC");
  while (d < length) {
    guard.tick();
    const std::string_view rest = list.substr(d, length - d);  // up to the closing ")"
    std::int32_t comma = 0;
    // SBQNDX gives the 1-based position of the first comma outside quotes and parentheses, or 0
    // when there is none, which makes this the last item.
    SBQNDX(rest, ",", comma);
    const std::string_view item =
        comma > 0 ? rest.substr(0, static_cast<std::size_t>(comma) - 1) : rest.substr(0, rest.size() - 1);
    d += comma > 0 ? static_cast<std::size_t>(comma) : rest.size();
    // Blank items, as between the commas of "(A,,B)", are skipped.
    if (text_trim_len(item) == 0) continue;
    if (!each(text_trimmed(item.substr(0, kItemLength)))) return;
  }
}

void PARHDC(std::string_view list, std::int32_t submodel, int unit, std::int32_t& status) {
  status = 0;
  CsvColumns& columns = csv_columns();
  // The columns are cleared before anything is written and again on any failure, so rows never use
  // a partial set.
  columns = CsvColumns{};
  const auto trimmed = [](const char* field, std::size_t n) { return std::string(text_trimmed({field, n})); };
  const std::string banner = "TELKAR 2020;  MODEL " + trimmed(JOBINF.ModelName, sizeof JOBINF.ModelName) + ";  TIME " +
                             trimmed(JOBINF.RunDate, sizeof JOBINF.RunDate) + "  " +
                             trimmed(JOBINF.RunTime, sizeof JOBINF.RunTime);
  // The banner and an empty line come first, even for a list that is then refused.
  for (const std::string_view line : {std::string_view(banner), std::string_view()}) {
    const int iostat = io::unit_write_line(unit, line);
    if (iostat != io::kOk) {
      status = 2;
      par_fail(csv_write_error_text(iostat), kMessageLength, 2, "PARHDC");
      return;
    }
  }
  // The list is the options record's: what is wrong with it names that line.
  if (!csv_list_in_brackets(list)) {
    status = 1;
    refuse_unbracketed_list();
    return;
  }
  // Left open so the items' heads continue this line.
  int iostat = io::unit_write_line(unit, "Parameter case number,Parameter case name,Time", false);
  if (iostat != io::kOk) {
    status = 2;
    par_fail(csv_write_error_text(iostat), kMessageLength, 2, "PARHDC");
    return;
  }
  Heads heads(unit);
  status = head_items(list, submodel, heads, columns);
  // The heads line is ended and flushed even after an item failed; a write error is reported only
  // when nothing failed before it.
  iostat = io::unit_write_line(unit, "");
  if (iostat == io::kOk) iostat = io::unit_flush(unit);
  if (iostat != io::kOk && status == 0) {
    status = 2;
    par_fail(csv_write_error_text(iostat), kMessageLength, 2, "PARHDC");
  }
  if (status != 0) columns = CsvColumns{};
}

void par_judge_csv_list(std::string_view list, std::int32_t submodel, std::int32_t& status) {
  status = 0;
  if (!csv_list_in_brackets(list)) {
    status = 1;
    refuse_unbracketed_list();
    return;
  }
  // Resolves the list as PARHDC would, without writing, and throws the columns away, leaving
  // csv_columns() untouched.
  Heads formed_only(-1);
  CsvColumns judged;
  status = head_items(list, submodel, formed_only, judged);
}

void csv_reset_for_tests() { csv_columns() = CsvColumns{}; }

}  // namespace tna
