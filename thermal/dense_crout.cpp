/*
 * Factorises a dense row-stored matrix in place, column by column, in S5FACT, then S5MATS solves
 * with the factors, so S5MATS needs a factorisation that reported no zero pivot. Each column's U
 * elements are also copied into the scratch column, where the lower rows of that column read them.
 */
#include "thermal/dense_crout.hpp"

#include <cmath>

namespace tna {

namespace {

bool bad_pivot(double d) { return d == 0.0 || !std::isfinite(d); }

// sum_{m<count} x[m] * y[m], accumulated in increasing m.
double dot(const double* x, const double* y, std::int64_t count) {
  double s = 0.0;
  for (std::int64_t m = 0; m < count; ++m) s += x[m] * y[m];
  return s;
}

}  // namespace

void S5FACT(std::int32_t nd, Vec<double> area, Vec<double> column, std::int32_t& zero_pivot) {
  zero_pivot = 0;
  if (nd < 1) return;
  const std::int64_t n = nd;
  // Arrays too short for nd report pivot 1, the same as a bad first pivot.
  if (area.size() < n * n || column.size() < n) {
    zero_pivot = 1;
    return;
  }
  double* a = &area(1);
  double* u = &column(1);  // u[m] = U(m + 1, c) of the column in hand
  auto row = [a, n](std::int64_t r) { return a + n * (r - 1); };
  if (bad_pivot(row(1)[0])) {
    zero_pivot = 1;
    return;
  }
  // Column 1 needs no work: L(j, 1) = J(j, 1).
  for (std::int64_t c = 2; c <= n; ++c) {
    for (std::int64_t j = 1; j <= n; ++j) {
      double* rj = row(j);
      if (j < c) {
        // For c = 3, j = 2: U(2,3) = (J(2,3) - L(2,1) U(1,3)) / L(2,2), where U(1,3) went into
        // u[0] at j = 1.
        const double value = (rj[c - 1] - dot(rj, u, j - 1)) / rj[j - 1];
        rj[c - 1] = value;
        u[j - 1] = value;
      } else {
        rj[c - 1] = rj[c - 1] - dot(rj, u, c - 1);
      }
    }
    if (bad_pivot(row(c)[c - 1])) {
      zero_pivot = static_cast<std::int32_t>(c);
      return;
    }
  }
}

void S5MATS(std::int32_t nd, Vec<double> area, Vec<double> rhs) {
  if (nd < 1) return;
  const std::int64_t n = nd;
  const double* a = &area(1);
  double* x = &rhs(1);
  for (std::int64_t i = 1; i <= n; ++i) {
    const double* ri = a + n * (i - 1);
    // Forward pass solves L y = r in place.
    x[i - 1] = (x[i - 1] - dot(ri, x, i - 1)) / ri[i - 1];
  }
  for (std::int64_t i = n; i >= 1; --i) {
    const double* ri = a + n * (i - 1);
    // U has a unit diagonal, so no division is needed; x(i+1 .. n) are already final.
    x[i - 1] = x[i - 1] - dot(ri + i, x + i, n - i);
  }
}

}  // namespace tna
