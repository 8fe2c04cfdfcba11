// The humid duct of tests/fluid/humid_duct.hpp under FLTNTS, FLTMTS and
// FLTNTF: with no wall taking vapour the air keeps the humidity ratio FINITS
// gave it from PHI (the ratio of the steam tables' saturation pressure at 30
// degrees, 4246.8 Pa, x = 0.6221 pv / (P - pv) with pv = 0.70 ps), whatever
// the pump does to the pressures, and the duct runs to its end wet or dry,
// pumped or still, its links left at the round-off of a closed duct (MINDP
// below what the pressures resolve). A cold wall takes vapour only where it
// is; a pump head no flow can carry still ends the run.
#include "tests/fluid/humid_duct.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fluid/humid_air.hpp"
#include "tests/fluid/single_phase_models.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Saturation pressure of water at 30 degrees (IAPWS-IF97, Pa).
constexpr double kSaturationPressure30 = 4246.8;

double steam_table_ratio(double phi, double p) {
  const double pv = phi * kSaturationPressure30;
  return kVapourRatio * pv / (p - pv);
}

class HumidDuctRuns : public FluidFixture {};

TEST_F(HumidDuctRuns, TheAirKeepsItsHumidityWhereNothingCondensesAndTheDuctRunsToItsEnd) {
  struct Row {
    const char* name;
    HumidDuctSetup duct;
    std::function<void()> v10001;  // the model's first variables block
    // Judges the run: its end status, what it printed, the humidity ratios
    // FINITS gave (per fluid node) and the pressures at the start.
    std::function<void(int, const std::string&, const std::vector<double>&, const std::vector<double>&)> check;
  };
  const auto keeps_humidity = [](int status, const std::string& printed, const std::vector<double>& x0,
                                 const std::vector<double>&) {
    ASSERT_EQ(status, -1) << tail_of(printed);
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
      EXPECT_NEAR(gar_fluidnodespechumidities(k), x0[k - 1], 1.0e-12 * x0[k - 1]) << k;
      EXPECT_EQ(gar_fluidnodevapourqualities(k), gar_fluidnodespechumidities(k)) << k;
      EXPECT_NEAR(gar_fluidnodetemps(k), kDuctTemperature, 1.0e-9) << k;
    }
  };
  HumidDuctSetup off;
  off.wall_letter = 'X';
  HumidDuctSetup law_links = off;
  law_links.mindp = 1.0e-6;
  HumidDuctSetup dry = off;
  dry.phi = 0.0;
  HumidDuctSetup dry_air = off;
  dry_air.fluid = "AIR";
  const auto stays_dry = [](int status, const std::string& printed, const std::vector<double>&,
                            const std::vector<double>&) {
    ASSERT_EQ(status, -1) << tail_of(printed);
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
      EXPECT_EQ(gar_fluidnodespechumidities(k), 0.0) << k;
      EXPECT_NEAR(gar_fluidnodetemps(k), kDuctTemperature, 1.0e-9) << k;
    }
  };
  HumidDuctSetup still = off;
  still.head = 0.0;
  HumidDuctSetup on;
  HumidDuctSetup still_on = on;
  still_on.head = 0.0;
  const auto dries_by_the_wall = [](int status, const std::string& printed, const std::vector<double>& x0,
                                    const std::vector<double>&) {
    ASSERT_EQ(status, -1) << tail_of(printed);
    // The walled nodes dry towards the wall; the others take in the
    // reservoir's air, as humid as their own.
    for (std::int32_t n = kDuctFirst; n < kDuctFirst + kDuctNodes; ++n) {
      const std::int32_t k = duct_position(n);
      if (n >= kDuctFirstWalled)
        EXPECT_LT(gar_fluidnodespechumidities(k), 0.9 * x0[k - 1]) << n;
      else
        EXPECT_NEAR(gar_fluidnodespechumidities(k), x0[k - 1], 1.0e-6 * x0[k - 1]) << n;
    }
  };
  HumidDuctSetup blocked = off;
  blocked.head = 1.0e30;
  const Row rows[] = {
      {"a wall switched off in the description",
       off,
       {},
       [&](int status, const std::string& printed, const std::vector<double>& x0, const std::vector<double>& p0) {
         keeps_humidity(status, printed, x0, p0);
         // FINITS's ratio is the steam tables' at 1 bar, and the pump has
         // raised the duct by its head (the ratio at the new pressure would
         // be 5.1E-4 lower).
         EXPECT_NEAR(x0[1], steam_table_ratio(0.70, kDuctPressure), 2.0e-3 * x0[1]);
         for (std::int32_t n = kDuctFirst; n < kDuctFirst + kDuctNodes; ++n)
           EXPECT_NEAR(gar_fluidnodepressures(duct_position(n)), kDuctPressure + 50.0, 1.0e-3) << n;
       }},
      {"a wall switched off by the model's block", on, [] { set_duct_wall_letters('X'); }, keeps_humidity},
      {"a wall switched off, MINDP 1e-6", law_links, {}, keeps_humidity},
      {"dry humid air (PHI 0)", dry, {}, stays_dry},
      {"dry air (fluid AIR)", dry_air, {}, stays_dry},
      {"still air",
       still,
       {},
       [&](int status, const std::string& printed, const std::vector<double>& x0, const std::vector<double>& p0) {
         keeps_humidity(status, printed, x0, p0);
         for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
           EXPECT_NEAR(gar_fluidnodepressures(k), p0[k - 1], 1.0e-6) << k;
       }},
      {"a cold wall", on, {}, dries_by_the_wall},
      {"still air along a cold wall", still_on, {}, dries_by_the_wall},
      {"a pump head of 1e30 Pa",
       blocked,
       {},
       [](int status, const std::string& printed, const std::vector<double>&, const std::vector<double>&) {
         EXPECT_EQ(status, 1);
         EXPECT_TRUE(printed_contains(
             printed, "Hydraulic network has no physical state@The flows its links must carry ask pressure "))
             << tail_of(printed);
       }},
  };
  for (const Row& row : rows) {
    for (const NamedSolution& s : kSinglePhase) {
      SCOPED_TRACE(std::string(row.name) + " under " + s.name);
      reset_model();
      load_fluid(humid_duct_description(row.duct));
      humid_duct_controls(row.duct);
      std::vector<double> x0, p0;
      for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
        x0.push_back(gar_fluidnodespechumidities(k));
        p0.push_back(gar_fluidnodepressures(k));
      }
      ModelBlocks b;
      b.V10001 = row.v10001;
      register_model_blocks(b);
      const int status = run_end_status(s.run);
      row.check(status, printed(), x0, p0);
    }
  }
}

// The humidity iteration stops when a pass changes the summed vapour
// fractions by at most 1.0E-5 of the pass before, which takes two passes:
// with NLOOPT 1, given or taken from NLOOP, FLTNTS and FLTMTS halved every
// humid step down to DTMIN and ended there ("still changing by 0.0000E+00
// after 1 passes" where nothing moved). Such a run is refused at its start,
// naming the constant; a run without humid air, and FLTNTF, whose humidity
// pass is single, keep NLOOPT 1.
TEST_F(HumidDuctRuns, ANlooptBelowTwoIsRefusedWhereTheHumidityIterationRuns) {
  struct Row {
    const char* name;
    std::string fluid;
    std::int32_t nloop, nloopt;
  };
  const Row rows[] = {
      {"NLOOPT 1", "AIRW", 100, 1},         {"NLOOPT 0 and NLOOP 1", "AIRW", 1, 0}, {"NLOOPT -3", "AIRW", 100, -3},
      {"dry air, NLOOPT 1", "AIR", 100, 1}, {"NLOOPT 2", "AIRW", 100, 2},
  };
  struct Refusal {
    NamedSolution solution;
    std::int32_t number;  // 0: runs (no humidity iteration to bound)
  };
  const Refusal solutions[] = {{kSinglePhase[0], 32}, {kSinglePhase[1], 34}, {kSinglePhase[2], 0}};
  for (const Row& row : rows) {
    for (const Refusal& r : solutions) {
      SCOPED_TRACE(std::string(row.name) + " under " + r.solution.name);
      HumidDuctSetup duct;
      duct.fluid = row.fluid;
      duct.timend = 2.0;
      reset_model();
      load_fluid(humid_duct_description(duct));
      humid_duct_controls(duct);
      GLOI.NLOOP = row.nloop;
      GLOI.NLOOPT = row.nloopt;
      GLOI.NLOOPH = 100;  // the hydraulic passes not from NLOOP
      std::int64_t accepted = 0;
      ModelBlocks b;
      b.V20001 = [&accepted] { ++accepted; };
      register_model_blocks(b);
      const int status = run_end_status(r.solution.run);
      const std::string out = printed();
      const bool refused = row.fluid == "AIRW" && row.nloopt < 2 && r.number != 0;
      if (!refused) {
        EXPECT_EQ(status, -1) << tail_of(out);
        EXPECT_GE(accepted, 8);
        continue;
      }
      EXPECT_EQ(status, 1);
      EXPECT_EQ(accepted, 0);
      const std::string text = std::string(r.solution.name) +
                               ": Control constant NLOOPT must be at least 2 with humid air@The humidity iteration "
                               "stops when a pass changes the summed vapour fractions by at most 1.0E-5 of the pass "
                               "before: it needs two passes. NLOOPT = " +
                               std::to_string(row.nloopt == 0 ? row.nloop : row.nloopt) + " (NLOOP where NLOOPT is 0)";
      EXPECT_TRUE(
          has_frame(out, expected_frame(FrameKind::Seterx, text_padded(text, 255), 4, r.number, r.solution.name)))
          << tail_of(out);
    }
  }
}

// Where no wall condenses, DAMPM above 1 has nothing to move: every rate
// stays 0 (DAMPM^2 times a way of 0), even where DAMPM^2 is no finite
// number. The duct pumped and still, its wall from 60 degrees (above the
// air's dew point of 23.9 degrees for the 10 s of the run: the wall cools
// towards 7.5 degrees with a time constant of 21 s), at DAMPM 1E300 runs
// to its end in the state of DAMPM 1 (the hydraulic passes take 1 of it),
// and the air keeps the humidity ratio FINITS gave it. Before, the first
// humidity pass made every rate not a number (0 times DAMPM^2 = INF) and the
// next step's hydraulic solution ended the run with "Pressure -NAN Pa" at
// the reservoir.
TEST_F(HumidDuctRuns, WhereNoWallCondensesADampmWhoseSquareIsNoNumberRunsAsDampmOne) {
  for (const double head : {50.0, 0.0}) {
    for (const NamedSolution& s : {kSinglePhase[0], kSinglePhase[1]}) {
      SCOPED_TRACE(std::string(s.name) + ", pump head " + std::to_string(head));
      struct End {
        std::vector<double> x, t, p, m;
      };
      End ends[2];
      for (const int k : {0, 1}) {
        reset_model();
        HumidDuctSetup duct;
        duct.wall_t = 60.0;
        duct.head = head;
        load_fluid(humid_duct_description(duct));
        humid_duct_controls(duct);
        std::vector<double> x0;
        for (std::int32_t i = 1; i <= FLAGS.NumFluidNodes; ++i) x0.push_back(gar_fluidnodespechumidities(i));
        GLOR.DAMPM = k == 0 ? 1.0 : 1.0e300;
        ASSERT_EQ(run_end_status(s.run), -1) << tail_of(printed());
        EXPECT_GT(gar_thermalnodetemps(1), 23.9);
        for (std::int32_t i = 1; i <= FLAGS.NumFluidNodes; ++i) {
          EXPECT_NEAR(gar_fluidnodespechumidities(i), x0[i - 1], 1.0e-12 * x0[i - 1]) << i;
          ends[k].x.push_back(gar_fluidnodespechumidities(i));
          ends[k].t.push_back(gar_fluidnodetemps(i));
          ends[k].p.push_back(gar_fluidnodepressures(i));
        }
        for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) ends[k].m.push_back(gar_massflowlinkflowrates(l));
      }
      EXPECT_EQ(ends[1].x, ends[0].x);
      EXPECT_EQ(ends[1].t, ends[0].t);
      EXPECT_EQ(ends[1].p, ends[0].p);
      EXPECT_EQ(ends[1].m, ends[0].m);
    }
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
