#include "fluid/conductance_sums.hpp"

#include <cmath>

#include "fluid/fluid_node_rules.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "store/pcs_fluid.hpp"
#include "store/pcs_view.hpp"
#include "thermal/node_services.hpp"

namespace tna {

namespace {

enum class Entry { kLink, kLinear, kRadiative, kFluidic };

// The entries of thermal node i that take part, in store order (linear,
// radiative, fluidic): f(kind, neighbour's internal index, conductance).
template <class F>
void thermal_entries(std::int32_t i, F&& f) {
  const CompactStoreView store;
  const std::int32_t nt = FLAGS.NumThermalNodes;
  const auto counts = [&](std::int32_t j) {
    if (j > nt) return true;
    const char s = gar_thermalnodestatuses(j)[0];
    return s != 'X' && s != 'C';
  };
  for (const PcsEntry e : store.section(i, kSectionLinear))
    if (gar_linearcondacts(e.conductor)[0] == 'A' && counts(e.neighbour))
      f(Entry::kLinear, e.neighbour, gar_linearconds(e.conductor));
  for (const PcsEntry e : store.section(i, kSectionRadiative))
    if (gar_radiativecondacts(e.conductor)[0] == 'A' && counts(e.neighbour))
      f(Entry::kRadiative, e.neighbour, gar_radiativeconds(e.conductor));
  for (const PcsEntry e : store.section(i, kSectionFluidic))
    if (e.conductor > 0 && gar_fluidiccondacts(e.conductor)[0] == 'A' && counts(e.neighbour))
      f(Entry::kFluidic, e.neighbour, gar_fluidicconds(e.conductor));
}

// The entries of fluid node k that take part, in store order (links, linear,
// radiative, fluidic): f(kind, neighbour's internal index, conductance).
template <class F>
void fluid_entries(std::int32_t k, F&& f) {
  const std::int32_t nt = FLAGS.NumThermalNodes;
  std::int32_t section = 0, cursor = 0, number = 0, neighbour = 0;
  LoopGuard guard("SFGSM");
  while (true) {
    guard.tick();
    SFUNPK(0, k, gar_thermalnodestatuses.vec(), gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), section, cursor, number,
           neighbour);
    if (cursor == 0 || section > 4) return;
    switch (section) {
      case 1: {
        if (gar_massflowlinkstatuses(number)[0] != 'A') break;
        const double flow = gar_massflowlinkflowrates(number);
        const std::int64_t w = 2 * static_cast<std::int64_t>(number);
        if ((gar_massflowlinkcondnodepairs(w) == k && flow > 0.0) ||
            (gar_massflowlinkcondnodepairs(w - 1) == k && flow < 0.0))
          f(Entry::kLink, nt + neighbour, gar_massflowlinkconds(number));
        break;
      }
      case 2:
        if (gar_linearcondacts(number)[0] == 'A') f(Entry::kLinear, neighbour, gar_linearconds(number));
        break;
      case 3:
        if (gar_radiativecondacts(number)[0] == 'A') f(Entry::kRadiative, neighbour, gar_radiativeconds(number));
        break;
      default:
        if (number > 0 && gar_fluidiccondacts(number)[0] == 'A')
          f(Entry::kFluidic, neighbour, gar_fluidicconds(number));
        break;
    }
  }
}

double temperature(const SumTemperatures& t, std::int32_t j) {
  const std::int32_t nt = FLAGS.NumThermalNodes;
  return j <= nt ? t.thermal(j) : t.fluid(j - nt);
}

// The mass source of fluid node k as a conductance cp FM (0 without inflow).
double source_conductance(std::int32_t k, const SumTemperatures& t) {
  const double fm = gar_fluidnodemassflowsources(k);
  if (!(fm > 0.0)) return 0.0;
  const double cp = XCP(gar_fluidnodepressures(k), (gar_fluidnodemasssourcetemps(k) + t.fluid(k)) / 2.0,
                        gar_fluidnodevapourqualities(k), fluid_type_of(k), fluid_node_index(k));
  return cp * fm;
}

double linearised_radiative(double g, double stefan, double ti_abs, double tj_abs) {
  return stefan * g * (ti_abs * ti_abs + tj_abs * tj_abs) * (ti_abs + tj_abs);
}

}  // namespace

LinearisedSums SRGSUM(std::int32_t i, const SumTemperatures& t, double stefan, double tabs) {
  double g_sum = 0.0, gt_sum = 0.0;
  const double ti_abs = t.thermal(i) + tabs;
  thermal_entries(i, [&](Entry kind, std::int32_t j, double g) {
    const double tj = temperature(t, j);
    const double h = kind == Entry::kRadiative ? linearised_radiative(g, stefan, ti_abs, tj + tabs) : g;
    g_sum += h;
    gt_sum += h * tj;
  });
  return {g_sum, gt_sum};
}

LinearisedSums SFGSM(std::int32_t i, const SumTemperatures& t, double stefan, double tabs) {
  const double source = source_conductance(i, t);
  double g_sum = source;
  double gt_sum = source != 0.0 ? source * (gar_fluidnodemasssourcetemps(i) + tabs) : 0.0;
  const double ti_abs = t.fluid(i) + tabs;
  fluid_entries(i, [&](Entry kind, std::int32_t j, double g) {
    const double tj_abs = temperature(t, j) + tabs;
    const double h = kind == Entry::kRadiative ? linearised_radiative(g, stefan, ti_abs, tj_abs) : g;
    g_sum += h;
    gt_sum += h * tj_abs;
  });
  return {g_sum, gt_sum};
}

AbsSums4 SFGSUM(std::int32_t fluid_node, std::int32_t i, const SumTemperatures& t, double stefan, double tabs) {
  double a = 0.0, b = 0.0, r = 0.0, r4 = 0.0;
  const auto add = [&](Entry kind, std::int32_t j, double g) {
    const double tj_abs = temperature(t, j) + tabs;
    if (kind == Entry::kRadiative) {
      r += g;
      r4 += g * absolute_powers(tj_abs).fourth;
    } else {
      a += g;
      b += g * tj_abs;
    }
  };
  if (fluid_node == 0) {
    thermal_entries(i, add);
  } else {
    const double source = source_conductance(i, t);
    if (source != 0.0) {
      a = source;
      b = source * (gar_fluidnodemasssourcetemps(i) + tabs);
    }
    fluid_entries(i, add);
  }
  AbsSums4 s;
  s.a = a;
  s.b = b;
  s.r = stefan * r;
  s.r4 = stefan * r4;
  return s;
}

double SGNODM(std::int32_t i) {
  double w = 0.0;
  std::int32_t section = 0, cursor = 0, number = 0, neighbour = 0;
  LoopGuard guard("SGNODM");
  while (true) {
    guard.tick();
    SFUNPK(0, i, gar_thermalnodestatuses.vec(), gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), section, cursor, number,
           neighbour);
    if (cursor == 0 || section != 1) break;
    if (gar_massflowlinkstatuses(number)[0] == 'A') w += 0.5 * std::fabs(gar_massflowlinkflowrates(number));
  }
  return w + 0.5 * std::fabs(gar_fluidnodemassflowsources(i));
}

}  // namespace tna
