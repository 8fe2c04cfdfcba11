// The three single-phase solutions at steady state on the same networks, each
// against the closed form of its energy balances: a pipe heated node by
// node, a pipe along cold "B" walls, and the pumped water loop LOOP1; then
// rejected steps, humid air and the transport time lag in all three.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/run_services.hpp"
#include "fluid/fltmts.hpp"
#include "fluid/fltntf.hpp"
#include "fluid/fltnts.hpp"
#include "fluid/humid_air.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/run_end.hpp"
#include "tests/fluid/single_phase_models.hpp"
#include "thermal/solcyc.hpp"
#include "tools/mdb_writer/description_json.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

struct AgreementSolution {
  const char* name;
  void (*run)();
};

class SinglePhaseSteadyState : public FluidFixture, public ::testing::WithParamInterface<AgreementSolution> {
 protected:
  static void controls(double timend) { single_phase_controls(timend); }
  int run() {
    return run_end_status([] { GetParam().run(); });
  }
  // The pipe driven by 300 Pa over its fitting losses.
  static void drive_pipe() {
    gar_fluidnodepressures(1) = 2.0e5 + 300.0;
    for (std::int32_t k = 1; k <= FLAGS.NumMassFlowLinks; ++k) gar_massflowlinkfittinglosses(k) = 1.0e12;
  }
};

TEST_P(SinglePhaseSteadyState, AHeatedPipeWarmsByFqOverMCpPerNode) {
  load_fluid(pipe_model(4));
  controls(300.0);
  drive_pipe();
  const double fq[] = {0.0, 20.0, 5.0, 40.0, 10.0, 0.0};
  for (std::int32_t k = 2; k <= 5; ++k) gar_fluidnodeheatsources(k) = fq[k - 1];
  ASSERT_EQ(run(), -1) << printed();
  for (std::int32_t k = 2; k <= 6; ++k)
    EXPECT_NEAR(gar_fluidnodetemps(k), gar_fluidnodetemps(k - 1) + fq[k - 1] / capacity_rate(k - 1), 1e-5) << k;
  EXPECT_EQ(GLOR.TIMEO, 300.0);
}

TEST_P(SinglePhaseSteadyState, AlongColdWallsTheExcessFallsByMCpOverMCpPlusG) {
  load_fluid(wall_chain_model(4, 10.0, 8.0));
  controls(300.0);
  drive_pipe();
  ASSERT_EQ(run(), -1) << printed();
  for (std::int32_t k = 2; k <= 5; ++k) {
    const double m_cp = capacity_rate(k - 1);
    EXPECT_NEAR(gar_fluidnodetemps(k) - 10.0, (gar_fluidnodetemps(k - 1) - 10.0) * m_cp / (m_cp + 8.0), 1e-5) << k;
  }
  EXPECT_LT(gar_fluidnodetemps(5), 15.0);
}

// LOOP1 (tests/e2e/models/loop1.json): a 750 Pa pump drives water around a
// loop; a 100 W unit (thermal node 1) heats it through a cold plate (fluid
// nodes 102, 103, 5 W/K each) and a 10 degree wall cools it through a heat
// exchanger (104-107, 8 W/K each). At steady state the wall takes the unit's
// 100 W, the cold plate passes it on, and each exchanger node keeps the
// fraction W / (W + 8) of the excess over the wall, W the flow's capacity
// rate; the temperatures are those of a closed-form solve with the same
// water properties.
TEST_P(SinglePhaseSteadyState, Loop1LosesThroughTheWallWhatItsUnitGives) {
  std::ifstream in(std::string(TNA_SOURCE_DIR) + "/tests/e2e/models/loop1.json");
  std::stringstream text;
  text << in.rdbuf();
  load_fluid(mdb::parse_description(text.str(), "loop1.json"));
  controls(6000.0);
  GLOR.DTIMEI = GLOR.DTMAX = 5.0;
  GLOR.RELXCA = GLOR.FRLXCA = 1e-6;
  GLOR.RELXMA = 1e-8;
  gar_massflowlinkpressuresources(1) = 750.0;
  ASSERT_EQ(run(), -1) << printed();
  const auto tf = [](std::int32_t k) { return gar_fluidnodetemps(k - 100); };
  double to_wall = 0.0;
  for (std::int32_t k = 104; k <= 107; ++k) to_wall += 8.0 * (tf(k) - 10.0);
  EXPECT_NEAR(to_wall, 100.0, 0.01);
  const double unit = gar_thermalnodetemps(1);
  EXPECT_NEAR(5.0 * (unit - tf(102)) + 5.0 * (unit - tf(103)), 100.0, 0.01);
  const double w = 100.0 / (tf(103) - tf(101));
  for (std::int32_t k = 104; k <= 107; ++k) EXPECT_NEAR((tf(k) - 10.0) / (tf(k - 1) - 10.0), w / (w + 8.0), 1e-3) << k;
  EXPECT_NEAR(unit, 25.52, 0.05);
  const double expected[] = {14.45, 16.59, 14.76, 13.44, 12.49, 11.80};
  for (std::int32_t k = 102; k <= 107; ++k) EXPECT_NEAR(tf(k), expected[k - 102], 0.05) << k;
  for (std::int32_t l = 1; l <= 8; ++l) EXPECT_NEAR(gar_massflowlinkflowrates(l), 5.01e-3, 0.01 * 5.01e-3) << l;
}

// A step rejected for DTPMAX gives back its volume change: at the end the
// growing node's volume is V0 + VDT (TIMEND - TIMEO), every accepted step
// counted once.
TEST_P(SinglePhaseSteadyState, ARejectedStepGivesBackItsVolumeChange) {
  load_fluid(pipe_model(2));
  controls(4.0);
  drive_pipe();
  GLOR.DTPMAX = 0.02;
  gar_fluidnodeheatsources(2) = 400.0;
  const double v0 = gar_fluidnodevolumes(3), vdt = 1.0e-8;
  gar_fluidnodevolumechangerates(3) = vdt;
  std::vector<std::pair<double, double>> attempts;  // (TIMEO, TIMEN) of each V10001
  ModelBlocks b;
  b.V10001 = [&] { attempts.emplace_back(GLOR.TIMEO, GLOR.TIMEN); };
  b.V20001 = [] {};
  b.OUTPUT = [] {};
  register_model_blocks(b);
  ASSERT_EQ(run(), -1) << printed();
  bool rejected = false;
  for (std::size_t k = 1; k < attempts.size(); ++k)
    rejected = rejected || (attempts[k].first == attempts[k - 1].first && attempts[k].second < attempts[k - 1].second);
  EXPECT_TRUE(rejected);
  EXPECT_NEAR(gar_fluidnodevolumes(3), v0 + vdt * 4.0, 1e-12 * v0);
}

// The humid-air duct J1 - F2 - F3 - J4 at 20 degrees and 50%, its walls
// capacitive and held by a sink: along warm walls (sink at 25 degrees) the
// humidity arrives unchanged; along cold walls (sink at 0 degrees) the vapour
// the air loses is what condenses, and each wall's heat balance shows the
// latent heat of that condensate.
class HumidDuct : public SinglePhaseSteadyState {
 protected:
  void load(double t_sink) {
    mdb::ModelDescription d = humid_duct_model(2, t_sink, 0.5);
    for (mdb::ThermalNode& w : d.main.nodes) {
      w.status = 'D';
      w.C = 1.0;
      w.QR = 0.25;
    }
    mdb::ThermalNode sink;
    sink.number = 200;
    sink.label = "SINK";
    sink.status = 'B';
    sink.T = t_sink;
    d.main.nodes.push_back(sink);
    d.main.linear.insert(d.main.linear.begin() + 1, cond(101, 200, 2.0));
    d.main.linear.push_back(cond(102, 200, 2.0));
    load_fluid(d);
    controls(5.0);
    GLOR.DTIMEI = GLOR.DTMAX = 0.02;
    GLOR.DTMIN = 1e-5;
    GLOR.PABS = 0.0;
    gar_fluidnodepressures(1) = kAtmosphere + 300.0;
    for (std::int32_t k = 1; k <= 3; ++k) gar_massflowlinkfittinglosses(k) = 1.0e9;
    set_duct_relative_humidity(0.5);
  }
};

TEST_P(HumidDuct, AlongWarmWallsTheHumidityArrivesUnchanged) {
  load(25.0);
  ASSERT_EQ(run(), -1) << printed();
  const double x = gar_fluidnodespechumidities(1);
  EXPECT_NEAR(x, 0.00726, 0.00004);
  // (The vapour balance keeps each node's air mass over a step, so while the
  // air warms and its flows differ slightly along the duct x drifts by a
  // part in 1e7.)
  for (std::int32_t k = 2; k <= 4; ++k) {
    EXPECT_NEAR(gar_fluidnodespechumidities(k), x, 1e-6 * x) << k;
    EXPECT_EQ(gar_fluidnodevapourqualities(k), gar_fluidnodespechumidities(k)) << k;
  }
  EXPECT_EQ(gar_thermalnodeheatsourcesother(1), 0.25);
}

TEST_P(HumidDuct, AlongColdWallsTheVapourLostIsTheCondensateOnTheWalls) {
  load(0.0);
  ASSERT_EQ(run(), -1) << printed();
  const double m = gar_massflowlinkflowrates(3);
  ASSERT_GT(m, 1e-5);
  auto w = [](std::int32_t k) {
    const double x = gar_fluidnodespechumidities(k);
    return x / (1.0 + x);
  };
  EXPECT_LT(gar_fluidnodespechumidities(4), gar_fluidnodespechumidities(1));
  // Each wall at steady state: sink loss = convection from the air + QR +
  // the latent heat of its condensate, hfg at the wall's temperature from the
  // steam tables (2500.9 kJ/kg at 0 degrees, 2489.1 at 5, 2477.2 at 10).
  auto hfg = [](double t) {
    return t < 5.0 ? 2500.9e3 + (2489.1e3 - 2500.9e3) * t / 5.0 : 2489.1e3 + (2477.2e3 - 2489.1e3) * (t - 5.0) / 5.0;
  };
  double condensate = 0.0;
  for (std::int32_t j = 1; j <= 2; ++j) {
    const double tw = gar_thermalnodetemps(j), tf = gar_fluidnodetemps(j + 1);
    ASSERT_GT(tw, 0.0);
    ASSERT_LT(tw, 10.0);
    const double latent = 2.0 * (tw - 0.0) - 0.5 * (tf - tw) - 0.25;
    condensate += latent / hfg(tw);
    EXPECT_GT(latent, 0.0) << j;
    EXPECT_EQ(gar_thermalnodeheatsourcesother(j), 0.25);
  }
  // The vapour balance of the duct: m (w in - w out) = the condensate.
  EXPECT_NEAR(m * (w(1) - w(4)), condensate, 0.01 * condensate) << m * (w(1) - w(4)) / condensate;
}

// Still humid air (no pressure difference along the duct) warmed or cooled by
// walls above its dew point (9.3 degrees at 20 degrees and 50%): the humidity
// ratio is what a node carries, changed only by transport and condensation,
// so it stays while the relative humidity follows the temperature.
TEST_P(HumidDuct, StillAirKeepsItsHumidityRatioWhileItWarmsOrCools) {
  for (const double t_wall : {25.0, 15.0}) {
    SCOPED_TRACE(t_wall);
    reset_model();
    load_fluid(humid_duct_model(2, t_wall, 2.0));
    controls(200.0);
    GLOR.PABS = 0.0;
    for (std::int32_t k = 1; k <= 3; ++k) gar_massflowlinkfittinglosses(k) = 1.0e9;
    set_duct_relative_humidity(0.5);
    const double x0 = kVapourRatio * 0.5 * XPRESS(20.0, 2, 0) / (kAtmosphere - 0.5 * XPRESS(20.0, 2, 0));
    ASSERT_EQ(run(), -1) << printed();
    for (std::int32_t k = 2; k <= 3; ++k) {
      SCOPED_TRACE(k);
      EXPECT_GT(std::fabs(gar_fluidnodetemps(k) - 20.0), 2.0);  // the air did warm or cool
      EXPECT_NEAR(gar_fluidnodespechumidities(k), x0, 1.0e-9 * x0);
      const double ps = XPRESS(gar_fluidnodetemps(k), 2, 0);
      const double x = gar_fluidnodespechumidities(k);
      EXPECT_NEAR(gar_fluidnoderelhumidities(k), kAtmosphere * x / (ps * (x + kVapourRatio)), 1.0e-9);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Solutions, HumidDuct,
                         ::testing::Values(AgreementSolution{"FLTNTS", FLTNTS}, AgreementSolution{"FLTMTS", FLTMTS},
                                           AgreementSolution{"FLTNTF", FLTNTF}),
                         [](const ::testing::TestParamInfo<AgreementSolution>& i) { return std::string(i.param.name); });

// A chain with TIMELA "YES": the inlet steps from 20 to 21 degrees once every
// node's history (100 steps of 0.05 s) reaches back a residence time
// tau = m / W. The explicit form is plug flow: the k-th pipe node passes 20.5
// degrees k tau after the step, within a step. The implicit form's trapezoid
// takes half its inflow as it is now and half as it was tau ago: in the limit
// of small steps m cp dT/dt = W cp ((Tin - T) + (Tlag - T)) / 2: the node
// approaches 20.5 with the time constant tau until the lagged inflow arrives
// (20 + (1 - e^-1) / 2 at tau), then 21, passing 20.5 at tau (1 + ln(1 +
// e^-1)) = 1.313 tau. Without the
// lag the first pipe node passes it well before tau.
TEST_P(SinglePhaseSteadyState, WithTheTimeLagAFrontReachesEachNodeOneResidenceTimeLater) {
  const bool explicit_form = std::string(GetParam().name) == "FLTNTF";
  load_fluid(pipe_model(3));
  for (const bool lag : {true, false}) {
    SCOPED_TRACE(lag);
    controls(10.5);
    GLOI.FSTEPS = 1;  // FLTMTS records its history per sub-step
    text_assign(cc_text(GLOC.TIMELA), lag ? "YES" : "NO");
    drive_pipe();
    const double jump = 3.5, dt = 0.05;
    GLOR.DTIMEI = GLOR.DTMAX = dt;
    double flow_at_jump = 0.0;
    std::vector<std::pair<double, double>> node;  // TIMEN and the temperatures of nodes 2 and 3
    std::vector<double> third;
    ModelBlocks b;
    b.V10001 = [&] {
      if (GLOR.TIMEO >= jump - 1e-9) gar_fluidnodetemps(1) = 21.0;
      if (GLOR.TIMEO < jump) flow_at_jump = gar_massflowlinkflowrates(2);
    };
    b.V20001 = [&] {
      node.emplace_back(GLOR.TIMEN, gar_fluidnodetemps(2));
      third.push_back(gar_fluidnodetemps(3));
    };
    b.OUTPUT = [] {};
    register_model_blocks(b);
    ASSERT_EQ(run(), -1) << printed();
    const double tau = XRHO(gar_fluidnodepressures(2), 20.5, 0.0, 2, 0) * kPipeArea * kPipeLength / flow_at_jump;
    ASSERT_LT(tau, jump);
    ASSERT_LT(2.0 * tau, 10.5 - jump);
    auto arrival = [&](bool second) {
      for (std::size_t s = 0; s < node.size(); ++s)
        if ((second ? third[s] : node[s].second) > 20.5) return node[s].first - jump;
      return 1e9;
    };
    if (!lag) {
      EXPECT_LT(arrival(false), 0.9 * tau);
    } else if (explicit_form) {
      EXPECT_NEAR(arrival(false), tau, 1.01 * dt);
      EXPECT_NEAR(arrival(true), 2.0 * tau, 1.01 * dt);
    } else {
      EXPECT_NEAR(arrival(false), tau * (1.0 + std::log(1.0 + std::exp(-1.0))), 0.03 * tau);
    }
    reset_model();
    load_fluid(pipe_model(3));
  }
}

// A 15-node pipe with TIMELA "YES", its inlet stepped by 0.01 K (small, so
// that the flow, which follows the viscosity, stays the same): the energy
// carried in, less what left, is what the nodes and the lag histories hold.
// A history holds the inflow still in transit, W cp times the integral of
// the upstream node's temperature over the lag, here integrated over the
// recorded temperatures, not read from the solutions' histories:
// - the explicit form is plug flow: the node's temperature is its inflow of
//   tau = m / W ago, so the fluid in the node is its history (all of it, and
//   not the node's own m cp T), and the front reaches node k + 1 of the pipe
//   at k tau, within a step;
// - the implicit forms' trapezoid takes half the inflow as it is now and
//   half as it was at the step's end less tau (so tau - dt before the step's
//   start), beside the node's capacity m cp: the node holds m cp T and half
//   the history of the last tau - dt, and the mean arrival (the area above
//   the normalised response) is 1.5 tau - dt / 2 per node, with no front.
TEST_P(SinglePhaseSteadyState, WithTheTimeLagThePipeHoldsWhatItWasGiven) {
  const bool explicit_form = std::string(GetParam().name) == "FLTNTF";
  constexpr std::int32_t n = 15;
  load_fluid(pipe_model(n));
  const double rise = 0.01;
  const double dt = 0.02, jump = 4.0, timend = jump + 60.0;
  controls(timend);
  GLOI.FSTEPS = 1;
  text_assign(cc_text(GLOC.TIMELA), "YES");
  gar_fluidnodepressures(1) = 2.0e5 + 2200.0;
  for (std::int32_t k = 1; k <= FLAGS.NumMassFlowLinks; ++k) gar_massflowlinkfittinglosses(k) = 3.6e8;
  GLOR.DTIMEI = GLOR.DTMAX = dt;
  std::vector<double> times;
  std::vector<std::vector<double>> temps;  // nodes 1 .. n + 1 after each step
  ModelBlocks b;
  b.V10001 = [&] {
    if (GLOR.TIMEO >= jump - 1e-9) gar_fluidnodetemps(1) = 20.0 + rise;
  };
  b.V20001 = [&] {
    times.push_back(GLOR.TIMEN);
    std::vector<double> t;
    for (std::int32_t k = 1; k <= n + 1; ++k) t.push_back(gar_fluidnodetemps(k));
    temps.push_back(t);
  };
  b.OUTPUT = [] {};
  register_model_blocks(b);
  ASSERT_EQ(run(), -1) << printed();
  ASSERT_GT(times.size(), 100u);
  const double w = gar_massflowlinkflowrates(1);
  for (std::int32_t l = 2; l <= n + 1; ++l) ASSERT_NEAR(gar_massflowlinkflowrates(l), w, 1e-9 * w);
  const double cp = XCP(2.0e5, 20.0, 0.0, 2, 0), wcp = w * cp;
  const double mass = XRHO(2.0e5, 20.0, 0.0, 2, 0) * kPipeArea * kPipeLength, tau = mass / w;
  ASSERT_LT(tau, 90.0 * dt);  // the history (100 steps) reaches back tau
  ASSERT_GT(tau, 20.0 * dt);
  // The implicit mean arrival at the outlet node is 22.5 tau: its response
  // has settled well before the end.
  ASSERT_GT(timend - jump, 35.0 * tau);
  // Temperature of node k (1-based) at time t, linear between records
  // (20 before the first record, the last after it).
  auto at = [&](std::int32_t k, double t) {
    if (t <= times.front()) return 20.0;
    if (t >= times.back()) return temps.back()[k - 1];
    const auto it = std::lower_bound(times.begin(), times.end(), t);
    const std::size_t s = static_cast<std::size_t>(it - times.begin());
    const double f = (t - times[s - 1]) / (times[s] - times[s - 1]);
    return temps[s - 1][k - 1] + f * (temps[s][k - 1] - temps[s - 1][k - 1]);
  };
  // Integral of (T_k - 20) over [a, b] on the records, trapezoid.
  auto integral = [&](std::int32_t k, double a, double z) {
    constexpr int parts = 400;
    double sum = 0.0;
    for (int j = 0; j < parts; ++j) {
      const double t0 = a + (z - a) * j / parts, t1 = a + (z - a) * (j + 1) / parts;
      sum += 0.5 * (at(k, t0) + at(k, t1) - 40.0) * (t1 - t0);
    }
    return sum;
  };
  const double history_share = explicit_form ? 1.0 : 0.5, node_share = explicit_form ? 0.0 : 1.0;
  const double window = explicit_form ? tau : tau - dt;
  for (const double after : {3.5, 7.5, 11.5, 18.0, 24.0}) {
    const double t = jump + after * tau;
    SCOPED_TRACE(after);
    const double carried = wcp * rise * (t - jump);
    const double out = wcp * integral(n + 1, 0.0, t);
    double held = 0.0;
    for (std::int32_t k = 2; k <= n + 1; ++k)
      held += node_share * mass * cp * (at(k, t) - 20.0) + history_share * wcp * integral(k - 1, t - window, t);
    EXPECT_NEAR(carried - out - held, 0.0, 0.005 * carried) << carried << " " << out << " " << held;
  }
  for (const std::int32_t k : {2, 6, 11, 16}) {
    SCOPED_TRACE(k);
    const double nodes = k - 1;
    if (explicit_form) {
      double arrival = 1e9;
      for (std::size_t s = 0; s < times.size(); ++s)
        if (temps[s][k - 1] > 20.0 + 0.5 * rise) {
          arrival = times[s] - jump;
          break;
        }
      EXPECT_NEAR(arrival, nodes * tau, 1.01 * dt);
    } else {
      const double mean = integral(k, jump, timend) / rise - (timend - jump);  // minus the area above
      EXPECT_NEAR(-mean, nodes * (1.5 * tau - 0.5 * dt), 0.002 * nodes * tau + dt);
    }
  }
}

// Under the cyclic analysis each solution runs by name, cycle after cycle,
// with SOLVER "CYFL1P" kept (never "TRFL1P"); the node pair settles to its common temperature.
TEST_P(SinglePhaseSteadyState, TheCyclicAnalysisRunsTheSolutionByName) {
  load_fluid(node_pair_model());
  register_run_services();
  controls(200.0);
  GLOR.DTMAX = GLOR.DTIMEI = 0.5;
  GLOR.DTMIN = 1e-3;
  std::vector<std::string> solvers;
  ModelBlocks b;
  b.V10001 = [&] { solvers.emplace_back(text_trimmed(gcc_getsolver())); };
  b.V20001 = [] {};
  b.OUTPUT = [] {};
  register_model_blocks(b);
  const double c1 = node_pair_fluid_capacity(), c2 = 10.0;
  const double mean = (c1 * 20.0 + c2 * 30.0) / (c1 + c2);
  ASSERT_EQ(run_end_status([] { SOLCYC(GetParam().name, 1e-3, 1e10, 200.0, 20, " ", "NONE"); }), -1) << printed();
  EXPECT_NE(std::find(solvers.begin(), solvers.end(), "CYFL1P"), solvers.end());
  EXPECT_EQ(std::find(solvers.begin(), solvers.end(), "TRFL1P"), solvers.end());
  EXPECT_NEAR(gar_thermalnodetemps(1), mean, 0.02);
  EXPECT_NEAR(gar_fluidnodetemps(1), mean, 0.02);
  reset_all_for_tests();
}

// A model without fluid nodes: two equal capacities meet half-way.
TEST_P(SinglePhaseSteadyState, AModelWithoutFluidNodesStepsItsThermalNodes) {
  load_fluid(thermal_only_model());
  controls(100.0);
  gar_thermalnodetemps(1) = 30.0;
  ASSERT_EQ(run(), -1) << printed();
  EXPECT_NEAR(gar_thermalnodetemps(1), 25.0, 1e-6);
  EXPECT_NEAR(gar_thermalnodetemps(2), 25.0, 1e-6);
}

// A TIMEND the model's own blocks make not a number during the call ends the
// call at that step, as an end time reached would; it never keeps stepping.
TEST_P(SinglePhaseSteadyState, AnEndTimeTheModelMakesNotANumberEndsTheCall) {
  load_fluid(pipe_model(4));
  controls(300.0);
  drive_pipe();
  int steps = 0;
  ModelBlocks b;
  b.V20001 = [&steps] {
    if (++steps == 3) GLOR.TIMEND = std::nan("");
    if (steps > 1000) end_run(7);  // a loop that never ends fails here
  };
  register_model_blocks(b);
  EXPECT_EQ(run(), -1) << printed();
  EXPECT_LE(steps, 4);
}

// Times a solution cannot run are refused at its start, the message naming
// the constant and its value (as in every thermal solution): an end before
// the start, an output interval of 0, a negative one or one not finite.
TEST_P(SinglePhaseSteadyState, TimesThatCannotBeRunAreRefusedAtTheStartNamingTheConstant) {
  const std::string name = GetParam().name;
  const std::string outint = "OUTINT must be a finite number greater than zero@OUTINT = ";
  struct Case {
    void (*change)();
    std::string text;  // after "<routine>: Control constant "
    int number;
  };
  const Case cases[] = {
      {[] { GLOR.TIMEND = -5.0; }, "TIMEND is below TIMEO@TIMEND = -5, TIMEO = 0", 1},
      {[] { GLOR.TIMEO = 1.0e308; }, "TIMEND is below TIMEO@TIMEND = 300, TIMEO = 1e+308", 1},
      {[] { GLOR.OUTINT = 0.0; }, outint + "0", 2},
      {[] { GLOR.OUTINT = -250.0; }, outint + "-250", 2},
      {[] { GLOR.OUTINT = HUGE_VAL; }, outint + "inf", 2},
      {[] { GLOR.OUTINT = std::nan(""); }, outint + "nan", 2},
  };
  load_fluid(pipe_model(4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    controls(300.0);
    drive_pipe();
    c.change();
    int steps = 0;
    ModelBlocks b;
    b.V20001 = [&steps] { ++steps; };
    register_model_blocks(b);
    const std::size_t from = printed().size();
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(steps, 0);
    EXPECT_TRUE(has_frame(printed().substr(from),
                          expected_frame(FrameKind::Seterx, name + ": Control constant " + c.text, 4, c.number, name)))
        << printed().substr(from);
  }
}

INSTANTIATE_TEST_SUITE_P(Solutions, SinglePhaseSteadyState,
                         ::testing::Values(AgreementSolution{"FLTNTS", FLTNTS}, AgreementSolution{"FLTMTS", FLTMTS},
                                           AgreementSolution{"FLTNTF", FLTNTF}),
                         [](const ::testing::TestParamInfo<AgreementSolution>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
