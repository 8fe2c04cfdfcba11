// The example model VORN_SAT_ACASE01 run end to end as a user runs it: its
// executable in a fresh folder with its model data and orbital analysis-case
// files. The temperatures of the final orbit are compared with the example
// generator's own independent integration (model/vorn_sat/orbit_check.py, a
// BDF2 integration of the same network, committed as orbit_temperatures.json).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/tmd_results.hpp"
#include "tests/support/test_folder.hpp"
#include "tests/support/text_files.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

const fs::path kExampleBuilt = TNA_EXAMPLE_DIR;
const fs::path kExampleSource = TNA_SOURCE_DIR;

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The case title a per-case base name carries ("VORN_SAT_PAR0001_RAD-80":
// "RAD 80").
std::string text_after_title(const std::string& base) {
  std::string t = base.substr(base.find('_', 9) + 1);
  for (char& c : t) {
    if (c == '-') c = ' ';
  }
  return t;
}

class ExampleRun : public TestFolder {
 protected:
  ExampleRun() : TestFolder("tna_example_") {}

  void copy_data(bool mdb = true, bool acd = true) {
    if (mdb) fs::copy_file(kExampleBuilt / "VORN_SAT.MDB", dir_ / "VORN_SAT.MDB");
    if (acd) fs::copy_file(kExampleBuilt / "VORN_SAT_ACASE01.acd", dir_ / "VORN_SAT_ACASE01.acd");
  }
  // Runs the executable; its exit status.
  int run() {
    const std::string command =
        "cd '" + dir_.string() + "' && '" + (kExampleBuilt / "VORN_SAT").string() + "' > PRINT.TXT 2> ERRORS.TXT";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string printed() const { return read_text(dir_ / "PRINT.TXT"); }
};

TEST_F(ExampleRun, TheOrbitConvergesAndMatchesTheIndependentIntegration) {
  copy_data();
  ASSERT_EQ(run(), 0) << printed() << read_text(dir_ / "ERRORS.TXT");
  const std::string out = printed();

  // Cyclic analysis: at most 10 cycles, converged; then the final transient's
  // eleven nodal tables (one page each) of all 130 nodes.
  const int cycles = count(out, "SOLCYC cycle number:");
  EXPECT_GE(cycles, 1);
  EXPECT_LE(cycles, 10);
  EXPECT_EQ(count(out, "Failed to converge"), 0);
  EXPECT_EQ(count(out, "TABLE OUTPUT WITH ZENTS = 'L,T,QS,QE,QA,QI,C'"), 11);
  EXPECT_GE(count(out, "\n1"), 11);  // a new page per table
  EXPECT_EQ(count(out, "+X MLI R1C1"), 11);
  EXPECT_EQ(count(out, "FATAL"), 0);

  // Files: monitor closed with its EXIT line, trace file, no scratch or state file.
  const std::string monitor = read_text(dir_ / "VORN_SAT.MON");
  ASSERT_FALSE(monitor.empty());
  EXPECT_NE(monitor.rfind("EXIT"), std::string::npos);
  EXPECT_EQ(monitor.substr(monitor.size() - 5), "EXIT\n");
  EXPECT_TRUE(fs::exists(dir_ / "VORN_SAT.TRA"));
  EXPECT_FALSE(fs::exists(dir_ / "VORN_SAT.DMP"));
  EXPECT_FALSE(fs::exists(dir_ / "VORN_SAT.COM"));

  // Results: one slice per output time, against the independent integration.
  const TmdResults r = read_tmd_results(dir_ / "VORN_SAT_ACASE01.TMD");
  ASSERT_EQ(r.times.size(), 11u);
  ASSERT_EQ(r.nodes.size(), 130u);
  const nlohmann::json ref =
      nlohmann::json::parse(read_text(kExampleSource / "model/vorn_sat/orbit_temperatures.json"))["final_orbit_outputs"];
  for (std::size_t t = 0; t < r.times.size(); ++t) EXPECT_NEAR(r.times[t], ref["times"][t].get<double>(), 1e-5);
  double worst = 0.0;
  for (std::size_t n = 0; n < r.nodes.size(); ++n) {
    const auto& want = ref["temperatures"][std::to_string(r.nodes[n])];
    for (std::size_t t = 0; t < r.times.size(); ++t) {
      const double d = std::abs(r.temperatures[t][n] - want[t].get<double>());
      worst = std::max(worst, d);
      EXPECT_LT(d, 0.05) << "node " << r.nodes[n] << " at t = " << r.times[t];
    }
  }
  std::printf("largest difference to the independent integration: %.4f K\n", worst);

  // The design ranges over the final orbit.
  struct Range {
    std::int32_t first, last;
    double low, high;
  };
  for (const Range& g :
       {Range{201, 224, -20, 50}, Range{401, 424, -20, 50}, Range{801, 801, 5, 40}, Range{802, 802, 0, 30}}) {
    for (std::size_t n = 0; n < r.nodes.size(); ++n) {
      if (r.nodes[n] < g.first || r.nodes[n] > g.last) continue;
      for (std::size_t t = 0; t < r.times.size(); ++t) {
        EXPECT_GE(r.temperatures[t][n], g.low) << "node " << r.nodes[n];
        EXPECT_LE(r.temperatures[t][n], g.high) << "node " << r.nodes[n];
      }
    }
  }

  // The results file's layout, through the independent checker (h5py).
  if (std::system("/usr/bin/python3 -c 'import h5py' > /dev/null 2>&1") == 0) {
    const std::string command = "/usr/bin/python3 '" + (kExampleSource / "tests/output/tmd_layout_check.py").string() + "' '" +
                                (dir_ / "VORN_SAT_ACASE01.TMD").string() + "' 11 > '" + (dir_ / "CHECK.TXT").string() +
                                "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << read_text(dir_ / "CHECK.TXT");
  } else {
    std::printf("NOTICE: python3-h5py is not installed; the layout checker was skipped\n");
  }
}

// The example's parameter cases (model/vorn_sat/VORN_SAT.PAR) as
// scripts/example.sh --cases runs them: every case converges, its final orbit
// agrees with the independent integration run on the same schedule, its tank
// lies near the independent periodic state, and every run writes its files.
TEST_F(ExampleRun, TheParameterCasesConvergeAndMatchTheIndependentIntegration) {
  copy_data();
  fs::copy_file(kExampleSource / "model/vorn_sat/VORN_SAT.PAR", dir_ / "VORN_SAT.PAR");
  ASSERT_EQ(run(), 0) << printed() << read_text(dir_ / "ERRORS.TXT");
  const std::string out = printed();
  EXPECT_EQ(count(out, "Failed to converge"), 0);
  EXPECT_EQ(count(out, "FAILURE"), 0);
  const nlohmann::json runs =
      nlohmann::json::parse(read_text(kExampleSource / "model/vorn_sat/orbit_temperatures.json"))["runs"];
  ASSERT_EQ(runs.size(), 5u);
  const std::vector<std::string> bases = {"VORN_SAT_PAR0000_ORIGINAL", "VORN_SAT_PAR0001_RAD-80",
                                          "VORN_SAT_PAR0002_RAD-120", "VORN_SAT_PAR0003_TANK-HEATER-OFF",
                                          "VORN_SAT_PAR0004_TANK-HEATER-OFF-+11"};
  // Cycles per run, from the cyclic reports between the case banners.
  std::vector<int> cycles(5, 0);
  for (std::size_t c = 0, at = 0; at < out.size(); ++at) {
    if (out.compare(at, 22, " # Parameter Case No.:") == 0) c = std::stoul(out.substr(at + 22, 6));
    if (out.compare(at, 20, "SOLCYC cycle number:") == 0 && c < cycles.size()) ++cycles[c];
  }
  std::vector<TmdResults> results;
  for (std::size_t c = 0; c < bases.size(); ++c) {
    SCOPED_TRACE(bases[c]);
    const nlohmann::json& ref = runs[c];
    EXPECT_EQ(ref["title"].get<std::string>(), c == 0 ? "ORIGINAL" : text_after_title(bases[c]));
    EXPECT_TRUE(ref["converged"].get<bool>());
    EXPECT_LT(cycles[c], ref["orbit_limit"].get<int>());
    EXPECT_NEAR(cycles[c], ref["orbits"].get<int>(), 2);
    if (c > 0) {
      EXPECT_NE(out.find(" # Parameter Case No.: " + std::string(5 - std::to_string(c).size(), ' ') +
                         std::to_string(c) + "            #"),
                std::string::npos);
    }
    EXPECT_TRUE(fs::exists(dir_ / (bases[c] + ".GFF")));
    const TmdResults r = read_tmd_results(dir_ / (bases[c] + ".TMD"));
    ASSERT_EQ(r.times.size(), 11u);
    ASSERT_EQ(r.nodes.size(), 130u);
    const nlohmann::json& want = ref["final_orbit_outputs"];
    double worst = 0.0;
    for (std::size_t n = 0; n < r.nodes.size(); ++n) {
      for (std::size_t t = 0; t < r.times.size(); ++t) {
        const double d =
            std::abs(r.temperatures[t][n] - want["temperatures"][std::to_string(r.nodes[n])][t].get<double>());
        worst = std::max(worst, d);
        EXPECT_LT(d, 0.05) << "node " << r.nodes[n] << " at t = " << r.times[t];
      }
    }
    const std::size_t tank = static_cast<std::size_t>(std::find(r.nodes.begin(), r.nodes.end(), 801) - r.nodes.begin());
    ASSERT_LT(tank, r.nodes.size());
    EXPECT_NEAR(r.temperatures[10][tank], ref["periodic_tank_C"].get<double>(), 0.3);
    std::printf("%-36s %3d orbits, tank %.3f degC (periodic %.3f); largest difference to the integration %.4f K\n",
                bases[c].c_str(), cycles[c], r.temperatures[10][tank], ref["periodic_tank_C"].get<double>(), worst);
    results.push_back(r);
  }
  // The continuation of the converged heater-off case: the same orbit again.
  EXPECT_LE(cycles[4], 2);
  for (std::size_t n = 0; n < results[4].nodes.size(); ++n)
    for (std::size_t t = 0; t < 11; ++t)
      EXPECT_NEAR(results[4].temperatures[t][n], results[3].temperatures[t][n], 0.05);

  // The CSV file: one head block, 11 rows per run.
  std::istringstream csv(read_text(dir_ / "VORN_SAT_PAR.csv"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(csv, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u + 5u * 11u);
  EXPECT_EQ(lines[2], "Parameter case number,Parameter case name,Time,T201,T401,T801,T802,QR801,\"GR(201,999)\"");
  EXPECT_EQ(lines[3].substr(0, 22), "0,ORIGINAL, 0.0000E+00");
  EXPECT_EQ(lines[3 + 3 * 11].substr(0, 29), "3,TANK HEATER OFF, 0.0000E+00");
  EXPECT_NE(lines[3 + 3 * 11].find(", 0.000000E+00,"), std::string::npos);  // QR801 off

  // The echoed statements, and the output block's own results file of every run.
  EXPECT_NE(out.find("\n SCALE   GR('#201-224',999)*0.8\n"), std::string::npos);
  EXPECT_NE(out.find("\n CHANGE  QR801=0\n"), std::string::npos);
  EXPECT_EQ(count(out, "\n CHANGE  MAX_ORBITS=150\n"), 4);
  for (const char* file : {"VORN_SAT_ACASE01.TMD", "VORN_SAT_ACASE01.TMD5"}) EXPECT_TRUE(fs::exists(dir_ / file));
  EXPECT_FALSE(fs::exists(dir_ / "VORN_SAT_ACASE01.TMD6"));

  // The per-case results files through the independent layout checker.
  if (std::system("/usr/bin/python3 -c 'import h5py' > /dev/null 2>&1") == 0) {
    for (std::size_t c = 0; c < bases.size(); ++c) {
      const std::string command = "/usr/bin/python3 '" + (kExampleSource / "tests/output/tmd_layout_check.py").string() +
                                  "' '" + (dir_ / (bases[c] + ".TMD")).string() + "' 11 > '" +
                                  (dir_ / "CHECK.TXT").string() + "' 2>&1";
      EXPECT_EQ(std::system(command.c_str()), 0) << bases[c] << read_text(dir_ / "CHECK.TXT");
      const std::string dump = "h5dump -a /AnalysisSet1/DataGroup1/Description '" +
                               (dir_ / (bases[c] + ".TMD")).string() + "' > '" + (dir_ / "DUMP.TXT").string() + "'";
      EXPECT_EQ(std::system(dump.c_str()), 0);
      EXPECT_NE(read_text(dir_ / "DUMP.TXT").find("\"Parameter case " + std::to_string(c) + " "), std::string::npos)
          << read_text(dir_ / "DUMP.TXT");
    }
  } else {
    std::printf("NOTICE: python3-h5py is not installed; the layout checker was skipped\n");
  }
}

TEST_F(ExampleRun, RunsThatCannotGoOnEndWithStatusOne) {
  struct Case {
    const char* what;
    bool mdb, acd, kill, foreign;
    const char* expected;
  };
  const Case cases[] = {
      {"no model data file", false, true, false, false, "*** PROGRAM FAILS TO FIND OR LOAD FROM DATABASE ***"},
      {"no analysis-case file", true, false, false, false, "Cannot open ACD file"},
      {"a termination request", true, true, true, false, ""},
      {"another model's data file", false, true, false, true, "FATAL ERROR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    copy_data(c.mdb, c.acd);
    if (c.kill) std::ofstream(dir_ / "VORN_SAT.kill") << "\n";
    if (c.foreign) {
      // A model data file written for another model under this model's stem.
      fs::copy_file(fs::path(TNA_KIT_MODELS_DIR) / "kit_cool1" / "COOL1.MDB", dir_ / "VORN_SAT.MDB");
    }
    EXPECT_EQ(run(), 1);
    const std::string out = printed();
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir_ / "VORN_SAT.DMP"));
    if (c.kill) {
      const std::string monitor = read_text(dir_ / "VORN_SAT.MON");
      EXPECT_NE(monitor.find("EXIT"), std::string::npos) << monitor;
    }
  }
}

// The example's network with an energy account kept by its second variables
// block over the final orbit: absorbed and dissipated heat = heat radiated to
// deep space + change of stored energy, within 0.1 % of the heat taken in
// (the imbalance is 4e-5). A lost heat source shows: with the tank heater's
// and the battery's 5 W of QR left out of the account the imbalance is
// -0.74 % and the test fails (checked once by hand).
TEST_F(ExampleRun, TheFinalOrbitsEnergyBalanceCloses) {
  const fs::path built = fs::path(TNA_KIT_MODELS_DIR) / "kit_vorn_sat_balance";
  fs::copy_file(built / "VORN_SAT.MDB", dir_ / "VORN_SAT.MDB");
  fs::copy_file(built / "VORN_SAT_ACASE01.acd", dir_ / "VORN_SAT_ACASE01.acd");
  const std::string command =
      "cd '" + dir_.string() + "' && '" + (built / "kit_vorn_sat_balance").string() + "' > PRINT.TXT 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << printed();
  std::istringstream lines(read_text(dir_ / "BALANCE.TXT"));
  double t = 0, absorbed = 0, radiated = 0, stored = 0;
  int rows = 0;
  for (std::string line; std::getline(lines, line); ++rows)
    std::istringstream(line) >> t >> absorbed >> radiated >> stored;
  ASSERT_EQ(rows, 11);
  EXPECT_NEAR(t, 6050.2470703125, 1e-6);
  EXPECT_GT(absorbed, 0.0);
  EXPECT_NEAR(absorbed, radiated + stored, 0.001 * absorbed)
      << "absorbed " << absorbed << " J, radiated " << radiated << " J, stored " << stored << " J";
  std::printf("final orbit: absorbed %.1f kJ, radiated %.1f kJ, stored %.1f kJ, imbalance %.4f %%\n", absorbed / 1e3,
              radiated / 1e3, stored / 1e3, 100.0 * (absorbed - radiated - stored) / absorbed);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
