// A solution's private copy of the compact store: per node and section a
// contiguous run of the entries that take part now (conductor active and
// neighbour of status "D" or "B", or a fluid node), in store order, each with
// its neighbour (0-based internal index), conductor and, for the linear and
// radiative sections, the conductor's value. The entries that do not take
// part are left out rather than skipped, so the sums see the same terms in
// the same order as the sums over the store itself (S1GSUM, S4GSUM), without
// the per-entry mask tests and the scattered reads of the conductor arrays.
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
#include "thermal/method_sums.hpp"

namespace tna {

struct EntryRuns {
  std::vector<std::int64_t> start;  // nt + 1 offsets
  std::vector<std::int32_t> neighbour;
  std::vector<std::int32_t> conductor;
  std::vector<double> value;  // empty for the fluidic section
  std::int64_t size = 0;      // entries in use
};

class EntryCopy {
 public:
  // Sizes the runs for the model's thermal nodes (nothing taking part yet)
  // and takes the snapshot of the conductor values.
  void build();

  // Keeps the entries that take part under the masks (1 true) of SLOGST2,
  // with the values last taken.
  void fold(Vec<std::int32_t> linear_mask, Vec<std::int32_t> radiative_mask, Vec<std::int32_t> fluidic_mask,
            Vec<std::int32_t> db_mask);

  // Takes the linear and radiative values again if any changed since the
  // last time they were taken.
  void refresh_values();

  const EntryRuns& linear() const { return lin_; }
  const EntryRuns& radiative() const { return rad_; }
  const EntryRuns& fluidic() const { return flu_; }
  std::int32_t thermal_nodes() const { return nt_; }

  // The absolute-temperature sums of node i (1-based) over the entries taking
  // part: A = sum GL + GF, B = sum G (Tj + tabs), R = stefan sum GR,
  // R4 = stefan sum GR fourth(j) with fourth(j0) the neighbour's (Tj + tabs)^4.
  // `temps` holds the thermal nodes' temperatures (0-based).
  template <class FourthOf>
  AbsSums4 abs_sums(std::int32_t i, const double* temps, double stefan, double tabs, FourthOf fourth_of) const {
    AbsSums4 s;
    const auto k = static_cast<std::size_t>(i - 1);
    const double* tf = gar_fluidnodetemps.data();
    for (std::int64_t e = rad_.start[k], end = rad_.start[k + 1]; e < end; ++e) {
      const auto u = static_cast<std::size_t>(e);
      const double g = rad_.value[u];
      s.r += g;
      s.r4 += g * fourth_of(rad_.neighbour[u]);
    }
    s.r = stefan * s.r;
    s.r4 = stefan * s.r4;
    for (std::int64_t e = lin_.start[k], end = lin_.start[k + 1]; e < end; ++e) {
      const auto u = static_cast<std::size_t>(e);
      const double g = lin_.value[u];
      s.a += g;
      s.b += g * (temperature(lin_.neighbour[u], temps, tf) + tabs);
    }
    const double* gf = gar_fluidicconds.data();
    for (std::int64_t e = flu_.start[k], end = flu_.start[k + 1]; e < end; ++e) {
      const auto u = static_cast<std::size_t>(e);
      const double g = gf[flu_.conductor[u] - 1];
      s.a += g;
      s.b += g * (temperature(flu_.neighbour[u], temps, tf) + tabs);
    }
    return s;
  }

  // The same with each neighbour's fourth power formed from `temps` as it is.
  AbsSums4 abs_sums(std::int32_t i, const double* temps, double stefan, double tabs) const {
    const double* tf = gar_fluidnodetemps.data();
    return abs_sums(i, temps, stefan, tabs, [&](std::int32_t j0) {
      const double t = temperature(j0, temps, tf) + tabs;
      const double sq = t * t;
      return sq * sq;
    });
  }

  // S4GSUM over the entries taking part: sum_g = sum of the linearised
  // conductances (radiative ones STEFAN GR (Ti'^2 + Tj'^2)(Ti' + Tj')),
  // sum_gt = sum of each times Tj (relative temperatures).
  void linearised_sums(std::int32_t i, const double* temps, double stefan, double tabs, double& sum_g,
                       double& sum_gt) const;

  // A neighbour's temperature: thermal nodes from `temps`, fluid nodes from `fluid`.
  double temperature(std::int32_t j0, const double* temps, const double* fluid) const {
    return j0 < nt_ ? temps[j0] : fluid[j0 - nt_];
  }

 private:
  std::int32_t nt_ = 0;
  EntryRuns lin_, rad_, flu_;
  // The linear and radiative conductor values the entries' values were last taken from.
  std::vector<double> lin_taken_, rad_taken_;
};

}  // namespace tna
