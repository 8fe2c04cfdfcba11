// The solutions' private copies of the compact thermal store and of the fluid
// store against the sums taken over the stores themselves, and the model's
// changes to conductor values,
// conductor activity and node status as the forward-backward and explicit
// solutions see them through it.
#include "thermal/entry_copy.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/text.hpp"
#include "store/pcs_fluid.hpp"
#include "store/pcs_view.hpp"
#include "tests/thermal/methods_models.hpp"
#include "tests/thermal/solution_table.hpp"
#include "tests/thermal/thermal_fixture.hpp"
#include "thermal/kept_state.hpp"
#include "thermal/method_sums.hpp"
#include "thermal/node_services.hpp"
#include "thermal/slcrnc.hpp"
#include "thermal/slfrwd.hpp"
#include "thermal/slfwbk.hpp"
#include "thermal/slgear.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class EntryCopySums : public ThermalFixture {
 protected:
  // The seven-node network with two fluid nodes joined by a mass-flow link
  // (linear, radiative and fluidic conductors to thermal nodes, fluidic ones
  // in both directions) and node 8 copying node 1 (their conductor joins the
  // group to itself; node 8's conductor to fluid node 101 names node 1).
  void build_network() {
    TestModel m = seven_node_network();
    TestSubmodel& s = m.submodels[0];
    s.fluid_nodes = {100, 101};
    s.mass_flow_links = {{100, 101}};
    s.linear.push_back(test_conductor(1, 100, 0.25));
    s.nodes.push_back(method_node(8, 20.0, 40.0));
    s.linear.push_back(test_conductor(1, 8, 9.0));
    m.node_copies = {{{1, 1}, {{1, 8}}}};
    s.radiative.push_back(test_conductor(5, 100, 0.35));
    s.linear.push_back(test_conductor(8, 101, 0.6));
    s.linear.push_back(test_conductor(4, 101, 1.1));
    s.radiative.push_back(test_conductor(6, 101, 0.45));
    s.fluidic.push_back(test_conductor(100, 2, 0.7));  // into node 2: no heat into fluid node 100
    s.fluidic.push_back(test_conductor(3, 101, 0.8));  // into fluid node 101
    build(m);
    GLOR.STEFAN = 5.6704e-8;  // of SDGSUM
    GLOR.TABS = 273.15;
    gar_fluidnodetemps(1) = 12.5;
    gar_fluidnodetemps(2) = -4.0;
    const auto size = [](std::int32_t n) { return static_cast<std::size_t>(std::max(n, 1)); };
    d_.assign(size(FLAGS.NumThermalNodes), 0);
    db_.assign(size(FLAGS.NumThermalNodes), 0);
    lin_.assign(size(FLAGS.NumLinearConds), 0);
    rad_.assign(size(FLAGS.NumRadiativeConds), 0);
    flu_.assign(size(FLAGS.NumFluidicConds), 0);
  }

  SumMasks masks() {
    SumMasks m;
    m.fluidic = Vec<std::int32_t>(flu_.data(), static_cast<std::int64_t>(flu_.size()));
    m.linear = Vec<std::int32_t>(lin_.data(), static_cast<std::int64_t>(lin_.size()));
    m.radiative = Vec<std::int32_t>(rad_.data(), static_cast<std::int64_t>(rad_.size()));
    m.db = Vec<std::int32_t>(db_.data(), static_cast<std::int64_t>(db_.size()));
    return m;
  }

  template <class Copy>
  void rebuild(Copy& copy) {
    const SumMasks m = masks();
    SLOGST2(Vec<std::int32_t>(d_.data(), static_cast<std::int64_t>(d_.size())), m.fluidic, m.linear, m.radiative, m.db);
    copy.fold(m.linear, m.radiative, m.fluidic, m.db);
  }

  // Every thermal node's sums through the copy equal, bit for bit, those over the store.
  void expect_same_sums(const EntryCopy& copy, const std::string& label) {
    const SumMasks m = masks();
    const double stefan = 5.6704e-8, tabs = 273.15;
    const Vec<double> temps = gar_thermalnodetemps.vec();
    for (std::int32_t i = 1; i <= FLAGS.NumThermalNodes; ++i) {
      const AbsSums4 want = S1GSUM(m, i, stefan, temps, tabs);
      const AbsSums4 got = copy.abs_sums(i, temps.data(), gar_fluidnodetemps.data(), stefan, tabs);
      EXPECT_EQ(got.a, want.a) << label << " node " << i;
      EXPECT_EQ(got.b, want.b) << label << " node " << i;
      EXPECT_EQ(got.r, want.r) << label << " node " << i;
      EXPECT_EQ(got.r4, want.r4) << label << " node " << i;
      double g_want = 0.0, gt_want = 0.0, g_got = -1.0, gt_got = -1.0;
      S4GSUM(m.fluidic, m.linear, m.radiative, m.db, i, stefan, temps, tabs, g_want, gt_want);
      copy.linearised_sums(i, temps.data(), gar_fluidnodetemps.data(), stefan, tabs, g_got, gt_got);
      EXPECT_EQ(g_got, g_want) << label << " node " << i;
      EXPECT_EQ(gt_got, gt_want) << label << " node " << i;
      // The stability sum walks the chained store; a node of status "C" has
      // no entries in the compact one.
      if (gar_thermalnodestatuses(i)[0] != 'C') {
        EXPECT_EQ(copy.conductance_sum(i, temps.data(), gar_fluidnodetemps.data(), stefan, tabs), SDGSUM(i, temps))
            << label << " node " << i;
      }
    }
  }

  // Every fluid node's sums through the fluid copy, against a working copy of
  // the fluid temperatures, equal the sums written out over the fluid store's
  // walk (SFUNPK): active conductors to thermal neighbours of status "D" or
  // "B", fluidic ones only with a positive number; A and B over the linear
  // then the fluidic entries, R and R4 over the radiative ones; the
  // linearised sums radiative, linear, then fluidic.
  void expect_same_fluid_sums(const FluidEntryCopy& copy, const std::vector<double>& fluid, const std::string& label) {
    const SumMasks m = masks();
    const double stefan = 5.6704e-8, tabs = 273.15;
    const Vec<double> temps = gar_thermalnodetemps.vec();
    for (std::int32_t f = 1; f <= FLAGS.NumFluidNodes; ++f) {
      std::vector<PcsEntry> sections[5];
      std::int32_t section = 0, cursor = 0, number = 0, neighbour = 0;
      do {
        SFUNPK(1, f, gar_thermalnodestatuses.vec(), gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), section, cursor, number,
               neighbour);
        if (cursor != 0) sections[section].push_back({neighbour, number});
      } while (cursor != 0);
      const auto on = [&](const PcsEntry& e, const Vec<std::int32_t>& mask) {
        return e.conductor > 0 && m.db(e.neighbour) != 0 && mask(e.conductor) != 0;
      };
      const double ti = fluid[static_cast<std::size_t>(f - 1)] + tabs;
      AbsSums4 want;
      double g_want = 0.0, gt_want = 0.0;
      for (const PcsEntry& e : sections[3]) {
        if (!on(e, m.radiative)) continue;
        const double g = gar_radiativeconds(e.conductor), tj = temps(e.neighbour) + tabs;
        want.r += g;
        const double sq = tj * tj;
        want.r4 += g * (sq * sq);
        const double h = stefan * g * (ti * ti + tj * tj) * (ti + tj);
        g_want += h;
        gt_want += h * temps(e.neighbour);
      }
      want.r *= stefan;
      want.r4 *= stefan;
      for (const int k : {2, 4}) {
        for (const PcsEntry& e : sections[k]) {
          if (!on(e, k == 2 ? m.linear : m.fluidic)) continue;
          const double g = k == 2 ? gar_linearconds(e.conductor) : gar_fluidicconds(e.conductor);
          want.a += g;
          want.b += g * (temps(e.neighbour) + tabs);
          g_want += g;
          gt_want += g * temps(e.neighbour);
        }
      }
      const AbsSums4 got = copy.abs_sums(f, temps.data(), fluid.data(), stefan, tabs);
      EXPECT_EQ(got.a, want.a) << label << " fluid node " << f;
      EXPECT_EQ(got.b, want.b) << label << " fluid node " << f;
      EXPECT_EQ(got.r, want.r) << label << " fluid node " << f;
      EXPECT_EQ(got.r4, want.r4) << label << " fluid node " << f;
      double g_got = -1.0, gt_got = -1.0;
      copy.linearised_sums(f, temps.data(), fluid.data(), stefan, tabs, g_got, gt_got);
      EXPECT_EQ(g_got, g_want) << label << " fluid node " << f;
      EXPECT_EQ(gt_got, gt_want) << label << " fluid node " << f;
    }
  }

  std::vector<std::int32_t> d_, db_, lin_, rad_, flu_;
};

TEST_F(EntryCopySums, EqualTheStoreSumsUnderEveryMaskAndAfterValueChanges) {
  build_network();
  ASSERT_EQ(FLAGS.NumFluidNodes, 2);
  EntryCopy copy;
  copy.build();
  FluidEntryCopy fluid_copy;
  fluid_copy.build();
  std::vector<double> fluid_work = {31.0, -7.5};  // a solution's working copy, not gar_fluidnodetemps
  struct Case {
    const char* label;
    std::function<void()> change;  // what the model changes before the masks are rebuilt
  };
  const std::vector<Case> cases = {
      {"all active", [] {}},
      {"linear 2 and radiative 1 inactive",
       [] {
         text_assign(gar_linearcondacts(2), "N");
         text_assign(gar_radiativecondacts(1), "N");
       }},
      {"node 6 off and fluidic 1 inactive",
       [] {
         text_assign(gar_thermalnodestatuses(6), "X");
         text_assign(gar_fluidiccondacts(1), "N");
       }},
      {"node 3 off, linear 9 and fluidic 3 inactive",
       [] {
         text_assign(gar_thermalnodestatuses(3), "X");
         text_assign(gar_linearcondacts(9), "N");
         text_assign(gar_fluidiccondacts(3), "N");
       }},
      {"node 4 a boundary, all active again",
       [] {
         text_assign(gar_thermalnodestatuses(4), "B");
         text_assign(gar_thermalnodestatuses(6), "B");
         text_assign(gar_thermalnodestatuses(3), "D");
         for (std::int64_t k = 1; k <= FLAGS.NumLinearConds; ++k) text_assign(gar_linearcondacts(k), "A");
         for (std::int64_t k = 1; k <= FLAGS.NumRadiativeConds; ++k) text_assign(gar_radiativecondacts(k), "A");
         for (std::int64_t k = 1; k <= FLAGS.NumFluidicConds; ++k) text_assign(gar_fluidiccondacts(k), "A");
       }},
  };
  for (const Case& c : cases) {
    c.change();
    rebuild(copy);
    rebuild(fluid_copy);
    expect_same_sums(copy, c.label);
    expect_same_fluid_sums(fluid_copy, fluid_work, c.label);
    // New temperatures and conductor values: the values are taken again only
    // on request, and then match.
    for (std::int64_t i = 1; i <= FLAGS.NumThermalNodes; ++i) gar_thermalnodetemps(i) += 3.25 * static_cast<double>(i);
    for (std::int64_t j = 1; j <= FLAGS.NumFluidNodes; ++j) gar_fluidnodetemps(j) -= 1.5;
    for (double& t : fluid_work) t += 2.75;
    gar_linearconds(1) *= 1.5;
    gar_linearconds(10) *= 0.75;  // (4, 101)
    gar_radiativeconds(2) *= 0.5;
    gar_radiativeconds(5) *= 1.25;  // (6, 101)
    gar_fluidicconds(1) += 0.125;   // read directly in every sum
    gar_fluidicconds(3) += 0.25;
    copy.refresh_values();
    fluid_copy.refresh_values();
    expect_same_sums(copy, std::string(c.label) + ", new values");
    expect_same_fluid_sums(fluid_copy, fluid_work, std::string(c.label) + ", new values");
    copy.refresh_values();  // nothing changed: the values stay
    fluid_copy.refresh_values();
    expect_same_sums(copy, std::string(c.label) + ", refreshed twice");
    expect_same_fluid_sums(fluid_copy, fluid_work, std::string(c.label) + ", refreshed twice");
  }
}

// S5CSGM takes its sums over the copy the solutions keep; while a core holds
// that copy it walks the chained store. Both give the same time constant, bit
// for bit, as the model changes letters and values between calls (without
// raising status_changed: S5CSGM reads them as they are).
TEST_F(EntryCopySums, TheStabilityTimeConstantOverTheKeptCopyIsThatOfTheChainedStore) {
  build_network();
  const std::vector<std::function<void()>> changes = {
      [] {},
      [] { gar_radiativeconds(2) *= 7.0; },
      [] { text_assign(gar_linearcondacts(1), "N"); },
      [] { text_assign(gar_thermalnodestatuses(2), "X"); },
      [] { text_assign(gar_thermalnodestatuses(4), "B"); },
      [] { gar_linearconds(3) *= 0.001; },
  };
  for (std::size_t k = 0; k < changes.size(); ++k) {
    changes[k]();
    for (std::int64_t i = 1; i <= FLAGS.NumThermalNodes; ++i) gar_thermalnodetemps(i) += 1.5;
    S5CSGM();
    const double kept = GLOR.CSGMIN;
    const std::int32_t kept_node = GLOI.NCSGMN;
    {
      KeptLease<ThermalStoreKeep> held(kept_thermal_store());  // as a running core holds it
      GLOR.CSGMIN = 0.0;
      GLOI.NCSGMN = 0;
      S5CSGM();
    }
    EXPECT_EQ(kept, GLOR.CSGMIN) << "change " << k;
    EXPECT_EQ(kept_node, GLOI.NCSGMN) << "change " << k;
    EXPECT_LT(kept, 1.0e38) << "change " << k;
  }
}

struct MethodCase {
  const char* name;
  std::function<void()> run;
  double (*ratio)(double h, double g, double c);  // (T1 - Tb) / (T0 - Tb) over one step
};

void PrintTo(const MethodCase& m, std::ostream* os) { *os << m.name; }

class EntryCopyMethods : public ThermalFixture, public ::testing::WithParamInterface<MethodCase> {};

// Conductor values changed after a step take effect from the next step and a
// value set back is taken back; a conductor switched off with a status change
// leaves its node isolated.
TEST_P(EntryCopyMethods, ModelChangesToConductorsTakeEffectFromTheNextStep) {
  const MethodCase& m = GetParam();
  const double c = 100.0, g1 = 2.0, g2 = 7.0, t0 = 80.0, tb = 10.0, h = 1.0;
  build(one_node_cooling(c, g1, t0, tb));
  fixed_steps(12.0, h);
  std::vector<double> after_steps;
  ModelBlocks blocks;
  blocks.V20001 = [&] {
    after_steps.push_back(gar_thermalnodetemps(1));
    if (after_steps.size() == 3) gar_linearconds(1) = g2;
    if (after_steps.size() == 6) gar_linearconds(1) = g1;
    if (after_steps.size() == 9) {
      text_assign(gar_linearcondacts(1), "N");
      status_changed = 1;
    }
  };
  register_model_blocks(blocks);
  ASSERT_EQ(run_end_status(m.run), -1) << printed();
  ASSERT_EQ(after_steps.size(), 12u);
  double previous = t0;
  for (std::size_t k = 0; k < after_steps.size(); ++k) {
    const double expected = k >= 9 ? 1.0 : m.ratio(h, k >= 3 && k < 6 ? g2 : g1, c);
    EXPECT_NEAR((after_steps[k] - tb) / (previous - tb), expected, 1e-12) << m.name << " step " << k + 1;
    previous = after_steps[k];
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, EntryCopyMethods,
                         ::testing::Values(MethodCase{"SLFWBK", [] { SLFWBK(); },
                                                      [](double h, double g, double c) {
                                                        return (1.0 - h * g / (2.0 * c)) / (1.0 + h * g / (2.0 * c));
                                                      }},
                                           MethodCase{"SLFRWD", [] { SLFRWD(); },
                                                      [](double h, double g, double c) { return 1.0 - h * g / c; }}),
                         [](const ::testing::TestParamInfo<MethodCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// A node between two boundaries (10 and 50 degrees C) through a linear
// conductor each and a radiative one to the warmer. The model changes a
// conductor's value, its activity or a boundary's status in its first
// variables block once, after some steps; every method must reach the steady state of
// the changed network, found here by a scalar Newton solve.
struct SteadyCase {
  const char* label;
  std::function<void()> change;
  double g1, g2, gr;  // the network after the change (0: conductor not taking part)
};

struct Solution {
  const char* name;
  void (*run)();
};

void PrintTo(const Solution& m, std::ostream* os) { *os << m.name; }

class EntryCopySteady : public ThermalFixture, public ::testing::WithParamInterface<Solution> {};

TEST_P(EntryCopySteady, ChangesOfTheVariablesBlockReachTheSteadyState) {
  const auto [name, run] = GetParam();
  const double c = 10.0, g1 = 0.5, g2 = 1.5, gr = 0.02, t1 = 10.0, t2 = 50.0;
  const std::vector<SteadyCase> cases = {
      {"as built", [] {}, g1, g2, gr},
      {"linear 2 tripled", [] { gar_linearconds(2) *= 3.0; }, g1, 3.0 * g2, gr},
      {"radiative halved", [] { gar_radiativeconds(1) *= 0.5; }, g1, g2, 0.5 * gr},
      {"linear 2 switched off",
       [] {
         text_assign(gar_linearcondacts(2), "N");
         status_changed = 1;
       },
       g1, 0.0, gr},
      {"radiative switched off",
       [] {
         text_assign(gar_radiativecondacts(1), "N");
         status_changed = 1;
       },
       g1, g2, 0.0},
      {"warm boundary switched off",
       [] {
         text_assign(gar_thermalnodestatuses(3), "X");
         status_changed = 1;
       },
       g1, 0.0, 0.0},
  };
  for (const SteadyCase& sc : cases) {
    TestModel m;
    TestSubmodel sub;
    sub.nodes = {method_node(1, 30.0, c), method_node(2, t1, 0.0, 'B'), method_node(3, t2, 0.0, 'B')};
    sub.linear = {test_conductor(1, 2, g1), test_conductor(1, 3, g2)};
    sub.radiative = {test_conductor(1, 3, gr)};
    m.submodels = {sub};
    build(m);
    fixed_steps(400.0, 0.5);
    GLOR.DTMIN = 1.0e-6;
    GLOR.RELXCA = 1.0e-9;
    GLOI.NLOOP = 200;
    bool changed = false;
    ModelBlocks blocks;
    blocks.V10001 = [&] {
      if (changed || GLOR.TIMEO < 20.0) return;
      changed = true;
      sc.change();
    };
    register_model_blocks(blocks);
    ASSERT_EQ(run_end_status(run), -1) << name << " " << sc.label << printed();
    // sum of the flows into node 1 is zero: g1 (t1 - T) + g2 (t2 - T) + s gr (T2'^4 - T'^4)
    const double tabs = GLOR.TABS, stefan = GLOR.STEFAN;
    double t = 30.0;
    for (int k = 0; k < 50; ++k) {
      const double ta = t + tabs, tb = t2 + tabs;
      const double f = sc.g1 * (t1 - t) + sc.g2 * (t2 - t) + stefan * sc.gr * (tb * tb * tb * tb - ta * ta * ta * ta);
      const double df = -sc.g1 - sc.g2 - 4.0 * stefan * sc.gr * ta * ta * ta;
      t -= f / df;
    }
    EXPECT_NEAR(gar_thermalnodetemps(1), t, 1e-6) << name << " " << sc.label;
    thermal_reset_for_tests();
    store_reset_for_tests();
    status_changed = 0;
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, EntryCopySteady,
                         ::testing::Values(Solution{"SLCRNC", &SLCRNC}, Solution{"SLFWBK", &SLFWBK},
                                           Solution{"SLFRWD", &SLFRWD}, Solution{"SLGEAR", &SLGEAR},
                                           Solution{"SLGRDJ", &SLGRDJ}),
                         [](const ::testing::TestParamInfo<Solution>& param_info) {
                           return std::string(param_info.param.name);
                         });

// What a solution keeps between its calls must not show: a second call after
// the model changed between the calls (a conductor value, an activity letter
// or a status without status_changed, or a different model of the same
// sizes built in its place) gives the temperatures, bit for bit, of the same
// second call made after everything kept was let go.
class EntryCopyLaterCalls : public ThermalFixture, public ::testing::WithParamInterface<Solution> {};

TEST_P(EntryCopyLaterCalls, ASecondCallSeesTheModelAsItIsThen) {
  const auto [name, run] = GetParam();
  struct Change {
    const char* label;
    std::function<void()> apply;
    bool rebuild;  // a different model of the same sizes in place of the first
  };
  const std::vector<Change> changes = {
      {"nothing", [] {}, false},
      {"a linear and a radiative value",
       [] {
         gar_linearconds(1) *= 3.0;
         gar_radiativeconds(2) *= 0.25;
       },
       false},
      {"a linear conductor switched off", [] { text_assign(gar_linearcondacts(4), "N"); }, false},
      {"node 4 a boundary", [] { text_assign(gar_thermalnodestatuses(4), "B"); }, false},
      {"another model of the same sizes", [] {}, true},
  };
  // The seven-node network, and the same nodes and counts of conductors joined otherwise.
  const auto other_network = [] {
    TestModel m = seven_node_network();
    TestSubmodel& s = m.submodels[0];
    s.linear = {test_conductor(1, 3, 0.9), test_conductor(1, 4, 0.5), test_conductor(2, 5, 1.2),
                test_conductor(2, 6, 0.6), test_conductor(4, 5, 0.4), test_conductor(5, 7, 0.3)};
    s.radiative = {test_conductor(1, 7, 0.5), test_conductor(2, 3, 0.4), test_conductor(4, 6, 0.2)};
    s.fluidic = {test_conductor(4, 1, 0.9)};
    return m;
  };
  const auto controls = [name] {
    const SolutionRow* row = nullptr;
    for (const SolutionRow& r : kThermalSolutions)
      if (std::string(r.name) == name) row = &r;
    row->controls(60.0, 1.0, 5.0);
  };
  for (const Change& c : changes) {
    std::vector<double> after[2];
    for (int fresh = 0; fresh < 2; ++fresh) {
      thermal_reset_for_tests();
      build(seven_node_network());
      controls();
      ASSERT_EQ(run_end_status(run), -1) << name << " " << c.label << printed();
      const std::vector<double> first = thermal_temps();
      if (c.rebuild) build(other_network());
      for (std::int64_t i = 1; i <= FLAGS.NumThermalNodes; ++i)
        gar_thermalnodetemps(i) = first[static_cast<std::size_t>(i - 1)];
      c.apply();
      if (fresh == 1) release_kept_state();
      controls();
      ASSERT_EQ(run_end_status(run), -1) << name << " " << c.label << printed();
      after[fresh] = thermal_temps();
    }
    EXPECT_EQ(after[0], after[1]) << name << " " << c.label;
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, EntryCopyLaterCalls,
                         ::testing::Values(Solution{"SLCRNC", &SLCRNC}, Solution{"SLFWBK", &SLFWBK},
                                           Solution{"SLFRWD", &SLFRWD}, Solution{"SLGEAR", &SLGEAR},
                                           Solution{"SLGRDJ", &SLGRDJ}),
                         [](const ::testing::TestParamInfo<Solution>& param_info) {
                           return std::string(param_info.param.name);
                         });

// A state let go keeps its memory for the next build: a call after a reset
// lays its copy and node arrays out again in the blocks the last call used,
// whatever they still hold (here every byte set to 0xFF: NaN values, index
// -1), and gives the temperatures, bit for bit, of the same call on memory
// fresh from the heap. Midway the model changes a linear and a radiative
// value, so that the values are taken again into their entries.
class KeptMemoryAfterReset : public ThermalFixture, public ::testing::WithParamInterface<Solution> {};

TEST_P(KeptMemoryAfterReset, ACallInReusedMemoryGivesTheResultOfAFreshOne) {
  const auto [name, run] = GetParam();
  const auto controls = [name] {
    const SolutionRow* row = nullptr;
    for (const SolutionRow& r : kThermalSolutions)
      if (std::string(r.name) == name) row = &r;
    row->controls(60.0, 1.0, 5.0);
  };
  const auto call = [&] {
    build(seven_node_network());
    controls();
    bool changed = false;
    ModelBlocks blocks;
    blocks.V10001 = [&changed] {
      if (changed || GLOR.TIMEO < 20.0) return;
      changed = true;
      gar_linearconds(1) *= 3.0;
      gar_radiativeconds(2) *= 0.25;
    };
    register_model_blocks(blocks);
    EXPECT_EQ(run_end_status(run), -1) << name << printed();
    return thermal_temps();
  };
  thermal_reset_for_tests();
  kept_memory::release_idle();
  const std::vector<double> fresh = call();
  ASSERT_EQ(kept_memory::idle_bytes(), 0U);
  thermal_reset_for_tests();
  const std::size_t idle = kept_memory::idle_bytes();
  ASSERT_GT(idle, 0U) << "the reset gives the kept arrays' blocks back";
  kept_memory::fill_idle_for_tests(0xFF);
  const std::vector<double> reused = call();
  EXPECT_LT(kept_memory::idle_bytes(), idle) << "the call takes its memory from the blocks given back";
  ASSERT_EQ(reused.size(), fresh.size());
  for (std::size_t k = 0; k < fresh.size(); ++k)
    EXPECT_EQ(std::bit_cast<std::uint64_t>(reused[k]), std::bit_cast<std::uint64_t>(fresh[k]))
        << name << " node " << k + 1 << ": " << reused[k] << " against " << fresh[k];
}

INSTANTIATE_TEST_SUITE_P(Methods, KeptMemoryAfterReset,
                         ::testing::Values(Solution{"SLCRNC", &SLCRNC}, Solution{"SLFWBK", &SLFWBK},
                                           Solution{"SLFRWD", &SLFRWD}, Solution{"SLGEAR", &SLGEAR},
                                           Solution{"SLGRDJ", &SLGRDJ}),
                         [](const ::testing::TestParamInfo<Solution>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
