// Parameter cases end to end: the kit model COOL1 (one node of 1000 J/K at
// 100 degC cooling through 2 W/K to a boundary at 0 degC, so T = 100
// exp(-(t - t0) / 500 s) from T = 100 at t0) run with a parameter-case file in
// a fresh folder, its printed rows checked against that closed form.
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

struct CaseRun {
  int exit_status = -1;
  fs::path dir;
  std::vector<std::vector<double>> rows;  // time, T1, T2, QI of node 1
  std::string printed;
};

CaseRun run_cool1(const std::string& tag, const std::string& par) {
  CaseRun r;
  const fs::path built = fs::path(TNA_KIT_MODELS_DIR) / "kit_cool1";
  r.dir = fs::temp_directory_path() / ("tna_e2e_par_" + std::to_string(::getpid()) + "_" + tag);
  fs::remove_all(r.dir);
  fs::create_directories(r.dir);
  fs::copy_file(built / "COOL1.MDB", r.dir / "COOL1.MDB");
  fs::copy_file(built / "COOL1.acd", r.dir / "COOL1.acd");
  std::ofstream(r.dir / "COOL1.PAR") << par;
  const std::string command =
      "cd '" + r.dir.string() + "' && '" + (built / "kit_cool1").string() + "' > PRINT.TXT 2>&1";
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
  std::ifstream p(r.dir / "PRINT.TXT");
  std::ostringstream text;
  text << p.rdbuf();
  r.printed = text.str();
  return r;
}

TEST(ParameterCases, InitialCasesRestartAndFinalCasesCarryOnFromThePreviousRun) {
  const CaseRun r = run_cool1("cases",
                              "$PARAMETERS\n"
                              "!INITIAL='FROM 500'\n"
                              "CHANGE TIMEO=500\n"
                              "!FINAL='CARRIED ON'\n"
                              "CHANGE TIMEO=0\n"
                              "!INITIAL\n");
  ASSERT_EQ(r.exit_status, 0) << r.printed;
  // Base run 0..1000 (11 rows), case 1 500..1000 (6), case 2 0..1000 (11),
  // case 3 0..1000 (11).
  ASSERT_EQ(r.rows.size(), 39u) << r.printed;
  const auto check = [&r](std::size_t first, std::size_t count, double t0, double start, double t_first) {
    for (std::size_t k = first; k < first + count; ++k) {
      const double t = r.rows[k][0];
      EXPECT_NEAR(t, t_first + 100.0 * static_cast<double>(k - first), 1e-9) << "row " << k;
      EXPECT_NEAR(r.rows[k][1], start * std::exp(-(t - t0) / 500.0), 1e-3) << "row " << k << ", t = " << t;
      EXPECT_EQ(r.rows[k][2], 0.0);
    }
  };
  check(0, 11, 0.0, 100.0, 0.0);
  check(11, 6, 500.0, 100.0, 500.0);
  // Carried on from case 1's last value, 100 exp(-1), with the time set back.
  check(17, 11, 0.0, 100.0 * std::exp(-1.0), 0.0);
  // A bare "!INITIAL" repeats the base run row for row.
  for (std::size_t k = 0; k < 11; ++k) EXPECT_EQ(r.rows[28 + k], r.rows[k]) << "row " << k;

  EXPECT_NE(r.printed.find(" # Parameter Case No.:     2            #\n # Type: !FINAL"), std::string::npos);
  EXPECT_NE(r.printed.find(" # Title: CARRIED ON"), std::string::npos);
  EXPECT_NE(r.printed.find("\n CHANGE  TIMEO=500\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(r.dir / "COOL1.COM"));  // the state file goes with the run
  EXPECT_TRUE(fs::exists(r.dir / "COOL1.PAR"));
  fs::remove_all(r.dir);
}

TEST(ParameterCases, AParameterFileThatCannotBeReadEndsTheRunWithExitStatus1) {
  const CaseRun r = run_cool1("bad", "$PARAMETERS\n!INITIAL\nCHANGE TIMEO=\n!FINAL\n");
  EXPECT_EQ(r.exit_status, 1) << r.printed;
  EXPECT_EQ(r.rows.size(), 11u);  // the base run ran, the failed case did not
  EXPECT_NE(r.printed.find("Unable to interpret expression"), std::string::npos) << r.printed;
  EXPECT_NE(r.printed.find(" *** PROGRAM FAILS IN READING PARAMETERS FILE ***"), std::string::npos);
  fs::remove_all(r.dir);
}

}  // namespace
}  // namespace tna::testing
