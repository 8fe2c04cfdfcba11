// A solution's private copy of a conductor store: per node one contiguous run
// of the entries that take part now (conductor active and neighbour of status
// "D" or "B", or a fluid node), its linear, radiative and fluidic entries in
// that order and each section in store order, every entry with its neighbour
// (0-based internal index), conductor and, for the linear and radiative
// sections, the conductor's value. The entries that do not take part are left
// out rather than skipped, so the sums see the same terms in the same order as
// the sums over the store itself (S1GSUM, S4GSUM), without the per-entry mask
// tests and the scattered reads of the conductor arrays; a pass reads the
// runs as one sequential stream.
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
// Sized once per solution for every entry that carries heat; folded again
// from the store whenever the solution rebuilds its masks; the values taken
// again only when the model changed a linear or radiative conductor value
// (a sequential byte comparison with a snapshot instead of a gather).
// Fluidic values are read from their array in every sum: fluid solutions
// change them freely.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/global_arrays.hpp"
#include "runtime/array.hpp"
#include "store/pcs_fluid_view.hpp"
#include "store/pcs_view.hpp"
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

  // Sizes the runs for the store's nodes (nothing taking part yet) and takes
  // the snapshot of the conductor values.
  void build();

  // Keeps the entries that take part under the masks (1 true) of SLOGST2,
  // with the values last taken.
  void fold(Vec<std::int32_t> linear_mask, Vec<std::int32_t> radiative_mask, Vec<std::int32_t> fluidic_mask,
            Vec<std::int32_t> db_mask);

  // Takes the linear and radiative values again if any changed since the
  // last time they were taken.
  void refresh_values();

  // The entries of node i (1-based) in a section: [begin, end) into
  // neighbour(), conductor() and value().
  std::int64_t begin(std::int32_t i, Section s) const { return start_[3 * static_cast<std::size_t>(i - 1) + s]; }
  std::int64_t end(std::int32_t i, Section s) const { return start_[3 * static_cast<std::size_t>(i - 1) + s + 1]; }
  const std::int32_t* neighbour() const { return neighbour_.data(); }
  const std::int32_t* conductor() const { return conductor_.data(); }
  const double* value() const { return value_.data(); }  // not set for fluidic entries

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
    for (std::int64_t e = at[kFluidic]; e < at[kFluidic + 1]; ++e) {
      const double gfe = gf[conductor_[static_cast<std::size_t>(e)] - 1];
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
  void gather_values();

  std::int32_t nt_ = 0;              // thermal nodes: neighbours below it are thermal
  std::int64_t nodes_ = 0;           // the store's nodes
  std::vector<std::int64_t> start_;  // 3 nodes + 1 offsets: node k's section s starts at start_[3 k + s]
  std::vector<std::int32_t> neighbour_, conductor_;
  std::vector<double> value_;
  // The linear and radiative conductor values the entries' values were last taken from.
  std::vector<double> lin_taken_, rad_taken_;
};

extern template class BasicEntryCopy<ThermalStoreView>;
extern template class BasicEntryCopy<FluidConductorView>;

using EntryCopy = BasicEntryCopy<ThermalStoreView>;
using FluidEntryCopy = BasicEntryCopy<FluidConductorView>;

}  // namespace tna
