// A solution's private copy of a conductor store: per node one contiguous run
// of the entries that take part now (conductor active and neighbour of status
// "D" or "B", or a fluid node), its linear, radiative and fluidic entries in
// that order and each section in store order, every entry with its neighbour
// (0-based internal index) and, for the linear and radiative sections, the
// conductor's value, for the fluidic section the conductor's number: 12 bytes
// an entry, what a pass reads. The entries that do not take part are left
// out rather than skipped, so the sums see the same terms in the same order as
// the sums over the store itself (S1GSUM, S4GSUM, SDGSUM), without the
// per-entry mask tests and the scattered reads of the conductor arrays; a pass
// reads the runs as one sequential stream.
//
// The store is a view (StoreView): EntryCopy copies the compact thermal store
// (nodes are the thermal nodes), FluidEntryCopy the fluid store's conductor
// sections (nodes are the fluid nodes, summed over their thermal
// neighbours). A view gives nodes(), internal_index(node), section(node,
// PcsSection) as a contiguous run, and own_temperatures(thermal, fluid): the
// array that holds its nodes' own temperatures. The sums take both
// temperature arrays as arguments, so that a solution can sum against working
// copies.
//
// A copy lives across solution calls (kept_thermal_store() below): build()
// sizes it only when the stores may have been written since (the conductor
// store generation) or the counts changed, and never clears what fold()
// writes before it is read; fold() folds again only when its masks differ
// from those of the last fold (kept as one bit per conductor and node); the
// values are taken again only when the model changed a linear or radiative
// conductor value (a sequential byte comparison with a snapshot instead of a
// gather), and only into the entries of the conductors that changed (found
// by walking the store again under the kept masks). Fluidic values are read
// from their array in every sum: fluid solutions change them freely.
//
// Use: build(); fold(masks) whenever the masks may have changed;
// refresh_values() after the model's blocks ran; then the sums.
#pragma once

#include <cstdint>

#include "frame/global_arrays.hpp"
#include "runtime/array.hpp"
#include "store/pcs_fluid_view.hpp"
#include "store/pcs_view.hpp"
#include "thermal/kept_state.hpp"
#include "thermal/method_sums.hpp"

namespace tna {

// The compact thermal store as EntryCopy reads it.
struct ThermalStoreView : CompactStoreView {
  std::int32_t internal_index(std::int64_t i) const { return static_cast<std::int32_t>(i); }
  static const double* own_temperatures(const double* thermal, const double*) { return thermal; }
};

// The fluid store's conductor sections as FluidEntryCopy reads them.
struct FluidConductorView : FluidStoreView {
  static const double* own_temperatures(const double*, const double* fluid) { return fluid; }
};

template <class StoreView>
class BasicEntryCopy {
 public:
  enum Section : int { kLinear = 0, kRadiative = 1, kFluidic = 2 };

  // Fits the copy to the store: when the store may have changed since the
  // last build (or there was none), sizes the runs for the store's nodes
  // (nothing taking part until the next fold) and takes the snapshot of the
  // conductor values; otherwise keeps everything. True when it sized anew.
  bool build();

  // Keeps the entries that take part under the masks (1 true) of SLOGST2,
  // with the values last taken; nothing to do when the masks are those of the
  // last fold since the copy was sized.
  void fold(Vec<std::int32_t> linear_mask, Vec<std::int32_t> radiative_mask, Vec<std::int32_t> fluidic_mask,
            Vec<std::int32_t> db_mask);
  // The folds made since the copy was sized (a user of the copy that shares
  // it can tell whether someone folded it since it last did).
  std::uint64_t fold_count() const { return folds_; }

  // Takes the linear and radiative values again if any changed since the
  // last time they were taken.
  void refresh_values();

  // The entries of node i (1-based) in a section: [begin, end) into
  // neighbour(), value() (linear and radiative entries) and conductor()
  // (fluidic entries).
  std::int64_t begin(std::int32_t i, Section s) const { return start_[3 * static_cast<std::size_t>(i - 1) + s]; }
  std::int64_t end(std::int32_t i, Section s) const { return start_[3 * static_cast<std::size_t>(i - 1) + s + 1]; }
  const std::int32_t* neighbour() const { return neighbour_.data(); }
  const std::int32_t* conductor() const { return conductor_.data(); }  // set for fluidic entries only
  const double* value() const { return value_.data(); }                // not set for fluidic entries

  // The absolute-temperature sums of node i (1-based) over the entries taking
  // part: A = sum GL + GF, B = sum G (Tj + tabs), R = stefan sum GR,
  // R4 = stefan sum GR fourth(j) with fourth(j0) the neighbour's (Tj + tabs)^4.
  // `temps` holds the thermal nodes' temperatures, `tf` the fluid nodes' (0-based).
  template <class FourthOf>
  AbsSums4 abs_sums(std::int32_t i, const double* temps, const double* tf, double stefan, double tabs,
                    FourthOf fourth_of) const {
    AbsSums4 s;
    const std::int64_t* at = &start_[3 * static_cast<std::size_t>(i - 1)];
    const std::int32_t* nb = neighbour_.data();
    const double* g = value_.data();
    for (std::int64_t e = at[kLinear]; e < at[kRadiative]; ++e) {
      s.a += g[e];
      s.b += g[e] * (temperature(nb[e], temps, tf) + tabs);
    }
    for (std::int64_t e = at[kRadiative]; e < at[kFluidic]; ++e) {
      s.r += g[e];
      s.r4 += g[e] * fourth_of(nb[e]);
    }
    s.r = stefan * s.r;
    s.r4 = stefan * s.r4;
    const double* gf = gar_fluidicconds.data();
    const std::int32_t* k = conductor_.data();
    for (std::int64_t e = at[kFluidic]; e < at[kFluidic + 1]; ++e) {
      const double gfe = gf[k[e] - 1];
      s.a += gfe;
      s.b += gfe * (temperature(nb[e], temps, tf) + tabs);
    }
    return s;
  }

  // The same with each neighbour's fourth power formed from the temperatures as they are.
  AbsSums4 abs_sums(std::int32_t i, const double* temps, const double* tf, double stefan, double tabs) const {
    return abs_sums(i, temps, tf, stefan, tabs, [&](std::int32_t j0) {
      const double t = temperature(j0, temps, tf) + tabs;
      const double sq = t * t;
      return sq * sq;
    });
  }

  // SDGSUM over the entries taking part: the sum of the linear conductances,
  // the linearised radiative ones STEFAN GR (Ti'^2 + Tj'^2)(Ti' + Tj') and
  // the fluidic ones, in that order.
  double conductance_sum(std::int32_t i, const double* temps, const double* tf, double stefan, double tabs) const;

  // S4GSUM over the entries taking part: sum_g = sum of the linearised
  // conductances (radiative ones STEFAN GR (Ti'^2 + Tj'^2)(Ti' + Tj')),
  // sum_gt = sum of each times Tj (relative temperatures).
  void linearised_sums(std::int32_t i, const double* temps, const double* tf, double stefan, double tabs, double& sum_g,
                       double& sum_gt) const;

  // A neighbour's temperature: thermal nodes from `temps`, fluid nodes from `fluid`.
  double temperature(std::int32_t j0, const double* temps, const double* fluid) const {
    return j0 < nt_ ? temps[j0] : fluid[j0 - nt_];
  }

 private:
  // What the copy was sized for.
  struct Shape {
    std::uint64_t generation = 0;
    std::int64_t nodes = -1;
    std::int32_t nt = -1, nl = -1, nr = -1, nf = -1;
    bool operator==(const Shape&) const = default;
  };
  static Shape shape_now();
  // Visits the entries that take part in copy order, setting the runs' starts:
  // visit(at, section, store entry). `on(m, k)` is whether word k (1-based) of
  // mask m (linear, radiative, fluidic, node) is on.
  template <class On, class Visit>
  void walk(On on, Visit visit);
  // True when bit k (1-based) of mask m of the last fold is on.
  bool folded_on(int m, std::int64_t k) const {
    const auto b = static_cast<std::size_t>(k - 1);
    return b < folded_words_[m] * 64 && ((folded_bits_[m][b / 64] >> (b % 64)) & 1U) != 0;
  }
  // The values of the entries taken again from the snapshot.
  void gather_values();
  // The entries of every linear and radiative conductor, for refresh_values().
  void map_entries();
  // True (and the masks kept) when they differ from those of the last fold.
  bool masks_changed(const Vec<std::int32_t> (&masks)[4]);

  Shape shape_;
  std::int32_t nt_ = 0;                // thermal nodes: neighbours below it are thermal
  std::int64_t nodes_ = 0;             // the store's nodes
  std::size_t room_ = 0;               // the store's entries when the copy was sized
  KeptArray<std::int64_t> start_;      // 3 nodes + 1 offsets: node k's section s starts at start_[3 k + s]
  KeptArray<std::int32_t> neighbour_;  // room for every entry of the store
  KeptArray<double> value_;
  KeptArray<std::int32_t> conductor_;  // the same room, written (so touched) at fluidic entries only
  // The linear and radiative conductor values the entries' values were last taken from.
  KeptArray<double> lin_taken_, rad_taken_;
  // Per linear and radiative conductor k, its (at most two) entries taking
  // part at 2k and 2k + 1, -1 where there is none. Made when a value first
  // changes after a fold (most models never change one, and a first call
  // should not pay for it); kUnmappable when a conductor has more entries
  // (its values are then taken for every entry).
  KeptArray<std::int32_t> entries_of_[2];
  enum class Map { kNone, kMapped, kUnmappable } map_ = Map::kNone;
  // The masks of the last fold (linear, radiative, fluidic, node), a bit for
  // each word that was not 0, over folded_count_ words (folded_words_ 64-bit
  // words); none yet when folded_ is false.
  KeptArray<std::uint64_t> folded_bits_[4];
  std::size_t folded_count_[4] = {};
  std::size_t folded_words_[4] = {};
  bool folded_ = false;
  std::uint64_t folds_ = 0;
};

extern template class BasicEntryCopy<ThermalStoreView>;
extern template class BasicEntryCopy<FluidConductorView>;

using EntryCopy = BasicEntryCopy<ThermalStoreView>;
using FluidEntryCopy = BasicEntryCopy<FluidConductorView>;

// The copy of the compact thermal store the thermal solutions keep between
// their calls, with the masks S5CSGM folds it under. A core leases it for its
// call (KeptLease); S5CSGM uses it when no core holds it.
struct ThermalStoreKeep {
  EntryCopy entries;
  KeptArray<std::int32_t> node_d, fluidic, linear, radiative, db;
};
Kept<ThermalStoreKeep>& kept_thermal_store();

// S5CSGM over a copy folded under the activity letters and the statuses as
// they are now (neighbours not of status "X" or "C"), its values refreshed:
// CSGMIN := 1.0E38, then the smallest C / sum over the nodes of status "D"
// with |C| and |sum| not below 1.0E-37; NCSGMN its node.
void S5CSGM(const EntryCopy& entries);

}  // namespace tna
