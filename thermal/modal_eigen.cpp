#include "thermal/modal_eigen.hpp"

#include <algorithm>
#include <cmath>

#include "frame/array_utils.hpp"
#include "frame/fatal.hpp"
#include "frame/messages.hpp"

namespace tna {

namespace {

// Guard limit of a loop over at most `passes` passes.
std::int64_t bound(std::int64_t passes) { return passes + 1; }

// Row p := c row p + s row q, row q := c row q - s row p, columns lo .. hi.
void rotate_rows(Mat<double> a, std::int64_t p, std::int64_t q, double c, double s, std::int64_t lo, std::int64_t hi) {
  for (std::int64_t j = lo; j <= hi; ++j) {
    const double ap = a(p, j);
    const double aq = a(q, j);
    a(p, j) = c * ap + s * aq;
    a(q, j) = c * aq - s * ap;
  }
}

// Column p := c column p + s column q, column q := c column q - s column p,
// rows lo .. hi.
void rotate_columns(Mat<double> v, std::int64_t p, std::int64_t q, double c, double s, std::int64_t lo,
                    std::int64_t hi) {
  double* vp = &v(1, p);
  double* vq = &v(1, q);
  for (std::int64_t i = lo - 1; i < hi; ++i) {
    const double xp = vp[i];
    const double xq = vq[i];
    vp[i] = c * xp + s * xq;
    vq[i] = c * xq - s * xp;
  }
}

}  // namespace

void LEIGEN(Vec<double> c, std::int32_t n, Mat<double> a, Mat<double> v, std::int32_t& status) {
  status = 0;
  if (n < 2) fatal_message("SLMODE: Invalid dimension of conductivity matrix", 2, "LEIGEN");
  // A capacitance that is not positive has no real square root in the scaling.
  for (std::int64_t j = 1; j <= n; ++j) {
    if (!(c(j) > 0.0) || !std::isfinite(c(j)))
      fatal_message(
          "SLMODE: Modal node without positive capacitance@Every node of the modal solution needs a positive "
          "capacitance",
          3, "LEIGEN");
  }
  LoopGuard guard("LEIGEN", bound(2 * static_cast<std::int64_t>(n)));
  for (std::int64_t i = 1; i <= n; ++i) {
    guard.tick();
    for (std::int64_t j = 1; j <= n; ++j) v(j, i) = 0.0;
    v(i, i) = 1.0;
    for (std::int64_t j = 1; j <= n; ++j) a(j, i) = a(j, i) / std::sqrt(c(j) * c(i));
  }
  if (n > 2) LTRIDG(a, n, v, status);
  LDIAGN(30 * n, kEigenRotationTolerance, a, n, v, status);  // a failure ends the run
  LSRTEV(n, a);
  for (std::int64_t j = 1; j <= n; ++j) {
    guard.tick();
    const double scale = std::sqrt(c(j));
    for (std::int64_t k = 1; k <= n; ++k) v(j, k) = v(j, k) / scale;
  }
}

void LTRIDG(Mat<double> a, std::int32_t n, Mat<double> v, std::int32_t& status) {
  status = 0;
  LoopGuard guard("LTRIDG", bound(static_cast<std::int64_t>(n) * n));
  for (std::int64_t i = 1; i <= n - 2; ++i) {
    const std::int64_t p = i + 1;
    for (std::int64_t k = i + 2; k <= n; ++k) {
      guard.tick();
      const double b = a(k, i);
      if (SMINRL(b)) continue;
      const double piv = a(p, i);
      double c = 0.0;
      double s = 0.0;
      if (SMINRL(piv)) {
        c = 0.0;
        s = b < 0.0 ? -1.0 : 1.0;
      } else {
        const double t = b / piv;
        c = 1.0 / std::sqrt(t * t + 1.0);
        s = t * c;
      }
      a(p, i) = c * piv + s * b;
      a(k, i) = 0.0;
      a(i, p) = a(p, i);
      a(i, k) = 0.0;
      // Rows p and k in columns p .. n, then the 2 x 2 block from the other side.
      rotate_rows(a, p, k, c, s, p, n);
      const double app = a(p, p);
      const double apk = a(p, k);
      const double akp = a(k, p);
      const double akk = a(k, k);
      a(p, p) = c * app + s * apk;
      a(p, k) = c * apk - s * app;
      a(k, p) = c * akp + s * akk;
      a(k, k) = c * akk - s * akp;
      // Mirror the rotated rows into their columns.
      for (std::int64_t j = p; j <= n; ++j) {
        a(j, p) = a(p, j);
        a(j, k) = a(k, j);
      }
      rotate_columns(v, p, k, c, s, 2, n);
    }
  }
}

void S8RCSC(Mat<double> a, std::int32_t n, std::int32_t start, double tolerance, double& cosine, double& sine,
            std::int32_t& position) {
  cosine = 1.0;
  sine = 0.0;
  LoopGuard guard("S8RCSC", bound(n));
  std::int32_t p = std::max(start, 1);
  for (; p < n; ++p) {
    guard.tick();
    const double sub = a(p + 1, p);
    if (SMINRL(sub)) {
      cosine = 1.0;
      sine = 0.0;
      continue;
    }
    const double diag = a(p, p);
    if (SMINRL(diag)) {
      cosine = 0.0;
      sine = sub < 0.0 ? -1.0 : 1.0;
      break;
    }
    const double t = sub / diag;
    cosine = 1.0 / std::sqrt(t * t + 1.0);
    sine = t * cosine;
    // A NaN cosine is never taken as negligible: the iteration then runs to its
    // sweep limit and fails.
    if (!(cosine > tolerance)) break;
  }
  position = p;
}

void LDIAGN(std::int32_t sweep_limit, double tolerance, Mat<double> a, std::int32_t n, Mat<double> v,
            std::int32_t& status) {
  status = 0;
  LoopGuard sweeps("LDIAGN", bound(sweep_limit));
  for (std::int64_t m = 1;; ++m) {
    sweeps.tick();
    if (m > sweep_limit) fatal_message("SLMODE: Failed in Eigen value solution", 1, "LDIAGN");
    double c = 1.0;
    double s = 0.0;
    std::int32_t p = n;
    S8RCSC(a, n, 1, tolerance, c, s, p);
    if (p >= n) return;
    LoopGuard positions("LDIAGN", bound(n));
    while (p < n) {
      positions.tick();
      const std::int64_t lo = p < 3 ? 1 : p - 2;
      const std::int64_t hi = std::min<std::int64_t>(p + 2, n);
      rotate_rows(a, p, p + 1, c, s, lo, hi);
      double c_next = 1.0;
      double s_next = 0.0;
      std::int32_t p_next = n;
      S8RCSC(a, n, p + 1, tolerance, c_next, s_next, p_next);
      a(p, p) = c * a(p, p) + s * a(p, p + 1);
      a(p + 1, p) = s * a(p + 1, p + 1);
      a(p + 1, p + 1) = c * a(p + 1, p + 1);
      for (std::int64_t j = lo; j <= hi; ++j) {
        a(j, p) = a(p, j);
        a(j, p + 1) = a(p + 1, j);
      }
      rotate_columns(v, p, p + 1, c, s, 1, n);
      p = p_next;
      c = c_next;
      s = s_next;
    }
  }
}

void LSRTEV(std::int32_t n, Mat<double> a) {
  double* words = a.data();
  LoopGuard guard("LSRTEV", bound(n));
  for (std::int64_t k = 2; k <= n; ++k) {
    guard.tick();
    words[k - 1] = a(k, k);
  }
}

}  // namespace tna
