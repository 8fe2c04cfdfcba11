// The iterations end fast: a state that is not a number, a pressure that is
// not positive, a subcooled or near-critical state either gives a finite
// positive density or ends the run through the unrecoverable-error banner
// naming the routine; none of them spins.
#include <cmath>
#include <limits>

#include "fluidprops_fixture.hpp"
#include "tests/support/numbers.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {


class IterationLimits : public PropertyFixture {};

TEST_F(IterationLimits, MartinHouDensityOfAStateWithoutAVapourRootEndsTheRun) {
  EXPECT_EXIT(PROS04(0.0, kNaN, 0.0, 300.0), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(PROS04(0.0, 1e5, 0.0, kNaN), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(PROS04(0.0, 0.0, 0.0, 300.0), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(PROS04(0.0, -1e5, 0.0, 300.0), ::testing::ExitedWithCode(1), "");
  // Far into the compressed liquid (R11 at 1 MPa and 250 K, R12 at 3 MPa and 300 K).
  EXPECT_EXIT(PROS04(0.0, 1e6, 0.0, 250.0), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(PROS06(0.0, 3e6, 0.0, 300.0), ::testing::ExitedWithCode(1), "");
}

TEST_F(IterationLimits, MartinHouDensityNearTheCriticalPointConverges) {
  for (const double rho : {PROS04(0.0, 4.4e6, 0.0, 471.15), PROS06(0.0, 4.1e6, 0.0, 385.15),
                           PROS10(0.0, 4.9e6, 0.0, 369.0), PROS14(0.0, 4.0e6, 0.0, 355.0)}) {
    EXPECT_TRUE(std::isfinite(rho));
    EXPECT_GT(rho, 0.0);
  }
}

TEST_F(IterationLimits, WaterVapourDensityNeverReturnsANonPositiveValueSilently) {
  EXPECT_EXIT(PROS02(0.0, kNaN, 0.0, 400.0), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(PROS02(0.0, 1e5, 0.0, kNaN), ::testing::ExitedWithCode(1), "");
  for (double P : {1e6, 5e6, 1e7}) {
    for (double T : {273.15, 300.0, 400.0, 500.0}) {
      reports().clear();
      const double rho = PROS02(0.0, P, 0.0, T);
      EXPECT_TRUE(std::isfinite(rho) && rho > 0.0) << P << " " << T;
      for (const Report& r : reports()) {
        EXPECT_EQ(r.routine, "PROS02");
        if (r.number == 4) {
          EXPECT_EQ(rho, P / (461.5 * T));
        }
      }
    }
  }
}

TEST_F(IterationLimits, SpecificHeatOfASubcooledRefrigerantStopsInTheDensity) {
  EXPECT_EXIT(PCP04(1e6, 250.0, 0), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(PCP10(kNaN, 300.0, 0), ::testing::ExitedWithCode(1), "");
}

TEST_F(IterationLimits, ClosedFormsPassANumberThatIsNotANumberThrough) {
  EXPECT_TRUE(std::isnan(PSAT04(0.0, 0.0, kNaN)));
  EXPECT_TRUE(std::isnan(PSIG03(kNaN, 0.0)));
  EXPECT_TRUE(std::isnan(PROS16(0, 0.0, kNaN, 0.0, 300.0)));
  EXPECT_TRUE(std::isnan(PRHO00(1e5, 0.0, kNaN, 0.0)));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
