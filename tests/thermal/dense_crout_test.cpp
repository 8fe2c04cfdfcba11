// The Gear corrector's dense Crout factorisation: solutions against an
// independent Gaussian elimination, bit-identity with the plain column-by-column
// formulation, and the small and degenerate sizes.
#include "thermal/dense_crout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Row-stored random diagonally dominant matrix, like a conductance Jacobian.
std::vector<double> dominant_matrix(int n, std::mt19937_64& rng) {
  // Off-diagonals are drawn from [-1, 0), so every neighbour coupling is negative, as in a
  // conductance Jacobian.
  std::uniform_real_distribution<double> off(-1.0, 0.0);
  std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
  for (int r = 0; r < n; ++r) {
    double sum = 0.0;
    for (int c = 0; c < n; ++c) {
      if (c == r) continue;
      // rng() % 3 makes about one off-diagonal in three nonzero. The number and order of rng calls
      // fix the matrices for a given seed.
      const double x = (rng() % 3 == 0) ? off(rng) : 0.0;
      a[static_cast<std::size_t>(r) * n + c] = x;
      sum += std::fabs(x);
    }
    // The diagonal exceeds the row's off-diagonal magnitudes by more than 0.1, so the matrix is
    // strictly diagonally dominant. For example, off-diagonals -0.4 and -0.3 give a diagonal above
    // 0.8.
    a[static_cast<std::size_t>(r) * n + r] = sum + 0.1 + std::fabs(off(rng));
  }
  return a;
}

// Gaussian elimination with partial pivoting on a copy.
std::vector<double> reference_solve(std::vector<double> a, std::vector<double> b, int n) {
  // Partial pivoting swaps whole rows of a and b together, so this reference does not share the
  // Crout code's order of operations.
  for (int k = 0; k < n; ++k) {
    int piv = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(a[i * n + k]) > std::fabs(a[piv * n + k])) piv = i;
    for (int j = 0; j < n; ++j) std::swap(a[k * n + j], a[piv * n + j]);
    std::swap(b[k], b[piv]);
    for (int i = k + 1; i < n; ++i) {
      const double f = a[i * n + k] / a[k * n + k];
      for (int j = k; j < n; ++j) a[i * n + j] -= f * a[k * n + j];
      b[i] -= f * b[k];
    }
  }
  std::vector<double> x(n);
  // Back substitution over the upper triangle that elimination left in a.
  for (int i = n - 1; i >= 0; --i) {
    double s = b[i];
    for (int j = i + 1; j < n; ++j) s -= a[i * n + j] * x[j];
    x[i] = s / a[i * n + i];
  }
  return x;
}

// The factorisation read column by column from the matrix itself, without the
// contiguous copy of U's column.
void plain_crout(int n, std::vector<double>& a) {
  // at takes 1-based row and column over the row-stored vector: at(r, c) is a[(r - 1) * n + (c -
  // 1)].
  auto at = [&](int r, int c) -> double& { return a[static_cast<std::size_t>(r - 1) * n + (c - 1)]; };
  // Column 1 is already L's first column. From column 2, rows above the diagonal become U (unit
  // diagonal) and the rest become L. For example, a = {4, 2; 1, 3}: at(1,2) = 2 / 4 = 0.5, then
  // at(2,2) = 3 - 1 * 0.5 = 2.5.
  for (int c = 2; c <= n; ++c)
    for (int j = 1; j <= n; ++j) {
      double s = 0.0;
      if (j < c) {
        for (int m = 1; m < j; ++m) s += at(j, m) * at(m, c);
        at(j, c) = (at(j, c) - s) / at(j, j);
      } else {
        for (int m = 1; m < c; ++m) s += at(j, m) * at(m, c);
        at(j, c) = at(j, c) - s;
      }
    }
}

TEST(DenseCrout, SolvesLikeGaussianEliminationAndEqualsThePlainFormulationBitForBit) {
  std::mt19937_64 rng(20261212);
  // n = 0 covers the empty system, and 60 covers a size well past the small cases.
  for (const int n : {0, 1, 2, 3, 5, 17, 60}) {
    SCOPED_TRACE(n);
    for (int round = 0; round < 5; ++round) {
      std::vector<double> a = n > 0 ? dominant_matrix(n, rng) : std::vector<double>{};
      std::vector<double> b(n);
      for (double& x : b) x = std::uniform_real_distribution<double>(-5.0, 5.0)(rng);
      const std::vector<double> want = reference_solve(a, b, n);

      std::vector<double> plain = a;
      plain_crout(n, plain);
      std::vector<double> area = a;
      area.resize(area.size() + 1);  // views need a first element even for n = 0
      std::vector<double> column(static_cast<std::size_t>(n) + 1);
      // Starting at -1 shows that the call itself writes 0 on success.
      std::int32_t zero_pivot = -1;
      S5FACT(n, Vec<double>(area.data(), static_cast<std::int64_t>(a.size())), Vec<double>(column.data(), n),
             zero_pivot);
      ASSERT_EQ(zero_pivot, 0);
      // Exact equality: copying U's column must leave every sum in the same order.
      for (std::size_t k = 0; k < a.size(); ++k) ASSERT_EQ(area[k], plain[k]) << "element " << k;

      std::vector<double> x = b;
      x.resize(b.size() + 1);
      S5MATS(n, Vec<double>(area.data(), static_cast<std::int64_t>(a.size())), Vec<double>(x.data(), n));
      // The tolerance is relative to the size of the wanted value, with 1 added so that values
      // near zero are still bounded.
      for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], want[i], 1e-12 * (1.0 + std::fabs(want[i])));
    }
  }
}

TEST(DenseCrout, OneUnknownIsTheResidualOverTheDiagonal) {
  double area[1] = {4.0};
  double column[1] = {0.0};
  double x[1] = {10.0};
  std::int32_t zero_pivot = -1;
  S5FACT(1, Vec<double>(area, 1), Vec<double>(column, 1), zero_pivot);
  EXPECT_EQ(zero_pivot, 0);
  S5MATS(1, Vec<double>(area, 1), Vec<double>(x, 1));
  // 10 / 4 is exact in binary, so equality can be exact.
  EXPECT_EQ(x[0], 2.5);
}

TEST(DenseCrout, AZeroPivotNamesItsRow) {
  struct Case {
    std::vector<double> a;
    int n;
    std::int32_t row;
  };
  // row is the 1-based row of the first zero pivot. In the 3x3 case, U(1,2) = -0.5, so L(2,2) = 1
  // - (-2)(-0.5) = 0.
  const std::vector<Case> cases = {
      {{0.0}, 1, 1},
      {{0.0, 1.0, 1.0, 2.0}, 2, 1},
      {{1.0, 1.0, 1.0, 1.0}, 2, 2},                                    // singular: L(2,2) = 0
      {{2.0, -1.0, 0.0, -2.0, 1.0, 0.0, 0.0, 0.0, 1.0}, 3, 2},         // second row a multiple of the first
      {{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, std::nan("")}, 3, 3},  // not a number
  };
  for (const Case& c : cases) {
    std::vector<double> area = c.a;
    std::vector<double> column(static_cast<std::size_t>(c.n));
    // Starting at 0 means a case passes only when S5FACT writes the expected row.
    std::int32_t zero_pivot = 0;
    S5FACT(c.n, Vec<double>(area.data(), static_cast<std::int64_t>(area.size())), Vec<double>(column.data(), c.n),
           zero_pivot);
    EXPECT_EQ(zero_pivot, c.row);
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
