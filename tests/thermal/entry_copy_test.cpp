// The solutions' private copy of the compact store against the sums taken
// over the store itself, and the model's changes to conductor values,
// conductor activity and node status as the forward-backward and explicit
// solutions see them through it.
#include "thermal/entry_copy.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/text.hpp"
#include "tests/thermal/methods_models.hpp"
#include "tests/thermal/thermal_fixture.hpp"
#include "thermal/method_sums.hpp"
#include "thermal/node_services.hpp"
#include "thermal/slfrwd.hpp"
#include "thermal/slfwbk.hpp"

namespace tna::testing {
namespace {

class EntryCopySums : public ThermalFixture {
 protected:
  // The seven-node network with a fluid neighbour (linear and radiative) and
  // node 8 copying node 1 (their conductor joins the group to itself).
  void build_network() {
    TestModel m = seven_node_network();
    TestSubmodel& s = m.submodels[0];
    s.fluid_nodes = {100};
    s.linear.push_back(test_conductor(1, 100, 0.25));
    s.nodes.push_back(method_node(8, 20.0, 40.0));
    s.linear.push_back(test_conductor(1, 8, 9.0));
    m.node_copies = {{{1, 1}, {{1, 8}}}};
    s.radiative.push_back(test_conductor(5, 100, 0.35));
    build(m);
    gar_fluidnodetemps(1) = 12.5;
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

  void rebuild(EntryCopy& copy) {
    const SumMasks m = masks();
    SLOGST2(Vec<std::int32_t>(d_.data(), static_cast<std::int64_t>(d_.size())), m.fluidic, m.linear, m.radiative, m.db);
    copy.fold(m.linear, m.radiative, m.fluidic, m.db);
  }

  // Every node's sums through the copy equal, bit for bit, those over the store.
  void expect_same_sums(const EntryCopy& copy, const std::string& label) {
    const SumMasks m = masks();
    const double stefan = 5.6704e-8, tabs = 273.15;
    const Vec<double> temps = gar_thermalnodetemps.vec();
    for (std::int32_t i = 1; i <= FLAGS.NumThermalNodes; ++i) {
      const AbsSums4 want = S1GSUM(m, i, stefan, temps, tabs);
      const AbsSums4 got = copy.abs_sums(i, temps.data(), stefan, tabs);
      EXPECT_EQ(got.a, want.a) << label << " node " << i;
      EXPECT_EQ(got.b, want.b) << label << " node " << i;
      EXPECT_EQ(got.r, want.r) << label << " node " << i;
      EXPECT_EQ(got.r4, want.r4) << label << " node " << i;
      double g_want = 0.0, gt_want = 0.0, g_got = -1.0, gt_got = -1.0;
      S4GSUM(m.fluidic, m.linear, m.radiative, m.db, i, stefan, temps, tabs, g_want, gt_want);
      copy.linearised_sums(i, temps.data(), stefan, tabs, g_got, gt_got);
      EXPECT_EQ(g_got, g_want) << label << " node " << i;
      EXPECT_EQ(gt_got, gt_want) << label << " node " << i;
    }
  }

  std::vector<std::int32_t> d_, db_, lin_, rad_, flu_;
};

TEST_F(EntryCopySums, EqualTheStoreSumsUnderEveryMaskAndAfterValueChanges) {
  build_network();
  EntryCopy copy;
  copy.build();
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
      {"node 4 a boundary, all active again",
       [] {
         text_assign(gar_thermalnodestatuses(4), "B");
         text_assign(gar_thermalnodestatuses(6), "B");
         for (std::int64_t k = 1; k <= FLAGS.NumLinearConds; ++k) text_assign(gar_linearcondacts(k), "A");
         for (std::int64_t k = 1; k <= FLAGS.NumRadiativeConds; ++k) text_assign(gar_radiativecondacts(k), "A");
         text_assign(gar_fluidiccondacts(1), "A");
       }},
  };
  for (const Case& c : cases) {
    c.change();
    rebuild(copy);
    expect_same_sums(copy, c.label);
    // New temperatures and conductor values: the values are taken again only
    // on request, and then match.
    for (std::int64_t i = 1; i <= FLAGS.NumThermalNodes; ++i) gar_thermalnodetemps(i) += 3.25 * static_cast<double>(i);
    gar_linearconds(1) *= 1.5;
    gar_radiativeconds(2) *= 0.5;
    gar_fluidicconds(1) += 0.125;  // read directly in every sum
    copy.refresh_values();
    expect_same_sums(copy, std::string(c.label) + ", new values");
    copy.refresh_values();  // nothing changed: the values stay
    expect_same_sums(copy, std::string(c.label) + ", refreshed twice");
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

}  // namespace
}  // namespace tna::testing
