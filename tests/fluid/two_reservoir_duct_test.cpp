// Links that start at rest under FLTNTS, FLTMTS and FLTNTF: the pumped
// two-reservoir duct of tests/fluid/two_reservoir_duct.hpp, a ring of wide
// water pipes driven by a head of a few millipascals, and the still duct
// that its cold wall cools, also at a MINDP of 1e-12, below what its
// pressures resolve (its streams meet at a link whose drop no pressure of
// 1 bar can show). With MINDP 1e-6 every link starts in the
// low-pressure-drop state; a link whose drop is above MINDP must carry its
// law's flow from the first step on (against the closed forms below, never
// against a run), and every step must leave each node's mass balanced,
// also in the steps where links cross between the two states. The still
// duct's vapour must balance over the run, booked from the model's arrays
// (VapourLedger): the links' air meets at its middle from both ends, so that
// half its nodes are fed against their numbers.
#include "tests/fluid/two_reservoir_duct.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fluid/fgenfi.hpp"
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
    b += 1.0 / (2.0 * kRingFittingLoss * rho * kRingArea * kRingArea);                       // the link leaving node k
  }
  return 2.0 * kRingHead / (a + std::sqrt(a * a + 4.0 * b * kRingHead));
}

// ---- the still duct's vapour ----

// The vapour of the still duct over a run, booked from what the model's
// arrays show at its blocks, never from the solution's own lists: per
// accepted step of length dt,
//   carried in   dt x the inflow of the two end links x the reservoir's
//                vapour mass fraction w = x / (1 + x) (kg vapour per kg of
//                humid air; x is per kg of dry air),
//   carried out  dt x an end link's outflow x its duct node's fraction,
//   condensed    dt x the condensation rates the step's vapour balance
//                removed,
//   stored       each duct node's mass (its density at the step's pressure
//                and its start temperature and humidity, times its volume)
//                times the change of its fraction,
// the fractions as the balance takes them: the mean of the step's start and
// end in FLTNTS and FLTMTS, the start in FLTNTF. The condensation rates
// follow the wall's law, GL / (P cp) (pv - ps(wall)) for a wall below the
// air's dew point (vapour pressure pv = P x / (x + 0.6221)): the humidity
// passes relax a node's rate towards it by DAMPM^2 per pass (the first pass
// of a step uses the rate the step started with, which its hydraulic passes
// show as minus the node's mass source: the duct has no source of its own).
// Vapour is conserved when carried in - carried out - condensed - stored
// vanishes. This is the booking the vapour balance itself makes: each node's
// mass held through the step at its start density, as the quasi-steady
// hydraulic balance keeps it. The vapour the nodes hold at each step's own
// density is not booked: the hydraulic balance takes no air into a node
// whose density its cooling raises (docs/running.md), so that vapour grows
// by more than the links carry in.
class VapourLedger {
 public:
  VapourLedger(bool implicit, double wall_g) : implicit_(implicit), wall_g_(wall_g) {}
  double carried_in = 0.0, carried_out = 0.0, condensed = 0.0, stored = 0.0;

  // A hydraulic pass: the condensation rates the step starts with.
  void fluid_pass() {
    rate_.assign(kSlots, 0.0);
    for (std::int32_t k = kFirst; k <= kLast; ++k) rate_[slot(k)] = -gar_fluidnodemassflowsources(k);
    first_humid_pass_ = true;
  }
  // A humidity pass: the first notes the step's masses and start fractions;
  // each later one the rates the pass before left.
  void humid_pass() {
    if (first_humid_pass_) {
      first_humid_pass_ = false;
      mass_.assign(kSlots, 0.0);
      w0_.assign(kSlots, 0.0);
      for (std::int32_t k = kFirst; k <= kLast; ++k) {
        const double x = gar_fluidnodespechumidities(k);
        mass_[slot(k)] = density(k) * gar_fluidnodevolumes(k);
        w0_[slot(k)] = x / (1.0 + x);
      }
      return;
    }
    const double relax = GLOR.DAMPM * GLOR.DAMPM;
    for (std::int32_t k = kFirst; k <= kLast; ++k)
      rate_[slot(k)] = rate_[slot(k)] * (1.0 - relax) + wall_rate(k) * relax;
  }
  // An accepted step.
  void step() {
    const double dt = GLOR.DTIMEU;
    const auto w = [](std::int32_t k) {
      const double x = gar_fluidnodespechumidities(k);
      return x / (1.0 + x);
    };
    const auto taken = [&](std::int32_t k) {
      const double start = k >= kFirst && k <= kLast ? w0_[slot(k)] : w(k);  // a reservoir keeps its air
      return implicit_ ? 0.5 * (start + w(k)) : start;
    };
    const double first = gar_massflowlinkflowrates(1), last = gar_massflowlinkflowrates(kOpenDuctLinks);
    const std::int32_t inlet = open_duct_position(kOpenDuctInlet), outlet = open_duct_position(kOpenDuctOutlet);
    carried_in += dt * (std::fmax(first, 0.0) * taken(inlet) + std::fmax(-last, 0.0) * taken(outlet));
    carried_out += dt * (std::fmax(-first, 0.0) * taken(kFirst) + std::fmax(last, 0.0) * taken(kLast));
    for (std::int32_t k = kFirst; k <= kLast; ++k) {
      condensed += dt * rate_[slot(k)];
      stored += mass_[slot(k)] * (w(k) - w0_[slot(k)]);
    }
  }

 private:
  static constexpr std::int32_t kAirw = 4, kWater = 2;
  static constexpr std::int32_t kFirst = 2, kLast = kFirst + kOpenDuctNodes - 1;  // the duct nodes' positions
  static constexpr std::size_t kSlots = kOpenDuctNodes;
  static std::size_t slot(std::int32_t k) { return static_cast<std::size_t>(k - kFirst); }
  static double density(std::int32_t k) {
    return XRHO(gar_fluidnodepressures(k), gar_fluidnodetemps(k), gar_fluidnodespechumidities(k), kAirw,
                FLAGS.NumThermalNodes + k);
  }
  // The rate the wall (thermal node 1) takes from node k by its law.
  double wall_rate(std::int32_t k) const {
    const std::int32_t number = gar_fluidnodenums(k);
    if (number < kOpenDuctFirstWalled || number >= kOpenDuctFirstWalled + kOpenDuctWalledNodes) return 0.0;
    const double p = gar_fluidnodepressures(k), t = gar_fluidnodetemps(k), x = gar_fluidnodespechumidities(k);
    const double pv = p * x / (x + 0.6221);  // PABS 0
    const double ps = XPRESS(gar_thermalnodetemps(1), kWater, FLAGS.NumThermalNodes + k);
    if (!(pv > ps)) return 0.0;
    return wall_g_ / (p * XCP(p, t, x, kAirw, FLAGS.NumThermalNodes + k)) * (pv - ps);
  }

  bool implicit_;
  double wall_g_;
  bool first_humid_pass_ = true;
  std::vector<double> rate_, mass_, w0_;
};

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
// Also the flows and hydraulic passes of the first step, and, where a ledger
// is given, the still duct's vapour.
class StepRecord {
 public:
  void install() {
    ModelBlocks b;
    b.V10001 = [this] {
      const auto soltyp = gcc_getsoltyp();  // the tag's text outlives its view
      const std::string_view tag = text_trimmed(soltyp.view());
      if (vapour != nullptr && tag == "HUMID") vapour->humid_pass();
      if (tag != "FLUID") return;
      if (vapour != nullptr) vapour->fluid_pass();
      sources_.assign(static_cast<std::size_t>(FLAGS.NumFluidNodes) + 1, 0.0);
      for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
        sources_[static_cast<std::size_t>(k)] = gar_fluidnodemassflowsources(k);
    };
    b.V20001 = [this] {
      note_step();
      if (vapour != nullptr) vapour->step();
    };
    register_model_blocks(b);
  }
  VapourLedger* vapour = nullptr;  // books the still duct's vapour where set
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
      const double rounding =
          std::fabs(m) / std::fmax(drop, GLOR.MINDP) * 4.0 * DBL_EPSILON * (std::fabs(pf) + std::fabs(ps));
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
    // The still duct whose vapour is booked (VapourLedger), or none.
    const TwoReservoirDuctSetup* vapour = nullptr;
  };
  TwoReservoirDuctSetup pumped;
  pumped.wall_letter = 'X';
  TwoReservoirDuctSetup still;
  still.head = 0.0;
  TwoReservoirDuctSetup still_fine = still;  // MINDP below what its pressures resolve
  still_fine.mindp = 1.0e-12;
  // Run on until its cooling flows have decayed to some 1e-8 kg/s, where the
  // drops their laws ask are below what pressures of 1 bar resolve.
  TwoReservoirDuctSetup still_fine_long = still_fine;
  still_fine_long.timend = 300.0;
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
       },
       [] { return ring_law_flow(); }, kRingHead / kRingNodes,
       [] {
         const double m = gar_massflowlinkflowrates(1);
         const double mu =
             XVISC(gar_fluidnodepressures(1), gar_fluidnodetemps(1), 0.0, kWater, FLAGS.NumThermalNodes + 1);
         EXPECT_LT(m * kRingDiameter / (kRingArea * mu), 2000.0);  // laminar indeed
       }},
      {"the still duct its wall cools",
       [&] {
         load_fluid(two_reservoir_duct_description(still));
         two_reservoir_duct_controls(still);
       },
       {},
       0.0,
       still_air,
       &still},
      {"the still duct its wall cools, at MINDP 1e-12",
       [&] {
         load_fluid(two_reservoir_duct_description(still_fine));
         two_reservoir_duct_controls(still_fine);
       },
       {},
       0.0,
       still_air,
       &still_fine},
      {"the still duct its wall cools, at MINDP 1e-12, for 300 s",
       [&] {
         load_fluid(two_reservoir_duct_description(still_fine_long));
         two_reservoir_duct_controls(still_fine_long);
       },
       {},
       0.0,
       [] { EXPECT_EQ(GLOR.TIMEN, 300.0); },
       &still_fine_long},
  };
  for (const Row& row : rows) {
    for (const NamedSolution& s : kSinglePhase) {
      SCOPED_TRACE(std::string(row.name) + " under " + s.name);
      reset_model();
      row.load();
      const double law = row.law ? row.law() : 0.0;
      StepRecord record;
      record.install();
      std::optional<VapourLedger> ledger;
      if (row.vapour != nullptr) {
        ledger.emplace(std::string_view(s.name) != "FLTNTF", row.vapour->wall_g);  // implicit or explicit
        record.vapour = &*ledger;
      }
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
      if (ledger) {
        // Vapour is conserved, whatever the air's balances leave (the
        // links carry vapour, not air), to 1e-9 of the vapour the links
        // carry in over the run: the smallest term of the balance (the
        // duct's own vapour condenses too, fifty times as much), and far
        // above the rounding of the sums (some 1e-13 of it: each step's
        // stored change is a difference of products as large as a node's
        // vapour, some 1e-4 kg, against 1e-5 kg carried in over the run).
        const VapourLedger& v = *ledger;
        const double balance = v.carried_in - v.carried_out - v.condensed - v.stored;
        EXPECT_GT(v.carried_in, 0.0);
        EXPECT_LE(std::fabs(balance), 1.0e-9 * v.carried_in)
            << "in " << v.carried_in << ", out " << v.carried_out << ", condensed " << v.condensed << ", stored "
            << v.stored << ": " << balance / v.carried_in << " of the vapour carried in";
      }
    }
  }
}

// The two-phase solution starts the ring's links from rest as the
// single-phase solutions do: with QTRSOL "YES" (no inertia) every link must
// carry the ring's law flow (ring_law_flow) from the first step on, to what
// its passes settle (RELXMA) and the water's densities at the pressures the
// law gives (parts in 1e9 of the flow).
TEST_F(LinksFromRest, FgenfiStartsTheRingOfWidePipesFromRestOnItsLawsFlow) {
  reset_model();
  load_fluid(ring_description());
  TwoReservoirDuctSetup ring;
  ring.step = 1.0;
  ring.timend = 20.0;
  two_reservoir_duct_controls(ring);
  gar_massflowlinkpressuresources(1) = kRingHead;
  GLOR.FRLXCA = 1.0e-6;
  // FGENFI solves for the pressures themselves (some 1E5 Pa), which its
  // links' conductance (some 3,800 kg/s per Pa) turns into flows known to
  // 4 eps x 2E5 Pa x 3,800 = 7E-7 kg/s, 1.8E-6 of the flow: RELXMA above it.
  GLOR.RELXMA = 1.0e-5;
  GLOR.DTMIN = ring.step / 1024.0;
  GLOR.RLCOUR = 1.0;
  gcc_setqtrsol("YES");
  const double law = ring_law_flow();
  std::vector<double> first;
  ModelBlocks b;
  b.V20001 = [&] {
    if (!first.empty()) return;
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) first.push_back(gar_massflowlinkflowrates(l));
  };
  register_model_blocks(b);
  ASSERT_EQ(run_end_status(FGENFI), -1) << tail_of(printed());
  ASSERT_EQ(first.size(), static_cast<std::size_t>(kRingNodes));
  const double tolerance = 2.0 * GLOR.RELXMA * law;
  for (std::int32_t l = 1; l <= kRingNodes; ++l) {
    EXPECT_NEAR(first[static_cast<std::size_t>(l - 1)], law, tolerance) << "link " << l << " after the first step";
    EXPECT_NEAR(gar_massflowlinkflowrates(l), law, tolerance) << "link " << l;
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
