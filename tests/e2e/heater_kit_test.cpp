// Heaters of a kit model as docs/model-kit.md ("Heaters") describes them:
// the time at which a time-dependent power is taken within a step, and where
// a heater whose power comes from a user constant is defined so that a
// parameter case's change of the constant reaches it. HTR2's blocks of 100
// J/K have no conductors, so each one's temperature is the heat it received
// divided by its capacity.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/kit_model_run.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

// HTR2's rows: time, T1 (STEP), T2 (EXEC_SET), T3 (INIT_SET), QI1, QI2, QI3.
constexpr double kCapacity = 100.0;
constexpr double kStep = 10.0;

// STEP's power: stepwise from the points (0 s, 0 W), (95 s, 10 W), (1e6 s, 10 W).
double step_power(double t) { return t < 95.0 ? 0.0 : 10.0; }

// SLCRNC takes the first variables block, and with it the heaters' power, at
// the start of each step and again at its end, and integrates the two as a
// trapezoid: the step from 90 to 100 s gets (0 + 10) / 2 W, not the 10 W the
// power has at its middle or its end.
TEST(HeaterKitModel, ATimeDependentPowerActsOverAStepAsTheMeanOfItsValuesAtTheStepsEnds) {
  const ModelRun r = run_model("kit_htr2", "HTR2");
  ASSERT_EQ(r.exit_status, 0) << printed(r);
  ASSERT_EQ(r.rows.size(), 21u) << printed(r);  // 0, 10, ..., 200 s
  double heat = 0.0;
  for (std::size_t k = 0; k < r.rows.size(); ++k) {
    const double t = kStep * static_cast<double>(k);
    ASSERT_EQ(r.rows[k][0], t);
    if (k > 0) heat += kStep * (step_power(t - kStep) + step_power(t)) / 2.0;
    EXPECT_NEAR(r.rows[k][1], heat / kCapacity, 1e-9) << "t = " << t;
    EXPECT_EQ(r.rows[k][4], step_power(t)) << "t = " << t;  // QI as the last update left it
  }
  EXPECT_NEAR(r.rows.back()[1], 10.5, 1e-9);  // 1050 J: 50 J in the step across 95 s
  fs::remove_all(r.dir);
}

// HTR_POWER (1 W in the description) changed to 3 W by an "!INITIAL" case:
// EXEC_SET's heater, defined in the execution statements, heats with 3 W in
// the case; INIT_SET's, defined in the initial statements, which run before
// the case's statements, keeps 1 W.
TEST(HeaterKitModel, AHeaterDefinedInTheExecutionStatementsTakesACasesChangeOfItsConstant) {
  const ModelRun r =
      run_model("kit_htr2", "HTR2", {{"HTR2.PAR", "$PARAMETERS\n!INITIAL\nCHANGE HTR_POWER = 3\n"}}, "_par");
  ASSERT_EQ(r.exit_status, 0) << printed(r);
  ASSERT_EQ(r.rows.size(), 42u) << printed(r);  // the base run, then the case
  const std::vector<double>& base = r.rows[20];
  const std::vector<double>& changed = r.rows[41];
  ASSERT_EQ(base[0], 200.0);
  ASSERT_EQ(changed[0], 200.0);
  EXPECT_NEAR(base[2], 1.0 * 200.0 / kCapacity, 1e-9);
  EXPECT_NEAR(base[3], 1.0 * 200.0 / kCapacity, 1e-9);
  EXPECT_NEAR(changed[2], 3.0 * 200.0 / kCapacity, 1e-9);
  EXPECT_NEAR(changed[3], 1.0 * 200.0 / kCapacity, 1e-9);
  EXPECT_EQ(changed[5], 3.0);
  EXPECT_EQ(changed[6], 1.0);
  fs::remove_all(r.dir);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
