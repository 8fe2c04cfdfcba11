/*
 * Conductance sums, heat flows and node-temperature services over a thermal model's conductor
 * store. S5CSGM either hands the refreshed kept compact copy, with masks from SLOGST2, to its
 * other overload, or finds the smallest capacitance-to-conductance ratio of the "D" nodes itself
 * with SDGSUM over the chained store. S4GSUM, SCondSumsAbsTempGrT4 and SCNDHF read the compact
 * store per node, SSNCNT copies temperatures along the node copy list, and S9EXTR times an
 * extrapolation over passes.
 */
#include "thermal/node_services.hpp"

#include <algorithm>
#include <cmath>

#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "store/pcs_thermal.hpp"
#include "store/pcs_view.hpp"
#include "thermal/entry_copy.hpp"

namespace tna {

namespace {

// True when the first character of element k is c; statuses and activities are compared this way
// throughout.
bool letter_is(TextVec letters, std::int64_t k, char c) { return letters(k)[0] == c; }

// Temperature of a neighbour: thermal from the array passed, fluid from the
// fluid-node temperatures.
inline double neighbour_temperature(std::int32_t j, std::int32_t nt, Vec<double> temps) {
  return j > nt ? gar_fluidnodetemps(j - nt) : temps(j);
}

// A fluid neighbour is always on; a thermal one only when its mask entry is nonzero.
inline bool neighbour_on(std::int32_t j, std::int32_t nt, Vec<std::int32_t> mask) { return j > nt || mask(j) != 0; }

// STEFAN GR ((Ti')^2 + (Tj')^2)((Ti') + (Tj')): the linearised radiative conductance.
inline double radiative_linearised(double stefan, double gr, double ti_abs, double tj_abs) {
  return stefan * gr * (ti_abs * ti_abs + tj_abs * tj_abs) * (ti_abs + tj_abs);
}

}  // namespace

// The node's total active conductance read from the chained store, radiative terms linearised at
// the absolute temperatures of temps; S5CSGM divides a capacitance by it.
double SDGSUM(std::int32_t node, Vec<double> temps) {
  const std::int32_t nt = FLAGS.NumThermalNodes;
  const double stefan = GLOR.STEFAN;
  const double tabs = GLOR.TABS;
  const double ti = temps(node) + tabs;
  double s = 0.0;
  // SUNPAK advances these four on each call; cursor 0 or a section past 3 ends the walk.
  std::int32_t section = 0, cursor = 0, conductor = 0, neighbour = 0;
  LoopGuard guard("SDGSUM");
  for (;;) {
    guard.tick();
    SUNPAK(0, node, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(), gar_pcsptrsthermalold.vec(), section,
           cursor, conductor, neighbour);
    if (cursor == 0 || section > 3) break;
    if (neighbour == node) continue;  // a conductor from a node to itself carries no heat
    // Only conductors marked 'A' count and no neighbour status is tested; any section up to 3
    // other than linear and radiative is read as fluidic, with positive conductor numbers only.
    if (section == kSectionLinear) {
      if (letter_is(gar_linearcondacts.vec(), conductor, 'A')) s += gar_linearconds(conductor);
    } else if (section == kSectionRadiative) {
      if (letter_is(gar_radiativecondacts.vec(), conductor, 'A')) {
        const double tj = neighbour_temperature(neighbour, nt, temps) + tabs;
        s += radiative_linearised(stefan, gar_radiativeconds(conductor), ti, tj);
      }
    } else if (conductor > 0 && letter_is(gar_fluidiccondacts.vec(), conductor, 'A')) {
      s += gar_fluidicconds(conductor);
    }
  }
  return s;
}

void S5CSGM() {
  // Over the kept copy of the compact store when no core holds it and every
  // status is one of "D", "B", "X", "C" (then "not X or C" is "D or B", the
  // neighbours the copy folds in); otherwise over the chained store.
  Kept<ThermalStoreKeep>& kept = kept_thermal_store();
  const std::int32_t nt = FLAGS.NumThermalNodes;
  // A core holding the lease may be using the copy's arrays and entries, so while it is lent the
  // chained path is taken instead of rebuilding them.
  bool plain = !kept.lent;
  for (std::int32_t i = 1; i <= nt && plain; ++i) {
    const char s = gar_thermalnodestatuses(i)[0];
    plain = s == 'D' || s == 'B' || s == 'X' || s == 'C';
  }
  if (plain) {
    ThermalStoreKeep& k = kept.state;
    // At least one element each, so a model with no conductors of a kind still gets a view to
    // fill.
    auto mask = [](KeptArray<std::int32_t>& a, std::int32_t n) {
      a.take(static_cast<std::size_t>(std::max(n, 1)));
      return a.vec();
    };
    const Vec<std::int32_t> node_d = mask(k.node_d, nt), fluidic = mask(k.fluidic, FLAGS.NumFluidicConds),
                            linear = mask(k.linear, FLAGS.NumLinearConds),
                            radiative = mask(k.radiative, FLAGS.NumRadiativeConds), db = mask(k.db, nt);
    // The masks must be filled before fold reads them; the copy is built, folded and refreshed on
    // every call here.
    SLOGST2(node_d, fluidic, linear, radiative, db);
    k.entries.build();
    k.entries.fold(linear, radiative, fluidic, db);
    k.entries.refresh_values();
    S5CSGM(k.entries);
    return;
  }
  // The search starts from SRLMAX(); if no node qualifies, CSGMIN keeps it and NCSGMN is left as
  // it was.
  GLOR.CSGMIN = SRLMAX();
  const Vec<double> temps = gar_thermalnodetemps.vec();
  LoopGuard guard("S5CSGM");
  for (std::int32_t i = 1; i <= nt; ++i) {
    guard.tick();
    if (!letter_is(gar_thermalnodestatuses.vec(), i, 'D')) continue;
    const double c = gar_thermalnodecapacitances(i);
    if (SMINRL(c)) continue;
    const double s = SDGSUM(i, temps);
    if (SMINRL(s)) continue;
    // tau = C / sum G, so C = 100 and sum G = 4 give 25; the two skips above keep it finite and
    // nonzero.
    const double tau = c / s;
    if (tau < GLOR.CSGMIN) {
      GLOR.CSGMIN = tau;
      GLOI.NCSGMN = i;
    }
  }
}

void SSNCNT(std::int32_t len_pcs_thermal_old, std::int32_t len_node_copy_list, std::int32_t /*num_thermal_nodes*/,
            Vec<std::int32_t> chained, Vec<double> temps) {
  // The node copy list occupies the last len_node_copy_list words of the chained array; its second
  // word holds the number of groups.
  const std::int64_t base = static_cast<std::int64_t>(len_pcs_thermal_old) - len_node_copy_list;
  auto word = [&](std::int64_t k) -> std::int32_t {
    // Each read of the list and each node number is checked against its array, ending in ERROR
    // when outside it.
    if (k < 1 || k > chained.size()) ERROR("SSNCNT");
    return chained(k);
  };
  auto node = [&](std::int32_t i) {
    if (i < 1 || i > temps.size()) ERROR("SSNCNT");
    return i;
  };
  if (len_node_copy_list < 2) return;
  const std::int32_t groups = word(base + 2);
  std::int64_t p = base + 3;
  LoopGuard group_guard("SSNCNT");
  // Each group is a source node, a count n and n target nodes: source 5, count 2, targets 7 and 9
  // copy temps(5) into temps(7) and temps(9).
  for (std::int32_t g = 1; g <= groups; ++g) {
    group_guard.tick();
    const std::int32_t source = node(word(p));
    const std::int32_t n = word(p + 1);
    p += 2;
    LoopGuard member_guard("SSNCNT");
    for (std::int32_t k = 1; k <= n; ++k) {
      member_guard.tick();
      temps(node(word(p))) = temps(source);
      ++p;
    }
  }
}

void SLOGST2(Vec<std::int32_t> node_d, Vec<std::int32_t> fluidic, Vec<std::int32_t> linear, Vec<std::int32_t> radiative,
             Vec<std::int32_t> node_db) {
  for (std::int64_t k = 1; k <= FLAGS.NumFluidicConds; ++k) fluidic(k) = letter_is(gar_fluidiccondacts.vec(), k, 'A');
  for (std::int64_t k = 1; k <= FLAGS.NumLinearConds; ++k) linear(k) = letter_is(gar_linearcondacts.vec(), k, 'A');
  for (std::int64_t k = 1; k <= FLAGS.NumRadiativeConds; ++k)
    radiative(k) = letter_is(gar_radiativecondacts.vec(), k, 'A');
  for (std::int64_t i = 1; i <= FLAGS.NumThermalNodes; ++i) {
    const char s = gar_thermalnodestatuses(i)[0];
    node_d(i) = s == 'D';
    node_db(i) = s == 'D' || s == 'B';
  }
}

void S4GSUM(Vec<std::int32_t> fluidic_mask, Vec<std::int32_t> linear_mask, Vec<std::int32_t> radiative_mask,
            Vec<std::int32_t> neighbour_mask, std::int32_t node, double stefan, Vec<double> temps, double tabs,
            double& sum_g, double& sum_gt) {
  const std::int32_t nt = FLAGS.NumThermalNodes;
  const CompactStoreView store;
  sum_g = 0.0;
  sum_gt = 0.0;
  const double ti = temps(node) + tabs;
  for (const PcsEntry e : store.section(node, kSectionRadiative)) {
    // Self conductors, inactive conductors and thermal neighbours that are off in neighbour_mask
    // are skipped in every section.
    if (e.neighbour == node || radiative_mask(e.conductor) == 0 || !neighbour_on(e.neighbour, nt, neighbour_mask))
      continue;
    const double tj = neighbour_temperature(e.neighbour, nt, temps);
    // The radiative conductance is linearised at absolute temperatures, but sum_gt weights
    // relative neighbour temperatures, as the linear and fluidic terms do, so sum_gt / sum_g is a
    // relative temperature.
    const double h = radiative_linearised(stefan, gar_radiativeconds(e.conductor), ti, tj + tabs);
    sum_g += h;
    sum_gt += h * tj;
  }
  for (const PcsEntry e : store.section(node, kSectionLinear)) {
    if (e.neighbour == node || linear_mask(e.conductor) == 0 || !neighbour_on(e.neighbour, nt, neighbour_mask))
      continue;
    const double g = gar_linearconds(e.conductor);
    sum_g += g;
    sum_gt += g * neighbour_temperature(e.neighbour, nt, temps);
  }
  for (const PcsEntry e : store.section(node, kSectionFluidic)) {
    if (e.neighbour == node || e.conductor <= 0 || fluidic_mask(e.conductor) == 0 ||
        !neighbour_on(e.neighbour, nt, neighbour_mask))
      continue;
    const double g = gar_fluidicconds(e.conductor);
    sum_g += g;
    sum_gt += g * neighbour_temperature(e.neighbour, nt, temps);
  }
}

void SCondSumsAbsTempGrT4(Vec<std::int32_t> fluidic_mask, Vec<std::int32_t> linear_mask,
                          Vec<std::int32_t> radiative_mask, Vec<std::int32_t> neighbour_mask, std::int32_t node,
                          double stefan, Vec<double> temps, Vec<double> fourth_powers, double tabs, double& a,
                          double& b, double& r, double& r4) {
  const std::int32_t nt = FLAGS.NumThermalNodes;
  const CompactStoreView store;
  a = 0.0;
  b = 0.0;
  r = 0.0;
  r4 = 0.0;
  for (const PcsEntry e : store.section(node, kSectionLinear)) {
    if (e.neighbour == node || linear_mask(e.conductor) == 0 || !neighbour_on(e.neighbour, nt, neighbour_mask))
      continue;
    const double g = gar_linearconds(e.conductor);
    a += g;
    b += g * (neighbour_temperature(e.neighbour, nt, temps) + tabs);
  }
  for (const PcsEntry e : store.section(node, kSectionRadiative)) {
    if (e.neighbour == node || radiative_mask(e.conductor) == 0 || !neighbour_on(e.neighbour, nt, neighbour_mask))
      continue;
    const double g = gar_radiativeconds(e.conductor);
    // Thermal neighbours take their fourth power from fourth_powers; fluid ones are raised here
    // from their absolute temperature.
    const double x = e.neighbour > nt ? absolute_powers(gar_fluidnodetemps(e.neighbour - nt) + tabs).fourth
                                      : fourth_powers(e.neighbour);
    r += g;
    r4 += g * x;
  }
  // STEFAN multiplies the radiative sums after their loop; the fluidic loop that follows touches
  // only a and b.
  r = stefan * r;
  r4 = stefan * r4;
  for (const PcsEntry e : store.section(node, kSectionFluidic)) {
    if (e.neighbour == node || e.conductor <= 0 || fluidic_mask(e.conductor) == 0 ||
        !neighbour_on(e.neighbour, nt, neighbour_mask))
      continue;
    const double g = gar_fluidicconds(e.conductor);
    a += g;
    b += g * (neighbour_temperature(e.neighbour, nt, temps) + tabs);
  }
}

void SCNDHF(std::int32_t node, double stefan, double tabs, double& fluidic_flow, double& linear_flow,
            double& radiative_flow) {
  const std::int32_t nt = FLAGS.NumThermalNodes;
  const CompactStoreView store;
  const Vec<double> temps = gar_thermalnodetemps.vec();
  fluidic_flow = 0.0;
  linear_flow = 0.0;
  radiative_flow = 0.0;
  // Flows into the node per kind: G (Tj - Ti) for linear and fluidic, STEFAN GR (Tj'^4 - Ti'^4)
  // for radiative, so positive means heat gained. Temperatures come from the global array, not
  // from a caller.
  const double ti = temps(node);
  const double ti4 = absolute_powers(ti + tabs).fourth;
  // Only thermal neighbours with status 'X' are skipped; fluid neighbours always count. A
  // conductor to the node itself adds zero, since Tj equals Ti.
  auto skipped = [&](std::int32_t j) { return j <= nt && gar_thermalnodestatuses(j)[0] == 'X'; };
  for (const PcsEntry e : store.section(node, kSectionRadiative)) {
    if (!letter_is(gar_radiativecondacts.vec(), e.conductor, 'A') || skipped(e.neighbour)) continue;
    const double tj = neighbour_temperature(e.neighbour, nt, temps);
    radiative_flow += stefan * gar_radiativeconds(e.conductor) * (absolute_powers(tj + tabs).fourth - ti4);
  }
  for (const PcsEntry e : store.section(node, kSectionLinear)) {
    if (!letter_is(gar_linearcondacts.vec(), e.conductor, 'A') || skipped(e.neighbour)) continue;
    linear_flow += gar_linearconds(e.conductor) * (neighbour_temperature(e.neighbour, nt, temps) - ti);
  }
  for (const PcsEntry e : store.section(node, kSectionFluidic)) {
    if (e.conductor <= 0 || !letter_is(gar_fluidiccondacts.vec(), e.conductor, 'A') || skipped(e.neighbour)) continue;
    fluidic_flow += gar_fluidicconds(e.conductor) * (neighbour_temperature(e.neighbour, nt, temps) - ti);
  }
}

void S9EXTR(std::int32_t p, std::int32_t q, std::int64_t pass, std::int64_t n, double threshold, Vec<double> save1,
            Vec<double> save2, Vec<double> values) {
  // A period p below 1 does nothing, which also keeps pass % p defined.
  if (p < 1) return;
  const std::int64_t r = pass % p;
  // Within each period of p passes the values are saved at remainder p - 2q, again at p - q, then
  // extrapolated at 0: p = 10 and q = 2 save at passes 6 and 8 and extrapolate at 10.
  if (r == p - 2 * q) {
    for (std::int64_t i = 1; i <= n; ++i) save1(i) = values(i);
  } else if (r == p - q) {
    for (std::int64_t i = 1; i <= n; ++i) save2(i) = values(i);
  } else if (r == 0) {
    for (std::int64_t i = 1; i <= n; ++i) extrapolate_value(values(i), save1(i), save2(i), threshold);
  }
}

}  // namespace tna
