// The modal solution against closed forms of uncoupled and coupled nodes, a
// conductor changed by the model's logic and its fatal paths.
#include "thermal/slmode.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frame/messages.hpp"
#include "runtime/text.hpp"
#include "tests/thermal/methods_models.hpp"
#include "thermal/solution_seams.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class Slmode : public ThermalFixture {
 protected:
  // NLOOP of 50 and RELXCA of 1e-10 keep the iteration limits from affecting the comparisons with
  // closed forms.
  static void steps_of(double t_end, double h) {
    fixed_steps(t_end, h);
    GLOI.NLOOP = 50;
    GLOR.RELXCA = 1.0e-10;
  }
};

// Two nodes, each to its own boundary; optionally a coupling between them.
TestModel pair(double c1, double c2, double g1, double g2, double g12, double q1 = 0.0) {
  // Node 1 starts at 80 and may carry source q1, node 2 starts at -20, and boundaries 3 and 4 hold
  // 10 and 30. A conductance of zero or less leaves that conductor out, so g12 = 0 gives uncoupled
  // nodes.
  TestModel m;
  TestSubmodel s;
  s.nodes = {method_node(1, 80.0, c1, 'D', q1), method_node(2, -20.0, c2), method_node(3, 10.0, 0.0, 'B'),
             method_node(4, 30.0, 0.0, 'B')};
  if (g12 > 0.0) s.linear.push_back(test_conductor(1, 2, g12));
  if (g1 > 0.0) s.linear.push_back(test_conductor(1, 3, g1));
  if (g2 > 0.0) s.linear.push_back(test_conductor(2, 4, g2));
  m.submodels = {s};
  return m;
}

TEST_F(Slmode, UncoupledNodesDecayExactlyAtAnyStep) {
  // The time constants are 50/2 = 25 s and 8/0.5 = 16 s. A 400 s step is far longer than either,
  // yet all three steps must match the closed form to 1e-10.
  for (const double h : {0.7, 13.0, 400.0}) {
    SCOPED_TRACE(h);
    build(pair(50.0, 8.0, 2.0, 0.5, 0.0));
    steps_of(800.0, h);
    std::vector<std::vector<double>> after;
    std::vector<double> times;
    ModelBlocks blocks;
    blocks.V20001 = [&] {
      after.push_back({gar_thermalnodetemps(1), gar_thermalnodetemps(2)});
      times.push_back(GLOR.TIMEN);
    };
    register_model_blocks(blocks);
    ASSERT_EQ(run_end_status([] { SLMODE(); }), -1) << printed();
    ASSERT_FALSE(after.empty());
    for (std::size_t k = 0; k < after.size(); ++k) {
      const double t = times[k];
      EXPECT_NEAR(after[k][0], 10.0 + 70.0 * std::exp(-2.0 * t / 50.0), 1e-10) << k;
      EXPECT_NEAR(after[k][1], 30.0 - 50.0 * std::exp(-0.5 * t / 8.0), 1e-10) << k;
    }
    EXPECT_DOUBLE_EQ(GLOR.TIMEO, 800.0);
  }
}

TEST_F(Slmode, AnEqualPairKeepsItsMeanAndItsDifferenceDecays) {
  const double c = 20.0, g = 3.0, h = 2.5;
  // With no boundary conductors and equal capacitances, the sum stays at 80 + (-20) = 60. Each
  // step multiplies the difference by e^(-2*3*2.5/20) = e^(-0.75).
  build(pair(c, c, 0.0, 0.0, g));
  steps_of(40.0, h);
  std::vector<double> d;
  ModelBlocks blocks;
  blocks.V20001 = [&] {
    EXPECT_NEAR(gar_thermalnodetemps(1) + gar_thermalnodetemps(2), 60.0, 1e-10);
    d.push_back(gar_thermalnodetemps(1) - gar_thermalnodetemps(2));
  };
  register_model_blocks(blocks);
  ASSERT_EQ(run_end_status([] { SLMODE(); }), -1) << printed();
  // 40 / 2.5 gives 16 steps.
  ASSERT_EQ(d.size(), 16u);
  // 100 is the starting difference, 80 - (-20).
  double previous = 100.0;
  for (const double x : d) {
    // Rounding of the absolute temperatures (about 300) bounds the difference's accuracy.
    EXPECT_NEAR(x, previous * std::exp(-2.0 * g * h / c), 1e-11);
    previous = x;
  }
}

TEST_F(Slmode, AConductorDoubledByTheVariablesBlockActsFromTheNextStep) {
  const double c = 100.0, g = 1.0, h = 0.25, t_switch = 10.0, t_end = 40.0;
  build(pair(c, c, g, g, 0.0));
  steps_of(t_end, h);
  std::vector<double> ratio;  // (T1 - Tb) over one step
  // 70 is node 1's starting excess over its boundary, 80 - 10.
  double previous = 70.0;
  ModelBlocks blocks;
  blocks.V10001 = [&] {
    // Because g12 is 0, the first conductor pushed by pair is 1-3, so this doubles node 1's link
    // to its boundary once TIMEM passes 10 s.
    if (GLOR.TIMEM > t_switch) gar_linearconds(1) = 2.0 * g;
  };
  blocks.V20001 = [&] {
    ratio.push_back((gar_thermalnodetemps(1) - 10.0) / previous);
    previous = gar_thermalnodetemps(1) - 10.0;
  };
  register_model_blocks(blocks);
  ASSERT_EQ(run_end_status([] { SLMODE(); }), -1) << printed();
  // 10 / 0.25 gives 40 steps, each with the undoubled ratio e^(-0.0025).
  const std::size_t switched = static_cast<std::size_t>(t_switch / h);
  ASSERT_EQ(ratio.size(), static_cast<std::size_t>(t_end / h));
  for (std::size_t k = 0; k < switched; ++k) EXPECT_NEAR(ratio[k], std::exp(-g * h / c), 1e-12) << k;
  // From the next step on the doubled conductor acts (the difference rides
  // in the forcing, held over each step).
  for (std::size_t k = switched; k < ratio.size(); ++k) EXPECT_NEAR(ratio[k], std::exp(-2.0 * g * h / c), 2e-5) << k;
  // This is 10 + 70 e^(-0.1) e^(-0.6).
  const double exact = 10.0 + 70.0 * std::exp(-g * t_switch / c) * std::exp(-2.0 * g * (t_end - t_switch) / c);
  EXPECT_NEAR(gar_thermalnodetemps(1), exact, 0.05);  // first order in the step: 0.03 here
  // Without the doubling, node 1 would end at 10 + 70 e^(-0.4), about 46.9, against about 34.8
  // with it. The gap of more than 10 proves the switch took effect.
  EXPECT_GT(std::fabs(gar_thermalnodetemps(1) - (10.0 + 70.0 * std::exp(-g * t_end / c))), 10.0);
  EXPECT_NEAR(gar_thermalnodetemps(2), 30.0 - 50.0 * std::exp(-g * t_end / c), 1e-10);  // untouched
}

TEST_F(Slmode, TooFewModalNodesEndTheRunWithTheirMessages) {
  struct Case {
    const char* text;
    int number;
    const char* reporter;
    double c1;
  };
  // Case one gives both nodes zero capacitance and case two gives node 1 a capacitance of 5. Each
  // expects its own text, number and reporter.
  const Case cases[] = {{"SLMODE: Error copying conductance array to work space", 2, "S8SLVE", 0.0},
                        {"SLMODE: Invalid dimension of conductivity matrix", 2, "LEIGEN", 5.0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    TestModel m;
    TestSubmodel s;
    s.nodes = {method_node(1, 0.0, k.c1), method_node(2, 0.0, 0.0), method_node(3, 0.0, 0.0, 'B')};
    s.linear = {test_conductor(1, 3, 1.0), test_conductor(2, 3, 1.0)};
    m.submodels = {s};
    build(m);
    steps_of(10.0, 1.0);
    EXPECT_EQ(run_end_status([] { SLMODE(); }), 1);
    const auto frames = printed_frames(printed());
    ASSERT_FALSE(frames.empty()) << printed();
    EXPECT_EQ(frames.back(), frame_of(FrameKind::Seterx, text_padded(k.text, 60), 4, k.number, k.reporter));
  }
}

TEST_F(Slmode, TheWorkSpaceCoversTheStepLayoutForSmallModels) {
  for (std::int64_t nt = 1; nt <= 12; ++nt)
    for (std::int64_t n = 2; n <= nt; ++n) EXPECT_GE(modal_real_words(nt), 2 * n * n + 7 * n + nt + 1) << nt;
  // 3 * 100000 * 100001 = 30000300000 is beyond 2^31, so the count must be computed in 64 bits.
  EXPECT_EQ(modal_real_words(100000), 3 * 100000LL * 100001LL);  // no 32-bit overflow
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
