// The modal solution's eigen decomposition: generalised eigenpairs checked by
// their residual G e = lambda C e and by V^T C V = I on random symmetric
// positive definite conductance matrices, the closed forms of small cases, and
// the fatal paths.
#include "thermal/modal_eigen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "frame/run_end.hpp"
#include "tests/frame/frame_fixture.hpp"
#include "tests/store/message_frames.hpp"
#include "tests/support/run_end_guard.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class ModalEigen : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    make_run_end_throw();
    capture_print();
  }
};

struct Problem {
  int n = 0;
  std::vector<double> g;  // column-major n x n
  std::vector<double> c;
};

// A conductance network: random couplings between nodes plus couplings to a
// boundary, so G is symmetric positive definite; capacitances over decades.
Problem random_network(int n, std::mt19937_64& rng) {
  Problem p;
  p.n = n;
  p.g.assign(static_cast<std::size_t>(n) * n, 0.0);
  p.c.resize(n);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  auto at = [&](int i, int j) -> double& { return p.g[static_cast<std::size_t>(j) * n + i]; };
  for (int i = 0; i < n; ++i) {
    p.c[i] = std::pow(10.0, 3.0 * u(rng));
    at(i, i) += 0.05 + u(rng);  // to the boundary
    for (int j = i + 1; j < n; ++j) {
      if (u(rng) < 0.4) {
        const double g = std::pow(10.0, 2.0 * u(rng) - 1.0);
        at(i, i) += g;
        at(j, j) += g;
        at(i, j) -= g;
        at(j, i) -= g;
      }
    }
  }
  return p;
}

struct EigenSolution {
  std::vector<double> lambda;
  std::vector<double> v;  // column-major
  std::int32_t status = -1;
};

EigenSolution solve(const Problem& p) {
  EigenSolution s;
  std::vector<double> a = p.g;
  std::vector<double> c = p.c;
  s.v.assign(static_cast<std::size_t>(p.n) * p.n, 0.0);
  LEIGEN(Vec<double>(c.data(), p.n), p.n, Mat<double>(a.data(), p.n, p.n), Mat<double>(s.v.data(), p.n, p.n), s.status);
  s.lambda.assign(a.begin(), a.begin() + p.n);
  return s;
}

// Eigenvalues of the symmetric n x n matrix (column-major) by cyclic Jacobi
// rotations, sorted: the reference.
std::vector<double> jacobi_eigenvalues(std::vector<double> a, int n) {
  auto at = [&](int i, int j) -> double& { return a[static_cast<std::size_t>(j) * n + i]; };
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) off += at(i, j) * at(i, j);
    if (off < 1e-30) break;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) {
        if (at(p, q) == 0.0) continue;
        const double theta = (at(q, q) - at(p, p)) / (2.0 * at(p, q));
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double akp = at(k, p), akq = at(k, q);
          at(k, p) = c * akp - s * akq;
          at(k, q) = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {
          const double apk = at(p, k), aqk = at(q, k);
          at(p, k) = c * apk - s * aqk;
          at(q, k) = s * apk + c * aqk;
        }
      }
  }
  std::vector<double> d(n);
  for (int i = 0; i < n; ++i) d[i] = at(i, i);
  std::sort(d.begin(), d.end());
  return d;
}

// The iteration skips rotations whose cosine exceeds 0.999999 and never clears
// the fill beside the sub-diagonal, so the modes diagonalise G only up to small
// remainders (sub-diagonal below 1.4142E-3 of the diagonal above it), and its
// rotations touch only the band around each position, so E^T G E matches the
// final matrix (diagonal lambda) to the size of those remainders. E^T C E = I
// holds to rounding: every rotation is orthogonal.
TEST_F(ModalEigen, RandomNetworksGiveModesWithUnitCapacitanceAndTheirEigenvalues) {
  std::mt19937_64 rng(7);
  for (const int n : {2, 3, 4, 7, 12, 30}) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(::testing::Message() << "n " << n << " round " << round);
      const Problem p = random_network(n, rng);
      const EigenSolution s = solve(p);
      ASSERT_EQ(s.status, 0);
      auto e = [&](int i, int k) { return s.v[static_cast<std::size_t>(k) * n + i]; };
      auto g = [&](int i, int j) { return p.g[static_cast<std::size_t>(j) * n + i]; };
      double lmax = 0.0;
      for (double l : s.lambda) lmax = std::max(lmax, std::fabs(l));
      for (int k = 0; k < n; ++k)
        for (int l = 0; l < n; ++l) {
          double ece = 0.0, ege = 0.0;
          for (int i = 0; i < n; ++i) {
            ece += e(i, k) * p.c[i] * e(i, l);
            for (int j = 0; j < n; ++j) ege += e(i, k) * g(i, j) * e(j, l);
          }
          EXPECT_NEAR(ece, k == l ? 1.0 : 0.0, 1e-12) << k << "," << l;
          if (k == l) {
            EXPECT_NEAR(ege, s.lambda[k], 1e-6 * lmax) << k;
          } else if (std::abs(k - l) == 1) {
            const int upper = std::min(k, l);
            EXPECT_LE(std::fabs(ege), 1.4143e-3 * std::fabs(s.lambda[upper]) + 1e-12 * lmax) << k << "," << l;
          } else {
            EXPECT_LE(std::fabs(ege), 1e-2 * lmax) << k << "," << l;
          }
        }
      // The eigenvalues themselves, against Jacobi on C^(-1/2) G C^(-1/2):
      // within the Weyl bound of the remainders (two neighbours of at most
      // 1.4142E-3 of the diagonal each).
      std::vector<double> scaled = p.g;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) scaled[static_cast<std::size_t>(j) * n + i] /= std::sqrt(p.c[i] * p.c[j]);
      const std::vector<double> want = jacobi_eigenvalues(scaled, n);
      std::vector<double> got = s.lambda;
      std::sort(got.begin(), got.end());
      for (int k = 0; k < n; ++k) EXPECT_NEAR(got[k], want[k], 2.9e-3 * lmax) << k;
    }
  }
}

TEST_F(ModalEigen, TwoEqualNodesCoupledByOneConductor) {
  const double g = 3.0, cap = 2.0;
  Problem p{2, {g, -g, -g, g}, {cap, cap}};
  const EigenSolution s = solve(p);
  ASSERT_EQ(s.status, 0);
  std::vector<double> lambda = s.lambda;
  std::sort(lambda.begin(), lambda.end());
  EXPECT_NEAR(lambda[0], 0.0, 1e-15);
  EXPECT_NEAR(lambda[1], 2.0 * g / cap, 1e-14);
  const int fast = s.lambda[0] > s.lambda[1] ? 0 : 1;
  const double r = 1.0 / std::sqrt(2.0 * cap);
  EXPECT_NEAR(std::fabs(s.v[2 * fast]), r, 1e-15);
  EXPECT_NEAR(s.v[2 * fast] + s.v[2 * fast + 1], 0.0, 1e-15);  // (1, -1) / sqrt(2C)
}

TEST_F(ModalEigen, ADiagonalProblemNeedsNoRotation) {
  Problem p{3, {4.0, 0, 0, 0, 9.0, 0, 0, 0, 1.0}, {2.0, 3.0, 4.0}};
  const EigenSolution s = solve(p);
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.lambda, (std::vector<double>{2.0, 3.0, 0.25}));  // node order
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(s.v[static_cast<std::size_t>(k) * 3 + i], i == k ? 1.0 / std::sqrt(p.c[i]) : 0.0);
}

TEST_F(ModalEigen, TooFewNodesAndBadCapacitancesEndTheRun) {
  struct Case {
    Problem p;
    std::string message;
    int number;
  };
  const std::vector<Case> cases = {
      {{0, {0.0}, {1.0}}, "SLMODE: Invalid dimension of conductivity matrix", 2},
      {{1, {1.0}, {1.0}}, "SLMODE: Invalid dimension of conductivity matrix", 2},
      {{2, {1.0, 0.0, 0.0, 1.0}, {1.0, 0.0}},
       "SLMODE: Modal node without positive capacitance@Every node of the modal solution needs a positive capacitance",
       3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_end_status([&] { solve(c.p); }), 1);
    const auto frames = printed_frames(printed());
    ASSERT_EQ(frames.size(), 1u) << printed();
    EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx, c.message, 4, c.number, "LEIGEN"));
    frame_reset_for_tests();
    make_run_end_throw();
    capture_print();
  }
}

TEST_F(ModalEigen, AnIterationThatCannotConvergeReportsItsFailure) {
  // A sweep limit of one cannot diagonalise a coupled 3 x 3 problem.
  std::vector<double> a = {2.0, -1.0, 0.0, -1.0, 2.0, -1.0, 0.0, -1.0, 2.0};
  std::vector<double> v(9, 0.0);
  for (int i = 0; i < 3; ++i) v[static_cast<std::size_t>(i) * 3 + i] = 1.0;
  std::int32_t status = 0;
  EXPECT_EQ(run_end_status([&] {
              LDIAGN(1, kEigenRotationTolerance, Mat<double>(a.data(), 3, 3), 3, Mat<double>(v.data(), 3, 3), status);
            }),
            1);
  const auto frames = printed_frames(printed());
  ASSERT_EQ(frames.size(), 1u) << printed();
  EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx, "SLMODE: Failed in Eigen value solution", 4, 1, "LDIAGN"));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
