// A small model for the heater tests, its user arrays, and htr_Define with
// named arguments.
//
// MAIN (level 0): thermal nodes 1 (20), 2 (20), 3 (10, boundary "B"), 4 (50),
// 5 (20); linear conductors 1-3 (2.0), 5-3 (2.0), 5-4 (7.0, inactive "N");
// radiative conductor 1-4 (0.5). SUB (level 1): nodes 1, 2; DEEP (level 2,
// below SUB): node 1; OTHER (level 1): node 1.
// Internal indices: MAIN 1-5, SUB 6-7, DEEP 8, OTHER 9.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/control_constants.hpp"
#include "frame/global_arrays.hpp"
#include "heaters_acd/heater_manager.hpp"
#include "tests/heaters_acd/interp_test_support.hpp"
#include "tests/support/test_model.hpp"

namespace tna::testing {

inline TestModel heater_model() {
  TestModel m;
  m.name = "HEATMODEL";
  TestSubmodel main;
  main.name = "MAIN";
  for (std::int32_t k = 1; k <= 5; ++k) main.nodes.push_back(test_node(k));
  main.nodes[2].temperature = 10.0;
  main.nodes[2].status = 'B';
  main.nodes[3].temperature = 50.0;
  main.linear = {test_conductor(1, 3, 2.0), test_conductor(3, 5, 2.0), test_conductor(4, 5, 7.0)};
  main.linear[2].activity = 'N';
  main.radiative = {test_conductor(1, 4, 0.5)};
  TestSubmodel sub;
  sub.name = "SUB";
  sub.level = 1;
  sub.nodes = {test_node(1), test_node(2)};
  TestSubmodel deep;
  deep.name = "DEEP";
  deep.level = 2;
  deep.nodes = {test_node(1)};
  TestSubmodel other;
  other.name = "OTHER";
  other.level = 1;
  other.nodes = {test_node(1)};
  m.submodels = {main, sub, deep, other};
  return m;
}

// htr_Define's eighteen arguments, with defaults of an on/off heater of 100 W
// measuring MAIN node 1 and heating MAIN node 2.
struct HeaterArgs {
  std::string name = "HTR";
  std::string measured = "#1";
  double tOn = 20.0;
  double tOff = 25.0;
  std::int32_t method = 1;
  std::string power = "#2";
  std::int32_t factors = 0;
  std::int32_t option = 0;
  double nominal = 100.0;
  std::int32_t dependence = 0;
  double period = 0.0;
  double multiplier = 1.0;
  std::int32_t transient = 1;
  std::int32_t initial = 0;
  std::int32_t steady = 1;
  double fraction = 1.0;
  double relaxation = 1.0;
  double setpoint = 0.0;
};

inline void define(const HeaterArgs& a) {
  htr_Define(a.name, a.measured, a.tOn, a.tOff, a.method, a.power, a.factors, a.option, a.nominal, a.dependence,
             a.period, a.multiplier, a.transient, a.initial, a.steady, a.fraction, a.relaxation, a.setpoint);
}

class HeaterFixture : public HeatersFixture {
 protected:
  void SetUp() override {
    HeatersFixture::SetUp();
    ASSERT_TRUE(build_test_model(heater_model()).ok());
    // Time pairs (0, 0), (20, 200), (100, 1000): 10 t.
    time_pairs = arrays.real({2, 3}, {0, 0, 20, 200, 100, 1000});
    // Temperature pairs (0, 0), (30, 60), (100, 200): 2 T.
    temp_pairs = arrays.real({2, 3}, {0, 0, 30, 60, 100, 200});
    // Table of t + T on t = 0, 20, 100 and T = 0, 30, 100 (one leaf triple per row).
    std::vector<double> reals;
    const double t[3] = {0, 20, 100};
    const double T[3] = {0, 30, 100};
    for (double a : t)
      for (double b : T) reals.push_back(a + b);
    for (double a : t) reals.push_back(a);
    for (double b : T) reals.push_back(b);
    time_temp_table = arrays.table(2, {2, 1, 2, 2, 3, 10, 3, 13, 1, 3, 13, 4, 3, 13, 7}, reals);
    factors13 = arrays.real({2}, {1, 3});
    zero_factors = arrays.real({2}, {1, -1});
    one_factor = arrays.real({1}, {1});
    square_factors = arrays.real({2, 2}, {1, 1, 1, 1});
    arrays.install();
    GLOI.MODEL = 1;
    GLOR.DTIMEU = 1.0;
    transient();
  }

  static void transient() { gcc_setsolver("TRANSI"); }
  static void steady() { gcc_setsolver("SSTATE"); }
  static void pass(std::string_view block) {
    gcc_setopblok(block);
    HEATER_UPDATE();
  }
  static void v1() { pass("VARIABLES1"); }
  static void v2() { pass("VARIABLES2"); }
  static double& T(std::int64_t n) { return gar_thermalnodetemps(n); }
  static double& QI(std::int64_t n) { return gar_thermalnodeheatsourcesinternal(n); }
  static char status(std::int64_t n) { return gar_thermalnodestatuses(n)[0]; }
  static const HeaterRecord& heater(std::size_t k) {
    const HeaterRecord* h = htr_heater(k);
    EXPECT_NE(h, nullptr);
    return *h;
  }

  TestArrays arrays;
  std::int32_t time_pairs = 0, temp_pairs = 0, time_temp_table = 0, factors13 = 0, zero_factors = 0, one_factor = 0,
               square_factors = 0;
};

}  // namespace tna::testing
