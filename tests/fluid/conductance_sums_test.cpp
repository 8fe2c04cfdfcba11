// Conductance sums of single nodes against hand sums on a small network:
// thermal and fluid nodes joined by every kind of conductor and by links,
// summed over the solution's entry copies with the temperatures taken from
// the arrays passed (not the model's), the filters of statuses and activity
// letters, and the throughput of a node.
#include "fluid/conductance_sums.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fluidprops/dispatchers.hpp"
#include "tests/fluid/fluid_fixture.hpp"
#include "thermal/entry_copy.hpp"
#include "thermal/node_services.hpp"
#include "tests/support/numbers.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {


double lin_rad(double g, double ti, double tj) {
  const double a = ti + kTabs, b = tj + kTabs;
  return kStefan * g * (a * a + b * b) * (a + b);
}

// Fluid nodes 1 (J) -> 2 -> 3 (J) with thermal nodes 101 (D), 102 (B) and
// 103 (X):
//   GL 101-102 1 W/K, GL 101-103 60 W/K, GL 101-2 4 W/K, GL 103-2 50 W/K,
//   GR 101-2 0.5, GR 101-102 0.2, GF 102 -> 2 3 W/K, GF 2 -> 101 6 W/K.
class ConductanceSums : public FluidFixture {
 protected:
  void SetUp() override {
    FluidFixture::SetUp();
    mdb::ModelDescription d = pipe_model(1);
    d.model_name = d.main.name = "SUMS";
    const char statuses[] = {'D', 'B', 'X'};
    for (std::int32_t k = 0; k < 3; ++k) {
      mdb::ThermalNode n;
      n.number = 101 + k;
      n.label = "T" + std::to_string(101 + k);
      n.status = statuses[k];
      n.T = 0.0;
      n.C = 10.0;
      d.main.nodes.push_back(n);
    }
    d.main.linear = {cond(101, 102, 1.0), cond(101, 103, 60.0), cond(101, 2, 4.0), cond(103, 2, 50.0)};
    d.main.radiative = {cond(101, 2, 0.5), cond(101, 102, 0.2)};
    d.main.fluidic = {cond(102, 2, 3.0), cond(2, 101, 6.0)};
    load_fluid(d);
    // The temperatures the sums are given differ from the model's.
    thermal = {30.0, 10.0, 500.0};
    fluid = {60.0, 50.0, 40.0};
    t = {Vec<double>(thermal.data(), 3), Vec<double>(fluid.data(), 3)};
    gar_massflowlinkconds(1) = 41.0;  // 1 -> 2, flowing into 2
    gar_massflowlinkconds(2) = 42.0;  // 2 -> 3, out of 2
    copy.build();
    fluid_copy.build();
    fold();
  }
  // The copies take what the activity letters and statuses say now.
  void fold() {
    auto ints = [](std::vector<std::int32_t>& v, std::int64_t n) {
      v.assign(static_cast<std::size_t>(n), 0);
      return Vec<std::int32_t>(v.data(), n);
    };
    const Vec<std::int32_t> d = ints(node_d, FLAGS.NumThermalNodes), db = ints(node_db, FLAGS.NumThermalNodes);
    const Vec<std::int32_t> f = ints(fluidic, FLAGS.NumFluidicConds), l = ints(linear, FLAGS.NumLinearConds),
                            r = ints(radiative, FLAGS.NumRadiativeConds);
    SLOGST2(d, f, l, r, db);
    copy.fold(l, r, f, db);
    fluid_copy.fold(l, r, f, db);
  }
  std::vector<double> thermal, fluid;
  SumTemperatures t;
  std::vector<std::int32_t> node_d, node_db, fluidic, linear, radiative;
  EntryCopy copy;
  FluidEntryCopy fluid_copy;
};

TEST_F(ConductanceSums, AThermalNodeSumsItsActiveNeighboursWithRelativeTemperatures) {
  // Node 101 (index 1): GL to 102 and fluid 2, GR to fluid 2 and 102, GF from
  // fluid 2 held with a positive number; 103 ("X") left out.
  const double rad2 = lin_rad(0.5, 30.0, 50.0), rad102 = lin_rad(0.2, 30.0, 10.0);
  const LinearisedSums s = SRGSUM(copy, 1, t, kStefan, kTabs);
  EXPECT_NEAR(s.g, 1.0 + 4.0 + rad2 + rad102 + 6.0, 1e-12);
  EXPECT_NEAR(s.gt, 1.0 * 10.0 + 4.0 * 50.0 + rad2 * 50.0 + rad102 * 10.0 + 6.0 * 50.0, 1e-10);
  const LinearisedSums twin = FSTGSM(copy, 1, t, kStefan, kTabs);
  EXPECT_EQ(twin.g, s.g);
  EXPECT_EQ(twin.gt, s.gt);

  // The split sum in absolute temperatures, radiation unlinearised.
  const AbsSums4 a = SFGSUM(copy, 1, t, kStefan, kTabs);
  EXPECT_NEAR(a.a, 1.0 + 4.0 + 6.0, 1e-12);
  EXPECT_NEAR(a.b, 1.0 * (10.0 + kTabs) + 4.0 * (50.0 + kTabs) + 6.0 * (50.0 + kTabs), 1e-9);
  EXPECT_NEAR(a.r, kStefan * 0.7, 1e-20);
  EXPECT_NEAR(a.r4, kStefan * (0.5 * abs4(50.0) + 0.2 * abs4(10.0)), 1e-9);

  // Inactive conductors drop out, radiative ones also from R.
  gar_radiativecondacts(1)[0] = 'I';
  gar_fluidiccondacts(2)[0] = 'I';
  fold();
  EXPECT_NEAR(SFGSUM(copy, 1, t, kStefan, kTabs).r, kStefan * 0.2, 1e-20);
  EXPECT_NEAR(SRGSUM(copy, 1, t, kStefan, kTabs).g, 1.0 + 4.0 + rad102, 1e-12);
}

TEST_F(ConductanceSums, AFluidNodeSumsInflowingLinksAndConductorsWithAbsoluteTemperatures) {
  // Fluid node 2: link 1 flows in (41), link 2 out; GL 4 to 101; GL 50 to the
  // "X" node 103 left out; GR 0.5 to 101; GF 3 from 102 (positive here).
  const double rad = lin_rad(0.5, 50.0, 30.0);
  const LinearisedSums s = SFGSM(fluid_copy, 2, t, kStefan, kTabs);
  EXPECT_NEAR(s.g, 41.0 + 4.0 + rad + 3.0, 1e-12);
  EXPECT_NEAR(s.gt, 41.0 * (60.0 + kTabs) + 4.0 * (30.0 + kTabs) + rad * (30.0 + kTabs) + 3.0 * (10.0 + kTabs), 1e-9);
  EXPECT_EQ(FSFGSM(fluid_copy, 2, t, kStefan, kTabs).gt, s.gt);

  const AbsSums4 a = SFGSUM(fluid_copy, 2, t, kStefan, kTabs);
  EXPECT_NEAR(a.a, 41.0 + 4.0 + 3.0, 1e-12);
  EXPECT_NEAR(a.b, 41.0 * (60.0 + kTabs) + 4.0 * (30.0 + kTabs) + 3.0 * (10.0 + kTabs), 1e-9);
  EXPECT_NEAR(a.r4, kStefan * 0.5 * abs4(30.0), 1e-9);

  // Reversed flows: link 2 now flows in from node 3; zero flow brings nothing.
  gar_massflowlinkflowrates(1) = 0.0;
  gar_massflowlinkflowrates(2) = -0.01;
  EXPECT_NEAR(SFGSM(fluid_copy, 2, t, kStefan, kTabs).g, 42.0 + 4.0 + rad + 3.0, 1e-12);
  // The J node 1 has neither an inflowing link nor conductors.
  EXPECT_EQ(SFGSM(fluid_copy, 1, t, kStefan, kTabs).g, 0.0);
}

// A positive mass source is a conductance cp FM to the source temperature.
TEST_F(ConductanceSums, AMassSourceIsAConductanceToItsTemperature) {
  gar_fluidnodemassflowsources(1) = 0.002;
  gar_fluidnodemasssourcetemps(1) = 80.0;
  const double cp = XCP(gar_fluidnodepressures(1), (80.0 + 60.0) / 2.0, 0.0, FTYPEI("WATER"), 0);
  const LinearisedSums s = SFGSM(fluid_copy, 1, t, kStefan, kTabs);
  EXPECT_DOUBLE_EQ(s.g, cp * 0.002);
  EXPECT_DOUBLE_EQ(s.gt, cp * 0.002 * (80.0 + kTabs));
  const AbsSums4 a = SFGSUM(fluid_copy, 1, t, kStefan, kTabs);
  EXPECT_DOUBLE_EQ(a.a, cp * 0.002);
  EXPECT_DOUBLE_EQ(a.b, cp * 0.002 * (80.0 + kTabs));
  gar_fluidnodemassflowsources(1) = -0.002;
  EXPECT_EQ(SFGSM(fluid_copy, 1, t, kStefan, kTabs).g, 0.0);
}

TEST_F(ConductanceSums, ThroughputIsHalfTheActiveFlowsAndHalfTheSource) {
  gar_massflowlinkflowrates(1) = 0.02;
  gar_massflowlinkflowrates(2) = -0.03;
  gar_fluidnodemassflowsources(2) = -0.004;
  EXPECT_DOUBLE_EQ(SGNODM(2), 0.5 * 0.02 + 0.5 * 0.03 + 0.5 * 0.004);
  gar_massflowlinkstatuses(2)[0] = 'I';
  EXPECT_DOUBLE_EQ(SGNODM(2), 0.5 * 0.02 + 0.5 * 0.004);
  EXPECT_DOUBLE_EQ(SGNODM(3), 0.0);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
