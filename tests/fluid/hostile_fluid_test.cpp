// Fluid models pushed hard or slightly wrong, in all the solutions they
// concern: each run ends with a fatal message naming the place, or with a
// state its own tolerances vouch for (finite, the node mass balances met);
// never with exit 0 on plainly wrong values. Then the checks themselves: the
// mass balances the hydraulic solution leaves, and what an accepted step must
// hold before it is committed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fluid/fgenfi.hpp"
#include "fluid/fltmts.hpp"
#include "fluid/fltntf.hpp"
#include "fluid/fltnts.hpp"
#include "fluid/fluid_node_rules.hpp"
#include "fluid/fluid_step_frame.hpp"
#include "fluid/hydraulics.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/run_end.hpp"
#include "tests/fluid/single_phase_models.hpp"
#include "tests/thermal/thermal_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using Solution = NamedSolution;

bool contains(const std::string& text, const std::string& part) { return printed_contains(text, part); }

// Every fluid node's mass balance over the active links, as the hydraulic
// solution states it for rigid nodes: the largest |in - out + source| over
// the sum of magnitudes, at nodes that do not keep their pressure.
double worst_rigid_imbalance() {
  std::vector<double> net(static_cast<std::size_t>(FLAGS.NumFluidNodes) + 1, 0.0), sum(net);
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
    const double m = gar_massflowlinkflowrates(l);
    const auto a = static_cast<std::size_t>(gar_massflowlinkcondnodepairs(2 * l - 1));
    const auto b = static_cast<std::size_t>(gar_massflowlinkcondnodepairs(2 * l));
    net[a] -= m;
    net[b] += m;
    sum[a] += std::fabs(m);
    sum[b] += std::fabs(m);
  }
  double worst = 0.0;
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
    if (fixed_pressure(k)) continue;
    const auto u = static_cast<std::size_t>(k);
    const double source = gar_fluidnodemassflowsources(k);
    const double s = sum[u] + std::fabs(source);
    if (s > 0.0) worst = std::fmax(worst, std::fabs(net[u] + source) / s);
  }
  return worst;
}

class HostileFluid : public FluidFixture {};

// The table of hostile single-phase models: each row runs in all three
// solutions and names what every one of them must print (a fatal message's
// words), or nothing when the run may end normally, in which case its state
// must be finite and its node mass balances met.
TEST_F(HostileFluid, SinglePhaseRunsEndWithAFatalOrWithAStateTheirTolerancesVouchFor) {
  struct Row {
    const char* name;
    std::function<mdb::ModelDescription()> model;
    std::function<void()> change;  // after loading
    std::string fatal;             // "<solution>" stands for the solution's name; empty: may end normally
  };
  // A run that must end normally with flows its passes did not converge,
  // and say so on its run-end line.
  const std::string kUnconverged = "(unconverged)";
  const auto ring = [] { return ring_model(6, 5.0e-3); };
  const auto ring_with_parallel_link = [] {
    mdb::ModelDescription d = ring_model(6, 5.0e-3);
    d.main.mass_flow_links.push_back(flow(here(3), here(4), 5.0e-3));
    std::stable_sort(d.main.mass_flow_links.begin(), d.main.mass_flow_links.end(),
                     [](const mdb::MassFlowLink& a, const mdb::MassFlowLink& b) { return a.first.node < b.first.node; });
    return d;
  };
  const Row rows[] = {
      {"a fluid node of zero volume in a loop", ring, [] { gar_fluidnodelengths(3) = 0.0; },
       "<solution>: Fluid node volume is zero@FLA x FL must not be zero at a node of status F, J, Q or S: Node 3 in "
       "main model"},
      // The ring's pressures would have to reach some 1E29 Pa, far above
      // every property table: the network has no physical state. The ring
      // is a row of links from its "J" node back to it, whose laws ask the
      // head's -1E30 Pa and less of the link that carries it, at any flow:
      // walked from the "J" node, the row takes the next node's pressure
      // out of the range a fluid can have, where its ends hold 0 Pa.
      {"a pump head of 1e30 Pa", ring, [] { gar_massflowlinkpressuresources(1) = 1.0e30; },
       "<solution>: Hydraulic network has no physical state@The links from node 1 to node 1 ask pressures no "
       "fluid can have at any flow, where their ends hold 0.0000E+00 Pa"},
      // The same head on the ring with a second link in parallel to link
      // 3 -> 4: no row runs from the "J" node back to it (node 3 passes the
      // flow on by two links), so no walk proves it; the passes drive the
      // flows past the speed of sound through the 1E-12 velocity heads the
      // links ask, and the call that ends there is refused
      // (docs/running.md, "Checks that end a fluid run").
      {"a pump head of 1e30 Pa on a ring with two links in parallel", ring_with_parallel_link,
       [] { gar_massflowlinkpressuresources(1) = 1.0e30; },
       "<solution>: Hydraulic network has no physical state@The passes end with link"},
      // One damped pass a step, from flows that do not balance: the user's
      // pass limit stops the passes short of the network's flows, which is
      // reported (the run-end line's warning), not refused.
      {"flows left unbalanced by one damped hydraulic pass", ring,
       [] {
         gar_massflowlinkpressuresources(1) = 500.0;
         gar_massflowlinkflowrates(3) = 0.0;
         GLOR.DAMPM = 0.5;
         GLOI.NLOOPH = 1;
       },
       kUnconverged},
  };
  for (const Row& row : rows) {
    for (const Solution& s : kSinglePhase) {
      SCOPED_TRACE(std::string(row.name) + " under " + s.name);
      reset_model();
      load_fluid(row.model());
      single_phase_controls(20.0);
      for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) gar_massflowlinkfittinglosses(l) = 1.0e12;
      row.change();
      const int status = run_end_status(s.run);
      if (row.fatal == kUnconverged) {
        EXPECT_EQ(status, -1) << tail_of(printed());
        const std::string model(text_trimmed(gfl_getmodelname()));
        const std::string line = run_end_line(0, model, model + ".out");
        EXPECT_NE(line.find(std::string(s.name) + ": Flows did not converge within RELXMA in "), std::string::npos)
            << line;
        continue;
      }
      if (row.fatal.empty()) {
        if (status == -1) {
          for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
            EXPECT_TRUE(std::isfinite(gar_fluidnodepressures(k))) << k;
            EXPECT_TRUE(std::isfinite(gar_fluidnodetemps(k))) << k;
          }
          EXPECT_LE(worst_rigid_imbalance(), GLOR.RELXMA);
        } else {
          EXPECT_EQ(status, 1);
          EXPECT_TRUE(contains(printed(), std::string(s.name) + ": Fluid ")) << tail_of(printed());
        }
        continue;
      }
      std::string fatal = row.fatal;
      fatal.replace(fatal.find("<solution>"), 10, s.name);
      EXPECT_EQ(status, 1);
      EXPECT_TRUE(contains(printed(), fatal)) << tail_of(printed());
    }
  }
}

// Values a new user's model code puts into the arrays after loading, where
// neither the model-data writer nor a parameter case sees them, on the ring
// of six water nodes (node 1 "J"; 6 mm pipes of 0.5 m, 2 bar, 20 degrees C)
// driven by a 500 Pa head on link 1: at node 3 a temperature, a pressure, a
// wall roughness FF or a geometry (FD, FLA, FL), or the fitting loss GP of
// link 3 (nodes 3 to 4). Each solution refuses at its start, naming the
// node or link, the item and the value, what breaks a rule of the model data
// (store/fluid_value_rules.hpp: not a finite number; T below -TABS; FF, FL,
// FLA or GP negative; FD at a linked node not above 0) and a state no fluid
// can have (an absolute pressure of 0 or less or far above the property
// tables; in the single-phase solutions a liquid past its saturation
// temperature). A GP or an FF of 1E308 breaks no rule: such a run ends
// normally, its state finite, its water still at 20 degrees C (no heat
// reaches it; its own friction warms it by well under 0.01 K in 20 s), and
// in the single-phase solutions its node mass balances met. FGENFI takes a
// node's temperature from its pressure and enthalpy, so a temperature of
// 1E308 (finite, above absolute zero) does not reach its state: it ends
// normally as well. Each case ends at once: a case that hung would show as
// this test's time-out.
TEST_F(HostileFluid, AValueTheModelSetsBeforeASolutionIsRefusedAtItsStartNamingItsPlaceItemAndValue) {
  const Solution all[] = {{"FLTNTS", FLTNTS}, {"FLTMTS", FLTMTS}, {"FLTNTF", FLTNTF}, {"FGENFI", FGENFI}};
  const double nan = std::nan(""), inf = HUGE_VAL;
  const std::string node_value = "<solution>: Fluid node value refused@";
  const std::string link_value = "<solution>: Mass-flow link value refused@Link 3, from node 3 to node 4: ";
  const std::string either = "; a model description may not give it either";
  const std::string at_node_3 = ": Node 3 in main model";
  const auto not_finite = [&](const char* item, const char* shown) {
    return std::string(item) + " = " + shown + " is not a finite number" + either;
  };
  const auto negative = [&](const char* item, const char* shown) {
    return std::string(item) + " = " + shown + " may not be negative" + either;
  };
  const auto geometry = [](const char* fd) {
    return "<solution>: Fluid node geometry not valid@FD and FLA must be greater than zero at a node with mass-flow "
           "links (FD = " +
           std::string(fd) + ", FLA = 2.8274333882308137e-05): Node 3 in main model";
  };
  const auto not_physical = [](const char* pressure) {
    return "<solution>: Fluid state not physical at the start@Pressure " + std::string(pressure) +
           " Pa at time 0.0000E+00: Node 3 in main model";
  };
  struct Row {
    const char* item;  // at node 3; GP at link 3
    double value;
    std::vector<std::string> parts;  // all printed; empty: ends normally
    bool two_phase_ends_normally = false;
  };
  const std::string boils =
      "<solution>: Liquid past its saturation temperature at the start; a single-phase "
      "solution cannot boil@Temperature 1.0000E+308 above the saturation temperature";
  const Row rows[] = {
      {"T", nan, {node_value + not_finite("T", "nan") + at_node_3}},
      {"T", inf, {node_value + not_finite("T", "inf") + at_node_3}},
      {"T", -inf, {node_value + not_finite("T", "-inf") + at_node_3}},
      {"T", 1.0e308, {boils, at_node_3}, true},
      {"T",
       -1.0e308,
       {node_value + "T = -1e+308 may not lie below absolute zero, -TABS = -273.15" + either + at_node_3}},
      {"P", nan, {node_value + not_finite("P", "nan") + at_node_3}},
      {"P", inf, {node_value + not_finite("P", "inf") + at_node_3}},
      {"P", -inf, {node_value + not_finite("P", "-inf") + at_node_3}},
      {"P", 1.0e308, {not_physical("1.0000E+308")}},
      {"P", -1.0e308, {not_physical("-1.0000E+308")}},
      {"GP", nan, {link_value + not_finite("GP", "nan")}},
      {"GP", inf, {link_value + not_finite("GP", "inf")}},
      {"GP", -inf, {link_value + not_finite("GP", "-inf")}},
      {"GP", 1.0e308, {}},
      {"GP", -1.0e308, {link_value + "GP = -1e+308 may not be negative (0 closes the link)" + either}},
      {"GP", -1.0, {link_value + "GP = -1 may not be negative (0 closes the link)" + either}},
      {"FF", nan, {node_value + not_finite("FF", "nan") + at_node_3}},
      {"FF", inf, {node_value + not_finite("FF", "inf") + at_node_3}},
      {"FF", -inf, {node_value + not_finite("FF", "-inf") + at_node_3}},
      {"FF", 1.0e308, {}},
      {"FF", -1.0e308, {node_value + negative("FF", "-1e+308") + at_node_3}},
      {"FF", -1.0e-6, {node_value + negative("FF", "-1e-06") + at_node_3}},
      {"FD", nan, {node_value + not_finite("FD", "nan") + at_node_3}},
      {"FD", inf, {node_value + not_finite("FD", "inf") + at_node_3}},
      {"FD", -inf, {node_value + not_finite("FD", "-inf") + at_node_3}},
      {"FD", -1.0e308, {geometry("-1e+308")}},
      {"FD", -6.0e-3, {geometry("-0.006")}},
      {"FLA", nan, {node_value + not_finite("FLA", "nan") + at_node_3}},
      {"FLA", inf, {node_value + not_finite("FLA", "inf") + at_node_3}},
      {"FLA", -inf, {node_value + not_finite("FLA", "-inf") + at_node_3}},
      {"FLA", -1.0e308, {node_value + negative("FLA", "-1e+308") + at_node_3}},
      {"FLA", -1.0e-5, {node_value + negative("FLA", "-1e-05") + at_node_3}},
      {"FL", nan, {node_value + not_finite("FL", "nan") + at_node_3}},
      {"FL", inf, {node_value + not_finite("FL", "inf") + at_node_3}},
      {"FL", -inf, {node_value + not_finite("FL", "-inf") + at_node_3}},
      {"FL", -1.0e308, {node_value + negative("FL", "-1e+308") + at_node_3}},
      {"FL", -0.5, {node_value + negative("FL", "-0.5") + at_node_3}},
  };
  const auto set = [](const std::string& item, double v) {
    if (item == "T") gar_fluidnodetemps(3) = v;
    if (item == "P") gar_fluidnodepressures(3) = v;
    if (item == "GP") gar_massflowlinkfittinglosses(3) = v;
    if (item == "FF") gar_fluidnodewallroughnesses(3) = v;
    if (item == "FD") gar_fluidnodehydraulicdiameters(3) = v;
    if (item == "FLA") gar_fluidnodeflowareas(3) = v;
    if (item == "FL") gar_fluidnodelengths(3) = v;
  };
  for (const Row& row : rows) {
    for (const Solution& s : all) {
      SCOPED_TRACE(std::string(row.item) + " = " + std::to_string(row.value) + " under " + s.name);
      reset_model();
      load_fluid(ring_model(6));
      single_phase_controls(20.0);
      gar_massflowlinkpressuresources(1) = 500.0;
      set(row.item, row.value);
      const int status = run_end_status(s.run);
      const bool two_phase = std::string(s.name) == "FGENFI";
      if (row.parts.empty() || (two_phase && row.two_phase_ends_normally)) {
        ASSERT_EQ(status, -1) << tail_of(printed());
        for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
          EXPECT_TRUE(std::isfinite(gar_fluidnodepressures(k))) << k;
          EXPECT_NEAR(gar_fluidnodetemps(k), 20.0, 0.01) << k;
        }
        for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l)
          EXPECT_TRUE(std::isfinite(gar_massflowlinkflowrates(l))) << l;
        if (!two_phase) {
          EXPECT_LE(worst_rigid_imbalance(), GLOR.RELXMA);
        }
        continue;
      }
      EXPECT_EQ(status, 1);
      for (std::string part : row.parts) {
        if (const auto at = part.find("<solution>"); at != std::string::npos) part.replace(at, 10, s.name);
        EXPECT_TRUE(contains(printed(), part)) << part << "\n" << tail_of(printed());
      }
    }
  }
}

// A temperature beyond every property table that the model's second
// variables block sets during a run (node 3 of the ring at 3 s; 1E308,
// -1E308 or infinite): the next step's change is no number, and the step
// goes to DTMIN, where it is accepted and its state judged, which ends the
// run naming the time (a step shortened by such a change to DTMAX, the
// length FLTNTS takes it at, would be repeated as it was, without end).
TEST_F(HostileFluid, ATemperatureSetBeyondEveryTableDuringARunEndsItAtItsNextStep) {
  for (const double value : {1.0e308, -1.0e308, HUGE_VAL}) {
    for (const Solution& s : kSinglePhase) {
      SCOPED_TRACE(std::to_string(value) + " under " + s.name);
      reset_model();
      load_fluid(ring_model(6));
      single_phase_controls(20.0);
      gar_massflowlinkpressuresources(1) = 500.0;
      bool set = false;
      int steps = 0;
      ModelBlocks b;
      b.V20001 = [&] {
        if (++steps > 1000) end_run(7);  // a loop that never ends fails here
        if (set || GLOR.TIMEO < 3.0) return;
        gar_fluidnodetemps(3) = value;
        set = true;
      };
      register_model_blocks(b);
      EXPECT_EQ(run_end_status(s.run), 1) << tail_of(printed());
      EXPECT_TRUE(set);
      EXPECT_TRUE(contains(printed(), std::string(s.name) + ": Fluid state not physical after the step@Temperature"))
          << tail_of(printed());
      EXPECT_LE(GLOR.TIMEN, 4.0 + GLOR.DTMIN) << tail_of(printed());
    }
  }
}

// A fixed pressure no fluid can have (absolute 0 or less, or above 1.0E9
// Pa) that the model's first variables block sets during a run ("J" node 1
// of the ring, from 3 s on): the hydraulic pass that meets it ends the run
// at once, naming the node and the pressure the block set, and the line on
// standard error names the problem.
TEST_F(HostileFluid, AFixedPressureSetOutOfTheRangeDuringARunEndsTheHydraulicPasses) {
  struct Row {
    double pressure;
    const char* printed;  // as the message gives it: four decimals, exponent
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Row& row : {Row{-1.0e6, "-1.0000E+06"}, Row{2.0e9, "2.0000E+09"}, Row{nan, "NAN"}}) {
    for (const Solution& s : kSinglePhase) {
      SCOPED_TRACE(std::string(row.printed) + " Pa under " + s.name);
      reset_model();
      load_fluid(ring_model(6));
      single_phase_controls(20.0);
      gar_massflowlinkpressuresources(1) = 500.0;
      ModelBlocks b;
      b.V10001 = [&row] {
        if (GLOR.TIMEO >= 3.0) gar_fluidnodepressures(1) = row.pressure;
      };
      register_model_blocks(b);
      EXPECT_EQ(run_end_status(s.run), 1) << tail_of(printed());
      const std::string words = std::string(s.name) + ": Fluid state not physical in the hydraulic solution@Pressure " +
                                row.printed + " Pa";
      EXPECT_TRUE(contains(printed(), words)) << words << "\n" << tail_of(printed());
      EXPECT_TRUE(contains(printed(), "Node 1 in main model")) << tail_of(printed());
      const std::string model(text_trimmed(gfl_getmodelname()));
      EXPECT_NE(run_end_line(1, model, model + ".out")
                    .find(std::string(s.name) + ": Fluid state not physical in the hydraulic solution"),
                std::string::npos);
    }
  }
}

// A rigid tank of 10 mL holding 7.8 g of water, two-phase at 120 degrees C
// and heated through a conductor of 1 W/K from a 400 degree boundary node: it
// fills with liquid where the saturated liquid's volume is the tank's (about
// 262 degrees C and 4.9 MPa) and goes on as compressed liquid along its
// isochore to 26.5 s, still inside the range the liquid's tables document
// (300 degrees C, 20 MPa). At both step sizes: "HEM" up to the crossing and
// "LIQ" after it, no step repeated shorter, the mass held to 1e-5, no jump of
// the temperature (no step changes it by more than twice the step before it,
// and 1 K), the liquid below the saturation temperature of its pressure. The
// reference is an independent integration of IAPWS-IF97 at constant mass and
// volume with the heat the conductor gives, m du/dt = G (400 C - T)
// (tests/data/fluid/rigid_tank_isochore.py): full of liquid at 24.911 s;
// 265.592 C and 9.0569 MPa at 25.5 s, 268.340 C and 12.5502 MPa at 26 s,
// 271.040 C and 15.9879 MPa at 26.5 s. The allowances are the script's: the
// largest departure of the same integration for a liquid density off by
// 0.083 % and an internal energy off by twice 0.72 kJ/kg, the tables'
// accuracy against IAPWS-IF97 (docs/fluid-properties.md): 0.194 s for the
// crossing, 0.69 K and 1.38 MPa for the states. To them the steps add their
// own error: a step whose heat G (400 C - T) is taken at one end of it is
// off by at most G dtmax/2 |dT|, in all by G dtmax/2 (T - 120 C), the heat
// of lag = dtmax/2 (T - 120 C) / (400 C - T) seconds, so the run may be that
// far ahead of the reference or behind it (0.13 s at 0.25 s steps), where the
// reference moves by 5.45 K/s and 6.93 MPa/s; and a run sees its crossing at
// the end of the step that makes it, up to one step later.
TEST_F(HostileFluid, AHeatedRigidTankCrossesFromTwoPhaseToLiquidOnTheIsochore) {
  const double volume = 1.0e-5, mass = 7.8e-3, t_end = 26.5;
  const double t_full_reference = 24.911, t_full_allowance = 0.194;
  struct Reference {
    double t, temperature, p;
  };
  const Reference references[] = {{25.5, 265.592, 9.0569e6}, {26.0, 268.340, 12.5502e6}, {26.5, 271.040, 15.9879e6}};
  const double t_allowance = 0.69, p_allowance = 1.38e6, t_slope = 5.45, p_slope = 6.93e6;
  const auto lag = [](double dtmax, double t) { return dtmax / 2.0 * (t - 120.0) / (400.0 - t); };
  for (const double dtmax : {0.25, 0.05}) {
    SCOPED_TRACE(dtmax);
    reset_model();
    mdb::ModelDescription d = unlinked_model(1);
    d.model_name = d.main.name = "TANK";
    mdb::FluidNode& tank = d.main.fluid_nodes[0];
    tank.FST = "T&VQ";
    tank.T = 120.0;
    tank.VQ = 2.0e-4;
    tank.FRG = "HEM";
    tank.FLA = volume / tank.FL;
    mdb::ThermalNode hot;
    hot.number = 101;
    hot.label = "HEATER";
    hot.status = 'B';
    hot.T = 400.0;
    d.main.nodes = {hot};
    d.main.linear = {cond(101, 1, 1.0)};
    load_fluid(d);
    ASSERT_NEAR(gar_fluidnodevolumes(1), volume, 1.0e-15);
    // The quality at which the tank holds 7.8 g on the property tables.
    const std::int32_t water = FTYPEI("WATER"), node = fluid_node_index(1);
    const double p0 = gar_fluidnodepressures(1), t0 = gar_fluidnodetemps(1);
    const double vl = 1.0 / XRHOS(p0, t0, 0.0, water, node), vv = 1.0 / XRHOS(p0, t0, 1.0, water, node);
    const double x0 = (volume / mass - vl) / (vv - vl);
    const double hl = XENTHS(p0, t0, 0.0, water, node), hv = XENTHS(p0, t0, 1.0, water, node);
    gar_fluidnodevapourqualities(1) = x0;
    gar_fluidnodespecenthalpies(1) = hl + x0 * (hv - hl);
    ASSERT_NEAR(XRHO(p0, t0, x0, water, node) * volume, mass, 1.0e-12);
    single_phase_controls(t_end, dtmax);
    GLOR.DTMIN = dtmax / 1024.0;
    GLOI.NLOOP = 50;
    GLOR.FRLXCA = 1.0e-6;
    GLOR.RELXMA = 1.0e-6;
    GLOR.RELXCA = 1.0e-6;
    gcc_setqtrsol("YES");
    struct Sample {
      double t, dt, p, temperature, saturation, mass;
      std::string regime;
    };
    std::vector<Sample> samples;
    ModelBlocks b;
    b.V20001 = [&] {
      const double p = gar_fluidnodepressures(1), t = gar_fluidnodetemps(1), x = gar_fluidnodevapourqualities(1);
      samples.push_back({GLOR.TIMEO + GLOR.DTIMEU, GLOR.DTIMEU, p, t, XTEMPS(p, water, node),
                         XRHO(p, t, x, water, node) * volume,
                         std::string(text_trimmed(gar_fluidnodeflowregimes(1).view()))});
    };
    register_model_blocks(b);
    ASSERT_EQ(run_end_status(FGENFI), -1) << tail_of(printed());

    ASSERT_FALSE(samples.empty());
    const auto first_liquid =
        std::find_if(samples.begin(), samples.end(), [](const Sample& s) { return s.regime == "LIQ"; });
    ASSERT_NE(first_liquid, samples.end());
    const double t_full = first_liquid->t, full_lag = lag(dtmax, first_liquid->temperature);
    EXPECT_GE(t_full, t_full_reference - t_full_allowance - full_lag);
    EXPECT_LE(t_full, t_full_reference + t_full_allowance + full_lag + dtmax);
    double last_t = t0, last_change = 0.0, worst_surge = 0.0, worst_mass = 0.0;
    for (auto s = samples.begin(); s != samples.end(); ++s) {
      EXPECT_EQ(s->regime, s < first_liquid ? "HEM" : "LIQ") << s->t;
      if (s >= first_liquid) {
        EXPECT_LT(s->temperature, s->saturation) << s->t;
      }
      if (s->t < t_end - 2.0 * dtmax) {
        EXPECT_NEAR(s->dt, dtmax, 1.0e-9 * dtmax) << s->t;
      }
      const double change = std::fabs(s->temperature - last_t);
      if (s != samples.begin()) worst_surge = std::fmax(worst_surge, change - (2.0 * last_change + 1.0));
      worst_mass = std::fmax(worst_mass, std::fabs(s->mass - mass) / mass);
      last_change = change;
      last_t = s->temperature;
    }
    EXPECT_LE(worst_surge, 0.0);
    EXPECT_LT(worst_mass, 1.0e-5);
    EXPECT_EQ(printed().find("Non-convergence"), std::string::npos);
    EXPECT_EQ(GLOR.TIMEO, t_end);
    // The states at the reference times, between the steps around them.
    for (const Reference& r : references) {
      const auto after =
          std::find_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.t >= r.t - 1.0e-9; });
      ASSERT_NE(after, samples.end()) << r.t;
      ASSERT_GT(after, first_liquid) << r.t;
      const Sample& a = *(after - 1);
      const double w = std::fmin(1.0, (r.t - a.t) / (after->t - a.t));
      const double behind = lag(dtmax, r.temperature);
      EXPECT_NEAR(a.temperature + w * (after->temperature - a.temperature), r.temperature,
                  t_allowance + t_slope * behind)
          << r.t;
      EXPECT_NEAR(a.p + w * (after->p - a.p), r.p, p_allowance + p_slope * behind) << r.t;
      // Inside the range the liquid's tables document.
      EXPECT_LT(after->p, 20.0e6);
      EXPECT_LT(after->temperature, 300.0);
    }
  }
}

// A variables block that switches the conductor between a fluid node and
// its wall off at t = 60 s (letter only, status_changed not raised): every
// fluid solution follows it. The pipe's water, cooled by 10 degree walls
// before, is flushed back to the inlet's 20 degrees after; the four agree.
TEST_F(HostileFluid, EveryFluidSolutionFollowsAConductorSwitchedOffByTheModel) {
  const Solution all[] = {{"FLTNTS", FLTNTS}, {"FLTMTS", FLTMTS}, {"FLTNTF", FLTNTF}, {"FGENFI", FGENFI}};
  std::vector<double> outlet;
  for (const Solution& s : all) {
    SCOPED_TRACE(s.name);
    reset_model();
    load_fluid(wall_chain_model(3, 10.0, 8.0));
    single_phase_controls(400.0, 1.0);
    GLOR.DTMIN = 1.0 / 1024.0;
    GLOR.RELXMA = 1.0e-9;
    gcc_setqtrsol("NO");
    gar_fluidnodepressures(1) = 2.0e5 + 300.0;
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) gar_massflowlinkfittinglosses(l) = 1.0e12;
    bool cooled = false;
    ModelBlocks b;
    b.V10001 = [] {
      const bool on = GLOR.TIMEN <= 60.0;
      for (std::int32_t c = 1; c <= FLAGS.NumLinearConds; ++c) gar_linearcondacts(c)[0] = on ? 'A' : 'X';
    };
    b.V20001 = [&] {
      if (GLOR.TIMEO >= 59.0 && GLOR.TIMEO <= 60.0) cooled = gar_fluidnodetemps(4) < 19.0;
    };
    register_model_blocks(b);
    ASSERT_EQ(run_end_status(s.run), -1) << tail_of(printed());
    EXPECT_TRUE(cooled);
    for (std::int32_t k = 2; k <= 5; ++k) EXPECT_NEAR(gar_fluidnodetemps(k), 20.0, 1.0e-3) << k;
    outlet.push_back(gar_fluidnodetemps(4));
  }
  for (const double t : outlet) EXPECT_NEAR(t, outlet.front(), 1.0e-3);
}

// A clock that cannot advance, in every fluid solution: a largest step or an
// output interval that TIMEND (or TIMEO) gives back is refused at the start,
// naming the constant and the time (1 s is lost at 1E20 s); a step that stops
// advancing during the run (the model's second variables block makes every
// step 1E-300 s long at 3 s) ends it with that reason. None keeps stepping.
TEST_F(HostileFluid, AClockThatCannotAdvanceEndsEveryFluidSolution) {
  const Solution all[] = {{"FLTNTS", FLTNTS}, {"FLTMTS", FLTMTS}, {"FLTNTF", FLTNTF}, {"FGENFI", FGENFI}};
  struct Row {
    const char* name;
    std::function<void()> change;
    bool during_run;
    std::string words;  // after "<solution>: "
  };
  const Row rows[] = {
      {"DTMAX = DTIMEI = 1E-300", [] { GLOR.DTMAX = GLOR.DTIMEI = 1.0e-300; }, false,
       "Control constant DTMAX does not advance the time@TIMEND - DTMAX is not before TIMEND: TIMEND = 20, "
       "DTMAX = 1e-300"},
      {"TIMEO 1E20, TIMEND 2E20",
       [] {
         GLOR.TIMEO = 1.0e20;
         GLOR.TIMEND = 2.0e20;
       },
       false,
       "Control constant DTMAX does not advance the time@TIMEO + DTMAX is not after TIMEO: TIMEO = 1e+20, DTMAX = 1"},
      {"OUTINT 1E-300", [] { GLOR.OUTINT = 1.0e-300; }, false,
       "Control constant OUTINT does not advance the time@TIMEND - OUTINT is not before TIMEND: TIMEND = 20, "
       "OUTINT = 1e-300"},
      {"steps of 1E-300 from 3 s", [] {}, true, "Time step does not advance the time"},
  };
  for (const Row& row : rows) {
    for (const Solution& s : all) {
      SCOPED_TRACE(std::string(row.name) + " under " + s.name);
      reset_model();
      load_fluid(wall_chain_model(3, 10.0, 8.0));
      single_phase_controls(20.0, 1.0);
      GLOR.DTMIN = 1.0 / 1024.0;
      gcc_setqtrsol("NO");
      gar_fluidnodepressures(1) = 2.0e5 + 300.0;
      for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) gar_massflowlinkfittinglosses(l) = 1.0e12;
      row.change();
      int steps = 0;
      ModelBlocks b;
      b.V20001 = [&] {
        ++steps;
        if (row.during_run && GLOR.TIMEN >= 3.0) GLOR.DTMIN = GLOR.DTMAX = GLOR.DTIMEI = 1.0e-300;
        if (steps > 100000) end_run(7);  // a loop that never ends fails here
      };
      register_model_blocks(b);
      EXPECT_EQ(run_end_status(s.run), 1) << tail_of(printed());
      EXPECT_TRUE(contains(printed(), std::string(s.name) + ": " + row.words)) << tail_of(printed());
      if (row.during_run) {
        EXPECT_TRUE(contains(printed(), "DTIMEI = 1e-300, DTMIN = 1e-300, DTMAX = 1e-300")) << tail_of(printed());
        EXPECT_GE(steps, 1);
      } else {
        EXPECT_EQ(steps, 0);
      }
      EXPECT_LE(steps, 1000);
    }
  }
}

// A solution skipped because TIMEO is not below TIMEND refuses only what it
// reads before the skip: a constant only its steps read may be undefined.
TEST_F(HostileFluid, ASkippedSolutionRefusesNothingOnlyItsStepsRead) {
  const Solution skippable[] = {{"FLTMTS", FLTMTS}, {"FGENFI", FGENFI}};
  for (const Solution& s : skippable) {
    for (double* read : {&GLOR.DTMIN, &GLOR.STEFAN, &GLOR.MINFLO}) {
      SCOPED_TRACE(s.name);
      reset_model();
      load_fluid(wall_chain_model(1));
      single_phase_controls(10.0);
      GLOR.TIMEO = 10.0;
      gcc_setqtrsol("YES");
      set_undefined(*read);
      EXPECT_EQ(run_end_status(s.run), -1) << tail_of(printed());
      EXPECT_TRUE(contains(printed(), std::string(s.name) + ": ")) << tail_of(printed());  // the skip's message
      EXPECT_FALSE(contains(printed(), "not specified")) << tail_of(printed());
    }
  }
}

// The mass balances the hydraulic solution leaves, on a ring of six nodes
// (node 1 "J") carrying 5 g/s: each row changes one thing and names the
// largest relative imbalance |in - out + source - rho x rate| / sum of
// magnitudes, and where it is.
TEST_F(HostileFluid, TheMassResidualIsTheLargestRelativeNodeImbalance) {
  struct Row {
    const char* name;
    std::function<void()> change;
    double relative;  // NaN: not a number
    std::int32_t node;
  };
  const double m = 5.0e-3, nan = std::nan("");
  const Row rows[] = {
      {"balanced", [] {}, 0.0, 0},
      {"an imbalance within MINFLO is none", [m] { gar_massflowlinkflowrates(3) = m + 0.5e-9; }, 0.0, 0},
      {"an imbalance a little above MINFLO", [m] { gar_massflowlinkflowrates(3) = m + 4.0e-9; }, 4.0e-9 / (2 * m), 3},
      {"one flow 10% high", [m] { gar_massflowlinkflowrates(3) = 1.1 * m; }, 0.1 / 2.1, 3},
      {"a source the flows do not carry", [m] { gar_fluidnodemassflowsources(4) = 0.5 * m; }, 0.5 / 2.5, 4},
      {"the fixed-pressure node is not tested", [m] { gar_massflowlinkflowrates(6) = 2.0 * m; }, 1.0 / 3.0, 6},
      {"an inactive link carries nothing", [m] { gar_massflowlinkstatuses(3)[0] = 'X'; }, 1.0, 3},
      {"a flow that is not a number", [nan] { gar_massflowlinkflowrates(2) = nan; }, nan, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reset_model();
    load_fluid(ring_model(6, m));
    const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
    std::vector<double> matrix(nf), pressures(nf), offsets(nl), conductances(nl), rhs(nf), rho(nf, 998.0), mu(nf),
        rates(nf, 0.0);
    std::vector<std::int32_t> states(nl), table(5 * nf);
    HydraulicWork w{Vec<double>(matrix.data(), nf),  Vec<double>(pressures.data(), nf),
                    Vec<double>(offsets.data(), nl), Vec<double>(conductances.data(), nl),
                    Vec<double>(rhs.data(), nf),     Vec<std::int32_t>(states.data(), nl),
                    Vec<double>(rho.data(), nf),     Vec<double>(mu.data(), nf),
                    Vec<double>(rates.data(), nf),   Mat<std::int32_t>(table.data(), nf, 5)};
    GLOR.MINFLO = 1.0e-9;
    row.change();
    MassCheckLists lists(nf);
    const MassResidual r = fluid_mass_residual(w, lists.work());
    if (std::isnan(row.relative)) {
      EXPECT_TRUE(std::isnan(r.relative));
    } else {
      EXPECT_NEAR(r.relative, row.relative, 1e-12);
    }
    if (row.node != 0) {
      EXPECT_EQ(r.node, row.node);
    }
  }
}

// A dead end (node 4, off node 2 and the "J" node 3 of the pipe J1 - F2 -
// J3) whose two links carry only residues r of the pressure solution, both
// into it: where r is within MINFLO, still fluid whose residues add up over
// its links, its imbalance 2 r is measured against the network's throughput
// m, not against the residues themselves (which would make it 1); with
// MINFLO 0 a residue is a flow of the node's own, and the dead end, which
// cannot take it, is judged against it.
TEST_F(HostileFluid, ADeadEndsResiduesAreMeasuredAgainstTheThroughputOnlyWithinMinflo) {
  mdb::ModelDescription d = fluid_model("DEADEND");
  for (std::int32_t k = 1; k <= 4; ++k) d.main.fluid_nodes.push_back(pipe_node(k, k == 1 || k == 3 ? 'J' : 'F'));
  const double m = 5.0e-3, r = 1.0e-12;
  d.main.mass_flow_links = {flow(here(1), here(2), m), flow(here(2), here(3), m), flow(here(2), here(4), r),
                            flow(here(3), here(4), r)};
  load_fluid(d);
  std::vector<double> matrix(4), pressures(4), offsets(4), conductances(4), rhs(4), rho(4, 998.0), mu(4), rates(4);
  std::vector<std::int32_t> states(4), table(20);
  const HydraulicWork w{Vec<double>(matrix.data(), 4),  Vec<double>(pressures.data(), 4),
                        Vec<double>(offsets.data(), 4), Vec<double>(conductances.data(), 4),
                        Vec<double>(rhs.data(), 4),     Vec<std::int32_t>(states.data(), 4),
                        Vec<double>(rho.data(), 4),     Vec<double>(mu.data(), 4),
                        Vec<double>(rates.data(), 4),   Mat<std::int32_t>(table.data(), 4, 5)};
  struct Row {
    double minflo, relative;
  };
  for (const Row row : {Row{r, 2.0 * r / m}, Row{0.0, 1.0}}) {
    SCOPED_TRACE(row.minflo);
    GLOR.MINFLO = row.minflo;
    MassCheckLists lists(4);
    const MassResidual res = fluid_mass_residual(w, lists.work());
    EXPECT_NEAR(res.relative, row.relative, 1.0e-3 * row.relative);
    EXPECT_EQ(res.node, 4);
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
