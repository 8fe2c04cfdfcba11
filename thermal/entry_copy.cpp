#include "thermal/entry_copy.hpp"

#include <cstring>

#include "frame/flags.hpp"
#include "store/pcs_view.hpp"

namespace tna {

namespace {

constexpr PcsSection kStoreSection[3] = {kSectionLinear, kSectionRadiative, kSectionFluidic};

// Whether a store entry carries heat into its node (internal index self) at all.
inline bool carries_heat(const PcsEntry& e, std::int32_t self, PcsSection section) {
  if (e.neighbour == self) return false;  // a conductor from a node to itself carries no heat
  if (section == kSectionFluidic && e.conductor <= 0) return false;  // carries no heat into this node
  return true;
}

}  // namespace

template <class StoreView>
void BasicEntryCopy<StoreView>::build() {
  nt_ = FLAGS.NumThermalNodes;
  const StoreView store;
  nodes_ = store.nodes();
  std::size_t count = 0;
  for (std::int64_t i = 1; i <= nodes_; ++i)
    for (const PcsSection section : kStoreSection)
      for (const PcsEntry e : store.section(i, section))
        count += carries_heat(e, store.internal_index(i), section) ? 1 : 0;
  start_.assign(3 * static_cast<std::size_t>(nodes_) + 1, 0);
  neighbour_.assign(count, 0);
  conductor_.assign(count, 0);
  value_.assign(count, 0.0);
  lin_taken_.assign(gar_linearconds.begin(), gar_linearconds.end());
  rad_taken_.assign(gar_radiativeconds.begin(), gar_radiativeconds.end());
}

template <class StoreView>
void BasicEntryCopy<StoreView>::fold(Vec<std::int32_t> linear_mask, Vec<std::int32_t> radiative_mask,
                                     Vec<std::int32_t> fluidic_mask, Vec<std::int32_t> db_mask) {
  const StoreView store;
  const Vec<std::int32_t> masks[3] = {linear_mask, radiative_mask, fluidic_mask};
  std::size_t at = 0;
  for (std::int64_t i = 1; i <= nodes_; ++i) {
    const std::int32_t self = store.internal_index(i);
    for (int s = 0; s < 3; ++s) {
      start_[3 * static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(s)] = static_cast<std::int64_t>(at);
      for (const PcsEntry e : store.section(i, kStoreSection[s])) {
        if (!carries_heat(e, self, kStoreSection[s])) continue;
        const std::int32_t j0 = e.neighbour - 1;
        const bool neighbour_on = j0 >= nt_ || db_mask(j0 + 1) != 0;
        if (!neighbour_on || masks[s](e.conductor) == 0) continue;
        neighbour_[at] = j0;
        conductor_[at] = e.conductor;
        ++at;
      }
    }
  }
  start_[3 * static_cast<std::size_t>(nodes_)] = static_cast<std::int64_t>(at);
  gather_values();
}

template <class StoreView>
void BasicEntryCopy<StoreView>::gather_values() {
  const double* taken[2] = {lin_taken_.data(), rad_taken_.data()};
  for (std::int32_t i = 1; i <= nodes_; ++i) {
    for (int s = kLinear; s <= kRadiative; ++s) {
      const double* g = taken[s];
      for (std::int64_t e = begin(i, static_cast<Section>(s)), last = end(i, static_cast<Section>(s)); e < last; ++e) {
        const auto u = static_cast<std::size_t>(e);
        value_[u] = g[conductor_[u] - 1];
      }
    }
  }
}

template <class StoreView>
void BasicEntryCopy<StoreView>::refresh_values() {
  auto changed = [](std::vector<double>& taken, const double* now) {
    if (taken.empty() || std::memcmp(taken.data(), now, sizeof(double) * taken.size()) == 0) return false;
    std::memcpy(taken.data(), now, sizeof(double) * taken.size());
    return true;
  };
  const bool lin = changed(lin_taken_, gar_linearconds.data());
  const bool rad = changed(rad_taken_, gar_radiativeconds.data());
  if (lin || rad) gather_values();
}

template <class StoreView>
void BasicEntryCopy<StoreView>::linearised_sums(std::int32_t i, const double* temps, const double* tf, double stefan,
                                                double tabs, double& sum_g, double& sum_gt) const {
  const std::int64_t* at = &start_[3 * static_cast<std::size_t>(i - 1)];
  const std::int32_t* nb = neighbour_.data();
  const double* g = value_.data();
  // Local sums: the results may live where the compiler must assume the
  // temperatures do, which would store them on every entry.
  double g_sum = 0.0, gt_sum = 0.0;
  const double ti_abs = StoreView::own_temperatures(temps, tf)[i - 1] + tabs;
  for (std::int64_t e = at[kRadiative]; e < at[kFluidic]; ++e) {
    const double tj = temperature(nb[e], temps, tf);
    const double tj_abs = tj + tabs;
    const double h = stefan * g[e] * (ti_abs * ti_abs + tj_abs * tj_abs) * (ti_abs + tj_abs);
    g_sum += h;
    gt_sum += h * tj;
  }
  for (std::int64_t e = at[kLinear]; e < at[kRadiative]; ++e) {
    g_sum += g[e];
    gt_sum += g[e] * temperature(nb[e], temps, tf);
  }
  const double* gf = gar_fluidicconds.data();
  for (std::int64_t e = at[kFluidic]; e < at[kFluidic + 1]; ++e) {
    const double gfe = gf[conductor_[static_cast<std::size_t>(e)] - 1];
    g_sum += gfe;
    gt_sum += gfe * temperature(nb[e], temps, tf);
  }
  sum_g = g_sum;
  sum_gt = gt_sum;
}

template class BasicEntryCopy<ThermalStoreView>;
template class BasicEntryCopy<FluidConductorView>;

}  // namespace tna
