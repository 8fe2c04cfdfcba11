/*
 * Ends the run for good: ERROR records a fatal failure naming the routine and prints its banner on
 * the listing unit, stop_run flushes all units and writes the stop text to standard error; both
 * finish in FAILUR.
 */
#include "frame/fatal.hpp"

#include <cstdio>
#include <string>

#include "frame/files.hpp"
#include "frame/messages.hpp"
#include "frame/run_end.hpp"
#include "runtime/units.hpp"

namespace tna {

[[noreturn]] void ERROR(std::string_view routine) {
  note_run_failure(RunFailure::Fatal, "Unrecoverable error condition in module " + std::string(routine));
  for (const std::string& line : error_banner_lines(routine)) io::unit_write_line(kUnitPrint, line);
  io::unit_flush(kUnitPrint);
  FAILUR();
}

[[noreturn]] void stop_run(std::string_view stop_text) {
  io::units_flush_all();
  std::fprintf(stderr, "STOP %.*s\n", static_cast<int>(stop_text.size()), stop_text.data());
  std::fflush(stderr);
  note_run_failure(RunFailure::Stop, stop_text);
  FAILUR();
}

}  // namespace tna
