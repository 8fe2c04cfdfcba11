// The cyclic analysis: a sinusoidally loaded node converges in the number of
// cycles its decay e^(-P/tau) predicts; the saved constants come back; the
// failure and edge paths.
#include "thermal/solcyc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "tests/thermal/thermal_fixture.hpp"
#include "thermal/slcrnc.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

struct CycleReport {
  double rate_change;
  std::int32_t cycle, rate_node, temp_node;
  double temp_change;
};

class Solcyc : public ThermalFixture {
 protected:
  static constexpr double kC = 100.0, kG = 1.0, kQ0 = 50.0, kPeriod = 200.0;

  // One node (C, G to a boundary at 0) loaded by Q0 sin(2 pi t / P).
  void build_loaded() {
    TestModel m;
    TestSubmodel s;
    TestNode a = test_node(1);
    a.temperature = 0.0;
    a.capacitance = kC;
    TestNode b = test_node(2, 'B');
    b.temperature = 0.0;
    s.nodes = {a, b};
    s.linear = {test_conductor(1, 2, kG)};
    m.submodels = {s};
    build(m);
    fixed_steps(kPeriod, 1.0);
    blocks_.V10001 = [] {
      gar_thermalnodeheatsourcesinternal(1) = kQ0 * std::sin(2.0 * std::numbers::pi * GLOR.TIMEM / kPeriod);
    };
    register_model_blocks(blocks_);
    solution_seams().LPRCYC = [this](double r, std::int32_t c, std::int32_t rn, std::int32_t tn, double t) {
      reports_.push_back({r, c, rn, tn, t});
    };
  }

  ModelBlocks blocks_;
  std::vector<CycleReport> reports_;
};

TEST_F(Solcyc, ASinusoidallyLoadedNodeConvergesInTheCyclesItsDecayPredicts) {
  build_loaded();
  const double tol = 0.01;
  // Periodic solution at t = 0 and the deviation of the start from it.
  const double tau = kC / kG, w = 2.0 * std::numbers::pi / kPeriod;
  const double periodic0 = -kQ0 / kG * w * tau / (1.0 + w * w * tau * tau);
  const double delta0 = 0.0 - periodic0;
  // Change over cycle c: delta0 e^(-(c-1)P/tau) (1 - e^(-P/tau)); the rate
  // changes by that over tau, so the temperature test decides.
  const double decay = std::exp(-kPeriod / tau);
  int predicted = 1;
  while (std::fabs(delta0) * std::pow(decay, predicted - 1) * (1.0 - decay) > tol) ++predicted;
  ASSERT_GT(predicted, 3);

  gcc_setoutime("ALL");
  gcc_setsolver("");
  GLOR.TIMEO = 0.0;
  GLOR.TIMEND = 12345.0;
  GLOR.DTIMEI = 1.0;
  std::vector<std::tuple<std::string, std::string, std::int32_t>> seen;
  blocks_.OUTPUT = [&] {
    seen.emplace_back(std::string(gcc_getoutime().view()), std::string(gcc_getsolver().view()), FLAGS.NextFreeRealCore);
  };
  register_model_blocks(blocks_);
  FLAGS.NextFreeRealCore = 5;
  FLAGS.NextFreeIntCore = 3;
  ASSERT_EQ(run_end_status([&] { SOLCYC("SLCRNC", tol, tol, kPeriod, 50, " ", "NONE"); }), -1) << printed();

  EXPECT_NEAR(static_cast<double>(reports_.size()), predicted, 1.0);
  for (std::size_t k = 0; k < reports_.size(); ++k) EXPECT_EQ(reports_[k].cycle, static_cast<std::int32_t>(k + 1));
  EXPECT_LE(reports_.back().temp_change, tol);
  EXPECT_GT(reports_[reports_.size() - 2].temp_change, tol);
  EXPECT_EQ(reports_.back().temp_node, 1);
  EXPECT_NEAR(gar_thermalnodetemps(1), periodic0, 2 * tol);
  // Restored, and during the cycles the output setting, the cyclic solver
  // name and SOLCYC's work space one above the free pointer.
  EXPECT_EQ(GLOR.TIMEO, 0.0);
  EXPECT_EQ(GLOR.TIMEND, 12345.0);
  EXPECT_EQ(GLOR.TIMEN, kPeriod);
  EXPECT_EQ(gcc_getoutime().view(), text_padded("ALL", 18));
  EXPECT_EQ(gcc_getsolver().view(), "      ");
  EXPECT_EQ(FLAGS.NextFreeRealCore, 5);
  EXPECT_EQ(FLAGS.NextFreeIntCore, 3);
  ASSERT_FALSE(seen.empty());
  for (const auto& [outime, solver, real_pointer] : seen) {
    EXPECT_EQ(outime, text_padded("NONE", 18));
    EXPECT_EQ(solver, "CYTH  ");
    EXPECT_EQ(real_pointer, 5 + 1 + 2 * 2 + 9 * 2);  // SOLCYC's blocks, then the solution's
  }

  // The final transient from t0 then runs as usual.
  GLOR.TIMEND = kPeriod;
  seen.clear();
  ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
  EXPECT_NEAR(gar_thermalnodetemps(1), periodic0, 2 * tol);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(std::get<1>(seen.front()), "TRTH  ");
}

// The message's second line gives the cycles run and the last cycle's
// largest changes, as its cycle report gives them; the temperature change is
// checked against the closed form of the decay, delta0 e^(-(c-1)P/tau)
// (1 - e^(-P/tau)), and the rate change against it over tau (the load is the
// same at both ends of a cycle, so only G dT / C changes).
TEST_F(Solcyc, WithoutConvergenceMaxcycCyclesRunAndTheFailureIsReported) {
  const struct {
    std::int32_t maxcyc;
    double rate_tolerance;
    std::int32_t cycles;
  } cases[] = {{3, 1.0e10, 3}, {0, 1.0e10, 1}, {2, 0.0, 2}};
  const double tau = kC / kG, w = 2.0 * std::numbers::pi / kPeriod;
  const double delta0 = kQ0 / kG * w * tau / (1.0 + w * w * tau * tau);
  const auto e_text = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4E", v);
    return std::string(text);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maxcyc);
    build_loaded();
    capture_print();
    reports_.clear();
    GLOR.TIMEO = 0.0;
    ASSERT_EQ(run_end_status([&] { SOLCYC("SLCRNC  ", 0.0, c.rate_tolerance, kPeriod, c.maxcyc, " ", "NONE"); }), -1);
    ASSERT_EQ(reports_.size(), static_cast<std::size_t>(c.cycles));
    const bool rates = c.rate_tolerance < 1.0e10;
    for (const CycleReport& r : reports_) {
      EXPECT_EQ(r.rate_change == -1.0e10, !rates);  // rates compared or not
      EXPECT_EQ(r.rate_node, rates ? 1 : 0);
    }
    EXPECT_EQ(GLOR.TIMEO, 0.0);
    // Crank-Nicolson steps of 1 s against tau = 100 s and P = 200 s: the
    // decay and the forced response are within (h/tau)^2 and (w h)^2, about
    // 1E-4, of the closed form.
    const CycleReport& last = reports_.back();
    const double closed = delta0 * std::exp(-(c.cycles - 1) * kPeriod / tau) * (1.0 - std::exp(-kPeriod / tau));
    EXPECT_NEAR(last.temp_change, closed, 1.0e-3 * closed);
    if (rates) {
      EXPECT_NEAR(last.rate_change, last.temp_change / tau, 1.0e-6 * last.temp_change / tau);
    }

    std::string text = "SOLCYC: Failed to converge within MAXCYC iterations@" + std::to_string(c.cycles) +
                       (c.cycles == 1 ? " cycle" : " cycles") + " run (MAXCYC " + std::to_string(c.maxcyc) +
                       "); the last changed a temperature by up to " + e_text(last.temp_change) +
                       " K (tolerance 0.0000E+00)";
    if (rates) text += " and a temperature rate by up to " + e_text(last.rate_change) + " K/s (tolerance 0.0000E+00)";
    const auto frames = printed_frames(printed());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0],
              frame_of(FrameKind::Seterx, text_padded(text, std::max<std::size_t>(text.size(), 155)), 3, 4, "SOLCYC"));
  }
}

TEST_F(Solcyc, ANodeListSelectingNothingConvergesAtOnceWithNothingCalculated) {
  build_loaded();
  ASSERT_EQ(run_end_status([&] { SOLCYC("SLCRNC", 0.01, 0.01, kPeriod, 10, "NO SUCH LABEL", "NONE"); }), -1);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].temp_change, -1.0e10);
  EXPECT_EQ(reports_[0].rate_change, -1.0e10);
  EXPECT_EQ(reports_[0].temp_node, 0);
  EXPECT_EQ(reports_[0].rate_node, 0);
}

TEST_F(Solcyc, APeriodOfZeroLeavesEverythingAndCountsAsConverged) {
  build_loaded();
  ASSERT_EQ(run_end_status([&] { SOLCYC("SLCRNC", 0.01, 0.01, 0.0, 10, " ", "NONE"); }), -1);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].temp_change, 0.0);
  EXPECT_EQ(gar_thermalnodetemps(1), 0.0);
  EXPECT_NE(printed().find("SLCRNC: TIMEND is not greater than TIMEO"), std::string::npos);
}

TEST_F(Solcyc, ASolverNameOutsideTheTableEndsTheRun) {
  for (const char* name : {"slcrnc", "SOLCYC"}) {
    build_loaded();
    capture_print();
    EXPECT_EQ(run_end_status([&] { SOLCYC(name, 0.01, 0.01, kPeriod, 10, " ", "NONE"); }), 1) << name;
    const auto frames = printed_frames(printed());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0],
              frame_of(FrameKind::Seterx,
                       text_padded("SOLCYC: Solver name incorrect@ Only transient solver can be used for cycle "
                                   "analysis with SOLCYC",
                                   155),
                       4, 2, "SOLCYC"));
  }
}

TEST_F(Solcyc, ASolutionThatThisBuildLacksEndsTheRunSayingSo) {
  build_loaded();
  EXPECT_EQ(run_end_status([&] { SOLCYC("FLTNTS", 0.01, 0.01, kPeriod, 10, " ", "NONE"); }), 1);
  EXPECT_NE(printed().find("FLTNTS: Solution not available in this build"), std::string::npos);
}

TEST_F(Solcyc, ShortWorkSpaceNamesTheExtraWords) {
  build_loaded();
  FLAGS.NextFreeRealCore = FLAGS.LenDynamicCore - 3;  // 2 x 2 + 2 words needed past it
  EXPECT_EQ(run_end_status([&] { SOLCYC("SLCRNC", 0.01, 0.01, kPeriod, 10, " ", "NONE"); }), 1);
  const auto frames = printed_frames(printed());
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx,
                                text_padded("SOLCYC: Insufficient work space@An extra         3 words needed, "
                                            "increase DYSTOR on $EXECUTION record, see User Manual description of "
                                            "$EXECUTION block",
                                            155),
                                4, 1, "SOLCYC"));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
