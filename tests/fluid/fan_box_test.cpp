// An electronics box cooled by a fan, held at its steady state for a long
// run under FLTNTS, FLTMTS and FLTNTF: dry air ("AIR") at 1 atm and 20
// degrees drawn from the room (a "J" node, its air held near 20 degrees by
// the room's walls, 100 W/K to a boundary node) by a fan of 5 or 3 Pa into
// an inlet plenum (60 by 60 mm), through three parallel channels between
// circuit boards (6, 9 and 12 mm wide, 50 mm deep, 0.2 m long), into an
// outlet plenum and back to the room; drawn-tube roughness, no fitting
// losses, RELXMA 1E-9. The fan moves some 6.7 g/s at 5 Pa (5.1 g/s at 3
// Pa), the channels at Reynolds numbers of 2,000 to 6,000, across the bend
// of the friction law out of laminar flow. Each board (a thermal node of
// 100 J/K) dissipates 6 W into its channel's air through 1 W/K and a little
// to the case (0.05 W/K to the boundary node), so that the air leaves the
// channels 2 to 6 K warmer than it came.
//
// Checked against the links' law written out in
// tests/fluid/friction_law.hpp, with each node's air properties at the
// state the last hydraulic pass of the step saw: after every step, every
// link's law asks its drop (pressures' difference and fan head) to 1E-6 of
// it, every free node balances to 1E-6 of its throughput (both beyond what
// the pressures resolve), and neither plenum (whose air moves slowly: its
// pressure is the room's and part of the head) differs from the room by
// more than the fan's head; the run ends normally at its end, with every
// flow that of the network's own solution, solved here by nested bisection
// on the law, to 1E-6 of it, and each channel's air carrying away the heat
// its board gives it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fluid/fluid_node_rules.hpp"
#include "fluidprops/dispatchers.hpp"
#include "runtime/text.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/fluid/single_phase_models.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

constexpr double kRoom = 20.0;
constexpr std::int32_t kAmbient = 1, kInlet = 2, kOutlet = 6;
constexpr std::int32_t kChannels[] = {3, 4, 5};
constexpr double kChannelWidths[] = {6.0e-3, 9.0e-3, 12.0e-3};  // by 50 mm deep, 0.2 m long
constexpr double kBoardHeat = 6.0, kBoardToAir = 1.0;

// A rectangular passage w by h, length l: its flow area and hydraulic
// diameter.
mdb::FluidNode air_node(std::int32_t number, const char* label, char status, double w, double h, double l) {
  mdb::FluidNode n;
  n.number = number;
  n.label = label;
  n.status = status;
  n.FT = "AIR";
  n.FRG = "VAP";
  n.FST = "P&T";
  n.T = kRoom;
  n.P = kAtmosphere;
  n.VQ = 1.0;
  n.FLA = w * h;
  n.FD = 2.0 * w * h / (w + h);
  n.FL = l;
  n.FF = 1.5e-6;
  return n;
}

mdb::ModelDescription fan_box() {
  mdb::ModelDescription d = fluid_model("FANBOX");
  d.main.fluid_nodes.push_back(air_node(kAmbient, "ROOM", 'J', 0.5, 0.5, 0.5));
  d.main.fluid_nodes.push_back(air_node(kInlet, "INLET PLENUM", 'F', 0.06, 0.06, 0.1));
  for (std::int32_t c = 0; c < 3; ++c)
    d.main.fluid_nodes.push_back(
        air_node(kChannels[c], ("CHANNEL " + std::to_string(c + 1)).c_str(), 'F', kChannelWidths[c], 0.05, 0.2));
  d.main.fluid_nodes.push_back(air_node(kOutlet, "OUTLET PLENUM", 'F', 0.06, 0.06, 0.1));
  // In the order of their first nodes; the fan on link 1.
  d.main.mass_flow_links.push_back(flow(here(kAmbient), here(kInlet), 0.0));
  for (const std::int32_t c : kChannels) d.main.mass_flow_links.push_back(flow(here(kInlet), here(c), 0.0));
  for (const std::int32_t c : kChannels) d.main.mass_flow_links.push_back(flow(here(c), here(kOutlet), 0.0));
  d.main.mass_flow_links.push_back(flow(here(kOutlet), here(kAmbient), 0.0));
  for (mdb::MassFlowLink& l : d.main.mass_flow_links) l.GP = 1.0e12;
  for (std::int32_t c = 0; c < 3; ++c) {
    mdb::ThermalNode board;
    board.number = 101 + c;
    board.label = "BOARD " + std::to_string(c + 1);
    board.T = kRoom;
    board.C = 100.0;
    board.QI = kBoardHeat;
    d.main.nodes.push_back(board);
  }
  mdb::ThermalNode casing;
  casing.number = 200;
  casing.label = "CASE";
  casing.status = 'B';
  casing.T = kRoom;
  d.main.nodes.push_back(casing);
  for (std::int32_t c = 0; c < 3; ++c) {
    d.main.linear.push_back(cond(101 + c, kChannels[c], kBoardToAir));
    d.main.linear.push_back(cond(101 + c, 200, 0.05));
  }
  d.main.linear.push_back(cond(200, kAmbient, 100.0));
  return d;
}

std::int32_t first_node(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * l - 1); }
std::int32_t second_node(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * l); }

// The state of every fluid node as the last hydraulic pass saw it (the
// first variables block runs at the start of each pass, tag "FLUID").
struct PassState {
  std::vector<double> pressures, temperatures;
  void note() {
    pressures.assign(static_cast<std::size_t>(FLAGS.NumFluidNodes), 0.0);
    temperatures = pressures;
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
      pressures[static_cast<std::size_t>(k - 1)] = gar_fluidnodepressures(k);
      temperatures[static_cast<std::size_t>(k - 1)] = gar_fluidnodetemps(k);
    }
  }
  // Every fluid node as a link's end sees it at that state.
  std::vector<PipeEnd> ends() const {
    std::vector<PipeEnd> out;
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
      const double p = pressures[static_cast<std::size_t>(k - 1)], t = temperatures[static_cast<std::size_t>(k - 1)];
      const double x = gar_fluidnodevapourqualities(k);
      const std::int32_t type = fluid_type_of(k), node = FLAGS.NumThermalNodes + k;
      out.push_back({gar_fluidnodeflowareas(k), gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k),
                     gar_fluidnodewallroughnesses(k), XRHO(p, t, x, type, node), XVISC(p, t, x, type, node)});
    }
    return out;
  }
};
using Ends = std::vector<PipeEnd>;

// The drop link l asks at flow m (either sign), its nodes as `ends` holds
// them.
double law_drop(const Ends& ends, std::int32_t l, double m) {
  const PipeEnd& f = ends[static_cast<std::size_t>(first_node(l) - 1)];
  const PipeEnd& e = ends[static_cast<std::size_t>(second_node(l) - 1)];
  const double gp = gar_massflowlinkfittinglosses(l);
  return m >= 0.0 ? link_drop(m, f, e, gp) : -link_drop(-m, e, f, gp);
}

double drop_now(std::int32_t l) {
  return gar_fluidnodepressures(first_node(l)) - gar_fluidnodepressures(second_node(l)) +
         gar_massflowlinkpressuresources(l);
}
// What the pressures of link l resolve of its drop: four rounding units of
// their summed magnitude (as the mass check counts them).
double drop_resolution(std::int32_t l) {
  return 4.0 * std::numeric_limits<double>::epsilon() *
         (std::fabs(gar_fluidnodepressures(first_node(l))) + std::fabs(gar_fluidnodepressures(second_node(l))));
}

// Where a step's flows stand against the law: the largest miss of a link's
// law over its drop and of a free node's balance over its throughput, each
// as a multiple of 1E-6 of the item beyond what the pressures resolve, and
// the larger difference of a plenum's pressure from the room's as a
// multiple of the fan's head.
struct StepMisses {
  double law = 0.0, balance = 0.0, pressure = 0.0;
  bool finite = true;
};
StepMisses step_misses(const PassState& s, double head) {
  StepMisses r;
  const Ends ends = s.ends();
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
    const double m = gar_massflowlinkflowrates(l), drop = drop_now(l);
    r.finite = r.finite && std::isfinite(m) && std::isfinite(drop);
    r.law = std::fmax(r.law, std::fabs(law_drop(ends, l, m) - drop) / (1.0e-6 * std::fabs(drop) + drop_resolution(l)));
  }
  for (const std::int32_t k : {kInlet, kOutlet})
    r.pressure = std::fmax(r.pressure, std::fabs(gar_fluidnodepressures(k) - gar_fluidnodepressures(kAmbient)) / head);
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
    if (gar_fluidnodestatuses(k)[0] != 'F') continue;
    double in = 0.0, out = 0.0, resolution = 0.0;
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
      if (first_node(l) != k && second_node(l) != k) continue;
      const double m = gar_massflowlinkflowrates(l);
      ((m > 0.0) == (second_node(l) == k) ? in : out) += std::fabs(m);
      if (drop_now(l) != 0.0) resolution += std::fabs(m / drop_now(l)) * drop_resolution(l);
    }
    r.balance = std::fmax(r.balance, std::fabs(in - out) / (1.0e-6 * std::fmax(in, out) + resolution));
  }
  return r;
}

// Where a rising g meets `target`, by bisection between 0 and hi.
template <class G>
double rising_root(const G& g, double target, double hi) {
  double a = 0.0, b = hi;
  for (int i = 0; i < 200 && b - a > 1.0e-15 * b; ++i) {
    const double mid = 0.5 * (a + b);
    (g(mid) < target ? a : b) = mid;
  }
  return 0.5 * (a + b);
}

// The network's own flows at the state s for the fan's head: for a drop D
// from the inlet to the outlet plenum each channel carries the flow at
// which its two links' laws ask D together; the plenums' drop is the one at
// which the fan's link and the return link, carrying the channels' sum, ask
// the rest of the head. Links in the model's order: fan, three into the
// channels, three out of them, return.
std::vector<double> own_flows(const PassState& state, double head) {
  const Ends s = state.ends();
  const auto channel_flow = [&](std::int32_t c, double across) {
    const std::int32_t in = 2 + c, out = 5 + c;
    return rising_root([&](double m) { return law_drop(s, in, m) + law_drop(s, out, m); }, across, 1.0);
  };
  const auto total = [&](double across) {
    double sum = 0.0;
    for (std::int32_t c = 0; c < 3; ++c) sum += channel_flow(c, across);
    return sum;
  };
  const double across = rising_root(
      [&](double d) {
        const double m = total(d);
        return d + law_drop(s, 1, m) + law_drop(s, 8, m);
      },
      head, head);
  std::vector<double> flows(8);
  flows[0] = flows[7] = total(across);
  for (std::int32_t c = 0; c < 3; ++c)
    flows[static_cast<std::size_t>(1 + c)] = flows[static_cast<std::size_t>(4 + c)] = channel_flow(c, across);
  return flows;
}

// The heat the air of channel c carries away at a steady state, against
// the heat its board gives it: m cp (T_c - T_inlet), cp the air's at the
// mean of the two, and G (T_board - T_c).
struct ChannelHeat {
  double carried, given;
};
ChannelHeat channel_heat(std::int32_t c) {
  const std::int32_t k = kChannels[c];
  const double tc = gar_fluidnodetemps(k), tin = gar_fluidnodetemps(kInlet);
  const double cp = XCP(gar_fluidnodepressures(k), 0.5 * (tc + tin), gar_fluidnodevapourqualities(k), fluid_type_of(k),
                        FLAGS.NumThermalNodes + k);
  return {gar_massflowlinkflowrates(2 + c) * cp * (tc - tin), kBoardToAir * (gar_thermalnodetemps(1 + c) - tc)};
}

class FanBox : public FluidFixture {
 protected:
  // Runs the box under solution `sol` to `end` in steps of at most `step`
  // with the fan's `head`, checking every step's flows and the run's end.
  void run_and_check(const NamedSolution& sol, double head, double end, double step) {
    SCOPED_TRACE(std::string(sol.name) + " with a fan of " + std::to_string(head) + " Pa");
    reset_model();
    load_fluid(fan_box());
    single_phase_controls(end, step);
    GLOR.RELXMA = 1.0e-9;
    GLOR.RELXCA = 1.0e-6;
    GLOR.FRLXCA = 1.0e-6;
    ASSERT_EQ(first_node(1), kAmbient);
    ASSERT_EQ(second_node(1), kInlet);
    ASSERT_EQ(first_node(8), kOutlet);
    gar_massflowlinkpressuresources(1) = head;
    PassState last;
    StepMisses first_off;
    double first_off_at = -1.0, first_off_flow = 0.0;
    std::int64_t off = 0;
    ModelBlocks b;
    b.V10001 = [&last] {
      if (text_trimmed(gcc_getsoltyp().view()) == "FLUID") last.note();
    };
    b.V20001 = [&] {
      const StepMisses m = step_misses(last, head);
      if (m.finite && m.law <= 1.0 && m.balance <= 1.0 && m.pressure <= 1.0) return;
      if (off++ > 0) return;
      first_off = m;
      first_off_at = GLOR.TIMEN;
      first_off_flow = gar_massflowlinkflowrates(1);
    };
    register_model_blocks(b);
    const int status = run_end_status(sol.run);
    EXPECT_EQ(status, -1) << tail_of(printed());
    EXPECT_EQ(off, 0) << "steps accepted off the law; the first at " << first_off_at << " s, the fan's flow "
                      << first_off_flow << " kg/s: laws missed by " << first_off.law << " x 1E-6, balances by "
                      << first_off.balance << " x 1E-6, a plenum " << first_off.pressure << " heads from the room";
    if (status != -1) return;
    EXPECT_EQ(GLOR.TIMEO, end);
    const std::vector<double> own = own_flows(last, head);
    for (std::int32_t l = 1; l <= 8; ++l)
      EXPECT_NEAR(gar_massflowlinkflowrates(l), own[static_cast<std::size_t>(l - 1)],
                  1.0e-6 * own[static_cast<std::size_t>(l - 1)])
          << "link " << l;
    for (std::int32_t c = 0; c < 3; ++c) {
      const ChannelHeat q = channel_heat(c);
      EXPECT_NEAR(q.carried, q.given, 1.0e-3 * q.given) << "channel " << c + 1;
      EXPECT_GT(gar_fluidnodetemps(kChannels[c]), kRoom + 0.5) << "channel " << c + 1;
    }
  }
};

// The implicit solutions to 12,000 s in steps of 10 s (1,200 steps, 2,400
// under FLTMTS's two sub-steps), at fan heads of 5 and 3 Pa.
TEST_F(FanBox, AFanBoxHeldAtItsSteadyStateFor12000SecondsAcceptsNoStepOffItsLaw) {
  for (const double head : {5.0, 3.0}) {
    run_and_check(kSinglePhase[0], head, 12000.0, 10.0);
    run_and_check(kSinglePhase[1], head, 12000.0, 10.0);
  }
}

// The explicit solution, whose steps the air's transit of a channel keeps
// to some 20 ms (RLCOUR 0.5): 20 minutes, some 60,000 steps, the boards'
// heat long since steady (their time constant is some 100 s).
TEST_F(FanBox, AFanBoxHeldAtItsSteadyStateFor20MinutesUnderTheExplicitSolutionAcceptsNoStepOffItsLaw) {
  for (const double head : {5.0, 3.0}) run_and_check(kSinglePhase[2], head, 1200.0, 10.0);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
