// The superheat limits of the vapour specific-heat tables: each fluid reads
// its own list (the values that fluidprops/data/vapour_superheat_limits.py
// prints, against IAPWS-IF97, the Tillner-Roth equation and the R21
// reference equation), interpolates in ln p between the listed pressures and
// holds the end values beyond them; the fluids without such a table have no
// limit. The script's own checks (the header against a fresh computation,
// the departure between the listed pressures) run when its Python
// dependencies exist.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "fluidprops/dispatch.hpp"
#include "fluidprops/vapour_range.hpp"
#include "fluidprops_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using fluidprops::superheat_limit;

TEST(SuperheatLimits, EachFluidReadsItsOwnLimitsByPressure) {
  constexpr double kNone = std::numeric_limits<double>::infinity();
  // Between 2 and 5 bar (water 16.26 and 9.89 K): linear in ln p.
  const double f = std::log(3.0e5 / 2.0e5) / std::log(5.0e5 / 2.0e5);
  struct Case {
    std::int32_t fluid;
    double p_abs, limit;
  };
  const Case cases[] = {
      {fluidprops::kWater, 2.0e5, 16.26},
      {fluidprops::kWater, 1.0e6, 7.03},
      {fluidprops::kWater, 3.0e5, 16.26 + f * (9.89 - 16.26)},
      {fluidprops::kWater, 100.0, 88.86},  // below the triple point: the first value
      {fluidprops::kWater, 2.0e7, 0.69},   // beyond 16 MPa: the last value
      {fluidprops::kAmmonia, 1.0e5, 11.72},
      {fluidprops::kAmmonia, 5.0e6, 0.66},
      {fluidprops::kR21, 1.0e5, 0.0},
      {fluidprops::kR21, 3.0e6, 0.0},
      {fluidprops::kR11, 1.0e5, kNone},
      {fluidprops::kR12, 1.0e5, kNone},
      {fluidprops::kR22, 1.0e5, kNone},
      {fluidprops::kR114, 1.0e5, kNone},
      {fluidprops::kR502, 1.0e5, kNone},
      {3, 1.0e5, kNone},
      {4, 1.0e5, kNone},
      {0, 1.0e5, kNone},
      {fluidprops::kWater, std::nan(""), kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("fluid " + std::to_string(c.fluid) + " at " + std::to_string(c.p_abs) + " Pa");
    const double limit = superheat_limit(c.fluid, c.p_abs);
    if (std::isinf(c.limit)) {
      EXPECT_EQ(limit, c.limit);
    } else {
      EXPECT_NEAR(limit, c.limit, 1.0e-12);
    }
  }
}

TEST(SuperheatLimits, ScriptChecksPassWhenItsPythonDependenciesArePresent) {
  const std::string python = "/usr/bin/python3";
  if (std::system((python + " -c 'import numpy, scipy, iapws' > /dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << "python3-numpy, python3-scipy or python3-iapws missing: superheat limit checks skipped";
  }
  const std::string cmd = python + " " TNA_SOURCE_DIR "/fluidprops/data/vapour_superheat_limits.py --check > /dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
