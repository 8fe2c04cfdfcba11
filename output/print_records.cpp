/*
 * Helpers that send printed records to the output unit held in PRTINF: a format text is parsed,
 * filled with the items, and each resulting record is written to the unit.
 */
#include "output/print_records.hpp"

#include "frame/run_end.hpp"
#include "frame/strings.hpp"
#include "runtime/text.hpp"
#include "runtime/units.hpp"

namespace tna::print_detail {

int print_unit() { return PRTINF.OutputUnit; }

std::int32_t write_records(int unit, std::string_view format, std::span<const io::Item> items, bool advance) {
  io::Format fmt;
  if (io::Format::parse(format, fmt) != io::kOk) return 0;
  const io::WriteResult res = io::format_write(fmt, items, advance);
  if (res.status != io::kOk) return 0;
  std::int32_t written = 0;
  for (std::size_t i = 0; i < res.records.size(); ++i) {
    // When format_write reports its last record open, that record is written without ending the
    // line, so the next write continues it; stability_line relies on this with advance false.
    const bool keep_open = res.open_last && i + 1 == res.records.size();
    if (io::unit_write_line(unit, res.records[i], !keep_open) != io::kOk) break;
    ++written;
  }
  return written;
}

std::int32_t write_records(int unit, std::string_view format, std::initializer_list<io::Item> items, bool advance) {
  return write_records(unit, format, std::span<const io::Item>(items.begin(), items.size()), advance);
}

std::string edit_int(std::int64_t value, int width) { return right_int(value, width); }

std::string_view significant(std::string_view text) { return text_trimmed(text); }

}  // namespace tna::print_detail
