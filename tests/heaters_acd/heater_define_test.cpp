// Heater definition: one record per (name, submodel), redefinition in place,
// node lists resolved once per node-list text, and every refused argument with
// its exact message and exit status 1.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "heaters_acd/heater_manager.hpp"
#include "tests/heaters_acd/heater_test_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using HeaterDefinition = HeaterFixture;

// The default HeaterArgs, defined while model 1 runs, give one record whose power list holds node
// 2 and whose measured list holds node 1; `htr_heater` counts records from 1.
TEST_F(HeaterDefinition, OneRecordPerNameAndSubmodelKeptInPlaceOnRedefinition) {
  HeaterArgs a;
  define(a);
  ASSERT_EQ(htr_heater_count(), 1u);
  const HeaterRecord* first = htr_heater(1);
  EXPECT_EQ(first->model, 1);
  EXPECT_EQ(first->numPowerNodes, 1);
  EXPECT_EQ(first->powerNodeList[0], 2);
  EXPECT_EQ(first->numMeasuredNodes, 1);
  EXPECT_EQ(first->measuredNodeList[0], 1);
  // Statistics survive a redefinition; settings and the thermostat restart.
  HeaterRecord* r = const_cast<HeaterRecord*>(first);
  // These statistics and thermostat fields are set by hand so that the redefinition below shows
  // which of them it keeps (switch count, on time) and which it puts back to 0 (thermostat state,
  // on flag).
  r->switchOnCount = 4;
  r->onTime = 2.0;
  r->thermostatState = 1;
  r->onFlag = 1;
  a.nominal = 50.0;
  define(a);
  ASSERT_EQ(htr_heater_count(), 1u);
  // The same address proves that the second definition of the same name in the same submodel
  // updates the record in place instead of adding one.
  EXPECT_EQ(htr_heater(1), first);
  EXPECT_EQ(first->nominalHeatLoad, 50.0);
  EXPECT_EQ(first->switchOnCount, 4);
  EXPECT_EQ(first->onTime, 2.0);
  EXPECT_EQ(first->thermostatState, 0);
  EXPECT_EQ(first->onFlag, 0);
  // The same name in another submodel is another heater.
  GLOI.MODEL = 2;
  // Node texts name local numbers of the running submodel: SUB's local node 2 resolves to the
  // global index 7 checked below.
  a.measured = "#1";
  a.power = "#2";
  define(a);
  ASSERT_EQ(htr_heater_count(), 2u);
  EXPECT_EQ(htr_heater(2)->model, 2);
  EXPECT_EQ(htr_heater(2)->powerNodeList[0], 7);  // SUB node 2
  // None of the three definitions issued any message.
  expect_messages({});
}

TEST_F(HeaterDefinition, NodeListsAndAcceptedEdgeValues) {
  // Measured nodes equal to the power nodes take the power list; a boundary
  // node may be measured; a 133-character name followed by blanks is accepted.
  HeaterArgs a;
  // The refused case uses 134 characters with no blanks, so trailing blanks are not counted toward
  // the 133-character limit.
  a.name = std::string(133, 'N') + "   ";
  // Equal measured and power texts: the measured list is a copy of the power list, two nodes 1 and
  // 2.
  a.measured = "#1,2";
  a.power = "#1,2";
  define(a);
  const HeaterRecord& h = heater(1);
  EXPECT_EQ(h.numMeasuredNodes, 2);
  EXPECT_EQ(h.measuredNodeList[1], 2);
  // This goes back to the defaults, so heater B keeps the default power list (node 2). Node 3,
  // refused below as a boundary power node, is accepted here as a measured node.
  a = HeaterArgs();
  a.name = "B";
  a.measured = "#3";
  define(a);
  EXPECT_EQ(heater(2).measuredNodeList[0], 3);
  // Unchanged node-list texts keep both lists, even after a status change.
  text_assign(gar_thermalnodestatuses(2), "X");
  define(a);
  EXPECT_EQ(heater(2).numPowerNodes, 1);
  EXPECT_EQ(heater(2).powerNodeList[0], 2);
  // Restoring node 2's status keeps later resolutions in this test from seeing the changed status.
  text_assign(gar_thermalnodestatuses(2), "D");
  // Option 1 with a negative nominal load stores 0; option 5 needs no period;
  // proportional mode ignores the initial state.
  a.name = "C";
  a.option = 1;
  // With option 1 a negative nominal load is stored as 0. With the default option the same value
  // is refused (message 12 below).
  a.nominal = -5.0;
  a.dependence = time_pairs;
  define(a);
  EXPECT_EQ(heater(3).nominalHeatLoad, 0.0);
  EXPECT_EQ(heater(3).dependenceArray, time_pairs);
  a.option = 5;
  // Option 5 accepts a period of 0, while option 6 refuses it (message 16). Transient mode 2
  // accepts initial state 7, which is otherwise refused (message 20), and leaves the thermostat
  // state at 0.
  a.period = 0.0;
  a.transient = 2;
  a.initial = 7;
  define(a);
  EXPECT_EQ(heater(3).thermostatState, 0);
  a.transient = 1;
  a.initial = 1;
  a.factors = factors13;
  a.power = "#1,2";
  // With transient mode 1 the initial state 1 is taken into the thermostat state. The power
  // factors come from array `factors13` for the two power nodes.
  define(a);
  EXPECT_EQ(heater(3).thermostatState, 1);
  // 6 + 6 + 15 = 27 words are in use before this array, so its values start at word 28.
  EXPECT_EQ(heater(3).powerFactorStart, 28);  // after 6 + 6 pair values and 15 table values
  expect_messages({});
}

TEST_F(HeaterDefinition, RefusedArgumentsEndTheRunWithTheirMessages) {
  // Most refusals end with this context. Only the long-name case names the full 134-character name
  // instead.
  const std::string ctx = "Heater: HTR";
  struct Case {
    std::string what;
    std::function<void(HeaterArgs&)> change;
    std::string text;
    // The message number, which differs for each refused check. The two power-factor shape cases
    // share 9.
    int number;
  };
  // Messages whose detail part is empty show it as the empty field between the two `@`.
  const std::string def = "@Defining a Heater.@@";
  // Each case changes one or two fields of otherwise accepted defaults, so exactly one check
  // fails.
  const std::vector<Case> cases = {
      {"name too long", [](HeaterArgs& a) { a.name = std::string(134, 'N'); },
       "Heater name string too long, maximum 133 characters" + def + "Heater: " + std::string(134, 'N'), 1},
      {"measured nodes too long", [](HeaterArgs& a) { a.measured = "#" + std::string(512, '1'); },
       "Heater temperature measurement nodes string too long, maximum 512 characters" + def + ctx, 2},
      {"power nodes too long", [](HeaterArgs& a) { a.power = "#" + std::string(512, '1'); },
       "Heater power nodes string too long, maximum 512 characters" + def + ctx, 3},
      {"transient mode 3", [](HeaterArgs& a) { a.transient = 3; },
       "Invalid integer option for transient operating mode." + def + ctx, 4},
      {"steady mode 0", [](HeaterArgs& a) { a.steady = 0; },
       "Invalid integer option for steady state operating mode." + def + ctx, 5},
      {"no power node", [](HeaterArgs& a) { a.power = "#99"; },
       "Failed to find any thermal nodes matching power node number string.@Defining a Heater.@At least one "
       "thermal node must be given for the heat load application.<NL>Heater power cannot be applied to fluid "
       "nodes or inactive nodes.@" +
           ctx,
       6},
      {"boundary power node", [](HeaterArgs& a) { a.power = "#2,3"; },
       "Heat load application nodes cannot be boundary nodes" + def + ctx, 7},
      {"factor array undefined", [](HeaterArgs& a) { a.factors = 99; },
       "Invalid TELKAR Thermal array reference for node power factors.@Defining a Heater.@Array not defined.@" + ctx,
       8},
      {"factor array too short", [this](HeaterArgs& a) { a.factors = one_factor, a.power = "#1,2"; },
       "Incorrect definition of power factors array.@Defining a Heater.@Must be a 1D array containing sufficient "
       "values to set the power factor at each heat load application node.@" +
           ctx,
       9},
      {"factor array of two dimensions", [this](HeaterArgs& a) { a.factors = square_factors; },
       "Incorrect definition of power factors array.@Defining a Heater.@Must be a 1D array containing sufficient "
       "values to set the power factor at each heat load application node.@" +
           ctx,
       9},
      {"factor array negative", [](HeaterArgs& a) { a.factors = -1; },
       "Invalid TELKAR Thermal array reference for node power factors.@Defining a Heater.@Cannot be a negative "
       "number.@" +
           ctx,
       10},
      {"option 9", [](HeaterArgs& a) { a.option = 9; },
       "Invalid Time/Temperature dependence integer option for nominal heat load." + def + ctx, 11},
      {"negative nominal load", [](HeaterArgs& a) { a.nominal = -1.0; },
       "A negative nominal heat load has been supplied.@Defining a Heater.@No power dependence has been "
       "selected.@" +
           ctx,
       12},
      {"dependence array 0", [](HeaterArgs& a) { a.option = 1; },
       "Invalid array reference for Time/Temperature dependent heat load.@Defining a Heater.@Must be an TELKAR "
       "Thermal array reference.@" +
           ctx,
       13},
      {"option 3 with a table", [this](HeaterArgs& a) { a.option = 3, a.dependence = time_temp_table; },
       "Incorrect array definition for Time/Temperature dependent heat load.@Defining a Heater.@Must be a (2xN) "
       "array of Nominal Power vs Time or Temperature.@" +
           ctx,
       14},
      {"option 4 with pairs", [this](HeaterArgs& a) { a.option = 4, a.dependence = time_pairs; },
       "Incorrect array definition for Time&Temperature dependent heat load.@Defining a Heater.@Must be a Table "
       "array with 2 independent variables.@" +
           ctx,
       15},
      {"cyclic period 0", [this](HeaterArgs& a) { a.option = 6, a.dependence = time_pairs; },
       "Incorrect definition of Cyclic period for time dependent heat load.@Defining a Heater.@Cyclic time period "
       "must be a positive value.@" +
           ctx,
       16},
      {"measurement method 4", [](HeaterArgs& a) { a.method = 4; },
       "Invalid integer option for thermostat temperature measurement method." + def + ctx, 17},
      {"no measured node", [](HeaterArgs& a) { a.measured = "#77"; },
       "Failed to find any nodes matching measured temperature node number string.@Defining a Heater.@At least one "
       "thermal node must be given for the measured temperature.<NL>Thermostat measurement temperature cannot use "
       "fluid nodes or inactive nodes.@" +
           ctx,
       18},
      {"tOn equal to tOff", [](HeaterArgs& a) { a.tOff = a.tOn; },
       "Heater thermostat On temperature is not less than thermostat Off temperature." + def + ctx, 19},
      {"initial state 7", [](HeaterArgs& a) { a.initial = 7; },
       "Invalid value for Heater initial state@Defining a Heater.@A Heater state can be ON (initialState=1) or OFF "
       "(initialState=0)@" +
           ctx,
       20},
  };
  for (const Case& c : cases) {
    HeaterArgs a;
    c.change(a);
    // Status 1 is the run's end after the refusal.
    EXPECT_EQ(run_end_status([&] { define(a); }), 1) << c.what;
    // Every refusal has severity 4 and is reported by `htr_Define`, its routine name padded with
    // blanks to 13 characters.
    expect_messages({{c.text, 4, c.number, "htr_Define   "}}, c.what);
    // This clears the heater manager so the next case starts from no heaters.
    htr_reset_for_tests();
  }
}

// An array whose information entry is lost is "Invalid array", named with
// the definition that asked for it: as power factors and as the power's
// dependence.
TEST_F(HeaterDefinition, AnInvalidArrayNamesTheDefinitionThatAskedForIt) {
  // One word past the end of the array information list: an information pointer set to it lies
  // outside the list.
  const std::int32_t lost = static_cast<std::int32_t>(gar_arrayinfolist.size()) + 1;
  const std::string outside = "@Its information entry at word " + std::to_string(lost) +
                              " does not lie within the array information list (" +
                              std::to_string(gar_arrayinfolist.size()) + " words)";
  struct Case {
    const char* what;
    // Returns the array number, taken from the assignment's value, whose information pointer the
    // loop then breaks.
    std::function<std::int32_t(HeaterArgs&)> change;  // gives the array asked for
  };
  const Case cases[] = {
      {"power factors",
       [this](HeaterArgs& a) {
         a.power = "#1,2";
         return a.factors = factors13;
       }},
      {"dependence",
       [this](HeaterArgs& a) {
         a.option = 1;
         return a.dependence = time_pairs;
       }},
  };
  for (const Case& c : cases) {
    HeaterArgs a;
    const std::int32_t array = c.change(a);
    // The pointer is saved and restored at the end of each case, so the next case finds the array
    // intact.
    const std::int32_t kept = gar_arrayinfopointers(array);
    gar_arrayinfopointers(array) = lost;
    EXPECT_EQ(run_end_status([&] { define(a); }), 1) << c.what;
    // The refusal comes from `APARS` as message 1, naming `htr_Define` as the routine that asked,
    // not from `htr_Define`'s own checks.
    expect_messages({{"Invalid array@Looking up array reference " + std::to_string(array) + " for htr_Define" + outside,
                      4, 1, "APARS"}},
                    c.what);
    gar_arrayinfopointers(array) = kept;
    htr_reset_for_tests();
  }
}

TEST_F(HeaterDefinition, ContextOfASubmodelNamesTheModel) {
  // While submodel 2 runs, the context adds the model line `<NL>Model: SUB`, and the name appears
  // without its trailing blanks.
  GLOI.MODEL = 2;
  HeaterArgs a;
  a.name = "SUBHTR   ";
  // Steady-state mode 4 is refused, as mode 0 is above; both give message 5.
  a.steady = 4;
  EXPECT_EQ(run_end_status([&] { define(a); }), 1);
  expect_messages(
      {{"Invalid integer option for steady state operating mode.@Defining a Heater.@@"
        "Heater: SUBHTR<NL>Model: SUB",
        4, 5, "htr_Define   "}});
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
