// The Crank-Nicolson solution against closed forms and an accurate stiff
// integration of a network (its steady state and heat balance are the
// method contract's, tests/thermal/method_contract_test.cpp).
#include "thermal/slcrnc.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/thermal/methods_models.hpp"
#include "thermal/node_services.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class Slcrnc : public ThermalFixture {};

TEST_F(Slcrnc, FixedStepsFollowTheCrankNicolsonRecurrenceAndConvergeAtSecondOrder) {
  const double c = 100.0, g = 2.0, tau = c / g, t0 = 80.0, tb = 10.0, t_end = 100.0;
  std::vector<double> errors;
  for (const double h : {4.0, 2.0, 1.0}) {
    build(one_node_cooling(c, g, t0, tb));
    fixed_steps(t_end, h);
    std::vector<double> after_steps;
    ModelBlocks blocks;
    blocks.V20001 = [&] { after_steps.push_back(gar_thermalnodetemps(1)); };
    register_model_blocks(blocks);
    ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
    const double ratio = (1.0 - h / (2.0 * tau)) / (1.0 + h / (2.0 * tau));
    ASSERT_EQ(after_steps.size(), static_cast<std::size_t>(t_end / h + 0.5));
    double previous = t0;
    for (const double t : after_steps) {
      EXPECT_NEAR((t - tb) / (previous - tb), ratio, 1e-12 * ratio);
      previous = t;
    }
    EXPECT_DOUBLE_EQ(GLOR.TIMEO, t_end);
    EXPECT_DOUBLE_EQ(GLOR.TIMEN, t_end);
    EXPECT_DOUBLE_EQ(GLOR.TIMEM, t_end);
    errors.push_back(std::fabs(gar_thermalnodetemps(1) - (tb + (t0 - tb) * std::exp(-t_end / tau))));
  }
  EXPECT_NEAR(errors[0] / errors[1], 4.0, 0.1);
  EXPECT_NEAR(errors[1] / errors[2], 4.0, 0.1);
}

TEST_F(Slcrnc, RadiativeCoolingToZeroKelvinFollowsItsClosedForm) {
  const double c = 50.0, gr = 2.0, t0 = 100.0, t_end = 400.0;
  TestModel m;
  TestSubmodel s;
  s.nodes = {method_node(1, t0, c), method_node(2, -273.15, 0.0, 'B')};
  s.radiative = {test_conductor(1, 2, gr)};
  m.submodels = {s};
  build(m);
  fixed_steps(t_end, 0.5);
  ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
  // C dT'/dt = -STEFAN GR T'^4  =>  T'^-3 = T0'^-3 + 3 STEFAN GR t / C.
  const double a0 = t0 + 273.15;
  const double exact = std::pow(std::pow(a0, -3.0) + 3.0 * 5.6704e-8 * gr * t_end / c, -1.0 / 3.0) - 273.15;
  EXPECT_NEAR(gar_thermalnodetemps(1), exact, 1e-5 * (a0));
  EXPECT_LT(gar_thermalnodetemps(1), t0 - 10.0);  // it did cool
}

// An arithmetic node (no capacitance) between a boundary and its own source.
struct ArithCase {
  const char* name;
  double g, gr, q;
};

TEST_F(Slcrnc, ArithmeticBalancesMeetTheirClosedForms) {
  const double tb = 20.0, tabs = 273.15, sigma = 5.6704e-8;
  const ArithCase cases[] = {{"linear", 4.0, 0.0, 30.0}, {"radiative", 0.0, 3.0, 250.0}, {"both", 4.0, 3.0, 250.0}};
  for (const ArithCase& k : cases) {
    SCOPED_TRACE(k.name);
    TestModel m;
    TestSubmodel s;
    s.nodes = {method_node(1, 0.0, 0.0, 'D', k.q), method_node(2, tb, 0.0, 'B')};
    if (k.g > 0) s.linear = {test_conductor(1, 2, k.g)};
    if (k.gr > 0) s.radiative = {test_conductor(1, 2, k.gr)};
    m.submodels = {s};
    build(m);
    fixed_steps(10.0, 10.0);
    GLOR.RELXCA = 1e-10;
    ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
    // The balance q + g (tb - t) + sigma gr (tb'^4 - t'^4) = 0, by bisection.
    auto balance = [&](double t) {
      return k.q + k.g * (tb - t) + sigma * k.gr * (std::pow(tb + tabs, 4) - std::pow(t + tabs, 4));
    };
    double lo = tb, hi = tb + 1000.0;
    for (int it = 0; it < 200; ++it) {
      const double mid = 0.5 * (lo + hi);
      (balance(mid) > 0 ? lo : hi) = mid;
    }
    EXPECT_NEAR(gar_thermalnodetemps(1), 0.5 * (lo + hi), 1e-8);
    if (k.gr == 0.0) {
      EXPECT_NEAR(gar_thermalnodetemps(1), tb + k.q / k.g, 1e-9);
    }
    if (k.g == 0.0) {
      EXPECT_NEAR(gar_thermalnodetemps(1) + tabs, std::pow(std::pow(tb + tabs, 4) + k.q / (sigma * k.gr), 0.25), 1e-9);
    }
  }
}

TEST_F(Slcrnc, ATransientOfTheNetworkMatchesAnAccurateStiffIntegration) {
  const TestModel m = seven_node_network();
  build(m);
  fixed_steps(200.0, 0.25);
  ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
  const RefNetwork ref = RefNetwork::of(m.submodels[0]);
  std::vector<double> start;
  for (const TestNode& n : m.submodels[0].nodes) start.push_back(n.temperature);
  // The reference balances the capacitance-free node at every step from the
  // start; so does the solution's first step.
  const std::vector<double> exact = ref.accurate(start, 200.0, 4000);
  for (std::size_t i = 0; i < exact.size(); ++i) EXPECT_NEAR(gar_thermalnodetemps(i + 1), exact[i], 2e-3) << i;
}

TEST_F(Slcrnc, ANodeCopyGroupBehavesLikeItsSourceAloneAndItsSelfConductorCarriesNoHeat) {
  // Node 2 copies node 1; the conductor (1, 2) joins the group to itself.
  TestModel copied;
  TestSubmodel s;
  s.nodes = {method_node(1, 90.0, 30.0), method_node(2, 90.0, 30.0), method_node(3, 0.0, 0.0, 'B')};
  s.linear = {test_conductor(1, 2, 5.0), test_conductor(1, 3, 0.6)};
  s.radiative = {test_conductor(1, 2, 1.0)};
  copied.submodels = {s};
  copied.node_copies = {{{1, 1}, {{1, 2}}}};
  TestModel single;
  TestSubmodel t;
  t.nodes = {method_node(1, 90.0, 30.0), method_node(3, 0.0, 0.0, 'B')};
  t.linear = {test_conductor(1, 3, 0.6)};
  single.submodels = {t};

  ModelBlocks blocks;
  blocks.V20001 = [] {
    SSNCNT(FLAGS.LenPCSThermalOld, FLAGS.LenNodeCopyList, FLAGS.NumThermalNodes, gar_pcsthermalold.vec(),
           gar_thermalnodetemps.vec());
  };
  build(single);
  register_model_blocks(blocks);
  fixed_steps(100.0, 1.0);
  GLOR.ARITH = 1.0;
  ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
  const double alone = gar_thermalnodetemps(1);
  const double csgmin_alone = GLOR.CSGMIN;

  build(copied);
  register_model_blocks(blocks);
  fixed_steps(100.0, 1.0);
  GLOR.ARITH = 1.0;
  ASSERT_EQ(gar_thermalnodestatuses(2)[0], 'C');
  ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
  EXPECT_DOUBLE_EQ(gar_thermalnodetemps(1), alone);
  EXPECT_DOUBLE_EQ(gar_thermalnodetemps(2), alone);
  EXPECT_DOUBLE_EQ(GLOR.CSGMIN, csgmin_alone);
  EXPECT_NEAR(alone, 90.0 * std::exp(-100.0 * 0.6 / 30.0), 0.05);
}

TEST_F(Slcrnc, AFluidNeighbourActsAsAFixedNodeAtItsFluidTemperature) {
  TestModel m;
  TestSubmodel s;
  s.nodes = {method_node(1, 0.0, 10.0), method_node(2, 0.0, 0.0, 'D')};
  s.fluid_nodes = {100};
  s.linear = {test_conductor(1, 100, 2.0), test_conductor(2, 100, 1.0)};
  s.radiative = {test_conductor(1, 100, 0.5)};
  m.submodels = {s};
  build(m);
  gar_fluidnodetemps(1) = 40.0;
  fixed_steps(2000.0, 5.0);
  ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
  EXPECT_NEAR(gar_thermalnodetemps(1), 40.0, 1e-6);
  EXPECT_NEAR(gar_thermalnodetemps(2), 40.0, 1e-9);
  EXPECT_EQ(gar_fluidnodetemps(1), 40.0);
}

TEST_F(Slcrnc, AnIsolatedNodeWithASourceEndsTheRunWithTheFramedMessage) {
  TestModel m;
  TestSubmodel s;
  s.nodes = {method_node(1, 0.0, 0.0, 'D', 5.0), method_node(2, 0.0, 1.0), method_node(3, 0.0, 0.0, 'B')};
  s.linear = {test_conductor(2, 3, 1.0)};
  m.submodels = {s};
  build(m);
  fixed_steps(10.0, 1.0);
  EXPECT_EQ(run_end_status([] { SLCRNC(); }), 1);
  std::string expected = text_padded("SLCRNC: Temperature > 1.0D10 detected@", 255);
  MESBLD(1, expected);
  const auto frames = printed_frames(printed());
  ASSERT_FALSE(frames.empty()) << printed();
  EXPECT_EQ(frames.back(), frame_of(FrameKind::Seterx, expected, 4, 1, "S9Arth"));
}

TEST_F(Slcrnc, ANonFiniteTemperatureEndsTheRunLikeOneBeyondTheLimit) {
  build(one_node_cooling(10.0, 1.0, 20.0, 0.0));
  fixed_steps(10.0, 1.0);
  std::vector<std::int64_t> warned;
  solution_seams().PRTWAR = [&](std::int64_t n) { warned.push_back(n); };
  ModelBlocks blocks;
  blocks.V10001 = [] {
    if (GLOR.TIMEM > 0.0) gar_thermalnodetemps(2) = std::nan("");
  };
  register_model_blocks(blocks);
  EXPECT_EQ(run_end_status([] { SLCRNC(); }), 1);
  std::string expected = text_padded("SLCRNC: Temperature > 1.0D10 detected@", 255);
  MESBLD(1, expected);
  const auto frames = printed_frames(printed());
  ASSERT_FALSE(frames.empty()) << printed();
  EXPECT_EQ(frames.back(), frame_of(FrameKind::Seterx, expected, 4, 1, "S9NewT"));
  EXPECT_EQ(warned, std::vector<std::int64_t>{1});
}

TEST_F(Slcrnc, ANegativeFourthPowerInAnArithmeticBalanceEndsTheRunNamingTheNode) {
  TestModel m;
  TestSubmodel s;
  s.nodes = {method_node(1, 20.0, 0.0, 'D', -1.0e6), method_node(2, 20.0, 0.0, 'B')};
  s.radiative = {test_conductor(1, 2, 1.0)};
  m.submodels = {s};
  build(m);
  fixed_steps(10.0, 1.0);
  EXPECT_EQ(run_end_status([] { SLCRNC(); }), 1);
  std::string expected = text_padded("SLCRNC: Negative fourth power in the radiative balance of@", 255);
  MESBLD(1, expected);
  const auto frames = printed_frames(printed());
  ASSERT_FALSE(frames.empty()) << printed();
  EXPECT_EQ(frames.back(), frame_of(FrameKind::Seterx, expected, 4, 2, "S9Arth"));
}

TEST_F(Slcrnc, AStatusChangeRaisedByTheVariablesBlockTakesEffectAtOnce) {
  build(one_node_cooling(10.0, 1.0, 50.0, 0.0));
  fixed_steps(10.0, 1.0);
  double at_change = 0.0;
  bool changed = false;
  ModelBlocks blocks;
  blocks.V10001 = [&] {
    if (!changed && GLOR.TIMEM >= 5.0) {
      changed = true;
      at_change = gar_thermalnodetemps(1);
      text_assign(gar_thermalnodestatuses(1), "B");
      status_changed = 1;
    }
  };
  register_model_blocks(blocks);
  ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
  ASSERT_TRUE(changed);
  EXPECT_LT(at_change, 50.0);
  EXPECT_EQ(gar_thermalnodetemps(1), at_change);
  EXPECT_EQ(status_changed, 0);
}

// Conductor values the model's blocks change between steps take effect from
// the next step, and a value set back is taken back: each step follows the
// trapezoidal recurrence of the conductance it was taken with.
TEST_F(Slcrnc, ConductorValuesChangedBetweenStepsTakeEffectFromTheNextStep) {
  const double c = 100.0, g1 = 2.0, g2 = 7.0, t0 = 80.0, tb = 10.0, h = 1.0;
  build(one_node_cooling(c, g1, t0, tb));
  fixed_steps(10.0, h);
  std::vector<double> after_steps;
  ModelBlocks blocks;
  blocks.V20001 = [&] {
    after_steps.push_back(gar_thermalnodetemps(1));
    if (after_steps.size() == 4) gar_linearconds(1) = g2;
    if (after_steps.size() == 7) gar_linearconds(1) = g1;
  };
  register_model_blocks(blocks);
  ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
  ASSERT_EQ(after_steps.size(), 10u);
  auto ratio = [&](double g) { return (1.0 - h * g / (2.0 * c)) / (1.0 + h * g / (2.0 * c)); };
  double previous = t0;
  for (std::size_t k = 0; k < after_steps.size(); ++k) {
    const double expected = ratio(k >= 4 && k < 7 ? g2 : g1);
    EXPECT_NEAR((after_steps[k] - tb) / (previous - tb), expected, 1e-12) << "step " << k + 1;
    previous = after_steps[k];
  }
}

// Node 2 (tau 10 s) relaxes towards a boundary at 0 from 100 degrees C; node 3
// (tau 1000 s) from 100 degrees C too. With ARITH 1 the first step (15 s)
// treats node 2 as arithmetic, and node 3's change rejects it; the retried
// step (4.75 s) is shorter than node 2's time constant. Node 2 must then be
// integrated in time: no accepted step may change it by more than DTPMAX,
// and the end temperatures follow the exact solution T = 100 exp(-t / tau)
// of the two decoupled nodes. (Keeping the first attempt's flags made node 2
// jump to its balance in the retry, which the DTPMAX test then counted, so
// that the step was cut down to DTMIN and the jump accepted there.)
TEST_F(Slcrnc, ARetriedStepDecidesItsArithmeticNodesWithItsOwnStep) {
  const double tau2 = 10.0, tau3 = 1000.0, t0 = 100.0, t_end = 30.0, dtpmax = 0.5;
  TestModel m;
  TestSubmodel s;
  s.nodes = {method_node(1, 0.0, 0.0, 'B'), method_node(2, t0, tau2), method_node(3, t0, tau3)};
  s.linear = {test_conductor(1, 2, 1.0), test_conductor(1, 3, 1.0)};
  m.submodels = {s};
  build(m);
  fixed_steps(t_end, 20.0);
  GLOR.DTMIN = 1.0e-3;
  GLOR.DTMAX = 20.0;
  GLOR.DTPMAX = dtpmax;
  GLOR.ARITH = 1.0;
  GLOR.RELXCA = 1.0e-10;
  std::vector<double> changes;
  double previous = t0;
  ModelBlocks blocks;
  blocks.V20001 = [&] {
    changes.push_back(std::fabs(gar_thermalnodetemps(2) - previous));
    previous = gar_thermalnodetemps(2);
  };
  register_model_blocks(blocks);
  ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
  ASSERT_FALSE(changes.empty());
  for (std::size_t k = 0; k < changes.size(); ++k) EXPECT_LE(changes[k], dtpmax) << "step " << k + 1;
  EXPECT_EQ(printed().find("DTPMAX exceeded"), std::string::npos) << printed();
  EXPECT_NEAR(gar_thermalnodetemps(2), t0 * std::exp(-t_end / tau2), 0.01);
  EXPECT_NEAR(gar_thermalnodetemps(3), t0 * std::exp(-t_end / tau3), 0.01);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
