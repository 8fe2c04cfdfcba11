// The heater manager: thermostatically controlled heaters that model logic
// defines (htr_Define), that every solution pass updates (HEATER_UPDATE from
// the generated VARIABLES1 and VARIABLES2 blocks), and whose state model
// logic reads and resets (htr_Status, htr_Reset).
//
// A heater measures the mean, minimum or maximum temperature of its measured
// thermal nodes, switches by thermostat between tOn and tOff (on/off with
// hysteresis, or proportional across the band) and adds its power to the
// internal heat source (QI) of its power nodes. Its power is a constant or a
// function of time, of each power node's temperature, or of both, held in
// user arrays (interp_arrays.hpp), times each node's share (a power-factor
// array, or equal shares) and a multiplier. Steady solutions apply a fixed
// fraction (mode 1), a relaxed proportional power (mode 2), or hold the power
// nodes at a set point as boundary nodes and supply the power that balances
// them (mode 3; statuses "B" during the passes of a step, "D" after it, each
// change raising status_changed).
//
// A heater is identified by its name and the submodel (control constant
// MODEL) whose logic defined it; a second definition replaces its settings in
// place and keeps its statistics. Heaters live for the whole run, across
// parameter cases, in the order of their first definition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text.hpp"

namespace tna {

inline constexpr std::size_t kHeaterNameLength = 133;
inline constexpr std::size_t kHeaterSpecLength = 512;
inline constexpr std::size_t kHeaterContextLength = 170;
inline constexpr std::size_t kHeaterMessageLength = 500;

struct HeaterRecord {
  FixedText<kHeaterNameLength> name;
  std::int32_t model = 0;
  std::int32_t numMeasuredNodes = 0;
  FixedText<kHeaterSpecLength> measuredNodeSpec;
  std::vector<std::int32_t> measuredNodeList;  // NumThermalNodes entries, numMeasuredNodes used
  double tOn = 0.0;
  double tOff = 0.0;
  std::int32_t measurementMethod = 0;  // 1 mean, 2 minimum, 3 maximum
  std::int32_t numPowerNodes = 0;
  FixedText<kHeaterSpecLength> powerNodeSpec;
  std::vector<std::int32_t> powerNodeList;  // NumThermalNodes entries, numPowerNodes used
  std::int32_t powerFactorStart = 0;        // first value index of the factors; 0 equal shares
  std::int32_t dependenceOption = 0;        // 0 .. 8
  double nominalHeatLoad = 0.0;
  std::int32_t dependenceArray = 0;
  double cyclicPeriod = 0.0;
  double powerMultiplier = 0.0;
  double demandPower = 0.0;
  std::int32_t transientMode = 0;  // 1 on/off, 2 proportional
  std::int32_t steadyMode = 0;     // 1 fixed fraction, 2 relaxed proportional, 3 set point
  double steadyFraction = 0.0;
  double steadyRelaxation = 0.0;
  double steadySetPoint = 0.0;
  double measuredTemperature = 0.0;
  std::int32_t thermostatState = 0;  // 1 ON, 0 OFF
  std::int32_t onFlag = 0;
  std::int32_t previousOnFlag = 0;
  double appliedPower = 0.0;
  std::int32_t switchOnCount = 0;
  double totalTime = 0.0;
  double onTime = 0.0;
  double dutyCycle = 0.0;
  // The context text of the heater's messages without trailing blanks; the
  // interpolations of its power end their range warnings with it.
  std::string messageContext;
};

// Defines or redefines the heater (name, MODEL). Every failed check is a
// severity-4 message under "htr_Define" (the run ends).
void htr_Define(std::string_view name, std::string_view measuredNodes, double tOn, double tOff,
                std::int32_t measurementMethod, std::string_view powerNodes, std::int32_t powerFactorArray,
                std::int32_t dependenceOption, double nominalHeatLoad, std::int32_t dependenceArray,
                double cyclicPeriod, double powerMultiplier, std::int32_t transientMode, std::int32_t initialState,
                std::int32_t steadyMode, double steadyFraction, double steadyRelaxation, double steadySetPoint);

// The hook of the generated VARIABLES1 and VARIABLES2 blocks: htr_Update.
void HEATER_UPDATE();

// One update of every heater for the current SOLVER ("CY", "TR" transient,
// "SS" steady; anything else: nothing) and OPBLOK ("VARIABLES1" switch and
// apply power, "VARIABLES2" time accounting or release of set-point nodes).
void htr_Update();

// The measured temperature, on flag, applied power, switch-on count, on time
// and duty cycle of the heater (name, |model|) as left by the last update.
// Outputs are untouched when the heater does not exist (severity 3).
void htr_Status(std::string_view name, std::int32_t model, double& measuredTemperature, std::int32_t& onFlag,
                double& appliedPower, std::int32_t& switchOnCount, double& onTime, double& dutyCycle);

// Zeroes the switch-on count, on time, total time and duty cycle of the heater
// (name, |model|); a blank name selects every heater of model |model| and its
// submodels (model > 0) or of that model only (model < 0).
void htr_Reset(std::string_view name, std::int32_t model);

// ---- reading the heater list (tests and diagnostics) ----
std::size_t htr_heater_count();
// Heater k (1-based, in definition order); nullptr outside the list.
const HeaterRecord* htr_heater(std::size_t k);
// 1 while the next VARIABLES1 pass is the first since the last VARIABLES2 pass.
std::int32_t htr_first_v1();

// Before a case that starts again from the loaded state: the next VARIABLES1
// pass counts as the first (set-point heaters hold their nodes again, whose
// statuses the restore has brought back). The heaters and their statistics
// stay: definitions carry from case to case.
void htr_case_reset();

// Forgets every heater and sets the first-pass flag again; for tests.
void htr_reset_for_tests();

}  // namespace tna
