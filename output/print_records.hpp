// Writing printed records of the output subsystem: every record goes through
// a format text to a numbered unit. The formats here are the system's own;
// a failure of one of them is an internal fault.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "runtime/format.hpp"

namespace tna::print_detail {

// The unit of the printed output (PRTINF).
int print_unit();

// Writes the items with the format on the unit; returns the number of records
// written (0 when the format failed or the unit refused the write).
std::int32_t write_records(int unit, std::string_view format, std::initializer_list<io::Item> items,
                           bool advance = true);
std::int32_t write_records(int unit, std::string_view format, std::span<const io::Item> items, bool advance = true);

// The integer right-justified in `width` columns, as "(Iw)" writes it.
std::string edit_int(std::int64_t value, int width);

// Significant part of a text (without trailing blanks).
std::string_view significant(std::string_view text);

}  // namespace tna::print_detail
