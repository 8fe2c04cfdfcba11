// The table lookup: interpolation forms against closed forms, the edges of the
// range, junctions, last cells, the overlapping sub-grids of the ammonia
// vapour enthalpy, and the range warnings of every table family.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fluidprops/data/tables.hpp"
#include "fluidprops/table.hpp"
#include "fluidprops_fixture.hpp"
#include "tests/support/numbers.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using fluidprops::Interpolation;
using fluidprops::lookup;
using fluidprops::PropertyTable;
using fluidprops::Side;
using fluidprops::SubGrid;

// y = 3 + 2x - 0.5x^2 sampled on two sub-grids: [1, 4] with 7 points and [4, 10] with 13.
constexpr double quad(double x) { return 3.0 + 2.0 * x - 0.5 * x * x; }
template <std::size_t N>
constexpr std::array<double, N> sample(double s, double e) {
  std::array<double, N> y{};
  for (std::size_t j = 0; j < N; ++j) y[j] = quad(s + static_cast<double>(j) * ((e - s) / static_cast<double>(N - 1)));
  return y;
}
constexpr auto kG1 = sample<7>(1.0, 4.0);
constexpr auto kG2 = sample<13>(4.0, 10.0);
constexpr PropertyTable<2> kQuadratic{Interpolation::ThreePoint, {SubGrid(1.0, 4.0, kG1), SubGrid(4.0, 10.0, kG2)}};
constexpr PropertyTable<2> kLinear{Interpolation::Linear, {SubGrid(1.0, 4.0, kG1), SubGrid(4.0, 10.0, kG2)}};

TEST(TableLookup, ThreePointFormIsExactOnAQuadraticEverywhereInsideIncludingLastCells) {
  for (double x = 1.0; x < 10.0; x += 0.0625) {
    const auto r = lookup(kQuadratic, x);
    EXPECT_EQ(r.side, Side::Inside);
    EXPECT_NEAR(r.value, quad(x), 1e-12) << x;
  }
  // Just below each sub-grid's end: the last three points, no index beyond the grid.
  EXPECT_NEAR(lookup(kQuadratic, std::nextafter(4.0, 0.0)).value, quad(4.0), 1e-12);
  EXPECT_NEAR(lookup(kQuadratic, std::nextafter(10.0, 0.0)).value, quad(10.0), 1e-12);
}

TEST(TableLookup, LinearFormIsTheChordBetweenNeighbouringPoints) {
  // Between 4.5 and 5.0 (sub-grid 2, step 0.5) the chord of the quadratic.
  const double y0 = quad(4.5), y1 = quad(5.0);
  for (double x = 4.5; x < 5.0; x += 0.05)
    EXPECT_NEAR(lookup(kLinear, x).value, y0 + (x - 4.5) * 2.0 * (y1 - y0), 1e-12);
  EXPECT_NEAR(lookup(kLinear, std::nextafter(10.0, 0.0)).value, quad(10.0), 1e-12);
}

TEST(TableLookup, EdgesGiveEndValuesAndSides) {
  for (const auto* t : {&kQuadratic, &kLinear}) {
    EXPECT_EQ(lookup(*t, 1.0).side, Side::Inside);
    EXPECT_NEAR(lookup(*t, 1.0).value, quad(1.0), 1e-14);
    const auto below = lookup(*t, std::nextafter(1.0, 0.0));
    EXPECT_EQ(below.side, Side::Below);
    EXPECT_EQ(below.value, kG1[0]);
    const auto at_end = lookup(*t, 10.0);
    EXPECT_EQ(at_end.side, Side::Above);
    EXPECT_EQ(at_end.value, kG2[12]);
    const auto nan = lookup(*t, kNaN);
    EXPECT_EQ(nan.side, Side::Above);
    EXPECT_EQ(nan.value, kG2[12]);
    EXPECT_EQ(lookup(*t, -std::numeric_limits<double>::infinity()).side, Side::Below);
    // A junction is looked up in the next sub-grid, at its first point.
    EXPECT_NEAR(lookup(*t, 4.0).value, kG2[0], 1e-14);
  }
}

TEST(TableLookup, DerivedConstantsComeFromTheEndsAndCount) {
  const SubGrid& g = fluidprops::data::PRHO01.grids[0];
  EXPECT_EQ(g.step, (497.33 - 273.16) / 79.0);
  EXPECT_EQ(g.inv_step, 1.0 / ((497.33 - 273.16) / 79.0));
  EXPECT_EQ(g.last_cell, 497.33 - (497.33 - 273.16) / 79.0);
  EXPECT_DOUBLE_EQ(g.last_cell, 494.49240506329113);
}

class TableRoutines : public PropertyFixture {};

TEST_F(TableRoutines, LiquidWaterDensityAtItsEdges) {
  EXPECT_NEAR(PRHO01(0, 273.16, 0.0), 1000.06, 1e-4);
  EXPECT_TRUE(quiet());
  EXPECT_EQ(PRHO01(7, std::nextafter(273.16, 0.0), 0.0), 1000.0599975585938);
  Report r = only_report();
  EXPECT_EQ(r.trimmed(),
            "Temperature out of range for liquid density function@ Node 0 in main model@T + TABS = 273.16 K; the table "
            "runs from 273.16 to 623.45 K: its first value is used");
  EXPECT_EQ(r.severity, 2);
  EXPECT_EQ(r.number, 1);
  EXPECT_EQ(r.routine, "PRHO01");
  EXPECT_EQ(r.text.size(), 500u);
  EXPECT_EQ(PRHO01(0, 623.45, 0.0), 573.1300048828125);
  EXPECT_EQ(only_report().trimmed(),
            "Temperature out of range for liquid density function@@T + TABS = 623.45 K; the table runs from 273.16 to "
            "623.45 K: its last value is used");
  EXPECT_EQ(PRHO01(0, kNaN, 0.0), 573.1300048828125);
  EXPECT_EQ(only_report().routine, "PRHO01");
  // Junction from sub-grid 2, continuous with the last cell of sub-grid 1.
  EXPECT_NEAR(PRHO01(0, 497.33, 0.0), held(834.76f), 1e-9);
  EXPECT_NEAR(PRHO01(0, std::nextafter(497.33, 0.0), 0.0), held(834.76f), 1e-6);
  EXPECT_TRUE(quiet());
  // Relative temperatures: TABS is added.
  EXPECT_EQ(PRHO01(0, 0.0, 273.16), PRHO01(0, 273.16, 0.0));
}

// Beyond the problem and the node, a range warning gives the variable as the
// routine forms it, its value, and the table's range (its grid's first start
// and last end) with their unit, so that a value given in the wrong unit
// shows at its first warning: water at "1.5" bar read as 1.5 Pa, a table in
// kelvin asked at a relative temperature with TABS left at 0.
TEST_F(TableRoutines, RangeWarningsNameTheValueAndTheTablesRange) {
  struct Case {
    std::string what;
    std::function<double()> call;
    std::string info;  // the part after the problem and the location
  };
  const std::vector<Case> cases = {
      {"pressure in bar", [] { return PTS02(0, 0.0, 1.5, 273.15); },
       "P + PABS = 1.5 Pa; the table runs from 610 to 20090810 Pa: its first value is used"},
      {"pressure with its offset, above", [] { return PETH02(0, 1.0e5, 3.0e7); },
       "P + PABS = 30100000 Pa; the table runs from 610 to 20090810 Pa: its last value is used"},
      {"vapour density", [] { return PRHO02(0, 0.0, 1.5); },
       "P + PABS = 1.5 Pa; the table runs from 610 to 10999616 Pa: its first value is used"},
      {"relative temperature without TABS", [] { return PRHO01(0, 20.0, 0.0); },
       "T + TABS = 20 K; the table runs from 273.16 to 623.45 K: its first value is used"},
      {"at the table's end, which lies outside", [] { return PRHO01(0, 623.45, 0.0); },
       "T + TABS = 623.45 K; the table runs from 273.16 to 623.45 K: its last value is used"},
      {"not a number", [] { return PETH01(0, 0.0, std::nan("")); },
       "P + PABS = nan Pa; the table runs from 610 to 20090810 Pa: its last value is used"},
      {"degrees Celsius, below", [] { return PKT15(0, -78.0, 273.15); },
       "T + TABS - 273.15 = -78 degC; the table runs from -77 to 91 degC: its first value is used"},
  };
  for (const Case& c : cases) {
    c.call();
    const Report r = only_report();
    const std::size_t problem_end = r.trimmed().find('@');
    ASSERT_NE(problem_end, std::string::npos) << c.what;
    EXPECT_EQ(r.trimmed().substr(problem_end), "@@" + c.info) << c.what;
    EXPECT_EQ(r.text.size(), 500u) << c.what;
  }
  // The location keeps its place as the second part.
  PTS02(7, 0.0, 1.5, 273.15);
  EXPECT_EQ(only_report().trimmed(),
            "Pressure out of range for saturation temperature function@ Node 0 in main model@P + PABS = 1.5 Pa; the "
            "table runs from 610 to 20090810 Pa: its first value is used");
}

TEST_F(TableRoutines, LinearLiquidR114DensityInterpolatesBetweenItsLastTwoPointsOfSubGridOne) {
  const auto& g = fluidprops::data::PRHO11_1;
  const double h = (373.65 - 199.85) / 79.0;
  const double x0 = 199.85 + 78 * h;
  const double x = 0.5 * (x0 + 373.65);
  EXPECT_NEAR(PRHO11(0, x, 0.0), 0.5 * (g[78] + g[79]), 1e-9);
}

TEST_F(TableRoutines, SaturationTemperatureFormReturnsCelsiusPlusOffset) {
  EXPECT_EQ(PTS02(0, 0.0, 600.0, 0.0), 273.3379999935627);
  Report r = only_report();
  EXPECT_EQ(r.trimmed(),
            "Pressure out of range for saturation temperature function@@P + PABS = 600 Pa; the table runs from 610 to "
            "20090810 Pa: its first value is used");
  EXPECT_EQ(r.routine, "PTS02 ");
  EXPECT_NEAR(PTS02(0, 0.0, 600.0, 273.15), 0.188, 1e-6);
  reports().clear();
  // Relative pressure: PABS is added; at the start no warning.
  EXPECT_NEAR(PTS02(0, 100.0, 510.0, 273.15), 0.188, 1e-6);
  EXPECT_TRUE(quiet());
  EXPECT_NEAR(PTS16(0, 0.0, 11100000.0, 0.0), held(131.0773f) + 273.15, 1e-9);
  EXPECT_EQ(only_report().routine, "PTS16 ");
}

TEST_F(TableRoutines, AmmoniaVapourEnthalpyUsesItsOverlappingSubGrids) {
  const auto& t = fluidprops::data::PETH16;
  // Just below 3328000 Pa: sub-grid 2 (30000 Pa steps); at 3328000 sub-grid 3 counted from 3300000.
  EXPECT_EQ(t.grids[1].step, 30000.0);
  EXPECT_EQ(t.grids[2].step, 50000.0);
  const double below = PETH16(0, 0.0, std::nextafter(3328000.0, 0.0));
  const double at = PETH16(0, 0.0, 3328000.0);
  EXPECT_NEAR(below, held(1166813.25f), 1e-3);
  EXPECT_NEAR(at, below, 0.01);
  EXPECT_NEAR(PETH16(0, 0.0, 3300000.0 + 1.0), 0.0, 2e6);  // inside sub-grid 2
  EXPECT_TRUE(quiet());
  // The first point of sub-grid 3 is its own anchor, never looked up below 3328000.
  EXPECT_EQ(fluidprops::data::PETH16_3[0], held(1167081.25f));
}

TEST_F(TableRoutines, AmmoniaVapourDensityWarnsWithTheTemperature) {
  EXPECT_EQ(PRHO16(3, -93.15, 273.15), 0.06300000101327896);
  Report r = only_report();
  EXPECT_EQ(
      r.trimmed(),
      "Temperature too low for saturated vapour density of ammonia@Temperature =     -93.15 Node 0 in main model");
  EXPECT_EQ(r.number, 1);
  EXPECT_EQ(r.routine, "PRHO16");
  EXPECT_EQ(PRHO16(0, 405.15, 0.0), 197.99600219726562);
  r = only_report();
  EXPECT_EQ(r.trimmed(), "Temperature too high for saturated vapour density of ammonia@Temperature =     405.15");
  EXPECT_EQ(r.number, 2);
}

TEST_F(TableRoutines, EveryFamilyWarnsWithItsOwnWordsAndName) {
  struct Case {
    double (*fn)(node_t, double, double);
    const char* words;
    const char* name;
  };
  const Case temperature_cases[] = {
      {PRHO03, "Temperature out of range for liquid density function@", "PRHO03"},
      {PCND16, "Temperature out of range for conductivity function@", "PCND16"},
      {PVSC01, "Temperature out of range for liquid viscosity function@", "PVSC01"},
      {PVSC16, "Temperature out of range for vapour viscosity function@", "PVSC16"},
      {PCP01, "Temperature out of range for specific heat function@", "PCP01 "},
      {PCP16, "Temperature out of range for specific heat function@", "PCP16 "},
  };
  for (const Case& c : temperature_cases) {
    c.fn(0, 100.0, 0.0);
    const Report r = only_report();
    EXPECT_TRUE(r.trimmed().starts_with(std::string(c.words) + "@")) << c.name << ": " << r.trimmed();
    EXPECT_EQ(r.routine, c.name);
    EXPECT_EQ(r.severity, 2);
  }
  // Pressure forms (PABS first), liquids and vapours alike.
  PRHO02(0, 0.0, 1.0);
  EXPECT_TRUE(only_report().trimmed().starts_with("Pressure out of range for saturated vapour density function@@"));
  PETH03(0, 0.0, 1.0);
  EXPECT_TRUE(only_report().trimmed().starts_with("Pressure out of range for vapour enthalpy function@@"));
  PETH16(0, 0.0, 2e7);
  EXPECT_EQ(only_report().routine, "PETH16");
}

TEST_F(TableRoutines, ConductivityOfAmmoniaVapourBelowItsRange) {
  EXPECT_EQ(PCND16(0, 100.0, 0.0), 0.015259999781847);
  EXPECT_EQ(only_report().routine, "PCND16");
  // At the junction the shared value, just below it the last chord of sub-grid 1.
  EXPECT_NEAR(PCND16(0, 332.25, 0.0), held(0.03916f), 1e-12);
  EXPECT_NEAR(PCND16(0, std::nextafter(332.25, 0.0), 0.0), held(0.03916f), 1e-9);
  EXPECT_TRUE(quiet());
}

TEST_F(TableRoutines, AmmoniaCompressibilityTakesCelsiusAndKeepsItsUpperEnd) {
  EXPECT_NEAR(PKT15(0, 0.0, 273.15), 1.2e-9, 1e-20);
  EXPECT_NEAR(PKT15(0, 91.0, 273.15), 7.67e-9, 1e-18);
  EXPECT_TRUE(quiet());
  EXPECT_EQ(PKT15(0, 91.01, 273.15), 0.000767 * 1.0E-5);
  EXPECT_EQ(
      only_report().trimmed(),
      "Temperature out of range for compressibility function@@T + TABS - 273.15 = 91.01 degC; the table runs from "
      "-77 to 91 degC: its last value is used");
  EXPECT_EQ(PKT15(0, -78.0, 273.15), 4.5e-05 * 1.0E-5);
  EXPECT_EQ(only_report().routine, "PKT15 ");
  EXPECT_NEAR(PKT15(0, 31.0, 273.15), 0.000183e-5, 1e-20);
  EXPECT_EQ(PKT15(0, kNaN, 273.15), 0.000767 * 1.0E-5);
  EXPECT_EQ(only_report().routine, "PKT15 ");
}

TEST_F(TableRoutines, AmmoniaSecondVirialCoefficient) {
  EXPECT_EQ(PB16(0, 195.0, 0.0), 0.001 * -1020.038);
  EXPECT_NEAR(PB16(0, 300.0, 0.0), -0.249264, 1e-15);
  EXPECT_NEAR(PB16(0, 197.5, 0.0), 0.001 * 0.5 * (-1020.038 - 945.484), 1e-12);
  EXPECT_TRUE(quiet());
  EXPECT_EQ(PB16(0, 194.0, 0.0), -1.020038);
  Report r = only_report();
  EXPECT_EQ(r.trimmed(), "Temperature too low for 2nd Virial Coefficient of ammonia@Temperature =     194.00");
  EXPECT_EQ(r.number, 1);
  EXPECT_EQ(r.routine, "PB16  ");
  EXPECT_EQ(PB16(0, 700.0, 0.0), -0.0334);
  EXPECT_EQ(only_report().number, 2);
  EXPECT_NEAR(PB16(0, std::nextafter(700.0, 0.0), 0.0), -0.0334, 1e-12);
  EXPECT_TRUE(quiet());
  EXPECT_EQ(PB16(0, kNaN, 0.0), -0.0334);
  EXPECT_EQ(only_report().number, 2);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
