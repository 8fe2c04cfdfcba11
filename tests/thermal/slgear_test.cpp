// The Gear solutions: the backward-Euler first step, accuracy that follows
// RELXCA, interpolated outputs, a start at a large time, agreement of both
// correctors with Crank-Nicolson, the fatal paths of the corrector, and a
// node without capacitance kept off the negative root of its balance.
#include "thermal/slgear.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "frame/messages.hpp"
#include "runtime/text.hpp"
#include "tests/thermal/methods_models.hpp"
#include "thermal/slcrnc.hpp"
#include "thermal/solution_seams.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class Slgear : public ThermalFixture {
 protected:
  static void gear_controls(double t_end, double first_step, double relxca) {
    fixed_steps(t_end, first_step);
    GLOR.DTMIN = 1.0e-6;
    GLOR.DTMAX = 1.0e6;
    GLOR.RELXCA = relxca;
    GLOI.NLOOP = 50;
  }
};

using SolutionCall = void (*)();
struct Method {
  const char* name;
  SolutionCall run;
};
const Method kMethods[] = {{"SLGEAR", SLGEAR}, {"SLGRDJ", SLGRDJ}};

TEST_F(Slgear, TheFirstStepIsBackwardEuler) {
  const double c = 100.0, g = 2.0, t0 = 80.0, tb = 10.0, h = 3.0;
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.name);
    build(one_node_cooling(c, g, t0, tb));
    gear_controls(1000.0, h, 1.0e-12);
    std::vector<double> after;
    ModelBlocks blocks;
    blocks.V20001 = [&] {
      if (after.empty()) after = {GLOR.TIMEN - GLOR.TIMEO, gar_thermalnodetemps(1)};
    };
    register_model_blocks(blocks);
    ASSERT_EQ(run_end_status(m.run), -1) << printed();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_DOUBLE_EQ(after[0], h);
    EXPECT_NEAR(after[1], (c / h * t0 + g * tb) / (c / h + g), 1e-10);
  }
}

TEST_F(Slgear, TheErrorFallsAsRelxcaShrinks) {
  const double c = 100.0, g = 2.0, t0 = 80.0, tb = 10.0, t_end = 200.0;
  const double exact = tb + (t0 - tb) * std::exp(-g * t_end / c);
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.name);
    std::vector<double> errors;
    for (const double relxca : {1e-3, 1e-5, 1e-7, 1e-9, 1e-11}) {
      build(one_node_cooling(c, g, t0, tb));
      gear_controls(t_end, 1.0e-3, relxca);  // the first step is never tested: keep it small
      ASSERT_EQ(run_end_status(m.run), -1) << printed();
      EXPECT_DOUBLE_EQ(GLOR.TIMEO, t_end);
      errors.push_back(std::fabs(gar_thermalnodetemps(1) - exact));
    }
    for (std::size_t k = 0; k + 1 < errors.size(); ++k) EXPECT_LT(errors[k + 1], errors[k]) << k;
    EXPECT_LT(errors.back(), 1e-5);
    EXPECT_GT(errors.front(), 100.0 * errors.back());
  }
}

TEST_F(Slgear, OutputsAreInterpolatedAtTheirOwnTimesSeveralInOneStep) {
  const double c = 100.0, g = 2.0, t0 = 80.0, tb = 10.0, t_end = 60.0;
  build(one_node_cooling(c, g, t0, tb));
  gear_controls(t_end, 1.0e-3, 1.0e-9);
  GLOR.OUTINT = 0.25;
  std::vector<double> out_times, out_temps, step_ends;
  int outputs_in_a_step = 0, longest = 0;
  ModelBlocks blocks;
  blocks.OUTPUT = [&] {
    out_times.push_back(GLOR.TIMEN);
    out_temps.push_back(gar_thermalnodetemps(1));
    longest = std::max(longest, ++outputs_in_a_step);
  };
  blocks.V20001 = [&] {
    step_ends.push_back(gar_thermalnodetemps(1));
    outputs_in_a_step = 0;
  };
  register_model_blocks(blocks);
  ASSERT_EQ(run_end_status([] { SLGEAR(); }), -1) << printed();
  ASSERT_EQ(out_times.size(), static_cast<std::size_t>(t_end / 0.25) + 1);  // the start and every 0.25 s
  for (std::size_t k = 0; k < out_times.size(); ++k) {
    EXPECT_NEAR(out_times[k], 0.25 * static_cast<double>(k), 1e-9) << k;
    EXPECT_NEAR(out_temps[k], tb + (t0 - tb) * std::exp(-g * out_times[k] / c), 2e-3) << k;
  }
  EXPECT_GT(longest, 2);  // steps much longer than the output interval
  EXPECT_LT(step_ends.size(), out_times.size() / 2);
}

TEST_F(Slgear, AStartAtALargeTimeIntegratesTheWholeInterval) {
  const double c = 100.0, g = 2.0, t0 = 80.0, tb = 10.0;
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.name);
    build(one_node_cooling(c, g, t0, tb));
    gear_controls(100.0, 1.0e-3, 1.0e-9);
    GLOR.TIMEO = 1.0e6;
    GLOR.TIMEND = 1.0e6 + 100.0;
    GLOR.OUTINT = 100.0;
    ASSERT_EQ(run_end_status(m.run), -1) << printed();
    EXPECT_NEAR(gar_thermalnodetemps(1), tb + (t0 - tb) * std::exp(-g * 100.0 / c), 1e-3);
  }
}

TEST_F(Slgear, BothCorrectorsAgreeWithCrankNicolson) {
  const TestModel model = seven_node_network();
  const double t_end = 300.0;
  build(model);
  fixed_steps(t_end, 0.05);
  GLOR.RELXCA = 1.0e-12;
  ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
  const std::vector<double> cn = thermal_temps();
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.name);
    build(model);
    gear_controls(t_end, 0.1, 1.0e-7);
    ASSERT_EQ(run_end_status(m.run), -1) << printed();
    for (std::size_t i = 0; i < cn.size(); ++i) EXPECT_NEAR(gar_thermalnodetemps(i + 1), cn[i], 2e-3) << i;
  }
}

TEST_F(Slgear, AZeroPivotEndsTheRunNamingTheNode) {
  TestModel m;
  TestSubmodel s;
  s.nodes = {method_node(1, 20.0, 10.0), method_node(2, 0.0, 0.0), method_node(3, 0.0, 0.0, 'B')};
  s.linear = {test_conductor(1, 3, 1.0)};
  m.submodels = {s};
  build(m);
  gear_controls(10.0, 1.0, 1.0e-8);
  EXPECT_EQ(run_end_status([] { SLGEAR(); }), 1);
  std::string expected = text_padded("SLGEAR: Zero pivot in the corrector matrix at@", 255);
  MESBLD(2, expected);
  const auto frames = printed_frames(printed());
  ASSERT_FALSE(frames.empty()) << printed();
  EXPECT_EQ(frames.back(), frame_of(FrameKind::Seterx, expected, 4, 2, "S5FACT"));
}

TEST_F(Slgear, ReachingNloopEndsTheRun) {
  const TestModel model = three_closed(0.0, true);
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.name);
    build(model);
    gear_controls(10.0, 1.0, 1.0e-14);
    GLOI.NLOOP = 1;
    EXPECT_EQ(run_end_status(m.run), 1);
    const std::string text = std::string(m.name) + ": Failed to converge within NLOOP iterations";
    const auto frames = printed_frames(printed());
    ASSERT_FALSE(frames.empty()) << printed();
    EXPECT_EQ(frames.back(),
              frame_of(FrameKind::Seterx, text_padded(text, 50), 4, 1, m.run == SLGEAR ? "S5CONV" : "S6CONV"));
  }
}

TEST_F(Slgear, ARejectedFirstStepIsRetriedFromTheStartTemperatures) {
  // Radiation from a hot node dominates the diagonal of the cold one: the
  // point-Jacobi corrections grow on the long first step, the step is
  // rejected at the start time 0 and retried shorter.
  TestModel m;
  TestSubmodel s;
  s.nodes = {method_node(1, 10.0 - 273.15, 1.0), method_node(2, 1000.0 - 273.15, 1.0)};
  s.radiative = {test_conductor(1, 2, 100.0)};
  m.submodels = {s};
  build(m);
  gear_controls(5.0, 1.0, 1.0e-10);  // a first step far beyond what point Jacobi can take
  GLOR.DTMIN = 1.0e-9;
  std::vector<double> first_ends;  // TIMEN of every attempt from the start time
  ModelBlocks blocks;
  blocks.V10001 = [&] {
    if (GLOR.TIMEO == 0.0 && GLOI.LOOPCT == 1) first_ends.push_back(GLOR.TIMEN);
  };
  blocks.V20001 = [] { GLOR.TIMEND = GLOR.TIMEN; };  // the first accepted step ends the run
  register_model_blocks(blocks);
  const double before = stored_heat();
  ASSERT_EQ(run_end_status([] { SLGRDJ(); }), -1) << printed();
  ASSERT_GE(first_ends.size(), 2u);  // the first attempt and a retry
  EXPECT_DOUBLE_EQ(first_ends[0], 1.0);
  EXPECT_LT(first_ends.back(), 1.0e-3);
  for (std::int64_t i = 1; i <= 2; ++i) EXPECT_TRUE(std::isfinite(gar_thermalnodetemps(i)));
  EXPECT_NEAR(stored_heat(), before, 1e-6 * std::fabs(before));  // the exchange moves heat, makes none
  // Heated by the hot node over the retried (accepted) step.
  const double gain = 5.6704e-8 * 100.0 * (1.0e12 - 1.0e4) * first_ends.back();
  EXPECT_NEAR(gar_thermalnodetemps(1) - (10.0 - 273.15), gain, 0.01 * gain);
}

TEST_F(Slgear, AnArithmeticNodeFarFromBalanceEndsAtItsPositiveRoot) {
  // A blanket without capacitance starts 186 K above its balance between a
  // held panel (a weak linear conductor) and deep space (radiation). The
  // first step brings it down at once; the predictor extrapolates that fall
  // to below absolute zero, where the radiative balance has a second root,
  // and the blanket must still end at the positive one.
  const double t_panel = 60.0, g = 0.001, r = 0.03, t_space = -270.0;
  const double stefan = 5.6704e-8, tabs = 273.15;
  // The balance g (Tp - T) = stefan r (T^4 - Ts^4) in absolute
  // temperatures, by bisection over the physical range.
  auto balance = [&](double x) {
    return g * (t_panel + tabs - x) - stefan * r * (std::pow(x, 4) - std::pow(t_space + tabs, 4));
  };
  double lo = 0.0, hi = t_panel + tabs;
  for (int k = 0; k < 200; ++k) (balance(0.5 * (lo + hi)) > 0.0 ? lo : hi) = 0.5 * (lo + hi);
  const double root = 0.5 * (lo + hi) - tabs;
  ASSERT_LT(root, -150.0);  // a fall of more than half the way to absolute zero
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.name);
    TestModel model;
    TestSubmodel s;
    s.nodes = {method_node(1, 20.0, 30.0), method_node(2, 20.0, 0.0), method_node(3, t_panel, 0.0, 'B'),
               method_node(4, t_space, 0.0, 'B')};
    s.linear = {test_conductor(1, 3, 1.0), test_conductor(2, 3, g)};
    s.radiative = {test_conductor(2, 4, r)};
    model.submodels = {s};
    build(model);
    gear_controls(5400.0, 10.0, 1.0e-4);
    GLOI.NLOOP = 500;
    double coldest = 1e300;
    ModelBlocks blocks;
    blocks.V20001 = [&] { coldest = std::min(coldest, gar_thermalnodetemps(2)); };
    register_model_blocks(blocks);
    ASSERT_EQ(run_end_status(m.run), -1) << printed();
    EXPECT_GT(coldest, -tabs);
    EXPECT_NEAR(gar_thermalnodetemps(2), root, 0.01);
    EXPECT_NEAR(gar_thermalnodetemps(1), t_panel, 0.01);
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
