// The example model's data file VORN_SAT.MDB, built from its description,
// loads into global arrays that equal the description.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "store/pcs_thermal.hpp"
#include "tests/store/load_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// The model description that the example data file is built from; every expected value in these
// tests is read from it.
const char* const kExampleDescription = TNA_SOURCE_DIR "/model/vorn_sat/vorn_sat.json";
// The data file comes from the build, not from this test; SetUp stops with a message if it is
// missing.
const char* const kExampleFile = TNA_BINARY_DIR "/model/VORN_SAT.MDB";

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class ExampleLoadTest : public LoadFixture {
 protected:
  // The base SetUp runs first because dir() and prepare() depend on it. A failed ASSERT here ends
  // SetUp, and gtest then skips the test body. The data file is copied into the fixture's folder
  // before prepare(desc), so the load sees it there.
  void SetUp() override {
    LoadFixture::SetUp();
    ASSERT_TRUE(std::filesystem::exists(kExampleFile)) << "the build writes " << kExampleFile;
    desc = mdb::load_description(kExampleDescription);
    std::filesystem::copy_file(kExampleFile, dir() / "VORN_SAT.MDB");
    prepare(desc);
  }
  mdb::ModelDescription desc;
};

TEST_F(ExampleLoadTest, EveryGlobalArrayEqualsTheDescription) {
  ASSERT_EQ(load(), 0) << printed();
  EXPECT_FALSE(ended);
  const mdb::Submodel& main = desc.main;
  ASSERT_EQ(main.nodes.size(), 130u);
  ASSERT_EQ(FLAGS.NumThermalNodes, 130);

  // Global arrays are indexed from 1, and position i holds the description's node i-1, in file
  // order.
  for (std::int64_t i = 1; i <= 130; ++i) {
    const mdb::ThermalNode& n = main.nodes[static_cast<std::size_t>(i - 1)];
    SCOPED_TRACE("node position " + std::to_string(i));
    EXPECT_EQ(gar_thermalnodenums(i), n.number);
    // Labels are stored blank-padded to 24 characters.
    EXPECT_EQ(std::string(gar_thermalnodelabels(i).view()), text_padded(n.label, 24));
    EXPECT_EQ(std::string(gar_thermalnodestatuses(i).view()), std::string(1, n.status));
    EXPECT_EQ(std::string(gar_thermalnodestatusescopy(i).view()), std::string(1, n.status));
    // Pairs each real node array with its description field so that one loop checks all 16 of them
    // bitwise.
    const std::tuple<GarReal*, double> reals[] = {
        {&gar_thermalnodetemps, n.T},
        {&gar_thermalnodecapacitances, n.C},
        {&gar_thermalnodeheatsourcesalbedo, n.QA},
        {&gar_thermalnodeheatsourcesplanet, n.QE},
        {&gar_thermalnodeheatsourcesinternal, n.QI},
        {&gar_thermalnodeheatsourcessolar, n.QS},
        {&gar_thermalnodeheatsourcesother, n.QR},
        {&gar_thermalnodesurfaceareas, n.A},
        {&gar_thermalnodeabsorptivities, n.ALP},
        {&gar_thermalnodeemissivities, n.EPS},
        {&gar_thermalnodeincidentfluxesalbedo, n.QAI},
        {&gar_thermalnodeincidentfluxesplanet, n.QEI},
        {&gar_thermalnodeincidentfluxessolar, n.QSI},
        {&gar_thermalnodecoordsx, n.FX},
        {&gar_thermalnodecoordsy, n.FY},
        {&gar_thermalnodecoordsz, n.FZ},
    };
    for (const auto& [array, value] : reals) EXPECT_TRUE(same_bits((*array)(i), value)) << (*array)(i) << " " << value;
  }

  // Linear and radiative conductors are checked the same way: the value and the one-character act
  // flag at each 1-based position.
  const std::tuple<const std::vector<mdb::Conductor>*, GarReal*, GarText*> kinds[] = {
      {&main.linear, &gar_linearconds, &gar_linearcondacts},
      {&main.radiative, &gar_radiativeconds, &gar_radiativecondacts}};
  for (const auto& [list, values, acts] : kinds) {
    // Stops the test on a size mismatch, before the loop indexes the list out of range.
    ASSERT_EQ(static_cast<std::int64_t>(list->size()), values->size());
    for (std::int64_t k = 1; k <= values->size(); ++k) {
      const mdb::Conductor& c = (*list)[static_cast<std::size_t>(k - 1)];
      EXPECT_TRUE(same_bits((*values)(k), c.value)) << k;
      EXPECT_EQ(std::string((*acts)(k).view()), std::string(1, c.act)) << k;
    }
  }
  EXPECT_EQ(gar_linearconds.size(), 156);
  EXPECT_EQ(gar_radiativeconds.size(), 1401);

  ASSERT_EQ(main.real_constants.size(), 1u);
  EXPECT_EQ(std::string(gar_userconstnames(1).view()), text_padded(main.real_constants[0].name, 18));
  EXPECT_TRUE(same_bits(gar_userconstvaluesreal(1), main.real_constants[0].value));

  // Control constants: what the description sets, undefined elsewhere.
  const auto names = cc_storage_order_names();
  // The names are in storage order: local integers, then global integers, then global reals. For j
  // = 1 the name is at index kNumLocalInt and the value is the first 4 bytes of GLOI.
  for (int j = 1; j <= kNumGlobalInt; ++j) {
    const std::string name(text_trimmed(names[static_cast<std::size_t>(kNumLocalInt + j - 1)]));
    std::int32_t v = 0;
    // Reads GLOI as consecutive 4-byte words. memcpy avoids type-punning the struct through a
    // pointer.
    std::memcpy(&v, reinterpret_cast<const char*>(&GLOI) + 4 * (j - 1), 4);
    const auto it = desc.control_constants.find(name);
    if (it != desc.control_constants.end() && it->second.defined) {
      EXPECT_EQ(v, static_cast<std::int32_t>(it->second.value)) << name;
    } else {
      // A constant the description leaves out or marks undefined must hold the integer undefined
      // marker.
      EXPECT_EQ(v, kUndefined) << name;
    }
  }
  for (int j = 1; j <= kNumGlobalReal; ++j) {
    const std::string name(text_trimmed(names[static_cast<std::size_t>(kNumLocalInt + kNumGlobalInt + j - 1)]));
    double v = 0;
    // Global reals are read as consecutive 8-byte words of GLOR, with the same name lookup as
    // above.
    std::memcpy(&v, reinterpret_cast<const char*>(&GLOR) + 8 * (j - 1), 8);
    const auto it = desc.control_constants.find(name);
    if (it != desc.control_constants.end() && it->second.defined) {
      EXPECT_TRUE(same_bits(v, it->second.value)) << name;
    } else {
      EXPECT_TRUE(SDUNDF(v)) << name;
    }
  }
  EXPECT_EQ(GLOR.TABS, 273.15);
  EXPECT_EQ(GLOR.STEFAN, 5.6704e-8);
  EXPECT_EQ(std::string(cc_text(GLOC.OUTIME)), text_padded("ALL", 18));
  EXPECT_EQ(PRTINF.LinesPerPage, GLOI.LENGTH);
  // LOCI(1) and LOCI(2) take NODES and NODESM from the description, or kUndefined when it has
  // none.
  EXPECT_EQ(LOCI(1), main.NODES.value_or(kUndefined));
  EXPECT_EQ(LOCI(2), main.NODESM.value_or(kUndefined));

  // Directory, names, statuses.
  const std::int32_t column1[18] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0};
  // The nonzero counts in the second column match this model: 130 nodes in word 3, 156 linear
  // conductors in word 4 and 1401 radiative conductors in word 6.
  const std::int32_t column2[18] = {0, 0, 130, 156, 0, 1401, 0, 1, 1, 0, 2, 2, 2, 0, 0, 0, 0, 0};
  for (int k = 1; k <= 18; ++k) {
    EXPECT_EQ(gar_modeldirectory(k, 1), column1[k - 1]) << "word " << k;
    EXPECT_EQ(gar_modeldirectory(k, 2), column2[k - 1]) << "word " << k;
  }
  EXPECT_EQ(std::string(gar_modelnames(1).view()), text_padded("VORN_SAT_ACASE01", 24));
  EXPECT_EQ(std::string(gar_modelstatuses(1).view()), "A");
  EXPECT_EQ(std::string(JOBINF.ModelName, 24), text_padded("VORN_SAT_ACASE01", 24));
}

TEST_F(ExampleLoadTest, StoresHaveTheirSizesAndTheDescriptionsConductors) {
  ASSERT_EQ(load(), 0) << printed();
  // The compact store holds every entry: two per conductor, two words each.
  EXPECT_EQ(gar_pcsthermal.size(), 6228);
  std::int64_t compact_words = 0;
  for (std::int64_t i = 1; i <= 130; ++i) {
    // Row 2s of the pointer table holds the entry count of section s for node i, and row 2s-1
    // holds its start (see the read loop below).
    for (int s = 1; s <= 3; ++s) compact_words += 2 * gar_pcsptrsthermal(2 * s, i);
  }
  EXPECT_EQ(compact_words, 6228);
  // The chained store: a 6-word block per node and the same entries, 7008
  // words from position 1, then zeros up to the empty node-copy list (2, 0).
  const std::int64_t last_start = gar_pcsptrsthermalold(130);
  std::int32_t section = 0, cursor = 0, conductor = 0, neighbour = 0, entries = 0;
  // Each SUNPAK call returns one entry of node 130; a returned cursor of 0 means no entry remains.
  // The do-while makes the first call before testing the cursor.
  do {
    SUNPAK(1, 130, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(), gar_pcsptrsthermalold.vec(), section, cursor,
           conductor, neighbour);
    entries += cursor != 0 ? 1 : 0;
  } while (cursor != 0);
  // Last word = start + 6-word block + 2 words per entry - 1.
  EXPECT_EQ(last_start + 6 + 2 * entries - 1, 7008);
  EXPECT_EQ(FLAGS.LenNodeCopyList, 2);
  // The node-copy list (2, 0) sits at the end of the store, and words 7009 to 7028 between it and
  // node 130's block are zero.
  EXPECT_EQ(gar_pcsthermalold(7029), 2);
  EXPECT_EQ(gar_pcsthermalold(7030), 0);
  for (std::int64_t w = 7009; w <= 7028; ++w) EXPECT_EQ(gar_pcsthermalold(w), 0) << w;

  // Each node's compact sections hold exactly the description's conductors.
  std::map<std::int32_t, std::int64_t> position;
  // Maps each node number to its 1-based position, so the expected entries use the same positions
  // as the store.
  for (std::int64_t i = 1; i <= 130; ++i) position[gar_thermalnodenums(i)] = i;
  using Entry = std::tuple<std::int64_t, int, std::int64_t, std::int32_t>;  // node, section, neighbour, conductor
  std::multiset<Entry> expected, actual;
  const std::vector<mdb::Conductor>* lists[2] = {&desc.main.linear, &desc.main.radiative};
  for (int s = 0; s < 2; ++s) {
    std::int32_t k = 0;
    for (const mdb::Conductor& c : *lists[s]) {
      ++k;
      // Each conductor appears once at each of its ends, with its 1-based index in its own list.
      // Section 1 is linear and section 2 radiative; nothing is expected in section 3.
      expected.insert({position[c.n1], s + 1, position[c.n2], k});
      expected.insert({position[c.n2], s + 1, position[c.n1], k});
    }
  }
  for (std::int64_t i = 1; i <= 130; ++i) {
    for (int s = 1; s <= 3; ++s) {
      const std::int64_t start = gar_pcsptrsthermal(2 * s - 1, i);
      for (std::int64_t e = 0; e < gar_pcsptrsthermal(2 * s, i); ++e) {
        actual.insert({i, s, gar_pcsthermal(start + 2 * e), gar_pcsthermal(start + 2 * e + 1)});
      }
    }
  }
  // A multiset keeps duplicates, so the check also catches an entry stored twice or left out.
  EXPECT_TRUE(actual == expected);
}

TEST_F(ExampleLoadTest, TheEquipmentPanelsAreThePoweredPositions) {
  ASSERT_EQ(load(), 0) << printed();
  // The initial block powers positions 25-48 (75 W) and 73-96 (50 W); the
  // description's internal sources are exactly there, with the same values.
  struct Range {
    std::int64_t first, last;
    double value;
  };
  // Worked out: +Y gives 4 × (3.90625 + 2.34375 + 3.125 + 2.34375 + 3.125 + 3.90625) = 4 × 18.75 =
  // 75, and -Y gives 8 × 1.838235 + 16 × 2.205882 = 49.999992.
  const Range block[] = {{25, 28, 3.90625}, {29, 32, 2.34375},  {33, 36, 3.125},    {37, 40, 2.34375}, {41, 44, 3.125},
                         {45, 48, 3.90625}, {73, 76, 1.838235}, {77, 92, 2.205882}, {93, 96, 1.838235}};
  std::map<std::int64_t, double> powered;
  for (const Range& r : block) {
    for (std::int64_t i = r.first; i <= r.last; ++i) powered[i] = r.value;
  }
  double plus_y = 0, minus_y = 0;
  for (std::int64_t i = 1; i <= 130; ++i) {
    const auto it = powered.find(i);
    // Every position outside the powered ranges must hold exactly 0.0.
    EXPECT_EQ(gar_thermalnodeheatsourcesinternal(i), it == powered.end() ? 0.0 : it->second) << i;
    if (i >= 25 && i <= 48) plus_y += gar_thermalnodeheatsourcesinternal(i);
    if (i >= 73 && i <= 96) minus_y += gar_thermalnodeheatsourcesinternal(i);
  }
  // The +Y values are exact binary fractions, so their sum is exactly 75. The -Y values are
  // rounded decimals, so that sum is only checked to within 1e-5.
  EXPECT_DOUBLE_EQ(plus_y, 75.0);
  EXPECT_NEAR(minus_y, 50.0, 1e-5);
  EXPECT_EQ(text_trimmed(gar_thermalnodelabels(25).view()), "+Y PANEL R1C1");
  EXPECT_EQ(text_trimmed(gar_thermalnodelabels(73).view()), "-Y PANEL R1C1");
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
