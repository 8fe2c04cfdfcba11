/*
 * Prints the page banner and wraps compound submodel names, and keeps the page state in PRTINF
 * current. PRPAGE checks WIDTH, writes a form-feed record, the product and page-number line, the
 * date line and the optional HEADER, then resets the lines used and advances the page number.
 * LSPCNM first asks compound_name_lines how many lines the names need, calls PRPAGE when they do
 * not fit, then overprints the names on the caller's open line.
 */
#include "output/print_page.hpp"

#include <algorithm>
#include <string>

#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/messages.hpp"
#include "frame/run_end.hpp"
#include "output/print_records.hpp"
#include "runtime/text.hpp"

namespace tna {

using print_detail::edit_int;
using print_detail::print_unit;
using print_detail::significant;
using print_detail::write_records;

namespace {

constexpr std::int32_t kMinWidth = 80;
constexpr std::int32_t kMaxWidth = 132;
constexpr std::size_t kNameBufferLength = 132;

// The model name's significant characters ending in the field's last column.
std::string right_adjusted(std::string_view name, std::size_t length) {
  std::string_view s = significant(name);
  if (s.size() > length) s = s.substr(0, length);
  return std::string(length - s.size(), ' ') + std::string(s);
}

}  // namespace

void PRPAGE() {
  const std::int32_t width = GLOI.WIDTH;
  if (width < kMinWidth || width > kMaxWidth) {
    fatal_message("Page width outside allowable limits@Control constant WIDTH should be between 80 and 132", 1,
                  "PRPAGE");
  }
  const std::string model = right_adjusted(std::string_view(JOBINF.ModelName, sizeof JOBINF.ModelName), 24);
  const int unit = print_unit();
  write_records(unit, "('1')", {});

  const std::string_view version = significant(kProductVersion);
  // The 22 columns are the 10-character product name, the 2X, "Page " and the I5, so the page
  // number ends in column WIDTH; for WIDTH 80 and the 4-character version the gap is 54X.
  const auto gap = static_cast<std::int64_t>(width) - 22 - static_cast<std::int64_t>(version.size());
  const std::string banner = "(1X, '" + std::string(kProductName) + "', 2X, '" + std::string(version) + "', " +
                             edit_int(gap, 3) + "X, 'Page ', I5)";
  write_records(unit, banner, {PRTINF.NextPage});

  // A17, 2X, A8 and A24 take 51 columns, so the model name ends in column WIDTH (29X at WIDTH 80);
  // the slash adds an empty line.
  const std::string date_format = "(1X, A17, 2X, A8, " + edit_int(width - 51, 3) + "X, A24, /)";
  write_records(unit, date_format,
                {std::string_view(JOBINF.RunDate, sizeof JOBINF.RunDate),
                 std::string_view(JOBINF.RunTime, sizeof JOBINF.RunTime), std::string_view(model)});

  const std::string_view header = cc_text(GLOC.HEADER);
  // Lines used counts the form feed, the banner, the date line with its empty line, and either
  // HEADER with four empty lines (9) or the three empty records of "(/, /)" (7).
  if (text_trim_len(header) > 0) {
    write_records(unit, "(1X, A, /, /, /, /)", {header});
    PRTINF.LinesUsed = 9;
  } else {
    write_records(unit, "(/, /)", {});
    PRTINF.LinesUsed = 7;
  }
  ++PRTINF.NextPage;
}

std::int32_t compound_name_lines(TextVec names, std::int32_t count, std::int32_t column, std::int32_t width) {
  if (width < 1) return 1;
  // p is a zero-based position across all lines; a name plus its separator that stays in the same
  // block of width columns continues the line, else it starts the next block. E.g. width 80,
  // column 45, two 24-character names: p 44 then 69, then (69+25)/80 is 1, so 2 lines.
  std::int64_t p = std::max<std::int64_t>(column, 1) - 1;
  std::int32_t lines = 1;
  LoopGuard guard("LSPCNM");
  for (std::int32_t j = 1; j <= count && j <= names.size(); ++j) {
    guard.tick();
    const auto len = static_cast<std::int64_t>(text_trim_len(names(j).view()));
    if ((p + len + 1) / width == p / width) {
      p += len + 1;
    } else {
      p = static_cast<std::int64_t>(width) * lines + len + 1;
      ++lines;
    }
  }
  return lines;
}

void LSPCNM(TextVec names, std::int32_t count, std::int32_t column, std::int32_t width) {
  count = static_cast<std::int32_t>(std::min<std::int64_t>(std::max(count, 0), names.size()));
  width = std::clamp(width, 1, static_cast<std::int32_t>(kNameBufferLength));
  const std::int32_t lines = compound_name_lines(names, count, column, width);
  if (PRTINF.LinesPerPage - PRTINF.LinesUsed < lines) PRPAGE();

  const int unit = print_unit();
  std::string buffer(kNameBufferLength, ' ');
  const auto line = [&]() { return std::string_view(buffer).substr(0, static_cast<std::size_t>(width)); };
  std::int64_t d = std::clamp<std::int64_t>(static_cast<std::int64_t>(column) - 1, 0, width - 1);
  LoopGuard guard("LSPCNM");
  for (std::int32_t j = 1; j <= count; ++j) {
    guard.tick();
    const std::string_view name = significant(names(j).view());
    const auto len = static_cast<std::int64_t>(name.size());
    // A name that would reach the last column flushes the line; the trailing slash opens a new
    // record that the next "+" record overprints.
    if (d + len >= width) {
      write_records(unit, "( '+' , A , / )", {line()});
      std::fill(buffer.begin(), buffer.end(), ' ');
      d = 0;
    }
    const std::int64_t fit = std::min<std::int64_t>(len, static_cast<std::int64_t>(kNameBufferLength) - d);
    std::copy_n(name.data(), fit, buffer.begin() + d);
    if (j < count && d + len < static_cast<std::int64_t>(kNameBufferLength)) {
      buffer[static_cast<std::size_t>(d + len)] = ':';
      d += len + 1;
    } else if (j < count) {
      d = static_cast<std::int64_t>(kNameBufferLength);
    }
  }
  write_records(unit, "( '+' , A )", {line()});
  PRTINF.LinesUsed += lines;
}

}  // namespace tna
