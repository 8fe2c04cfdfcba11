// The density a hydraulic solution keeps per node (fluidprops/kept_density.hpp)
// against XRHO itself: the same bits at every pressure, temperature, liquid
// quality, fluid and offset, and the same reports at every call.
#include "fluidprops/kept_density.hpp"

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "fluidprops/dispatchers.hpp"
#include "fluidprops_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class KeptDensityTest : public PropertyFixture {};

struct Offsets {
  double tabs, pabs;
};

TEST_F(KeptDensityTest, GivesXrhoBitForBitAndReportsAtEveryCallAsXrhoDoes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Liquid water inside its tables, below and above the density table, above
  // the critical temperature (a saturation-pressure warning) and not a number.
  const std::vector<double> temperatures = {20.0, 20.0, 85.5, -60.0, 300.0, 400.0, nan, 20.0};
  const std::vector<double> pressures = {2.0e5, 2.0e5 + 0.1, 1.9e5, 5.0e6, 1.0e3};
  struct State {
    std::int32_t fluid;
    double quality;
  };
  const std::vector<State> states = {{2, 0.0}, {2, -1.0}, {1, 0.0}, {5, 0.0}};
  const std::vector<Offsets> offsets = {{273.15, 0.0}, {0.0, 101325.0}, {273.15, 0.0}};
  std::int64_t compared = 0, reported = 0;
  for (const State& s : states) {
    KeptDensity kept;  // one node, its temperatures and offsets changing
    for (const Offsets& o : offsets) {
      GLOR.TABS = o.tabs;
      GLOR.PABS = o.pabs;
      const double shift = o.tabs == 0.0 ? 273.15 : 0.0;
      for (const double t : temperatures) {
        for (const double p : pressures) {
          const double T = t + shift, P = p - o.pabs;
          reports().clear();
          const double direct = XRHO(P, T, s.quality, s.fluid, 7);
          const std::size_t direct_reports = reports().size();
          reports().clear();
          const double value = kept(P, T, s.quality, s.fluid, 7);
          EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(direct))
              << "fluid " << s.fluid << " X " << s.quality << " T " << T << " P " << P << " TABS " << o.tabs;
          EXPECT_EQ(reports().size(), direct_reports) << "fluid " << s.fluid << " T " << T << " P " << P;
          reported += static_cast<std::int64_t>(direct_reports);
          ++compared;
        }
      }
    }
  }
  EXPECT_EQ(compared, 4 * 3 * 8 * 5);
  EXPECT_GT(reported, 0);  // the warnings were met
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
