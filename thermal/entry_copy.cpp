#include "thermal/entry_copy.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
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

// Two doubles operated on lane by lane (each lane's result is that of the
// scalar operations, bit for bit).
using Pair = double __attribute__((vector_size(16)));

// The linearised radiative conductance STEFAN GR (Ti'^2 + Tj'^2)(Ti' + Tj')
// of one entry (ti_sq = Ti'^2), and of two entries at a time.
template <class T>
inline T linearised_radiative(double stefan, T gr, double ti_abs, double ti_sq, T tj_abs) {
  return stefan * gr * (ti_sq + tj_abs * tj_abs) * (ti_abs + tj_abs);
}

}  // namespace

template <class StoreView>
typename BasicEntryCopy<StoreView>::Shape BasicEntryCopy<StoreView>::shape_now() {
  Shape s;
  s.generation = conductor_store_generation();
  s.nodes = StoreView().nodes();
  s.nt = FLAGS.NumThermalNodes;
  s.nl = FLAGS.NumLinearConds;
  s.nr = FLAGS.NumRadiativeConds;
  s.nf = FLAGS.NumFluidicConds;
  return s;
}

template <class StoreView>
bool BasicEntryCopy<StoreView>::build() {
  const Shape now = shape_now();
  if (now == shape_) return false;
  shape_ = now;
  nt_ = FLAGS.NumThermalNodes;
  const StoreView store;
  nodes_ = store.nodes();
  // Room for every entry of the store: those that carry no heat (a node's
  // conductor to itself, the fluidic entries of the sending end) are never
  // written, so their room is never touched either.
  std::size_t room = 0;
  for (std::int64_t i = 1; i <= nodes_; ++i)
    for (const PcsSection section : kStoreSection) room += static_cast<std::size_t>(store.section(i, section).size());
  room_ = room;
  neighbour_.take(room);
  value_.take(room);
  conductor_.take(room);
  // Every run empty until the first fold.
  std::int64_t* start = start_.take(3 * static_cast<std::size_t>(nodes_) + 1);
  std::fill(start, start + 3 * nodes_ + 1, std::int64_t{0});
  auto snapshot = [](KeptArray<double>& taken, const GarReal& values) {
    const auto n = static_cast<std::size_t>(values.size());
    double* to = taken.take(n);
    if (n > 0) std::memcpy(to, values.data(), sizeof(double) * n);
  };
  snapshot(lin_taken_, gar_linearconds);
  snapshot(rad_taken_, gar_radiativeconds);
  folded_ = false;
  map_ = Map::kNone;
  folds_ = 0;
  return true;
}

template <class StoreView>
bool BasicEntryCopy<StoreView>::masks_changed(const Vec<std::int32_t> (&masks)[4]) {
  // The words a fold reads: the conductors of each kind and the thermal nodes.
  const std::int64_t counts[4] = {shape_.nl, shape_.nr, shape_.nf, shape_.nt};
  auto count_of = [&](int m) {
    return static_cast<std::size_t>(std::max<std::int64_t>(std::min(counts[m], masks[m].size()), 0));
  };
  // Bits 64 w to 64 w + 63 of mask m over its first n words.
  auto bits_of = [&](int m, std::size_t w, std::size_t n) {
    const std::int32_t* word = masks[m].data();
    std::uint64_t bits = 0;
    for (std::size_t k = 64 * w, last = std::min(n, 64 * w + 64); k < last; ++k)
      bits |= static_cast<std::uint64_t>(word[k] != 0) << (k - 64 * w);
    return bits;
  };
  bool changed = !folded_;
  for (int m = 0; m < 4 && !changed; ++m) {
    const std::size_t n = count_of(m);
    changed = n != folded_count_[m];
    for (std::size_t w = 0; w < folded_words_[m] && !changed; ++w) changed = bits_of(m, w, n) != folded_bits_[m][w];
  }
  if (!changed) return false;
  for (int m = 0; m < 4; ++m) {
    const std::size_t n = count_of(m), words = (n + 63) / 64;
    std::uint64_t* kept = folded_bits_[m].take(words);
    for (std::size_t w = 0; w < words; ++w) kept[w] = bits_of(m, w, n);
    folded_count_[m] = n;
    folded_words_[m] = words;
  }
  folded_ = true;
  return true;
}

template <class StoreView>
template <class On, class Visit>
void BasicEntryCopy<StoreView>::walk(On on, Visit visit) {
  const StoreView store;
  std::int64_t* start = start_.data();
  std::size_t at = 0;
  for (std::int64_t i = 1; i <= nodes_; ++i) {
    const std::int32_t self = store.internal_index(i);
    for (int s = 0; s < 3; ++s) {
      start[3 * static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(s)] = static_cast<std::int64_t>(at);
      for (const PcsEntry e : store.section(i, kStoreSection[s])) {
        if (!carries_heat(e, self, kStoreSection[s])) continue;
        const std::int32_t j0 = e.neighbour - 1;
        const bool neighbour_on = j0 >= nt_ || on(3, j0 + 1);
        if (!neighbour_on || !on(s, e.conductor)) continue;
        // Only a store rewritten with more entries while a solution runs
        // could pass the room it was sized for.
        if (at >= room_) stop_run("store copy: the conductor store outgrew its copy during a solution");
        visit(at, s, e);
        ++at;
      }
    }
  }
  start[3 * static_cast<std::size_t>(nodes_)] = static_cast<std::int64_t>(at);
}

template <class StoreView>
void BasicEntryCopy<StoreView>::fold(Vec<std::int32_t> linear_mask, Vec<std::int32_t> radiative_mask,
                                     Vec<std::int32_t> fluidic_mask, Vec<std::int32_t> db_mask) {
  if (!masks_changed({linear_mask, radiative_mask, fluidic_mask, db_mask})) return;
  ++folds_;
  const Vec<std::int32_t> masks[4] = {linear_mask, radiative_mask, fluidic_mask, db_mask};
  const double* taken[2] = {lin_taken_.data(), rad_taken_.data()};
  std::int32_t* neighbour = neighbour_.data();
  double* value = value_.data();
  std::int32_t* conductor = conductor_.data();
  walk([&](int m, std::int64_t k) { return masks[m](k) != 0; },
       [&](std::size_t at, int s, const PcsEntry& e) {
         neighbour[at] = e.neighbour - 1;
         if (s == kFluidic)
           conductor[at] = e.conductor;
         else
           value[at] = taken[s][e.conductor - 1];
       });
  map_ = Map::kNone;
}

template <class StoreView>
void BasicEntryCopy<StoreView>::map_entries() {
  map_ = Map::kMapped;
  const std::size_t conductors[2] = {lin_taken_.size(), rad_taken_.size()};
  std::int32_t* slots[2];
  for (int s = kLinear; s <= kRadiative; ++s) {
    slots[s] = entries_of_[s].take(2 * conductors[s]);
    std::fill(slots[s], slots[s] + 2 * conductors[s], -1);
  }
  walk([this](int m, std::int64_t k) { return folded_on(m, k); },
       [&](std::size_t at, int s, const PcsEntry& e) {
         if (s == kFluidic) return;
         std::int32_t* pair = slots[s] + 2 * static_cast<std::size_t>(e.conductor - 1);
         if (pair[0] < 0)
           pair[0] = static_cast<std::int32_t>(at);
         else if (pair[1] < 0)
           pair[1] = static_cast<std::int32_t>(at);
         else
           map_ = Map::kUnmappable;  // more than two entries: values are taken for every entry
       });
}

template <class StoreView>
void BasicEntryCopy<StoreView>::gather_values() {
  if (!folded_) return;  // no entries yet
  const double* taken[2] = {lin_taken_.data(), rad_taken_.data()};
  double* value = value_.data();
  walk([this](int m, std::int64_t k) { return folded_on(m, k); },
       [&](std::size_t at, int s, const PcsEntry& e) {
         if (s != kFluidic) value[at] = taken[s][e.conductor - 1];
       });
}

template <class StoreView>
void BasicEntryCopy<StoreView>::refresh_values() {
  // One comparison per block of conductors; in a block that differs, every
  // conductor whose value differs (bit for bit) is taken again, into the
  // snapshot and into its entries.
  constexpr std::size_t kBlock = 512;
  bool regather = false;
  const double* now[2] = {gar_linearconds.data(), gar_radiativeconds.data()};
  KeptArray<double>* taken[2] = {&lin_taken_, &rad_taken_};
  for (int s = kLinear; s <= kRadiative; ++s) {
    const std::size_t n = taken[s]->size();
    double* t = taken[s]->data();
    const double* v = now[s];
    for (std::size_t b = 0; b < n; b += kBlock) {
      const std::size_t m = std::min(kBlock, n - b);
      if (std::memcmp(t + b, v + b, sizeof(double) * m) == 0) continue;
      for (std::size_t k = b; k < b + m; ++k) {
        if (std::bit_cast<std::uint64_t>(t[k]) == std::bit_cast<std::uint64_t>(v[k])) continue;
        t[k] = v[k];
        if (folded_ && map_ == Map::kNone) map_entries();
        if (!folded_ || map_ == Map::kUnmappable) {
          regather = true;
          continue;
        }
        const std::int32_t* slot = entries_of_[s].data();
        for (int j = 0; j < 2; ++j)
          if (slot[2 * k + static_cast<std::size_t>(j)] >= 0)
            value_[static_cast<std::size_t>(slot[2 * k + static_cast<std::size_t>(j)])] = v[k];
      }
    }
  }
  if (regather) gather_values();
}

template <class StoreView>
double BasicEntryCopy<StoreView>::conductance_sum(std::int32_t i, const double* temps, const double* tf, double stefan,
                                                  double tabs) const {
  const std::int64_t* at = &start_[3 * static_cast<std::size_t>(i - 1)];
  const std::int32_t* nb = neighbour_.data();
  const double* g = value_.data();
  double sum = 0.0;
  for (std::int64_t e = at[kLinear]; e < at[kRadiative]; ++e) sum += g[e];
  const double ti_abs = StoreView::own_temperatures(temps, tf)[i - 1] + tabs;
  const double ti_sq = ti_abs * ti_abs;
  std::int64_t r = at[kRadiative];
  const std::int64_t radiative_end = at[kFluidic];
  for (; r + 1 < radiative_end; r += 2) {  // two at a time, added in entry order
    const Pair tj_abs = Pair{temperature(nb[r], temps, tf), temperature(nb[r + 1], temps, tf)} + tabs;
    const Pair h = linearised_radiative(stefan, Pair{g[r], g[r + 1]}, ti_abs, ti_sq, tj_abs);
    sum += h[0];
    sum += h[1];
  }
  for (; r < radiative_end; ++r)
    sum += linearised_radiative(stefan, g[r], ti_abs, ti_sq, temperature(nb[r], temps, tf) + tabs);
  const double* gf = gar_fluidicconds.data();
  const std::int32_t* k = conductor_.data();
  for (std::int64_t e = at[kFluidic]; e < at[kFluidic + 1]; ++e) sum += gf[k[e] - 1];
  return sum;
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
  const double ti_sq = ti_abs * ti_abs;
  std::int64_t r = at[kRadiative];
  const std::int64_t radiative_end = at[kFluidic];
  // Two entries' conductances at a time, each lane with the operations of one
  // entry; they enter the sums one after the other, in entry order.
  for (; r + 1 < radiative_end; r += 2) {
    const double tj0 = temperature(nb[r], temps, tf), tj1 = temperature(nb[r + 1], temps, tf);
    const Pair h = linearised_radiative(stefan, Pair{g[r], g[r + 1]}, ti_abs, ti_sq, Pair{tj0, tj1} + tabs);
    g_sum += h[0];
    gt_sum += h[0] * tj0;
    g_sum += h[1];
    gt_sum += h[1] * tj1;
  }
  for (; r < radiative_end; ++r) {
    const double tj = temperature(nb[r], temps, tf);
    const double h = linearised_radiative(stefan, g[r], ti_abs, ti_sq, tj + tabs);
    g_sum += h;
    gt_sum += h * tj;
  }
  for (std::int64_t e = at[kLinear]; e < at[kRadiative]; ++e) {
    g_sum += g[e];
    gt_sum += g[e] * temperature(nb[e], temps, tf);
  }
  const double* gf = gar_fluidicconds.data();
  const std::int32_t* k = conductor_.data();
  for (std::int64_t e = at[kFluidic]; e < at[kFluidic + 1]; ++e) {
    const double gfe = gf[k[e] - 1];
    g_sum += gfe;
    gt_sum += gfe * temperature(nb[e], temps, tf);
  }
  sum_g = g_sum;
  sum_gt = gt_sum;
}

template class BasicEntryCopy<ThermalStoreView>;
template class BasicEntryCopy<FluidConductorView>;

Kept<ThermalStoreKeep>& kept_thermal_store() {
  static Kept<ThermalStoreKeep> keep;
  return keep;
}

void S5CSGM(const EntryCopy& entries) {
  GLOR.CSGMIN = SRLMAX();
  const std::int32_t nt = FLAGS.NumThermalNodes;
  const double stefan = GLOR.STEFAN, tabs = GLOR.TABS;
  const double* temps = gar_thermalnodetemps.data();
  const double* tf = gar_fluidnodetemps.data();
  const double* cap = gar_thermalnodecapacitances.data();
  LoopGuard guard("S5CSGM");
  for (std::int32_t i = 1; i <= nt; ++i) {
    guard.tick();
    if (gar_thermalnodestatuses(i)[0] != 'D') continue;
    const double c = cap[i - 1];
    if (SMINRL(c)) continue;
    const double s = entries.conductance_sum(i, temps, tf, stefan, tabs);
    if (SMINRL(s)) continue;
    const double tau = c / s;
    if (tau < GLOR.CSGMIN) {
      GLOR.CSGMIN = tau;
      GLOI.NCSGMN = i;
    }
  }
}

}  // namespace tna
