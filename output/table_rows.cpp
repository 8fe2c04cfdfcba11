/*
 * Lays out and prints the rows of one nodal table. LSTBFM chooses the row formats: the user's
 * TFORM and TFORMF when they are valid, otherwise an automatic layout that places as many entity
 * columns as WIDTH allows in a first table and one continuation table. LS1TAB then writes the
 * heading, the thermal rows, an empty line and the fluid rows, taking each value from the node
 * arrays or from LSNTVR, LSNTVI and LSNTVC. User entity codes are 101-199 real, 201-299 integer,
 * 301-399 character. Every write adds its lines to PRTINF.LinesUsed.
 */
#include "output/table_rows.hpp"

#include <algorithm>
#include <vector>

#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/run_end.hpp"
#include "frame/strings.hpp"
#include "output/print_page.hpp"
#include "output/print_records.hpp"
#include "runtime/format.hpp"
#include "runtime/units.hpp"
#include "store/entity_codes.hpp"

namespace tna {

using print_detail::print_unit;
using print_detail::significant;
using print_detail::write_records;

namespace {

constexpr std::int32_t kFixedPartWidth = 16;
constexpr std::size_t kValueTextLength = 24;

bool is_user(std::int32_t code) { return code > 100; }

// Whether the entity has a value for nodes of the kind.
bool applies(std::int32_t code, bool thermal) {
  // ENTYP 0 means both kinds of node, 1 thermal only and -1 fluid only; user entities apply to
  // both.
  if (is_user(code)) return true;
  const std::int32_t t = ENTYP(code);
  return t == 0 || (thermal ? t == 1 : t == -1);
}

std::string user_name(std::int32_t code) {
  std::int32_t kind = 0;
  std::int32_t item = 0;
  FixedText<kEntityNameLength> name;
  SPRNAM(code, kind, item, name.ref());
  return std::string(name.trimmed());
}

// The name of an entity as messages give it.
std::string entity_name(std::int32_t code) {
  if (is_user(code)) return user_name(code);
  return std::string(ENTNAM(code).trimmed());
}

std::string padded(std::string_view s, std::size_t n) { return text_padded(s, n); }

struct Column {
  // width is the number of columns the entity takes against WIDTH in the automatic layout.
  std::int32_t width = 14;
  std::string thermal;  // descriptor on thermal rows
  std::string fluid;    // descriptor on fluid rows
  std::string heading;
};

Column column_of(std::int32_t code) {
  Column c;
  if (code == 1) {
    // LABEL is character on both kinds of row, 28 columns wide.
    return {28, ",4X,A", ",4X,A", padded("   LABEL", 28)};
  }
  // Fluid type has values on fluid rows only; thermal rows skip its 28 columns so later columns
  // stay aligned.
  if (code == 24) return {28, ",28X", ",4X,A", padded("   FLUID TYPE", 28)};
  // The flow regime and state descriptor columns are 8 wide and fluid only.
  if (code == 29 || code == 36) {
    return {8, ", 8X", ",4X,A", padded("   " + std::string(ENTNAM(code).trimmed()), 8)};
  }
  if (is_user(code)) {
    const std::string name = user_name(code);
    const auto len = static_cast<std::int32_t>(name.size());
    // User numeric columns are at least 10 wide with the name right-adjusted over the value; a
    // longer name widens the column with trailing blanks. E.g. a 13-character name gives
    // ",4X,F10.2,3X", width 17 and a 17-column heading.
    const std::int32_t m = std::max(len, 10);
    const std::string right = std::string(static_cast<std::size_t>(m - len), ' ') + name;
    if (code > 300) return {28, ",4X,A", ",4X,A", padded("   " + right, 28)};
    std::string d = code > 200 ? ",4X,I10" : ",4X,F10.2";
    if (len > 10) d += "," + std::to_string(len - 10) + "X";
    return {m + 4, d, d, "   " + right + " "};
  }
  const std::string value = ",4X,F10.2";
  const std::string skip = ",4X,10X";
  // Built-in numeric entities print F10.2 where they apply and 14 blank columns where they do not.
  c.thermal = applies(code, true) ? value : skip;
  c.fluid = applies(code, false) ? value : skip;
  c.heading = std::string(10, ' ') + std::string(ENTNAM(code).view()) + " ";
  return c;
}

// Automatic layout of the entities from `first` on: places as many as fit.
std::int32_t automatic_table(Vec<std::int32_t> codes, std::int32_t first, std::int32_t count, std::int32_t width,
                             TableLayout& layout) {
  layout.fluid_row = "(1X,A,1X,I10";
  layout.thermal_row = "(1X,A,1X,I10";
  layout.heading = std::string(10, ' ') + "NODE";
  // Columns are added in list order; the first one that does not fit ends the table. E.g. WIDTH 80
  // with LABEL and three real entities: 16 + 28 + 14 + 14 = 72, the third real would reach 86, so
  // 3 of the 4 are placed.
  std::int32_t running = kFixedPartWidth;
  std::int32_t placed = 0;
  LoopGuard guard("LSTBFM");
  for (std::int32_t k = first; k <= count; ++k) {
    guard.tick();
    const Column c = column_of(codes(k));
    if (running + c.width > width) break;
    layout.fluid_row += c.fluid;
    layout.thermal_row += c.thermal;
    layout.heading += c.heading;
    running += c.width;
    ++placed;
  }
  layout.fluid_row += ")";
  layout.thermal_row += ")";
  layout.heading = padded(layout.heading, kTableTextLength);
  layout.fluid_entities = placed;
  // Both kinds carry the same number of entities in an automatic layout.
  layout.thermal_entities = placed;
  return placed;
}

// The format a row is written with: the row format without its last
// significant character, then ", A1)". The closing A1 takes no item of a row
// that matches its format; a row with more values than its format has data
// edit descriptors meets it with a number and fails instead of reverting.
std::string row_time_format(std::string_view row) {
  std::string_view s = significant(row);
  // E.g. "(1X,A,1X,I10,4X,F10.2)" becomes "(1X,A,1X,I10,4X,F10.2, A1)".
  if (!s.empty()) s.remove_suffix(1);
  return std::string(s) + ", A1)";
}

// The user's row format TFORM or TFORMF made into a row format; false with the
// reason when it cannot be used.
bool user_row_format(std::string_view user, std::string& row, std::string& reason) {
  const std::string_view text = significant(user);
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos) {
    reason = "No opening parenthesis";
    return false;
  }
  // Everything up to the user's first "(" is replaced by the fixed node part; e.g. "(F10.3,I5)"
  // becomes "(1X,A,1X,F10.3,I5)".
  row = "(1X,A,1X," + std::string(text.substr(open + 1));
  if (row.size() > kTableTextLength) {
    reason = "Row format longer than " + std::to_string(kTableTextLength) + " characters";
    return false;
  }
  io::Format parsed;
  std::string error;
  // The format is checked in the form rows are written with, including the closing A1.
  if (io::Format::parse(row_time_format(row), parsed, &error) != io::kOk) {
    reason = error.empty() ? std::string("Invalid format") : error;
    return false;
  }
  return true;
}

void report_user_format(std::string_view name, std::string_view text, std::string_view reason, std::string_view kind) {
  SETERX("Invalid table row format in control constant " + std::string(name) + "@Printing table output with PRNDTB.@" +
             std::string(name) + " = " + std::string(significant(text)) + "<NL>" + std::string(reason) +
             "@Automatic layout used for " + std::string(kind) + " rows",
         3, 2, "LSTBFM");
}

void write_heading(int unit, const TableLayout& layout, std::int32_t width) {
  const std::string heading = padded(layout.heading, kTableTextLength);
  // The empty line, the heading cut to the page width and the empty line after it make the three
  // lines counted.
  write_records(unit, "(1X , / , A , / )",
                {std::string_view(heading).substr(0, static_cast<std::size_t>(std::clamp(width, 0, 132)))});
  PRTINF.LinesUsed += 3;
}

// Real and integer user values: element (item, node) of a node-first array.
template <typename T>
bool user_value(const Array<T>& values, std::int64_t item, std::int64_t rows, std::int64_t row, T& out) {
  // Values are stored item by item with `rows` entries per item; e.g. item 2, rows 50, row 7 is
  // element 57. An out-of-range element leaves out untouched.
  const std::int64_t at = (item - 1) * rows + row;
  if (item < 1 || row < 1 || row > rows || at > values.size()) return false;
  out = values(at);
  return true;
}

}  // namespace

void LSTBFM(Vec<std::int32_t> codes, std::int32_t count, std::int32_t width, std::int32_t decoding_status,
            TableFormats& formats) {
  // Clears any earlier layout before this one is built.
  formats = TableFormats{};
  // count is kept within the codes given.
  count = static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 0, codes.size()));
  const std::string_view tform = cc_text(GLOC.TFORM);
  const std::string_view tformf = cc_text(GLOC.TFORMF);
  std::string thermal_row;
  std::string fluid_row;
  // User formats are considered only while the entity list decoded with status 2 or lower and the
  // constant is not "*".
  bool user_thermal = decoding_status <= 2 && !text_equal(tform, "*");
  bool user_fluid = decoding_status <= 2 && !text_equal(tformf, "*");
  std::string reason;
  if (user_thermal && !user_row_format(tform, thermal_row, reason)) {
    report_user_format("TFORM", tform, reason, "thermal");
    user_thermal = false;
  }
  if (user_fluid && !user_row_format(tformf, fluid_row, reason)) {
    report_user_format("TFORMF", tformf, reason, "fluid");
    user_fluid = false;
  }

  // The automatic layout is built unless both user formats are usable; a kind with a usable user
  // format later overrides its row of the first table.
  if (!(user_thermal && user_fluid)) {
    formats.first_count = automatic_table(codes, 1, count, width, formats.first);
    std::int32_t next = formats.first_count + 1;
    if (next <= count) {
      // At most one continuation table is built; entities it cannot place are dropped with the
      // message below.
      formats.continuation_count = automatic_table(codes, next, count, width, formats.continuation_table);
      formats.continuation = 1;
      next += formats.continuation_count;
    }
    if (next <= count) {
      std::string text =
          "Line length exceeded on continuation table.@Printing table output with PRNDTB.@"
          "Entities printed up to (but not including) " +
          entity_name(codes(next)) + ".<NL>Remaining " + std::to_string(count - next + 1) +
          " entities are ignored.<NL>";
      // The advice depends on whether WIDTH can still grow.
      if (width <= 131) {
        text += "Increase line length, integer global control constant WIDTH (maximum 132 characters).@";
      } else {
        text += "Line length (WIDTH) already at maximum 132 characters.<NL>Split entities over two calls to PRNDTB.@";
      }
      SETERX(text, 2, 1, "LSTBFM");
    }
  }

  if (user_thermal || user_fluid) {
    if (user_thermal) {
      formats.first.thermal_row = thermal_row;
      formats.first.thermal_entities = count;
    }
    if (user_fluid) {
      formats.first.fluid_row = fluid_row;
      formats.first.fluid_entities = count;
    }
    formats.first.heading = padded("  " + std::string(cc_text(GLOC.THEAD)), kTableTextLength);
    // A user format carries every entity, so no continuation table is printed; a kind left on the
    // automatic row still prints only the entities it placed, since LS1TAB limits each kind to its
    // own entity count.
    formats.first_count = count;
    formats.continuation = 0;
    formats.continuation_count = 0;
  }
}

void LSNTVR(std::int32_t code, std::int64_t node, std::int32_t fluid_stride, std::int32_t thermal_count,
            std::string_view caller, double& value, std::int32_t& status) {
  value = 0.0;
  status = 0;
  // Node indexes run over thermal nodes first; a fluid node is stored at node - thermal_count.
  const bool thermal = node <= thermal_count;
  // A code that is not real gives status 1 on a thermal node and 2 on a fluid node, with value 0.
  if (ENTRIC(code) != kEntityReal) {
    if (thermal) {
      status = 1;
      SETERX("Unrecognised entity code@" + std::string(caller) + ": Getting a real entity value", 3, 1, "LSNTVR");
    } else {
      status = 2;
      SETERX(std::string(caller) + ": Unrecognised entity code", 3, 2, "LSNTVR");
    }
    return;
  }
  const auto from = [&value](const Array<double>& a, std::int64_t i) {
    if (i >= 1 && i <= a.size()) value = a(i);
  };
  // Codes 42 to 47 read their arrays at the node index itself, without the thermal/fluid split.
  if (code >= 42 && code <= 47) {
    const Array<double>* conds[6] = {&gar_linearconds, &gar_radiativeconds,        &gar_fluidicconds,
                                     &gar_vfacconds,   &gar_massflowlinkflowrates, &gar_massflowlinkfittinglosses};
    from(*conds[code - 42], node);
    return;
  }
  // User reals: item code - 100, with thermal_count rows for thermal nodes and fluid_stride rows
  // for fluid nodes.
  if (code > 100 && code < 200) {
    if (thermal) {
      user_value(gar_thermalnodeuserentityvalsreal, code - 100, thermal_count, node, value);
    } else {
      user_value(gar_fluidnodeuserentityvalsreal, code - 100, fluid_stride, node - thermal_count, value);
    }
    return;
  }
  // A code without an array for the node's kind leaves value 0 and status 0.
  if (thermal) {
    const Array<double>* a = nullptr;
    switch (code) {
      case 2: a = &gar_thermalnodetemps; break;
      case 3: a = &gar_thermalnodecapacitances; break;
      case 4: a = &gar_thermalnodeheatsourcesalbedo; break;
      case 5: a = &gar_thermalnodeheatsourcesplanet; break;
      case 6: a = &gar_thermalnodeheatsourcesinternal; break;
      case 7: a = &gar_thermalnodeheatsourcesother; break;
      case 8: a = &gar_thermalnodeheatsourcessolar; break;
      case 9: a = &gar_thermalnodesurfaceareas; break;
      case 10: a = &gar_thermalnodeabsorptivities; break;
      case 11: a = &gar_thermalnodeemissivities; break;
      case 12: a = &gar_thermalnodeincidentfluxesalbedo; break;
      case 13: a = &gar_thermalnodeincidentfluxesplanet; break;
      case 14: a = &gar_thermalnodeincidentfluxessolar; break;
      case 25: a = &gar_thermalnodecoordsx; break;
      case 26: a = &gar_thermalnodecoordsy; break;
      case 27: a = &gar_thermalnodecoordsz; break;
      default: break;
    }
    if (a != nullptr) from(*a, node);
    return;
  }
  const Array<double>* a = nullptr;
  switch (code) {
    case 2: a = &gar_fluidnodetemps; break;
    case 9: a = &gar_fluidnodeheattransferareas; break;
    case 15: a = &gar_fluidnodehydraulicdiameters; break;
    case 16: a = &gar_fluidnodelengths; break;
    case 17: a = &gar_fluidnodepressures; break;
    case 18: a = &gar_fluidnodespecenthalpies; break;
    case 19: a = &gar_fluidnodewallroughnesses; break;
    case 20: a = &gar_fluidnodeheatsources; break;
    case 21: a = &gar_fluidnodemassflowsources; break;
    case 22: a = &gar_fluidnodemasssourcespecenthalpies; break;
    case 23: a = &gar_fluidnodemasssourcetemps; break;
    case 25: a = &gar_fluidnodecoordsx; break;
    case 26: a = &gar_fluidnodecoordsy; break;
    case 27: a = &gar_fluidnodecoordsz; break;
    case 28: a = &gar_fluidnodevapourqualities; break;
    case 30: a = &gar_fluidnodeflowareas; break;
    case 31: a = &gar_fluidnodevolumes; break;
    case 32: a = &gar_fluidnoderelhumidities; break;
    case 33: a = &gar_fluidnodemasssourcespechumidities; break;
    case 34: a = &gar_fluidnodecompliances; break;
    case 35: a = &gar_fluidnodevolumechangerates; break;
    default: break;
  }
  // Fluid arrays are indexed by the position among fluid nodes.
  if (a != nullptr) from(*a, node - thermal_count);
}

void LSNTVI(std::int32_t code, std::int64_t node, std::int32_t fluid_stride, std::int32_t thermal_count,
            std::string_view caller, std::int32_t& value, std::int32_t& status) {
  value = 0;
  status = 0;
  // Only user integer codes 201 to 299 have values here.
  if (code < 201 || code > 299) {
    status = 1;
    SETERX(std::string(caller) + ": Unrecognised entity code", 3, 1, "LSNTVI");
    return;
  }
  if (node <= thermal_count) {
    user_value(gar_thermalnodeuserentityvalsint, code - 200, thermal_count, node, value);
  } else {
    user_value(gar_fluidnodeuserentityvalsint, code - 200, fluid_stride, node - thermal_count, value);
  }
}

void LSNTVC(std::int32_t code, std::int64_t node, std::int32_t fluid_stride, std::int32_t thermal_count,
            std::string_view caller, TextRef value, std::int32_t& status) {
  text_blank(value);
  status = 0;
  if (code < 301 || code > 399) {
    status = 1;
    SETERX(std::string(caller) + ": Unrecognised entity code", 3, 1, "LSNTVC");
    return;
  }
  const TextArray& values = node <= thermal_count ? gar_thermalnodeuserentityvalschar : gar_fluidnodeuserentityvalschar;
  const std::int64_t rows = node <= thermal_count ? thermal_count : fluid_stride;
  const std::int64_t row = node <= thermal_count ? node : node - thermal_count;
  // Same item-by-item storage as user_value, with item code - 300.
  const std::int64_t at = (code - 301) * rows + row;
  // An out-of-range element leaves the blanked value.
  if (row >= 1 && row <= rows && at <= values.size()) text_assign(value, values(at).view());
}

void LS1TAB(Vec<std::int32_t> codes, std::int32_t entities, const TableLayout& layout, Vec<std::int32_t> nodes,
            std::int32_t node_count, std::int32_t width, std::int32_t& status) {
  status = 0;
  entities = static_cast<std::int32_t>(std::clamp<std::int64_t>(entities, 0, codes.size()));
  node_count = static_cast<std::int32_t>(std::clamp<std::int64_t>(node_count, 0, nodes.size()));
  const std::int32_t nt = std::max(FLAGS.NumThermalNodes, 0);
  // stride stays at least 1 when there are no fluid nodes.
  const std::int32_t stride = std::max(FLAGS.NumFluidNodes, 1);
  const int unit = print_unit();

  // With fewer than 8 lines left the table starts on a new page.
  if (PRTINF.LinesPerPage - PRTINF.LinesUsed < 8) PRPAGE();
  write_heading(unit, layout, width);

  // Each row format is parsed once per table; a failure is reported on the first row of that kind.
  const std::string thermal_text = row_time_format(layout.thermal_row);
  const std::string fluid_text = row_time_format(layout.fluid_row);
  io::Format thermal_format;
  io::Format fluid_format;
  std::string thermal_error;
  std::string fluid_error;
  const int thermal_parse = io::Format::parse(thermal_text, thermal_format, &thermal_error);
  const int fluid_parse = io::Format::parse(fluid_text, fluid_format, &fluid_error);

  // Each entity slot has its own text, so a character value passed as a view of its slot is not
  // overwritten by a later entity of the same row.
  std::vector<FixedText<kValueTextLength>> texts(static_cast<std::size_t>(entities));
  std::vector<io::Item> items;
  items.reserve(static_cast<std::size_t>(entities) + 2);

  LoopGuard guard("LS1TAB");
  // Pass 0 prints thermal rows, pass 1 fluid rows; any failure ends both passes.
  for (int pass = 0; pass < 2 && status == 0; ++pass) {
    const bool thermal = pass == 0;
    if (!thermal) {
      write_records(unit, "(1X)", {});
      ++PRTINF.LinesUsed;
    }
    // Each kind prints no more entities than its own layout carries.
    const std::int32_t carried = std::min(entities, thermal ? layout.thermal_entities : layout.fluid_entities);
    for (std::int32_t n = 1; n <= node_count && status == 0; ++n) {
      guard.tick();
      const std::int64_t node = nodes(n);
      if ((node <= nt) != thermal) continue;
      const std::int64_t f = node - nt;
      // Node indexes beyond the node-number arrays are skipped without a row.
      if (node < 1 || (thermal ? node > gar_thermalnodenums.size() : f > gar_fluidnodenums.size())) continue;

      items.clear();
      // A status whose first character is 'X' prints as "X"; every other status prints blank.
      const char flag = thermal ? gar_thermalnodestatuses(node)[0]
                                : (f <= gar_fluidnodestatuses.size() ? gar_fluidnodestatuses(f)[0] : ' ');
      items.emplace_back(std::string_view(flag == 'X' ? "X" : " "));
      items.emplace_back(thermal ? gar_thermalnodenums(node) : gar_fluidnodenums(f));
      for (std::int32_t k = 1; k <= carried && status == 0; ++k) {
        const std::int32_t code = codes(k);
        // An entity that does not apply adds no item: its column is a skip descriptor in that
        // kind's format, so the items still line up with the data descriptors.
        if (!applies(code, thermal)) continue;
        FixedText<kValueTextLength>& text = texts[static_cast<std::size_t>(k - 1)];
        if (code == 1) {
          // Built-in character entities are read straight from the label, fluid type, flow regime
          // and state arrays.
          items.emplace_back(thermal ? gar_thermalnodelabels(node).view() : gar_fluidnodelabels(f).view());
        } else if (code == 24) {
          items.emplace_back(gar_fluidnodefluidtypes(f).view());
        } else if (code == 29) {
          items.emplace_back(gar_fluidnodeflowregimes(f).view());
        } else if (code == 36) {
          items.emplace_back(gar_fluidnodestatedescriptors(f).view());
        } else if (ENTRIC(code) == kEntityCharacter) {
          LSNTVC(code, node, stride, nt, "PRNDTB", text.ref(), status);
          items.emplace_back(text.view());
        } else if (ENTRIC(code) == kEntityInteger) {
          std::int32_t v = 0;
          LSNTVI(code, node, stride, nt, "PRNDTB", v, status);
          items.emplace_back(v);
        } else {
          double v = 0.0;
          LSNTVR(code, node, stride, nt, "PRNDTB", v, status);
          items.emplace_back(v);
        }
      }
      if (status != 0) break;

      // A full page gets a new banner and the table heading again before the row.
      if (PRTINF.LinesUsed >= PRTINF.LinesPerPage) {
        PRPAGE();
        write_heading(unit, layout, width);
      }
      const io::Format& format = thermal ? thermal_format : fluid_format;
      io::WriteResult res;
      // A format that failed to parse is reported like a row that does not match.
      if ((thermal ? thermal_parse : fluid_parse) == io::kOk) {
        res = io::format_write(format, std::span<const io::Item>(items.data(), items.size()));
      } else {
        res.status = io::kBadFormat;
        res.error = thermal ? thermal_error : fluid_error;
      }
      if (res.status != io::kOk) {
        // Status 1 stops this table and reaches the caller.
        status = 1;
        SETERX("PRNDTB: Table row does not match its format@Printing table output with PRNDTB.@Format = " +
                   (thermal ? thermal_text : fluid_text) + "<NL>" + res.error,
               3, 1, "LS1TAB");
        break;
      }
      // A format with slashes can give several records; each counts one line.
      for (const std::string& record : res.records) {
        io::unit_write_line(unit, record, true);
        ++PRTINF.LinesUsed;
      }
    }
  }
}

}  // namespace tna
