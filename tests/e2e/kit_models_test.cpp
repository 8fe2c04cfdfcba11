// Small models built with the model kit, run as executables in a fresh folder
// (model data and analysis-case files in, printed output and results out), and
// compared with their closed forms.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tna::testing {
namespace {

namespace fs = std::filesystem;

struct ModelRun {
  int exit_status = -1;
  fs::path dir;
  std::vector<std::vector<double>> rows;  // time, T1, T2, ..., QI of node 1
};

// Runs model `name` (stem `stem`) in a fresh folder holding its data files.
ModelRun run_model(const std::string& name, const std::string& stem) {
  ModelRun r;
  const fs::path built = fs::path(TNA_KIT_MODELS_DIR) / name;
  r.dir = fs::temp_directory_path() / ("tna_e2e_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(r.dir);
  fs::create_directories(r.dir);
  fs::copy_file(built / (stem + ".MDB"), r.dir / (stem + ".MDB"));
  fs::copy_file(built / (stem + ".acd"), r.dir / (stem + ".acd"));
  const std::string command = "cd '" + r.dir.string() + "' && '" + (built / name).string() + "' > PRINT.TXT 2>&1";
  const int status = std::system(command.c_str());
  r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(r.dir / "RESULTS.TXT");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::vector<double> row;
    double x = 0;
    while (s >> x) row.push_back(x);
    r.rows.push_back(row);
  }
  return r;
}

std::string printed(const ModelRun& r) {
  std::ifstream in(r.dir / "PRINT.TXT");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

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
