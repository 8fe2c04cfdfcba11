// A step whose humidity iteration does not settle within NLOOPT passes is
// not a step: a humid duct whose cold wall condenses within some 0.05 s runs
// at the steps its user gave (0.25 s, 1.0 s) to the state whose wall balance
// closes, in all three single-phase solutions, and a step the iteration
// cannot solve even at DTMIN ends the run naming the node and the time.
//
// The duct: a reservoir ("R", 30 degrees, relative humidity 0.70) and a
// 20 Pa pump head drive about 0.01 kg/s of humid air through eight duct nodes
// (0.1328 m bore, 1 m long: 0.0161 kg of air each) to a "J" outlet at 1 atm.
// A cold wall (status "D", 500 J/K) lies along duct nodes 4 to 7 and on a
// 3 degree sink, every conductor 200 W/K. A node's vapour then condenses
// with the time constant 0.6221 cp M / G = 0.6221 x 1007 x 0.0161 / 200 =
// 0.050 s, which the fixed-point humidity iteration (DAMPM 1) cannot follow
// over steps much longer than that.
//
// The wall's balance at the steady state is checked against what the air
// lost: the sensible heat of its conductors plus, for each node, the vapour
// its links carry in less what they carry out, times the latent heat of
// water at the node's dew point. Dew points from the Magnus form of the
// saturation pressure (Alduchov and Eskridge 1996: 610.94 exp(17.625 T /
// (T + 243.04)) Pa), latent heats from 2500.9 - 2.366 T kJ/kg; both agree
// with IAPWS-IF97 (python3-iapws) within 0.04 K and 0.08 kJ/kg from 0 to
// 30 degrees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fluid/humid_air.hpp"
#include "tests/fluid/single_phase_models.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

constexpr double kCondensingWallG = 200.0;  // W/K, every conductor of the wall
constexpr double kCondensingWallC = 500.0;  // J/K
constexpr double kCondensingSinkT = 3.0;    // degrees
constexpr std::int32_t kFirstWalled = 4, kLastWalled = 7;

// Fluid nodes 1 (R) to 10 (J), linked 1 -> 2 -> ... -> 10; thermal nodes
// 101 (the wall) and 102 (the sink, "B").
mdb::ModelDescription condensing_duct_model(double bore = 0.1328) {
  mdb::ModelDescription d = fluid_model("WETDUCT");
  for (std::int32_t k = 1; k <= 10; ++k) {
    mdb::FluidNode n = pipe_node(k, k == 1 ? 'R' : (k == 10 ? 'J' : 'F'));
    n.FT = "AIRW";
    n.FRG = "VAP";
    n.P = kAtmosphere;
    n.T = 30.0;
    n.PHI = 0.7;
    n.FD = bore;
    n.FL = 1.0;
    n.FLA = 3.1415926535897931 * bore * bore / 4.0;
    d.main.fluid_nodes.push_back(n);
  }
  for (std::int32_t k = 1; k <= 9; ++k) d.main.mass_flow_links.push_back(flow(here(k), here(k + 1), 0.01));
  mdb::ThermalNode wall;
  wall.number = 101;
  wall.label = "COLD WALL";
  wall.status = 'D';
  wall.T = kCondensingSinkT;
  wall.C = kCondensingWallC;
  mdb::ThermalNode sink = wall;
  sink.number = 102;
  sink.label = "SINK";
  sink.status = 'B';
  sink.C = 0.0;
  d.main.nodes = {wall, sink};
  d.main.linear.push_back(cond(101, 102, kCondensingWallG));
  for (std::int32_t k = kFirstWalled; k <= kLastWalled; ++k) d.main.linear.push_back(cond(101, k, kCondensingWallG));
  return d;
}

double vapour_fraction(std::int32_t k) {
  const double x = gar_fluidnodespechumidities(k);
  return x / (1.0 + x);
}

// Latent heat of water (J/kg) at the dew point of fluid node k.
double latent_heat_at_dew_point(std::int32_t k) {
  const double x = gar_fluidnodespechumidities(k);
  const double pv = gar_fluidnodepressures(k) * x / (x + kVapourRatio);  // PABS 0
  const double g = std::log(pv / 610.94);
  const double dew = 243.04 * g / (17.625 - g);
  return 2500.9e3 - 2366.0 * dew;
}

struct WallBalance {
  double sensible = 0.0;  // what the wall's conductors bring it (W)
  double latent = 0.0;    // what the vapour the air lost brings it (W)
};

WallBalance wall_balance() {
  WallBalance b;
  const double tw = gar_thermalnodetemps(1);
  b.sensible = kCondensingWallG * (gar_thermalnodetemps(2) - tw);
  for (std::int32_t k = kFirstWalled; k <= kLastWalled; ++k)
    b.sensible += kCondensingWallG * (gar_fluidnodetemps(k) - tw);
  for (std::int32_t k = 2; k <= 9; ++k) {
    const double lost =
        gar_massflowlinkflowrates(k - 1) * vapour_fraction(k - 1) - gar_massflowlinkflowrates(k) * vapour_fraction(k);
    b.latent += lost * latent_heat_at_dew_point(k);
  }
  return b;
}

class CondensingDuct : public FluidFixture {
 protected:
  // The duct loaded (its bore as given), the controls of a plain run to
  // timend at steps dt, DAMPM 1, the pump head on the reservoir's link.
  void load_condensing_duct(double timend, double dt, std::int32_t fsteps, double bore = 0.1328) {
    reset_model();
    load_fluid(condensing_duct_model(bore));
    single_phase_controls(timend, dt, fsteps);
    GLOR.DTMIN = 1.0e-4;
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) gar_massflowlinkfittinglosses(l) = 0.1;
    gar_massflowlinkpressuresources(1) = 20.0;
    wall_history.clear();
    humidity_iterations = 0;
    ModelBlocks b;
    b.V10001 = [this] {
      // The first pass of a humidity iteration (SOLTYP "HUMID") after others.
      const bool humid = gcc_getsoltyp().str() == "HUMID  ";
      if (humid && !in_humidity) ++humidity_iterations;
      in_humidity = humid;
    };
    b.V20001 = [this] { wall_history.push_back({GLOR.TIMEN, gar_thermalnodetemps(1)}); };
    register_model_blocks(b);
  }
  struct WallSample {
    double time, t;
  };
  std::vector<WallSample> wall_history;  // the wall after every accepted step
  long humidity_iterations = 0;          // one per step tried
  bool in_humidity = false;
};

// The wall's balance at the step the user gave, in one table over the three
// solutions: before, FLTNTS (0.25 s) and FLTMTS (1.0 s, two sub-steps) ran
// to exit 0 with the iteration stopped at NLOOPT in step after step and the
// wall balanced by its sensible heat alone (to 0.2 W): FLTNTS left 414 W of
// latent heat unaccounted for, FLTMTS dried the air along the wall to a
// humidity ratio of 0 and gave the wall none of it. FLTNTF, whose step its
// own stability limit keeps short, closes the balance either way.
TEST_F(CondensingDuct, TheWallBalanceClosesAtTheStepTheUserGave) {
  struct Row {
    NamedSolution solution;
    double dt;
    std::int32_t fsteps;
  };
  const Row rows[] = {{kSinglePhase[0], 0.25, 1}, {kSinglePhase[1], 1.0, 2}, {kSinglePhase[2], 0.25, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.solution.name);
    load_condensing_duct(60.0, row.dt, row.fsteps);
    ASSERT_EQ(run_end_status(row.solution.run), -1) << tail_of(printed());
    // At its steady state: the wall's capacity takes less than 0.1 W.
    ASSERT_GE(wall_history.size(), 2u);
    const WallSample a = wall_history[wall_history.size() - 2], b = wall_history.back();
    EXPECT_LT(std::fabs(kCondensingWallC * (b.t - a.t) / (b.time - a.time)), 0.1);
    // The wall condenses (its latent heat is about as large as its sensible
    // heat), and what it takes in closes to 0.5 % of the latent heat.
    const WallBalance w = wall_balance();
    EXPECT_GT(w.latent, 300.0);
    EXPECT_NEAR(w.sensible + w.latent, 0.0, 0.005 * w.latent) << w.sensible << " " << w.latent;
    EXPECT_FALSE(printed_contains(printed(), "Humidity iteration not converged")) << tail_of(printed());
  }
}

// The steps repeated for the humidity iteration, from the count the
// solution prints at its end (0 when it prints none).
long printed_repeats(const std::string& out, const std::string& solution) {
  const std::string words = squeezed_words(out);
  const std::size_t at = words.find("timestepsrepeatedshorterforthehumidityiteration");
  if (at == std::string::npos) return 0;
  const std::size_t head = words.rfind(solution + ":", at);
  if (head == std::string::npos) return -1;
  return std::strtol(words.c_str() + head + solution.size() + 1, nullptr, 10);
}

// The duct with a 0.1 m bore (0.0091 kg of air per node: its condensation
// time constant 0.03 s) at DTMAX 0.25 s, DAMPM 0.5 and NLOOPT 500, where
// the humidity iteration settles at 0.125 s and, while a node's
// condensation is strong, not at 0.25 s. Before, an accepted step was
// mostly followed by a try at 0.25 s that ran all its NLOOPT passes and was
// halved (in 60 s FLTNTS repeated 169 steps for 325 accepted, FLTMTS 100
// for 340), and nothing said so. Now
// the steps grow back by 1.5 per accepted step and stay below the length
// that failed for NLOOPT steps: a few repeats, counted at the end. Checked
// against the run at 0.125 s, which repeats nothing, and against the wall's
// own balance (sensible heat + the latent heat of the vapour the air lost):
// each run closes it to 0.5 % of the latent heat, so their wall
// temperatures may differ by at most twice that over the wall's conductance
// to the air and the sink (5 x 200 W/K).
TEST_F(CondensingDuct, AfterARepeatedStepTheStepsGrowBackAndTheRepeatsAreCounted) {
  for (const NamedSolution& s : {kSinglePhase[0], kSinglePhase[1]}) {
    SCOPED_TRACE(s.name);
    double wall[2] = {0.0, 0.0};
    double latent[2] = {0.0, 0.0};
    for (const int half : {0, 1}) {
      const double dt = half == 0 ? 0.25 : 0.125;
      SCOPED_TRACE(dt);
      load_condensing_duct(60.0, dt, 1, 0.1);
      GLOR.DAMPM = 0.5;
      GLOI.NLOOPT = 500;
      GLOI.MLEVEL = 1;
      ASSERT_EQ(run_end_status(s.run), -1) << tail_of(printed());
      const std::string out = printed();
      const long repeats = printed_repeats(out, s.name);
      const auto accepted = static_cast<long>(wall_history.size());
      // Every step tried runs one humidity iteration; DTPMAX rejects nothing.
      EXPECT_EQ(repeats, humidity_iterations - accepted) << tail_of(out);
      if (half == 0) {
        EXPECT_GE(repeats, 1) << tail_of(out);
        EXPECT_LT(20 * repeats, accepted) << tail_of(out);
        EXPECT_TRUE(printed_contains(
            out, "Not settled within NLOOPT passes; " + std::to_string(accepted) + " time steps accepted"))
            << tail_of(out);
      } else {
        EXPECT_EQ(repeats, 0) << tail_of(out);
        EXPECT_EQ(accepted, 480);
      }
      const WallBalance w = wall_balance();
      EXPECT_GT(w.latent, 100.0);  // about as much as the sensible heat
      EXPECT_NEAR(w.sensible + w.latent, 0.0, 0.005 * w.latent) << w.sensible << " " << w.latent;
      wall[half] = gar_thermalnodetemps(1);
      latent[half] = w.latent;
    }
    EXPECT_NEAR(wall[0], wall[1], 2.0 * 0.005 * std::fmax(latent[0], latent[1]) / (5.0 * kCondensingWallG));
  }
}

// At DTMIN there is no shorter step to take: the first step, as long as
// DTMIN, ends the run before anything is accepted, naming the time and a
// node along the wall (where the vapour fraction had not settled).
TEST_F(CondensingDuct, AStepTheHumidityIterationCannotSolveAtDtminEndsTheRun) {
  for (const NamedSolution& s : {kSinglePhase[0], kSinglePhase[1]}) {
    SCOPED_TRACE(s.name);
    load_condensing_duct(10.0, 0.25, 1);
    GLOR.DTMIN = 0.25;
    EXPECT_EQ(run_end_status(s.run), 1);
    const std::string out = printed();
    EXPECT_TRUE(printed_contains(out, std::string(s.name) +
                                          ": Humidity iteration not converged within NLOOPT passes at the smallest "
                                          "step DTMIN@Vapour mass fraction still changing by"))
        << tail_of(out);
    EXPECT_TRUE(printed_contains(out, "after 200 passes, step 2.5000E-01 s at time 2.5000E-01: Node")) << tail_of(out);
    const std::string words = squeezed_words(out);
    const std::size_t at = words.rfind(":Node");
    ASSERT_NE(at, std::string::npos);
    const long node = std::strtol(words.c_str() + at + 5, nullptr, 10);
    EXPECT_GE(node, kFirstWalled);
    EXPECT_LE(node, kLastWalled);
    EXPECT_TRUE(printed_contains(out, "in main model")) << tail_of(out);
    EXPECT_TRUE(wall_history.empty());
  }
}

// The humidity iteration relaxes a node's condensation rate by DAMPM^2 of
// its way to what its walls ask each pass: rate' = rate + DAMPM^2 (asked -
// rate), so that rate' - asked = (1 - DAMPM^2) (rate - asked). Above 1 a pass
// moves the rate past what the walls ask; from DAMPM^2 = 2 on it lands
// farther past it than it was short, and a condensing node's iteration
// cannot settle. On the duct (steps of 0.25 s, DTMIN 1E-4 s): at 1.3
// (DAMPM^2 1.69) the run reaches the state whose wall balance closes,
// as at 1, if in shorter steps; at 2 the steps are halved down to DTMIN
// (a first few of it are taken, too short for the swing to show in the
// vapour fractions the iteration judges), where the run ends naming a node
// along the wall, the time and the cause, the rate's last move, whose three
// rates meet the relation above (to the five digits they are written with); at 10, 1E100 and 1E300 the rates leave the
// doubles' range within the first step's passes (1E300: DAMPM^2 itself is
// none), and the run ends there, naming the node, the time and the
// relaxation. Before, DAMPM 2 ended with the iteration's plain "not
// converged" and no cause; 10 and above with "Vapour mass fraction still
// changing by INF" (or NAN) at the smallest step.
TEST_F(CondensingDuct, ADampmAboveOneOvershootsTheCondensationAndItsFailureNamesTheNodeTheTimeAndTheCause) {
  // The number that follows `word` in a message's squeezed words.
  const auto number_after = [](const std::string& words, const std::string& word) {
    const std::size_t at = words.find(word);
    return at == std::string::npos ? std::nan("") : std::strtod(words.c_str() + at + word.size(), nullptr);
  };
  const auto walled_node = [](const std::string& words) {
    const std::size_t at = words.rfind(":Node");
    if (at == std::string::npos) return -1L;
    return std::strtol(words.c_str() + at + 5, nullptr, 10);
  };
  for (const NamedSolution& s : {kSinglePhase[0], kSinglePhase[1]}) {
    {
      SCOPED_TRACE(std::string(s.name) + " at DAMPM 1.3");
      load_condensing_duct(60.0, 0.25, 1);
      GLOR.DAMPM = 1.3;
      ASSERT_EQ(run_end_status(s.run), -1) << tail_of(printed());
      const WallBalance w = wall_balance();
      EXPECT_GT(w.latent, 300.0);
      EXPECT_NEAR(w.sensible + w.latent, 0.0, 0.005 * w.latent) << w.sensible << " " << w.latent;
    }
    {
      SCOPED_TRACE(std::string(s.name) + " at DAMPM 2");
      load_condensing_duct(10.0, 0.25, 1);
      GLOR.DAMPM = 2.0;
      EXPECT_EQ(run_end_status(s.run), 1);
      const std::string out = printed();
      EXPECT_TRUE(printed_contains(out, std::string(s.name) +
                                            ": Humidity iteration not converged within NLOOPT passes at the "
                                            "smallest step DTMIN"))
          << tail_of(out);
      EXPECT_TRUE(printed_contains(out, "Vapour mass fraction still changing by")) << tail_of(out);
      EXPECT_TRUE(printed_contains(out, "its walls ask, from ")) << tail_of(out);
      EXPECT_TRUE(printed_contains(out,
                                   "kg/s, by DAMPM^2 = 4.0000E+00 of its way (DAMPM = 2.0000E+00): above 1 "
                                   "DAMPM moves a rate past the one its walls ask, from DAMPM^2 = 2 on farther "
                                   "each pass than it was short at time " +
                                       scientific(GLOR.TIMEN) + ": Node"))
          << tail_of(out);
      EXPECT_TRUE(printed_contains(out, "(HMDIPT,   1)")) << tail_of(out);
      EXPECT_NEAR(GLOR.DTIMEU, GLOR.DTMIN, 1.0e-4 * GLOR.DTMIN);
      const std::string words = squeezed_words(out);
      const double asked = number_after(words, "Condensationratemovedpastthe");
      const double before = number_after(words, "itswallsask,from");
      // "from <before> to <after> kg/s"
      const std::size_t to = words.find("to", words.find("itswallsask,from"));
      ASSERT_NE(to, std::string::npos);
      const double moved_to = std::strtod(words.c_str() + to + 2, nullptr);
      ASSERT_TRUE(std::isfinite(asked) && std::isfinite(before) && std::isfinite(moved_to)) << tail_of(out);
      EXPECT_GT(asked, 0.0);
      EXPECT_NEAR(moved_to - asked, (1.0 - 4.0) * (before - asked), 2.0e-4 * std::fabs(moved_to - asked));
      const long node = walled_node(words);
      EXPECT_GE(node, kFirstWalled);
      EXPECT_LE(node, kLastWalled);
    }
    struct Unbounded {
      double dampm;
      const char* shown;
    };
    for (const Unbounded u : {Unbounded{10.0, "DAMPM^2 = 1.0000E+02 of its way (DAMPM = 1.0000E+01):"},
                              Unbounded{1.0e100, "DAMPM^2 = 1.0000E+200 of its way (DAMPM = 1.0000E+100):"},
                              Unbounded{1.0e300,
                                        "DAMPM^2 = INF of its way (DAMPM = 1.0000E+300, whose square is "
                                        "no finite number):"}}) {
      SCOPED_TRACE(std::string(s.name) + " at DAMPM " + std::to_string(u.dampm));
      load_condensing_duct(10.0, 0.25, 1);
      GLOR.DAMPM = u.dampm;
      EXPECT_EQ(run_end_status(s.run), 1);
      const std::string out = printed();
      EXPECT_TRUE(printed_contains(out, std::string(s.name) + ": Condensation rate not a finite number@Moved from"))
          << tail_of(out);
      EXPECT_TRUE(printed_contains(out, std::string("kg/s, by ") + u.shown +
                                            " above 1 DAMPM moves a rate past the one its walls ask, from "
                                            "DAMPM^2 = 2 on farther each pass than it was short at time "
                                            "2.5000E-01: Node"))
          << tail_of(out);
      EXPECT_TRUE(printed_contains(out, "(CNDNSE,   1)")) << tail_of(out);
      const long node = walled_node(squeezed_words(out));
      EXPECT_GE(node, kFirstWalled);
      EXPECT_LE(node, kLastWalled);
      EXPECT_TRUE(wall_history.empty());
    }
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
