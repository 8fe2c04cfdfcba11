/*
 * Eliminates a dense system in place with partial row pivoting. It tracks how far the nonzeros of
 * each row and each column reach, so the loops skip structural zeros. row_end and column_end grow
 * as swaps and elimination create fill, and back substitution reads the final row_end.
 */
#include "fluid/pivoting_solve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tna {

bool pivoting_solve(std::span<double> system, std::span<const double> scales, std::span<std::size_t> row_end,
                    std::span<std::size_t> column_end) {
  const std::size_t n = scales.size();
  const auto a = [&](std::size_t i, std::size_t j) -> double& { return system[(i - 1) * (n + 1) + (j - 1)]; };
  // Example: with n = 100, a pivot must exceed about 2.2E-14 times its column's scale.
  const double rounding = static_cast<double>(n) * std::numeric_limits<double>::epsilon();
  for (std::size_t c = 1; c <= n; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r <= column_end[c]; ++r)
      if (std::fabs(a(r, c)) > std::fabs(a(pivot, c))) pivot = r;
    // The negated comparison also rejects a NaN pivot.
    if (!(std::fabs(a(pivot, c)) > rounding * scales[c - 1])) return false;
    if (pivot != c) {
      const std::size_t swapped = std::max(row_end[c], row_end[pivot]);
      for (std::size_t j = c; j <= swapped; ++j) std::swap(a(c, j), a(pivot, j));
      std::swap(a(c, n + 1), a(pivot, n + 1));
      std::swap(row_end[c], row_end[pivot]);
      // Row pivot now holds the old row c, so every column that row reaches must extend down to
      // pivot.
      for (std::size_t j = c + 1; j <= row_end[pivot]; ++j) column_end[j] = std::max(column_end[j], pivot);
    }
    const std::size_t end = row_end[c];
    for (std::size_t r = c + 1; r <= column_end[c]; ++r) {
      const double factor = a(r, c) / a(c, c);
      if (factor == 0.0) continue;
      // This leaves only the rounding residue in the eliminated entry.
      a(r, c) -= factor * a(c, c);
      for (std::size_t j = c + 1; j <= end; ++j) {
        a(r, j) -= factor * a(c, j);
        column_end[j] = std::max(column_end[j], r);
      }
      a(r, n + 1) -= factor * a(c, n + 1);
      row_end[r] = std::max(row_end[r], end);
    }
  }
  // Because c is unsigned, decrementing past 1 gives 0, which ends the loop.
  for (std::size_t c = n; c >= 1; --c) {
    double v = a(c, n + 1);
    for (std::size_t j = c + 1; j <= row_end[c]; ++j) v -= a(c, j) * a(j, n + 1);
    a(c, n + 1) = v / a(c, c);
    if (!std::isfinite(a(c, n + 1))) return false;
  }
  return true;
}

}  // namespace tna
