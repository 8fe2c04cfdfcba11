// The forward-backward solution against Crank-Nicolson on equal steps, its
// step rejection and its fatal paths.
#include "thermal/slfwbk.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "frame/messages.hpp"
#include "runtime/text.hpp"
#include "tests/thermal/methods_models.hpp"
#include "thermal/slcrnc.hpp"
#include "thermal/solution_seams.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// The fixture adds nothing, so each test calls build itself before it runs a solution.
class Slfwbk : public ThermalFixture {};

TEST_F(Slfwbk, EqualStepsMatchCrankNicolsonToTheIterationTolerance) {
  const TestModel m = seven_node_network();
  build(m);
  fixed_steps(200.0, 2.0);
  GLOR.RELXCA = 1.0e-11;
  // Both runs use the same 200 s end, 2 s steps and RELXCA of 1e-11, so the two iterated solutions
  // differ only by their iteration error; the 1e-8 tolerance below relies on that.
  ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
  const std::vector<double> cn = thermal_temps();
  // The model is built again so that SLFWBK starts from the initial temperatures and not from the
  // state Crank-Nicolson ended in.
  build(m);
  fixed_steps(200.0, 2.0);
  GLOR.RELXCA = 1.0e-11;
  ASSERT_EQ(run_end_status([] { SLFWBK(); }), -1) << printed();
  const std::vector<double> fb = thermal_temps();
  ASSERT_EQ(cn.size(), fb.size());
  for (std::size_t i = 0; i < cn.size(); ++i) EXPECT_NEAR(fb[i], cn[i], 1e-8) << i;
  EXPECT_GT(std::fabs(fb[0] - 20.0), 1.0);  // the network did move
  EXPECT_DOUBLE_EQ(GLOR.TIMEO, 200.0);
}

TEST_F(Slfwbk, ARejectedStepRestartsFromTheStepStartWithANewVariablesCall) {
  build(one_node_cooling(10.0, 2.0, 100.0, 0.0));
  fixed_steps(20.0, 4.0);
  GLOR.DTMIN = 0.01;
  GLOR.DTMAX = 4.0;
  GLOR.DTPMAX = 5.0;
  // A rejected step shows up as two first-variables calls in a row with the same TIMEO.
  std::vector<std::pair<double, double>> calls;  // (TIMEO, T) at every first-variables call
  int accepted = 0;
  ModelBlocks blocks;
  blocks.V10001 = [&] { calls.emplace_back(GLOR.TIMEO, gar_thermalnodetemps(1)); };
  blocks.V20001 = [&] {
    ++accepted;
    // The 5.0 bound here matches the DTPMAX of 5.0 set above.
    EXPECT_LE(std::fabs(gar_thermalnodetemps(1) - calls.back().second), 5.0);
  };
  register_model_blocks(blocks);
  ASSERT_EQ(run_end_status([] { SLFWBK(); }), -1) << printed();
  int repeats = 0;
  // The loop starts at 2 because calls[0] and calls[1] share TIMEO 0 without being a repeat: one
  // is the start's own call and the other is the first attempt.
  for (std::size_t k = 2; k < calls.size(); ++k) {
    if (calls[k].first != calls[k - 1].first) continue;
    ++repeats;
    EXPECT_EQ(calls[k].second, calls[k - 1].second) << k;  // same start, same temperature
  }
  EXPECT_GT(repeats, 0);
  // The start's own call, then one per attempt.
  EXPECT_EQ(static_cast<int>(calls.size()), 1 + accepted + repeats);
}

TEST_F(Slfwbk, AMissingRequiredConstantEndsTheRun) {
  build(one_node_cooling(10.0, 2.0, 100.0, 0.0));
  fixed_steps(20.0, 4.0);
  // An undefined NLOOP must end the run with status 1 and name that constant.
  GLOI.NLOOP = kUndefined;
  EXPECT_EQ(run_end_status([] { SLFWBK(); }), 1);
  EXPECT_NE(printed().find("SLFWBK: Control constant NLOOP not specified"), std::string::npos) << printed();
}

TEST_F(Slfwbk, AnIsolatedArithmeticNodeWithASourceEndsTheRunAtTheStepStart) {
  TestModel m;
  TestSubmodel s;
  // Node 1 has a source of 1.0 but no conductor, so its balance cannot hold the heat and its
  // temperature runs past 1e10. Only nodes 2 and 3 are linked.
  s.nodes = {method_node(1, 0.0, 0.0, 'D', 1.0), method_node(2, 0.0, 1.0), method_node(3, 0.0, 0.0, 'B')};
  s.linear = {test_conductor(2, 3, 1.0)};
  m.submodels = {s};
  build(m);
  fixed_steps(1.0, 1.0);
  EXPECT_EQ(run_end_status([] { SLFWBK(); }), 1);
  std::string expected = text_padded("SLFWBK: Temperature > 1.0D10 detected@", 255);
  // The expected text is padded to 255 and passed through MESBLD with 1, as the solution does,
  // before it is compared with the last frame.
  MESBLD(1, expected);
  const auto frames = printed_frames(printed());
  ASSERT_FALSE(frames.empty()) << printed();
  EXPECT_EQ(frames.back(), frame_of(FrameKind::Seterx, expected, 4, 2, "S4LOP1"));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
