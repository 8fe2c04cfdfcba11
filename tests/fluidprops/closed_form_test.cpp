// Closed-form routines: vapour pressures, surface tension, sound speed, air,
// the Martin-Hou equation of state and specific heat, the water and ammonia
// vapour densities and the compressed liquids, against published values and
// closed forms.
#include <cmath>
#include <limits>

#include "fluidprops/martin_hou.hpp"
#include "fluidprops_fixture.hpp"
#include "tests/support/numbers.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {


// Adds nothing to PropertyFixture. The tests rely on its report helpers `quiet()`,
// `only_report()`, `reports()` and `trimmed()`, and on `GLOR`, to check both the value and the log
// of each routine.
class ClosedForm : public PropertyFixture {};

TEST_F(ClosedForm, WaterVapourPressureAtTheNormalBoilingPoint) {
  EXPECT_NEAR(PSAT02(0.0, 0.0, 373.15), 101324.9, 0.05);
  // The first argument is subtracted from the absolute result and the second is added to the
  // temperature. So 100 + 273.15 = 373.15 K gives 101324.9 Pa absolute, returned as 101324.9 −
  // 101325 = −0.1 Pa.
  EXPECT_NEAR(PSAT02(101325.0, 273.15, 100.0), 101324.9 - 101325.0, 0.05);
  EXPECT_TRUE(quiet());
}

TEST_F(ClosedForm, RefrigerantVapourPressuresMeetTheirCriticalPressuresAtTc) {
  struct Case {
    double (*fn)(double, double, double);
    double Tc, Pc;
    const char* name;
    const char* fluid;
  };
  const Case cases[] = {
      {PSAT04, 471.15, 4410866.0267, "PSAT04", "R11"},  {PSAT06, 385.15, 4115482.3937, "PSAT06", "R12"},
      {PSAT08, 451.6, 5133058.6293, "PSAT08", "R21"},   {PSAT10, 369.17, 4978482.8612, "PSAT10", "R22"},
      {PSAT12, 418.86, 3263303.8528, "PSAT12", "R114"}, {PSAT14, 355.31, 4075718.5560, "PSAT14", "R502"}};
  for (const Case& c : cases) {
    // Exactly at Tc each correlation meets its critical pressure within 1 mPa and logs nothing.
    // Just above Tc it is clamped to exactly Pc with a severity-1 report, number 2.
    EXPECT_NEAR(c.fn(0.0, 0.0, c.Tc), c.Pc, 1e-3) << c.name;
    EXPECT_TRUE(quiet());
    EXPECT_EQ(c.fn(0.0, 0.0, c.Tc + 0.01), c.Pc);
    Report r = only_report();
    EXPECT_EQ(r.severity, 1);
    EXPECT_EQ(r.number, 2);
    EXPECT_EQ(r.routine, c.name);
    // The report text is padded to a fixed 255 characters, and `trimmed()` gives the message
    // without the padding.
    EXPECT_EQ(r.text.size(), 255u);
    // At 0 K with a pressure offset of 10 the zero absolute pressure comes back as 0 − 10 = −10,
    // reported as number 1.
    EXPECT_EQ(c.fn(10.0, 0.0, 0.0), -10.0);
    r = only_report();
    EXPECT_EQ(r.number, 1);
    EXPECT_EQ(r.trimmed(), std::string("Temperature is less than absolute zero@Temperature too low for calculation of "
                                       "saturation pressure of ") +
                               c.fluid + ". Temperature =       0.00; zero pressure assumed.");
  }
  // The temperature in the message is the relative one.
  PSAT04(0.0, 273.15, 200.0);
  EXPECT_EQ(only_report().trimmed(),
            "Temperature greater than critical temperature@Temperature too high for calculation of saturation pressure "
            "of R11. Temperature =     200.00; critical pressure assumed.");
}

TEST_F(ClosedForm, WaterAndAmmoniaVapourPressureBoundsUseTheSwappedNumbers) {
  // For water and ammonia the report numbers are the reverse of the refrigerants': too cold is
  // number 2 and too hot is number 1.
  EXPECT_EQ(PSAT02(5.0, 0.0, 0.0), -5.0);
  Report r = only_report();
  EXPECT_EQ(r.number, 2);
  EXPECT_EQ(r.trimmed(),
            "Temperature less than absolute zero@Temperature too low for calculation of saturation "
            "pressure of water. Temperature =       0.00; zero pressure assumed.");
  EXPECT_EQ(PSAT02(0.0, 0.0, 700.0), 22093000.0);
  EXPECT_EQ(only_report().number, 1);
  // Ammonia returns 0.0 here. The message shows −1.00 because the temperature is printed as given.
  EXPECT_EQ(PSAT16(0.0, 0.0, -1.0), 0.0);
  r = only_report();
  EXPECT_EQ(r.number, 2);
  EXPECT_EQ(r.trimmed(),
            "Temperature is less than absolute zero@Temperature too low for calculation of saturated "
            "pressure of ammonia. Temperature =       -1.00; Zero pressure assumed.");
  EXPECT_EQ(PSAT16(0.0, 0.0, 406.0), 11333000.0);
  EXPECT_EQ(only_report().number, 1);
  // Critical temperature itself is inside; published ammonia vapour pressure at 300 K is 1.0617 MPa.
  EXPECT_NEAR(PSAT16(0.0, 0.0, 405.4), 11333000.0, 1e-6);
  EXPECT_NEAR(PSAT16(0.0, 0.0, 300.0), 1.0617e6, 0.003e6);
  EXPECT_TRUE(quiet());
}

TEST_F(ClosedForm, SurfaceTensionVanishesAtAndAboveTheCriticalTemperature) {
  EXPECT_EQ(PSIG03(471.15, 0.0), 0.0);
  EXPECT_EQ(PSIG03(500.0, 0.0), 0.0);
  EXPECT_EQ(PSIG01(647.15, 0.0), 0.0);
  EXPECT_EQ(PSIG01(650.0, 0.0), 0.0);  // between the two critical temperatures of water
  EXPECT_EQ(PSIG15(410.0, 0.0), 0.0);
  // Water at 20 C: published 0.07275 N/m.
  EXPECT_NEAR(PSIG01(20.0, 273.15), 0.0728, 0.0003);
  // With a temperature offset of 273.15 and a relative temperature of 0, PSIG09 is exactly the
  // closed form 0.090731 (1 − T/369.17)^1.22 at T = 273.15 K.
  EXPECT_NEAR(PSIG09(0.0, 273.15), 0.090731 * std::pow(1.0 - 273.15 / 369.17, 1.22), 1e-15);
  EXPECT_TRUE(quiet());
}

TEST_F(ClosedForm, SoundSpeedInLiquidWater) {
  GLOR.TABS = 273.15;
  GLOR.PABS = 0.0;
  EXPECT_NEAR(PSND01(0.0, 0.0), 1402.859, 1e-9);
  EXPECT_NEAR(PSND01(100000.0, 20.0), 1482.916, 0.0005);
  // The pressure argument is relative to `GLOR.PABS`. So 1e5 Pa given with `PABS` = 0 and 0 Pa
  // given with `PABS` = 1e5 must give the same 1482.916 m/s.
  GLOR.PABS = 100000.0;
  EXPECT_NEAR(PSND01(0.0, 20.0), 1482.916, 0.0005);
}

TEST_F(ClosedForm, AirPolynomialsAndDensity) {
  EXPECT_NEAR(PCND00(300.0, 0.0), 0.0266573, 5e-8);
  EXPECT_NEAR(PVSC00(26.85, 273.15), 1.851e-05, 5e-9);
  EXPECT_NEAR(PCP00(300.0, 0.0), 1010.747, 5e-4);
  const double c[3] = {1.0, 2.0, 3.0};
  // `PPOLY` sums the first n coefficients times powers of x. With n = 1 it gives c0 = 1. With n =
  // 3 it gives 1 + 2·2 + 3·4 = 17.
  EXPECT_EQ(PPOLY(2.0, c, 1), 1.0);
  EXPECT_EQ(PPOLY(2.0, c, 3), 17.0);
  EXPECT_NEAR(PRHO00(100000.0, 0.0, 300.0, 0.0), 100000.0 / (287.04 * 300.0), 1e-12);
  // The pressure and temperature each come as a pair of parts that are added, in either order:
  // 100000 Pa and 300.0 K give 1.16128 kg/m3 with R = 287.04.
  EXPECT_NEAR(PRHO00(0.0, 100000.0, 26.85, 273.15), 1.16128, 5e-6);
  EXPECT_TRUE(quiet());
  // 1 K is still inside the range, so P/(R T) = 1/287.04 with no report.
  EXPECT_EQ(PRHO00(1.0, 0.0, 1.0, 0.0), 1.0 / 287.04);
  EXPECT_TRUE(quiet());
  // −272.65 + 273.15 = 0.5 K lies below the minimum. The density is then taken at 1 K, 1/287.04
  // exactly, and the message prints the relative temperature.
  EXPECT_EQ(PRHO00(1.0, 0.0, -272.65, 273.15), 1.0 / 287.04);
  Report r = only_report();
  EXPECT_EQ(r.trimmed(),
            "Temperature less than minimum temperature@ Temperature =    -272.65: Minimum temperature assumed.");
  EXPECT_EQ(r.routine, "PRHO00");
  EXPECT_EQ(r.text.size(), 255u);
}

TEST_F(ClosedForm, MartinHouVapourDensities) {
  EXPECT_NEAR(PROS04(0.0, 100000.0, 0.0, 300.0), 5.716510, 5e-7);
  EXPECT_NEAR(PROS06(0.0, 1000000.0, 0.0, 400.0), 39.356, 5e-4);
  // Pressure and temperature are again sums of two parts: 1e5 + 0 Pa and 273.15 + 26.85 = 300 K
  // must match the call above to 1e-12.
  EXPECT_NEAR(PROS04(100000.0, 0.0, 273.15, 26.85), PROS04(0.0, 100000.0, 0.0, 300.0), 1e-12);
  // Dilute gas: ideal-gas density within the second-virial correction.
  const double rho = PROS10(0.0, 1000.0, 0.0, 400.0);
  // At 1 kPa the second-virial term is small, so the ideal-gas density P/(R T) with R = 96.147024
  // holds within 0.2 %.
  EXPECT_NEAR(rho, 1000.0 / (96.147024 * 400.0), 0.002 * rho);
  // R21's reduced set converges too.
  EXPECT_GT(PROS08(0.0, 100000.0, 0.0, 300.0), 0.0);
  EXPECT_TRUE(quiet());
}

TEST_F(ClosedForm, TheSecantIterationMeetsThePressureItWasGiven) {
  const auto& c = fluidprops::kMhR22;
  for (double P : {1e3, 1e5, 1e6, 3e6}) {
    const double rho = PFRHOV(c.A.data(), c.B.data(), c.C.data(), c.k, P, c.R, 380.0, c.Tc, c.b);
    // `PFRHOV` answers in kg/m3. Multiplying by 0.06243 gives lb/ft3, and the inverse is the
    // specific volume in ft3/lb that `PEOS` takes with the English constants.
    const double v = 1.0 / (rho * static_cast<double>(0.06243f));
    const double p =
        PEOS(c.A.data(), c.B.data(), c.C.data(), c.k, c.R, static_cast<double>(1.8f) * 380.0, c.Tc, v, c.b);
    // Converting P to psi with 1.45e-4 must reproduce `PEOS`'s pressure within 1e-5 at every
    // pressure from 1 kPa to 3 MPa.
    EXPECT_NEAR(p / (static_cast<double>(1.45E-4f) * P), 1.0, 1e-5) << P;
  }
}

TEST_F(ClosedForm, WaterVapourDensity) {
  EXPECT_NEAR(PROS02(0.0, 100000.0, 0.0, 373.15), 0.589755, 5e-7);
  EXPECT_TRUE(quiet());
  // 20 MPa lies above the routine's pressure range. The density is still returned, with report
  // number 1 carrying the pressure in E format.
  EXPECT_NEAR(PROS02(0.0, 2.0E7, 0.0, 700.0), 35.3886, 5e-5);
  Report r = only_report();
  EXPECT_EQ(r.number, 1);
  EXPECT_EQ(r.trimmed(),
            "Pressure out of range for fluid property function@Superheated water density: pressure = "
            "0.200000E+08");
  // A temperature below the range is taken at 273.15 K, so 250 K and 273.15 K give the same
  // density, with report number 2.
  EXPECT_EQ(PROS02(0.0, 1000.0, 0.0, 250.0), PROS02(0.0, 1000.0, 0.0, 273.15));
  r = only_report();
  EXPECT_EQ(r.number, 2);
  EXPECT_EQ(r.trimmed(),
            "Temperature out of range for fluid property function@Superheated water density: "
            "temperature =       250.00");
  PROS02(0.0, 1000.0, 0.0, 1100.0);
  // A temperature above the range is report number 3.
  EXPECT_EQ(only_report().number, 3);
  // Both reports in one call.
  PROS02(0.0, 2.0E7, 0.0, 1100.0);
  // Out-of-range pressure and temperature are checked independently, so one call can log two
  // reports.
  EXPECT_EQ(reports().size(), 2u);
}

TEST_F(ClosedForm, WaterVapourDensityFallsBackToTheIdealGasWhereTheVirialHasNoVapourRoot) {
  const double rho = PROS02(0.0, 1.0E7, 0.0, 280.0);
  EXPECT_GT(rho, 0.0);
  EXPECT_TRUE(std::isfinite(rho));
  bool fallback = false;
  // Report number 4 from PROS02 marks the ideal-gas fallback. Only when it appears must the
  // density be P/(461.5 T).
  for (const Report& r : reports()) fallback = fallback || (r.number == 4 && r.routine == "PROS02");
  if (fallback) {
    EXPECT_NEAR(rho, 1.0E7 / (461.5 * 280.0), 1e-9);
  }
}

TEST_F(ClosedForm, AmmoniaVapourDensityMeetsTheSaturatedVapourAtSaturation) {
  GLOR.TABS = 273.15;
  const double P = 1000000.0;
  const double Ts = PTS16(0, 0.0, P, 273.15);
  // At the saturation temperature `PTS16` gives, the vapour density equals the saturated-vapour
  // density `PRHO16` within 1e-9.
  EXPECT_NEAR(PROS16(0, 0.0, P, 273.15, Ts), PRHO16(0, Ts, 273.15), 1e-9);
  // 11 K band at 1 MPa: beyond it the plain virial density.
  const double T = Ts + 11.0;
  // Molar mass 17.03 divided by the molar volume R T/P plus the second virial coefficient `PB16`,
  // with T in kelvin.
  const double plain = 17.03 / (8314.4 * (T + 273.15) / P + PB16(0, T, 273.15));
  EXPECT_EQ(PROS16(0, 0.0, P, 273.15, T), plain);
  // 10.9 K above saturation still lies inside the band, where the density differs from the plain
  // virial one.
  EXPECT_NE(PROS16(0, 0.0, P, 273.15, Ts + 10.9),
            17.03 / (8314.4 * (Ts + 10.9 + 273.15) / P + PB16(0, Ts + 10.9, 273.15)));
  // Published: saturated ammonia vapour at 1 MPa (24.9 C) is 7.79 kg/m3.
  EXPECT_NEAR(PROS16(0, 0.0, P, 273.15, Ts), 7.79, 0.05);
  EXPECT_TRUE(quiet());
}

TEST_F(ClosedForm, CompressedLiquids) {
  // Water at the saturation pressure: the saturated density exactly.
  const double Ps = PSAT02(0.0, 0.0, 350.0);
  EXPECT_EQ(PROL01(Ps, 0.0, 350.0, 0.0), PRHO01(0, 350.0, 0.0));
  // 10 MPa above: compressibility of water about 4.5e-10 1/Pa.
  const double up = PROL01(Ps + 1e7, 0.0, 350.0, 0.0) / PRHO01(0, 350.0, 0.0) - 1.0;
  // 10 MPa times a compressibility of about 4.5e-10 1/Pa is 4.5e-3, and the band 4.4e-3 ± 0.6e-3
  // covers it.
  EXPECT_NEAR(up, 4.4e-3, 0.6e-3);
  // R502 liquid ignores the pressure.
  EXPECT_EQ(PROL13(0, 0.0, 1e6, 0.0, 250.0), PRHO13(0, 250.0, 0.0));
  // At 1 and 5 MPa alike the R502 liquid density is the saturated one, exactly.
  EXPECT_EQ(PROL13(0, 0.0, 5e6, 0.0, 250.0), PRHO13(0, 250.0, 0.0));
  // Ammonia: rho_s (1 + kappa (P - Ps)).
  const double Pa = PSAT16(0.0, 0.0, 273.15);
  // With κ = 1.2e-9 1/Pa, 1 MPa above saturation scales the saturated density by 1.0012.
  EXPECT_NEAR(PROL15(0, 0.0, Pa + 1e6, 0.0, 273.15), PRHO15(0, 273.15, 0.0) * (1.0 + 1.2e-9 * 1e6), 1e-9);
  // Refrigerants through the Tait form: denser above saturation, equal at it.
  const double P11 = PSAT04(0.0, 0.0, 300.0);
  EXPECT_NEAR(PROL03(0, 0.0, P11, 0.0, 300.0), PRHO03(0, 300.0, 0.0), 1e-9);
  EXPECT_GT(PROL03(0, 0.0, P11 + 5e6, 0.0, 300.0), PRHO03(0, 300.0, 0.0));
  EXPECT_TRUE(quiet());
}

TEST_F(ClosedForm, TaitFormAtAndBeyondTheCriticalTemperatureTakesTheSaturatedVolume) {
  // At T equal to Tc the Tait form is not evaluated. The result is the inverse of the saturated
  // volume passed last, 1/(1/600) = 600, with a report.
  EXPECT_EQ(PRHOL(0.1871, 1e6, 4415000.0, 1e6, 471.19, 471.19, 1.0 / 600.0), 600.0);
  Report r = only_report();
  EXPECT_EQ(r.trimmed(),
            "Temperature greater than critical temperature@Temperature too high for calculation of liquid "
            "density. Temperature =    471.19 . Critical temperature assumed.");
  // The routine name is padded to six characters.
  EXPECT_EQ(r.routine, "PRHOL ");
  EXPECT_EQ(r.text.size(), 255u);
  // The fixed text is 157 characters long.
  EXPECT_EQ(std::string("Temperature greater than critical temperature@Temperature too high for calculation of liquid "
                        "density. Temperature =           . Critical temperature assumed.")
                .size(),
            157u);
  // A logarithm without a finite positive argument, and a temperature that is not a number.
  EXPECT_EQ(PRHOL(0.1871, -1e12, 4415000.0, 1e6, 300.0, 471.19, 1.0 / 1400.0), 1400.0);
  EXPECT_EQ(only_report().number, 1);
  EXPECT_EQ(PRHOL(0.1871, 1e6, 4415000.0, 1e6, kNaN, 471.19, 1.0 / 1400.0), 1400.0);
  EXPECT_EQ(only_report().number, 1);
}

// ---- Martin-Hou: the two constant sets agree ----
TEST(MartinHouConstants, SiAndEnglishSetsAgreeAfterConversion) {
  constexpr double psi_per_pa = 1.0 / 6894.757293168;
  constexpr double ft3lb_per_m3kg = 16.01846337396;
  struct Pair {
    const fluidprops::MartinHouSI& si;
    const fluidprops::MartinHouEnglish& en;
    const char* name;
  };
  const Pair pairs[] = {{fluidprops::kCpR11, fluidprops::kMhR11, "R11"},
                        {fluidprops::kCpR12, fluidprops::kMhR12, "R12"},
                        {fluidprops::kCpR22, fluidprops::kMhR22, "R22"},
                        {fluidprops::kCpR114, fluidprops::kMhR114, "R114"},
                        {fluidprops::kCpR502, fluidprops::kMhR502, "R502"}};
  // Equal values pass outright, which covers pairs of zeros. Otherwise the English value must lie
  // within 0.2 % of the converted SI one.
  const auto close = [](double a, double b) { return a == b || std::fabs(a - b) <= 2e-3 * std::fabs(b); };
  for (const Pair& p : pairs) {
    const double A[4] = {p.si.A2, p.si.A3, p.si.A4, p.si.A5};
    const double B[4] = {p.si.B2, p.si.B3, p.si.B4, p.si.B5};
    const double C[4] = {p.si.C2, p.si.C3, p.si.C4, p.si.C5};
    for (int i = 0; i < 4; ++i) {
      // Coefficient i multiplies a volume to the power i + 2, so its volume factor is ft3/lb per
      // m3/kg raised to i + 2.
      const double volume = std::pow(ft3lb_per_m3kg, i + 2);
      EXPECT_PRED2(close, A[i] * psi_per_pa * volume, p.en.A[i]) << p.name << " A" << i + 2;
      // The B terms are multiplied by temperature, so a further division by 1.8 turns per kelvin
      // into per rankine. The same holds for R below.
      EXPECT_PRED2(close, B[i] * psi_per_pa * volume / 1.8, p.en.B[i]) << p.name << " B" << i + 2;
      EXPECT_PRED2(close, C[i] * psi_per_pa * volume, p.en.C[i]) << p.name << " C" << i + 2;
    }
    EXPECT_PRED2(close, p.si.b * ft3lb_per_m3kg, p.en.b) << p.name;
    EXPECT_PRED2(close, p.si.R * psi_per_pa * ft3lb_per_m3kg / 1.8, p.en.R) << p.name;
    // Kelvin to rankine is a factor of 1.8. The exponent k is dimensionless and must agree as it
    // stands.
    EXPECT_PRED2(close, p.si.Tc * 1.8, p.en.Tc) << p.name;
    EXPECT_PRED2(close, p.si.k, p.en.k) << p.name;
  }
}

TEST_F(ClosedForm, MartinHouSpecificHeatTendsToTheIdealGasValue) {
  // Ideal-gas heat capacities at 298.15 K (J/(mol K)): R22 55.9, R11 77.9 (published).
  struct Case {
    double (*fn)(double, double, node_t);
    double molar_mass, cp0;
    const char* name;
  };
  const Case cases[] = {{PCP10, 0.086468, 55.9, "R22"}, {PCP04, 0.137368, 77.9, "R11"}, {PCP06, 0.120914, 72.3, "R12"}};
  for (const Case& c : cases) {
    const double cp = c.fn(10.0, 298.15, 0);  // 10 Pa: dilute
    // Specific heat in J/(kg K) times molar mass in kg/mol gives J/(mol K), compared within 2 %
    // with the ideal-gas value.
    EXPECT_NEAR(cp * c.molar_mass, c.cp0, 0.02 * c.cp0) << c.name;
  }
  // At 1 atm and 300 K the real-gas value is a little above (R22: 0.67 kJ/(kg K) published).
  EXPECT_NEAR(PCP10(101325.0, 300.0, 0), 670.0, 20.0);
  // The real-gas part raises cp, so it is larger at 1 atm than at 10 Pa.
  EXPECT_GT(PCP10(101325.0, 300.0, 0), PCP10(10.0, 300.0, 0));
  EXPECT_TRUE(quiet());
}

TEST_F(ClosedForm, MartinHouSpecificHeatAtVanishingDensityIsTheIdealGasPartPlusR) {
  // cv0 + R from the constants directly, at 1 mPa (density ~1e-9 kg/m3).
  const auto& c = fluidprops::kCpR22;
  const double T = 350.0;
  const double ideal = c.alpha + c.beta * T + c.gamma * T * T + c.delta * T * T * T + c.phi / (T * T);
  // At 1 mPa the real-gas part is negligible, so cp is the ideal cv0 polynomial in T plus R,
  // within one part in a million.
  EXPECT_NEAR(PCP10(1e-3, T, 0), ideal + c.R, 1e-6 * (ideal + c.R));
  const auto& d = fluidprops::kCpR502;
  const double ideal502 = d.alpha + d.beta * T + d.gamma * T * T + d.delta * T * T * T + d.phi / (T * T);
  EXPECT_NEAR(PCP14(1e-3, T, 0), ideal502 + d.R, 1e-6 * (ideal502 + d.R));
}

TEST_F(ClosedForm, AmmoniaLiquidHeatCapacityIsLowestAtItsJunction) {
  EXPECT_NEAR(PCP15(0, 278.25, 0.0), 4649.18, 1e-3);
  // 278.25 K lies below both ends, 195.45 K and 364.0 K, so the liquid heat capacity dips there.
  EXPECT_LT(PCP15(0, 278.25, 0.0), PCP15(0, 195.45, 0.0));
  EXPECT_LT(PCP15(0, 278.25, 0.0), PCP15(0, 364.0, 0.0));
  EXPECT_TRUE(quiet());
}

TEST_F(ClosedForm, MartinHouSpecificHeatAtTheCoVolumeIsFatalAndNamesR11) {
  // The current dispatch table is copied and only `XRHO` is replaced before installing it. Every
  // density then sits at the inverse of the R11 co-volume, the case the Cp routine treats as
  // fatal.
  fluidprops::Dispatch d = fluidprops::dispatch();
  d.XRHO = [](double, double, double, std::int32_t, std::int32_t) { return 1.0 / 0.0001186132; };
  fluidprops::set_dispatch(d);
  EXPECT_EQ(PCP04(-2.5e3, 25.0, 0), 0.0);
  Report r = only_report();
  EXPECT_EQ(r.severity, 4);
  EXPECT_EQ(r.number, 1);
  EXPECT_EQ(r.routine, "PCP04 ");
  // Severity-4 reports carry 500-character text rather than 255, and the given pressure and
  // temperature appear in E format.
  EXPECT_EQ(r.text.size(), 500u);
  EXPECT_EQ(r.trimmed(),
            "Problem in Cp calculation@Pressure( =  -2.5000E+03) and/or temperature( =   2.5000E+01) out "
            "of range in Cp calculation for R11");
}

TEST_F(ClosedForm, MartinHouSpecificHeatAtTheCoVolumeIsFatalAndNamesPcp04) {
  fluidprops::Dispatch d{};
  d = fluidprops::dispatch();
  d.XRHO = [](double, double, double, std::int32_t, std::int32_t) { return 1.0 / 0.00010425476; };
  fluidprops::set_dispatch(d);
  // The R502 routine takes the same path to the same fatal report. The routine field reads "PCP04
  // " while the text names R502.
  EXPECT_EQ(PCP14(1e5, 300.0, 0), 0.0);
  Report r = only_report();
  EXPECT_EQ(r.severity, 4);
  EXPECT_EQ(r.routine, "PCP04 ");
  EXPECT_EQ(r.trimmed(),
            "Problem in Cp calculation@Pressure( =   1.0000E+05) and/or temperature( =   3.0000E+02) out "
            "of range in Cp calculation for R502");
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
