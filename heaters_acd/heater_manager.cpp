// Heater definition, status and reset, and the heater list.
#include "heaters_acd/heater_manager.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <new>
#include <string>
#include <string_view>

#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "heaters_acd/heater_list.hpp"
#include "heaters_acd/interp_arrays.hpp"
#include "store/group_nodes.hpp"

namespace tna {

namespace heater_detail {

// Built on first call and kept for the run. Records are only appended at the back and never erased
// outside tests, and a deque's push_back leaves earlier elements where they are, so pointers from
// find_heater and from htr_heater stay valid as more heaters are defined.
std::deque<HeaterRecord>& heaters() {
  static std::deque<HeaterRecord> list;
  return list;
}

// Starts at 1. htr_case_reset puts it back to 1, and htr_first_v1 reads it.
std::int32_t& first_v1() {
  static std::int32_t flag = 1;
  return flag;
}

// For model 0 or 1 the name keeps its blanks. Otherwise it is trimmed and followed by the model
// name. For example, name "H1" in model 3 gives "Heater: H1<NL>Model: " plus the 24-character
// entry 3 of gar_modelnames, then padded to 170.
std::string heater_context(std::string_view name, std::int32_t model) {
  std::string c = "Heater: ";
  if (model <= 1) {
    c += name;
  } else {
    c += text_trimmed(name);
    c += "<NL>Model: ";
    // A model number past the end of the name table gets blanks of the same width instead of an
    // out-of-range lookup.
    if (model <= gar_modelnames.size()) {
      c += gar_modelnames(model).view();
    } else {
      c += std::string(kModelNameLength, kBlank);
    }
  }
  return text_padded(c, kHeaterContextLength);
}

// The 170-character context is blank-padded, so when it comes last its padding is trimmed away
// here.
std::string heater_message(std::string_view text, std::string_view context) {
  std::string m(text);
  m += context;
  // The cut comes before the trim, so blanks exposed by the cut are also removed.
  if (m.size() > kHeaterMessageLength) m.resize(kHeaterMessageLength);
  m.resize(text_trim_len(m));
  return m;
}

}  // namespace heater_detail

using heater_detail::heater_context;
using heater_detail::heater_message;
using heater_detail::heaters;

namespace {

// The three routine names are all blank-padded to the same width of 13 characters.
constexpr std::string_view kDefineRoutine = "htr_Define   ";
constexpr std::string_view kStatusRoutine = "htr_Status   ";
constexpr std::string_view kResetRoutine = "htr_Reset    ";

// The number of models: the size of the main model's subtree.
std::int32_t number_of_models() {
  // With no row 2 or column 1 in the directory this gives 0, and htr_Status and htr_Reset then
  // refuse every model reference.
  if (gar_modeldirectory.rows() < 2 || gar_modeldirectory.cols() < 1) return 0;
  return gar_modeldirectory(2, 1);
}

// The size of model m's subtree (1 when the directory does not say).
std::int32_t subtree_size(std::int32_t m) {
  // The max keeps the size at least 1, so a blank-name reset always covers model m itself.
  if (gar_modeldirectory.rows() < 2 || m < 1 || m > gar_modeldirectory.cols()) return 1;
  return std::max(gar_modeldirectory(2, m), 1);
}

// Linear search in definition order. htr_Define appends a record only when this finds none, so
// each (name, model) pair has at most one record.
HeaterRecord* find_heater(std::string_view name, std::int32_t model) {
  for (HeaterRecord& h : heaters())
    if (h.model == model && text_equal(h.name.view(), name)) return &h;
  return nullptr;
}

// Resolves a node-list text of the heater's submodel into list; the
// number of nodes found, or 0 after a failing resolution.
std::int32_t resolve_nodes(std::string_view spec, std::int32_t model, std::vector<std::int32_t>& list) {
  // The list has NumThermalNodes entries when htr_Define builds it. Taking the smaller of the two
  // values keeps Lschnd from being told it may write past the vector.
  const std::int32_t capacity = std::min<std::int32_t>(FLAGS.NumThermalNodes, static_cast<std::int32_t>(list.size()));
  std::int32_t status = 0;
  std::int32_t count = 0;
  Lschnd(model, capacity, "THERMAL", 0, kDefineRoutine, model, text_trimmed(spec), status,
         Vec<std::int32_t>(list.data(), static_cast<std::int64_t>(list.size())), count);
  // A failing status and a resolution that finds no nodes both return 0. Callers treat any count
  // below 1 as a refusal.
  if (status != 0 || count < 1) return 0;
  return count;
}

// For example, ("Heater name string too long, maximum ", "133", "Defining a Heater.@") gives
// "Heater name string too long, maximum 133 characters@Defining a Heater.@@".
std::string limit_text(std::string_view what, std::string_view limit, std::string_view action) {
  std::string t(what);
  t += limit;
  t += " characters@";
  t += action;
  t += "@";
  return t;
}

}  // namespace

// ---------------------------------------------------------------- htr_Define

namespace {

// A heater definition that cannot be taken: the fatal message of htr_Define.
[[noreturn]] void define_refused(const std::string& context, std::string_view text, int number) {
  // Every refused check ends the run here, so a record left partly updated by an earlier
  // assignment in htr_Define is never used afterwards.
  fatal_message(heater_message(text, context), number, kDefineRoutine);
}

}  // namespace

void htr_Define(std::string_view name, std::string_view measuredNodes, double tOn, double tOff,
                std::int32_t measurementMethod, std::string_view powerNodes, std::int32_t powerFactorArray,
                std::int32_t dependenceOption, double nominalHeatLoad, std::int32_t dependenceArray,
                double cyclicPeriod, double powerMultiplier, std::int32_t transientMode, std::int32_t initialState,
                std::int32_t steadyMode, double steadyFraction, double steadyRelaxation, double steadySetPoint) {
  // The heater belongs to the submodel whose logic is running when it is defined.
  const std::int32_t model = GLOI.MODEL;
  const std::string context = heater_context(name, model);

  // The lengths are checked before any lookup or store, so no text longer than its fixed-width
  // field is ever assigned.
  if (text_trim_len(name) > kHeaterNameLength) {
    define_refused(context, limit_text("Heater name string too long, maximum ", "133", "Defining a Heater.@"), 1);
  }
  if (text_trim_len(measuredNodes) > kHeaterSpecLength) {
    define_refused(
        context,
        limit_text("Heater temperature measurement nodes string too long, maximum ", "512", "Defining a Heater.@"), 2);
  }
  if (text_trim_len(powerNodes) > kHeaterSpecLength) {
    define_refused(context, limit_text("Heater power nodes string too long, maximum ", "512", "Defining a Heater.@"),
                   3);
  }

  HeaterRecord* h = find_heater(name, model);
  const bool is_new = h == nullptr;
  // A new record gets both node lists sized to NumThermalNodes (a negative count is treated as 0)
  // and joins the list before the remaining checks run.
  if (is_new) {
    try {
      HeaterRecord r;
      const auto nodes = static_cast<std::size_t>(std::max<std::int32_t>(FLAGS.NumThermalNodes, 0));
      r.measuredNodeList.assign(nodes, 0);
      r.powerNodeList.assign(nodes, 0);
      r.name = name;
      r.model = model;
      r.messageContext = text_trimmed(context);
      heaters().push_back(std::move(r));
    } catch (const std::bad_alloc&) {
      define_refused(context, "Allocation would exceed memory limit@Defining a Heater.@@", 21);
    }
    // Taken from the back after the push, because r was moved into the list.
    h = &heaters().back();
  }

  if (transientMode != 1 && transientMode != 2) {
    define_refused(context, "Invalid integer option for transient operating mode.@Defining a Heater.@@", 4);
  }
  h->transientMode = transientMode;
  if (steadyMode < 1 || steadyMode > 3) {
    define_refused(context, "Invalid integer option for steady state operating mode.@Defining a Heater.@@", 5);
  }
  h->steadyMode = steadyMode;

  // Nodes are resolved again only for a new heater or a changed spec text. Otherwise the list and
  // count from the earlier definition stay.
  if (is_new || !text_equal(powerNodes, h->powerNodeSpec.view())) {
    const std::int32_t count = resolve_nodes(powerNodes, model, h->powerNodeList);
    if (count < 1) {
      define_refused(context,
                     "Failed to find any thermal nodes matching power node number string.@Defining a Heater.@"
                     "At least one thermal node must be given for the heat load application.<NL>"
                     "Heater power cannot be applied to fluid nodes or inactive nodes.@",
                     6);
    }
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t n = h->powerNodeList[static_cast<std::size_t>(i)];
      // Each resolved entry is an index into the thermal node statuses. A status beginning with
      // 'B' marks a boundary node.
      if (gar_thermalnodestatuses(n)[0] == 'B') {
        define_refused(context, "Heat load application nodes cannot be boundary nodes@Defining a Heater.@@", 7);
      }
    }
    h->numPowerNodes = count;
    h->powerNodeSpec = powerNodes;
  }

  // Zero selects equal shares.
  if (powerFactorArray == 0) {
    h->powerFactorStart = 0;
  } else if (powerFactorArray < 0) {
    define_refused(context,
                   "Invalid TELKAR Thermal array reference for node power factors.@Defining a Heater.@"
                   "Cannot be a negative number.@",
                   10);
  } else if (powerFactorArray > FLAGS.NumAllArrays) {
    define_refused(
        context,
        "Invalid TELKAR Thermal array reference for node power factors.@Defining a Heater.@Array not defined.@", 8);
  } else {
    // This check runs after the power nodes are settled, because it needs the current
    // numPowerNodes.
    std::int32_t descriptor = 0, first = 0, num_dims = 0, size = 0, product = 0, type = 0, error = 0;
    std::int32_t dims[1] = {0};
    APARS(powerFactorArray, descriptor, first, num_dims, Vec<std::int32_t>(dims, 1), size, product, type, error,
          kDefineRoutine);
    // The factors the update reads must lie in the real store.
    const bool in_store =
        first >= 1 && static_cast<std::int64_t>(first) + h->numPowerNodes - 1 <= gar_arrayvaluesreal.size();
    if (error != 0 || type != 2 || num_dims != 1 || product < h->numPowerNodes || !in_store) {
      define_refused(context,
                     "Incorrect definition of power factors array.@Defining a Heater.@Must be a 1D array containing "
                     "sufficient values to set the power factor at each heat load application node.@",
                     9);
    }
    h->powerFactorStart = first;
  }

  if (dependenceOption < 0 || dependenceOption > 8) {
    define_refused(
        context, "Invalid Time/Temperature dependence integer option for nominal heat load.@Defining a Heater.@@", 11);
  }
  h->dependenceOption = dependenceOption;
  h->nominalHeatLoad = nominalHeatLoad;

  // A constant load must not be negative, and the array reference is cleared.
  if (dependenceOption == 0) {
    if (nominalHeatLoad < 0.0) {
      define_refused(context,
                     "A negative nominal heat load has been supplied.@Defining a Heater.@No power dependence has been "
                     "selected.@",
                     12);
    }
    h->dependenceArray = 0;
  } else {
    if (dependenceArray < 1 || dependenceArray > FLAGS.NumAllArrays) {
      define_refused(
          context,
          "Invalid array reference for Time/Temperature dependent heat load.@Defining a Heater.@Must be an TELKAR "
          "Thermal array reference.@",
          13);
    }
    std::int32_t descriptor = 0, first = 0, num_dims = 0, size = 0, product = 0, type = 0, error = 0;
    std::int32_t dims[2] = {0, 0};
    APARS(dependenceArray, descriptor, first, num_dims, Vec<std::int32_t>(dims, 2), size, product, type, error,
          kDefineRoutine);
    // Options 4 and 8 need a table of two independent variables. Every other non-zero option needs
    // a 2-by-N array, with the first extent checked through dims[0].
    if (dependenceOption == 4 || dependenceOption == 8) {
      if (error != 0 || type != 4 || num_dims != 2) {
        define_refused(
            context,
            "Incorrect array definition for Time&Temperature dependent heat load.@Defining a Heater.@Must be a "
            "Table array with 2 independent variables.@",
            15);
      }
    } else if (error != 0 || type != 2 || num_dims != 2 || dims[0] != 2) {
      define_refused(
          context,
          "Incorrect array definition for Time/Temperature dependent heat load.@Defining a Heater.@Must be a "
          "(2xN) array of Nominal Power vs Time or Temperature.@",
          14);
    }
    // With an array dependence the nominal value is zeroed, so only the array supplies the power.
    h->nominalHeatLoad = 0.0;
    h->dependenceArray = dependenceArray;
  }

  // Options 2 and 6 need a period, and the negated comparison also refuses NaN.
  if ((dependenceOption == 2 || dependenceOption == 6) && !(cyclicPeriod > 0.0)) {
    define_refused(context,
                   "Incorrect definition of Cyclic period for time dependent heat load.@Defining a Heater.@Cyclic time "
                   "period must be a positive value.@",
                   16);
  }
  h->cyclicPeriod = cyclicPeriod;
  h->powerMultiplier = powerMultiplier;
  h->steadyFraction = steadyFraction;
  h->steadyRelaxation = steadyRelaxation;

  if (measurementMethod < 1 || measurementMethod > 3) {
    define_refused(context,
                   "Invalid integer option for thermostat temperature measurement method.@Defining a Heater.@@", 17);
  }
  h->measurementMethod = measurementMethod;

  if (is_new || !text_equal(measuredNodes, h->measuredNodeSpec.view())) {
    // When the two spec texts are equal, the power list is copied instead of being resolved again.
    if (text_equal(measuredNodes, powerNodes)) {
      std::copy_n(h->powerNodeList.begin(), h->numPowerNodes, h->measuredNodeList.begin());
      h->numMeasuredNodes = h->numPowerNodes;
    } else {
      const std::int32_t count = resolve_nodes(measuredNodes, model, h->measuredNodeList);
      if (count < 1) {
        define_refused(context,
                       "Failed to find any nodes matching measured temperature node number string.@Defining a Heater.@"
                       "At least one thermal node must be given for the measured temperature.<NL>"
                       "Thermostat measurement temperature cannot use fluid nodes or inactive nodes.@",
                       18);
      }
      h->numMeasuredNodes = count;
    }
    h->measuredNodeSpec = measuredNodes;
  }

  // The negated comparison refuses equal limits and NaN as well as tOn above tOff.
  if (!(tOn < tOff)) {
    define_refused(context,
                   "Heater thermostat On temperature is not less than thermostat Off temperature.@Defining a Heater.@@",
                   19);
  }
  h->tOn = tOn;
  h->tOff = tOff;
  h->steadySetPoint = steadySetPoint;

  // Only on/off mode takes the initial state; proportional mode always starts OFF.
  if (transientMode == 1) {
    if (initialState != 0 && initialState != 1) {
      define_refused(
          context,
          "Invalid value for Heater initial state@Defining a Heater.@A Heater state can be ON (initialState=1) or "
          "OFF (initialState=0)@",
          20);
    }
    h->thermostatState = initialState;
  } else {
    h->thermostatState = 0;
  }
  // Every definition, including a redefinition, clears both on flags. The switch-on count, the
  // times and the duty cycle are left untouched.
  h->onFlag = 0;
  h->previousOnFlag = 0;
}

// ---------------------------------------------------------------- htr_Status / htr_Reset

void htr_Status(std::string_view name, std::int32_t model, double& measuredTemperature, std::int32_t& onFlag,
                double& appliedPower, std::int32_t& switchOnCount, double& onTime, double& dutyCycle) {
  // The sign is dropped, and 0 or a number past the last model is fatal. The context is not built
  // yet, so the raw name is appended to the message.
  const std::int32_t m = model < 0 ? -model : model;
  if (m == 0 || m > number_of_models()) {
    fatal_message(heater_message("Invalid model reference@Retrieving a Heater status.@@Heater: ", name), 1,
                  kStatusRoutine);
  }
  const std::string context = heater_context(name, m);
  // This comes after the context is built so that the message carries it, unlike the model check
  // above.
  if (text_trim_len(name) > kHeaterNameLength) {
    fatal_message(
        heater_message(limit_text("Heater name string too long, maximum ", "133", "Retrieving a Heater status.@"),
                       context),
        2, kStatusRoutine);
  }
  const HeaterRecord* h = find_heater(name, m);
  if (h == nullptr) {
    SETERX(heater_message("Requested Heater was not defined@Retrieving a Heater status.@@", context), 3, 3,
           kStatusRoutine);
    return;
  }
  measuredTemperature = h->measuredTemperature;
  onFlag = h->onFlag;
  appliedPower = h->appliedPower;
  switchOnCount = h->switchOnCount;
  onTime = h->onTime;
  dutyCycle = h->dutyCycle;
}

namespace {

void reset_statistics(HeaterRecord& h) {
  h.switchOnCount = 0;
  h.onTime = 0.0;
  h.totalTime = 0.0;
  h.dutyCycle = 0.0;
}

}  // namespace

void htr_Reset(std::string_view name, std::int32_t model) {
  const std::int32_t m = model < 0 ? -model : model;
  if (m == 0 || m > number_of_models()) {
    fatal_message(heater_message("Invalid model reference@Resetting a Heater.@@Heater: ", name), 1, kResetRoutine);
  }
  // A blank name is handled before the length check. It reports nothing when no heater falls in
  // the range.
  if (text_trim_len(name) == 0) {
    // For example, m = 2 with a subtree size of 3 resets models 2 through 4. With a negative model
    // only model 2 is reset.
    const std::int64_t last = model < 0 ? m : static_cast<std::int64_t>(m) + subtree_size(m) - 1;
    for (HeaterRecord& h : heaters())
      if (h.model >= m && h.model <= last) reset_statistics(h);
    return;
  }
  const std::string context = heater_context(name, m);
  if (text_trim_len(name) > kHeaterNameLength) {
    fatal_message(
        heater_message(limit_text("Heater name string too long, maximum ", "133", "Resetting a Heater.@"), context), 2,
        kResetRoutine);
  }
  HeaterRecord* h = find_heater(name, m);
  if (h == nullptr) {
    SETERX(heater_message("Requested Heater was not defined@Resetting a Heater.@@", context), 3, 3, kResetRoutine);
    return;
  }
  reset_statistics(*h);
}

// ---------------------------------------------------------------- list access

std::size_t htr_heater_count() { return heaters().size(); }

// k is 1-based, so 0 and any value past the count give null.
const HeaterRecord* htr_heater(std::size_t k) {
  if (k < 1 || k > heaters().size()) return nullptr;
  return &heaters()[k - 1];
}

std::int32_t htr_first_v1() { return heater_detail::first_v1(); }

// Only the flag is reset; the heater list and its statistics are kept.
void htr_case_reset() { heater_detail::first_v1() = 1; }

// Clears the list, then sets the first-pass flag back to 1 through htr_case_reset.
void htr_reset_for_tests() {
  heaters().clear();
  htr_case_reset();
}

}  // namespace tna
