// The example model VORN_SAT_ACASE01: sizes of the reference model, powered
// panel positions, plausible physics, and the file the build produces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/tools/mdb_writer/mdb_test_support.hpp"
#include "tools/mdb_writer/description_json.hpp"
#include "tools/mdb_writer/mdb_writer.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {

using namespace ::tna::mdb;  // NOLINT(google-build-using-namespace)
namespace {

// Path of the committed description. Every test loads it, and DescriptionMatchesItsGenerator also
// compares the generator's fresh output against it byte for byte.
const std::string kDescription = std::string(TNA_SOURCE_DIR) + "/model/vorn_sat/vorn_sat.json";

// The function-local static loads the description on the first call only. Every later test in the
// process shares that one object through a const reference, so no test can alter what another
// sees.
const ModelDescription& example() {
  static const ModelDescription d = load_description(kDescription);
  return d;
}

// Opens in binary mode so the bytes come back untranslated, which the byte-for-byte comparisons
// below rely on.
std::string whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

TEST(ExampleModel, EntryValuesAreThoseOfTheReferenceModel) {
  const ModelDescription& d = example();
  // gtest evaluates the streamed message only when the assertion fails. So front() is called only
  // when validate has returned at least one message.
  ASSERT_TRUE(validate(d).empty()) << validate(d).front();
  EXPECT_EQ(d.model_name, "VORN_SAT_ACASE01");
  const EntrySizes e = compute_entry_sizes(d);
  // The whole array is compared at once, so a change to any derived size fails here. Position 0 is
  // the 130 nodes checked below. Positions 1 and 3 are the linear and radiative conductor counts
  // (see the fluid test), matching the 156 and 1401 entries of lists 14 and 15 in the built file.
  const Flags expected = {130, 156, 0,    1401, 0, 1,   1,       0, 0, 0, 2, 0, 49, 25, 16, 2, 92, 0,    0, 0, 0,
                          0,   0,   7030, 2,    1, 133, 1003377, 1, 0, 0, 0, 0, 0,  22, 1,  0, 0,  2802, 0, 0};
  EXPECT_EQ(e.flags, expected);
  EXPECT_EQ(e.sprsiz, (std::array<std::int32_t, 5>{1, 3, 0, 0, 0}));
  EXPECT_TRUE(e.sprnod.empty());
  EXPECT_TRUE(d.main.children.empty());
  EXPECT_EQ(d.main.real_constants.size(), 1u);
  EXPECT_EQ(d.main.integer_constants.size(), 1u);  // MAX_ORBITS, the cycle limit
  EXPECT_TRUE(d.node_copy_groups.empty());
  EXPECT_TRUE(d.main.arrays.empty());
}

TEST(ExampleModel, EquipmentPanelsCarryTheInitialBlockPowers) {
  const std::vector<ThermalNode>& nodes = example().main.nodes;
  // Position p (1..130) is nodes[p - 1]. The last position is deep space, which
  // PhysicallyPlausibleNetwork checks.
  ASSERT_EQ(nodes.size(), 130u);
  // Positions missing from this map must have a QI of exactly 0.0.
  std::map<int, double> qi;
  for (int p = 25; p <= 28; ++p) qi[p] = 3.90625;
  for (int p = 29; p <= 32; ++p) qi[p] = 2.34375;
  for (int p = 33; p <= 36; ++p) qi[p] = 3.125;
  for (int p = 37; p <= 40; ++p) qi[p] = 2.34375;
  for (int p = 41; p <= 44; ++p) qi[p] = 3.125;
  for (int p = 45; p <= 48; ++p) qi[p] = 3.90625;
  // On the -Y panel, 8 x 1.838235 + 16 x 2.205882 = 49.999992. That is why its total below is held
  // to 50 only within 1e-4.
  for (int p = 73; p <= 76; ++p) qi[p] = 1.838235;
  for (int p = 77; p <= 92; ++p) qi[p] = 2.205882;
  for (int p = 93; p <= 96; ++p) qi[p] = 1.838235;
  double p25_48 = 0.0, p73_96 = 0.0;
  for (int p = 1; p <= 130; ++p) {
    const ThermalNode& n = nodes[static_cast<std::size_t>(p) - 1];
    // EXPECT_EQ on doubles demands the exact literal, so the description must carry these decimals
    // unchanged.
    EXPECT_EQ(n.QI, qi.count(p) ? qi[p] : 0.0) << "position " << p;
    EXPECT_EQ(n.QA + n.QE + n.QS + n.QR, 0.0) << "position " << p;
    if (p >= 25 && p <= 48) p25_48 += n.QI;
    if (p >= 73 && p <= 96) p73_96 += n.QI;
    // Both equipment panels are 24-node panels of their own.
    if (p >= 25 && p <= 48) {
      // rfind with start 0 is a prefix test: it returns 0 only when the label begins with the
      // text.
      EXPECT_EQ(n.label.rfind("+Y PANEL", 0), 0u) << n.label;
    }
    if (p >= 73 && p <= 96) {
      EXPECT_EQ(n.label.rfind("-Y PANEL", 0), 0u) << n.label;
    }
  }
  // 8 x 3.90625 + 8 x 2.34375 + 8 x 3.125 = 31.25 + 18.75 + 25 = 75, which is exact in binary,
  // hence the 1e-9 tolerance.
  EXPECT_NEAR(p25_48, 75.0, 1e-9);
  EXPECT_NEAR(p73_96, 50.0, 1e-4);
}

TEST(ExampleModel, PhysicallyPlausibleNetwork) {
  const Submodel& m = example().main;
  // Deep space is the last node, a boundary node ('B') at 3 K.
  const ThermalNode& space = m.nodes.back();
  EXPECT_EQ(space.status, 'B');
  // T is stored in degrees Celsius, so adding 273.15 gives kelvin.
  EXPECT_NEAR(space.T + 273.15, 3.0, 1e-9);
  // i + 1 < size skips the last node, deep space, and cannot underflow when the list is empty.
  for (std::size_t i = 0; i + 1 < m.nodes.size(); ++i) {
    const ThermalNode& n = m.nodes[i];
    EXPECT_EQ(n.status, 'D') << n.label;
    EXPECT_GT(n.C, 5.0) << n.label;
    EXPECT_LT(n.C, 1.0e5) << n.label;
    EXPECT_GE(n.T, -50.0) << n.label;
    EXPECT_LE(n.T, 50.0) << n.label;
  }
  // Every external face radiates to deep space with emissivity x area; no
  // internal coupling involves deep space; every node exchanges radiation.
  std::map<std::int32_t, double> to_space;
  std::map<std::int32_t, int> degree;
  std::set<std::pair<std::int32_t, std::int32_t>> seen;
  for (const Conductor& c : m.radiative) {
    // insert().second is false when the ordered pair (n1, n2) has already been seen, so a repeated
    // coupling fails.
    EXPECT_TRUE(seen.insert({c.n1, c.n2}).second) << "two couplings " << c.n1 << "-" << c.n2;
    EXPECT_GT(c.value, 0.0);
    EXPECT_LT(c.value, 0.1);
    ++degree[c.n1];
    ++degree[c.n2];
    // Only couplings whose second end is deep space are recorded, keyed by their first node.
    if (c.n2 == space.number) to_space[c.n1] = c.value;
  }
  for (std::size_t i = 0; i + 1 < m.nodes.size(); ++i) {
    const ThermalNode& n = m.nodes[i];
    // map::operator[] yields 0 for a node that appears in no radiative coupling, so an isolated
    // node fails here.
    EXPECT_GE(degree[n.number], 1) << n.label;
    if (n.A > 0.0) {
      ASSERT_EQ(to_space.count(n.number), 1u) << n.label;
      // The tolerance is relative to EPS x A. For example, EPS 0.8 and A 0.5 expect 0.4 within
      // 2e-6.
      EXPECT_NEAR(to_space[n.number], n.EPS * n.A, 5e-6 * n.EPS * n.A) << n.label;
    } else {
      EXPECT_EQ(to_space.count(n.number), 0u) << n.label;
    }
  }
  // The same set is reused for the linear conductors, so it is emptied first.
  seen.clear();
  for (const Conductor& c : m.linear) {
    EXPECT_TRUE(seen.insert({c.n1, c.n2}).second) << "two conductors " << c.n1 << "-" << c.n2;
    EXPECT_GT(c.value, 1e-4);
    EXPECT_LT(c.value, 10.0);
    EXPECT_NE(c.n2, space.number) << "deep space is coupled by radiation only";
  }
}

TEST(ExampleModel, ControlConstantsAThermalEngineerWouldSet) {
  const ModelDescription& d = example();
  // A missing constant records a failure and returns 0.0, so the comparisons that follow still run
  // and report.
  auto value = [&](const char* name) {
    const auto it = d.control_constants.find(name);
    EXPECT_TRUE(it != d.control_constants.end() && it->second.defined) << name;
    return it == d.control_constants.end() ? 0.0 : it->second.value;
  };
  // Exact equality: the description must store precisely these values.
  EXPECT_EQ(value("TABS"), 273.15);
  EXPECT_EQ(value("STEFAN"), 5.6704e-8);
  EXPECT_GT(value("LENGTH"), 0.0);
  EXPECT_GE(value("WIDTH"), 80.0);
  EXPECT_GT(value("DTMIN"), 0.0);
  EXPECT_GT(value("DTMAX"), value("DTMIN"));
  EXPECT_GT(value("DTPMAX"), 0.0);
  EXPECT_GT(value("DTROCA"), 0.0);
  EXPECT_GT(value("ARITH"), 0.0);
  EXPECT_GT(value("DAMPT"), 0.0);
  EXPECT_LE(value("DAMPT"), 1.0);
  EXPECT_EQ(value("TIMEO"), 0.0);
  EXPECT_EQ(value("MLEVEL"), 1.0);
}

// The file the build writes is exactly what the library writes from the
// committed description, and holds its values where the loader reads them.
TEST(ExampleModel, TheBuiltFile) {
  const std::string built = std::string(TNA_BINARY_DIR) + "/model/VORN_SAT.MDB";
  // This check runs only when the build has produced the model file; otherwise the test is skipped
  // rather than failed.
  if (!std::filesystem::exists(built)) GTEST_SKIP() << built << " is not built";
  TempDir dir;
  const std::string path = dir.file("VORN_SAT.MDB");
  // The library writes the same description to a temporary file, and the two files must match byte
  // for byte.
  write_model_file(example(), path);
  EXPECT_EQ(whole_file(built), whole_file(path));

  const ParsedFile pf = parse_file(built);
  // The model name is padded with blanks to 24 characters.
  EXPECT_EQ(text(pf.header, 0, 24), "VORN_SAT_ACASE01        ");
  // Word 69 of the header holds the format version; the faults tests set the same word.
  EXPECT_EQ(i32_at(pf.header, 69), kFormatVersion);
  ASSERT_EQ(pf.blocks.size(), 1u);
  const ParsedBlock& b = pf.blocks[0];
  EXPECT_EQ(list_ints(b, 1).size(), 130u);
  const std::vector<double> qi = list_reals(b, 6);
  // Index 24 is position 25, whose QI of 3.90625 is set in
  // EquipmentPanelsCarryTheInitialBlockPowers. Indices 72 and 76 are positions 73 and 77.
  EXPECT_EQ(qi[24], 3.90625);
  EXPECT_EQ(qi[72], 1.838235);
  EXPECT_EQ(qi[76], 2.205882);
  EXPECT_EQ(list_reals(b, 14).size(), 156u);
  EXPECT_EQ(list_reals(b, 15).size(), 1401u);
  EXPECT_EQ(list_ints(b, 69).size(), 2u * 156u);
  EXPECT_EQ(list_ints(b, 70).size(), 2u * 1401u);
  EXPECT_EQ(list_ints(b, 35), (std::vector<std::int32_t>{4, 0, 0, 0}));
  const std::vector<double> cc = list_reals(b, 68);
  ASSERT_EQ(cc.size(), 76u);
  EXPECT_EQ(cc[2 + 25 + 19], 273.15);     // TABS
  EXPECT_EQ(cc[2 + 25 + 14], 5.6704e-8);  // STEFAN
  EXPECT_EQ(cc[2 + 5], 60.0);             // LENGTH

  // The generated sizes header must contain the start of the flags array and the padded model
  // name.
  const std::string header = whole_file(std::string(TNA_BINARY_DIR) + "/model/vorn_sat_sizes.hpp");
  EXPECT_NE(header.find("130, 156, 0, 1401, 0, 1, 1, 0,"), std::string::npos) << header;
  EXPECT_NE(header.find("\"VORN_SAT_ACASE01        \""), std::string::npos);
}

// The committed description and analysis-case description are the
// generator's output.
TEST(ExampleModel, DescriptionMatchesItsGenerator) {
  // Probes for python3 first, so a machine without it skips the test instead of failing on the
  // command.
  if (std::system("python3 -c pass > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not available";
  TempDir dir;
  const std::string out = dir.file("vorn_sat.json");
  const std::string acd_out = dir.file("acase01.acd.json");
  const std::string cmd =
      "python3 '" + std::string(TNA_SOURCE_DIR) + "/model/vorn_sat/make_vorn_sat.py' '" + out + "' '" + acd_out + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_EQ(whole_file(out), whole_file(kDescription)) << "regenerate model/vorn_sat/vorn_sat.json with make_vorn_sat.py";
  EXPECT_EQ(whole_file(acd_out), whole_file(std::string(TNA_SOURCE_DIR) + "/model/vorn_sat/acase01.acd.json"))
      << "regenerate model/vorn_sat/acase01.acd.json with make_vorn_sat.py";
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
