// Heater status and reset by name and submodel, their refusals, and the
// submodel path of the running logic.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "heaters_acd/heater_manager.hpp"
#include "heaters_acd/submod.hpp"
#include "tests/heaters_acd/heater_test_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Three heaters, one per submodel: the default name in MAIN, H2 in SUB (model 2), H3 in DEEP
// (model 3). Each is given the same statistics and a measured temperature of 10 × k (10, 20, 30),
// which tells the records apart in lookups.
class HeaterStatus : public HeaterFixture {
 protected:
  void SetUp() override {
    HeaterFixture::SetUp();
    define(HeaterArgs());  // MAIN
    GLOI.MODEL = 2;
    HeaterArgs sub;
    sub.name = "H2";
    define(sub);  // SUB nodes 1 and 2
    GLOI.MODEL = 3;
    HeaterArgs deep;
    deep.name = "H3";
    deep.power = "#1";
    define(deep);  // DEEP node 1
    // Tests start with the main model running.
    GLOI.MODEL = 1;
    for (std::size_t k = 1; k <= 3; ++k) {
      auto* h = const_cast<HeaterRecord*>(htr_heater(k));
      h->switchOnCount = 5;
      h->onTime = 2.0;
      h->totalTime = 4.0;
      h->dutyCycle = 0.5;
      h->measuredTemperature = 10.0 * static_cast<double>(k);
      h->appliedPower = 7.0;
    }
  }
  static std::int32_t switches(std::size_t k) { return htr_heater(k)->switchOnCount; }
};

TEST_F(HeaterStatus, FindsHeatersByNameAndSubmodel) {
  double measured = -1, applied = -1, on_time = -1, duty = -1;
  std::int32_t on = -1, count = -1;
  // By name, only the heater of submodel |model| matches: -2 finds H2, whose measured temperature
  // 20 identifies record 2.
  htr_Status("H2", -2, measured, on, applied, count, on_time, duty);
  EXPECT_EQ(measured, 20.0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(duty, 0.5);
  // Not defined in this submodel: outputs untouched, severity 3.
  measured = -1;
  // H2 is not in submodel 1, so this is a severity-3 warning: the run goes on and the outputs keep
  // their values.
  htr_Status("H2", 1, measured, on, applied, count, on_time, duty);
  EXPECT_EQ(measured, -1.0);
  // A blank name looks for a heater named blank.
  htr_Status("   ", 1, measured, on, applied, count, on_time, duty);
  EXPECT_EQ(measured, -1.0);
  expect_messages({{"Requested Heater was not defined@Retrieving a Heater status.@@Heater: H2", 3, 3, "htr_Status   "},
                   {"Requested Heater was not defined@Retrieving a Heater status.@@Heater:", 3, 3, "htr_Status   "}});
  // The message names model DEEP. Lookups under model 1 carry no model line.
  htr_Reset("NOPE", -3);
  expect_messages(
      {{"Requested Heater was not defined@Resetting a Heater.@@Heater: NOPE<NL>Model: DEEP", 3, 3, "htr_Reset    "}});
}

// With a blank name, reset works on a range: a positive model means that submodel and all below it
// (2 covers SUB and DEEP, 1 covers every heater), a negative one means that submodel alone. Reset
// zeroes the switch count and total time but keeps the measured temperature and applied power.
TEST_F(HeaterStatus, BlankNameResetsASubmodelRange) {
  htr_Reset("", 4);  // OTHER has no heaters: nothing, silently
  EXPECT_EQ(switches(1) + switches(2) + switches(3), 15);
  htr_Reset("", -2);  // SUB only
  EXPECT_EQ(switches(1), 5);
  EXPECT_EQ(switches(2), 0);
  EXPECT_EQ(switches(3), 5);
  EXPECT_EQ(htr_heater(2)->totalTime, 0.0);
  EXPECT_EQ(htr_heater(2)->measuredTemperature, 20.0);
  EXPECT_EQ(htr_heater(2)->appliedPower, 7.0);
  htr_Reset("", 2);  // SUB and DEEP
  EXPECT_EQ(switches(3), 0);
  EXPECT_EQ(switches(1), 5);
  // Blanks count as a blank name for reset, whereas status looks for a heater literally named
  // blank.
  htr_Reset("  ", -1);  // the main model only
  EXPECT_EQ(switches(1), 0);
  expect_messages({});
}

TEST_F(HeaterStatus, ResetOfTheWholeModelAndByName) {
  htr_Reset("", 1);
  EXPECT_EQ(switches(1) + switches(2) + switches(3), 0);
  // The count is set again so that the reset by name, with a positive model 3, visibly clears H3.
  const_cast<HeaterRecord*>(htr_heater(3))->switchOnCount = 9;
  htr_Reset("H3", 3);
  EXPECT_EQ(switches(3), 0);
  expect_messages({});
}

TEST_F(HeaterStatus, RefusalsEndTheRun) {
  double measured = 0, applied = 0, on_time = 0, duty = 0;
  std::int32_t on = 0, count = 0;
  // Models 0 and -5 are invalid references: severity 4, message 1, and the run ends. A name that
  // is too long gives message 2, with the model line added for SUB.
  EXPECT_EQ(run_end_status([&] { htr_Status("HTR", 0, measured, on, applied, count, on_time, duty); }), 1);
  expect_messages({{"Invalid model reference@Retrieving a Heater status.@@Heater: HTR", 4, 1, "htr_Status   "}});
  EXPECT_EQ(run_end_status([&] { htr_Reset("HTR", -5); }), 1);
  expect_messages({{"Invalid model reference@Resetting a Heater.@@Heater: HTR", 4, 1, "htr_Reset    "}});
  const std::string long_name(134, 'L');
  EXPECT_EQ(run_end_status([&] { htr_Reset(long_name, 1); }), 1);
  expect_messages({{"Heater name string too long, maximum 133 characters@Resetting a Heater.@@Heater: " + long_name, 4,
                    2, "htr_Reset    "}});
  EXPECT_EQ(run_end_status([&] { htr_Status(long_name, 2, measured, on, applied, count, on_time, duty); }), 1);
  expect_messages({{"Heater name string too long, maximum 133 characters@Retrieving a Heater status.@@Heater: " +
                        long_name + "<NL>Model: SUB",
                    4, 2, "htr_Status   "}});
}

using SubmodelPath = HeaterFixture;

TEST_F(SubmodelPath, PathOfTheRunningSubmodel) {
  struct Case {
    std::int32_t model;
    std::string attrib;
    std::size_t length;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {1, "SUBMODEL", 24, "MAIN"},  {3, "ALL", 40, "MAIN:SUB:DEEP"}, {3, "", 40, "MAIN:SUB:DEEP"},
      {3, "ROOT", 40, "MAIN:SUB"},  {3, "SUBMODEL", 8, "DEEP"},      {3, "XYZ", 40, "SUBMOD: Invalid argument ATTRIB"},
      {3, "XYZ", 10, "SUBMOD: In"}, {3, "ALL", 5, "MAIN:"},          {3, "ALL", 0, ""},
  };
  for (const Case& c : cases) {
    GLOI.MODEL = c.model;
    // The result is pre-filled with `?` so the checks show every character is overwritten. Answers
    // are padded with blanks or cut to the result's length, including the error text for an
    // unknown attribute, and a length of 0 stays empty.
    std::string result(c.length, '?');
    SUBMOD(c.attrib, result);
    EXPECT_EQ(result, text_padded(c.expected, c.length)) << c.model << " " << c.attrib << " " << c.length;
  }
  expect_messages({});
  // A submodel outside the directory: the directory service reports it, SUBMOD answers in text.
  GLOI.MODEL = 0;
  std::string result(30, '?');
  SUBMOD("ALL", result);
  EXPECT_EQ(result, text_padded("SUBMOD: Unexpected error", 30));
  expect_messages({{"Invalid model number", 3, 1, "SCCNAM"}});
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
