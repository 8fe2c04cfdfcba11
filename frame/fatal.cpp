#include "frame/fatal.hpp"

#include <cstdio>
#include <string>

#include "runtime/process.hpp"
#include "runtime/units.hpp"

namespace tna {

// The close-down hook is installed by the run-end services; until then an
// unrecoverable error just prints and exits.
[[noreturn]] void ERROR(std::string_view routine) {
  std::string line = " @@@@ Unrecoverable error condition in module ";
  line += routine;
  line += " @@@@";
  io::unit_write_line(io::kStdoutUnit, line);
  io::unit_flush(io::kStdoutUnit);
  process_exit(1);
}

[[noreturn]] void stop_run(std::string_view stop_text) {
  io::units_flush_all();
  std::fprintf(stderr, "STOP %.*s\n", static_cast<int>(stop_text.size()), stop_text.data());
  process_exit(1);
}

}  // namespace tna
