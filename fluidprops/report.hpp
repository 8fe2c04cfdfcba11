// Reports of the property library: the range warnings of the tables and the
// diagnostics and warnings of the closed-form routines all leave through one
// replaceable reporter (SETERX by default), so that tests can record them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tna::fluidprops {

// Receives a finished message text (node location already appended),
// severity, message number, the six-character routine name and the node's
// internal index (0 for none).
using Reporter = void (*)(std::string_view text, int severity, int number, std::string_view routine, std::int32_t node);
void set_reporter(Reporter reporter);
void reset_reporter();  // back to SETERX (seterx_at_node)
Reporter current_reporter();

// The text blank-padded (or cut) to `length` characters.
std::string padded(std::string_view text, std::size_t length);

// The variable of a table lookup as a range warning names it: how the
// routine forms it ("P + PABS"), its value, the table's first and last
// abscissae and their unit.
struct TableRange {
  std::string_view variable;
  double value = 0.0;
  double low = 0.0;
  double high = 0.0;
  std::string_view unit;
};

// The range warning of a table lookup, severity 2 and the given number: the
// words (the problem, ending in "@") padded to 500 characters with the node's
// location appended (MESBLD), then one part more that gives the variable's
// value and the table's range and says which end value is used:
//   "Pressure out of range for saturation temperature function@ Node 101 in
//    main model@P + PABS = 1.5 Pa; the table runs from 610 to 20090810 Pa:
//    its first value is used"
// (cut at 500 characters). The text is built only when it is printed.
void range_warning(std::int32_t node, std::string_view words, std::string_view routine, const TableRange& range,
                   int number = 1);

// A lookup outside its table: the range warning above (number 1), its
// routine's name padded to six characters, for the variable `variable` of
// value x and the table's first and last abscissae low and high in `unit`;
// returns `value`, the end value the lookup gives. Out of the lookups' way
// (cold, never inlined, its message's parts passed as they are): a lookup
// inside its table pays nothing for its warning.
[[gnu::cold, gnu::noinline]] double outside_table(double value, std::int32_t node, const char* words,
                                                  const char* routine, const char* variable, double x, double low,
                                                  double high, const char* unit);

// A number in a message: up to ten significant digits, without trailing zeros
// ("1.5", "20090810", "273.16", "1e+12").
std::string message_number(double value);

// Pads the text to `length`, appends the node's location when node != 0 and
// reports it.
void report(std::string_view text, std::size_t length, std::int32_t node, int severity, int number,
            std::string_view routine);

// How many reports have been made through report() since the start of the
// process (never reset): lets a caller that reuses a value it computed before
// tell whether that computation reported anything.
std::uint64_t report_count();

// One number written with a format text such as "(F10.2)".
std::string formatted(std::string_view format, double value);

}  // namespace tna::fluidprops
