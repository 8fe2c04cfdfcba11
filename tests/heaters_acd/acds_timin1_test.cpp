// Orbit-arc time mapping and the waveband conductor functions, against the
// worked cases of their definitions and the black-body series.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "heaters_acd/radcond_waveband.hpp"
#include "heaters_acd/timin1.hpp"
#include "tests/heaters_acd/acds_test_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class AcdsTimin1 : public AcdsFixture {
 protected:
  void SetUp() override {
    AcdsFixture::SetUp();
    GLOI.MLEVEL = 1;
  }
};

TEST_F(AcdsTimin1, OneArcFoldsItsBodyAndWarnsOutsideIt) {
  const std::vector<OrbitArc> arcs = {{0, 0, 100, 500}};
  const std::vector<double> axis = {0, 50, 100};
  EXPECT_DOUBLE_EQ(TIMIN1(arcs, axis, 250.0), 50.0);
  EXPECT_DOUBLE_EQ(TIMIN1(arcs, axis, 500.0), 100.0);
  EXPECT_DOUBLE_EQ(TIMIN1(arcs, axis, 500.0 * (1 + 5e-8)), 100.0);  // the end within the tolerance
  EXPECT_TRUE(new_frames().empty());
  EXPECT_DOUBLE_EQ(TIMIN1(arcs, axis, 600.0), 100.0);
  expect_message("TIMINT: TIMEM exceeded end time of last orbit arc.", 2, 2, "TIMIN1");
  EXPECT_DOUBLE_EQ(TIMIN1(arcs, axis, -10.0), 0.0);
  expect_message("TIMINT: TIMEM before start of first arc.", 2, 1, "TIMIN1");
}

TEST_F(AcdsTimin1, LeadInsGapsAndLaterArcs) {
  const std::vector<OrbitArc> two = {{0, 0, 100, 300}, {300, 350, 450, 1000}};
  const std::vector<double> axis = {0, 100, 200, 350, 450};
  EXPECT_DOUBLE_EQ(TIMIN1(two, axis, 320.0), 100.0 + 250.0 * 20.0 / 50.0);
  EXPECT_DOUBLE_EQ(TIMIN1(two, axis, 700.0), 400.0);
  // The axis holds the arc's end time itself: the time is used as it is.
  const std::vector<double> with_end = {0, 100, 300, 350, 450};
  EXPECT_DOUBLE_EQ(TIMIN1(two, with_end, 320.0), 320.0);
  const std::vector<OrbitArc> gap = {{0, 0, 100, 300}, {400, 400, 500, 900}};
  const std::vector<double> gap_axis = {0, 100, 250, 400, 500};
  EXPECT_DOUBLE_EQ(TIMIN1(gap, gap_axis, 350.0), 100.0 + 300.0 * 50.0 / 100.0);
  // The end of arc 1 with a gap after it: start plus one orbit.
  EXPECT_DOUBLE_EQ(TIMIN1(gap, gap_axis, 300.0), 100.0);
  // The lead-in of the first arc maps onto the time itself.
  const std::vector<OrbitArc> lead = {{0, 20, 120, 500}};
  const std::vector<double> lead_axis = {0, 20, 120};
  EXPECT_DOUBLE_EQ(TIMIN1(lead, lead_axis, 10.0), 10.0);
  EXPECT_TRUE(new_frames().empty());
}

TEST_F(AcdsTimin1, AMappedTimeOutsideTheAxisStopsTheRun) {
  const std::vector<OrbitArc> arcs = {{0, 0, 100, 500}};
  const std::vector<double> short_axis = {0, 50};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_end_status([&] { TIMIN1(arcs, short_axis, 275.0); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "STOP TIMIN1 1\n");
}

TEST_F(AcdsTimin1, TheFractionalPowerTableMatchesTheSeries) {
  struct Entry {
    int m;
    double value;
  };
  // Published values of the black-body fraction function.
  const std::vector<Entry> entries = {{0, 0.0},        {10, 3.207746e-4}, {20, 0.0667303},
                                      {30, 0.273230},  {50, 0.633727},    {100, 0.914157},
                                      {200, 0.985554}, {500, 0.998904},   {1000, 0.999855}};
  for (const Entry& e : entries) {
    EXPECT_NEAR(black_body_table(e.m), e.value, 6e-7 + 1e-6 * e.value) << e.m;
    if (e.m < kBlackBodyTableLast) {
      EXPECT_NEAR(BlackBodyFracPower(e.m * 1e-4), black_body_table(e.m), 1e-15) << e.m;
    }
  }
  // Ascending, and the interpolation stays within the neighbouring entries.
  for (int m = 1; m <= kBlackBodyTableLast; ++m) EXPECT_GT(black_body_table(m), black_body_table(m - 1)) << m;
  EXPECT_NEAR(BlackBodyFracPower(0.00255), 0.5 * (black_body_table(25) + black_body_table(26)), 1e-15);
  EXPECT_NEAR(BlackBodyFracPower(0.00255), black_body_fraction_series(0.00255), 2e-4);
  EXPECT_EQ(BlackBodyFracPower(0.0), 0.0);
  EXPECT_EQ(BlackBodyFracPower(-1.0), 0.0);
  EXPECT_EQ(BlackBodyFracPower(0.1), 1.0);
  EXPECT_EQ(BlackBodyFracPower(7.0), 1.0);
  EXPECT_EQ(BlackBodyFracPower(std::numeric_limits<double>::infinity()), 1.0);
  EXPECT_TRUE(new_frames().empty());
  EXPECT_EQ(run_end_status([] { BlackBodyFracPower(std::nan("")); }), 1);
  expect_message("Wavelength-temperature product is not a number@Computing a waveband radiative conductor", 4, 1,
                 "(acds)BlackBodyFracPower");
}

TEST_F(AcdsTimin1, PiecewiseGreyConductors) {
  const std::vector<double> wide = {0.0, 1.0};
  const std::vector<double> value = {0.3};
  EXPECT_NEAR(RadCondPiecewiseGreyBody(300.0, 250.0, 1, wide, value), 0.3, 1e-15);
  // Equal temperatures give a finite value; so do temperatures 1e-7 K apart.
  const std::vector<double> edges = {1e-6, 5e-6, 2e-5, 1e-3};
  const std::vector<double> bands = {0.1, 0.5, 0.8};
  for (const double dt : {0.0, 1e-7, -1e-7}) {
    const double g = RadCondPiecewiseGreyBody(290.0, 290.0 + dt, 3, edges, bands);
    EXPECT_TRUE(std::isfinite(g)) << dt;
    EXPECT_GT(g, 0.1);
    EXPECT_LT(g, 0.8);
  }
  // Swapping the nodes gives the same value.
  for (const auto& [a, b] : std::vector<std::pair<double, double>>{{300, 250}, {250.5, 250.0}, {1000, 4}}) {
    EXPECT_NEAR(RadCondPiecewiseGreyBody(a, b, 3, edges, bands), RadCondPiecewiseGreyBody(b, a, 3, edges, bands), 1e-14)
        << a << " " << b;
  }
  // The net exchange equals the sum of the band exchanges (by the series).
  const double t1 = 320.0, t2 = 180.0;
  double q = 0.0;
  for (std::size_t i = 0; i < 3; ++i) {
    const double f1 = black_body_fraction_series(edges[i + 1] * t1) - black_body_fraction_series(edges[i] * t1);
    const double f2 = black_body_fraction_series(edges[i + 1] * t2) - black_body_fraction_series(edges[i] * t2);
    q += bands[i] * (f1 * std::pow(t1, 4) - f2 * std::pow(t2, 4));
  }
  EXPECT_NEAR(RadCondPiecewiseGreyBody(t1, t2, 3, edges, bands) * (std::pow(t1, 4) - std::pow(t2, 4)), q,
              2e-4 * std::fabs(q));
  EXPECT_EQ(RadCondPiecewiseGreyBody(t1, t2, 0, edges, bands), 0.0);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
