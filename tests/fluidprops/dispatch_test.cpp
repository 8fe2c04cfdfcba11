// Fluid identification and the twenty dispatchers: the whole dispatch matrix
// (every fluid type number, every kind of quality) against the property code
// tables, each cell either the generated routine of the expected code (same
// value, same reports, same end) or the fatal report with its exact text,
// number and routine name.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fluidprops/dispatchers.hpp"
#include "fluidprops_fixture.hpp"
#include "tests/support/run_end_guard.hpp"
#include "tests/support/numbers.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {


std::string padded(std::string_view s, std::size_t n) { return fluidprops::padded(s, n); }

TEST(FluidIdentification, NamesMapToTheirNumbersAndBack) {
  const char* names[] = {"AMMONIA", "WATER", "AIR", "AIRW", "R11", "R114", "R12", "R21", "R22", "R502"};
  for (std::int32_t i = 1; i <= 10; ++i) {
    EXPECT_EQ(FTYPEI(names[i - 1]), i);
    const FixedText<24> name = FTYPEC(i);
    EXPECT_EQ(name.str(), padded(names[i - 1], 24)) << i;
    EXPECT_EQ(FTYPEI(name.view()), i);
  }
  EXPECT_EQ(FTYPEI("AIR                                      "), 3);
  EXPECT_EQ(FTYPEI("AIRW"), 4);
  EXPECT_EQ(FTYPEI("R11 "), 5);
  for (const char* other : {"air", "Water", " AIR", "", "                        ", "R1", "AIRWX", "R11\t"}) {
    EXPECT_EQ(FTYPEI(other), 0) << '"' << other << '"';
  }
  for (std::int32_t n : {0, 11, -1, 1000}) EXPECT_EQ(FTYPEC(n).str(), std::string(24, ' '));
}

// ---- the dispatch matrix ----

enum class Kind { Phase, Saturation };
// Which arguments a dispatcher hands on, besides the fluid and node.
enum class Args { PTX, PHX, PT, P, T };

struct DispatcherRow {
  const char* name;
  Kind kind;
  Args args;
  const char* words;  // the property words of the reports
  // Phase: codes for liquid, two-phase, vapour of the two-phase fluids, the
  // same for AIR, then AIRW (0: undefined). Saturation: saturated liquid and
  // vapour of the two-phase fluids, then of AIR and AIRW.
  int two_phase[3];
  int air[3];
  int humid;
  // Dispatchers without a quality: the fixed state word ("liquid", or "" for blank).
  const char* fixed_word;
};

// The property code tables of the dispatch layer.
const DispatcherRow kRows[] = {
    {"XRHO", Kind::Phase, Args::PTX, "density of ", {1, 3, 5}, {0, 0, 5}, 5, nullptr},
    {"XCP", Kind::Phase, Args::PTX, "specific heat of ", {6, 8, 10}, {0, 0, 10}, 10, nullptr},
    {"XCOND", Kind::Phase, Args::PTX, "conductivity of ", {11, 13, 15}, {0, 0, 15}, 15, nullptr},
    {"XVISC", Kind::Phase, Args::PTX, "viscosity of ", {16, 18, 20}, {0, 0, 20}, 20, nullptr},
    {"XENTH", Kind::Phase, Args::PTX, "enthalpy of ", {26, 28, 30}, {0, 0, 30}, 30, nullptr},
    {"XTEMP", Kind::Phase, Args::PHX, "temperature of ", {31, 0, 35}, {0, 0, 35}, 35, nullptr},
    {"XJT", Kind::Phase, Args::PTX, "Joule-Thompson coefficient of ", {41, 0, 45}, {0, 0, 45}, 45, nullptr},
    {"XKT", Kind::Phase, Args::PTX, "isothermal compressibility of ", {46, 0, 50}, {0, 0, 50}, 50, nullptr},
    {"XPRES", Kind::Phase, Args::PTX, "pressure of ", {0, 0, 0}, {0, 0, 0}, 0, nullptr},
    {"XSIG", Kind::Phase, Args::PT, "surface tension of ", {0, 0, 0}, {0, 0, 0}, 0, "liquid"},
    {"XRHOS", Kind::Saturation, Args::PTX, "density of ", {2, 4, 0}, {0, 0, 0}, 0, nullptr},
    {"XCPS", Kind::Saturation, Args::PTX, "specific heat of ", {7, 9, 0}, {0, 9, 0}, 0, nullptr},
    {"XCONDS", Kind::Saturation, Args::PTX, "conductivity of ", {12, 14, 0}, {0, 0, 0}, 0, nullptr},
    {"XVISCS", Kind::Saturation, Args::PTX, "viscosity of ", {17, 19, 0}, {0, 0, 0}, 0, nullptr},
    {"XENTHS", Kind::Saturation, Args::PTX, "enthalpy of ", {27, 29, 0}, {27, 29, 0}, 0, nullptr},
    {"XJTS", Kind::Saturation, Args::PTX, "Joule-Thompson coefficient of ", {0, 44, 0}, {0, 0, 0}, 0, nullptr},
    {"XKTS", Kind::Saturation, Args::PTX, "isothermal compressibility of ", {0, 0, 0}, {0, 0, 0}, 0, nullptr},
    {"XTEMPS", Kind::Saturation, Args::P, "temperature of ", {32, 32, 0}, {32, 32, 0}, 0, "liquid"},
    {"XPRESS", Kind::Saturation, Args::T, "pressure of ", {37, 37, 0}, {0, 0, 0}, 0, ""},
    {"XSIGS", Kind::Saturation, Args::PT, "surface tension of ", {22, 22, 0}, {0, 0, 0}, 0, "liquid"},
};

double call(const DispatcherRow& row, double P, double T, double H, double X, std::int32_t f, std::int32_t n) {
  const std::string name = row.name;
  if (name == "XRHO") return XRHO(P, T, X, f, n);
  if (name == "XCP") return XCP(P, T, X, f, n);
  if (name == "XCOND") return XCOND(P, T, X, f, n);
  if (name == "XVISC") return XVISC(P, T, X, f, n);
  if (name == "XENTH") return XENTH(P, T, X, f, n);
  if (name == "XTEMP") return XTEMP(P, H, X, f, n);
  if (name == "XJT") return XJT(P, T, X, f, n);
  if (name == "XKT") return XKT(P, T, X, f, n);
  if (name == "XPRES") return XPRES(P, T, X, f, n);
  if (name == "XSIG") return XSIG(P, T, f, n);
  if (name == "XRHOS") return XRHOS(P, T, X, f, n);
  if (name == "XCPS") return XCPS(P, T, X, f, n);
  if (name == "XCONDS") return XCONDS(P, T, X, f, n);
  if (name == "XVISCS") return XVISCS(P, T, X, f, n);
  if (name == "XENTHS") return XENTHS(P, T, X, f, n);
  if (name == "XJTS") return XJTS(P, T, X, f, n);
  if (name == "XKTS") return XKTS(P, T, X, f, n);
  if (name == "XTEMPS") return XTEMPS(P, f, n);
  if (name == "XPRESS") return XPRESS(T, f, n);
  if (name == "XSIGS") return XSIGS(P, T, f, n);
  ADD_FAILURE() << name;
  return 0.0;
}

struct Outcome {
  int end = -1;  // run-end status, -1 when the call returned
  double value = 0.0;
  std::vector<Report> reports;
};

template <class F>
Outcome observe(F&& f) {
  recorded_reports().clear();
  Outcome o;
  o.end = run_end_status([&] { o.value = f(); });
  o.reports = recorded_reports();
  recorded_reports().clear();
  return o;
}

void expect_same(const Outcome& a, const Outcome& b, const std::string& where) {
  EXPECT_EQ(a.end, b.end) << where;
  if (a.end == -1 && b.end == -1) {
    EXPECT_TRUE(std::bit_cast<std::uint64_t>(a.value) == std::bit_cast<std::uint64_t>(b.value) ||
                (std::isnan(a.value) && std::isnan(b.value)))
        << where << ": " << a.value << " vs " << b.value;
  }
  ASSERT_EQ(a.reports.size(), b.reports.size()) << where;
  for (std::size_t i = 0; i < a.reports.size(); ++i) {
    EXPECT_EQ(a.reports[i].text, b.reports[i].text) << where;
    EXPECT_EQ(a.reports[i].number, b.reports[i].number) << where;
    EXPECT_EQ(a.reports[i].routine, b.reports[i].routine) << where;
  }
}

class DispatchMatrix : public PropertyFixture {
 protected:
  void SetUp() override {
    PropertyFixture::SetUp();
    make_run_end_throw();
    GLOR.TABS = 273.15;
    GLOR.PABS = 101325.0;
  }
};

TEST_F(DispatchMatrix, EveryFluidAndQualityGivesItsCodeOrItsReport) {
  // A superheated-vapour and subcooled-liquid friendly state: 20 kPa, 320 K.
  const double P = 2.0e4 - GLOR.PABS;
  const double T = 320.0 - GLOR.TABS;
  const double qualities[] = {-0.5, 0.0, 0.25, 1.0, 1.5, kNaN};
  const std::int32_t fluids[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  int cells = 0, codes = 0;
  for (const DispatcherRow& row : kRows) {
    for (const std::int32_t f : fluids) {
      // AIRW in the enthalpy-temperature conversions: a humidity strictly
      // between 0 and 1 ends in the saturation dispatchers (tested below).
      for (const double X : qualities) {
        const bool has_quality = row.args == Args::PTX || row.args == Args::PHX;
        if (!has_quality && X != 0.0) continue;  // the quality plays no part
        const std::string where = std::string(row.name) + " fluid " + std::to_string(f) + " X " + std::to_string(X);
        ++cells;
        // The enthalpy handed to XTEMP: a little below the saturated liquid
        // or above the saturated vapour.
        double H = 0.0;
        if (row.args == Args::PHX && f >= 1 && f <= 10) {
          if (f == 3) {
            H = 3.0e5;
          } else if (f == 4) {
            H = 4.5e5;
          } else if (X <= 0.0) {
            H = qp_routine(f, 27)(P, 0.0, 0.0, 0.0, f, 0) - 2.0e4;
          } else {
            H = qp_routine(f, 29)(P, 0.0, 0.0, 1.0, f, 0) + 2.0e4;
          }
          recorded_reports().clear();
        }

        // What the Part's tables expect.
        std::string text;
        int number = 0;
        int code = 0;
        const bool phase = row.kind == Kind::Phase;
        const bool gas = f == 3 || f == 4;
        const std::string name = (f >= 1 && f <= 10) ? FTYPEC(f).str() : std::string(24, ' ');
        if (f < 1 || f > 10) {
          text = "Unrecognised fluid type.@Fluid specified: " + name;
          number = phase ? 1 : 11;
        } else if (phase) {
          std::string word;
          int state = 0;  // 0 liquid, 1 two-phase, 2 vapour
          if (row.fixed_word != nullptr) {
            word = row.fixed_word;
          } else if (X <= 0.0) {
            word = "liquid";
          } else if (X >= 1.0) {
            word = "vapour", state = 2;
          } else {
            word = "two-phase", state = 1;
          }
          code = f == 4 ? row.humid : (f == 3 ? row.air[state] : row.two_phase[state]);
          if (f == 4) word.clear();
          if (code == 0) {
            text =
                "Fluid property undefined.@Property required: " + std::string(row.words) + padded(word, 9) + " " + name;
            number = 2;
          }
        } else {
          std::string word;
          int state = 0;
          if (row.fixed_word != nullptr) {
            word = row.fixed_word;
          } else if (X <= 0.0) {
            word = "liquid";
          } else if (X >= 1.0) {
            word = "vapour", state = 1;
          } else {
            state = -1;
          }
          if (state < 0) {
            text =
                "Invalid input for fluid property.@Vapour quality between 0.0D0 and 1.0D0 specified for "
                "saturation " +
                std::string(row.words) + name;
            number = f;
          } else {
            code = gas ? row.air[state] : row.two_phase[state];
            if (code == 0) {
              text = "Fluid property undefined.@Property required: saturation " + std::string(row.words) +
                     padded(word, 6) + " " + name;
              number = 12;
            }
          }
        }

        const Outcome got = observe([&] { return call(row, P, T, H, X, f, 0); });
        if (code != 0) {
          ++codes;
          // The routine of the expected code with the arguments the
          // dispatcher hands on behaves exactly like the dispatcher.
          const QpRoutine routine = qp_routine(f, code);
          ASSERT_NE(routine, nullptr) << where;
          double a[4] = {P, T, 0.0, X};
          if (row.args == Args::PHX) a[1] = 0.0, a[2] = H;
          if (row.args == Args::PT) a[3] = 0.0;
          if (row.args == Args::P) a[1] = 0.0, a[3] = 0.0;
          if (row.args == Args::T) a[0] = 0.0, a[3] = 0.0;
          const Outcome want = observe([&] { return routine(a[0], a[1], a[2], a[3], f, 0); });
          expect_same(got, want, where);
          // Only humid air's conversions ask the saturation dispatchers with
          // its humidity as the quality (refused, see below).
          const bool humid_conversion = f == 4 && row.args == Args::PHX;
          const bool humid_enthalpy = f == 4 && std::string(row.name) == "XENTH";
          // A humidity that is not a number has no vapour partial pressure:
          // the water-vapour density ends the run.
          const bool humid_nan = f == 4 && std::isnan(X);
          if (!humid_conversion && !humid_enthalpy && !humid_nan) {
            EXPECT_EQ(got.end, -1) << where;
            for (const Report& r : got.reports) EXPECT_LT(r.severity, 4) << where << ": " << r.trimmed();
          }
        } else {
          EXPECT_EQ(got.end, -1) << where;
          EXPECT_EQ(got.value, 0.0) << where;
          ASSERT_EQ(got.reports.size(), 1u) << where;
          const Report& r = got.reports.front();
          EXPECT_EQ(r.text, padded(text, 3000)) << where;
          EXPECT_EQ(r.severity, 4) << where;
          EXPECT_EQ(r.number, number) << where;
          EXPECT_EQ(r.routine, padded(row.name, 6)) << where;
        }
      }
    }
  }
  EXPECT_GT(codes, 300);
  EXPECT_GT(cells, 1000);
}

TEST_F(DispatchMatrix, HumidAirQualityReachesTheVapourRoutineUnchanged) {
  const double P = 0.0, T = 20.0;
  for (const double w : {0.02, -1.0, 5.0}) {
    const Outcome got = observe([&] { return XRHO(P, T, w, 4, 0); });
    const Outcome want = observe([&] { return qp_routine(4, 5)(P, T, 0.0, w, 4, 0); });
    expect_same(got, want, "AIRW density");
    const Outcome cp = observe([&] { return XCP(P, T, w, 4, 0); });
    EXPECT_EQ(cp.value, (PCP00(T, GLOR.TABS) + PCP02(0, T, GLOR.TABS) * w) / (w + 1.0));
  }
  // The saturated enthalpies: 0 and 1 answer, a humidity between is refused
  // with the fluid type number.
  EXPECT_EQ(XENTHS(P, T, 0.0, 4, 0), 0.0);
  EXPECT_EQ(XENTHS(P, T, 1.0, 4, 0), ((1868.07 + 1011.57) / 2.0) * 273.16);
  EXPECT_TRUE(quiet());
  EXPECT_EQ(XENTHS(P, T, 0.02, 4, 0), 0.0);
  const Report r = only_report();
  EXPECT_EQ(r.number, 4);
  EXPECT_EQ(r.routine, "XENTHS");
  EXPECT_EQ(r.trimmed(),
            "Invalid input for fluid property.@Vapour quality between 0.0D0 and 1.0D0 specified for "
            "saturation enthalpy of AIRW");
}

TEST_F(DispatchMatrix, HumidAirEnthalpyAndTemperatureOfARealisticHumidityEndTheRun) {
  // The enthalpy asks XENTHS for the saturated state with the humidity as
  // its quality: the first report is fatal.
  recorded_reports().clear();
  XENTH(0.0, 20.0, 0.01, 4, 0);
  ASSERT_FALSE(reports().empty());
  EXPECT_EQ(reports().front().severity, 4);
  EXPECT_EQ(reports().front().number, 4);
  EXPECT_EQ(reports().front().routine, "XENTHS");
  reports().clear();
  // The temperature: the same report first; should the message service
  // return, the conversion ends the run itself.
  EXPECT_EQ(run_end_status([] { XTEMP(0.0, 4.0e5, 0.01, 4, 0); }), 1);
  ASSERT_FALSE(reports().empty());
  EXPECT_EQ(reports().front().routine, "XENTHS");
  EXPECT_EQ(reports().front().number, 4);
  reports().clear();
  // The density derivatives: only a humidity within 1E-37 of 0 or 1 takes the
  // single-phase branch; any other asks XRHOS, which AIRW does not have.
  double dh = 0.0, dp = 0.0, rho = 0.0;
  XDRHO(0.0, 4, 0, GLOR.PABS, 0.0, 0.01, GLOR.TABS, 20.0, dh, dp, rho);
  ASSERT_FALSE(reports().empty());
  EXPECT_EQ(reports().front().routine, "XRHOS ");
  EXPECT_EQ(reports().front().number, 12);
  reports().clear();
}

TEST_F(DispatchMatrix, AReportNamesTheNodeAfterOneBlank) {
  XRHO(0.0, 20.0, 0.5, 3, 12);
  const Report r = only_report();
  const std::string message = "Fluid property undefined.@Property required: density of two-phase AIR";
  ASSERT_EQ(r.text.size(), 3000u);
  EXPECT_EQ(r.text.substr(0, message.size()), message);
  EXPECT_EQ(r.text.substr(message.size(), 2), " N");  // "Node ..." right after one blank
  XTEMPS(0.0, 0, 0);
  EXPECT_EQ(only_report().trimmed(), "Unrecognised fluid type.@Fluid specified:");
}

// ---- the generated routines' own values ----

class GeneratedRoutines : public PropertyFixture {};

TEST_F(GeneratedRoutines, ThereAre304AndOnlyTheListedCodesExist) {
  EXPECT_EQ(qp_routine_count(), 304);
  const std::vector<int> two_phase = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                      19, 20, 22, 26, 27, 28, 29, 30, 31, 32, 35, 37, 41, 44, 45, 46, 50};
  const std::vector<int> gas = {5, 9, 10, 15, 20, 27, 29, 30, 32, 35, 45, 50};
  for (std::int32_t f = 1; f <= 10; ++f) {
    const std::vector<int>& codes = (f == 3 || f == 4) ? gas : two_phase;
    for (std::int32_t c = 1; c <= 50; ++c) {
      const bool listed = std::find(codes.begin(), codes.end(), c) != codes.end();
      EXPECT_EQ(qp_routine(f, c) != nullptr, listed) << f << " " << c;
    }
  }
  EXPECT_EQ(qp_routine(0, 5), nullptr);
  EXPECT_EQ(qp_routine(11, 5), nullptr);
  EXPECT_EQ(qp_routine(1, 0), nullptr);
  EXPECT_EQ(qp_routine(1, 51), nullptr);
}

TEST_F(GeneratedRoutines, GasConstantsAndHumidAirMixtures) {
  GLOR.TABS = 273.15;
  GLOR.PABS = 100000.0;
  auto qp = [](int f, int c, double P, double T, double X) { return qp_routine(f, c)(P, T, 0.0, X, f, 0); };
  EXPECT_EQ(qp(4, 9, 0.0, 0.0, 0.0), 1011.57);
  EXPECT_EQ(qp(4, 9, 0.0, 0.0, 1.0), (1868.07 + 1011.57) / 2.0);
  for (double w : {0.0, 0.01, 1.0}) EXPECT_EQ(qp(4, 29, 0.0, 0.0, w), qp(4, 9, 0.0, 0.0, w) * 273.16);
  for (double X : {0.0, 1.0, 7.0}) {
    EXPECT_EQ(qp(3, 9, 5.0, 5.0, X), 1111.5554);
    EXPECT_EQ(qp(3, 29, 5.0, 5.0, X), 1111.5554);
    EXPECT_EQ(qp(3, 27, 5.0, 5.0, X), 0.0);
    EXPECT_EQ(qp(4, 27, 5.0, 5.0, X), 0.0);
    EXPECT_EQ(qp(3, 45, 5.0, 5.0, X), 0.0);
    EXPECT_EQ(qp(4, 45, 5.0, 5.0, X), 0.0);
  }
  EXPECT_EQ(qp(3, 32, 0.0, 0.0, 1.0), 1.0 - 273.15);
  EXPECT_NEAR(qp(3, 32, 0.0, 0.0, 1.0), -272.15, 1e-12);
  EXPECT_NEAR(qp(4, 32, 0.0, 0.0, 1.0), 0.01, 1e-12);
  EXPECT_EQ(qp(3, 50, 0.0, 0.0, 1.0), 1.0E-5);
  EXPECT_EQ(qp(4, 50, 0.0, 0.0, 0.3), 1.0E-5);
  // Humid air at 1 bar and 300 K with 0.01 kg/kg: each component at its
  // partial pressure, close to ideal gases (dry air 287.04, vapour 461.5 J/(kg K)).
  const double w = 0.01, Pa = 1.0e5, Tk = 300.0;
  const double pv = w * Pa / (w + 0.6221);
  const double ideal = (Pa - pv) / (287.04 * Tk) + pv / (461.5 * Tk);
  EXPECT_NEAR(qp(4, 5, 0.0, Tk - 273.15, w), ideal, 2e-4 * ideal);
  // Conductivity and viscosity weighted by amount of substance.
  const double T = 26.85;
  const double ka = PCND00(T, 273.15), kv = PCND02(0, T, 273.15);
  EXPECT_EQ(qp(4, 15, 0.0, T, w), (kv * w + 0.6221 * ka) / (0.6221 + w));
  EXPECT_EQ(qp(4, 15, 0.0, T, 0.0), ka);
  const double ma = PVSC00(T, 273.15), mv = PVSC02(0, T, 273.15);
  EXPECT_EQ(qp(4, 20, 0.0, T, w), (mv * w + 0.6221 * ma) / (0.6221 + w));
  EXPECT_EQ(qp(3, 20, 0.0, T, 1.0), ma);
  EXPECT_TRUE(quiet());
}

TEST_F(GeneratedRoutines, TwoPhaseStatesMixTheSaturatedValues) {
  GLOR.TABS = 273.15;
  GLOR.PABS = 0.0;
  const double P = 5.0e5, T = 10.0, X = 0.25;
  for (std::int32_t f : {1, 2, 5, 6, 7, 8, 9, 10}) {
    auto qp = [&](int c, double x) { return qp_routine(f, c)(P, T, 0.0, x, f, 0); };
    for (const auto& [mix, l, v] :
         {std::tuple{8, 7, 9}, std::tuple{13, 12, 14}, std::tuple{18, 17, 19}, std::tuple{28, 27, 29}}) {
      const double a = qp(l, X), b = qp(v, X);
      EXPECT_NEAR(qp(mix, X), 0.75 * a + 0.25 * b, 1e-12 * std::fabs(a + b)) << f << " " << mix;
      EXPECT_EQ(qp(mix, 0.0), a);
    }
    const double rl = qp(2, 0.5), rv = qp(4, 0.5);
    EXPECT_NEAR(qp(3, 0.5), 2.0 / (1.0 / rl + 1.0 / rv), 1e-12 * rl) << f;
    // The liquid and saturated-liquid (vapour and saturated-vapour) codes of
    // the specific heat, conductivity and viscosity are one routine.
    for (const auto& [a, b] : {std::pair{6, 7}, std::pair{9, 10}, std::pair{11, 12}, std::pair{14, 15},
                               std::pair{16, 17}, std::pair{19, 20}}) {
      EXPECT_EQ(qp(a, 0.0), qp(b, 0.0)) << f << " " << a;
    }
  }
  reports().clear();
}

TEST_F(GeneratedRoutines, DerivativeCodesAgreeWithPublishedAndClosedForms) {
  GLOR.TABS = 273.15;
  GLOR.PABS = 0.0;
  // Liquid water at 20 C and 1 bar: isothermal compressibility 4.59E-10 1/Pa.
  EXPECT_NEAR(XKT(1.0e5, 20.0, 0.0, 2, 0), 4.59e-10, 0.1e-10);
  // Saturated-vapour Joule-Thomson coefficient is the vapour one at quality 1.
  EXPECT_EQ(XJTS(2.0e5, 60.0, 1.0, 9, 0), XJT(2.0e5, 60.0, 1.0, 9, 0));
  // Air: the ideal gas.
  for (double P : {0.0, 1.0e5, 3.0e6}) {
    EXPECT_EQ(XJT(P, 20.0, 1.0, 3, 0), 0.0);
    EXPECT_EQ(XKT(P, 20.0, 1.0, 3, 0), 1.0 / P);
  }
  // Vapour compressibility of a Martin-Hou vapour at low pressure is close
  // to the ideal 1/P; its Joule-Thomson coefficient is positive (cooling on
  // expansion) and of the order of 1E-5 K/Pa.
  const double kappa = XKT(1.0e5, 60.0, 1.0, 9, 0);
  EXPECT_NEAR(kappa * 1.0e5, 1.0, 0.05);
  const double mu = XJT(1.0e5, 60.0, 1.0, 9, 0);
  EXPECT_GT(mu, 2e-6);
  EXPECT_LT(mu, 3e-5);
  EXPECT_TRUE(quiet());
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
