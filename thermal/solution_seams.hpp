// The thermal solutions' seams: the routines of other subsystems that the
// solutions and the cyclic analysis call. One table, one reset:
//
//   solution_seams().PRTWAR = my_prtwar;   // printed output registers its report
//   reset_solution_seams();                // back to the defaults below
//
// Defaults: the reports print nothing; the array look-up finds no array (so
// event arrays are skipped); the fluid-property and fluid-store helpers give 0;
// every solution that is not part of this build ends the run with a
// severity-4 message "<name>: Solution not available in this build". SLCRNC
// is registered by default (thermal/slcrnc.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace tna {

// What APARS hands back for one user array (the words LEVTIM reads).
struct ArrayDescriptor {
  std::int32_t table_word = 0;   // 0 for an array that is not a table array
  std::int32_t first_value = 0;  // index of the first value in the value arrays
  std::int32_t dimensions = 0;   // number of dimensions
  std::int32_t size = 0;
  std::int32_t product = 0;  // product of the dimensions (1 without dimensions)
  std::int32_t type_code = 0;
  std::int32_t error_code = 0;  // 0 on success
};

struct SolutionSeams {
  // ---- printed output ----
  // PRTWAR: the warning for a thermal node (internal index) beyond 1.0E10.
  std::function<void(std::int64_t node)> PRTWAR;
  // LPRCYC: one cycle report of the cyclic analysis: largest rate change, cycle
  // number, node of the largest rate change, node of the largest temperature
  // change, largest temperature change.
  std::function<void(double rate_change, std::int32_t cycle, std::int32_t rate_node, std::int32_t temp_node,
                     double temp_change)>
      LPRCYC;

  // ---- user arrays ----
  // APARS: the descriptor of user array `array` (1 .. NumAllArrays).
  std::function<ArrayDescriptor(std::int32_t array)> APARS;

  // ---- solutions the cyclic analysis can run by name ----
  std::function<void()> SLFRWD, SLFWBK, SLCRNC, SLGEAR, SLGRDJ, SLMODE;
  std::function<void()> FLTNTS, FLTMTS, FLTNTF, FGENFI;

  // ---- fluid network and fluid properties ----
  // SGMCAL: recomputes the mass-flow link conductances from the global arrays.
  std::function<void()> SGMCAL;
  // LFDTTM: the temperature rate of fluid node j (1 .. NumFluidNodes) of the
  // given fluid type number.
  std::function<double(std::int32_t fluid_node, std::int32_t fluid_type)> LFDTTM;
  // FTYPEI: fluid type number of a 24-character fluid name (0 when unknown).
  std::function<std::int32_t(std::string_view fluid_name)> FTYPEI;
};

SolutionSeams& solution_seams();
// Installs the defaults (see above).
void reset_solution_seams();

// Resets everything the thermal solutions keep between calls (the seams), for tests.
void thermal_reset_for_tests();

}  // namespace tna
