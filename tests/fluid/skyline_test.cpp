// The profile solver against a dense reference: factors equal to a dense LU
// without pivoting and solutions equal to Gaussian elimination with partial
// pivoting, on the profiles of chains, rings, trees, separate components, an
// isolated node and a widened last row; zero pivots, the largest change and
// the cleared store.
#include "fluid/skyline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fluid/ordering.hpp"
#include "tests/fluid/dense_reference.hpp"
#include "tests/fluid/fluid_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using Ints = std::vector<std::int32_t>;
using Dense = std::vector<std::vector<double>>;

Vec<std::int32_t> ints_view(Ints& v) { return {v.data(), static_cast<std::int64_t>(v.size())}; }
Vec<double> ints_view(std::vector<double>& v) { return {v.data(), static_cast<std::int64_t>(v.size())}; }

// A profile in matrix-row order: rows 1..n with their first and last columns,
// the first row of every column and the diagonal positions.
struct Profile {
  std::int32_t n = 0;
  Ints first, last, column_first, diagonal;
  std::int32_t length = 0;

  bool stored(std::int32_t r, std::int32_t c) const { return c >= first[r - 1] && c <= last[r - 1]; }
  std::int64_t position(std::int32_t r, std::int32_t c) const { return diagonal[r - 1] + (c - r); }
};

// The profile of a symmetric pattern (pairs of rows), each row from its
// lowest neighbour, the last columns never decreasing; `widen` lists rows
// whose first column is moved down to the given column afterwards.
Profile profile_of(std::int32_t n, const std::vector<std::pair<int, int>>& pairs,
                   const std::vector<std::pair<int, int>>& widen = {}) {
  Profile p;
  p.n = n;
  p.first.resize(n);
  p.last.resize(n);
  for (std::int32_t r = 1; r <= n; ++r) p.first[r - 1] = p.last[r - 1] = r;
  for (auto [a, b] : pairs) {
    p.first[a - 1] = std::min(p.first[a - 1], b);
    p.first[b - 1] = std::min(p.first[b - 1], a);
    p.last[a - 1] = std::max(p.last[a - 1], b);
    p.last[b - 1] = std::max(p.last[b - 1], a);
  }
  for (std::int32_t r = 2; r <= n; ++r) p.last[r - 1] = std::max(p.last[r - 1], p.last[r - 2]);
  p.column_first.resize(n);
  for (std::int32_t c = 1; c <= n; ++c) {
    std::int32_t g = c;
    while (g > 1 && p.last[g - 2] >= c) --g;
    p.column_first[c - 1] = g;
  }
  for (auto [r, f] : widen) p.first[r - 1] = f;
  p.diagonal.resize(n);
  if (n > 0) p.diagonal[0] = 1;
  for (std::int32_t r = 2; r <= n; ++r)
    p.diagonal[r - 1] = p.diagonal[r - 2] + (p.last[r - 2] - (r - 1)) + (r - p.first[r - 1]) + 1;
  p.length = n > 0 ? p.diagonal[n - 1] : 0;
  return p;
}

// A random matrix filling the whole profile, diagonally dominant.
Dense random_matrix(const Profile& p, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Dense a(p.n, std::vector<double>(p.n, 0.0));
  for (std::int32_t r = 1; r <= p.n; ++r) {
    double off = 0.0;
    for (std::int32_t c = p.first[r - 1]; c <= p.last[r - 1]; ++c) {
      if (c == r) continue;
      a[r - 1][c - 1] = u(rng);
      off += std::fabs(a[r - 1][c - 1]);
    }
    a[r - 1][r - 1] = (off + 1.0) * (u(rng) < 0.0 ? -1.0 : 1.0);
  }
  return a;
}

std::vector<double> store_of(const Profile& p, const Dense& a) {
  std::vector<double> m(static_cast<std::size_t>(p.length), 0.0);
  for (std::int32_t r = 1; r <= p.n; ++r)
    for (std::int32_t c = p.first[r - 1]; c <= p.last[r - 1]; ++c) m[p.position(r, c) - 1] = a[r - 1][c - 1];
  return m;
}

// Dense LU without pivoting (unit lower factor), in place.
Dense dense_lu(Dense a) {
  const std::size_t n = a.size();
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t i = k + 1; i < n; ++i) {
      a[i][k] /= a[k][k];
      for (std::size_t j = k + 1; j < n; ++j) a[i][j] -= a[i][k] * a[k][j];
    }
  return a;
}

struct NamedProfile {
  const char* name;
  Profile profile;
};

std::vector<NamedProfile> profiles() {
  std::vector<std::pair<int, int>> chain, ring, tree;
  for (int k = 1; k < 8; ++k) chain.push_back({k, k + 1});
  // A ring of 7 in its breadth-first order: 1-2, 1-3, 2-4, 3-5, 4-6, 5-7, 6-7.
  ring = {{1, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 7}, {6, 7}};
  // A binary tree of 7 nodes in breadth-first order.
  tree = {{1, 2}, {1, 3}, {2, 4}, {2, 5}, {3, 6}, {3, 7}};
  return {
      {"chain", profile_of(8, chain)},
      {"ring", profile_of(7, ring)},
      {"tree", profile_of(7, tree)},
      {"two components", profile_of(7, {{1, 2}, {2, 3}, {1, 3}, {4, 5}, {4, 6}, {5, 7}, {6, 7}})},
      {"isolated node", profile_of(5, {{1, 2}, {2, 3}, {4, 5}})},
      {"one node", profile_of(1, {})},
      {"widened last rows", profile_of(7, {{1, 2}, {2, 3}, {4, 5}, {5, 6}, {6, 7}}, {{3, 1}, {7, 4}})},
      {"columns reached before their row", profile_of(6, {{1, 4}, {2, 3}, {3, 6}, {5, 6}})},
  };
}

TEST(Skyline, FactorsEqualADenseLuWithoutPivoting) {
  for (const NamedProfile& np : profiles()) {
    SCOPED_TRACE(np.name);
    Profile p = np.profile;
    const Dense a = random_matrix(p, 11);
    std::vector<double> m = store_of(p, a);
    std::int32_t fail = 0;
    FHSFCT(ints_view(p.diagonal), ints_view(p.first), p.n, ints_view(p.column_first), ints_view(m), fail);
    ASSERT_EQ(fail, 0);
    const Dense lu = dense_lu(a);
    for (std::int32_t r = 1; r <= p.n; ++r) {
      for (std::int32_t c = 1; c <= p.n; ++c) {
        if (p.stored(r, c)) {
          EXPECT_NEAR(m[p.position(r, c) - 1], lu[r - 1][c - 1], 1e-12) << r << "," << c;
        } else {
          EXPECT_EQ(lu[r - 1][c - 1], 0.0) << "fill outside the profile at " << r << "," << c;
        }
      }
    }
  }
}

// Row r's equation belongs to node order[r]; the solution lands there, and the
// largest change is the signed one against the target's old values.
TEST(Skyline, SolutionsEqualADenseSolveScatteredToTheirNodes) {
  for (const NamedProfile& np : profiles()) {
    SCOPED_TRACE(np.name);
    Profile p = np.profile;
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
      const Dense a = random_matrix(p, seed);
      std::vector<double> m = store_of(p, a);
      std::mt19937 rng(seed + 100);
      std::uniform_real_distribution<double> u(-10.0, 10.0);
      std::vector<double> b(p.n), target(p.n);
      for (double& v : b) v = u(rng);
      for (double& v : target) v = u(rng);
      const std::vector<double> old_target = target;
      Ints order(p.n);
      for (std::int32_t r = 1; r <= p.n; ++r) order[r - 1] = p.n + 1 - r;
      const std::vector<double> x = dense_pivoting_solve(a, b);
      std::vector<double> rhs = b;
      double dmax = -1.0;
      std::int32_t failnode = -1;
      std::string routine = "unset ";
      FHSKS1(ints_view(m), ints_view(p.diagonal), ints_view(p.first), ints_view(p.last), p.n, ints_view(order), ints_view(p.column_first), ints_view(rhs),
             ints_view(target), dmax, failnode, routine);
      EXPECT_EQ(failnode, 0);
      EXPECT_EQ(routine, "unset ");
      double largest = 0.0;
      for (std::int32_t r = 1; r <= p.n; ++r) {
        const std::int32_t node = order[r - 1];
        EXPECT_NEAR(target[node - 1], x[r - 1], 1e-10 * (1.0 + std::fabs(x[r - 1])));
        const double change = x[r - 1] - old_target[node - 1];
        if (std::fabs(change) > std::fabs(largest)) largest = change;
      }
      EXPECT_NEAR(dmax, largest, 1e-9);
      EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](double v) { return v == 0.0; }));
    }
  }
}

// Row 3 of 5 has nothing but zeros: the factorisation stops there, leaves
// rows 4 and 5 as they were, and the entry names row 3's node, leaves the
// target alone and clears the store.
TEST(Skyline, AZeroPivotInRow3Of5StopsAndNamesItsNode) {
  Profile p = profile_of(5, {{1, 2}, {2, 3}, {3, 4}, {4, 5}});
  Dense a = random_matrix(p, 3);
  a[2][1] = a[2][2] = a[2][3] = a[1][2] = 0.0;
  std::vector<double> m = store_of(p, a);
  std::int32_t fail = 0;
  FHSFCT(ints_view(p.diagonal), ints_view(p.first), p.n, ints_view(p.column_first), ints_view(m), fail);
  EXPECT_EQ(fail, 3);
  for (std::int32_t r = 4; r <= 5; ++r)
    for (std::int32_t c = p.first[r - 1]; c <= p.last[r - 1]; ++c)
      EXPECT_EQ(m[p.position(r, c) - 1], a[r - 1][c - 1]) << r << "," << c;

  m = store_of(p, a);
  Ints order = {5, 4, 3, 2, 1};
  std::vector<double> rhs = {1, 2, 3, 4, 5}, target = {9, 9, 9, 9, 9};
  double dmax = -1.0;
  std::int32_t failnode = -1;
  std::string routine(8, '*');
  FHSKS1(ints_view(m), ints_view(p.diagonal), ints_view(p.first), ints_view(p.last), p.n, ints_view(order), ints_view(p.column_first), ints_view(rhs),
         ints_view(target), dmax, failnode, routine);
  EXPECT_EQ(failnode, 3);
  EXPECT_EQ(routine, "FHSFCT  ");
  EXPECT_EQ(dmax, 0.0);
  EXPECT_EQ(target, std::vector<double>(5, 9.0));
  EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](double v) { return v == 0.0; }));

  // A pivot that is not a number fails like a zero one.
  m = store_of(p, random_matrix(p, 4));
  m[p.position(2, 2) - 1] = std::numeric_limits<double>::quiet_NaN();
  routine = "ab";
  FHSKS1(ints_view(m), ints_view(p.diagonal), ints_view(p.first), ints_view(p.last), p.n, ints_view(order), ints_view(p.column_first), ints_view(rhs),
         ints_view(target), dmax, failnode, routine);
  EXPECT_EQ(failnode, 4);
  EXPECT_EQ(routine, "FH");
}

// The substitution tests every diagonal first and reports the last bad one,
// leaving the right-hand side alone.
TEST(Skyline, TheSubstitutionReportsItsLastZeroDiagonal) {
  Profile p = profile_of(5, {{1, 2}, {2, 3}, {3, 4}, {4, 5}});
  std::vector<double> m = store_of(p, random_matrix(p, 5));
  m[p.position(2, 2) - 1] = 0.0;
  m[p.position(4, 4) - 1] = 1.0e-38;
  std::vector<double> x = {1, 2, 3, 4, 5};
  std::int32_t fail = 0;
  FHSSUB(ints_view(p.first), ints_view(p.last), ints_view(p.diagonal), ints_view(m), p.n, ints_view(x), fail);
  EXPECT_EQ(fail, 4);
  EXPECT_EQ(x, (std::vector<double>{1, 2, 3, 4, 5}));
}

// Changes +2 and -2: the first in row order wins; a later change must be
// strictly larger. A change that is not a number wins.
TEST(Skyline, TheLargestChangeIsTheFirstOfEqualMagnitudes) {
  Profile p = profile_of(3, {});
  Ints order = {1, 2, 3};
  struct Case {
    std::vector<double> rhs;
    double dmax;
  };
  const Case cases[] = {{{2.0, -2.0, 1.0}, 2.0}, {{-2.0, 2.0, 1.0}, -2.0}, {{0.5, -2.0, 2.0}, -2.0}};
  for (const Case& c : cases) {
    std::vector<double> m(3, 1.0), rhs = c.rhs, target(3, 0.0);
    double dmax = 0.0;
    std::int32_t failnode = 0;
    std::string routine = "      ";
    FHSKS1(ints_view(m), ints_view(p.diagonal), ints_view(p.first), ints_view(p.last), 3, ints_view(order), ints_view(p.column_first), ints_view(rhs),
           ints_view(target), dmax, failnode, routine);
    EXPECT_EQ(dmax, c.dmax);
    EXPECT_EQ(target, c.rhs);
  }
  std::vector<double> m(3, 1.0), rhs = {5.0, std::numeric_limits<double>::quiet_NaN(), 9.0}, target(3, 0.0);
  double dmax = 0.0;
  std::int32_t failnode = 0;
  std::string routine = "      ";
  FHSKS1(ints_view(m), ints_view(p.diagonal), ints_view(p.first), ints_view(p.last), 3, ints_view(order), ints_view(p.column_first), ints_view(rhs),
         ints_view(target), dmax, failnode, routine);
  EXPECT_TRUE(std::isnan(dmax));
}

TEST(Skyline, WithoutRowsNothingIsSolvedAndTheStoreIsCleared) {
  std::vector<double> m = {1.0, 2.0}, x, target;
  Ints none;
  double dmax = 7.0;
  std::int32_t failnode = 7;
  std::string routine = "xx";
  FHSKS1(ints_view(m), ints_view(none), ints_view(none), ints_view(none), 0, ints_view(none), ints_view(none), ints_view(x), ints_view(target), dmax, failnode,
         routine);
  EXPECT_EQ(dmax, 0.0);
  EXPECT_EQ(failnode, 0);
  EXPECT_EQ(routine, "xx");
  EXPECT_EQ(m, (std::vector<double>{0.0, 0.0}));
}

// The single-phase entry reads its profile from the ordering's table: a
// loaded ring and a wall chain solved through the table equal the dense solve.
class SkylineTable : public FluidFixture {};

TEST_F(SkylineTable, TheOrderingsTableSolvesTheLinkPattern) {
  for (const mdb::ModelDescription& d : {ring_model(9), two_loops_model(), parallel_links_model()}) {
    SCOPED_TRACE(d.model_name);
    reset_model();
    load_fluid(d);
    const std::int32_t nf = FLAGS.NumFluidNodes;
    Ints table(static_cast<std::size_t>(nf) * kProfileTableColumns);
    const Mat<std::int32_t> t(table.data(), nf, kProfileTableColumns);
    std::int32_t length = 0;
    FPNTRS(nf, t.column(kDiagonal), t.column(kNodeToRow), t.column(kRowToNode), t.column(kFirstColumn),
           t.column(kLastColumn), length, gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), gar_thermalnodestatuses.vec());
    // The network's matrix in node order: diagonal 10 + degree, -1 per link.
    Dense a(nf, std::vector<double>(nf, 0.0));
    for (std::int32_t k = 0; k < nf; ++k) a[k][k] = 10.0 + k;
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
      const std::int32_t i = gar_massflowlinkcondnodepairs(2 * l - 1) - 1, j = gar_massflowlinkcondnodepairs(2 * l) - 1;
      a[i][j] -= 1.0 + 0.1 * l;
      a[j][i] -= 1.0 - 0.05 * l;
    }
    std::vector<double> b(nf);
    for (std::int32_t k = 0; k < nf; ++k) b[k] = 1.0 + k * k;
    const std::vector<double> x = dense_pivoting_solve(a, b);
    // Assemble in row order.
    std::vector<double> m(static_cast<std::size_t>(length), 0.0), rhs(nf), target(nf, 0.0);
    for (std::int32_t r = 1; r <= nf; ++r) {
      const std::int32_t i = t(r, kRowToNode);
      rhs[r - 1] = b[i - 1];
      for (std::int32_t c = 1; c <= nf; ++c) {
        const double v = a[i - 1][t(c, kRowToNode) - 1];
        if (v == 0.0) continue;
        ASSERT_TRUE(c >= t(r, kFirstColumn) && c <= t(r, kLastColumn)) << "entry outside the profile";
        m[t(r, kDiagonal) + (c - r) - 1] = v;
      }
    }
    double dmax = 0.0;
    std::int32_t failnode = 0;
    std::string routine(6, ' ');
    FHSKSV(ints_view(m), nf, ints_view(rhs), ints_view(target), dmax, failnode, routine, t);
    ASSERT_EQ(failnode, 0);
    for (std::int32_t k = 0; k < nf; ++k) EXPECT_NEAR(target[k], x[k], 1e-12 * (1.0 + std::fabs(x[k])));
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
