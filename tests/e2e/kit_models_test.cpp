// Small models built with the model kit, run as executables in a fresh folder
// (model data and analysis-case files in, printed output and results out), and
// compared with their closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/kit_model_run.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

TEST(KitModels, ANodeCoolingThroughALinearConductorFollowsTheExponential) {
  const ModelRun r = run_model("kit_cool1", "COOL1");
  ASSERT_EQ(r.exit_status, 0) << printed(r);
  ASSERT_EQ(r.rows.size(), 11u) << printed(r);  // t = 0, 100, ..., 1000
  for (const auto& row : r.rows) {
    const double t = row[0];
    EXPECT_NEAR(row[1], 100.0 * std::exp(-t / 500.0), 1e-3) << "t = " << t;
    EXPECT_EQ(row[2], 0.0);  // the boundary holds
  }
  EXPECT_NEAR(r.rows.back()[0], 1000.0, 1e-9);
  EXPECT_FALSE(fs::exists(r.dir / "COOL1.DMP"));
  EXPECT_TRUE(fs::exists(r.dir / "COOL1.MON"));
  fs::remove_all(r.dir);
}

TEST(KitModels, APlateRadiatingToAbsoluteZeroFollowsItsClosedForm) {
  const ModelRun r = run_model("kit_rad2", "RAD2");
  ASSERT_EQ(r.exit_status, 0) << printed(r);
  ASSERT_EQ(r.rows.size(), 11u) << printed(r);
  const double sigma = 5.6704e-08, gr = 0.5, c = 500.0, tabs = 273.15;
  const double t0 = 126.85 + tabs;
  for (const auto& row : r.rows) {
    const double t = row[0];
    const double exact = std::pow(std::pow(t0, -3.0) + 3.0 * sigma * gr * t / c, -1.0 / 3.0);
    EXPECT_NEAR(row[1] + tabs, exact, 1e-3) << "t = " << t;
  }
  fs::remove_all(r.dir);
}

// HEAT1's rows: time, T1 (PLATE), T2 (the boundary), T3 (PLATE 2), QI1, QI3.
TEST(KitModels, AThermostatHeaterKeepsThePlateBetweenItsSetPoints) {
  const ModelRun r = run_model("kit_heat1", "HEAT1");
  ASSERT_EQ(r.exit_status, 0) << printed(r);
  ASSERT_GT(r.rows.size(), 100u) << printed(r);
  ASSERT_EQ(r.rows[0].size(), 6u);
  int switches = 0;
  double low = 1e300, high = -1e300;
  bool cycling = false;
  for (std::size_t k = 1; k < r.rows.size(); ++k) {
    const double q = r.rows[k][4], q_before = r.rows[k - 1][4];
    EXPECT_TRUE(q == 0.0 || q == 100.0) << q;
    if (q != q_before) ++switches;
    if (switches >= 1) cycling = true;
    if (cycling) {
      low = std::fmin(low, r.rows[k][1]);
      high = std::fmax(high, r.rows[k][1]);
    }
  }
  // Heating at about (100 - 42) / 2000 K/s and cooling at 42 / 2000 K/s:
  // a cycle takes about 500 s, so 40000 s hold many; the set points are met
  // within the last step's change (at most 5 s at 0.03 K/s).
  EXPECT_GE(switches, 20);
  EXPECT_GT(low, 19.0 - 0.2);
  EXPECT_LT(high, 25.0 + 0.2);
  EXPECT_LT(low, 19.5);
  EXPECT_GT(high, 24.5);
  fs::remove_all(r.dir);
}

// HEAT1's PLATE 2 (node 3) is kept by the thermostat of docs/model-kit.md, a
// rule with memory in the second variables block: 100 W on at or below 19
// degC, off at or above 25 degC, decided after every accepted step. Steps and
// output times are both 5 s apart, and the output block runs after that
// decision, so every row shows the state chosen for the temperature beside it
// and held over the next step.
//
// The plate in closed form, tau = C / G = 2000 s, settling towards -20 degC
// without heat and towards -20 + 100 / 1 = 80 degC with it: heating from T1
// to T2 takes tau ln((80 - T1) / (80 - T2)), cooling from T2 to T1 takes
// tau ln((T2 + 20) / (T1 + 20)). Between the set points that is 207.1 s on
// and 286.2 s off, 0.4198 of the time on; a switch at the end of the first
// 5 s step that reaches a set point lengthens each half of a cycle by less
// than two steps.
TEST(KitModels, AThermostatOfTheModelsOwnStatementsSwitchesAtItsSetPointsWithItsDutyCycle) {
  const ModelRun r = run_model("kit_heat1", "HEAT1");
  ASSERT_EQ(r.exit_status, 0) << printed(r);
  ASSERT_EQ(r.rows.size(), 8001u) << printed(r);  // t = 0, 5, ..., 40000
  ASSERT_EQ(r.rows.front().size(), 6u);
  const double tau = 2000.0, t_on = 19.0, t_off = 25.0, cold = -20.0, hot = -20.0 + 100.0 / 1.0;
  const auto heating = [&](double from, double to) { return tau * std::log((hot - from) / (hot - to)); };
  const auto cooling = [&](double from, double to) { return tau * std::log((from - cold) / (to - cold)); };
  const double duty = heating(t_on, t_off) / (heating(t_on, t_off) + cooling(t_off, t_on));
  const auto time = [&](std::size_t k) { return r.rows[k][0]; };
  const auto temp = [&](std::size_t k) { return r.rows[k][3]; };
  const auto on = [&](std::size_t k) { return r.rows[k][5] == 100.0; };

  // Hysteresis: on only below the upper set point, off only above the lower
  // one, and both between them (the rule's memory).
  int on_between = 0, off_between = 0;
  std::vector<std::size_t> switches;  // rows where the state changed
  for (std::size_t k = 0; k < r.rows.size(); ++k) {
    ASSERT_TRUE(r.rows[k][5] == 0.0 || on(k)) << "t = " << time(k) << ": " << r.rows[k][5];
    if (k > 0) {
      ASSERT_EQ(time(k) - time(k - 1), 5.0) << "t = " << time(k);
    }
    if (on(k)) {
      EXPECT_LT(temp(k), t_off) << "t = " << time(k);
    } else {
      EXPECT_GT(temp(k), t_on) << "t = " << time(k);
    }
    if (temp(k) > t_on + 0.5 && temp(k) < t_off - 0.5) ++(on(k) ? on_between : off_between);
    if (k > 0 && on(k) != on(k - 1)) switches.push_back(k);
  }
  EXPECT_GT(on_between, 1000);
  EXPECT_GT(off_between, 1000);
  ASSERT_GE(switches.size(), 150u);

  // Each switch at the first step that reaches its set point: within one
  // step's change beyond it (0.1 K at 19 degC, 0.14 K at 25 degC). Each
  // half-cycle lasts what the closed form gives between the temperatures
  // at its two switches (Crank-Nicolson's error at 5 s steps of a 2000 s
  // time constant is far below a millisecond).
  EXPECT_NEAR(time(switches.front()), cooling(22.0, t_on), 5.0);  // the first, from 22 degC
  for (std::size_t j = 0; j < switches.size(); ++j) {
    const std::size_t k = switches[j];
    SCOPED_TRACE("switch at t = " + std::to_string(time(k)));
    if (on(k)) {
      EXPECT_LE(temp(k), t_on);
      EXPECT_GT(temp(k), t_on - 0.1);
    } else {
      EXPECT_GE(temp(k), t_off);
      EXPECT_LT(temp(k), t_off + 0.14);
    }
    if (j == 0) continue;
    const std::size_t before = switches[j - 1];
    const double expected = on(before) ? heating(temp(before), temp(k)) : cooling(temp(before), temp(k));
    EXPECT_NEAR(time(k) - time(before), expected, 1e-3);
  }

  // Over the whole cycles between the first and the last switch-on: the
  // fraction of the time on, within what the late switches allow (each half
  // at most 10 s longer: 207.1 / 503.3 to 217.1 / 503.3); and the heat
  // balance G (mean T - Tb) span = P (time on) - C (T end - T start), the
  // mean T by trapezoids over the steps.
  std::size_t first = 0, last = 0;
  for (const std::size_t k : switches) {
    if (!on(k)) continue;
    if (first == 0) first = k;
    last = k;
  }
  double on_time = 0.0, integral = 0.0;
  for (std::size_t k = first + 1; k <= last; ++k) {
    if (on(k - 1)) on_time += time(k) - time(k - 1);
    integral += 0.5 * (temp(k - 1) + temp(k)) * (time(k) - time(k - 1));
  }
  const double span = time(last) - time(first);
  EXPECT_NEAR(on_time / span, duty, 0.012);
  EXPECT_NEAR(1.0 * (integral / span - cold), (100.0 * on_time - 2000.0 * (temp(last) - temp(first))) / span, 1e-6);
  fs::remove_all(r.dir);
}

// docs/model-kit.md shows HEAT1's rule as the model runs it.
TEST(KitModels, TheDocumentShowsTheThermostatRuleAsTheModelRunsIt) {
  const fs::path source = TNA_SOURCE_DIR;
  const std::string blocks = read_text(source / "tests" / "e2e" / "models" / "heat1_blocks.cpp");
  const std::size_t start = blocks.find("  m.variables2 = [] {\n");
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = blocks.find("\n  };\n", start);
  ASSERT_NE(end, std::string::npos);
  const std::string rule = blocks.substr(start, end + 6 - start);
  EXPECT_NE(read_text(source / "docs" / "model-kit.md").find("```cpp\n" + rule + "```\n"), std::string::npos) << rule;
}

// EVAP1 (see its description): 1080 W into water pumped from the J node 101
// through the evaporator nodes 102-105, condensed on a sink at 10 degC in
// 106-107, returned to the J node 108. At steady state: the evaporator's
// outlet enthalpy is the inlet's plus Q / m, its quality (about 0.3) is what
// XGXPH gives for its state, the heat in leaves through the sink and the
// outlet, and the two-phase nodes sit at the published saturation
// temperature of water (120.21 degC at 200 kPa, +0.152 K per kPa above).
TEST(KitModels, AWaterEvaporatorReachesItsSteadyEnergyBalance) {
  const ModelRun r = run_model("kit_evap1", "EVAP1");
  ASSERT_EQ(r.exit_status, 0) << printed(r);
  ASSERT_EQ(r.rows.size(), 16u) << printed(r);  // t = 0, 60, ..., 900
  // Columns: time, flows of links 1-7, then per fluid node 101-108 h, X, p, T,
  // then thermal nodes 1-4 and 10, then XGXPH of node 105.
  const auto& row = r.rows.back();
  ASSERT_EQ(row.size(), 46u);
  auto h = [&](int k) { return row[8 + (k - 101)]; };
  auto x = [&](int k) { return row[16 + (k - 101)]; };
  auto p = [&](int k) { return row[24 + (k - 101)]; };
  auto t = [&](int k) { return row[32 + (k - 101)]; };
  const double q_in = 4 * 270.0, m = row[1];
  for (int l = 2; l <= 7; ++l) EXPECT_NEAR(row[l], m, 1e-6 * m) << "link " << l;
  const double h_out = h(101) + q_in / m;
  EXPECT_NEAR(h(105), h_out, 0.005 * h_out);
  EXPECT_NEAR(x(105), row[45], 1e-12);
  EXPECT_GT(x(105), 0.25);
  EXPECT_LT(x(105), 0.35);
  const double sink = 100.0 * (t(106) - 10.0) + 100.0 * (t(107) - 10.0);
  const double out = m * (h(108) - h(101));
  EXPECT_NEAR(sink + out, q_in, 0.005 * q_in);
  for (int k = 103; k <= 105; ++k) {
    EXPECT_GT(x(k), 0.0) << k;
    EXPECT_NEAR(t(k), 120.21 + 0.152e-3 * (p(k) - 200.0e3), 0.1) << k;
  }
  // Steady: the last two outputs agree.
  const auto& before = r.rows[r.rows.size() - 2];
  EXPECT_NEAR(before[8 + 4], h(105), 1e-5 * h(105));
  fs::remove_all(r.dir);
}

// LOOP1: a 750 Pa pump drives water around a loop; a 100 W unit (node 1)
// heats it through a cold plate (fluid nodes 102, 103, 5 W/K each) and a
// 10 degC wall cools it through a heat exchanger (104-107, 8 W/K each).
// Row: time, T1, T2, TF101..TF108, eight flows, the nodes' laminar friction.
TEST(KitModels, APumpedWaterLoopReachesTheSteadyStateOfItsHeatBalance) {
  const ModelRun r = run_model("kit_loop1", "LOOP1");
  ASSERT_EQ(r.exit_status, 0) << printed(r);
  ASSERT_EQ(r.rows.size(), 11u) << printed(r);  // t = 0, 600, ..., 6000
  const std::vector<double>& row = r.rows.back();
  ASSERT_EQ(row.size(), 20u);
  EXPECT_NEAR(row[0], 6000.0, 1e-9);
  const auto tf = [&](int k) { return row[static_cast<std::size_t>(3 + k - 101)]; };
  // The steady state from a closed-form solve with the same water properties.
  for (int l = 0; l < 8; ++l) EXPECT_NEAR(row[static_cast<std::size_t>(11 + l)], 5.01e-3, 0.01 * 5.01e-3) << l;
  EXPECT_NEAR(row[1], 25.52, 0.05);
  const double expected[] = {14.45, 16.59, 14.76, 13.44, 12.49, 11.80};
  for (int k = 102; k <= 107; ++k) EXPECT_NEAR(tf(k), expected[k - 102], 0.05) << k;
  EXPECT_NEAR(tf(101), tf(107), 0.02);
  EXPECT_NEAR(tf(108), tf(107), 0.02);
  // Balances that need no property data: the wall takes the unit's 100 W,
  // the cold plate passes it on, and each exchanger node keeps the fraction
  // W / (W + 8) of the excess over the wall, W the flow's capacity rate.
  double to_wall = 0.0;
  for (int k = 104; k <= 107; ++k) to_wall += 8.0 * (tf(k) - 10.0);
  EXPECT_NEAR(to_wall, 100.0, 0.01);
  EXPECT_NEAR(5.0 * (row[1] - tf(102)) + 5.0 * (row[1] - tf(103)), 100.0, 0.01);
  const double w = 100.0 / (tf(103) - tf(101));
  for (int k = 104; k <= 107; ++k) EXPECT_NEAR((tf(k) - 10.0) / (tf(k - 1) - 10.0), w / (w + 8.0), 1e-3) << k;
  // Steady: the last two outputs agree; the friction balances the pump.
  const std::vector<double>& before = r.rows[r.rows.size() - 2];
  for (std::size_t c = 1; c <= 10; ++c) EXPECT_NEAR(row[c], before[c], 1e-4) << c;
  EXPECT_NEAR(row[19], 750.0, 1e-3);
  // The start: every temperature as given, the first hydraulic solution done.
  EXPECT_EQ(r.rows.front()[1], 20.0);
  EXPECT_GT(r.rows.front()[11], 0.0);
  fs::remove_all(r.dir);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
