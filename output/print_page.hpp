// The printed page: the banner that starts every page (PRPAGE) and the
// printer of compound submodel names (LSPCNM).
//
// Page state lives in PRTINF (frame/run_end.hpp): lines per page, lines used
// on the current page, the output unit and the number of the next page. Every
// routine that prints adds the lines it prints to the lines used and calls
// PRPAGE before a block that would not fit. Records are written through format
// texts; the first character of each record is carriage control ("1" new page,
// "+" over the current line, blank next line).
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/array.hpp"

namespace tna {

// Product name and version of the banner.
inline constexpr std::string_view kProductName = "TELKAR-KVO";
inline constexpr std::string_view kProductVersion = "2020";

// Starts a new page: form-feed record, banner line with the page number, date
// line with the run date, time and right-adjusted model name (JOBINF), the
// HEADER line with four empty lines when HEADER is not blank, else three empty
// lines. Lines used becomes 9 (with HEADER) or 7; the page number advances by
// one. WIDTH outside 80..132 is a fatal message (PRPAGE 1): no page is printed.
void PRPAGE();

// Prints the names (count 24-character names, outermost first) joined by ":"
// from the given column of the current line (a "+" record over the line the
// caller left open), wrapping at `width`: a name that would end in the last
// column or beyond starts the next line in column 1. Starts a new page first
// when the estimated lines do not fit; adds the estimate to the lines used.
void LSPCNM(TextVec names, std::int32_t count, std::int32_t column, std::int32_t width);

// Number of lines LSPCNM will take for the names from the column.
std::int32_t compound_name_lines(TextVec names, std::int32_t count, std::int32_t column, std::int32_t width);

}  // namespace tna
