// What the single-phase solutions let through and what they refuse, each
// case under FLTNTS, FLTMTS and FLTNTF: legal models that must run to their
// end (a loop whose links are all shut, a branch shut by GP 0, still humid
// air, a switched-off wall, frost, a node of almost no volume) and states
// no single-phase solution can hold (a liquid heated past its saturation
// temperature, a vapour cooled below it), which end the run with a fatal
// naming the node, the time and the value; and the heat a thermal node gives
// a closed water node through a conductor, which the water stores (in FLTMTS
// less the loss of its coupling, G DTIMUT / (2 m cp) of it). Expected values
// come from the steam tables (IAPWS-IF97 through python3-iapws), energy and
// vapour balances, and the fluid's own closed forms, never from the runs
// themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "fluid/fltmts.hpp"
#include "fluid/fltntf.hpp"
#include "fluid/fltnts.hpp"
#include "fluid/humid_air.hpp"
#include "fluidprops/dispatchers.hpp"
#include "tests/fluid/single_phase_models.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using Solution = NamedSolution;

// The time a fluid step's fatal names ("... at time 9.7000E+01: Node ..."),
// NaN when there is none.
double fatal_time(const std::string& printed) {
  const std::string s = squeezed_words(printed);
  const std::size_t at = s.rfind("attime");
  return at == std::string::npos ? std::nan("") : std::strtod(s.c_str() + at + 6, nullptr);
}

// The after-step check's fatal for a state no single-phase solution holds:
// exit status 1 and the headline, from the solution's name to the named
// temperature.
constexpr const char* kCannotBoil =
    "Liquid past its saturation temperature after the step; a single-phase solution cannot boil";
constexpr const char* kCannotCondense =
    "Vapour below its saturation temperature after the step; a single-phase solution cannot condense";
void expect_state_fatal(const NamedSolution& s, int status, const std::string& printed, const char* problem) {
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(printed_contains(printed, std::string(s.name) + ": " + problem + "@Temperature")) << tail_of(printed);
}

// The temperature the condensing check's fatal names ("... cannot
// condense@Temperature 1.1976E+02 below ..."), NaN when there is none.
double named_temperature(const std::string& printed) {
  const std::string s = squeezed_words(printed), words = "condenseTemperature";
  const std::size_t at = s.rfind(words);
  return at == std::string::npos ? std::nan("") : std::strtod(s.c_str() + at + words.size(), nullptr);
}

// A 60 W heater in one pipe node (6 mm, 0.5 m, water at 2 bar from 20
// degrees): the integral of rho cp V dT reaches 60 W x 50 s at 71.306
// degrees and the saturation temperature (120.21 degrees) after 96.653 s.
constexpr double kHeatedFor50s = 71.306;
constexpr double kSaturatedAfter = 96.653;
// Saturation pressure of water at 5 degrees (Pa).
constexpr double kSaturationPressure5 = 872.575;
// The same pipe node holding steam at 2 bar and 150 degrees, cooled by a
// wall at 10 degrees through 2.0E-4 W/K, reaches the saturation temperature
// (120.21 degrees) after 38.787 s (tests/data/fluid/cooled_steam_node.py).
// The library's steam holds 0.968 to 1.110 times the heat per kelvin of
// IAPWS-IF97's (rho cp at 2 bar from 120.3 to 148.3 degrees; its c_p rises
// with temperature where IAPWS's falls), so its crossing lies within those
// factors of that time, and the check ends the run at the end of the step
// that crosses.
constexpr double kSteamWallConductor = 2.0e-4;
constexpr double kCondensesAfter = 38.787;
constexpr double kSteamHeatLow = 0.968, kSteamHeatHigh = 1.110;
// One step of 1 s from the saturation temperature cools the node by at most
// G (T - 10) dt / (rho cp V) = 0.66 K (IAPWS-IF97 at 120.21 degrees, with
// the library's lowest ratio above).
constexpr double kSteamStepCooling = 0.66;

// Fluid nodes 1 (J) to 5 (F): 1 -> 2, then two branches 2 -> 3 -> 5 and
// 2 -> 4 -> 5, and 5 -> 1.
mdb::ModelDescription branch_loop_model() {
  mdb::ModelDescription d = fluid_model("BRANCHES");
  for (std::int32_t k = 1; k <= 5; ++k) d.main.fluid_nodes.push_back(pipe_node(k, k == 1 ? 'J' : 'F'));
  const double m = 5.0e-3;
  d.main.mass_flow_links = {flow(here(1), here(2), m),     flow(here(2), here(3), m / 2), flow(here(2), here(4), m / 2),
                            flow(here(3), here(5), m / 2), flow(here(4), here(5), m / 2), flow(here(5), here(1), m)};
  return d;
}

// Every fluid node of `d` steam at 2 bar and 150 degrees, and a wall "B" at
// 10 degrees (number 100 + k) joined to each fluid node k of `walled` by g.
void fill_with_steam_along_cold_walls(mdb::ModelDescription& d, std::initializer_list<std::int32_t> walled, double g) {
  for (mdb::FluidNode& n : d.main.fluid_nodes) n.T = 150.0;
  for (const std::int32_t k : walled) {
    mdb::ThermalNode w;
    w.number = 100 + k;
    w.label = "WALL " + std::to_string(k);
    w.status = 'B';
    w.T = 10.0;
    d.main.nodes.push_back(w);
    d.main.linear.push_back(cond(100 + k, k, g));
  }
}

double mass_fraction(std::int32_t k) {
  const double x = gar_fluidnodespechumidities(k);
  return x / (1.0 + x);
}

// Heat capacity rho cp V of fluid node k at temperature t (the library's
// water at the node's pressure).
double capacity_at(std::int32_t k, double t) {
  const double p = gar_fluidnodepressures(k);
  return XRHO(p, t, 0.0, 2, 0) * XCP(p, t, 0.0, 2, 0) * gar_fluidnodeflowareas(k) * gar_fluidnodelengths(k);
}

// The heat a fluid node's water stores warming from t0 to t1: the integral
// of rho cp V dT of the library's water (Simpson's rule, 64 intervals), the
// capacity the fluid steps integrate. (The library's liquid enthalpy is not
// used: its slope lies 0.1 % or more from its specific heat, more than the
// balances checked with it.)
double stored_between(std::int32_t k, double t0, double t1) {
  constexpr int n = 64;
  double sum = 0.0;
  for (int j = 0; j <= n; ++j) {
    const double w = j == 0 || j == n ? 1.0 : (j % 2 == 1 ? 4.0 : 2.0);
    sum += w * capacity_at(k, t0 + (t1 - t0) * j / n);
  }
  return sum * (t1 - t0) / (3.0 * n);
}

class SinglePhaseStates : public FluidFixture {
 public:
  void load_fluid_for_table(const mdb::ModelDescription& d) { load_fluid(d); }

  // The humid duct of humid_duct_model: walls 101 and 102 (status `wall`, C
  // 1000 J/K when "D") at t_wall, 0.05 W/K to the air, 70 % at 20 degrees,
  // steps of 0.05 s (the condensate of a step stays far below a node's
  // vapour). `head` Pa drive the air (0: still air).
  void load_duct(double t_wall, char wall, double head) {
    mdb::ModelDescription d = humid_duct_model(2, t_wall, 0.05);
    for (mdb::ThermalNode& w : d.main.nodes) {
      w.status = wall;
      w.C = 1000.0;
    }
    load_fluid(d);
    single_phase_controls(10.0, 0.05);
    GLOR.DTMIN = 1.0e-5;
    gar_fluidnodepressures(1) = kAtmosphere + head;
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) gar_massflowlinkfittinglosses(l) = 1.0e9;
    set_duct_relative_humidity(0.7);
  }
};

// Every case in all three solutions: `setup` loads the model and sets its
// controls, `check` judges the run (its end status, what it printed and the
// state it left).
TEST_F(SinglePhaseStates, LegalModelsRunToTheirEndAndStatesNoSinglePhaseSolutionHoldsEndWithAFatal) {
  struct Row {
    const char* name;
    std::function<void(SinglePhaseStates&)> setup;
    std::function<void(const Solution&, int status, const std::string& printed)> check;
  };
  // A ring of four nodes whose links are all shut (GP 0: closed links), node
  // 2 heated 60 W: nothing joins it to anything.
  const auto closed_ring = [](SinglePhaseStates& f, double timend) {
    f.load_fluid_for_table(ring_model(4, 0.0));
    single_phase_controls(timend);
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) gar_massflowlinkfittinglosses(l) = 0.0;
    gar_fluidnodeheatsources(2) = 60.0;
  };
  // The node pair (a closed water node at 20 degrees, m cp 59 J/K, joined
  // by 1 W/K to the thermal node "BLOCK", C 10 J/K at 30 degrees) with 10 W
  // in the block, for 50 s in steps of dt (FLTMTS: thermal steps of dt, 4
  // fluid sub-steps each). What left the block, 10 W x 50 s less what it
  // kept, against what the water stored. FLTNTS and FLTNTF step both nodes
  // together: the balance closes but for the capacities taken at each step's
  // start (well below 1.0E-4). FLTMTS steps the block with the water held at
  // its temperature at the thermal step's start, so that over a thermal step
  // in which the water warms by dTf the block gives G dt dTf / 2 more than
  // the water takes: the loss is G dt / (2 m cp) of the stored heat (0.85 %
  // at 1 s), whatever the sub-steps; within 2 %, as the water's temperature
  // bends within a thermal step (by about dt / (6 m cp / G)).
  const auto heated_pair = [](SinglePhaseStates& f, double dt) {
    f.load_fluid_for_table(node_pair_model());
    single_phase_controls(50.0, dt, 4);
    gar_thermalnodeheatsourcesinternal(1) = 10.0;
  };
  const auto heat_balance = [](double dt) {
    return [dt](const Solution& s, int status, const std::string& printed) {
      ASSERT_EQ(status, -1) << tail_of(printed);
      const double t1 = gar_fluidnodetemps(1);
      const double given = 10.0 * 50.0 - 10.0 * (gar_thermalnodetemps(1) - 30.0);
      const double stored = stored_between(1, 20.0, t1);
      ASSERT_GT(t1, 25.0);
      const double loss = (given - stored) / stored;
      if (std::string(s.name) == "FLTMTS") {
        const double g = 1.0, m_cp = stored / (t1 - 20.0);
        const double expected = g * dt / (2.0 * m_cp);
        EXPECT_NEAR(loss, expected, 0.02 * expected);
      } else {
        EXPECT_NEAR(loss, 0.0, 1.0e-4);
      }
    };
  };
  const Row rows[] = {
      {"a closed water node heated through a conductor, steps of 2.5 s",
       [&](SinglePhaseStates& f) { heated_pair(f, 2.5); }, heat_balance(2.5)},
      {"a closed water node heated through a conductor, steps of 0.5 s",
       [&](SinglePhaseStates& f) { heated_pair(f, 0.5); }, heat_balance(0.5)},
      {"a node joined to nothing keeps the heat it is given", [&](SinglePhaseStates& f) { closed_ring(f, 50.0); },
       [](const Solution&, int status, const std::string& printed) {
         ASSERT_EQ(status, -1) << tail_of(printed);
         EXPECT_NEAR(gar_fluidnodetemps(2), kHeatedFor50s, 0.3);
         for (const std::int32_t k : {1, 3, 4}) EXPECT_EQ(gar_fluidnodetemps(k), 20.0) << k;
         for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) EXPECT_EQ(gar_massflowlinkflowrates(l), 0.0);
       }},
      {"a liquid heated past its saturation temperature", [&](SinglePhaseStates& f) { closed_ring(f, 200.0); },
       [](const Solution& s, int status, const std::string& printed) {
         expect_state_fatal(s, status, printed, kCannotBoil);
         EXPECT_TRUE(printed_contains(printed, "2.0000E+05 Pa at time")) << tail_of(printed);
         EXPECT_TRUE(printed_contains(printed, ": Node 2 in main model")) << tail_of(printed);
         // Within a step (and the tables' 1 %) of the steam tables' crossing.
         EXPECT_NEAR(fatal_time(printed), kSaturatedAfter, 2.0) << tail_of(printed);
       }},
      {"a vapour cooled past its saturation temperature",
       [](SinglePhaseStates& f) {
         mdb::ModelDescription d = ring_model(4, 0.0);
         fill_with_steam_along_cold_walls(d, {2}, kSteamWallConductor);
         f.load_fluid_for_table(d);
         single_phase_controls(100.0);
         for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) gar_massflowlinkfittinglosses(l) = 0.0;
       },
       [](const Solution& s, int status, const std::string& printed) {
         expect_state_fatal(s, status, printed, kCannotCondense);
         EXPECT_TRUE(printed_contains(printed, "2.0000E+05 Pa at time")) << tail_of(printed);
         EXPECT_TRUE(printed_contains(printed, ": Node 2 in main model")) << tail_of(printed);
         const double t = fatal_time(printed);
         EXPECT_GE(t, kSteamHeatLow * kCondensesAfter) << tail_of(printed);
         EXPECT_LE(t, kSteamHeatHigh * kCondensesAfter + 1.0) << tail_of(printed);
         // At the first step below: within that step's cooling and the
         // check's margin of the steam tables' saturation temperature.
         const double named = named_temperature(printed);
         EXPECT_LT(named, 120.21) << tail_of(printed);
         EXPECT_GT(named, 120.21 - 0.1 - kSteamStepCooling) << tail_of(printed);
       }},
      {"steam pumped round two branches along cold walls",
       [](SinglePhaseStates& f) {
         mdb::ModelDescription d = branch_loop_model();
         fill_with_steam_along_cold_walls(d, {3, 4, 5}, 0.05);
         f.load_fluid_for_table(d);
         single_phase_controls(100.0);
         for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) gar_massflowlinkfittinglosses(l) = 1.0e12;
         gar_massflowlinkpressuresources(6) = 500.0;  // the pump
       },
       [](const Solution& s, int status, const std::string& printed) {
         expect_state_fatal(s, status, printed, kCannotCondense);
         EXPECT_LT(fatal_time(printed), 100.0) << tail_of(printed);
       }},
      {"a branch shut by GP 0",
       [](SinglePhaseStates& f) {
         f.load_fluid_for_table(branch_loop_model());
         single_phase_controls(50.0);
         for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) gar_massflowlinkfittinglosses(l) = 1.0e12;
         gar_massflowlinkfittinglosses(3) = 0.0;      // 2 -> 4 shut: 4 is a dead end
         gar_massflowlinkpressuresources(6) = 500.0;  // the pump
         gar_fluidnodeheatsources(3) = 20.0;
       },
       [](const Solution&, int status, const std::string& printed) {
         ASSERT_EQ(status, -1) << tail_of(printed);
         // The whole flow takes the open branch; the dead end carries no
         // more than the solution resolves.
         const double m = gar_massflowlinkflowrates(1);
         EXPECT_GT(m, 1.0e-3);
         for (const std::int32_t l : {2, 4, 6}) EXPECT_NEAR(gar_massflowlinkflowrates(l), m, 1.0e-8 * m) << l;
         EXPECT_EQ(gar_massflowlinkflowrates(3), 0.0);
         EXPECT_LE(std::fabs(gar_massflowlinkflowrates(5)), GLOR.MINFLO);
         // The dead end keeps its water; the loop holds the heater's energy.
         EXPECT_NEAR(gar_fluidnodetemps(4), 20.0, 1.0e-6);
         double held = 0.0;
         for (const std::int32_t k : {1, 2, 3, 5}) {
           const double t = gar_fluidnodetemps(k);
           held += capacity_at(k, 0.5 * (20.0 + t)) * (t - 20.0);
         }
         EXPECT_NEAR(held, 20.0 * 50.0, 0.003 * 1000.0);
       }},
      {"still humid air along cold walls",
       [](SinglePhaseStates& f) {
         f.load_duct(5.0, 'B', 0.0);
         GLOR.TIMEND = GLOR.OUTINT = 20.0;
       },
       [](const Solution&, int status, const std::string& printed) {
         ASSERT_EQ(status, -1) << tail_of(printed);
         // The air takes the walls' temperature and dries to their dew
         // point: saturation at 5 degrees (steam tables), never wetter than
         // the air that the fixed-pressure ends let in.
         const double x_wall = kVapourRatio * kSaturationPressure5 / (kAtmosphere - kSaturationPressure5);
         for (const std::int32_t k : {2, 3}) {
           EXPECT_NEAR(gar_fluidnodetemps(k), 5.0, 0.05) << k;
           EXPECT_NEAR(gar_fluidnodespechumidities(k), x_wall, 0.01 * x_wall) << k;
           EXPECT_LT(gar_fluidnodespechumidities(k), gar_fluidnodespechumidities(1)) << k;
         }
       }},
      {"humid air along walls switched off from the start",
       [](SinglePhaseStates& f) {
         f.load_duct(5.0, 'D', 300.0);
         for (std::int32_t c = 1; c <= FLAGS.NumLinearConds; ++c) gar_linearcondacts(c)[0] = 'X';
       },
       [](const Solution&, int status, const std::string& printed) {
         ASSERT_EQ(status, -1) << tail_of(printed);
         ASSERT_GT(gar_massflowlinkflowrates(3), 1.0e-5);
         // Neither heat nor vapour reaches the walls.
         const double x = gar_fluidnodespechumidities(1);
         for (std::int32_t k = 2; k <= 4; ++k) {
           EXPECT_NEAR(gar_fluidnodespechumidities(k), x, 1.0e-9 * x) << k;
           EXPECT_NEAR(gar_fluidnodetemps(k), 20.0, 1.0e-9) << k;
         }
         for (std::int32_t j = 1; j <= 2; ++j) EXPECT_EQ(gar_thermalnodetemps(j), 5.0) << j;
       }},
      {"saturated air at 0 degrees along walls at 0 and -10 degrees",
       [](SinglePhaseStates& f) {
         mdb::ModelDescription d = humid_duct_model(2, 0.0, 0.05);
         for (mdb::FluidNode& n : d.main.fluid_nodes) n.T = 0.0;
         d.main.nodes[1].T = -10.0;
         f.load_fluid_for_table(d);
         single_phase_controls(10.0, 0.05);
         GLOR.DTMIN = 1.0e-5;
         gar_fluidnodepressures(1) = kAtmosphere + 300.0;
         for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) gar_massflowlinkfittinglosses(l) = 1.0e9;
         set_duct_relative_humidity(1.0);
       },
       [](const Solution&, int status, const std::string& printed) {
         ASSERT_EQ(status, -1) << tail_of(printed);
         // States the humid-air model is built for raise no warning.
         for (const char* table : {"PCP02", "PVSC02", "PCND02", "PROS02", "out of range"})
           EXPECT_FALSE(printed_contains(printed, table)) << table << tail_of(printed);
         // The air by the -10 degree wall is cooled below 0 and loses vapour
         // to frost; the air by the 0 degree wall (its dew point) keeps it.
         const double x = gar_fluidnodespechumidities(1);
         EXPECT_LT(gar_fluidnodetemps(3), -0.5);
         EXPECT_LT(gar_fluidnodespechumidities(3), 0.999 * x);
         EXPECT_NEAR(gar_fluidnodespechumidities(2), x, 1.0e-6 * x);
       }},
  };
  for (const Row& row : rows) {
    for (const Solution& s : kSinglePhase) {
      SCOPED_TRACE(std::string(row.name) + " under " + s.name);
      reset_model();
      row.setup(*this);
      const int status = run_end_status(s.run);
      row.check(s, status, printed());
    }
  }
}

// A pumped ring of six nodes, node 3 heated 10 W, with steps limited by
// DTPMAX 0.1 K. Node 3 given a volume of 1.0E-12 m3 (a capacity of 4 uJ/K,
// a time constant of 0.2 us against a DTMIN of 1 ms): the implicit
// solutions treat it as the junction it nearly is, in as many steps as the
// ring without it, and its outflow carries the heat at once (T3 - T2 =
// FQ / (m cp)); the explicit solution, which no step of DTMIN or more can
// keep stable, ends at its start naming the node.
TEST_F(SinglePhaseStates, ANodeOfAlmostNoVolumeIsAJunctionOrRefusedAtTheStart) {
  const auto run = [this](const Solution& s, bool tiny, std::int64_t& steps) {
    reset_model();
    load_fluid(ring_model(6, 5.0e-3));
    single_phase_controls(200.0);
    GLOR.DTPMAX = 0.1;
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) gar_massflowlinkfittinglosses(l) = 1.0e12;
    gar_massflowlinkpressuresources(1) = 500.0;
    gar_fluidnodeheatsources(3) = 10.0;
    if (tiny) {
      gar_fluidnodelengths(3) = 1.0e-12 / gar_fluidnodeflowareas(3);
      gar_fluidnodevolumes(3) = 1.0e-12;
    }
    steps = 0;
    ModelBlocks b;
    b.V20001 = [&steps] { ++steps; };
    register_model_blocks(b);
    return run_end_status(s.run);
  };
  for (const Solution& s : kSinglePhase) {
    SCOPED_TRACE(s.name);
    std::int64_t plain = 0, steps = 0;
    ASSERT_EQ(run(s, false, plain), -1) << tail_of(printed());
    const int status = run(s, true, steps);
    if (std::string(s.name) == "FLTNTF") {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(steps, 0);
      EXPECT_TRUE(printed_contains(printed(),
                                   "FLTNTF: Time constant of a node below half of DTMIN@The explicit step "
                                   "is unstable at every step it may take: time constant"))
          << tail_of(printed());
      EXPECT_TRUE(printed_contains(printed(), "DTMIN 1.0000E-03 s at time 0.0000E+00: Node 3 in main model"))
          << tail_of(printed());
      continue;
    }
    ASSERT_EQ(status, -1) << tail_of(printed());
    EXPECT_LE(steps, plain + plain / 10);
    const double m = gar_massflowlinkflowrates(2);
    const double cp = water_cp(3);
    EXPECT_NEAR(gar_fluidnodetemps(3) - gar_fluidnodetemps(2), 10.0 / (m * cp), 1.0e-3);
    // The ring holds the 2000 J its heater gave.
    double held = 0.0;
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
      const double t = gar_fluidnodetemps(k);
      held += capacity_at(k, 0.5 * (20.0 + t)) * (t - 20.0);
    }
    EXPECT_NEAR(held, 2000.0, 0.005 * 2000.0);
  }
}

// The duct's walls (status "B", 5 degrees, below the dew point of air at 20
// degrees and 70 %) switched on and off at every accepted step by the
// model's V20001: the air then loses half the heat it loses to walls always
// on, and half the vapour, as both follow the conductors' letters.
TEST_F(SinglePhaseStates, CondensationFollowsTheConductorsAsTheSensibleHeatDoes) {
  for (const Solution& s : kSinglePhase) {
    SCOPED_TRACE(s.name);
    double sensible[2] = {0.0, 0.0}, vapour[2] = {0.0, 0.0};
    for (const int toggled : {0, 1}) {
      reset_model();
      load_duct(5.0, 'B', 300.0);
      double last = GLOR.TIMEO;
      ModelBlocks b;
      b.V20001 = [&, toggled] {
        // What the air lost over the step just accepted, at the outlet.
        const double m = gar_massflowlinkflowrates(3), dt = GLOR.TIMEN - last;
        last = GLOR.TIMEN;
        sensible[toggled] += m * (gar_fluidnodetemps(1) - gar_fluidnodetemps(4)) * dt;
        vapour[toggled] += m * (mass_fraction(1) - mass_fraction(4)) * dt;
        if (toggled)
          for (std::int32_t c = 1; c <= FLAGS.NumLinearConds; ++c)
            gar_linearcondacts(c)[0] = gar_linearcondacts(c)[0] == 'A' ? 'X' : 'A';
      };
      register_model_blocks(b);
      ASSERT_EQ(run_end_status(s.run), -1) << tail_of(printed());
    }
    ASSERT_GT(vapour[0], 0.0);
    ASSERT_GT(sensible[0], 0.0);
    const double heat_ratio = sensible[1] / sensible[0], vapour_ratio = vapour[1] / vapour[0];
    EXPECT_NEAR(heat_ratio, 0.5, 0.1);
    EXPECT_NEAR(vapour_ratio, heat_ratio, 0.05);
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
