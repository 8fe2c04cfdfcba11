/*
 * Sends the property library's warnings and diagnostics through one replaceable reporter, a
 * function pointer that defaults to seterx_reporter. report and range_warning pad the text, let
 * MESBLD append the node's location, count the report and then hand it on. When the default
 * reporter is active and seterx_skips says SETERX would only count the message, they count it and
 * return before building any text. outside_table wraps range_warning for table lookups and passes
 * back the end value.
 */
#include "fluidprops/report.hpp"

#include <charconv>

#include "frame/messages.hpp"
#include "runtime/format.hpp"
#include "runtime/text.hpp"

namespace tna::fluidprops {
namespace {

void seterx_reporter(std::string_view text, int severity, int number, std::string_view routine, std::int32_t node) {
  seterx_at_node(text, severity, number, routine, node);
}

std::uint64_t g_report_count = 0;

Reporter& current() {
  // A function-local static is set on first use, so the default is in place before any caller
  // reaches it, whatever the order of static initialisation.
  static Reporter r = seterx_reporter;
  return r;
}

}  // namespace

// A null reporter falls back to SETERX, so current() is never called through null.
void set_reporter(Reporter reporter) { current() = reporter != nullptr ? reporter : seterx_reporter; }
void reset_reporter() { current() = seterx_reporter; }
Reporter current_reporter() { return current(); }

std::string padded(std::string_view text, std::size_t length) {
  std::string s(text.substr(0, std::min(text.size(), length)));
  s.resize(length, ' ');
  return s;
}

void report(std::string_view text, std::size_t length, std::int32_t node, int severity, int number,
            std::string_view routine) {
  // A warning that SETERX would only count is counted without building its
  // text: out of its table a property routine warns on every call.
  if (current() == seterx_reporter && seterx_skips(severity, number, routine, node)) {
    // Skipped warnings still count, so report_count moves exactly as if the text had been built.
    ++g_report_count;
    return;
  }
  std::string message = padded(text, length);
  if (node != 0) MESBLD(node, TextRef(message));
  ++g_report_count;
  current()(message, severity, number, routine, node);
}

void range_warning(std::int32_t node, std::string_view words, std::string_view routine, const TableRange& range,
                   int number) {
  constexpr std::size_t kLength = 500;
  if (current() == seterx_reporter && seterx_skips(2, number, routine, node)) {
    ++g_report_count;
    return;
  }
  std::string message = padded(words, kLength);
  if (node != 0) MESBLD(node, TextRef(message));
  message.resize(text_trim_len(message));
  message += '@';
  message += range.variable;
  message += " = " + message_number(range.value) + " " + std::string(range.unit) + "; the table runs from " +
             message_number(range.low) + " to " + message_number(range.high) + " " + std::string(range.unit) +
             (range.value < range.low ? ": its first value is used" : ": its last value is used");
  message = padded(message, kLength);
  ++g_report_count;
  current()(message, 2, number, routine, node);
}

double outside_table(double value, std::int32_t node, const char* words, const char* routine, const char* variable,
                     double x, double low, double high, const char* unit) {
  range_warning(node, words, padded(routine, 6), {variable, x, low, high, unit});
  return value;
}

std::string message_number(double value) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 10);
  return std::string(buffer, r.ptr);
}

std::uint64_t report_count() { return g_report_count; }

std::string formatted(std::string_view format, double value) {
  const io::WriteResult r = io::format_write(format, {value});
  // Gives an empty string when formatting fails or writes no record.
  if (r.status != 0 || r.records.empty()) return std::string();
  return r.records.front();
}

}  // namespace tna::fluidprops
