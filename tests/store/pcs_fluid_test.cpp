// The fluid conductor store of in-memory test models: the exact layout of a
// hand-worked loop, the iterator's rules, and the builder's refusals.
#include "store/pcs_fluid.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "store/model_directory.hpp"
#include "tests/frame/frame_fixture.hpp"
#include "tests/store/store_test_support.hpp"
#include "tests/support/test_model.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Thermal nodes 1, 2; fluid nodes 5, 6, 7 joined in a loop of links (5, 6),
// (6, 7), (7, 5); linear (1, 5); fluidic (2, 6) and (7, 1).
TestModel loop_model() {
  TestModel model;
  TestSubmodel s;
  s.name = "LOOP";
  s.nodes = {test_node(1), test_node(2)};
  s.fluid_nodes = {5, 6, 7};
  s.mass_flow_links = {{5, 6, 0.1, 'A'}, {6, 7, 0.1, 'A'}, {7, 5, 0.1, 'A'}};
  s.linear = {test_conductor(1, 5)};
  s.fluidic = {test_conductor(2, 6), test_conductor(7, 1)};
  model.submodels = {s};
  return model;
}

class PcsFluidTest : public FrameFixture {};

TEST_F(PcsFluidTest, LoopOfLinksGivesTheExactBlocks) {
  const BuildResult r = build_test_model(loop_model());
  ASSERT_TRUE(r.ok());
  // Fluid nodes 5, 6, 7 are fluid indices 1-3 (internal 3-5). Section 1: the
  // node's links in link order (the link at the cursor and those ending at the
  // node); sections 2-4: its conductors, the fluidic one held by its first
  // node negative.
  EXPECT_EQ(words_of(gar_pcsfluid.vec()),
            (Words{2, 1, 3, 3, -6,  0, 1, 1, 0, 0,  0,     // node 5: links 1, 3; linear 1 to node 1
                   1, 1, 3, 2, -17, 0, 0, 0, 2, 1,  0,     // node 6: links 1, 2; fluidic 1 from node 2
                   2, 2, 1, 3, -28, 0, 0, 0, 1, -2, 0}));  // node 7: links 2, 3; fluidic 2 to node 1
  EXPECT_EQ(words_of(gar_pcsptrsfluid.vec()), (Words{1, 12, 23}));
  EXPECT_EQ(r.fluid_words, 33);
  EXPECT_EQ(words_of(gar_massflowlinkcondnodepairs.vec()), (Words{1, 2, 2, 3, 3, 1}));
  // The thermal ends of the conductors to fluid nodes.
  EXPECT_EQ(words_of(gar_pcsthermalold.vec().tail(1, 6)), (Words{3, 1, -4, 0, -6, 0}));
}

TEST_F(PcsFluidTest, FluidNodesWithoutLinksOrConductorsGetTheFiveWordBlock) {
  TestModel model;
  TestSubmodel s;
  s.name = "DRY";
  s.nodes = {test_node(1)};
  s.fluid_nodes = {4, 9};
  model.submodels = {s};
  ASSERT_TRUE(build_test_model(model).ok());
  EXPECT_EQ(words_of(gar_pcsfluid.vec()), (Words{-2, 0, 0, 0, 0, -7, 0, 0, 0, 0}));
  EXPECT_EQ(words_of(gar_pcsptrsfluid.vec()), (Words{1, 6}));
}

TEST_F(PcsFluidTest, SfunpkNeverLooksUpAStatusBeyondTheThermalNodes) {
  // Two thermal nodes, both excluded; a fluid block whose linear section names
  // thermal node 2 and neighbour 7 (beyond the thermal nodes), and whose first
  // section names fluid node 3.
  TextArray statuses(2, 1);
  text_assign(statuses(1), "X");
  text_assign(statuses(2), "X");
  std::vector<std::int32_t> store = {3, 4, -4, 0, 2, 1, 7, 2, 0, 0, 0};
  std::vector<std::int32_t> starts = {1};
  auto walk = [&](std::int32_t include) {
    std::vector<std::vector<std::int32_t>> out;
    std::int32_t section = 0, cursor = 0, number = 0, neighbour = 0;
    do {
      SFUNPK(include, 1, statuses.vec(), Vec<std::int32_t>(store.data(), 11), Vec<std::int32_t>(starts.data(), 1),
             section, cursor, number, neighbour);
      if (cursor != 0) out.push_back({section, neighbour, number});
    } while (cursor != 0);
    EXPECT_EQ(section, 5);
    return out;
  };
  EXPECT_EQ(walk(0), (std::vector<std::vector<std::int32_t>>{{1, 3, 4}, {2, 7, 2}}));
  EXPECT_EQ(walk(1), (std::vector<std::vector<std::int32_t>>{{1, 3, 4}, {2, 2, 1}, {2, 7, 2}}));
}

TEST_F(PcsFluidTest, BuilderRefusesWhatWouldLoseEntries) {
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* reason;
  };
  const Case cases[] = {
      {"links out of order",
       [] {
         TestModel model = loop_model();
         model.submodels[0].mass_flow_links = {{6, 7, 0.1, 'A'}, {5, 6, 0.1, 'A'}};
         build_test_model(model);
       },
       "Mass-flow link 2 (nodes 5, 6): the links are not in ascending order of their first node"},
      {"link to a thermal node",
       [] {
         TestModel model = loop_model();
         model.submodels[0].mass_flow_links = {{5, 2, 0.1, 'A'}};
         build_test_model(model);
       },
       "Mass-flow link 1 (nodes 5, 2): node 2 is not a fluid node of the submodel"},
      {"thermal-to-fluid count that the pair lists do not have",
       [] {
         ASSERT_TRUE(build_test_model(loop_model()).ok());
         // The links as the loader reads them (user numbers), the counts wrong.
         const std::int32_t links[] = {5, 6, 6, 7, 7, 5};
         for (std::int64_t k = 1; k <= 6; ++k) gar_massflowlinkcondnodepairs(k) = links[k - 1];
         std::int32_t length = 0, flag = 0, block = 0, status = 0;
         std::int32_t lists[580] = {};
         SFPCSA(Mat<std::int32_t>(lists, 2, 290), 2, 0, 4, model_directory(), 1, 2, 0, 2, gar_dynamiccoreint.vec(),
                length, flag, block, status);
       },
       "Linear conductors joining a thermal and a fluid node: 1 in the pair list, 2 in the identification record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          capture_print();
          c.run();
        },
        ::testing::ExitedWithCode(1), "");
    const std::string out = frame_text(printed());
    EXPECT_NE(out.find("Failed to create FPCS for model   1"), std::string::npos) << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    EXPECT_NE(out.find("SFPCSA"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
