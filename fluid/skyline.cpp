/*
 * Solves the profile-stored system in place. FHSFCT overwrites M with its factors, FHSSUB
 * substitutes with them, and FHSKS1 runs the two in that order before scattering the solution to
 * node order; FHSKSV only picks the index table's columns for it. Element (r, c) is reached as
 * m[br + c] with br = D(r) - r - 1, every row and column number counting from 1. M is the only
 * state passed from one step to the next.
 */
#include "fluid/skyline.hpp"

#include <algorithm>
#include <cmath>

#include "frame/array_utils.hpp"

namespace tna {

namespace {

// A pivot or diagonal that cannot be divided by: below the zero threshold in
// magnitude, or not a number.
inline bool unusable_pivot(double p) { return !(std::fabs(p) >= kRealZeroSingle); }

#ifdef TNA_BOUNDS_CHECK
// D(n) is the store's length, so testing it against M's size bounds every element the routines
// reach.
void check_profile(Vec<std::int32_t> D, std::int32_t n, Vec<double> M) {
  if (n > D.size()) array_index_fault("profile rows", n, D.size());
  if (n > 0 && (D(n) < 1 || D(n) > M.size())) array_index_fault("profile store", D(n), M.size());
}
#endif

}  // namespace

// Row r first gets its lower entries L(r, j) = (a(r, j) - sum of L(r, l) U(l, j)) / U(j, j), then
// column r gets its upper entries U(j, r) from row G(r) down to the pivot. Each sum starts at
// max(F, G), the first index at which both the row and the column hold stored entries.
void FHSFCT(Vec<std::int32_t> D, Vec<std::int32_t> F, std::int32_t n, Vec<std::int32_t> G, Vec<double> M,
            std::int32_t& fail) {
#ifdef TNA_BOUNDS_CHECK
  check_profile(D, n, M);
#endif
  // Element (i, c) is m[D(i) - i - 1 + c] (0-based store); d[i - 1] = D(i).
  double* const m = M.data();
  const std::int32_t* const d = D.data();
  const std::int32_t* const f = F.data();
  const std::int32_t* const g = G.data();
  for (std::int32_t r = 1; r <= n && fail == 0; ++r) {
    // For example, D(1) = 1 gives br = -1 for row 1, so m[br + 1] = m[0] is its diagonal.
    const std::int64_t br = static_cast<std::int64_t>(d[r - 1]) - r - 1;
    const std::int32_t fr = f[r - 1];
    // Lower part of row r.
    for (std::int32_t j = fr; j < r; ++j) {
      double x = m[br + j];
      for (std::int32_t l = std::max(fr, g[j - 1]); l < j; ++l)
        x -= m[br + l] * m[static_cast<std::int64_t>(d[l - 1]) - l - 1 + j];
      // U(j, j) with j < r passed its test when row j was done; had it failed, the outer loop
      // would have stopped.
      x /= m[d[j - 1] - 1];
      m[br + j] = x;
    }
    // Upper part of column r, the pivot last.
    const std::int32_t gr = g[r - 1];
    for (std::int32_t j = gr; j <= r; ++j) {
      const std::int64_t bj = static_cast<std::int64_t>(d[j - 1]) - j - 1;
      double x = m[bj + r];
      for (std::int32_t l = std::max(f[j - 1], gr); l < j; ++l)
        x -= m[bj + l] * m[static_cast<std::int64_t>(d[l - 1]) - l - 1 + r];
      m[bj + r] = x;
    }
    if (unusable_pivot(m[d[r - 1] - 1])) fail = r;
  }
}

void FHSSUB(Vec<std::int32_t> F, Vec<std::int32_t> L, Vec<std::int32_t> D, Vec<double> M, std::int32_t n, Vec<double> x,
            std::int32_t& fail) {
#ifdef TNA_BOUNDS_CHECK
  check_profile(D, n, M);
  if (n > x.size()) array_index_fault("profile right-hand side", n, x.size());
#endif
  const double* const m = M.data();
  const std::int32_t* const d = D.data();
  const std::int32_t* const f = F.data();
  const std::int32_t* const l = L.data();
  double* const v = x.data();
  for (std::int32_t r = 1; r <= n; ++r)
    if (unusable_pivot(m[d[r - 1] - 1])) fail = r;
  // A nonzero fail, including one already set on entry, returns with x untouched.
  if (fail != 0) return;
  for (std::int32_t r = 1; r <= n; ++r) {
    const std::int64_t br = static_cast<std::int64_t>(d[r - 1]) - r - 1;
    double s = 0.0;
    // The lower factor has a unit diagonal, so the forward step divides by nothing.
    for (std::int32_t c = f[r - 1]; c < r; ++c) s += m[br + c] * v[c - 1];
    v[r - 1] -= s;
  }
  for (std::int32_t r = n; r >= 1; --r) {
    const std::int64_t br = static_cast<std::int64_t>(d[r - 1]) - r - 1;
    double s = 0.0;
    for (std::int32_t c = r + 1; c <= l[r - 1]; ++c) s += m[br + c] * v[c - 1];
    v[r - 1] = (v[r - 1] - s) / m[d[r - 1] - 1];
  }
}

void FHSKS1(Vec<double> M, Vec<std::int32_t> D, Vec<std::int32_t> F, Vec<std::int32_t> L, std::int32_t n,
            Vec<std::int32_t> order, Vec<std::int32_t> G, Vec<double> x, Vec<double> target, double& dmax,
            std::int32_t& failnode, TextRef routine) {
  dmax = 0.0;
  failnode = 0;
  if (n > 0) {
    std::int32_t fail = 0;
    FHSFCT(D, F, n, G, M, fail);
    if (fail != 0) {
      failnode = order(fail);
      text_assign(routine, "FHSFCT");
    } else {
      FHSSUB(F, L, D, M, n, x, fail);
      if (fail != 0) {
        failnode = order(fail);
        text_assign(routine, "FHSSUB");
      } else {
        for (std::int32_t r = 1; r <= n; ++r) {
          const std::int32_t node = order(r);
          const double change = x(r) - target(node);
          // The strict > keeps the first of equal magnitudes: changes 0.5, -2, 2 give dmax = -2.
          // fabs of a NaN compares false, so the second test lets a NaN in once, and after that
          // nothing replaces it.
          if (std::fabs(change) > std::fabs(dmax) || (std::isnan(change) && !std::isnan(dmax))) dmax = change;
          target(node) = x(r);
        }
      }
    }
  }
  // M is cleared on failure and with n = 0 as well, so the next assembly starts from zero.
  if (M.size() > 0) std::fill(M.begin(), M.end(), 0.0);
}

void FHSKSV(Vec<double> M, std::int32_t n, Vec<double> x, Vec<double> target, double& dmax, std::int32_t& failnode,
            TextRef routine, Mat<std::int32_t> table) {
  // The first-column list serves as both F and G, so the column runs are read as mirroring the row
  // runs.
  const Vec<std::int32_t> first = table.column(kFirstColumn);
  FHSKS1(M, table.column(kDiagonal), first, table.column(kLastColumn), n, table.column(kRowToNode), first, x, target,
         dmax, failnode, routine);
}

}  // namespace tna
