// The example's analysis-case file VORN_SAT_ACASE01.acd (built from
// model/vorn_sat/acase01.acd.json) on the loaded example model: the static
// heater and battery loads, and the orbital loads at output times of a cyclic
// analysis equal to values interpolated by hand from the committed JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "heaters_acd/acddyu.hpp"
#include "tests/heaters_acd/acds_test_support.hpp"
#include "tools/mdb_writer/description_json.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

const std::string kModelJson = std::string(TNA_SOURCE_DIR) + "/model/vorn_sat/vorn_sat.json";
const std::string kAcdJson = std::string(TNA_SOURCE_DIR) + "/model/vorn_sat/acase01.acd.json";
const std::string kBuiltAcd = std::string(TNA_BINARY_DIR) + "/model/VORN_SAT_ACASE01.acd";

// One quantity of the JSON: node numbers and rows.
struct Table {
  std::vector<std::int32_t> nodes;
  std::vector<std::vector<double>> rows;
};

class AcdsExample : public AcdsFixture {
 protected:
  void SetUp() override {
    AcdsFixture::SetUp();
    if (!std::filesystem::exists(kBuiltAcd)) GTEST_SKIP() << kBuiltAcd << " is not built";
    ASSERT_EQ(load_model(mdb::load_description(kModelJson)), 0);
    std::filesystem::copy_file(kBuiltAcd, dir() / "VORN_SAT_ACASE01.acd");
    std::ifstream in(kAcdJson);
    json_ = nlohmann::json::parse(in);
    text_assign(cc_text(GLOC.SOLVER), "FWDBCK");
  }
  Table table(const char* key) const {
    const auto& q = json_["model"]["timeDependent"][key];
    return {q["nodes"].get<std::vector<std::int32_t>>(), q["values"].get<std::vector<std::vector<double>>>()};
  }
  std::vector<double> times() const { return json_["model"]["mission"]["times"].get<std::vector<double>>(); }
  double period() const { return json_["model"]["mission"]["period"].get<double>(); }

  nlohmann::json json_;
};

TEST_F(AcdsExample, StaticLoadsAreTheTankHeaterAndTheBatteryDissipation) {
  std::vector<double> internal(gar_thermalnodeheatsourcesinternal.size() + 1);
  for (std::int64_t i = 1; i < static_cast<std::int64_t>(internal.size()); ++i) {
    internal[static_cast<std::size_t>(i)] = gar_thermalnodeheatsourcesinternal(i);
  }
  ASSERT_EQ(open("VORN_SAT_ACASE01"), -1);
  acds_staticload();
  const AcdsModelNode* root = acds_main_model();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->analysisCaseType, 2);
  EXPECT_EQ(root->period, 6050.2473);
  const auto st = json_["model"]["static"];
  const auto nodes = st["nodes"].get<std::vector<std::int32_t>>();
  const auto remainder = st["remainder"].get<std::vector<double>>();
  ASSERT_EQ(nodes, (std::vector<std::int32_t>{801, 802}));
  EXPECT_EQ(gar_thermalnodeheatsourcesother(node_index(1, 801)), remainder[0]);
  EXPECT_EQ(gar_thermalnodeheatsourcesother(node_index(1, 802)), remainder[1]);
  EXPECT_GT(remainder[0], 0.0);
  EXPECT_GT(remainder[1], 0.0);
  // The equipment's dissipation stays that of the model data.
  for (std::int64_t i = 1; i < static_cast<std::int64_t>(internal.size()); ++i) {
    EXPECT_EQ(gar_thermalnodeheatsourcesinternal(i), internal[static_cast<std::size_t>(i)]) << i;
  }
}

TEST_F(AcdsExample, OrbitalLoadsAtTheOutputTimesOfACyclicAnalysis) {
  ASSERT_EQ(open("VORN_SAT_ACASE01"), -1);
  acds_staticload();
  const std::vector<double> t = times();
  const double p = period();
  ASSERT_EQ(t.front(), 0.0);
  ASSERT_EQ(t.back(), p);
  const std::map<std::string, Vec<double>> sources = {{"albedo", gar_thermalnodeheatsourcesalbedo.vec()},
                                                      {"planet", gar_thermalnodeheatsourcesplanet.vec()},
                                                      {"solar", gar_thermalnodeheatsourcessolar.vec()}};
  // Output every 300 s over the tenth orbit of a cyclic analysis, and the
  // shadow edges themselves.
  std::vector<double> outputs;
  for (double s = 0.0; s <= p; s += 300.0) outputs.push_back(9.0 * p + s);
  for (const double edge : {t[13], t[14]}) outputs.push_back(9.0 * p + edge);
  for (const double timem : outputs) {
    GLOR.TIMEM = timem;
    ASSERT_EQ(run_end_status([] { ACDDYU(); }), -1);
    // By hand: the time within the orbit, its interval and fraction.
    double te = timem > p ? std::fmod(timem, p) : timem;
    std::size_t j = 1;
    while (j + 1 < t.size() && t[j] < te) ++j;
    const double f = te <= t[0] ? 0.0 : (te - t[j - 1]) / (t[j] - t[j - 1]);
    for (const auto& [key, q] : sources) {
      const Table tab = table(key.c_str());
      for (std::size_t k = 0; k < tab.nodes.size(); ++k) {
        const double lo = tab.rows[j - 1][k];
        const double hi = tab.rows[j][k];
        EXPECT_NEAR(q(node_index(1, tab.nodes[k])), lo + (hi - lo) * f, 1e-12 * (1.0 + std::fabs(hi)))
            << key << " node " << tab.nodes[k] << " at " << timem;
      }
    }
  }
  // Orbit midnight lies in the eclipse: no sun on any face.
  GLOR.TIMEM = 9.5 * p;
  ACDDYU();
  for (std::int64_t i = 1; i <= gar_thermalnodeheatsourcessolar.size(); ++i) {
    EXPECT_EQ(gar_thermalnodeheatsourcessolar(i), 0.0) << i;
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
