// The dynamic update: hand-interpolated loads and conductor values at solution
// times of periodic, orbit-arc and waveband missions, the fold into one period,
// the reads that a change of bracket costs, and steady-state solutions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "heaters_acd/acddyu.hpp"
#include "tests/heaters_acd/acds_test_support.hpp"
#include "tests/tools/acd_writer/acd_test_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class AcdsUpdate : public AcdsFixture {
 protected:
  void SetUp() override {
    AcdsFixture::SetUp();
    load_sample();
    text_assign(cc_text(GLOC.SOLVER), "FWDBCK");
  }
  void open_sample(std::int32_t case_type) {
    acd::Description d = sample(case_type);
    d.root.arrays.reset();
    d.root.submodels[1].arrays.reset();
    write_acd(d);
    ASSERT_EQ(open(), -1);
    acds_staticload();
  }
  static double qa(std::int32_t number) { return gar_thermalnodeheatsourcesalbedo(node_index(1, number)); }
  static double qe(std::int32_t number) { return gar_thermalnodeheatsourcesplanet(node_index(1, number)); }
  static double qr(std::int32_t number) { return gar_thermalnodeheatsourcesother(node_index(1, number)); }
  static double qs(std::int32_t number) { return gar_thermalnodeheatsourcessolar(node_index(1, number)); }
  // ACDDYU as the VARIABLES1 block calls it, with TIMEN set by the solution.
  void at(double timem) {
    GLOR.TIMEM = timem;
    ASSERT_EQ(run_end_status([] { ACDDYU(); }), -1) << timem;
  }
};

// The sample's rows (times 0, 50, 100): albedo of nodes 1 and 2 (1, 2), (3, 4),
// (5, 6); solar of node 3: 7, 8, 9; remainder of node 2: 0.5, 0.25, 0.125;
// conductors 1-2 and 2-SUB1:10: (0.01, 0.02), (0.03, 0.04), (0.05, 0.06).
TEST_F(AcdsUpdate, PeriodicLoadsAndConductorsAreInterpolatedAtTheSolutionTime) {
  open_sample(2);
  const std::int32_t gr12 = gr_with_value(0.5);
  const std::int32_t gr2_10 = gr_with_value(0.125);
  // Static values before any update: node 1's albedo 1.5, planet 0.25.
  EXPECT_EQ(qa(1), 1.5);
  struct Case {
    double timem;
    double te;  // the time within the period, by hand
  };
  const std::vector<Case> cases = {
      {25.0, 25.0},    {0.0, 0.0},    {100.0, 100.0}, {250.0, 50.0},
      {-100.0, 100.0}, {-30.0, 70.0}, {175.0, 75.0},  {-250.0, 50.0},
  };
  const auto lerp = [](double te, double a, double b, double c) {
    return te <= 50.0 ? a + (b - a) * te / 50.0 : b + (c - b) * (te - 50.0) / 50.0;
  };
  for (const Case& c : cases) {
    at(c.timem);
    EXPECT_DOUBLE_EQ(qa(1), lerp(c.te, 1, 3, 5)) << c.timem;
    EXPECT_DOUBLE_EQ(qa(2), lerp(c.te, 2, 4, 6)) << c.timem;
    EXPECT_DOUBLE_EQ(qs(3), lerp(c.te, 7, 8, 9)) << c.timem;
    EXPECT_DOUBLE_EQ(qr(2), lerp(c.te, 0.5, 0.25, 0.125)) << c.timem;
    EXPECT_DOUBLE_EQ(gar_radiativeconds(gr12), lerp(c.te, 0.01, 0.03, 0.05)) << c.timem;
    EXPECT_DOUBLE_EQ(gar_radiativeconds(gr2_10), lerp(c.te, 0.02, 0.04, 0.06)) << c.timem;
    // Quantities without a time-dependent list keep their static values.
    EXPECT_EQ(qe(1), 0.25);
    EXPECT_EQ(qs(1), 10.0);
    EXPECT_EQ(qr(3), 1.0);
    // The other conductor and SUB2's static loads are left alone.
    EXPECT_EQ(gar_radiativeconds(gr_with_value(0.25)), 0.25);
    EXPECT_EQ(gar_thermalnodeheatsourcesalbedo(node_index(4, 5)), 0.1);
  }
  EXPECT_TRUE(new_frames().empty());
}

TEST_F(AcdsUpdate, RowsAreReadOnlyWhenTheBracketChanges) {
  acd::Description d;
  d.modelName = "SAMPLE";
  d.root.caseType = 2;
  d.root.times = {0, 25, 50, 75, 100};
  d.root.period = 100.0;
  d.root.staticLoads.nodes = {};
  // Albedo of node 1 and solar of node 2 equal to the time and to twice it.
  d.root.albedo = {{1}, {{0}, {25}, {50}, {75}, {100}}};
  d.root.solar = {{2}, {{0}, {50}, {100}, {150}, {200}}};
  write_acd(d);
  ASSERT_EQ(open(), -1);
  struct Step {
    double timem;
    std::int64_t reads;  // rows read by this call: two datasets
    double te;
  };
  const std::vector<Step> steps = {
      {10, 4, 10},                   // first call: both rows of both datasets
      {20, 0, 20},                   // same bracket
      {24.5, 0, 24.5}, {30, 2, 30},  // one step forward: the upper rows only
      {60, 2, 60},     {40, 2, 40},  // one step back: the lower rows only
      {90, 4, 90},                   // a jump of two brackets
      {110, 4, 10},                  // the next cycle starts again at the first bracket
      {115, 0, 15},
  };
  for (const Step& s : steps) {
    const std::int64_t before = acds_row_reads();
    at(s.timem);
    EXPECT_EQ(acds_row_reads() - before, s.reads) << s.timem;
    EXPECT_DOUBLE_EQ(qa(1), s.te) << s.timem;
    EXPECT_DOUBLE_EQ(qs(2), 2 * s.te) << s.timem;
  }
}

TEST_F(AcdsUpdate, ASteadyStateSolutionLeavesLoadsAndGreyConductorsAlone) {
  open_sample(2);
  text_assign(cc_text(GLOC.SOLVER), "SSTEST");
  const std::int32_t gr12 = gr_with_value(0.5);
  at(25.0);
  EXPECT_EQ(qa(1), 1.5);
  EXPECT_EQ(gar_radiativeconds(gr12), 0.5);
  EXPECT_EQ(acds_row_reads(), 0);
}

TEST_F(AcdsUpdate, OrbitArcMissionsMapTheTimeThroughTheArcs) {
  acd::Description d;
  d.modelName = "SAMPLE";
  d.root.caseType = 3;
  d.root.times = {0, 50, 100};
  d.root.arcs = {{0, 0, 100, 500}};
  d.root.albedo = {{1}, {{0}, {10}, {30}}};
  write_acd(d);
  ASSERT_EQ(open(), -1);
  at(250.0);  // folded onto 50
  EXPECT_DOUBLE_EQ(qa(1), 10.0);
  at(475.0);  // 75
  EXPECT_DOUBLE_EQ(qa(1), 20.0);
  at(500.0);  // the end: start plus one orbit
  EXPECT_DOUBLE_EQ(qa(1), 30.0);
  EXPECT_TRUE(new_frames().empty());
  GLOI.MLEVEL = 1;
  at(600.0);  // beyond the last arc: the last time, with a warning
  EXPECT_DOUBLE_EQ(qa(1), 30.0);
  expect_message("TIMINT: TIMEM exceeded end time of last orbit arc.", 2, 2, "TIMIN1");
}

TEST_F(AcdsUpdate, WavebandConductorsFollowTheNodeTemperaturesAlsoInSteadyState) {
  acd::Description d;
  d.modelName = "SAMPLE";
  d.root.caseType = 4;
  d.root.times = {0, 100};
  // One band from 0 to 1 m: every product with a node temperature is above
  // 0.1 m K, the whole black-body power lies in the band.
  d.root.wavebands = {0.0, 1.0};
  d.root.albedo = {{1}, {{4}, {8}}};
  d.root.radiative.pairs = {{"", 1, "", 2}};
  d.root.radiative.bandValues = {{{0.2}}, {{0.4}}};
  write_acd(d);
  ASSERT_EQ(open(), -1);
  GLOR.TABS = 273.15;
  gar_thermalnodetemps(node_index(1, 1)) = 20.0;
  gar_thermalnodetemps(node_index(1, 2)) = -40.0;
  const std::int32_t gr12 = gr_with_value(0.5);
  at(25.0);
  EXPECT_NEAR(gar_radiativeconds(gr12), 0.25, 1e-15);
  EXPECT_DOUBLE_EQ(qa(1), 5.0);
  text_assign(cc_text(GLOC.SOLVER), "SSNEWT");
  at(75.0);
  EXPECT_NEAR(gar_radiativeconds(gr12), 0.35, 1e-15);
  EXPECT_DOUBLE_EQ(qa(1), 5.0);  // loads stay in a steady-state solution
  at(500.0);                     // after the last time: the last row
  EXPECT_NEAR(gar_radiativeconds(gr12), 0.4, 1e-15);
  at(-5.0);  // before the first: the first row
  EXPECT_NEAR(gar_radiativeconds(gr12), 0.2, 1e-15);
  EXPECT_TRUE(new_frames().empty());
}

TEST_F(AcdsUpdate, ASingleTimeRowGivesConstantValues) {
  acd::Description d;
  d.modelName = "SAMPLE";
  d.root.caseType = 2;
  d.root.times = {10};
  d.root.period = 50.0;
  d.root.albedo = {{1}, {{3.5}}};
  write_acd(d);
  ASSERT_EQ(open(), -1);
  for (const double t : {-100.0, 0.0, 10.0, 33.0, 1e6}) {
    at(t);
    EXPECT_EQ(qa(1), 3.5) << t;
  }
  EXPECT_EQ(acds_row_reads(), 2);
}

TEST_F(AcdsUpdate, ARowThatCannotBeReadEndsTheRunNamingTheDataset) {
  open_sample(2);
  // The handle of the albedo values is closed behind the manager's back: the
  // next row read fails.
  auto* root = const_cast<AcdsModelNode*>(acds_main_model());
  root->loadValues[kAcdsAlbedo].reset();
  GLOR.TIMEM = 10.0;
  EXPECT_EQ(run_end_status([] { ACDDYU(); }), 1);
  expect_message(
      "Cannot read ACD dataset@@Dataset: /ModelData/TimeDependent/AlbedoFluxes/Values<NL>ACD file: "
      "SAMPLE.acd@",
      4, 1, "(acds)Load2DDatasetRowDble");
}

// A load or conductor value that is not a finite number ends the run where
// its row (or the static list) is read, naming the dataset, the row, the entry
// and the node.
TEST_F(AcdsUpdate, ValuesThatAreNotFiniteEndTheRunWhereTheyAreRead) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string td = "/ModelData/TimeDependent/";
  struct Case {
    std::int32_t case_type;
    std::string ref;
    double value;
    double timem;  // the first update that reads the row; < -1e9: the static load
    std::string routine, where;
  };
  const std::vector<Case> cases = {
      {2, "ModelData/TimeDependent/SolarFluxes/Values[1]", inf, 25.0, "(acds)Load2DDatasetRowDble",
       td + "SolarFluxes/Values, time row 2 (time 50), entry 1: Node 3 in main model"},
      {2, "ModelData/TimeDependent/AlbedoFluxes/Values[5]", nan, 75.0, "(acds)Load2DDatasetRowDble",
       td + "AlbedoFluxes/Values, time row 3 (time 100), entry 2: Node 2 in main model"},
      {3, "ModelData/TimeDependent/RadiativeConductors/Values[3]", -inf, 25.0, "(acds)Load2DDatasetRowDble",
       td + "RadiativeConductors/Values, time row 2 (time 50), entry 2: the conductor from Node 2 in main model "
            "to Node 10 in model SUB1 (SAMPLE:SUB1)"},
      {4, "ModelData/TimeDependent/RadiativeConductors/Values[5]", nan, 25.0, "(acds)Load3DTdDatasetRowDble",
       td + "RadiativeConductors/Values, time row 2 (time 50), entry 1 band 2: the conductor from Node 1 in main "
            "model to Node 2 in main model"},
      {2, "ModelData/Static/SolarFluxes[1]", nan, -2e9, "(acds)staticloadtree",
       "/ModelData/Static/SolarFluxes, entry 2: Node 2 in main model"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    acds_reset_for_tests();
    acd::Description d = sample(c.case_type);
    d.root.arrays.reset();
    d.root.submodels[1].arrays.reset();
    acd::Fault f;
    f.kind = acd::Fault::Kind::Set;
    f.target = acd::parse_object_ref(c.ref);
    f.value = c.value;
    d.options.faults = {f};
    write_acd(d);
    ASSERT_EQ(open(), -1);
    (void)new_frames();
    if (c.timem < -1e9) {
      EXPECT_EQ(run_end_status([] { acds_staticload(); }), 1);
    } else {
      acds_staticload();
      if (c.timem > 25.0) at(25.0);
      GLOR.TIMEM = c.timem;
      EXPECT_EQ(run_end_status([] { ACDDYU(); }), 1);
    }
    expect_message(
        "ACD value is not a finite number@Reading the ACD heat loads and radiative conductors@ACD file "
        "name: SAMPLE.acd@Dataset: " +
            c.where,
        4, 2, c.routine);
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Strings padded with NULs, compound members in another order and with a
// member more: every field is read by its name, every path ends at its NUL.
TEST_F(AcdsUpdate, CompoundsOfOtherWritersAreReadByTheirFieldNames) {
  for (const acd::StringPad pad : {acd::StringPad::NullTerm, acd::StringPad::NullPad}) {
    acds_reset_for_tests();
    acd::Description d = sample(3);
    d.root.arrays.reset();
    d.root.submodels[1].arrays.reset();
    d.root.times = {0.0, 50.0, 100.0, 350.0, 400.0};
    d.root.albedo.values = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
    d.root.solar.values = {{7}, {8}, {9}, {10}, {11}};
    d.root.remainder.values = {{0.5}, {0.25}, {0.125}, {0}, {0}};
    d.root.radiative.values = {{0.01, 0.02}, {0.03, 0.04}, {0.05, 0.06}, {0.07, 0.08}, {0.09, 0.1}};
    d.options.stringPad = pad;
    d.options.reverseCompoundFields = true;
    d.options.extraCompoundField = true;
    write_acd(d);
    ASSERT_EQ(open(), -1);
    const AcdsModelNode& root = *acds_main_model();
    ASSERT_EQ(root.orbitalArcTimes.size(), 2u);
    EXPECT_EQ(root.orbitalArcTimes[1].start, 300.0);
    EXPECT_EQ(root.orbitalArcTimes[1].startFirst, 300.0);
    EXPECT_EQ(root.orbitalArcTimes[1].endFirst, 400.0);
    EXPECT_EQ(root.orbitalArcTimes[1].endAll, 700.0);
    ASSERT_EQ(root.radCondNodeJMap.size(), 2u);
    if (pad == acd::StringPad::NullTerm) {
      EXPECT_EQ(root.radCondIndexMap[1], gr_with_value(0.125));
    }
    EXPECT_EQ(root.radCondNodeJMap[1], node_index(2, 10));
    at(175.0);  // first arc, folded onto 75
    EXPECT_DOUBLE_EQ(gar_radiativeconds(root.radCondIndexMap[1]), 0.05);
    at(625.0);  // second arc: 300 + mod(325, 100) = 325, between 100 and 350
    EXPECT_DOUBLE_EQ(qa(1), 5.0 + 2.0 * 225.0 / 250.0);
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
