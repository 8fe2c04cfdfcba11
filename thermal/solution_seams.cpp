/*
 * Holds one process-wide table of seams. table() builds it from defaults() on first use, and
 * solution_seams() hands it out by reference, so callers replace entries in place.
 * reset_solution_seams() rebuilds every entry from the defaults, and thermal_reset_for_tests()
 * also releases the kept state. Solutions this build lacks are lambdas that raise a fatal message
 * carrying their name.
 */
#include "thermal/solution_seams.hpp"

#include <string>

#include "frame/messages.hpp"
#include "runtime/text.hpp"
#include "thermal/kept_state.hpp"
#include "thermal/slcrnc.hpp"
#include "thermal/slfrwd.hpp"
#include "thermal/slfwbk.hpp"
#include "thermal/slgear.hpp"
#include "thermal/slmode.hpp"

namespace tna {

namespace {

// A solution that this build does not contain: the run cannot go on.
std::function<void()> not_available(std::string_view name) {
  // The lambda captures the string_view itself, so the name must outlive the table. The string
  // literals passed below have static storage.
  return [name] {
    fatal_message(text_padded(std::string(name) + ": Solution not available in this build", 170), 1, name);
  };
}

SolutionSeams defaults() {
  SolutionSeams s;
  s.PRTWAR = [](std::int64_t) {};
  s.LPRCYC = [](double, std::int32_t, std::int32_t, std::int32_t, double) {};
  // A nonzero error_code tells callers that no array was found.
  s.APARS = [](std::int32_t) {
    ArrayDescriptor d;
    d.error_code = 402;
    return d;
  };
  s.SLFRWD = [] { SLFRWD(); };
  s.SLFWBK = [] { SLFWBK(); };
  s.SLCRNC = [] { SLCRNC(); };
  s.SLGEAR = [] { SLGEAR(); };
  s.SLGRDJ = [] { SLGRDJ(); };
  s.SLMODE = [] { SLMODE(); };
  s.FLTNTS = not_available("FLTNTS");
  s.FLTMTS = not_available("FLTMTS");
  s.FLTNTF = not_available("FLTNTF");
  s.FGENFI = not_available("FGENFI");
  s.SGMCAL = [] {};
  s.LFDTTM = [](std::int32_t, std::int32_t) { return 0.0; };
  s.FTYPEI = [](std::string_view) { return std::int32_t{0}; };
  return s;
}

SolutionSeams& table() {
  // A function-local static is built once, on the first call, so any registration already sees a
  // complete table.
  static SolutionSeams seams = defaults();
  return seams;
}

}  // namespace

SolutionSeams& solution_seams() { return table(); }

void reset_solution_seams() { table() = defaults(); }

void thermal_reset_for_tests() {
  reset_solution_seams();
  release_kept_state();
}

}  // namespace tna
