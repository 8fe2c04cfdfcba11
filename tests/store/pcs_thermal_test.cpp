// Thermal conductor store: exact layouts of hand-worked models, relocation into
// global numbering, the compact store, the iterators and the builders' refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "store/pcs_thermal.hpp"
#include "tests/frame/frame_fixture.hpp"
#include "tests/support/test_model.hpp"

namespace tna::testing {
namespace {

using Words = std::vector<std::int32_t>;

Words words_of(Vec<std::int32_t> v) { return Words(v.begin(), v.end()); }

// The text of the message frames in printed output, lines joined by blanks.
std::string frame_text(const std::string& printed) {
  std::string out;
  for (const std::string& line : split_lines(printed)) {
    if (line.size() <= 27 || line[0] != '@') continue;
    std::string part = line.substr(27);
    while (!part.empty() && part.back() == ' ') part.pop_back();
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

TestSubmodel submodel(std::string name, std::int32_t level, std::vector<std::int32_t> numbers) {
  TestSubmodel s;
  s.name = std::move(name);
  s.level = level;
  for (std::int32_t v : numbers) s.nodes.push_back(test_node(v));
  return s;
}

std::vector<TestConductor> pairs(std::vector<std::pair<std::int32_t, std::int32_t>> list) {
  std::vector<TestConductor> out;
  for (auto [a, b] : list) out.push_back(test_conductor(a, b));
  return out;
}

// Nodes 10, 20, 30, 40; linear (10,20) (10,30) (20,40); radiative (20,30);
// fluidic (10,40) (30,20) and (40,-30) with its second number stored negative.
TestModel four_node_model() {
  TestModel model;
  TestSubmodel s = submodel("MAIN", 0, {10, 20, 30, 40});
  s.linear = pairs({{10, 20}, {10, 30}, {20, 40}});
  s.radiative = pairs({{20, 30}});
  s.fluidic = pairs({{10, 40}, {30, 20}, {40, -30}});
  model.submodels.push_back(s);
  return model;
}

class PcsThermalTest : public FrameFixture {
 protected:
  void TearDown() override {
    set_fluid_relocation({});
    FrameFixture::TearDown();
  }
};

TEST_F(PcsThermalTest, ThermalOnlyBuilderGivesTheExactChainedAndCompactLayout) {
  const BuildResult r = build_test_model(four_node_model());
  ASSERT_TRUE(r.ok());
  // Node blocks: entries of each section in pair order, closers (-(w+1), 0).
  const Words chained = {
      2, 1, 3, 2, -6, 0, -8, 0, 4, -1, -12, 0,                  // node 10
      1, 1, 4, 3, -18, 0, 3, 1, -22, 0, 3, 2, -26, 0,           // node 20
      1, 2, -30, 0, 2, 1, -34, 0, 2, -2, 4, 3, -40, 0,          // node 30
      2, 3, -44, 0, -46, 0, 1, 1, 3, 3, -52, 0,                 // node 40
      2, 0};                                                    // empty node-copy list
  EXPECT_EQ(words_of(gar_pcsthermalold.vec()), chained);
  EXPECT_EQ(words_of(gar_pcsptrsthermalold.vec()), (Words{1, 13, 27, 41}));
  EXPECT_EQ(r.chained_words, 52);
  EXPECT_EQ(FLAGS.LenNodeCopyList, 2);

  EXPECT_EQ(words_of(gar_pcsthermal.vec()),
            (Words{2, 1, 3, 2, 4, -1, 1, 1, 4, 3, 3, 1, 3, 2, 1, 2, 2, 1, 2, -2, 4, 3, 2, 3, 1, 1, 3, 3}));
  EXPECT_EQ(words_of(gar_pcsptrsthermal.vec()),
            (Words{1, 2, 5, 0, 5, 1, 7, 2, 11, 1, 13, 1, 15, 1, 17, 1, 19, 2, 23, 1, 25, 0, 25, 2}));
}

TEST_F(PcsThermalTest, ViewFactorEntriesFollowTheRadiativeOnesWithContinuedNumbers) {
  TestModel model;
  TestSubmodel s = submodel("MAIN", 0, {1, 2, 3});
  s.radiative = pairs({{1, 3}});
  s.view_factors = true;  // pairs (1,2) (1,3) (2,3) numbered 2, 3, 4
  model.submodels.push_back(s);
  ASSERT_TRUE(build_test_model(model).ok());
  EXPECT_EQ(words_of(gar_pcsthermalold.vec()),
            (Words{-2, 0, 3, 1, 2, 2, 3, 3, -10, 0, -12, 0,   // node 1
                   -14, 0, 1, 2, 3, 4, -20, 0, -22, 0,        // node 2
                   -24, 0, 1, 1, 1, 3, 2, 4, -32, 0, -34, 0,  // node 3
                   2, 0}));
  EXPECT_EQ(FLAGS.NumRadiativeConds, 4);
}

// Submodel 1: nodes 1, 2, linear (1,2). Submodel 2: thermal nodes 5, 6, fluid
// node 7; linear (5,6) (6,7); fluidic (7,5) (6,7). Global: thermal indices 1-4,
// fluid node 7 is index 5; submodel 2's linear numbers start after 1.
TestModel fluid_model() {
  TestModel model;
  TestSubmodel main = submodel("MAIN", 0, {1, 2});
  main.linear = pairs({{1, 2}});
  TestSubmodel sub = submodel("SUB", 1, {5, 6});
  sub.fluid_nodes = {7};
  sub.linear = pairs({{5, 6}, {6, 7}});
  sub.fluidic = pairs({{7, 5}, {6, 7}});
  model.submodels = {main, sub};
  return model;
}

TEST_F(PcsThermalTest, FluidCapableBuilderIsRelocatedIntoGlobalNumbering) {
  const BuildResult r = build_test_model(fluid_model());
  ASSERT_TRUE(r.ok());
  const Words chained = {
      2, 1, -4, 0, -6, 0, -8, 0,                // node 1
      1, 1, -12, 0, -14, 0, -16, 0,             // node 2
      4, 2, -20, 0, -22, 0, 5, 1, -26, 0,       // node 5: linear 2, fluid node (index 5) by GF +1
      3, 2, 5, 3, -32, 0, -34, 0, 5, -2, -38, 0,  // node 6: GF (6,7) held by its first node: -2
      2, 0};
  EXPECT_EQ(words_of(gar_pcsthermalold.vec()), chained);
  EXPECT_EQ(words_of(gar_pcsptrsthermalold.vec()), (Words{1, 9, 17, 27}));
  EXPECT_EQ(words_of(gar_pcsthermal.vec()).size(), 4u * (3 + 2));
  EXPECT_EQ(words_of(gar_pcsptrsthermal.vec()),
            (Words{1, 1, 3, 0, 3, 0, 3, 1, 5, 0, 5, 0, 5, 1, 7, 0, 7, 1, 9, 2, 13, 0, 13, 1}));
}

TEST_F(PcsThermalTest, SubmodelWithoutConductorsHasEmptySections) {
  TestModel model;
  model.submodels.push_back(submodel("MAIN", 0, {3, 4}));
  ASSERT_TRUE(build_test_model(model).ok());
  EXPECT_EQ(words_of(gar_pcsthermalold.vec()), (Words{-2, 0, -4, 0, -6, 0, -8, 0, -10, 0, -12, 0, 2, 0}));
  EXPECT_EQ(words_of(gar_pcsptrsthermal.vec()), (Words{1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}));
}

// ---- iterators ----

struct Entry {
  std::int32_t section, neighbour, conductor;
  bool operator==(const Entry&) const = default;
};

std::vector<Entry> walk(std::int32_t include, std::int32_t node, bool fluid_walk = false) {
  std::vector<Entry> out;
  std::int32_t section = 0, cursor = 0, conductor = 99, neighbour = 0;
  for (int guard = 0; guard < 1000; ++guard) {
    if (fluid_walk)
      STUNPK(include, FLAGS.NumThermalNodes, node, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(),
             gar_pcsptrsthermalold.vec(), section, cursor, conductor, neighbour);
    else
      SUNPAK(include, node, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(), gar_pcsptrsthermalold.vec(),
             section, cursor, conductor, neighbour);
    out.push_back({section, neighbour, conductor});
    if (cursor == 0) break;
  }
  return out;
}

TEST_F(PcsThermalTest, SunpakSkipsExcludedNeighboursUnlessIncludedAndEndsWithSectionFour) {
  ASSERT_TRUE(build_test_model(four_node_model()).ok());
  text_assign(gar_thermalnodestatuses(2), "C");
  text_assign(gar_thermalnodestatuses(4), "X");
  EXPECT_EQ(walk(1, 1), (std::vector<Entry>{{1, 2, 1}, {1, 3, 2}, {3, 4, -1}, {4, 0, 0}}));
  EXPECT_EQ(walk(0, 1), (std::vector<Entry>{{1, 3, 2}, {4, 0, 0}}));
  text_assign(gar_thermalnodestatuses(2), "B");
  EXPECT_EQ(walk(0, 2), (std::vector<Entry>{{1, 1, 1}, {2, 3, 1}, {3, 3, 2}, {4, 0, 0}}));
}

TEST_F(PcsThermalTest, FluidNeighboursAreReturnedWithoutReadingAThermalStatus) {
  ASSERT_TRUE(build_test_model(fluid_model()).ok());
  // Node 6 (index 4) names fluid node index 5, beyond the four status letters.
  ASSERT_EQ(gar_thermalnodestatuses.size(), 4);
  const std::vector<Entry> thermal = walk(0, 4);
  EXPECT_EQ(thermal, (std::vector<Entry>{{1, 3, 2}, {1, 5, 3}, {3, 5, -2}, {4, 0, 0}}));
  // STUNPK leaves the conductor of the last entry at the end of the walk.
  const std::vector<Entry> fluid = walk(0, 4, true);
  EXPECT_EQ(fluid.back(), (Entry{4, 0, -2}));
  EXPECT_EQ(std::vector<Entry>(fluid.begin(), fluid.end() - 1), std::vector<Entry>(thermal.begin(), thermal.end() - 1));
}

TEST_F(PcsThermalTest, BrokenChainsEndTheRunThroughError) {
  ASSERT_TRUE(build_test_model(four_node_model()).ok());
  std::int32_t section = 0, cursor = 0, conductor = 0, neighbour = 0;
  gar_pcsthermalold(5) = -5;  // node 10's first closer jumps onto itself
  EXPECT_EXIT(
      {
        capture_print();
        SUNPAK(1, 1, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(), gar_pcsptrsthermalold.vec(), section,
               cursor, conductor, neighbour);
        SUNPAK(1, 1, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(), gar_pcsptrsthermalold.vec(), section,
               cursor, conductor, neighbour);
        SUNPAK(1, 1, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(), gar_pcsptrsthermalold.vec(), section,
               cursor, conductor, neighbour);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(printed().find("Unrecoverable error condition in module SUNPAK"), std::string::npos);
  gar_pcsthermalold(5) = -100;  // out of the store
  section = 1;
  cursor = 3;  // the entry before that closer
  EXPECT_EXIT(
      {
        capture_print();
        STUNPK(1, 4, 1, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(), gar_pcsptrsthermalold.vec(), section,
               cursor, conductor, neighbour);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(printed().find("Unrecoverable error condition in module STUNPK"), std::string::npos);
}

// ---- refusals ----

struct RefusalCase {
  const char* name;
  TestModel model;
  const char* reason;
};

std::vector<RefusalCase> refusal_cases() {
  std::vector<RefusalCase> cases;
  auto with = [](auto change) {
    TestModel m = four_node_model();
    change(m.submodels[0]);
    return m;
  };
  cases.push_back({"missing second node", with([](TestSubmodel& s) { s.linear[2].second = 45; }),
                   "Linear conductor 3: second node 45 is not a thermal node of the submodel"});
  cases.push_back({"missing first node", with([](TestSubmodel& s) { s.fluidic[1].first = 35; }),
                   "Fluidic conductor 2: first node 35 is not a thermal node of the submodel"});
  cases.push_back({"unordered list", with([](TestSubmodel& s) { std::swap(s.linear[1], s.linear[2]); }),
                   "Linear conductor 3: pairs are not in ascending order of their first node"});
  cases.push_back({"second before first", with([](TestSubmodel& s) { s.radiative[0] = test_conductor(30, 20); }),
                   "Radiative conductor 1: first node 30 does not come before second node 20"});
  cases.push_back({"linear to itself", with([](TestSubmodel& s) { s.linear[0].second = 10; }),
                   "Linear conductor 1 joins node 10 to itself"});
  cases.push_back({"negative linear node", with([](TestSubmodel& s) { s.linear[0].second = -20; }),
                   "Linear conductor 1: second node number -20 is not a positive node number"});
  cases.push_back({"node numbers not ascending", with([](TestSubmodel& s) { std::swap(s.nodes[1], s.nodes[2]); }),
                   "Thermal node numbers are not ascending and unique at node 20"});
  TestModel small = four_node_model();
  small.store_slack = -3;  // LenPCSThermalOld 51 for a block of 52 words
  cases.push_back({"store too small", small, "The chained conductor store needs 52 words, LenPCSThermalOld is 51"});
  TestModel core = four_node_model();
  core.dynamic_core = 40;  // no room for the loader's layout
  cases.push_back({"work area too small", core, "cannot hold the"});
  TestModel fluid = fluid_model();
  fluid.submodels[1].fluidic[0] = test_conductor(7, 8);
  cases.push_back({"fluid pair with unknown node", fluid, "Fluidic conductor 1: second node 8 is not a node of the submodel"});
  return cases;
}

TEST_F(PcsThermalTest, BuilderRefusesBadInputWithItsOwnFatalMessage) {
  for (const RefusalCase& c : refusal_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          capture_print();
          build_test_model(c.model);
        },
        ::testing::ExitedWithCode(1), "");
    const std::string out = frame_text(printed());
    const std::string model_no = c.model.submodels.size() > 1 ? "  2" : "  1";
    EXPECT_NE(out.find("Failed to create PCS for model " + model_no), std::string::npos) << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    EXPECT_NE(out.find("SPCSA"), std::string::npos);
  }
}

TEST_F(PcsThermalTest, RelocationThatDoesNotFitReturnsStatusOneWithoutWritingPastTheStore) {
  // Submodel 2's local block (3 words per node for its sections) fits, its
  // global form (6 per node) does not.
  TestModel model = fluid_model();
  model.store_slack = -5;  // LenPCSThermalOld 35: local 16 + 16 fits, global 16 + 22 does not
  capture_print();
  const BuildResult r = build_test_model(model);
  EXPECT_EQ(r.spcsa_status, 0);
  EXPECT_EQ(r.simpcs_status, 1);
  EXPECT_EQ(r.failed_submodel, 2);
  EXPECT_NE(frame_text(printed()).find("Model 2 needs 38 words, LenPCSThermalOld is 35"), std::string::npos)
      << printed();
  EXPECT_EQ(gar_pcsthermalold.size(), 35);
}

TEST_F(PcsThermalTest, SubmodelWithFluidNodesNeedsTheFluidStore) {
  TestModel model = fluid_model();
  (void)build_test_model(model);  // registers and removes its own fluid relocation
  std::int32_t fluid_length = 0, thermal_length = 0, status = 0;
  capture_print();
  SIMPCS(0, 0, 0, 0, 0, model_directory(), 2, gar_dynamiccoreint.vec(), FLAGS.LenPCSFluid, FLAGS.LenPCSThermalOld,
         fluid_length, thermal_length, status, FLAGS.NumThermalNodes);
  EXPECT_EQ(status, 1);
  EXPECT_NE(frame_text(printed()).find("Model 2 has fluid nodes but no fluid conductor store is available"),
            std::string::npos)
      << printed();
}

TEST_F(PcsThermalTest, CompactStoreThatDoesNotFitIsFatal) {
  ASSERT_TRUE(build_test_model(four_node_model()).ok());
  std::int32_t status = 0;
  EXPECT_EXIT(
      {
        capture_print();
        LPCSCN(FLAGS.NumThermalNodes, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(),
               gar_pcsptrsthermalold.vec(), gar_pcsthermal.vec().tail(1, 26), gar_pcsptrsthermal.mat(), status);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(printed().find("LPCSCN: Compact conductor store is too small"), std::string::npos);
}

}  // namespace
}  // namespace tna::testing
