// The heater update: thermostats, heater power into the internal heat sources,
// time accounting in transient solutions and the set-point cycle of steady ones.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "heaters_acd/heater_list.hpp"
#include "heaters_acd/heater_manager.hpp"
#include "heaters_acd/interp_arrays.hpp"
#include "store/pcs_view.hpp"

namespace tna {

using heater_detail::heaters;

namespace {

// Clears the internal heat source of every heater's power nodes, so that the += of the power loops
// that follow starts from zero on each pass. A node listed by two heaters ends up with the sum of
// both heaters' power.
void zero_power_nodes() {
  for (const HeaterRecord& h : heaters())
    for (std::int32_t i = 0; i < h.numPowerNodes; ++i)
      gar_thermalnodeheatsourcesinternal(h.powerNodeList[static_cast<std::size_t>(i)]) = 0.0;
}

// CalcMeasuredTemp: mean, minimum or maximum of the measured nodes' temperatures.
double measured_temperature(const HeaterRecord& h) {
  // Maps a 0-based index i to the i-th entry of the heater's measured node list.
  const auto node = [&h](std::int32_t i) { return h.measuredNodeList[static_cast<std::size_t>(i)]; };
  switch (h.measurementMethod) {
    case 1: {
      double sum = 0.0;
      for (std::int32_t i = 0; i < h.numMeasuredNodes; ++i) sum += gar_thermalnodetemps(node(i));
      // Both callers run check_node_lists first, so the count is at least 1 here. For example,
      // temperatures 10, 20 and 30 give 20.
      return sum / h.numMeasuredNodes;
    }
    case 2: {
      // Starts from node 0 and keeps the smallest temperature; case 3 does the same with the
      // largest.
      double t = gar_thermalnodetemps(node(0));
      for (std::int32_t i = 1; i < h.numMeasuredNodes; ++i) t = std::fmin(t, gar_thermalnodetemps(node(i)));
      return t;
    }
    case 3: {
      double t = gar_thermalnodetemps(node(0));
      for (std::int32_t i = 1; i < h.numMeasuredNodes; ++i) t = std::fmax(t, gar_thermalnodetemps(node(i)));
      return t;
    }
    default: stop_run("(htr) CalcMeasuredTemp");
  }
}

// The proportional thermostat: state and fraction of full power.
double proportional(HeaterRecord& h, double t, std::string_view band_stop) {
  // The band from tOn to tOff must be wider than kRealZero, or the run stops. With tOn 10 and tOff
  // 20, a temperature of 15 gives (20 - 15) / (20 - 10) = 0.5 of full power. Temperatures at or
  // below tOn give full power, and those at or above tOff give zero with the state set to 0.
  if (h.tOff - h.tOn <= kRealZero) stop_run(band_stop);
  if (t <= h.tOn) {
    h.thermostatState = 1;
    return 1.0;
  }
  if (t >= h.tOff) {
    h.thermostatState = 0;
    return 0.0;
  }
  h.thermostatState = 1;
  return (h.tOff - t) / (h.tOff - h.tOn);
}

// The heater value w of the options that do not depend on the node.
double heater_value(const HeaterRecord& h, std::string_view stop_text) {
  // Options 1 and 5, and options 2 and 6, differ only in the order passed to the interpolation (1
  // or 0). Options 2 and 6 are cyclic in cyclicPeriod, with a shift of 0. Options 3, 4, 7 and 8
  // return 0 here because node_value works out their value per node.
  const double time = GLOR.TIMEM;
  switch (h.dependenceOption) {
    case 0: return h.nominalHeatLoad;
    case 1: return INTRP1(time, h.dependenceArray, 1, h.messageContext);
    case 5: return INTRP1(time, h.dependenceArray, 0, h.messageContext);
    case 2: return INTCY1(time, h.dependenceArray, 1, h.cyclicPeriod, 0.0, h.messageContext);
    case 6: return INTCY1(time, h.dependenceArray, 0, h.cyclicPeriod, 0.0, h.messageContext);
    case 3:
    case 4:
    case 7:
    case 8: return 0.0;  // per node
    default: stop_run(stop_text);
  }
}

// The value w_i of power node n.
double node_value(const HeaterRecord& h, double w, std::int32_t n, std::string_view stop_text) {
  // The time-only options pass w through unchanged. Options 3 and 7 interpolate on this node's
  // temperature, and options 4 and 8 interpolate on time and node temperature together.
  const double t = gar_thermalnodetemps(n);
  switch (h.dependenceOption) {
    case 0:
    case 1:
    case 2:
    case 5:
    case 6: return w;
    case 3: return INTRP1(t, h.dependenceArray, 1, h.messageContext);
    case 7: return INTRP1(t, h.dependenceArray, 0, h.messageContext);
    case 4: return INTRP2(GLOR.TIMEM, t, h.dependenceArray, 1, h.messageContext);
    case 8: return INTRP2(GLOR.TIMEM, t, h.dependenceArray, 0, h.messageContext);
    default: stop_run(stop_text);
  }
}

// The share s_i of power node i (1-based).
double share(const HeaterRecord& h, std::int32_t i) {
  // A nonzero powerFactorStart reads share i from the real array store at powerFactorStart + i -
  // 1. Otherwise the power is split equally, so four nodes get 0.25 each.
  if (h.powerFactorStart != 0) return gar_arrayvaluesreal(static_cast<std::int64_t>(h.powerFactorStart) + i - 1);
  return 1.0 / h.numPowerNodes;
}

std::int32_t power_node(const HeaterRecord& h, std::int32_t i) {
  // Converts the 1-based node number i to the 0-based list index.
  return h.powerNodeList[static_cast<std::size_t>(i - 1)];
}

// Guards the division by the node count in measured_temperature, its read of node(0), and the
// power loops.
void check_node_lists(const HeaterRecord& h, std::string_view no_measured, std::string_view no_power) {
  if (h.numMeasuredNodes < 1) stop_run(no_measured);
  if (h.numPowerNodes < 1) stop_run(no_power);
}

// ---------------------------------------------------------------- transient

void update_transient_v1() {
  zero_power_nodes();
  for (HeaterRecord& h : heaters()) {
    check_node_lists(h, "(htr) UpdateTransientV1 1", "(htr) UpdateTransientV1 2");
    h.measuredTemperature = measured_temperature(h);
    // ThermostatTrans
    const double t = h.measuredTemperature;
    // In mode 1, a temperature strictly between tOn and tOff keeps the previous thermostat state.
    // The fraction stays 1, but a state left at 0 still gives zero power at the branch below.
    double fraction = 1.0;
    if (h.transientMode == 1) {
      if (t <= h.tOn) {
        h.thermostatState = 1;
      } else if (t >= h.tOff) {
        h.thermostatState = 0;
        fraction = 0.0;
      }
    } else if (h.transientMode == 2) {
      fraction = proportional(h, t, "(htr) ThermostatTrans 2");
    } else {
      stop_run("(htr) ThermostatTrans 1");
    }
    // CalcPowerTrans
    if (h.thermostatState == 0) {
      h.demandPower = 0.0;
      h.appliedPower = 0.0;
      h.onFlag = 0;
      continue;
    }
    // Any state other than 0 or 1 stops the run.
    if (h.thermostatState != 1) stop_run("(htr) CalcPowerTrans 3");
    const double w = heater_value(h, "(htr) CalcPowerTrans 1");
    double demand = 0.0;
    double applied = 0.0;
    for (std::int32_t i = 1; i <= h.numPowerNodes; ++i) {
      const std::int32_t n = power_node(h, i);
      // Demand adds up the full p, while the node and the applied total get p times fraction. For
      // example, share 0.5, value 100, multiplier 1 and fraction 0.5 give p = 50, so the node
      // receives 25.
      const double p = (share(h, i) * node_value(h, w, n, "(htr) CalcPowerTrans 2")) * h.powerMultiplier;
      gar_thermalnodeheatsourcesinternal(n) += p * fraction;
      demand += p;
      applied += p * fraction;
    }
    h.demandPower = demand;
    h.appliedPower = applied;
    // Only a positive applied total counts as on, so negative power leaves the flag at 0.
    h.onFlag = applied > 0.0 ? 1 : 0;
  }
  // update_transient_v2 and update_steady_v2 set this flag to 1, and every v1 pass clears it.
  // update_steady_v1 reads it.
  heater_detail::first_v1() = 0;
}

void update_transient_v2() {
  // Accumulates time with the step DTIMEU, using the onFlag set by the last v1 pass.
  const double dt = GLOR.DTIMEU;
  for (HeaterRecord& h : heaters()) {
    h.totalTime += dt;
    if (h.onFlag == 1) {
      h.onTime += dt;
      // A switch-on is counted as a change of onFlag from 0 to 1 between successive calls.
      if (h.previousOnFlag == 0) h.switchOnCount += 1;
    }
    // For example, 30 seconds on out of 120 gives 0.25. A total time of zero gives 0 rather than a
    // division by zero.
    h.dutyCycle = h.totalTime > kRealZero ? h.onTime / h.totalTime : 0.0;
    h.previousOnFlag = h.onFlag;
  }
  heater_detail::first_v1() = 1;
}

// ---------------------------------------------------------------- steady

// The heat flowing into thermal node n through its active conductors.
double conducted_heat(std::int32_t n) {
  // Adds up the linear, radiative and fluidic flows into node n. A positive result is heat flowing
  // in.
  const CompactStoreView store;
  const std::int32_t nt = FLAGS.NumThermalNodes;
  const double tn = gar_thermalnodetemps(n);
  const double tabs = GLOR.TABS;
  const auto neighbour = [nt](std::int32_t m, double& t) {
    // Neighbour numbers above NumThermalNodes refer to fluid node m - nt.
    if (m > nt) {
      t = gar_fluidnodetemps(m - nt);
      return true;
    }
    // A thermal neighbour whose status starts with 'X' is skipped.
    if (gar_thermalnodestatuses(m)[0] == 'X') return false;
    t = gar_thermalnodetemps(m);
    return true;
  };
  double gl = 0.0;
  for (const PcsEntry e : store.section(n, kSectionLinear)) {
    double tm = 0.0;
    // Only conductors whose activity flag starts with 'A' count.
    if (gar_linearcondacts(e.conductor)[0] != 'A' || !neighbour(e.neighbour, tm)) continue;
    gl += gar_linearconds(e.conductor) * (tm - tn);
  }
  // Radiation uses absolute temperatures, the node temperature plus TABS raised to the fourth
  // power. The sum is scaled by STEFAN on return.
  const double an = tn + tabs;
  const double an2 = an * an;
  const double an4 = an2 * an2;
  double gr = 0.0;
  for (const PcsEntry e : store.section(n, kSectionRadiative)) {
    double tm = 0.0;
    if (gar_radiativecondacts(e.conductor)[0] != 'A' || !neighbour(e.neighbour, tm)) continue;
    const double am = tm + tabs;
    const double am2 = am * am;
    gr += gar_radiativeconds(e.conductor) * (am2 * am2 - an4);
  }
  double gf = 0.0;
  for (const PcsEntry e : store.section(n, kSectionFluidic)) {
    double tm = 0.0;
    // Entries with a conductor number of zero or below are skipped before the activity array is
    // read.
    if (e.conductor <= 0 || gar_fluidiccondacts(e.conductor)[0] != 'A' || !neighbour(e.neighbour, tm)) continue;
    gf += gar_fluidicconds(e.conductor) * (tm - tn);
  }
  return gf + (gl + GLOR.STEFAN * gr);
}

void update_steady_v1() {
  zero_power_nodes();
  for (HeaterRecord& h : heaters()) {
    check_node_lists(h, "(htr) UpdateSteadyV1 1", "(htr) UpdateSteadyV1 2");
    // When the flag is set, mode 3 marks each power node with status 'B' and fixes its temperature
    // at the set point.
    if (heater_detail::first_v1() == 1 && h.steadyMode == 3) {
      for (std::int32_t i = 1; i <= h.numPowerNodes; ++i) {
        const std::int32_t n = power_node(h, i);
        text_assign(gar_thermalnodestatuses(n), "B");
        gar_thermalnodetemps(n) = h.steadySetPoint;
      }
      stat_setstatst(1);
    }
    h.measuredTemperature = measured_temperature(h);
    // ThermostatSteady
    double fraction = 1.0;
    // Modes 1 and 3 are always on. Only mode 2 uses the proportional band.
    if (h.steadyMode == 1 || h.steadyMode == 3) {
      h.thermostatState = 1;
    } else if (h.steadyMode == 2) {
      fraction = proportional(h, h.measuredTemperature, "(htr) ThermostatSteady 1");
    } else {
      stop_run("(htr) ThermostatSteady 2");
    }
    // CalcPowerSteady
    double demand = 0.0;
    double applied = 0.0;
    // In mode 1, each node receives steadyFraction of its power p.
    if (h.steadyMode == 1) {
      const double w = heater_value(h, "(htr) CalcPowerSteady 1");
      for (std::int32_t i = 1; i <= h.numPowerNodes; ++i) {
        const std::int32_t n = power_node(h, i);
        const double p = (share(h, i) * node_value(h, w, n, "(htr) CalcPowerSteady 2")) * h.powerMultiplier;
        const double q = h.steadyFraction * p;
        gar_thermalnodeheatsourcesinternal(n) += q;
        demand += p;
        applied += q;
      }
    } else if (h.steadyMode == 2) {
      const double w = heater_value(h, "(htr) CalcPowerSteady 1");
      double shares = 0.0;
      double target = 0.0;
      for (std::int32_t i = 1; i <= h.numPowerNodes; ++i) {
        const std::int32_t n = power_node(h, i);
        const double s = share(h, i);
        const double p = (s * node_value(h, w, n, "(htr) CalcPowerSteady 2")) * h.powerMultiplier;
        shares += s;
        demand += p;
        target += p * fraction;
      }
      // The applied power moves from the previous pass's value toward the target by
      // steadyRelaxation. For example, a previous 40, a target 100 and a relaxation of 0.5 give
      // 70.
      applied = (target - h.appliedPower) * h.steadyRelaxation + h.appliedPower;
      if (SMINRL(shares)) {
        // Shares that sum to zero cannot distribute the power: nothing is applied.
        SETERX(heater_detail::heater_message("Heater power factors sum to zero@Applying a steady state heater "
                                             "power.@No power is applied to the heater's nodes.@",
                                             heater_detail::heater_context(h.name.view(), h.model)),
               3, 1, "(htr)CalcPowerSteady");
        applied = 0.0;
      } else {
        // Dividing by the share total normalises the shares. For example, shares 1 and 3 with 80
        // applied give 20 and 60.
        for (std::int32_t i = 1; i <= h.numPowerNodes; ++i)
          gar_thermalnodeheatsourcesinternal(power_node(h, i)) += (share(h, i) * applied) / shares;
      }
    } else if (h.steadyMode == 3) {
      // In mode 3, the heater supplies the negative of every other source plus the conducted heat,
      // so the node's net heat comes to zero. The internal term already holds power that earlier
      // heaters added in this pass.
      for (std::int32_t i = 1; i <= h.numPowerNodes; ++i) {
        const std::int32_t n = power_node(h, i);
        double sum = gar_thermalnodeheatsourcesalbedo(n);
        sum += gar_thermalnodeheatsourcesplanet(n);
        sum += gar_thermalnodeheatsourcesinternal(n);
        sum += gar_thermalnodeheatsourcesother(n);
        sum += gar_thermalnodeheatsourcessolar(n);
        sum += conducted_heat(n);
        const double q = -sum;
        gar_thermalnodeheatsourcesinternal(n) += q;
        demand += q;
        applied += q;
      }
    } else {
      stop_run("(htr) CalcPowerSteady 3");
    }
    h.demandPower = demand;
    h.appliedPower = applied;
    h.onFlag = applied > 0.0 ? 1 : 0;
    // In mode 3, demand equals applied, so a positive demand gives a duty cycle of 1.
    h.dutyCycle = demand > kRealZero ? applied / demand : 0.0;
  }
  heater_detail::first_v1() = 0;
}

// Returns the power nodes of each mode-3 heater to status 'D' and sets the flag, so the next v1
// pass fixes them at the set point again.
void update_steady_v2() {
  for (const HeaterRecord& h : heaters()) {
    if (h.steadyMode != 3) continue;
    for (std::int32_t i = 1; i <= h.numPowerNodes; ++i) text_assign(gar_thermalnodestatuses(power_node(h, i)), "D");
    stat_setstatst(1);
  }
  heater_detail::first_v1() = 1;
}

}  // namespace

void htr_Update() {
  // With no heaters there is nothing to update.
  if (heaters().empty()) return;
  const std::string_view solver = cc_text(GLOC.SOLVER);
  const std::string_view kind = solver.substr(0, 2);
  const std::string_view block = cc_text(GLOC.OPBLOK);
  // The first two characters of the solver select transient ("CY" or "TR") or steady ("SS"). Any
  // other solver does nothing. Within a known solver, an operations block other than VARIABLES1 or
  // VARIABLES2 stops the run.
  if (kind == "CY" || kind == "TR") {
    if (block == "VARIABLES1") {
      update_transient_v1();
    } else if (block == "VARIABLES2") {
      update_transient_v2();
    } else {
      stop_run("htr_Update 2");
    }
  } else if (kind == "SS") {
    if (block == "VARIABLES1") {
      update_steady_v1();
    } else if (block == "VARIABLES2") {
      update_steady_v2();
    } else {
      stop_run("htr_Update 1");
    }
  }
}

void HEATER_UPDATE() { htr_Update(); }

}  // namespace tna
