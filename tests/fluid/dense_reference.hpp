// The dense reference the fluid tests hold the networks' direct solvers to
// (the profile solver, the dense solve with row pivoting): textbook
// Gaussian elimination with partial pivoting over the whole matrix.
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace tna::testing {

using DenseMatrix = std::vector<std::vector<double>>;

// The solution of a x = b, each pivot the first of the largest magnitude on
// or below the diagonal; `swapped` (where given): whether any row was
// swapped.
inline std::vector<double> dense_pivoting_solve(DenseMatrix a, std::vector<double> b, bool* swapped = nullptr) {
  const std::size_t n = a.size();
  if (swapped != nullptr) *swapped = false;
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t p = k;
    for (std::size_t i = k + 1; i < n; ++i)
      if (std::fabs(a[i][k]) > std::fabs(a[p][k])) p = i;
    if (p != k) {
      std::swap(a[k], a[p]);
      std::swap(b[k], b[p]);
      if (swapped != nullptr) *swapped = true;
    }
    for (std::size_t i = k + 1; i < n; ++i) {
      const double f = a[i][k] / a[k][k];
      for (std::size_t j = k; j < n; ++j) a[i][j] -= f * a[k][j];
      b[i] -= f * b[k];
    }
  }
  std::vector<double> x(n);
  for (std::size_t k = n; k-- > 0;) {
    double s = b[k];
    for (std::size_t j = k + 1; j < n; ++j) s -= a[k][j] * x[j];
    x[k] = s / a[k][k];
  }
  return x;
}

}  // namespace tna::testing
