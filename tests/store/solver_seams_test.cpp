// What a solver needs from below, tried the way a solver test uses it: a model
// built in memory, the compact store read through its section view, the
// model's blocks registered by the test, and a fatal end of the run asserted
// in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "frame/blocks.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "store/pcs_thermal.hpp"
#include "store/pcs_view.hpp"
#include "store/store_reset.hpp"
#include "tests/frame/frame_fixture.hpp"
#include "tests/store/message_frames.hpp"
#include "tests/support/run_end_guard.hpp"
#include "tests/support/test_model.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class SolverSeams : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    store_reset_for_tests();
    make_run_end_throw();
    capture_print();
  }
  void TearDown() override {
    store_reset_for_tests();
    FrameFixture::TearDown();
  }
};

// Two submodels, all three kinds, an arithmetic and a boundary node, and a
// node-copy group whose source and destination share a conductor.
TestModel mixed_model() {
  TestModel model;
  TestSubmodel a;
  a.name = "A";
  a.nodes = {test_node(1), test_node(2), test_node(3, 'B'), test_node(4)};
  a.linear = {test_conductor(1, 2), test_conductor(1, 4), test_conductor(2, 3)};
  a.radiative = {test_conductor(1, 3, 1e-9), test_conductor(2, 4, 2e-9)};
  a.fluidic = {test_conductor(2, 4, 5.0)};
  TestSubmodel b;
  b.name = "B";
  b.level = 1;
  b.nodes = {test_node(10), test_node(20)};
  b.linear = {test_conductor(10, 20)};
  model.submodels = {a, b};
  model.node_copies = {{{1, 1}, {{1, 2}}}};
  return model;
}

using Entries = std::vector<std::pair<std::int32_t, std::int32_t>>;

TEST_F(SolverSeams, SectionViewHoldsWhatTheChainedWalkFinds) {
  BuildResult r;
  ASSERT_EQ(run_end_status([&] { r = build_test_model(mixed_model()); }), -1) << printed();
  ASSERT_TRUE(r.ok());
  const CompactStoreView view;
  ASSERT_EQ(view.nodes(), FLAGS.NumThermalNodes);
  for (std::int32_t node = 1; node <= FLAGS.NumThermalNodes; ++node) {
    // A copy destination ("C") holds nothing of its own: its source does.
    if (gar_thermalnodestatuses(node)[0] == 'C') {
      for (const PcsSection s : {kSectionLinear, kSectionRadiative, kSectionFluidic})
        EXPECT_TRUE(view.section(node, s).empty());
      continue;
    }
    // The chained store walked by SUNPAK, every neighbour included.
    Entries walked[4];
    std::int32_t section = 0, cursor = 0, conductor = 0, neighbour = 0;
    for (int guard = 0; guard < 1000; ++guard) {
      SUNPAK(1, node, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(), gar_pcsptrsthermalold.vec(), section,
             cursor, conductor, neighbour);
      if (cursor == 0) break;
      walked[section].emplace_back(neighbour, conductor);
    }
    for (const PcsSection s : {kSectionLinear, kSectionRadiative, kSectionFluidic}) {
      SCOPED_TRACE(::testing::Message() << "node " << node << " section " << s);
      Entries seen;
      for (const PcsEntry e : view.section(node, s)) seen.emplace_back(e.neighbour, e.conductor);
      EXPECT_EQ(seen, walked[s]);
      const PcsSectionRun run = view.section(node, s);
      if (!run.empty()) {
        EXPECT_EQ(run(run.size()).neighbour, walked[s].back().first);
      }
    }
  }
  // The copy group's shared conductor (1, 2) stands as the source naming itself.
  bool self_entry = false;
  for (const PcsEntry e : view.section(1, kSectionLinear)) self_entry |= e.neighbour == 1;
  EXPECT_TRUE(self_entry);
}

TEST_F(SolverSeams, RegisteredBlocksRunAndAFatalMessageEndsTheRunInProcess) {
  ASSERT_EQ(run_end_status([] { ASSERT_TRUE(build_test_model(mixed_model()).ok()); }), -1) << printed();
  int first_variables = 0;
  std::int32_t hook_flag = -1;
  ModelBlocks blocks;
  blocks.V10001 = [&] { ++first_variables; };
  blocks.GM0001 = [&](std::int32_t& flag) { hook_flag = flag; };
  register_model_blocks(std::move(blocks));

  // A solver-shaped routine: three iterations, then a node that runs away.
  auto solve = [] {
    for (int k = 0; k < 3; ++k) model_blocks().V10001();
    std::int32_t one = 1;
    model_blocks().GM0001(one);
    model_blocks().OUTPUT();  // not registered: does nothing
    std::string text = "SLTEST: Temperature beyond 1.0E10 for";
    text.resize(80, ' ');
    MESBLD(5, text);
    SETERX(text, 4, 7, "SLTEST");
  };
  EXPECT_EQ(run_end_status(solve), 1);
  EXPECT_EQ(first_variables, 3);
  EXPECT_EQ(hook_flag, 1);
  const auto frames = printed_frames(printed());
  ASSERT_EQ(frames.size(), 1u) << printed();
  std::string expected = "SLTEST: Temperature beyond 1.0E10 for";
  expected.resize(80, ' ');
  MESBLD(5, expected);
  EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx, expected, 4, 7, "SLTEST"));
  EXPECT_NE(expected.find("Node 10 in model B (A:B)"), std::string::npos) << expected;
}

TEST_F(SolverSeams, AFrameResetForgetsTheBlocksAndTheRunEnd) {
  {
    RunEndThrows nested;  // restores the fixture's handler when it goes
  }
  EXPECT_TRUE(static_cast<bool>(frame_seams().run_end));
  int calls = 0;
  ModelBlocks blocks;
  blocks.EXECTN = [&] { ++calls; };
  register_model_blocks(std::move(blocks));
  make_run_end_throw();
  frame_reset_for_tests();
  model_blocks().EXECTN();
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(static_cast<bool>(frame_seams().run_end));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
