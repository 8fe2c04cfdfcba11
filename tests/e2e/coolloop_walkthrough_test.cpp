// The fluid-loop walkthrough of docs/model-kit.md, COOLLOOP, built from its
// files in docs/model-kit/ and run as a user runs it. Its steady state is
// checked against what needs none of the code under test: the pump head
// against the Hagen-Poiseuille friction of the pipes with published water
// properties (IAPWS-95 and the IAPWS 2008 viscosity at 1.5 bar), the
// temperature rise of the water in the cold plate against Q / (m cp), and the
// heat balances of the unit, the cold plate and the radiator.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/tmd_results.hpp"
#include "tests/support/text_files.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

const fs::path kWalkthrough = fs::path(TNA_SOURCE_DIR) / "docs" / "model-kit";
const fs::path kBuilt = fs::path(TNA_KIT_MODELS_DIR) / "kit_coolloop";

int exit_status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

// Liquid water at 1.5 bar (IAPWS-95; viscosity IAPWS 2008): temperature
// [degC], density [kg/m3], specific heat [J/(kg K)], viscosity [Pa s].
struct Water {
  double t, rho, cp, mu;
};
constexpr Water kWater[] = {
    {5.0, 999.991, 4204.8, 1518.10e-6},  {10.0, 999.726, 4195.0, 1305.86e-6}, {15.0, 999.125, 4188.3, 1137.54e-6},
    {20.0, 998.229, 4183.9, 1001.58e-6}, {25.0, 997.070, 4181.2, 890.02e-6},  {30.0, 995.671, 4179.7, 797.22e-6},
    {35.0, 994.055, 4179.1, 719.13e-6},  {40.0, 992.238, 4179.3, 652.73e-6},
};

// Linear in density and specific heat, in the logarithm of the viscosity.
Water water(double t) {
  const std::size_t n = std::size(kWater);
  std::size_t k = 1;
  while (k + 1 < n && kWater[k].t < t) ++k;
  const Water& a = kWater[k - 1];
  const Water& b = kWater[k];
  const double f = (t - a.t) / (b.t - a.t);
  return {t, a.rho + f * (b.rho - a.rho), a.cp + f * (b.cp - a.cp),
          std::exp(std::log(a.mu) + f * (std::log(b.mu) - std::log(a.mu)))};
}

class CoolLoop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("tna_coolloop_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const char* file : {"COOLLOOP.MDB", "COOLLOOP.acd"}) fs::copy_file(kBuilt / file, dir_ / file);
    const std::string command =
        "cd '" + dir_.string() + "' && '" + (kBuilt / "kit_coolloop").string() + "' > COOLLOOP.out 2> ERRORS.TXT";
    status_ = exit_status(std::system(command.c_str()));
    model_ = nlohmann::json::parse(read_text(kWalkthrough / "coolloop.json"));
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // The description's value of a node (thermal or fluid) or a link.
  static const nlohmann::json& node(std::int32_t number) {
    for (const char* kind : {"thermal_nodes", "fluid_nodes"})
      for (const auto& n : model_["main"][kind])
        if (n["number"] == number) return n;
    ADD_FAILURE() << "no node " << number;
    return model_;
  }
  static double conductor(const char* kind, std::int32_t a, std::int32_t b) {
    for (const auto& c : model_["main"][kind])
      if (c[0] == a && c[1] == b) return c[2];
    ADD_FAILURE() << "no conductor " << a << ", " << b;
    return 0.0;
  }

  static inline fs::path dir_;
  static inline int status_ = -1;
  static inline nlohmann::json model_;
};

TEST_F(CoolLoop, TheRunEndsNormallyWithItsOutputs) {
  ASSERT_EQ(status_, 0) << read_text(dir_ / "COOLLOOP.out") << read_text(dir_ / "ERRORS.TXT");
  EXPECT_EQ(read_text(dir_ / "ERRORS.TXT"), "");
  const std::string out = read_text(dir_ / "COOLLOOP.out");
  EXPECT_EQ(out.find("FATAL"), std::string::npos) << out;
  EXPECT_EQ(out.find("exceeded"), std::string::npos) << out;  // no limit warnings
  // One flow line per link and output time: 8 links, t = 0, 1800, ..., 43200.
  std::size_t lines = 0;
  for (std::size_t at = out.find(" LINK "); at != std::string::npos; at = out.find(" LINK ", at + 1)) ++lines;
  EXPECT_EQ(lines, 8u * 25u);
}

TEST_F(CoolLoop, TheSteadyStateMeetsThePumpHeadAndTheHeatBalances) {
  ASSERT_EQ(status_, 0);
  const fs::path tmd = dir_ / "COOLLOOP.TMD";
  const TmdResults thermal = read_tmd_results(tmd);
  const TmdResults fluid = read_tmd_results(tmd, "fluidNodes");
  const TmdLinks links = read_tmd_links(tmd);
  ASSERT_EQ(thermal.times.size(), 25u);
  ASSERT_EQ(fluid.nodes.size(), 8u);
  ASSERT_EQ(links.flows.size(), 25u);
  const std::size_t last = thermal.times.size() - 1;
  EXPECT_NEAR(thermal.times[last], 43200.0, 1e-9);
  std::map<std::int32_t, double> t, t_before;
  for (const TmdResults* r : {&thermal, &fluid}) {
    for (std::size_t k = 0; k < r->nodes.size(); ++k) {
      t[r->nodes[k]] = r->temperatures[last][k];
      t_before[r->nodes[k]] = r->temperatures[last - 1][k];
    }
  }
  // Steady: the last half hour changed nothing that matters.
  for (const auto& [number, value] : t) EXPECT_NEAR(value, t_before[number], 2e-3) << number;

  // One flow around the loop.
  ASSERT_EQ(links.flows[last].size(), 8u);
  const double m = links.flows[last][0];
  for (const double flow : links.flows[last]) EXPECT_NEAR(flow, m, 1e-9 * m);

  // The pump head against the laminar friction of the eight pipe pieces:
  // each node's length FL counts once around the loop (half in each of its
  // two links), as the Hagen-Poiseuille drop 32 mu L m / (rho A D^2).
  const double head = model_["main"]["user_constants"]["real"][0]["value"];
  double resistance = 0.0;  // Pa per kg/s
  for (const std::int32_t k : fluid.nodes) {
    const nlohmann::json& n = node(k);
    const double d = n["FD"], length = n["FL"];
    const double area = 3.14159265358979 * d * d / 4.0;
    const Water w = water(t[k]);
    resistance += 32.0 * w.mu * length / (w.rho * area * d * d);
    // Laminar everywhere, as the friction law assumes.
    EXPECT_LT(m * d / (area * w.mu), 2000.0) << k;
  }
  EXPECT_NEAR(m, head / resistance, 0.01 * m) << "flow " << m << " kg/s against the friction's " << head / resistance;

  // The water takes the unit's 150 W in the cold plate: its temperature rise
  // is Q / (m cp) with cp at the mean water temperature of the plate (the
  // library's water table gives a specific heat 0.5 % below IAPWS-95).
  const double q = node(1)["QR"];
  const double rise = t[103] - t[101];
  EXPECT_NEAR(rise, q / (m * water((t[101] + t[103]) / 2.0).cp), 0.01 * rise);

  // Heat balances at steady state: the unit into the cold plate, the cold
  // plate into the water, the water into the radiator panels, the panels to
  // deep space.
  EXPECT_NEAR(conductor("linear_conductors", 1, 2) * (t[1] - t[2]), q, 0.01);
  const double into_water = conductor("linear_conductors", 2, 102) * (t[2] - t[102]) +
                            conductor("linear_conductors", 2, 103) * (t[2] - t[103]);
  EXPECT_NEAR(into_water, q, 0.01);
  const double sigma = model_["control_constants"]["STEFAN"], tabs = model_["control_constants"]["TABS"];
  double to_panels = 0.0, to_space = 0.0;
  for (const auto& [water_node, panel] : {std::pair{105, 11}, std::pair{106, 12}, std::pair{107, 13}}) {
    to_panels += conductor("linear_conductors", panel, water_node) * (t[water_node] - t[panel]);
    to_space += sigma * conductor("radiative_conductors", panel, 99) *
                (std::pow(t[panel] + tabs, 4) - std::pow(t[99] + tabs, 4));
  }
  EXPECT_NEAR(to_panels, q, 0.01);
  EXPECT_NEAR(to_space, q, 0.05);

  // The temperatures the document describes: a unit near 40 degC, water
  // between 10 and 20 degC, panels below the water they cool.
  EXPECT_GT(t[1], 35.0);
  EXPECT_LT(t[1], 45.0);
  for (std::int32_t k = 101; k <= 108; ++k) {
    EXPECT_GT(t[k], 10.0) << k;
    EXPECT_LT(t[k], 20.0) << k;
  }
}

// The document's pattern for a parameter case: PUMP_HEAD is a user constant
// so that a case can change it, "CHANGE PUMP_HEAD=12000". Each run's flow is
// the one whose friction around the loop spends its head, found from the
// friction law of the document with published water properties at the run's
// own temperatures: Fanning f = 16 / Re below Re 2000, and above it (the
// larger head's flow reaches Re 2240 in the warm nodes) a straight line from
// 0.008 at Re 2000 to the turbulent value at Re 4000, here Colebrook-White's
// for the wall's roughness; each node's length costs 2 f FL m^2 / (FD rho
// A^2). A head read before the case's statements would leave the case at the
// base run's flow.
TEST_F(CoolLoop, AParameterCaseThatChangesThePumpHeadDrivesTheLargerHeadsFlow) {
  const fs::path dir = fs::temp_directory_path() / ("tna_coolloop_case_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* file : {"COOLLOOP.MDB", "COOLLOOP.acd"}) fs::copy_file(kBuilt / file, dir / file);
  std::ofstream(dir / "COOLLOOP.PAR") << "$PARAMETERS, CSV_ENTITIES=(PUMP_HEAD,M(101,102),T:'#101-108')\n"
                                         "!INITIAL='HEAD 12 KPA'\n"
                                         "CHANGE PUMP_HEAD=12000\n";
  const std::string command =
      "cd '" + dir.string() + "' && '" + (kBuilt / "kit_coolloop").string() + "' > COOLLOOP.out 2> ERRORS.TXT";
  ASSERT_EQ(exit_status(std::system(command.c_str())), 0) << read_text(dir / "COOLLOOP.out");
  // The larger head's flow is transitional (Re 2240): the hydraulic passes
  // converge across the friction law's bend, so nothing is on standard error.
  EXPECT_EQ(read_text(dir / "ERRORS.TXT"), "");

  // The last row of each run: case number, title, time, PUMP_HEAD, the
  // first link's flow, T101 .. T108.
  const std::vector<std::string> lines = lines_of(dir / "COOLLOOP_PAR.csv");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2],
            "Parameter case number,Parameter case name,Time,PUMP_HEAD,\"M(101,102)\",T101,T102,T103,T104,"
            "T105,T106,T107,T108");
  std::map<int, std::vector<double>> last;
  for (std::size_t k = 3; k < lines.size(); ++k) {
    std::istringstream fields(lines[k]);
    std::string field;
    std::vector<std::string> row;
    while (std::getline(fields, field, ',')) row.push_back(field);
    ASSERT_EQ(row.size(), 13u) << lines[k];
    std::vector<double> values;
    for (std::size_t f = 2; f < row.size(); ++f) values.push_back(std::stod(row[f]));
    last[std::stoi(row[0])] = values;
  }
  ASSERT_EQ(last.size(), 2u);
  // The pressure drop [Pa] of flow m around the loop at a row's temperatures.
  const auto drop = [this](const std::vector<double>& row, double m) {
    double p = 0.0;
    for (std::int32_t k = 101; k <= 108; ++k) {
      const nlohmann::json& n = node(k);
      const double d = n["FD"], length = n["FL"], roughness = n["FF"];
      const double area = 3.14159265358979 * d * d / 4.0;
      const Water w = water(row[static_cast<std::size_t>(3 + k - 101)]);
      const double re = m * d / (area * w.mu);
      double f = 16.0 / re;
      if (re >= 2000.0) {
        double darcy = 0.04;  // Colebrook-White at Re 4000, by fixed-point steps
        for (int step = 0; step < 50; ++step)
          darcy = std::pow(-2.0 * std::log10(roughness / (3.7 * d) + 2.51 / (4000.0 * std::sqrt(darcy))), -2.0);
        f = 0.008 + (re / 2000.0 - 1.0) * (darcy / 4.0 - 0.008);
      }
      p += 2.0 * f * length * m * m / (d * w.rho * area * area);
    }
    return p;
  };
  const double head = model_["main"]["user_constants"]["real"][0]["value"];
  std::map<int, double> flow;
  for (const auto& [run, h] : {std::pair{0, head}, std::pair{1, 12000.0}}) {
    SCOPED_TRACE(run);
    const std::vector<double>& row = last[run];
    EXPECT_NEAR(row[0], 43200.0, 1e-9);
    EXPECT_EQ(row[1], h);
    double low = 1e-4, high = 1e-1;  // the flow whose drop is the head, by bisection
    for (int step = 0; step < 100; ++step) (drop(row, (low + high) / 2.0) < h ? low : high) = (low + high) / 2.0;
    EXPECT_NEAR(row[2], low, 0.01 * row[2]) << "flow " << row[2] << " kg/s against the friction's " << low;
    flow[run] = row[2];
  }
  // The case's flow is not the base run's: the law above makes it 1.40
  // times as large.
  EXPECT_GT(flow[1], 1.3 * flow[0]);
  fs::remove_all(dir);
}

// The document's reader prints the fluid temperatures and the flows of the
// results file and draws them. (Python checks run in the release test run
// only.)
TEST_F(CoolLoop, TheReaderScriptPrintsAndPlotsTheLoop) {
  ASSERT_EQ(status_, 0);
  if (std::system("/usr/bin/python3 -c 'import h5py' > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3-h5py is not installed (scripts/setup.sh installs it)";
  }
  const bool plots = std::system("/usr/bin/python3 -c 'import matplotlib' > /dev/null 2>&1") == 0;
  const std::string command = "cd '" + dir_.string() + "' && /usr/bin/python3 '" +
                              (kWalkthrough / "read_results.py").string() + "' COOLLOOP.TMD" +
                              (plots ? " --plot COOLLOOP.png" : "") + " > READER.TXT 2>&1";
  ASSERT_EQ(exit_status(std::system(command.c_str())), 0) << read_text(dir_ / "READER.TXT");
  const TmdLinks links = read_tmd_links(dir_ / "COOLLOOP.TMD");
  const TmdResults fluid = read_tmd_results(dir_ / "COOLLOOP.TMD", "fluidNodes");
  std::istringstream lines(read_text(dir_ / "READER.TXT"));
  std::string line;
  std::getline(lines, line);
  EXPECT_NE(line.find("COLD PLATE OUT"), std::string::npos) << line;
  // The temperature rows: 6 thermal and 8 fluid nodes, the fluid ones last.
  for (std::size_t row = 0; row < fluid.times.size(); ++row) {
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream cells(line);
    std::vector<double> values;
    for (double v = 0; cells >> v;) values.push_back(v);
    ASSERT_EQ(values.size(), 1u + 6u + 8u) << line;
    for (std::size_t k = 0; k < 8; ++k) EXPECT_NEAR(values[7 + k], fluid.temperatures[row][k], 1e-4) << line;
  }
  // Then the flows, one column per link, named by its nodes.
  std::getline(lines, line);
  std::getline(lines, line);
  EXPECT_NE(line.find("M(101,102)"), std::string::npos) << line;
  EXPECT_NE(line.find("M(108,101)"), std::string::npos) << line;
  for (std::size_t row = 0; row < links.flows.size(); ++row) {
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream cells(line);
    std::vector<double> values;
    for (double v = 0; cells >> v;) values.push_back(v);
    ASSERT_EQ(values.size(), 1u + 8u) << line;
    for (std::size_t l = 0; l < 8; ++l)
      EXPECT_NEAR(values[1 + l], links.flows[row][l], 1e-6 * std::abs(links.flows[row][l]) + 1e-12) << line;
  }
  if (plots) {
    EXPECT_GT(fs::file_size(dir_ / "COOLLOOP.png"), 10000u);
  }
}

// The fixed-length names of a results file's attribute-name dataset, blanks
// removed at their ends; empty when the dataset cannot be read.
std::vector<std::string> attribute_names(const fs::path& file, const std::string& dataset) {
  std::vector<std::string> names;
  h5::QuietErrors quiet;
  const h5::Handle f(H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
  if (!f.ok()) return names;
  const h5::Handle d(H5Dopen2(f.get(), dataset.c_str(), H5P_DEFAULT), H5Dclose);
  if (!d.ok()) return names;
  const h5::Handle type(H5Dget_type(d.get()), H5Tclose);
  const h5::Handle space(H5Dget_space(d.get()), H5Sclose);
  const std::size_t size = H5Tget_size(type.get());
  hsize_t count = 0;
  H5Sget_simple_extent_dims(space.get(), &count, nullptr);
  std::string all(size * count, ' ');
  if (H5Dread(d.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, all.data()) < 0) return names;
  for (hsize_t k = 0; k < count; ++k) {
    std::string name = all.substr(k * size, size);
    name.erase(name.find_last_not_of(' ') + 1);
    names.push_back(name);
  }
  return names;
}

// docs/results-file.md names the fluid nodes' columns as COOLLOOP's results
// file holds them, in the file's order.
TEST_F(CoolLoop, TheResultsFileDocumentNamesTheFluidColumnsInTheFilesOrder) {
  ASSERT_EQ(status_, 0);
  const std::string document = read_text(fs::path(TNA_SOURCE_DIR) / "docs" / "results-file.md");
  const std::size_t table = document.find("The real columns of the fluid nodes");
  ASSERT_NE(table, std::string::npos);
  const std::string columns = document.substr(table, document.find("\n\n", document.find("| 0 |", table)) - table);
  const std::vector<std::string> real =
      attribute_names(dir_ / "COOLLOOP.TMD", "/AnalysisSet1/fluidNodesRealAttributes");
  ASSERT_EQ(real.size(), 21u);
  std::size_t at = 0;
  for (std::size_t k = 0; k < real.size(); ++k) {
    SCOPED_TRACE(real[k]);
    // The row of column k, or of the group of columns ("11-13") it starts
    // or continues.
    for (const char* end : {" |", "-"}) {
      const std::size_t row = columns.find("\n| " + std::to_string(k) + end, at);
      if (row != std::string::npos) at = row;
    }
    const std::size_t name = columns.find(real[k], at);
    ASSERT_NE(name, std::string::npos);
    EXPECT_EQ(columns.find('\n', at + 1), columns.find('\n', name)) << "not in the row of column " << k;
  }
  std::string strings;
  for (const std::string& name : attribute_names(dir_ / "COOLLOOP.TMD", "/AnalysisSet1/fluidNodesStringAttributes"))
    strings += (strings.empty() ? "\"" : ", \"") + name + "\"";
  EXPECT_EQ(strings, R"("Type", "Label", "Fluid_Type", "Flow_Regime", "Fluid_State_Descriptor")");
  EXPECT_NE(document.find("fluidNodesStringAttributes      [5]: " + strings), std::string::npos) << strings;
}

// docs/model-kit.md shows the walkthrough's files as they are.
TEST(CoolLoopDocument, ShowsTheFilesAsTheyAre) {
  const std::string document = read_text(fs::path(TNA_SOURCE_DIR) / "docs" / "model-kit.md");
  for (const char* file : {"coolloop.json", "coolloop.acd.json", "coolloop_blocks.cpp"}) {
    const std::string text = read_text(kWalkthrough / file);
    ASSERT_FALSE(text.empty()) << file;
    EXPECT_NE(document.find("`docs/model-kit/" + std::string(file) + "`:\n\n```"), std::string::npos) << file;
    EXPECT_NE(document.find(text), std::string::npos) << file << " differs from the document's copy";
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
