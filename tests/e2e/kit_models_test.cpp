// Small models built with the model kit, run as executables in a fresh folder
// (model data and analysis-case files in, printed output and results out), and
// compared with their closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/kit_model_run.hpp"

namespace tna::testing {
namespace {

namespace fs = std::filesystem;

TEST(KitModels, ANodeCoolingThroughALinearConductorFollowsTheExponential) {
  const ModelRun r = run_model("kit_cool1", "COOL1");
  ASSERT_EQ(r.exit_status, 0) << printed(r);
  ASSERT_EQ(r.rows.size(), 11u) << printed(r);  // t = 0, 100, ..., 1000
  for (const auto& row : r.rows) {
    const double t = row[0];
    EXPECT_NEAR(row[1], 100.0 * std::exp(-t / 500.0), 1e-3) << "t = " << t;
    EXPECT_EQ(row[2], 0.0);  // the boundary holds
  }
  EXPECT_NEAR(r.rows.back()[0], 1000.0, 1e-9);
  EXPECT_FALSE(fs::exists(r.dir / "COOL1.DMP"));
  EXPECT_TRUE(fs::exists(r.dir / "COOL1.MON"));
  fs::remove_all(r.dir);
}

TEST(KitModels, APlateRadiatingToAbsoluteZeroFollowsItsClosedForm) {
  const ModelRun r = run_model("kit_rad2", "RAD2");
  ASSERT_EQ(r.exit_status, 0) << printed(r);
  ASSERT_EQ(r.rows.size(), 11u) << printed(r);
  const double sigma = 5.6704e-08, gr = 0.5, c = 500.0, tabs = 273.15;
  const double t0 = 126.85 + tabs;
  for (const auto& row : r.rows) {
    const double t = row[0];
    const double exact = std::pow(std::pow(t0, -3.0) + 3.0 * sigma * gr * t / c, -1.0 / 3.0);
    EXPECT_NEAR(row[1] + tabs, exact, 1e-3) << "t = " << t;
  }
  fs::remove_all(r.dir);
}

TEST(KitModels, AThermostatHeaterKeepsThePlateBetweenItsSetPoints) {
  const ModelRun r = run_model("kit_heat1", "HEAT1");
  ASSERT_EQ(r.exit_status, 0) << printed(r);
  ASSERT_GT(r.rows.size(), 100u) << printed(r);
  int switches = 0;
  double low = 1e300, high = -1e300;
  bool cycling = false;
  for (std::size_t k = 1; k < r.rows.size(); ++k) {
    const double q = r.rows[k].back(), q_before = r.rows[k - 1].back();
    EXPECT_TRUE(q == 0.0 || q == 100.0) << q;
    if (q != q_before) ++switches;
    if (switches >= 1) cycling = true;
    if (cycling) {
      low = std::fmin(low, r.rows[k][1]);
      high = std::fmax(high, r.rows[k][1]);
    }
  }
  // Heating at about (100 - 42) / 2000 K/s and cooling at 42 / 2000 K/s:
  // a cycle takes about 500 s, so 40000 s hold many; the set points are met
  // within the last step's change (at most 5 s at 0.03 K/s).
  EXPECT_GE(switches, 20);
  EXPECT_GT(low, 19.0 - 0.2);
  EXPECT_LT(high, 25.0 + 0.2);
  EXPECT_LT(low, 19.5);
  EXPECT_GT(high, 24.5);
  fs::remove_all(r.dir);
}

}  // namespace
}  // namespace tna::testing
