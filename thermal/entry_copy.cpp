#include "thermal/entry_copy.hpp"

#include <cstring>

#include "frame/flags.hpp"
#include "store/pcs_view.hpp"

namespace tna {

namespace {

// Whether a store entry carries heat into its node at all.
inline bool carries_heat(const PcsEntry& e, std::int32_t i, PcsSection section) {
  if (e.neighbour == i) return false;  // a conductor from a node to itself carries no heat
  if (section == kSectionFluidic && e.conductor <= 0) return false;  // carries no heat into this node
  return true;
}

void gather_values(EntryRuns& runs, const std::vector<double>& conductors) {
  const double* g = conductors.data();
  for (std::int64_t e = 0; e < runs.size; ++e) {
    const auto u = static_cast<std::size_t>(e);
    runs.value[u] = g[runs.conductor[u] - 1];
  }
}

}  // namespace

void EntryCopy::build() {
  nt_ = FLAGS.NumThermalNodes;
  const CompactStoreView store;
  EntryRuns* runs[3] = {&lin_, &rad_, &flu_};
  const PcsSection sections[3] = {kSectionLinear, kSectionRadiative, kSectionFluidic};
  for (int k = 0; k < 3; ++k) {
    std::size_t count = 0;
    for (std::int32_t i = 1; i <= nt_; ++i)
      for (const PcsEntry e : store.section(i, sections[k])) count += carries_heat(e, i, sections[k]) ? 1 : 0;
    runs[k]->start.assign(static_cast<std::size_t>(nt_) + 1, 0);
    runs[k]->neighbour.assign(count, 0);
    runs[k]->conductor.assign(count, 0);
    if (sections[k] != kSectionFluidic) runs[k]->value.assign(count, 0.0);
    runs[k]->size = 0;
  }
  lin_taken_.assign(gar_linearconds.begin(), gar_linearconds.end());
  rad_taken_.assign(gar_radiativeconds.begin(), gar_radiativeconds.end());
}

void EntryCopy::fold(Vec<std::int32_t> linear_mask, Vec<std::int32_t> radiative_mask, Vec<std::int32_t> fluidic_mask,
                     Vec<std::int32_t> db_mask) {
  const CompactStoreView store;
  auto fold_section = [&](EntryRuns& runs, PcsSection section, Vec<std::int32_t> conductor_mask) {
    std::size_t at = 0;
    for (std::int32_t i = 1; i <= nt_; ++i) {
      runs.start[static_cast<std::size_t>(i - 1)] = static_cast<std::int64_t>(at);
      for (const PcsEntry e : store.section(i, section)) {
        if (!carries_heat(e, i, section)) continue;
        const std::int32_t j0 = e.neighbour - 1;
        const bool neighbour_on = j0 >= nt_ || db_mask(j0 + 1) != 0;
        if (!neighbour_on || conductor_mask(e.conductor) == 0) continue;
        runs.neighbour[at] = j0;
        runs.conductor[at] = e.conductor;
        ++at;
      }
    }
    runs.start[static_cast<std::size_t>(nt_)] = static_cast<std::int64_t>(at);
    runs.size = static_cast<std::int64_t>(at);
  };
  fold_section(lin_, kSectionLinear, linear_mask);
  fold_section(rad_, kSectionRadiative, radiative_mask);
  fold_section(flu_, kSectionFluidic, fluidic_mask);
  gather_values(lin_, lin_taken_);
  gather_values(rad_, rad_taken_);
}

void EntryCopy::refresh_values() {
  auto refresh = [](EntryRuns& runs, std::vector<double>& taken, const double* now) {
    if (taken.empty() || std::memcmp(taken.data(), now, sizeof(double) * taken.size()) == 0) return;
    std::memcpy(taken.data(), now, sizeof(double) * taken.size());
    gather_values(runs, taken);
  };
  refresh(lin_, lin_taken_, gar_linearconds.data());
  refresh(rad_, rad_taken_, gar_radiativeconds.data());
}

void EntryCopy::linearised_sums(std::int32_t i, const double* temps, double stefan, double tabs, double& sum_g,
                                double& sum_gt) const {
  const auto k = static_cast<std::size_t>(i - 1);
  const double* tf = gar_fluidnodetemps.data();
  // Local sums: the results may live where the compiler must assume the
  // temperatures do, which would store them on every entry.
  double g_sum = 0.0, gt_sum = 0.0;
  const double ti_abs = temps[k] + tabs;
  for (std::int64_t e = rad_.start[k], end = rad_.start[k + 1]; e < end; ++e) {
    const auto u = static_cast<std::size_t>(e);
    const double tj = temperature(rad_.neighbour[u], temps, tf);
    const double tj_abs = tj + tabs;
    const double h = stefan * rad_.value[u] * (ti_abs * ti_abs + tj_abs * tj_abs) * (ti_abs + tj_abs);
    g_sum += h;
    gt_sum += h * tj;
  }
  for (std::int64_t e = lin_.start[k], end = lin_.start[k + 1]; e < end; ++e) {
    const auto u = static_cast<std::size_t>(e);
    const double g = lin_.value[u];
    g_sum += g;
    gt_sum += g * temperature(lin_.neighbour[u], temps, tf);
  }
  const double* gf = gar_fluidicconds.data();
  for (std::int64_t e = flu_.start[k], end = flu_.start[k + 1]; e < end; ++e) {
    const auto u = static_cast<std::size_t>(e);
    const double g = gf[flu_.conductor[u] - 1];
    g_sum += g;
    gt_sum += g * temperature(flu_.neighbour[u], temps, tf);
  }
  sum_g = g_sum;
  sum_gt = gt_sum;
}

}  // namespace tna
