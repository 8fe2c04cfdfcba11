// The dense solve with row pivoting against a dense reference: on systems of
// the shape the hydraulic passes give it (a network's conductances, some of
// them negative, on rings with chords, trees and separate groups, some
// nodes tied to fixed pressures) its solution equals, to the last bit,
// that of a textbook Gaussian elimination with partial pivoting over the
// whole matrix; a system that needs a row swap and one of known solution;
// singular systems and right-hand sides that are not numbers fail.
#include "fluid/pivoting_solve.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/fluid/dense_reference.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using Dense = DenseMatrix;

// A system as the passes build it: n nodes, the conductance t of each link
// between two of them entered as -t on both diagonals and +t off them, a
// node tied to a fixed pressure by t adding -t to its diagonal alone.
struct Network {
  std::size_t n = 0;
  std::vector<std::pair<std::size_t, std::size_t>> links;  // from 1
  std::vector<double> conductances;
  std::vector<std::pair<std::size_t, double>> ties;  // node, conductance
  std::vector<double> rhs;
};

Dense matrix_of(const Network& net) {
  Dense a(net.n, std::vector<double>(net.n, 0.0));
  for (std::size_t l = 0; l < net.links.size(); ++l) {
    const auto [f, s] = net.links[l];
    const double t = net.conductances[l];
    a[f - 1][f - 1] -= t;
    a[s - 1][s - 1] -= t;
    a[f - 1][s - 1] += t;
    a[s - 1][f - 1] += t;
  }
  for (const auto& [k, t] : net.ties) a[k - 1][k - 1] -= t;
  return a;
}

// Each node's scale: the magnitudes of its conductances summed.
std::vector<double> scales_of(const Network& net) {
  std::vector<double> scales(net.n, 0.0);
  for (std::size_t l = 0; l < net.links.size(); ++l) {
    scales[net.links[l].first - 1] += std::fabs(net.conductances[l]);
    scales[net.links[l].second - 1] += std::fabs(net.conductances[l]);
  }
  for (const auto& [k, t] : net.ties) scales[k - 1] += std::fabs(t);
  return scales;
}

struct Solved {
  bool solved = false;
  std::vector<double> x;
};

// The solve under test: the system row by row with its right-hand side,
// each row's and column's last entry as the links join the nodes.
Solved pivoting(const Network& net) {
  const std::size_t n = net.n;
  const Dense a = matrix_of(net);
  std::vector<double> system(n * (n + 1), 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) system[i * (n + 1) + j] = a[i][j];
    system[i * (n + 1) + n] = net.rhs[i];
  }
  // (Not vector(n + 1), the constructor the passes' own solve takes: this
  // file's copy of it, compiled without optimisation, would stand in for
  // the library's in the whole executable, the passes it times among them.)
  std::vector<std::size_t> row_end(n + 1, 0), column_end(n + 1, 0);
  for (std::size_t i = 1; i <= n; ++i) row_end[i] = column_end[i] = i;
  for (const auto& [f, s] : net.links) {
    row_end[f] = std::max(row_end[f], s);
    row_end[s] = std::max(row_end[s], f);
    column_end[f] = std::max(column_end[f], s);
    column_end[s] = std::max(column_end[s], f);
  }
  const std::vector<double> scales = scales_of(net);
  Solved r;
  r.solved = pivoting_solve(system, scales, row_end, column_end);
  for (std::size_t i = 0; i < n; ++i) r.x.push_back(system[i * (n + 1) + n]);
  return r;
}

// A random network of `n` nodes on the given links: conductances from 1E-3
// to 1E3, a quarter of them negative (laws that fall with their flows), a
// few nodes tied to fixed pressures, and right-hand sides of either sign.
Network random_network(std::size_t n, std::vector<std::pair<std::size_t, std::size_t>> links, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> exponent(-3.0, 3.0), unit(-1.0, 1.0);
  Network net;
  net.n = n;
  net.links = std::move(links);
  for (std::size_t l = 0; l < net.links.size(); ++l)
    net.conductances.push_back((unit(rng) < -0.5 ? -1.0 : 1.0) * std::pow(10.0, exponent(rng)));
  for (std::size_t k = 1; k <= n; k += 1 + n / 3) net.ties.emplace_back(k, std::pow(10.0, exponent(rng)));
  for (std::size_t k = 0; k < n; ++k) net.rhs.push_back(unit(rng) * std::pow(10.0, exponent(rng)));
  return net;
}

struct Shape {
  std::string name;
  std::size_t n;
  std::vector<std::pair<std::size_t, std::size_t>> links;
};

std::vector<Shape> shapes() {
  std::vector<Shape> all;
  Shape ring{"ring of 40", 40, {}};
  for (std::size_t k = 1; k <= 40; ++k) ring.links.emplace_back(k, k % 40 + 1);
  all.push_back(ring);
  Shape chords{"ring of 30 with chords", 30, {}};
  for (std::size_t k = 1; k <= 30; ++k) chords.links.emplace_back(k, k % 30 + 1);
  for (std::size_t k = 1; k <= 30; k += 7) chords.links.emplace_back(k, (k + 13) % 30 + 1);
  all.push_back(chords);
  Shape tree{"binary tree of 31", 31, {}};
  for (std::size_t k = 2; k <= 31; ++k) tree.links.emplace_back(k / 2, k);
  all.push_back(tree);
  Shape parallel{"two parallel links and a far pair", 6, {{1, 2}, {1, 2}, {2, 3}, {3, 1}, {5, 6}, {4, 5}}};
  all.push_back(parallel);
  Shape reversed{"a chain numbered backwards", 12, {}};
  for (std::size_t k = 12; k > 1; --k) reversed.links.emplace_back(k, k - 1);
  all.push_back(reversed);
  return all;
}

TEST(PivotingSolve, SolvesNetworkSystemsAsTheFullEliminationDoesToTheLastBit) {
  bool any_swapped = false;
  for (const Shape& shape : shapes()) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
      SCOPED_TRACE(shape.name + ", seed " + std::to_string(seed));
      const Network net = random_network(shape.n, shape.links, seed);
      bool swapped = false;
      const std::vector<double> reference = dense_pivoting_solve(matrix_of(net), net.rhs, &swapped);
      any_swapped = any_swapped || swapped;
      const Solved r = pivoting(net);
      ASSERT_TRUE(r.solved);
      for (std::size_t k = 0; k < net.n; ++k) EXPECT_EQ(r.x[k], reference[k]) << "node " << k + 1;
    }
  }
  // (The table's systems pivot: a solve without pivoting is not what the
  // reference checks.)
  EXPECT_TRUE(any_swapped);
}

TEST(PivotingSolve, SwapsRowsWhereADiagonalIsZero) {
  // [0 2; 4 0] x = (2, 8): x = (2, 1), each step exact.
  std::vector<double> system{0.0, 2.0, 2.0, 4.0, 0.0, 8.0};
  const std::vector<double> scales{2.0, 4.0};
  std::vector<std::size_t> row_end{0, 2, 2}, column_end{0, 2, 2};
  ASSERT_TRUE(pivoting_solve(system, scales, row_end, column_end));
  EXPECT_EQ(system[2], 2.0);
  EXPECT_EQ(system[5], 1.0);
  // Node 1's links cancel on its diagonal (1 + 3 - 4): its row goes below
  // node 4's, where no elimination reaches it (its entry in column 1 is 0),
  // and the swap alone carries node 2's column down to it.
  const Network cancelling{
      4, {{1, 2}, {1, 3}, {1, 4}}, {1.0, 3.0, -4.0}, {{2, 1.0}, {3, 1.0}, {4, 1.0}}, {1.0, 2.0, 3.0, 4.0}};
  bool swapped = false;
  const std::vector<double> reference = dense_pivoting_solve(matrix_of(cancelling), cancelling.rhs, &swapped);
  ASSERT_TRUE(swapped);
  const Solved r = pivoting(cancelling);
  ASSERT_TRUE(r.solved);
  for (std::size_t k = 0; k < cancelling.n; ++k) EXPECT_EQ(r.x[k], reference[k]) << "node " << k + 1;
}

TEST(PivotingSolve, FailsOnSingularSystemsAndOnRightHandSidesThatAreNotNumbers) {
  struct Case {
    const char* name;
    Network net;
  };
  // A group of nodes with no tie to a fixed pressure: its rows sum to 0.
  Network free_group{3, {{1, 2}, {2, 3}}, {1.0, 2.0}, {}, {1.0, -1.0, 0.0}};
  // Two groups, one of them free.
  Network half_free{4, {{1, 2}, {3, 4}}, {1.0, 1.0}, {{1, 1.0}}, {1.0, 0.0, 0.0, 0.0}};
  // A falling link that cancels a rising one exactly: a zero row.
  Network cancelled{2, {{1, 2}, {1, 2}}, {3.0, -3.0}, {{2, 1.0}}, {1.0, 1.0}};
  Network nan_rhs{2, {{1, 2}}, {1.0}, {{1, 1.0}}, {std::numeric_limits<double>::quiet_NaN(), 0.0}};
  Network inf_rhs{2, {{1, 2}}, {1.0}, {{1, 1.0}}, {0.0, std::numeric_limits<double>::infinity()}};
  for (const Case& c : {Case{"free group", free_group}, Case{"half free", half_free},
                        Case{"cancelled links", cancelled}, Case{"NaN", nan_rhs}, Case{"infinity", inf_rhs}}) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(pivoting(c.net).solved);
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
