/*
 * Holds the thermal-node tests and the steps that couple thermal nodes to the fluid sub-steps.
 * FSTSTB predicts end-of-step temperatures of the capacitive nodes once per thermal step. SETTMP
 * interpolates them for each sub-step, and FSTARH solves the arithmetic nodes in place. The change
 * measures feed step acceptance.
 */
#include "fluid/thermal_step.hpp"

#include <cmath>

#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "thermal/method_sums.hpp"

namespace tna {

double thermal_node_heat(std::int32_t i, Vec<double> condensation) {
  const double q = node_heat_source(i);
  // An empty condensation list means there is no condensation term, so it is not indexed.
  return condensation.size() > 0 ? q + condensation(i) : q;
}

bool capacitive_thermal_node(std::int32_t i) {
  return gar_thermalnodestatuses(i)[0] == 'D' && !SMINRL(gar_thermalnodecapacitances(i));
}

bool arithmetic_thermal_node(std::int32_t i) {
  // Together with capacitive_thermal_node, this splits every "D" node by SMINRL of its
  // capacitance.
  return gar_thermalnodestatuses(i)[0] == 'D' && SMINRL(gar_thermalnodecapacitances(i));
}

bool stepped_fluid_node(std::int32_t k) {
  const char s = gar_fluidnodestatuses(k)[0];
  return s == 'F' || s == 'J' || s == 'Q' || s == 'S';
}

namespace {

// Keeps the larger change; one that is not a number wins and stays.
void keep_larger(double& worst, double d) {
  // worst != worst holds only for a NaN, which then stays. !(d <= worst) also lets a NaN d replace
  // a number.
  if (worst != worst) return;
  if (!(d <= worst)) worst = d;
}

}  // namespace

double largest_fluid_change(Vec<double> f_new, Vec<double> f_start) {
  double worst = 0.0;
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
    if (stepped_fluid_node(k)) keep_larger(worst, std::fabs(f_new(k) - f_start(k)));
  return worst;
}

double largest_step_change(Vec<double> t_new, Vec<double> t_start, Vec<double> f_new, Vec<double> f_start) {
  double worst = 0.0;
  for (std::int32_t i = 1; i <= FLAGS.NumThermalNodes; ++i)
    if (gar_thermalnodestatuses(i)[0] == 'D' && std::fabs(gar_thermalnodecapacitances(i)) > 1.0e-37)
      keep_larger(worst, std::fabs(t_new(i) - t_start(i)));
  keep_larger(worst, largest_fluid_change(f_new, f_start));
  return worst;
}

void FSTSTB(const EntryCopy& copy, Vec<double> ts, Vec<double> te, Vec<double> f0, Vec<double> fs,
            Vec<double> condensation) {
  const std::int32_t nt = FLAGS.NumThermalNodes;
  const double stefan = GLOR.STEFAN, tabs = GLOR.TABS, dt = GLOR.DTIMUT;
  const SumTemperatures t{ts, fs};
  GLOR.CSGMIN = SRLMAX();
  for (std::int32_t i = 1; i <= nt; ++i) {
    if (!capacitive_thermal_node(i)) continue;
    const LinearisedSums s = SRGSUM(copy, i, t, stefan, tabs);
    const double c = gar_thermalnodecapacitances(i);
    // f0 is the net conductor flow into the node at its start temperature. With sumGT 50, sumG 2
    // and ts 20, f0 is 10; then Q 0, DTIMUT 10 and C 100 give te 21.
    f0(i) = s.gt - ts(i) * s.g;
    te(i) = ts(i) + (f0(i) + thermal_node_heat(i, condensation)) * dt / c;
    if (!SMINRL(s.g) && c / s.g < GLOR.CSGMIN) {
      GLOR.CSGMIN = c / s.g;
      GLOI.NCSGMN = i;
    }
  }
}

void SETTMP(Vec<double> ts, Vec<double> te, Vec<double> tw) {
  const std::int32_t nt = FLAGS.NumThermalNodes;
  const double span = GLOR.TIMENT - GLOR.TIMEO;
  // TIMEO 0, TIMEN 2 and TIMENT 8 give a fraction of 0.25, so ts 20 and te 24 give tw 21. ts is
  // read afresh for each sub-step, so the interpolation runs from the current temperatures toward
  // te.
  const double fraction = span > 0.0 ? (GLOR.TIMEN - GLOR.TIMEO) / span : 1.0;
  for (std::int32_t i = 1; i <= nt; ++i) {
    ts(i) = gar_thermalnodetemps(i);
    tw(i) = capacitive_thermal_node(i) ? ts(i) + (te(i) - ts(i)) * fraction : ts(i);
  }
}

void FSTARH(const EntryCopy& copy, Vec<double> temps, Vec<double> fluid, Vec<double> condensation) {
  const std::int32_t nt = FLAGS.NumThermalNodes;
  const double stefan = GLOR.STEFAN, tabs = GLOR.TABS;
  double worst = 0.0;
  // Starts from the previous NRLXCC, which is kept when no node changes.
  std::int32_t worst_node = GLOI.NRLXCC;
  for (std::int32_t i = 1; i <= nt; ++i) {
    if (!arithmetic_thermal_node(i)) continue;
    // temps is updated in place, so each node's balance already sees the new values of
    // lower-numbered arithmetic nodes.
    const AbsSums4 s = copy.abs_sums(i, temps.data(), fluid.data(), stefan, tabs);
    const double old = temps(i);
    const ArithUpdate u = arithmetic_balance(s, thermal_node_heat(i, condensation), old, tabs);
    if (u.negative_root) node_fatal_message("Negative fourth power in the radiative balance of@", i, 2, "FSTARH");
    temps(i) = u.value;
    if (temperature_out_of_range(u.value)) node_fatal_message("Temperature > 1.0D10 detected@", i, 1, "FSTARH");
    const double change = std::fabs(u.value - old);
    if (change > worst) {
      worst = change;
      worst_node = i;
    }
  }
  GLOR.RELXCC = worst;
  GLOI.NRLXCC = worst_node;
}

}  // namespace tna
