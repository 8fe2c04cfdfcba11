// The compressed liquids of water and ammonia against independent reference
// equations, over a table of states: enthalpy, density, the sign of (dh/dp)
// at constant temperature and of c_v, and c_v itself. The liquid is
// referenced to its saturated liquid at its own temperature; the tables here
// are not the code's output but IAPWS-IF97 for water and the Helmholtz
// equation of Tillner-Roth, Harms-Watzenberg and Baehr (1993) for ammonia,
// both as python3-iapws evaluates them
// (tests/data/fluid/compressed_liquid_reference.py prints the rows).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "fluidprops/dispatchers.hpp"
#include "tests/fluidprops/fluidprops_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

struct LiquidState {
  double t;     // degrees C
  double p;     // Pa
  double h;     // J/kg
  double rho;   // kg/m3
  double cv;    // J/(kg K)
  double dhdp;  // (dh/dp) at constant T, m3/kg
  double hl;    // the saturated liquid at t, J/kg
};

// IAPWS-IF97 (python3-iapws).
constexpr LiquidState kWater[] = {
    {1.0, 1e+06, 5189.114, 1000.356, 4210.5, 0.0010124, 4176.65},
    {1.0, 5e+06, 9226.674, 1002.363, 4192.3, 0.0010064, 4176.65},
    {1.0, 1e+07, 14240.62, 1004.846, 4170.2, 0.00099919, 4176.65},
    {1.0, 1.5e+07, 19218.88, 1007.301, 4148.8, 0.00099216, 4176.65},
    {1.0, 2e+07, 24162.52, 1009.728, 4128.2, 0.00098533, 4176.65},
    {25.0, 1e+06, 105761.3, 997.4523, 4135.2, 0.00092545, 104838.4},
    {25.0, 5e+06, 109457, 999.2429, 4121.9, 0.00092243, 104838.4},
    {25.0, 1e+07, 114059.9, 1001.461, 4105.8, 0.00091872, 104838.4},
    {25.0, 1.5e+07, 118644.3, 1003.657, 4090.1, 0.00091508, 104838.4},
    {25.0, 2e+07, 123210.7, 1005.832, 4074.8, 0.00091151, 104838.4},
    {50.0, 1e+06, 210187.9, 988.438, 4021.8, 0.0008622, 209336.2},
    {50.0, 5e+06, 213634, 990.1673, 4011.8, 0.00086085, 209336.2},
    {50.0, 1e+07, 217934, 992.3091, 3999.4, 0.00085916, 209336.2},
    {50.0, 1.5e+07, 222225.6, 994.4291, 3987.4, 0.00085747, 209336.2},
    {50.0, 2e+07, 226508.7, 996.5276, 3975.6, 0.00085578, 209336.2},
    {100.0, 1e+06, 419774.2, 958.775, 3766.4, 0.00075132, 419099.2},
    {100.0, 5e+06, 422781.9, 960.6351, 3760.6, 0.00075253, 419099.2},
    {100.0, 1e+07, 426548, 962.9316, 3753.3, 0.00075391, 419099.2},
    {100.0, 1.5e+07, 430320.8, 965.1974, 3746.2, 0.00075518, 419099.2},
    {100.0, 2e+07, 434099.6, 967.4333, 3739.1, 0.00075633, 419099.2},
    {150.0, 1e+06, 632574.9, 917.3042, 3526, 0.00061756, 632251.6},
    {150.0, 5e+06, 635055.4, 919.5555, 3522.3, 0.00062263, 632251.6},
    {150.0, 1e+07, 638183.6, 922.3188, 3517.8, 0.00062856, 632251.6},
    {150.0, 1.5e+07, 641340.3, 925.0286, 3513.3, 0.00063408, 632251.6},
    {150.0, 2e+07, 644523.8, 927.6876, 3508.9, 0.00063924, 632251.6},
    {200.0, 5e+06, 853800.4, 867.2705, 3314.4, 0.0004148, 852393.1},
    {200.0, 1e+07, 855917.9, 870.9465, 3310.8, 0.00043191, 852393.1},
    {200.0, 1.5e+07, 858117.1, 874.5114, 3307.5, 0.00044754, 852393.1},
    {200.0, 2e+07, 860391.1, 877.9741, 3304.3, 0.00046188, 852393.1},
    {250.0, 5e+06, 1085662, 800.0814, 3150.4, -1.7934e-05, 1085687},
    {250.0, 1e+07, 1085717, 805.7011, 3146.4, 3.8607e-05, 1085687},
    {250.0, 1.5e+07, 1086036, 811.0241, 3142.7, 8.765e-05, 1085687},
    {250.0, 2e+07, 1086584, 816.0874, 3139.5, 0.00013063, 1085687},
    {275.0, 1e+07, 1209074, 765.1215, 3086.1, -0.00035482, 1210705},
    {275.0, 1.5e+07, 1207558, 772.1483, 3081.2, -0.00025467, 1210705},
    {275.0, 2e+07, 1206500, 778.6934, 3077, -0.00017128, 1210705},
    {300.0, 1e+07, 1343097, 715.2896, 3049.6, -0.0011419, 1344771},
    {300.0, 1.5e+07, 1338063, 725.5533, 3039.5, -0.00088495, 1344771},
    {300.0, 2e+07, 1334140, 734.7062, 3031.5, -0.00069306, 1344771},
};

// Tillner-Roth et al. (1993) (python3-iapws).
constexpr LiquidState kAmmonia[] = {
    {-40.0, 1e+06, 19963.99, 690.5826, 2868, 0.00085622, 19170.03},
    {-40.0, 2e+06, 20821.22, 691.0461, 2869.9, 0.00085824, 19170.03},
    {-40.0, 5e+06, 23404.78, 692.423, 2875.5, 0.0008641, 19170.03},
    {-40.0, 1e+07, 27748.52, 694.6741, 2884.4, 0.00087328, 19170.03},
    {-20.0, 1e+06, 109169.9, 665.5957, 2833.8, 0.00076611, 108550.5},
    {-20.0, 2e+06, 109937.6, 666.16, 2835.4, 0.00076934, 108550.5},
    {-20.0, 5e+06, 112259.7, 667.8311, 2840, 0.00077865, 108550.5},
    {-20.0, 1e+07, 116189.5, 670.5474, 2847.7, 0.00079305, 108550.5},
    {0.0, 1e+06, 200366.6, 638.9727, 2801, 0.00064386, 200000.1},
    {0.0, 2e+06, 201013.2, 639.6699, 2802.3, 0.00064935, 200000.1},
    {0.0, 5e+06, 202985, 641.7254, 2806.2, 0.00066504, 200000.1},
    {0.0, 1e+07, 206370.9, 645.0398, 2812.7, 0.00068883, 200000.1},
    {20.0, 1e+06, 293848.3, 610.3259, 2771.2, 0.0004621, 293782.6},
    {20.0, 2e+06, 294315.5, 611.2121, 2772.1, 0.00047218, 293782.6},
    {20.0, 5e+06, 295775.2, 613.808, 2774.8, 0.00050051, 293782.6},
    {20.0, 1e+07, 298384.7, 617.9434, 2779.8, 0.00054226, 293782.6},
    {40.0, 2e+06, 390716.2, 579.9624, 2748.4, 0.00018341, 390636.6},
    {40.0, 5e+06, 391353.2, 583.3894, 2748.9, 0.00024002, 390636.6},
    {40.0, 1e+07, 392758.9, 588.7424, 2751.3, 0.00031956, 390636.6},
    {60.0, 5e+06, 491315, 549.0949, 2734.4, -0.00022325, 491968.1},
    {60.0, 1e+07, 490652.4, 556.4559, 2730.8, -5.0475e-05, 491968.1},
    {80.0, 5e+06, 599241.6, 507.8758, 2745.3, -0.0012281, 600342.5},
    {80.0, 1e+07, 594394.9, 519.1766, 2725.8, -0.00075112, 600342.5},
};

class CompressedLiquid : public PropertyFixture {
 protected:
  void SetUp() override {
    PropertyFixture::SetUp();
    GLOR.TABS = 273.15;
  }
};

// The enthalpy and density of the code at a state, and c_v from them: the
// internal energy h - p / rho at the state and at 0.5 K either side along the
// line of the state's density (the pressure there found by Newton steps on
// the density).
struct CodeState {
  double h, rho, dhdp, cv;
};

CodeState code_state(std::int32_t fluid, double t, double p) {
  CodeState s;
  s.h = XENTH(p, t, 0.0, fluid, 0);
  s.rho = XRHO(p, t, 0.0, fluid, 0);
  const double dp = 1.0e4;
  s.dhdp = (XENTH(p + dp, t, 0.0, fluid, 0) - XENTH(p - dp, t, 0.0, fluid, 0)) / (2.0 * dp);
  auto energy_on_isochore = [&](double ti) {
    double pi = p;
    for (int i = 0; i < 20; ++i) {
      const double r = XRHO(pi, ti, 0.0, fluid, 0);
      const double slope = (XRHO(pi + dp, ti, 0.0, fluid, 0) - XRHO(pi - dp, ti, 0.0, fluid, 0)) / (2.0 * dp);
      pi += (s.rho - r) / slope;
    }
    return XENTH(pi, ti, 0.0, fluid, 0) - pi / s.rho;
  };
  const double dt = 0.5;
  s.cv = (energy_on_isochore(t + dt) - energy_on_isochore(t - dt)) / (2.0 * dt);
  return s;
}

// Water from 1 to 300 degrees C and 1 to 20 MPa: the enthalpy within
// 1 kJ/kg of IAPWS-IF97 (the saturated-liquid table itself lies up to
// 0.7 kJ/kg above it near 300 degrees C), the density within 0.5 %,
// (dh/dp)_T of the right sign where it is not within 5 % of v of zero (it
// turns negative near 250 degrees C, where 1 - T alpha does), and c_v
// positive and within 10 % (it comes from second derivatives of the tables).
TEST_F(CompressedLiquid, WaterMeetsIapwsIf97) {
  const std::int32_t water = FTYPEI("WATER");
  for (const LiquidState& r : kWater) {
    SCOPED_TRACE(std::to_string(r.t) + " C, " + std::to_string(r.p) + " Pa");
    const CodeState s = code_state(water, r.t, r.p);
    EXPECT_NEAR(s.h, r.h, 1.0e3);
    EXPECT_NEAR(s.rho, r.rho, 0.005 * r.rho);
    if (std::fabs(r.dhdp) > 0.05 / r.rho) {
      EXPECT_EQ(s.dhdp > 0.0, r.dhdp > 0.0) << s.dhdp << " " << r.dhdp;
    }
    EXPECT_GT(s.cv, 0.0);
    EXPECT_NEAR(s.cv, r.cv, 0.1 * r.cv);
  }
  EXPECT_TRUE(quiet());
}

// Ammonia from -40 to 80 degrees C and 1 to 10 MPa (its critical pressure is
// 11.3 MPa), the same way: the enthalpy's rise above the saturated liquid at
// the same temperature (its saturated tables have a reference state of their
// own) within 1 kJ/kg, the density within 0.5 %, the sign of (dh/dp)_T
// (negative from about 50 degrees C) and c_v positive and within 20 % (the
// liquid's specific-heat and compressibility tables lie up to 15 and 9 %
// from the same equation).
TEST_F(CompressedLiquid, AmmoniaMeetsTheTillnerRothEquation) {
  const std::int32_t ammonia = FTYPEI("AMMONIA");
  for (const LiquidState& r : kAmmonia) {
    SCOPED_TRACE(std::to_string(r.t) + " C, " + std::to_string(r.p) + " Pa");
    const CodeState s = code_state(ammonia, r.t, r.p);
    const double hl = XENTH(XPRESS(r.t, ammonia, 0), r.t, 0.0, ammonia, 0);
    EXPECT_NEAR(s.h - hl, r.h - r.hl, 1.0e3);
    EXPECT_NEAR(s.rho, r.rho, 0.005 * r.rho);
    if (std::fabs(r.dhdp) > 0.05 / r.rho) {
      EXPECT_EQ(s.dhdp > 0.0, r.dhdp > 0.0) << s.dhdp << " " << r.dhdp;
    }
    EXPECT_GT(s.cv, 0.0);
    EXPECT_NEAR(s.cv, r.cv, 0.2 * r.cv);
  }
  EXPECT_TRUE(quiet());
}

// Every fluid with a liquid, where no independent data are at hand for the
// compressed liquid (the halocarbons) as well: at 2 and 10 K below its
// saturation temperature at 0.3 MPa and at 1, 3 and 5 MPa above the
// saturation pressure there (and at the pressure itself), c_v is positive
// (R502, whose liquid density does not depend on the pressure, has no
// isochore to take it along), the Joule-Thomson coefficient XJT (from the density's temperature slope) is
// -(dh/dp)_T / cp of the enthalpy within 2 % of v / cp (the two belong to one
// liquid), and the liquid at the saturation state is the saturated liquid
// (enthalpy within 0.1 J/kg, temperature within 1 mK).
TEST_F(CompressedLiquid, EveryLiquidIsOneLiquidInItsEnthalpyAndDensity) {
  for (const std::int32_t f : {1, 2, 5, 6, 7, 8, 9, 10}) {
    const double p0 = 3.0e5, ts = XTEMPS(p0, f, 0);
    for (const double below : {2.0, 10.0}) {
      const double t = ts - below, ps = XPRESS(t, f, 0);
      for (const double above : {0.0, 1.0e6, 3.0e6, 5.0e6}) {
        SCOPED_TRACE(std::to_string(f) + ": " + std::to_string(t) + " C, " + std::to_string(ps + above) + " Pa");
        const CodeState s = code_state(f, t, ps + above);
        if (f != 10) {
          EXPECT_GT(s.cv, 0.0);
        }
        const double cp = XCP(ps + above, t, 0.0, f, 0), v = 1.0 / s.rho;
        EXPECT_NEAR(XJT(ps + above, t, 0.0, f, 0) * cp, -s.dhdp, 0.02 * v);
      }
    }
    const double hl = XENTHS(p0, ts, 0.0, f, 0);
    EXPECT_NEAR(XENTH(p0, ts, 0.0, f, 0), hl, 0.1) << f;
    EXPECT_NEAR(XTEMP(p0, hl, 0.0, f, 0), ts, 1.0e-3) << f;
  }
  reports().clear();
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
