// FGENFI's steady flows against its link law as docs/model-kit.md writes it
// ("The two-phase solution's link law"), on a splitter and a merger with a
// bore change at every link: an "R" source 1 (a "J" source, with no inflow,
// pays its outflow's kinetic energy out of its own enthalpy and has no
// steady state), a splitter 2, two branches 3 and 4 of different bores and
// heights, a merger 5 and a "J" sink 6, and a pump on the source's link
// whose head falls with its flow. The law is written out here from the
// document, each node's density and viscosity taken from the fluid
// property routines (XRHO, XVISC) at the pressure, temperature and quality
// the run leaves the node in, and each end's Fanning factor from the
// friction law of friction_law.hpp. For every link the flow the law gives
// at the converged pressures is found by bisection and must be the flow
// FGENFI left, to 1E-8 of the largest flow: at a steady state the law's
// inertia and storage terms vanish, so the law is the whole of what the
// iteration has to meet. At a junction the law takes the feeding link's
// flow with the sign it has as that link is written: the junctions are fed
// both by links written into them and by links written out of them.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "fluid/fgenfi.hpp"
#include "fluid/fluid_node_rules.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "tests/fluid/fluid_fixture.hpp"
#include "tests/fluid/friction_law.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

constexpr double kPi = 3.1415926535897931;

// The networks: the splitter (2) and the merger (5) ordinary nodes or
// junctions ("Q"), their feeding links written into them or out of them;
// water or dry air; quasi-steady links (QTRSOL "YES") or links with inertia
// ("NO").
struct Network {
  const char* name;
  bool air;
  bool junctions;
  bool written_out;  // links 1 as 2 -> 1, 4 as 5 -> 3 (else 1 -> 2, 3 -> 5)
  bool inertia;
  double across;     // P(1) - P(6) (Pa)
  double head;       // the pump's head at rest, from node 1 towards node 2 (Pa)
  double head_rate;  // its derivative with respect to the volumetric flow (Pa s/m3)
};

void PrintTo(const Network& n, std::ostream* os) { *os << n.name; }

std::string network_name(const ::testing::TestParamInfo<Network>& info) {
  std::string s = info.param.name;
  for (char& ch : s)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
}

// Node k's diameter, length and height (m): bores of 8, 10, 6, 4, 12 and 8
// mm, so that every link joins two bores.
struct Piece {
  double d, l, z;
};
constexpr Piece kPieces[6] = {{0.008, 0.5, 0.0},  {0.010, 0.3, 0.0},  {0.006, 0.8, 0.15},
                              {0.004, 0.5, -0.1}, {0.012, 0.3, 0.05}, {0.008, 0.5, 0.1}};

// The description: nodes 1..6 at 2 bar and 20 degrees C, drawn tube, links
// 1 -> 2, 2 -> 3, 2 -> 4, 3 -> 5, 5 -> 4 (written against its flow, which
// is then negative) and 5 -> 6, each with a fitting of its own.
mdb::ModelDescription network(const Network& n) {
  mdb::ModelDescription d = fluid_model("SPLITMERGE");
  for (std::int32_t k = 1; k <= 6; ++k) {
    mdb::FluidNode f = pipe_node(k, k == 1 ? 'R' : k == 6 ? 'J' : 'F');
    if (n.junctions && (k == 2 || k == 5)) f.status = 'Q';
    const Piece& p = kPieces[k - 1];
    f.FD = p.d;
    f.FL = p.l;
    f.FLA = kPi * p.d * p.d / 4.0;
    f.FZ = p.z;
    f.FF = 1.5e-6;
    if (n.air) {
      f.FT = "AIR";
      f.FRG = "VAP";
      f.VQ = 1.0;
    }
    d.main.fluid_nodes.push_back(f);
  }
  const double gp[] = {0.5, 2.0, 1.0, 1.0e12, 4.0, 0.8};
  std::int32_t pairs[][2] = {{1, 2}, {2, 3}, {2, 4}, {3, 5}, {5, 4}, {5, 6}};
  if (n.written_out) {
    pairs[0][0] = 2;
    pairs[0][1] = 1;
    pairs[3][0] = 5;
    pairs[3][1] = 3;
  }
  for (std::size_t l = 0; l < 6; ++l) {
    d.main.mass_flow_links.push_back(flow(here(pairs[l][0]), here(pairs[l][1]), 0.0));
    d.main.mass_flow_links.back().GP = gp[l];
  }
  return d;
}

std::int32_t first_node(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * l - 1); }
std::int32_t second_node(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * l); }
char status(std::int32_t k) { return gar_fluidnodestatuses(k)[0]; }

// A link end as the law reads it: the node's geometry and height, and the
// fluid's density and viscosity at the node's state.
struct End {
  double area, diameter, length, roughness, z, rho, mu;
};
End end_of(std::int32_t k) {
  const double p = gar_fluidnodepressures(k), t = gar_fluidnodetemps(k), x = gar_fluidnodevapourqualities(k);
  const std::int32_t type = fluid_type_of(k), node = FLAGS.NumThermalNodes + k;
  return {gar_fluidnodeflowareas(k), gar_fluidnodehydraulicdiameters(k),
          gar_fluidnodelengths(k),   gar_fluidnodewallroughnesses(k),
          gar_fluidnodecoordsz(k),   XRHO(p, t, x, type, node),
          XVISC(p, t, x, type, node)};
}

// The pump's head H at flow m of link 1, as the first-variables block sets
// it: its head at rest, signed as the link is written, plus its derivative
// times the volumetric flow at the density of its inlet (node 1, a
// reservoir).
double pump_head(const Network& n, double m) {
  return (n.written_out ? -n.head : n.head) + n.head_rate * m / end_of(1).rho;
}

// The momentum-flux numerator X of link l's "Q" end k at flow m (the
// networks have no "S" node and no link between two junctions): where the
// flow arrives at the junction, the node's source (its inflow part) plus
// m; where it leaves, the source plus the flow, as its link is written, of
// the junction's first other link (in link order) when that link feeds the
// junction, else the source alone.
double junction_numerator(std::int32_t l, std::int32_t k, double m) {
  const double source = std::fmax(gar_fluidnodemassflowsources(k), 0.0);
  const bool leaves = (m >= 0.0) == (k == first_node(l));
  if (!leaves) return source + m;
  for (std::int32_t o = 1; o <= FLAGS.NumMassFlowLinks; ++o) {
    if (o == l || (first_node(o) != k && second_node(o) != k)) continue;
    const double q = gar_massflowlinkflowrates(o);
    const bool feeds = (q > 0.0 && second_node(o) == k) || (!(q > 0.0) && first_node(o) == k);
    return source + (feeds ? q : 0.0);
  }
  return source;
}

// Which momentum lines a law takes: FGENFI's; none; or, between ordinary
// nodes, the single-phase solutions' (the upstream density for the area
// change, each end's own density for its flux).
enum class Momentum { kTwoPhase, kNone, kSinglePhase };

// P(f) - P(s) that FGENFI's law asks of link l at flow m at a steady state:
//   [Ff L(f)/(rho(f) D(f) A(f)^2) + Fs L(s)/(rho(s) D(s) A(s)^2)
//      + 1/(2 GP rho_u A_u^2)] m |m|
//   + 2 m (g(s) - g(f)) / rho_m - (1/A(s)^2 - 1/A(f)^2) m^2 / (2 rho_m)
//   + (m / rho_m)^2 (rho(f)/A(f)^2 - rho(s)/A(s)^2)
//   - GRAVZ (rho(f) (z(f) - z_i) - rho(s) (z(s) - z_i)) - H,
// g = m/A^2 at an ordinary end, X/A^2 at a "Q" end; rho_m = (rho(s) L(f) +
// rho(f) L(s)) / (L(f) + L(s)) and z_i = (z(s) L(f) + z(f) L(s)) / (L(f) +
// L(s)); u the upstream end; F the Fanning factor of each end at its
// Reynolds number |m| D / (A mu).
double law_drop(const Network& n, std::int32_t l, double m, Momentum momentum = Momentum::kTwoPhase) {
  const std::int32_t kf = first_node(l), ks = second_node(l);
  const End f = end_of(kf), s = end_of(ks);
  const End& u = m >= 0.0 ? f : s;
  const double a = std::fabs(m);
  const auto friction = [a](const End& e) {
    const double re = a * e.diameter / (e.area * e.mu);
    return fanning_factor(re, e.roughness, e.diameter) * e.length / (e.rho * e.diameter * e.area * e.area);
  };
  const double fitting = 1.0 / (2.0 * gar_massflowlinkfittinglosses(l) * u.rho * u.area * u.area);
  const double rho_m = (s.rho * f.length + f.rho * s.length) / (f.length + s.length);
  const double z_i = (s.z * f.length + f.z * s.length) / (f.length + s.length);
  const double inv_f = 1.0 / (f.area * f.area), inv_s = 1.0 / (s.area * s.area);
  double flux = 0.0;
  if (momentum == Momentum::kTwoPhase) {
    const double g_f = (status(kf) == 'Q' ? junction_numerator(l, kf, m) : m) * inv_f;
    const double g_s = (status(ks) == 'Q' ? junction_numerator(l, ks, m) : m) * inv_s;
    const double v = m / rho_m;
    flux = 2.0 * m * (g_s - g_f) / rho_m - (inv_s - inv_f) * m * m / (2.0 * rho_m) +
           v * v * (f.rho * inv_f - s.rho * inv_s);
  } else if (momentum == Momentum::kSinglePhase) {
    flux = m * m * ((inv_f - inv_s) / (2.0 * u.rho) + inv_s / s.rho - inv_f / f.rho);
  }
  const double gravity = GLOR.GRAVZ * (f.rho * (f.z - z_i) - s.rho * (s.z - z_i));
  const double head = l == 1 ? pump_head(n, m) : 0.0;
  return (friction(f) + friction(s) + fitting) * m * a + flux - gravity - head;
}

// The flow at which link l's law asks `drop`, by bisection from a bracket
// opened around `near` and widened until the law crosses the drop (`found`
// false where none does).
struct LawFlow {
  double flow = 0.0;
  bool found = false;
};
LawFlow law_flow(const Network& n, std::int32_t l, double drop, double near, double scale,
                 Momentum momentum = Momentum::kTwoPhase) {
  const auto r = [&](double m) { return law_drop(n, l, m, momentum) - drop; };
  double width = 1.0e-12 * scale;
  double lo = near - width, hi = near + width;
  for (int k = 0; k < 200 && r(lo) * r(hi) > 0.0; ++k) {
    width *= 2.0;
    lo = near - width;
    hi = near + width;
  }
  if (!(r(lo) * r(hi) <= 0.0)) return {};
  const bool rising = r(hi) > r(lo);
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    if (mid == lo || mid == hi) break;
    ((r(mid) < 0.0) == rising ? lo : hi) = mid;
  }
  return {0.5 * (lo + hi), true};
}

// Steps of 5 s to 200 s, by which the network has settled (a run to 2,000
// s leaves the same flows), at tolerances well below the test's 1E-8
// (RELXMA 1E-12, FRLXCA 1E-10 K), MINDP 1E-9 Pa: every link on its law.
void steady_controls(const Network& n) {
  GLOR.TIMEO = 0.0;
  GLOR.TIMEND = 200.0;
  GLOR.OUTINT = 200.0;
  GLOR.DTIMEI = 5.0;
  GLOR.DTMIN = 5.0 / 1024.0;
  GLOR.DTMAX = 5.0;
  GLOI.NLOOP = 200;
  GLOI.NLOOPT = 0;
  GLOI.NLOOPH = 0;
  GLOR.RELXCA = 1.0e-9;
  GLOR.FRLXCA = 1.0e-10;
  GLOR.RELXMA = 1.0e-12;
  GLOR.RLCOUR = 1.0;
  GLOR.MINDP = 1.0e-9;
  GLOR.MINFLO = 1.0e-15;
  GLOR.GRAVZ = 9.81;
  GLOR.DAMPT = 1.0;
  GLOR.PABS = 0.0;
  GLOR.TABS = 273.15;
  GLOR.STEFAN = 5.6704e-8;
  gcc_setqtrsol(n.inertia ? "NO" : "YES");
}

// Water 2 kPa across with a pump of 3 kPa at rest (some 25 g/s from the
// source, Re 830 to 3,900 at the links' ends: laminar and on the friction
// law's line to turbulent flow); air 200 Pa across with 300 Pa (some 0.5
// g/s, Re 960 to 4,450: turbulent besides).
const Network kNetworks[] = {
    {"water", false, false, false, false, 2000.0, 3000.0, -1.0e8},
    {"water with inertia", false, false, false, true, 2000.0, 3000.0, -1.0e8},
    {"water through junctions", false, true, false, false, 2000.0, 3000.0, -1.0e8},
    {"water through junctions fed by links written out of them", false, true, true, false, 2000.0, 3000.0, -1.0e8},
    {"air", true, false, false, false, 200.0, 300.0, -1.0e6},
    {"air through junctions", true, true, false, false, 200.0, 300.0, -1.0e6},
};

class FgenfiLinkLaw : public FluidFixture, public ::testing::WithParamInterface<Network> {};

// Every link's flow is the flow its law gives the drop FGENFI left across
// it, to 1E-8 of the largest flow. That the check can tell: without the
// momentum lines the law's flows move by more than 1E-3 of the largest on
// every link, and in the air network (whose densities differ along its
// links) the single-phase solutions' momentum lines would move them by
// more than 1E-6. The state is steady: every free node's flows balance, to
// 1E-10 of the largest flow.
TEST_P(FgenfiLinkLaw, EveryLinksSteadyFlowIsTheFlowItsWrittenLawGivesItsDrop) {
  const Network& n = GetParam();
  load_fluid(network(n));
  ASSERT_EQ(FLAGS.NumMassFlowLinks, 6);
  gar_fluidnodepressures(1) += n.across / 2.0;
  gar_fluidnodepressures(6) -= n.across / 2.0;
  ModelBlocks b;
  b.V10001 = [&n] {
    gar_massflowlinkpressuresources(1) = pump_head(n, gar_massflowlinkflowrates(1));
    gar_massflowlinkpsourcederivs(1) = n.head_rate;
  };
  register_model_blocks(b);
  steady_controls(n);
  ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
  EXPECT_EQ(printed().find("Non-convergence"), std::string::npos) << printed();

  double largest = 0.0;
  for (std::int32_t l = 1; l <= 6; ++l) largest = std::fmax(largest, std::fabs(gar_massflowlinkflowrates(l)));
  ASSERT_GT(largest, 0.0);
  for (std::int32_t k = 2; k <= 5; ++k) {
    double inflow = 0.0;
    for (std::int32_t l = 1; l <= 6; ++l) {
      if (second_node(l) == k) inflow += gar_massflowlinkflowrates(l);
      if (first_node(l) == k) inflow -= gar_massflowlinkflowrates(l);
    }
    EXPECT_NEAR(inflow, 0.0, 1.0e-10 * largest) << "node " << k;
  }
  for (std::int32_t l = 1; l <= 6; ++l) {
    SCOPED_TRACE("link " + std::to_string(l) + ", " + std::to_string(first_node(l)) + " -> " +
                 std::to_string(second_node(l)));
    const double m = gar_massflowlinkflowrates(l);
    ASSERT_GT(std::fabs(m), 0.1 * largest);
    const double drop = gar_fluidnodepressures(first_node(l)) - gar_fluidnodepressures(second_node(l));
    const LawFlow law = law_flow(n, l, drop, m, largest);
    ASSERT_TRUE(law.found);
    EXPECT_NEAR(law.flow, m, 1.0e-8 * largest);
    const LawFlow bare = law_flow(n, l, drop, m, largest, Momentum::kNone);
    ASSERT_TRUE(bare.found);
    EXPECT_GT(std::fabs(bare.flow - m), 1.0e-3 * largest);
    if (n.air && !n.junctions) {
      const LawFlow single = law_flow(n, l, drop, m, largest, Momentum::kSinglePhase);
      ASSERT_TRUE(single.found);
      EXPECT_GT(std::fabs(single.flow - m), 1.0e-6 * largest);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SplitterAndMerger, FgenfiLinkLaw, ::testing::ValuesIn(kNetworks), network_name);

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
