// Heater update: the on/off thermostat with hysteresis, the proportional
// band, node powers by every dependence option, time accounting, the steady
// modes (fixed fraction, relaxed proportional, set point with its status
// cycle), solutions that leave heaters alone, and the internal stops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame/flags.hpp"
#include "heaters_acd/heater_manager.hpp"
#include "tests/heaters_acd/heater_test_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using HeaterUpdate = HeaterFixture;

// A steady set-point heater that holds node 5 at 20.
HeaterArgs set_point_heater() {
  HeaterArgs a;
  a.name = "SETPOINT";
  a.measured = "#5";
  a.power = "#5";
  a.steady = 3;
  a.setpoint = 20.0;
  return a;
}

TEST_F(HeaterUpdate, OnOffThermostatSwitchesWithHysteresisAndCountsItsStatistics) {
  define(HeaterArgs());  // measures MAIN 1, heats MAIN 2 with 100, tOn 20, tOff 25, starts OFF
  QI(2) = 999.0;         // the model's own value is overwritten at every VARIABLES1 pass
  struct Step {
    double measured;
    std::int32_t state;
  };
  const std::vector<Step> steps = {{19, 1}, {22, 1}, {26, 0}, {22, 0}, {20, 1}};
  for (const Step& s : steps) {
    T(1) = s.measured;
    v1();
    EXPECT_EQ(heater(1).thermostatState, s.state) << s.measured;
    EXPECT_EQ(QI(2), 100.0 * s.state) << s.measured;
    EXPECT_EQ(heater(1).onFlag, s.state) << s.measured;
    v2();
  }
  double measured = -1, applied = -1, on_time = -1, duty = -1;
  std::int32_t on = -1, switches = -1;
  htr_Status("HTR", 1, measured, on, applied, switches, on_time, duty);
  EXPECT_EQ(measured, 20.0);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(applied, 100.0);
  EXPECT_EQ(switches, 2);
  EXPECT_EQ(on_time, 3.0);
  EXPECT_DOUBLE_EQ(duty, 0.6);
  EXPECT_EQ(heater(1).totalTime, 5.0);

  // The reset zeroes the statistics only.
  htr_Reset("HTR", 1);
  htr_Status("HTR", 1, measured, on, applied, switches, on_time, duty);
  EXPECT_EQ(measured, 20.0);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(applied, 100.0);
  EXPECT_EQ(switches, 0);
  EXPECT_EQ(on_time, 0.0);
  EXPECT_EQ(duty, 0.0);
  EXPECT_EQ(heater(1).totalTime, 0.0);
  // ON at the reset: the next switch-on counts only after an OFF.
  v1();
  v2();
  EXPECT_EQ(heater(1).switchOnCount, 0);
  EXPECT_EQ(heater(1).onTime, 1.0);
  T(1) = 30;
  v1();
  v2();
  T(1) = 10;
  v1();
  v2();
  EXPECT_EQ(heater(1).switchOnCount, 1);
  expect_messages({});
}

TEST_F(HeaterUpdate, NodePowerIsShareTimesValueTimesMultiplierForEveryOption) {
  struct Case {
    std::int32_t option;
    std::int32_t dependence;
    double period, time;
    double value;  // the heater value w at both power nodes (both at 40)
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 30, 100},               // nominal load
      {1, time_pairs, 0, 30, 300},      // 10 t
      {5, time_pairs, 0, 30, 200},      // lower point t = 20
      {2, time_pairs, 100, 130, 300},   // cyclic: t = 30
      {6, time_pairs, 100, 130, 200},   // cyclic, lower point
      {3, temp_pairs, 0, 30, 80},       // 2 T
      {7, temp_pairs, 0, 30, 60},       // lower point T = 30
      {4, time_temp_table, 0, 30, 70},  // t + T
      {8, time_temp_table, 0, 30, 50},  // lower breakpoints t = 20, T = 30
  };
  for (const Case& c : cases) {
    htr_reset_for_tests();
    HeaterArgs a;
    a.power = "#2,5";
    a.factors = factors13;
    a.multiplier = 2.0;
    a.option = c.option;
    a.nominal = 100.0;
    a.dependence = c.dependence;
    a.period = c.period;
    define(a);
    T(1) = 15.0;  // ON
    T(2) = 40.0;
    T(5) = 40.0;
    GLOR.TIMEM = c.time;
    v1();
    EXPECT_NEAR(QI(2), 1 * c.value * 2, 1e-12) << "option " << c.option;
    EXPECT_NEAR(QI(5), 3 * c.value * 2, 1e-12) << "option " << c.option;
    EXPECT_NEAR(heater(1).demandPower, 8 * c.value, 1e-12) << "option " << c.option;
    EXPECT_NEAR(heater(1).appliedPower, 8 * c.value, 1e-12) << "option " << c.option;
    expect_messages({}, "option " + std::to_string(c.option));
  }
}

TEST_F(HeaterUpdate, ProportionalBandSharesAndHeatersOnOneNode) {
  HeaterArgs a;
  a.transient = 2;
  a.power = "#2,5";
  a.multiplier = 2.0;
  define(a);
  T(1) = 22.5;
  v1();
  EXPECT_EQ(QI(2), 50.0);
  EXPECT_EQ(QI(5), 50.0);
  EXPECT_EQ(heater(1).demandPower, 200.0);
  EXPECT_EQ(heater(1).appliedPower, 100.0);
  EXPECT_EQ(heater(1).onFlag, 1);
  EXPECT_EQ(heater(1).thermostatState, 1);
  // A second heater on node 2 adds its power.
  HeaterArgs b;
  b.name = "SECOND";
  b.nominal = 30.0;
  b.initial = 1;
  define(b);
  v1();
  EXPECT_EQ(QI(2), 80.0);
  EXPECT_EQ(QI(5), 50.0);
  // A heater of no power is ON but not on, and is never counted as switched on.
  HeaterArgs c;
  c.name = "EMPTY";
  c.nominal = 0.0;
  c.initial = 1;
  define(c);
  v1();
  v2();
  EXPECT_EQ(heater(3).thermostatState, 1);
  EXPECT_EQ(heater(3).onFlag, 0);
  EXPECT_EQ(heater(3).switchOnCount, 0);
  EXPECT_EQ(heater(3).totalTime, 1.0);
}

TEST_F(HeaterUpdate, TimeAccountingOverThreeSteps) {
  define(HeaterArgs());
  const double measured[3] = {15, 30, 15};  // on flags 1, 0, 1
  for (double t : measured) {
    T(1) = t;
    v1();
    v2();
  }
  const HeaterRecord& h = heater(1);
  EXPECT_EQ(h.switchOnCount, 2);
  EXPECT_EQ(h.onTime, 2.0);
  EXPECT_EQ(h.totalTime, 3.0);
  EXPECT_DOUBLE_EQ(h.dutyCycle, 2.0 / 3.0);
}

TEST_F(HeaterUpdate, SetPointHeaterHoldsItsNodeAndTogglesItsStatus) {
  steady();
  define(set_point_heater());
  T(5) = 0.0;
  stat_setstatst(0);
  v1();
  // One active linear conductor of 2 to a node at 10 (the inactive one to node 4 is left out).
  EXPECT_EQ(status(5), 'B');
  EXPECT_EQ(T(5), 20.0);
  EXPECT_EQ(stat_getstatst(), 1);
  EXPECT_EQ(QI(5), 20.0);
  EXPECT_EQ(heater(1).appliedPower, 20.0);
  EXPECT_EQ(heater(1).demandPower, 20.0);
  EXPECT_EQ(heater(1).onFlag, 1);
  EXPECT_EQ(heater(1).dutyCycle, 1.0);
  // Later passes of the same step recompute the power but change no status.
  stat_setstatst(0);
  gar_thermalnodeheatsourcessolar(5) = 5.0;
  v1();
  EXPECT_EQ(stat_getstatst(), 0);
  EXPECT_EQ(QI(5), 15.0);
  // The end of the step releases the node; the next step holds it again.
  v2();
  EXPECT_EQ(status(5), 'D');
  EXPECT_EQ(stat_getstatst(), 1);
  EXPECT_EQ(htr_first_v1(), 1);
  stat_setstatst(0);
  T(5) = 3.0;
  v1();
  EXPECT_EQ(status(5), 'B');
  EXPECT_EQ(T(5), 20.0);
  EXPECT_EQ(stat_getstatst(), 1);
  EXPECT_EQ(heater(1).totalTime, 0.0);  // no time accounting in steady solutions
  expect_messages({});
}

// A case that starts again from the loaded state gets its node statuses back
// from the state file: a set-point heater must hold its node again at the
// case's first pass, even when the run before ended within a step.
TEST_F(HeaterUpdate, AfterTheCaseResetASetPointHeaterHoldsItsRestoredNodeAgain) {
  steady();
  define(set_point_heater());
  v1();
  ASSERT_EQ(status(5), 'B');
  // The restore brings back the loaded status and temperature.
  text_assign(gar_thermalnodestatuses(5), "D");
  T(5) = 3.0;
  stat_setstatst(0);
  htr_case_reset();
  v1();
  EXPECT_EQ(status(5), 'B');
  EXPECT_EQ(T(5), 20.0);
  EXPECT_EQ(stat_getstatst(), 1);
  EXPECT_EQ(htr_heater_count(), 1u);  // definitions carry from case to case
  expect_messages({});
}

TEST_F(HeaterUpdate, SetPointPowerBalancesLinearAndRadiativeExchange) {
  steady();
  GLOR.STEFAN = 5.670374419e-8;
  GLOR.TABS = 273.15;
  HeaterArgs a;
  a.measured = "#1";
  a.power = "#1";
  a.steady = 3;
  a.setpoint = 20.0;
  define(a);
  v1();
  const double exchange =
      2.0 * (10.0 - 20.0) + GLOR.STEFAN * 0.5 * (std::pow(50.0 + 273.15, 4) - std::pow(20.0 + 273.15, 4));
  EXPECT_NEAR(QI(1), -exchange, 1e-12 * std::fabs(exchange));
  EXPECT_LT(QI(1), 0.0);  // the hot neighbour heats it: the heater would have to cool
  EXPECT_EQ(heater(1).onFlag, 0);
}

TEST_F(HeaterUpdate, SteadyFractionAndRelaxedProportionalPower) {
  steady();
  T(1) = 15.0;  // below tOn: full demand
  HeaterArgs a;
  a.steady = 2;
  a.relaxation = 0.5;
  define(a);
  const double expected[3] = {50.0, 75.0, 87.5};
  for (double e : expected) {
    v1();
    EXPECT_EQ(heater(1).appliedPower, e);
    EXPECT_EQ(QI(2), e);
    EXPECT_EQ(heater(1).demandPower, 100.0);
    EXPECT_EQ(heater(1).dutyCycle, e / 100.0);
  }
  // Factors 1 and 3 divide the applied power as 1/4 and 3/4.
  htr_reset_for_tests();
  a.power = "#2,5";
  a.factors = factors13;
  define(a);
  v1();
  EXPECT_EQ(heater(1).appliedPower, 200.0);  // half of 1 x 100 + 3 x 100
  EXPECT_EQ(QI(2), 50.0);
  EXPECT_EQ(QI(5), 150.0);
  // Fixed fraction.
  htr_reset_for_tests();
  HeaterArgs f;
  f.steady = 1;
  f.fraction = 0.3;
  define(f);
  v1();
  EXPECT_DOUBLE_EQ(QI(2), 30.0);
  EXPECT_EQ(heater(1).demandPower, 100.0);
  expect_messages({});
}

TEST_F(HeaterUpdate, SharesSummingToZeroApplyNothing) {
  steady();
  T(1) = 15.0;
  HeaterArgs a;
  a.steady = 2;
  a.power = "#2,5";
  a.factors = zero_factors;
  define(a);
  v1();
  EXPECT_EQ(QI(2), 0.0);
  EXPECT_EQ(QI(5), 0.0);
  EXPECT_EQ(heater(1).appliedPower, 0.0);
  EXPECT_EQ(heater(1).onFlag, 0);
  EXPECT_TRUE(std::isfinite(heater(1).dutyCycle));
  expect_messages(
      {{"Heater power factors sum to zero@Applying a steady state heater power.@No power is applied to "
        "the heater's nodes.@Heater: HTR",
        3, 1, "(htr)CalcPowerSteady"}});
}

TEST_F(HeaterUpdate, OtherSolutionsLeaveHeatersAlone) {
  define(HeaterArgs());
  T(1) = 15.0;
  v1();
  v2();
  ASSERT_EQ(htr_first_v1(), 1);
  gcc_setsolver("FLUIDX");
  T(1) = 30.0;
  QI(2) = 7.0;
  v1();
  EXPECT_EQ(htr_first_v1(), 1);
  EXPECT_EQ(QI(2), 7.0);
  EXPECT_EQ(heater(1).thermostatState, 1);
  EXPECT_EQ(heater(1).measuredTemperature, 15.0);
  v2();
  EXPECT_EQ(heater(1).totalTime, 1.0);
  // A cyclic solution is transient.
  gcc_setsolver("CYCLIC");
  v1();
  EXPECT_EQ(heater(1).thermostatState, 0);
}

TEST_F(HeaterUpdate, InternalStopsEndTheRunWithStatusOne) {
  struct Case {
    std::string what;
    std::int32_t transient_mode, steady_mode;
    double tOff;
    bool steady_solution;
    std::string block;
    std::int32_t method;  // written into the record after the definition
    std::string stop;
  };
  const std::vector<Case> cases = {
      {"transient, other block", 1, 1, 25.0, false, "OUTPUTS", 1, "htr_Update 2"},
      {"steady, other block", 1, 1, 25.0, true, "OUTPUTS", 1, "htr_Update 1"},
      // A band of 1e-38 passes the definition (tOn < tOff) but not the thermostat.
      {"transient band too narrow", 2, 1, 1e-38, false, "VARIABLES1", 1, "(htr) ThermostatTrans 2"},
      {"steady band too narrow", 1, 2, 1e-38, true, "VARIABLES1", 1, "(htr) ThermostatSteady 1"},
      {"unknown measurement method", 1, 1, 25.0, false, "VARIABLES1", 9, "(htr) CalcMeasuredTemp"},
  };
  for (const Case& c : cases) {
    htr_reset_for_tests();
    HeaterArgs a;
    a.tOn = 0.0;
    a.tOff = c.tOff;
    a.transient = c.transient_mode;
    a.steady = c.steady_mode;
    define(a);
    const_cast<HeaterRecord*>(htr_heater(1))->measurementMethod = c.method;
    if (c.steady_solution) {
      steady();
    } else {
      transient();
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_end_status([&] { pass(c.block); }), 1) << c.what;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "STOP " + c.stop + "\n") << c.what;
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// A thermostat heater in a hand-stepped transient: MAIN node 1 (capacity 10)
// loses heat to the boundary node 3 at 10 through G = 2 and is heated with
// 100 between 20 and 25. Its temperature cycles between the set points, and
// the heater's energy equals the stored plus the conducted heat.
TEST_F(HeaterUpdate, ThermostatHeaterCyclesBetweenItsSetPointsInAHandSteppedTransient) {
  HeaterArgs a;
  a.measured = "#1";
  a.power = "#1";
  a.initial = 1;
  define(a);
  const double dt = 0.01, capacity = 10.0, g = 2.0;
  GLOR.DTIMEU = dt;
  T(1) = 18.0;
  const double start = T(1);
  double conducted = 0.0, low = 1e300, high = -1e300;
  bool cycling = false;
  for (int step = 0; step < 20000; ++step) {
    v1();
    const double loss = g * (T(1) - T(3));
    T(1) += dt * (QI(1) - loss) / capacity;
    conducted += dt * loss;
    GLOR.TIMEM += dt;
    v2();
    if (heater(1).switchOnCount >= 2) cycling = true;
    if (cycling) {
      low = std::fmin(low, T(1));
      high = std::fmax(high, T(1));
    }
  }
  EXPECT_GE(heater(1).switchOnCount, 5);
  // Within one step of the set points.
  EXPECT_GT(low, 20.0 - dt * g * 10.0 / capacity - 1e-12);
  EXPECT_LT(low, 20.0 + 1e-9);
  EXPECT_LT(high, 25.0 + dt * 100.0 / capacity + 1e-12);
  EXPECT_GT(high, 25.0 - 1e-9);
  const double heater_energy = 100.0 * heater(1).onTime;
  EXPECT_NEAR(heater_energy, capacity * (T(1) - start) + conducted, 1e-9 * heater_energy);
  expect_messages({});
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// A stepwise cyclic heater whose duty-cycle array (0 s, 8 W), (240 s, 0 W)
// ends before its 600 s period, beside the same heater whose array closes the
// period with (600 s, 0 W). Inside the data the two arrays hold the same
// function, so both heaters must give the same power at every time, 240 s
// included, and be on for 240 s of every 600 s; past 240 s the shorter one
// warns, naming its array, the argument, the array's range and the heater.
TEST_F(HeaterUpdate, ADutyCycleShorterThanItsPeriodRunsAsTheClosedOneAndSaysWhy) {
  const std::int32_t duty_short = arrays.real({2, 2}, {0, 8, 240, 0});
  const std::int32_t duty_closed = arrays.real({2, 3}, {0, 8, 240, 0, 600, 0});
  arrays.name(duty_short, "DUTY");
  arrays.install();
  HeaterArgs a;
  a.option = 6;
  a.period = 600.0;
  a.name = "SHORT";
  a.power = "#2";
  a.dependence = duty_short;
  define(a);
  a.name = "CLOSED";
  a.power = "#5";
  a.dependence = duty_closed;
  define(a);
  T(1) = 19.0;  // both thermostats on throughout
  GLOR.DTIMEU = 10.0;
  int on_steps = 0;
  for (int k = 0; k < 120; ++k) {  // two periods, at 0, 10, ..., 1190 s
    GLOR.TIMEM = 10.0 * k;
    v1();
    EXPECT_EQ(QI(2), QI(5)) << "at " << GLOR.TIMEM << " s";
    if (std::fmod(GLOR.TIMEM, 600.0) < 240.0) {
      EXPECT_EQ(QI(5), 8.0) << "at " << GLOR.TIMEM << " s";
      ++on_steps;
    } else {
      EXPECT_EQ(QI(5), 0.0) << "at " << GLOR.TIMEM << " s";
    }
    v2();
  }
  EXPECT_EQ(on_steps, 2 * 24);
  EXPECT_EQ(heater(1).onTime, 10.0 * on_steps);
  EXPECT_EQ(heater(2).onTime, 10.0 * on_steps);
  const auto frames = new_frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.front(),
            frame_of(FrameKind::Seterx,
                     "Value out of range of data@Interpolating array DUTY (reference " + std::to_string(duty_short) +
                         ") at 250 (250 reduced into the period 600)@Its abscissae run from 0 to 240: the value at "
                         "240 is used@Heater: SHORT",
                     2, 5, "INTCY1"));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
