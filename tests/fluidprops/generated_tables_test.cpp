// The generated table data: every given end and junction value held bit for
// bit, junction values shared by both sub-grids, grids as given, every value
// finite; and the generator's own checks when its Python dependencies exist.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fluidprops/data/tables.hpp"
#include "fluidprops_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace data = fluidprops::data;

// Per-table record built by collect: the values read from the table and the values the test
// expects, kept side by side so they can be compared entry by entry, plus full copies of the
// sub-grids for the shape checks.
struct TableAnchors {
  std::string name;
  // One entry for the first value of the first sub-grid, then one per sub-grid end, so a table of
  // K sub-grids holds K + 1 values (K + 2 for PETH16).
  std::vector<double> held;                // end and junction values in the table
  // Widened to double, so a float literal compares bit for bit against a single-precision value
  // stored in a double; literals without the f suffix are double constants.
  std::vector<double> given;               // the values as given (decimals, single precision unless noted)
  std::vector<std::vector<double>> grids;  // all values per sub-grid
};

// Builds the record by copying each sub-grid and reading its anchor points. Example: a three-value
// entry such as PRHO01 needs K = 2: the first value of sub-grid 0, the end of sub-grid 0 (the
// junction) and the end of sub-grid 1.
template <std::size_t K>
TableAnchors collect(const char* name, const fluidprops::PropertyTable<K>& t, std::vector<double> given) {
  TableAnchors a{name, {}, std::move(given), {}};
  // Each sub-grid exposes a raw values pointer and a count; the pair becomes a vector so the
  // checks below can use front, back and indexing.
  for (const auto& g : t.grids) a.grids.emplace_back(g.values, g.values + g.count);
  // Relies on K being at least 1; with no sub-grids grids[0] would not exist.
  a.held.push_back(a.grids[0].front());
  for (std::size_t k = 0; k < K; ++k) {
    a.held.push_back(a.grids[k].back());
    // The ammonia vapour enthalpy's third sub-grid starts below the second's end: its first value is given too.
    if (std::string(name) == "PETH16" && k == 1) a.held.push_back(a.grids[2].front());
  }
  return a;
}

// #name stringizes the table symbol, so the recorded name and the data::name lookup always agree;
// the variadic values become the given vector.
#define TABLE_ANCHORS(name, ...) collect(#name, data::name, {__VA_ARGS__})

// Builds a fresh list on each call; each TABLE_ANCHORS line copies its table's grids, so callers
// hold their own copy.
std::vector<TableAnchors> all_tables() {
  return {
      TABLE_ANCHORS(PRHO01, 1000.06f, 834.76f, 573.13f),
      TABLE_ANCHORS(PRHO02, 0.0048f, 0.2482f, 5.1476f, 15.0074f, 63.4171f),
      TABLE_ANCHORS(PRHO03, 1692.15f, 1182.3f, 690.39f),
      TABLE_ANCHORS(PRHO04, 0.0495f, 2.4467f, 52.563f, 186.2457f, 365.1137f),
      TABLE_ANCHORS(PRHO05, 1699.059f, 1207.598f, 722.928f),
      TABLE_ANCHORS(PRHO06, 0.0533f, 2.6385f, 57.2961f, 212.4724f, 416.7801f),
      TABLE_ANCHORS(PRHO07, 1603.68f, 1313.16f, 930.74f),
      TABLE_ANCHORS(PRHO08, 0.0384f, 1.9261f, 40.9664f, 140.058f, 230.1676f),
      TABLE_ANCHORS(PRHO09, 1502.03f, 935.63f, 582.52f),
      TABLE_ANCHORS(PRHO10, 0.0395f, 1.9589f, 42.2732f, 145.0651f, 356.9586f),
      TABLE_ANCHORS(PRHO11, 1771.35f, 1273.81f, 765.49f),
      TABLE_ANCHORS(PRHO12, 0.0659f, 3.2604f, 73.1088f, 284.6924f, 433.1685f),
      TABLE_ANCHORS(PRHO13, 1569.55f, 1045.29f, 643.82f),
      TABLE_ANCHORS(PRHO14, 0.0527f, 2.5902f, 56.8075f, 210.9728f, 414.0651f),
      TABLE_ANCHORS(PRHO15, 732.71f, 632.35f, 482.83f),
      TABLE_ANCHORS(PRHO16, 0.063f, 8.248f, 51.672f, 106.464f, 197.996f),
      TABLE_ANCHORS(PETH01, 746.8f, 255029.4f, 429689.6f, 919153.8f, 1833800.4f),
      TABLE_ANCHORS(PETH02, 2503786.0f, 2609773.0f, 2681181.0f, 2798401.0f, 2402141.5f),
      TABLE_ANCHORS(PETH03, -24833.2f, 9176.0f, 72741.1f, 131326.0f, 239503.7f),
      TABLE_ANCHORS(PETH04, 188636.6f, 240668.0f, 279611.6f),
      TABLE_ANCHORS(PETH05, -57576.7f, -5833.2f, 1584.5f, 49882.0f, 168810.0f),
      TABLE_ANCHORS(PETH06, 139086.0f, 178705.9f, 193913.5f),
      TABLE_ANCHORS(PETH07, -36233.7f, 12983.2f, 68585.6f, 135879.6f, 224353.2f),
      TABLE_ANCHORS(PETH08, 248732.8f, 290824.0f, 326018.7f, 334356.9f, 334554.5f),
      TABLE_ANCHORS(PETH09, -68476.4f, 16343.9f, 226854.4f),
      TABLE_ANCHORS(PETH10, 200671.9f, 245132.4f, 259511.2f),
      TABLE_ANCHORS(PETH11, -34665.5f, 17621.4f, 50240.4f, 132844.0f, 206225.0f),
      TABLE_ANCHORS(PETH12, 124599.4f, 182671.3f, 233736.1f),
      TABLE_ANCHORS(PETH13, -59987.5f, -38451.8f, 10384.8f, 63957.4f, 159439.5f),
      TABLE_ANCHORS(PETH14, 132011.5f, 172103.9f, 180154.0f),
      TABLE_ANCHORS(PETH15, -435268.9f, -101176.1f, -16877.0f, 41824.4f, 227280.4f, 485827.1f, 449505.9f),
      TABLE_ANCHORS(PETH16, 1036835.5f, 1152691.5f, 1166813.25f, 1167081.25f, 1026618.5f, 655644.7f),
      TABLE_ANCHORS(PTS02, 0.188f, 60.932f, 102.527f, 214.671f, 366.168f),
      TABLE_ANCHORS(PTS04, -69.3256f, 9.5097f, 44.5157f, 109.5821f, 199.4085f),
      TABLE_ANCHORS(PTS06, -106.6473f, -41.6156f, -12.6014f, 41.621f, 113.2004f),
      TABLE_ANCHORS(PTS08, -76.6071f, -4.1393f, 27.6371f, 86.5959f, 179.3439f),
      TABLE_ANCHORS(PTS10, -112.2852f, -51.5465f, -25.1882f, 23.3973f, 96.2427f),
      TABLE_ANCHORS(PTS12, -82.7465f, -9.4259f, 22.9077f, 83.5047f, 146.315f),
      TABLE_ANCHORS(PTS14, -117.5434f, -56.2588f, -29.8122f, 19.2399f, 83.6214f),
      TABLE_ANCHORS(PTS16, -71.2144f, -43.2795f, -18.8506f, 24.9043f, 69.8546f, 115.554f, 131.0773f),
      TABLE_ANCHORS(PCND01, 0.5683f, 0.6792f, 0.4375f),
      TABLE_ANCHORS(PCND02, 0.0173f, 0.0397f, 0.1362f),
      TABLE_ANCHORS(PCND03, 0.1149f, 0.0662f, 0.0246f),
      TABLE_ANCHORS(PCND04, 0.01018f, 0.0111f, 0.02235f),
      TABLE_ANCHORS(PCND05, 0.1131f, 0.0686f, 0.0242f),
      TABLE_ANCHORS(PCND06, 0.00701f, 0.01287f, 0.02088f),
      TABLE_ANCHORS(PCND07, 0.1438f, 0.085f, 0.0294f),
      TABLE_ANCHORS(PCND08, 0.00843f, 0.01423f, 0.02569f),
      TABLE_ANCHORS(PCND09, 0.1364f, 0.0843f, 0.0331f),
      TABLE_ANCHORS(PCND10, 0.00699f, 0.01429f, 0.02922f),
      TABLE_ANCHORS(PCND11, 0.0902f, 0.0611f, 0.0224f),
      TABLE_ANCHORS(PCND12, 0.00918f, 0.01295f, 0.01768f),
      TABLE_ANCHORS(PCND13, 0.103f, 0.0583f, 0.0251f),
      TABLE_ANCHORS(PCND14, 0.01298f, 0.01283f, 0.02366f),
      TABLE_ANCHORS(PCND15, 0.6312f, 0.5097f, 0.3292f),
      TABLE_ANCHORS(PCND16, 0.01526f, 0.03916f, 0.0635f),
      TABLE_ANCHORS(PVSC01, 0.001793f, 0.000155f, 6.497e-05f),
      TABLE_ANCHORS(PVSC02, 9.226e-06, 1.577e-05, 2.382e-05),
      TABLE_ANCHORS(PVSC03, 0.001654f, 0.0002376f, 4.216e-05f),
      TABLE_ANCHORS(PVSC04, 1.08e-05f, 1.337e-05f, 3.243e-05f),
      TABLE_ANCHORS(PVSC05, 0.001007f, 0.0002115f, 3.648e-05f),
      TABLE_ANCHORS(PVSC06, 1.032e-05f, 1.641e-05f, 2.987e-05f),
      TABLE_ANCHORS(PVSC07, 0.001314f, 0.0002259f, 4.25e-05f),
      TABLE_ANCHORS(PVSC08, 1.128e-05f, 1.762e-05f, 2.992e-05f),
      TABLE_ANCHORS(PVSC09, 0.0004755f, 0.0001896f, 3.422e-05f),
      TABLE_ANCHORS(PVSC10, 1.013e-05f, 1.633e-05f, 2.952e-05f),
      TABLE_ANCHORS(PVSC11, 0.001795, 0.0002877, 3.578e-05),
      TABLE_ANCHORS(PVSC12, 1.009e-05f, 1.289e-05f, 2.983e-05f),
      TABLE_ANCHORS(PVSC13, 0.0005701f, 0.0001503f, 3.331e-05f),
      TABLE_ANCHORS(PVSC14, 9.578e-06f, 1.478e-05f, 3.037e-05f),
      TABLE_ANCHORS(PVSC15, 0.0006899, 0.0001736, 7.6e-05),
      TABLE_ANCHORS(PVSC16, 6.573e-06, 1.189e-05, 1.351e-05),
      TABLE_ANCHORS(PCP01, 4198.12f, 4385.72f, 10680.53f),
      TABLE_ANCHORS(PCP02, 1868.07f, 2846.68f, 16944.59f),
      TABLE_ANCHORS(PCP03, 816.76f, 965.79f, 1256.88f),
      TABLE_ANCHORS(PCP05, 832.42f, 975.45f, 1897.43f),
      TABLE_ANCHORS(PCP07, 563.15f, 654.78f, 5416.11f),
      TABLE_ANCHORS(PCP08, 322.3f, 564.35f, 914.99f),
      TABLE_ANCHORS(PCP09, 1067.64f, 1276.7f, 2112.85f),
      TABLE_ANCHORS(PCP11, 786.86f, 1046.27f, 1294.3f),
      TABLE_ANCHORS(PCP13, 566.76f, 718.75f, 825.5f),
      TABLE_ANCHORS(PCP15, 4841.28f, 4649.18f, 6275.14f),
      TABLE_ANCHORS(PCP16, 1986.81f, 4168.26f, 6436.2f),
      // Compressibility of liquid ammonia (1/bar, double constants) and the
      // second virial coefficient of ammonia (cm3/mol, double constants).
      TABLE_ANCHORS(PKT15, 4.5e-05, 0.000183, 0.000767),
      TABLE_ANCHORS(PB16, -1020.038, -33.4),
  };
}

#undef TABLE_ANCHORS

// Anchor test: the held and given lists must match in length and in every value, compared with
// exact equality.
TEST(GeneratedTables, HoldEveryGivenEndAndJunctionValueBitForBit) {
  const auto tables = all_tables();
  // 85 is the number of TABLE_ANCHORS entries: 16 each for PRHO, PETH, PCND and PVSC, 8 PTS, 11
  // PCP, plus PKT15 and PB16.
  EXPECT_EQ(tables.size(), 85u);
  for (const TableAnchors& t : tables) {
    // ASSERT ends the whole test on the first length mismatch, because indexing given by held's
    // size would otherwise run past its end.
    ASSERT_EQ(t.held.size(), t.given.size()) << t.name;
    for (std::size_t i = 0; i < t.held.size(); ++i) EXPECT_EQ(t.held[i], t.given[i]) << t.name << " value " << i;
  }
}

// Each sub-grid's last value must equal the next one's first, and every stored value must be
// finite.
TEST(GeneratedTables, ShareJunctionValuesAndHoldOnlyFiniteValues) {
  for (const TableAnchors& t : all_tables()) {
    for (std::size_t k = 0; k + 1 < t.grids.size(); ++k) {
      // PETH16's third sub-grid starts below the second's end, so that junction is not shared and
      // is skipped.
      if (t.name == "PETH16" && k == 1) continue;
      EXPECT_EQ(t.grids[k].back(), t.grids[k + 1].front()) << t.name << " junction " << k + 1;
    }
    for (const auto& g : t.grids)
      for (double v : g) EXPECT_TRUE(std::isfinite(v)) << t.name;
  }
}

// Direction that physics requires: saturation temperature and vapour density
// rise with pressure (ammonia vapour density with temperature), liquid density
// and liquid viscosity fall with temperature (water from its density maximum on).
TEST(GeneratedTables, AreMonotoneWherePhysicsRequires) {
  // direction is +1 for a property that must rise from point to point and -1 for one that must
  // fall.
  struct Case {
    std::string name;
    int direction;
    // Only its sign matters below: any positive value turns on the skip of the early points of the
    // first sub-grid.
    double from;  // variable below which the direction is not asserted
  };
  const std::vector<Case> cases = {{"PTS02", 1, 0},       {"PTS04", 1, 0},   {"PTS06", 1, 0},   {"PTS08", 1, 0},
                                   {"PTS10", 1, 0},       {"PTS12", 1, 0},   {"PTS14", 1, 0},   {"PTS16", 1, 0},
                                   {"PRHO02", 1, 0},      {"PRHO04", 1, 0},  {"PRHO06", 1, 0},  {"PRHO08", 1, 0},
                                   {"PRHO10", 1, 0},      {"PRHO12", 1, 0},  {"PRHO14", 1, 0},  {"PRHO16", 1, 0},
                                   {"PRHO01", -1, 277.2}, {"PRHO03", -1, 0}, {"PRHO05", -1, 0}, {"PRHO07", -1, 0},
                                   {"PRHO09", -1, 0},     {"PRHO11", -1, 0}, {"PRHO13", -1, 0}, {"PRHO15", -1, 0},
                                   {"PVSC01", -1, 0},     {"PVSC03", -1, 0}, {"PVSC05", -1, 0}, {"PVSC07", -1, 0},
                                   {"PVSC09", -1, 0},     {"PVSC11", -1, 0}, {"PVSC13", -1, 0}, {"PVSC15", -1, 0}};
  const auto tables = all_tables();
  for (const Case& c : cases) {
    const auto it = std::find_if(tables.begin(), tables.end(), [&](const TableAnchors& t) { return t.name == c.name; });
    ASSERT_NE(it, tables.end()) << c.name;
    for (std::size_t k = 0; k < it->grids.size(); ++k) {
      const auto& g = it->grids[k];
      for (std::size_t j = 1; j < g.size(); ++j) {
        // With from > 0, which holds only for PRHO01, the differences ending at points 1 to 19 of
        // the first sub-grid are not checked, so the first pair compared is g[19], g[20].
        if (k == 0 && j < 20 && c.from > 0) continue;  // water below its density maximum
        // Multiplying by direction turns both cases into one strict test; equal neighbours fail as
        // well as reversed ones.
        EXPECT_GT((g[j] - g[j - 1]) * c.direction, 0.0) << c.name << " sub-grid " << k + 1 << " point " << j;
      }
    }
  }
}

// No spike: a second difference whose sign differs from both neighbours' and
// which stands out from the local median.
TEST(GeneratedTables, HaveNoSpikes) {
  for (const TableAnchors& t : all_tables()) {
    for (std::size_t k = 0; k < t.grids.size(); ++k) {
      const auto& g = t.grids[k];
      std::vector<double> d2;
      // d2[i] is the second difference centred on grid point i + 1; a sub-grid of n points gives n
      // - 2 of them.
      for (std::size_t j = 2; j < g.size(); ++j) d2.push_back(g[j] - 2.0 * g[j - 1] + g[j - 2]);
      double scale = 0.0;
      // The largest magnitude in the sub-grid scales a tiny absolute allowance, so rounding noise
      // is not flagged where the curvature is nearly zero.
      for (double v : g) scale = std::max(scale, std::fabs(v));
      // Only the interior second differences are tested, since each needs a neighbour on both
      // sides; a sub-grid with fewer than five points is never tested.
      for (std::size_t i = 1; i + 1 < d2.size(); ++i) {
        std::vector<double> window;
        // Window of up to 11 magnitudes, d2[i-5] to d2[i+5], clipped at both ends of the sub-grid.
        for (std::size_t w = (i >= 5 ? i - 5 : 0); w < std::min(d2.size(), i + 6); ++w)
          window.push_back(std::fabs(d2[w]));
        // nth_element puts the element of index size/2 in sorted position; for an even window this
        // is the upper of the two middle values.
        std::nth_element(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2), window.end());
        const double median = window[window.size() / 2];
        const bool alternating = d2[i] * d2[i - 1] < 0 && d2[i] * d2[i + 1] < 0;
        // Example: a window of magnitudes all 0.5 and d2[i] = 3 with both neighbours of opposite
        // sign; 3 > 4 × 0.5 plus the allowance, so it counts as a spike.
        EXPECT_FALSE(alternating && std::fabs(d2[i]) > 4.0 * median + 1e-9 * scale)
            << t.name << " sub-grid " << k + 1 << " point " << i + 1;
      }
    }
  }
}

// The inner entries of two double-constant tables, sampled every 20 points, must match the listed
// constants exactly.
TEST(GeneratedTables, InnerValuesOfTheVirialAndCompressibilityTables) {
  EXPECT_EQ(data::PB16_1[1], -945.484);
  EXPECT_EQ(data::PB16_1[21], -249.264);
  EXPECT_EQ(data::PB16_1[41], -113.828);
  EXPECT_EQ(data::PB16_1[61], -62.518);
  EXPECT_EQ(data::PB16_1[81], -39.619);
  EXPECT_EQ(data::PKT15_1[77], 0.00012);
}

TEST(GeneratedTables, OverlappingAmmoniaEnthalpySubGridsAgreeAt3328000Pa) {
  const auto& g = data::PETH16.grids[2];
  // Three-point interpolation in PETH16's third sub-grid at 3328000 Pa must agree with the last
  // entry of PETH16_2 to within 0.01.
  const double at = fluidprops::interpolate(g, fluidprops::Interpolation::ThreePoint, 3328000.0);
  EXPECT_NEAR(at, data::PETH16_2.back(), 0.01);
}

// Checks that each tabulated saturation temperature reproduces its grid pressure through the
// vapour-pressure function, within about one millikelvin.
template <std::size_t K>
void expect_inverse_of(const char* name, const fluidprops::PropertyTable<K>& t, double (*psat)(double, double, double),
                       std::int32_t first_point) {
  for (std::size_t k = 0; k < K; ++k) {
    const auto& g = t.grids[k];
    // first_point applies only to the first sub-grid; later sub-grids are checked from their first
    // point.
    for (std::int32_t j = k == 0 ? first_point : 0; j < g.count; ++j) {
      // The grid variable is pressure, rebuilt from start and step; the table value is in Celsius,
      // hence the 273.15.
      const double P = g.start + j * g.step;
      const double T = g.values[j] + 273.15;
      // Central difference over ±0.01 K. Dividing the pressure error by this slope gives the
      // temperature error, so the bound 0.001 × dP/dT means 1 mK. Example: with a slope of 2000
      // Pa/K a point may miss by up to 2 Pa.
      const double dPdT = (psat(0.0, 0.0, T + 0.01) - psat(0.0, 0.0, T - 0.01)) / 0.02;
      EXPECT_LE(std::fabs(psat(0.0, 0.0, T) - P), 0.001 * dPdT) << name << " at " << P << " Pa";
    }
  }
}

TEST(GeneratedTables, SaturationTemperaturesInvertTheVapourPressureCorrelationsWithinAMillikelvin) {
  // A plain TEST with no fixture, so reports from the correlations are discarded through a no-op
  // reporter set here and undone at the end.
  fluidprops::set_reporter([](std::string_view, int, int, std::string_view, std::int32_t) {});
  // Water from its 17th point: its given value at 610 Pa lies 0.22 K off its
  // correlation, and the difference fades over the first points.
  expect_inverse_of("PTS02", data::PTS02, PSAT02, 16);
  expect_inverse_of("PTS16", data::PTS16, PSAT16, 0);
  // The refrigerants up to their correlations' critical temperatures (the tables go a little past).
  const auto below_critical = [](const char* name, const auto& t, auto psat, double Tc) {
    for (std::size_t k = 0; k < t.grids.size(); ++k) {
      const auto& g = t.grids[k];
      for (std::int32_t j = 0; j < g.count; ++j) {
        const double P = g.start + j * g.step;
        const double T = g.values[j] + 273.15;
        // The 0.02 K margin keeps T + 0.01 in the slope estimate below Tc.
        if (T >= Tc - 0.02) continue;
        const double dPdT = (psat(0.0, 0.0, T + 0.01) - psat(0.0, 0.0, T - 0.01)) / 0.02;
        EXPECT_LE(std::fabs(psat(0.0, 0.0, T) - P), 0.001 * dPdT) << name << " at " << P << " Pa";
      }
    }
  };
  below_critical("PTS04", data::PTS04, PSAT04, 471.15);
  below_critical("PTS06", data::PTS06, PSAT06, 385.15);
  below_critical("PTS08", data::PTS08, PSAT08, 451.6);
  below_critical("PTS10", data::PTS10, PSAT10, 369.17);
  below_critical("PTS12", data::PTS12, PSAT12, 418.86);
  below_critical("PTS14", data::PTS14, PSAT14, 355.31);
  fluidprops::reset_reporter();
}

// The liquid's inverse takes its first step's specific heat within the
// liquid's density tables: every liquid specific-heat table covers the
// temperatures of its fluid's saturated-liquid density table.
TEST(GeneratedTables, EachLiquidSpecificHeatTableCoversItsDensityTable) {
  // A specific-heat table covers a density table when its first sub-grid starts no later and its
  // last sub-grid ends no earlier; both must use the same grid variable and units.
  const auto covers = [](const auto& cp, const auto& rho) {
    return cp.grids.front().start <= rho.grids.front().start && cp.grids.back().end >= rho.grids.back().end;
  };
  EXPECT_TRUE(covers(data::PCP01, data::PRHO01));
  EXPECT_TRUE(covers(data::PCP03, data::PRHO03));
  EXPECT_TRUE(covers(data::PCP05, data::PRHO05));
  EXPECT_TRUE(covers(data::PCP07, data::PRHO07));
  EXPECT_TRUE(covers(data::PCP09, data::PRHO09));
  EXPECT_TRUE(covers(data::PCP11, data::PRHO11));
  EXPECT_TRUE(covers(data::PCP13, data::PRHO13));
  EXPECT_TRUE(covers(data::PCP15, data::PRHO15));
}

TEST(GeneratedTables, GeneratorChecksPassWhenItsPythonDependenciesArePresent) {
  const std::string python = "/usr/bin/python3";
  // Probes for the three Python modules first; any non-zero status from std::system skips the test
  // rather than failing it.
  if (std::system((python + " -c 'import numpy, scipy, iapws' > /dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << "python3-numpy, python3-scipy or python3-iapws missing: generator checks skipped";
  }
  // TNA_SOURCE_DIR must expand to a string literal, since it is joined to the neighbouring
  // literals at compile time.
  const std::string cmd = python + " " TNA_SOURCE_DIR "/fluidprops/data/generate_tables.py --check";
  // The generator's check mode must exit with status 0; the command is printed on failure.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
