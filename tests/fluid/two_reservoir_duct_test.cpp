// Links that start at rest under FLTNTS, FLTMTS and FLTNTF: the pumped
// two-reservoir duct of tests/fluid/two_reservoir_duct.hpp, a ring of wide
// water pipes driven by a head of a few millipascals, and the still duct
// that its cold wall cools, also at a MINDP of 1e-12, below what its
// pressures resolve (its streams meet at a link whose drop no pressure of
// 1 bar can show). With MINDP 1e-6 every link starts in the
// low-pressure-drop state; a link whose drop is above MINDP must carry its
// law's flow from the first step on (against the closed forms below, never
// against a run), and every step must leave each node's mass balanced,
// also in the steps where links cross between the two states.
#include "tests/fluid/two_reservoir_duct.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fluid/fluid_node_rules.hpp"
#include "tests/fluid/single_phase_models.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// ---- the ring ----

// 50 water pipes 0.5 m across and 0.4 m long in a ring (node 1 of status
// "J" at 1 bar, the others "F", 20 degrees), all links at rest with the
// fitting loss GP 1000; a head of 5 mPa on the first link. Each link's law
// is laminar friction at both its ends, 16 mu L / (rho D^2 A) each (Fanning
// 16 / Re), plus m / (2 GP rho A^2); its momentum-flux terms add up to
// nothing around the ring.
constexpr std::int32_t kRingNodes = 50;
constexpr double kRingDiameter = 0.5;
constexpr double kRingLength = 0.4;
constexpr double kRingArea = 3.1415926535897931 * kRingDiameter * kRingDiameter / 4.0;
constexpr double kRingFittingLoss = 1.0e3;
constexpr double kRingHead = 0.005;
constexpr std::int32_t kWater = 2;

mdb::ModelDescription ring_description() {
  mdb::ModelDescription d = fluid_model("WRING");
  for (std::int32_t k = 1; k <= kRingNodes; ++k) {
    mdb::FluidNode n = pipe_node(k, k == 1 ? 'J' : 'F');
    n.P = 1.0e5;
    n.FD = kRingDiameter;
    n.FL = kRingLength;
    n.FLA = kRingArea;
    n.FF = 1.0e-6;  // any roughness: the flow stays laminar
    d.main.fluid_nodes.push_back(n);
  }
  for (std::int32_t k = 1; k <= kRingNodes; ++k) {
    mdb::MassFlowLink l = flow(here(k), here(k == kRingNodes ? 1 : k + 1), 0.0);
    l.GP = kRingFittingLoss;
    d.main.mass_flow_links.push_back(l);
  }
  return d;
}

// The ring's flow: the root of head = a m + b m^2, a the laminar and b the
// fitting-loss coefficients summed over the links, the water's viscosity and
// density at each node's state.
double ring_law_flow() {
  double a = 0.0, b = 0.0;
  for (std::int32_t k = 1; k <= kRingNodes; ++k) {
    const double p = gar_fluidnodepressures(k), t = gar_fluidnodetemps(k);
    const double rho = XRHO(p, t, 0.0, kWater, FLAGS.NumThermalNodes + k);
    const double mu = XVISC(p, t, 0.0, kWater, FLAGS.NumThermalNodes + k);
    a += 2.0 * 16.0 * mu * kRingLength / (rho * kRingDiameter * kRingDiameter * kRingArea);  // both ends of a node
    b += 1.0 / (2.0 * kRingFittingLoss * rho * kRingArea * kRingArea);  // the link leaving node k
  }
  return 2.0 * kRingHead / (a + std::sqrt(a * a + 4.0 * b * kRingHead));
}

// ---- what every accepted step leaves ----

// After every accepted step: the largest ratio, over the stepped fluid nodes
// (not "J" or "R"), of a node's mass imbalance (inflow - outflow over its
// links + the mass source the hydraulic solution saw, which with humid air
// is the model's less the condensate) to its allowance, the larger of
//   RELXMA x (the sum of the magnitudes of those terms), and
//   what the round-off of its own links' pressures leaves in their flows:
//   per link, its flow per unit of drop (|m| / the larger of its drop and
//   MINDP: a law link's conductance, or less) times four rounding units of
//   its two pressures' summed magnitude (each pressure is solved and stored
//   to a couple of units).
// Also the flows and hydraulic passes of the first step.
class StepRecord {
 public:
  void install() {
    ModelBlocks b;
    b.V10001 = [this] {
      if (text_trimmed(gcc_getsoltyp().view()) != "FLUID") return;
      sources_.assign(static_cast<std::size_t>(FLAGS.NumFluidNodes) + 1, 0.0);
      for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
        sources_[static_cast<std::size_t>(k)] = gar_fluidnodemassflowsources(k);
    };
    b.V20001 = [this] { note_step(); };
    register_model_blocks(b);
  }
  double worst = 0.0;
  std::int32_t worst_node = 0;
  double worst_time = 0.0;
  std::vector<double> first_flows;
  std::int32_t first_passes = 0;
  std::int32_t steps = 0;

 private:
  void note_step() {
    ++steps;
    const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
    if (steps == 1) {
      first_passes = GLOI.SUMFLL;
      for (std::int32_t l = 1; l <= nl; ++l) first_flows.push_back(gar_massflowlinkflowrates(l));
    }
    std::vector<double> net(static_cast<std::size_t>(nf) + 1, 0.0), terms(net), floor(net);
    for (std::int32_t l = 1; l <= nl; ++l) {
      const std::int32_t f = gar_massflowlinkcondnodepairs(2 * l - 1), s = gar_massflowlinkcondnodepairs(2 * l);
      const double m = gar_massflowlinkflowrates(l), pf = gar_fluidnodepressures(f), ps = gar_fluidnodepressures(s);
      const double drop = std::fabs(pf - ps + gar_massflowlinkpressuresources(l));
      const double rounding = std::fabs(m) / std::fmax(drop, GLOR.MINDP) * 4.0 * DBL_EPSILON * (std::fabs(pf) + std::fabs(ps));
      for (const std::int32_t k : {f, s}) {
        terms[static_cast<std::size_t>(k)] += std::fabs(m);
        floor[static_cast<std::size_t>(k)] += rounding;
      }
      net[static_cast<std::size_t>(f)] -= m;
      net[static_cast<std::size_t>(s)] += m;
    }
    for (std::int32_t k = 1; k <= nf; ++k) {
      if (fixed_pressure(k)) continue;
      const auto i = static_cast<std::size_t>(k);
      const double source = i < sources_.size() ? sources_[i] : gar_fluidnodemassflowsources(k);
      const double allowance = std::fmax(GLOR.RELXMA * (terms[i] + std::fabs(source)), floor[i]);
      const double ratio = std::fabs(net[i] + source) / allowance;
      if (!(ratio <= worst)) {
        worst = ratio;
        worst_node = k;
        worst_time = GLOR.TIMEN;
      }
    }
  }
  std::vector<double> sources_;
};

class LinksFromRest : public FluidFixture {};

TEST_F(LinksFromRest, LinksTakeTheirLawsFlowFromTheFirstStepAndEveryStepBalances) {
  struct Row {
    const char* name;
    std::function<void()> load;   // loads the model and sets its controls
    std::function<double()> law;  // the closed form every link's flow meets (0: none)
    double drop;                  // each link's drop at that flow (Pa)
    // Further checks of the run's end.
    std::function<void()> check;
  };
  TwoReservoirDuctSetup pumped;
  pumped.wall_letter = 'X';
  TwoReservoirDuctSetup still;
  still.head = 0.0;
  TwoReservoirDuctSetup still_fine = still;  // MINDP below what its pressures resolve
  still_fine.mindp = 1.0e-12;
  // The wall takes vapour from the middle four nodes, whose air the duct
  // draws in from both reservoirs; the nodes outside the wall carry the
  // reservoirs' air unchanged, as far as their balances allow (a relative
  // imbalance e changes their humidity ratio by e).
  const auto still_air = [] {
    EXPECT_GT(gar_massflowlinkflowrates(1), 1.0e-6);
    EXPECT_LT(gar_massflowlinkflowrates(kOpenDuctLinks), -1.0e-6);
    const double x = gar_fluidnodespechumidities(1);
    EXPECT_EQ(gar_fluidnodespechumidities(open_duct_position(kOpenDuctOutlet)), x);
    for (std::int32_t n = kOpenDuctFirst; n < kOpenDuctFirst + kOpenDuctNodes; ++n) {
      const double xn = gar_fluidnodespechumidities(open_duct_position(n));
      if (n >= kOpenDuctFirstWalled && n < kOpenDuctFirstWalled + kOpenDuctWalledNodes)
        EXPECT_LT(xn, 0.9 * x) << n;
      else
        EXPECT_NEAR(xn, x, 1.0e-6 * x) << n;
    }
  };
  const Row rows[] = {
      {"the pumped duct, its wall off",
       [&] {
         load_fluid(two_reservoir_duct_description(pumped));
         two_reservoir_duct_controls(pumped);
       },
       [] { return duct_law_flow(60.0, gar_fluidnodespechumidities(1)); },
       60.0 / kOpenDuctLinks,
       {}},
      {"the ring of wide pipes driven by 5 mPa",
       [&] {
         load_fluid(ring_description());
         TwoReservoirDuctSetup ring;
         ring.step = 1.0;
         ring.timend = 20.0;
         two_reservoir_duct_controls(ring);
         gar_massflowlinkpressuresources(1) = kRingHead;
         // A drop of 1e-4 Pa between pressures of 1 bar is known to some
         // 2e-6 of itself: the flows cannot settle closer than that.
         GLOR.RELXMA = 1.0e-5;
       },
       [] { return ring_law_flow(); },
       kRingHead / kRingNodes,
       [] {
         const double m = gar_massflowlinkflowrates(1);
         const double mu = XVISC(gar_fluidnodepressures(1), gar_fluidnodetemps(1), 0.0, kWater, FLAGS.NumThermalNodes + 1);
         EXPECT_LT(m * kRingDiameter / (kRingArea * mu), 2000.0);  // laminar indeed
       }},
      {"the still duct its wall cools",
       [&] {
         load_fluid(two_reservoir_duct_description(still));
         two_reservoir_duct_controls(still);
       },
       {},
       0.0,
       still_air},
      {"the still duct its wall cools, at MINDP 1e-12",
       [&] {
         load_fluid(two_reservoir_duct_description(still_fine));
         two_reservoir_duct_controls(still_fine);
       },
       {},
       0.0,
       still_air},
  };
  for (const Row& row : rows) {
    for (const NamedSolution& s : kSinglePhase) {
      SCOPED_TRACE(std::string(row.name) + " under " + s.name);
      reset_model();
      row.load();
      const double law = row.law ? row.law() : 0.0;
      StepRecord record;
      record.install();
      const int status = run_end_status(s.run);
      EXPECT_EQ(status, -1) << tail_of(printed());
      if (status != -1 || record.steps < 1) continue;
      EXPECT_LE(record.worst, 1.0) << "node " << record.worst_node << " at " << record.worst_time;
      if (law > 0.0) {
        // From the first step on, within that step's passes, and as close
        // as the passes stop (RELXMA) plus what the link's two pressures
        // resolve of its drop (four rounding units of their summed
        // magnitude).
        EXPECT_LT(record.first_passes, GLOI.NLOOPH);
        const double resolution = 4.0 * DBL_EPSILON * 2.0 * std::fabs(gar_fluidnodepressures(1)) / row.drop;
        const double tolerance = (GLOR.RELXMA + resolution) * law;
        for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
          EXPECT_NEAR(record.first_flows[static_cast<std::size_t>(l - 1)], law, tolerance) << "link " << l;
          EXPECT_NEAR(gar_massflowlinkflowrates(l), law, tolerance) << "link " << l;
        }
      }
      if (row.check) row.check();
    }
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
