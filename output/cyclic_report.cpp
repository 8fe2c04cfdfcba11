/*
 * Prints two short reports from the thermal solutions. LPRCYC writes a cycle number and, through
 * change_lines, the largest changes, each with its node's user number and submodel path from
 * LNDREF. PRTWAR finds the submodel that owns a runaway node from the thermal-node counts in the
 * model directory, gets the compound name from SCCNAM and packs its parts across lines. Output
 * sent to the printed output adds to PRTINF.LinesUsed, and the page is changed before a report
 * would run past the page end.
 */
#include "output/cyclic_report.hpp"

#include <algorithm>
#include <string>

#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/run_end.hpp"
#include "frame/strings.hpp"
#include "output/print_page.hpp"
#include "output/print_records.hpp"
#include "output/status_header.hpp"
#include "runtime/units.hpp"
#include "store/model_directory.hpp"
#include "store/node_numbers.hpp"

namespace tna {

using print_detail::print_unit;
using print_detail::write_records;

namespace {

// The line buffer holds 132 characters; a name is added only while it and its separator end by
// column 131, so the index written at used + len stays inside the buffer.
constexpr std::size_t kNameLineLength = 132;
constexpr std::int64_t kLastNameColumn = 131;

// Prints one line "Not calculated" for a node below 1; otherwise three lines: the change, the
// node's user number and the submodel path.
void change_lines(int unit, std::string_view what, double change, std::int32_t node) {
  if (node < 1) {
    write_records(unit, "(1X, '  Max delta " + std::string(what) + " = Not calculated ')", {});
    return;
  }
  std::int32_t length = 0;
  std::int32_t number = 0;
  std::int32_t status = 0;
  std::string path(kNodeRefPathLength, ' ');
  LNDREF(node, length, number, path, status);
  std::int32_t digits = 0;
  const std::string text = ILCHAR(number, digits);
  // LNDREF's length is clamped so that a negative or oversized length cannot cut the path out of
  // range.
  const auto significant = static_cast<std::size_t>(std::clamp(length, 0, kNodeRefPathLength));
  write_records(
      unit,
      "(1X, '  Max delta " + std::string(what) + " = ', 1PE11.4 / 1X, '    at node ', A / 1X, '    in submodel ', A)",
      {change, std::string_view(text), std::string_view(path).substr(0, significant)});
}

// The submodel that owns the thermal node: submodel 1 up to the count of
// thermal nodes before submodel 2, else the submodel before the first column
// (totals column included) whose count is not below the node. 0 when the node
// lies outside the thermal nodes.
std::int32_t owning_submodel(std::int32_t node) {
  // A negative submodel count is taken as 0, and the columns scanned never exceed the directory's
  // own width.
  const std::int32_t ns = std::max(FLAGS.NumSubmodels, 0);
  const Mat<std::int32_t> dir = model_directory();
  const std::int64_t columns = std::min<std::int64_t>(ns + 1, dir.cols());
  // Out-of-range nodes, a directory with no submodel column or one too short to hold the
  // thermal-node row all give 0.
  if (node < 1 || node > FLAGS.NumThermalNodes || columns < 2 || dir.rows() < kDirThermalNodes) return 0;
  if (node <= dir(kDirThermalNodes, 2)) return 1;
  LoopGuard guard("PRTWAR");
  // Example: row values 10 in column 2 and 25 in column 3. Node 18 is not at or below 10, column 3
  // holds 25, which is at least 18, so the result is 3 - 1 = 2.
  for (std::int64_t m = 3; m <= columns; ++m) {
    guard.tick();
    if (dir(kDirThermalNodes, m) >= node) return static_cast<std::int32_t>(m - 1);
  }
  return 0;
}

}  // namespace

void LPRCYC(double rate_change, std::int32_t cycle, std::int32_t rate_node, std::int32_t temperature_node,
            double temperature_change) {
  int unit = kUnitTrace;
  // The trace file is used only when TRACE is 1 and its unit is open; trace output leaves the
  // printed line count untouched.
  if (GLOI.TRACE != 1 || !io::unit_is_open(kUnitTrace)) {
    unit = print_unit();
    // A new page is started when fewer than 6 lines remain. Example: 60 lines per page with 55
    // used gives 60 >= 60.
    if (PRTINF.LinesUsed + 5 >= PRTINF.LinesPerPage) PRPAGE();
    PRTINF.LinesUsed += 6;
  }
  std::int32_t digits = 0;
  const std::string number = ILCHAR(cycle, digits);
  write_records(unit, "(/ 1X, 'SOLCYC cycle number: ', A)", {std::string_view(number)});
  change_lines(unit, "T", temperature_change, temperature_node);
  change_lines(unit, "dT/dt", rate_change, rate_node);
}

void PRTWAR(std::int32_t node) {
  // owner is 0 when the node is outside the thermal nodes, and then no names are looked up and the
  // printed number is 0.
  const std::int32_t owner = owning_submodel(node);
  TextArray chain(kMaxChainLevels, kSubmodelNameLength);
  std::int32_t names = 0;
  std::int32_t status = 0;
  if (owner > 0) {
    SCCNAM(model_directory(), gar_modelnames.vec(), owner, chain.vec(), names, status);
    // A failed name lookup prints no names instead of a partial chain.
    if (status != 0) names = 0;
  }
  // The names need about one line per five, plus 4 heading lines. Example: 7 names need (7 + 4) /
  // 5 + 4 = 6 lines.
  if (PRTINF.LinesPerPage - PRTINF.LinesUsed < (names + 4) / 5 + 4) {
    PRPAGE();
    PRHEAD();
  }
  const int unit = print_unit();
  // The user number is read only when the node lies within the number table.
  const std::int32_t number = owner > 0 && node <= gar_thermalnodenums.size() ? gar_thermalnodenums(node) : 0;
  write_records(unit, "(1X, 'TEMPERATURE GREATER THAN 1.0E10 DETECTED', / )", {});
  write_records(unit, "(1X, 'AT NODE NUMBER', 1X, I10, 1X, 'IN SUBMODEL', / )", {number});
  // Two message lines, each followed by a blank line.
  PRTINF.LinesUsed += 4;

  std::string line(kNameLineLength, ' ');
  std::int64_t used = 0;
  LoopGuard guard("PRTWAR");
  for (std::int32_t j = 1; j <= names; ++j) {
    guard.tick();
    const std::string_view full = chain(j).view();
    // Each chain entry is padded, so its name ends at the first blank.
    const std::size_t blank = full.find(' ');
    const std::string_view name = full.substr(0, blank == std::string_view::npos ? full.size() : blank);
    const auto len = static_cast<std::int64_t>(name.size());
    if (used + len + 1 > kLastNameColumn) {
      write_records(unit, "(1X, A)", {std::string_view(line).substr(0, static_cast<std::size_t>(used))});
      ++PRTINF.LinesUsed;
      std::fill(line.begin(), line.end(), ' ');
      used = 0;
    }
    std::copy_n(name.data(), len, line.begin() + used);
    // Names are joined by ':'; the last one is followed by a blank.
    line[static_cast<std::size_t>(used + len)] = j < names ? ':' : ' ';
    used += len + 1;
  }
  write_records(unit, "(1X, A, // )", {std::string_view(line).substr(0, static_cast<std::size_t>(used))});
  // The last name line plus the two blank lines written after it.
  PRTINF.LinesUsed += 3;
}

}  // namespace tna
