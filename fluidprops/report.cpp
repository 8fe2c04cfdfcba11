#include "fluidprops/report.hpp"

#include "frame/messages.hpp"
#include "runtime/format.hpp"

namespace tna::fluidprops {
namespace {

void seterx_reporter(std::string_view text, int severity, int number, std::string_view routine, std::int32_t node) {
  seterx_at_node(text, severity, number, routine, node);
}

std::uint64_t g_report_count = 0;

Reporter& current() {
  static Reporter r = seterx_reporter;
  return r;
}

}  // namespace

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
    ++g_report_count;
    return;
  }
  std::string message = padded(text, length);
  if (node != 0) MESBLD(node, TextRef(message));
  ++g_report_count;
  current()(message, severity, number, routine, node);
}

void range_warning(std::int32_t node, std::string_view words, std::string_view routine, int number) {
  report(words, 500, node, 2, number, routine);
}

std::uint64_t report_count() { return g_report_count; }

std::string formatted(std::string_view format, double value) {
  const io::WriteResult r = io::format_write(format, {value});
  if (r.status != 0 || r.records.empty()) return std::string();
  return r.records.front();
}

}  // namespace tna::fluidprops
