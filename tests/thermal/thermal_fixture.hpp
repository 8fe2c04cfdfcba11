// Thermal solution tests: a fresh frame and store per test, the run end made
// to throw, printed output captured; control constants for the Crank-Nicolson
// solution; and an independent reference for the networks the tests build
// (the nodal heat balances written from the model description, a dense Newton
// solve of the steady state and an implicit-Euler integration with Richardson
// extrapolation for transients).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frame/array_utils.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "store/store_reset.hpp"
#include "tests/frame/frame_fixture.hpp"
#include "tests/store/message_frames.hpp"
#include "tests/support/run_end_guard.hpp"
#include "tests/support/test_model.hpp"
#include "thermal/solution_seams.hpp"

namespace tna::testing {

inline void set_undefined(double& value) {
  const std::int32_t word = kUndefined;
  std::memcpy(&value, &word, sizeof word);
}

// Control constants of a Crank-Nicolson run from 0 to t_end with fixed steps
// h, no limits.
inline void fixed_step_controls(double t_end, double h) {
  GLOR.TIMEO = 0.0;
  GLOR.TIMEND = t_end;
  GLOR.OUTINT = t_end;
  GLOR.DTIMEI = h;
  GLOR.DTMIN = h;
  GLOR.DTMAX = h;
  GLOR.DTPMAX = 1.0e10;
  GLOR.DTROCA = 1.0e10;
  GLOR.RELXCA = 1.0e-13;
  GLOI.NLOOP = 200;
  GLOR.ARITH = 0.0;
  GLOR.DAMPT = 1.0;
  GLOR.STEFAN = 5.6704e-8;
  GLOR.TABS = 273.15;
  GLOI.METHOD = 0;
}

class ThermalFixture : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    store_reset_for_tests();
    thermal_reset_for_tests();
    make_run_end_throw();
    capture_print();
  }
  void TearDown() override {
    thermal_reset_for_tests();
    store_reset_for_tests();
    FrameFixture::TearDown();
  }

  // Builds the model with room for the solutions' work space.
  void build(TestModel model, std::int32_t core = 20000) {
    model.dynamic_core = core;
    BuildResult r;
    ASSERT_EQ(run_end_status([&] { r = build_test_model(model); }), -1) << printed();
    ASSERT_TRUE(r.ok());
    FLAGS.NextFreeIntCore = 1;
    FLAGS.NextFreeRealCore = 1;
  }

  // User arrays of the given types and values (one dimension each), with a
  // descriptor look-up that reads their information entries.
  void make_arrays(const std::vector<std::pair<int, std::vector<double>>>& arrays) {
    std::int64_t values = 0;
    for (const auto& a : arrays) values += static_cast<std::int64_t>(a.second.size());
    const auto n = static_cast<std::int64_t>(arrays.size());
    gar_arrayinfolist.allocate(5 * n);
    gar_arrayinfopointers.allocate(n);
    gar_arrayvaluesreal.allocate(values);
    FLAGS.NumAllArrays = static_cast<std::int32_t>(n);
    std::int32_t next = 1;
    for (std::int64_t k = 1; k <= n; ++k) {
      const auto& a = arrays[static_cast<std::size_t>(k - 1)];
      const auto size = static_cast<std::int32_t>(a.second.size());
      const std::int64_t p = 5 * (k - 1) + 1;
      gar_arrayinfopointers(k) = static_cast<std::int32_t>(p);
      gar_arrayinfolist(p) = a.first;
      gar_arrayinfolist(p + 1) = size;
      gar_arrayinfolist(p + 2) = next;
      gar_arrayinfolist(p + 3) = 1;
      gar_arrayinfolist(p + 4) = size;
      for (std::int32_t v = 0; v < size; ++v) gar_arrayvaluesreal(next + v) = a.second[static_cast<std::size_t>(v)];
      next += size;
    }
    solution_seams().APARS = [](std::int32_t array) {
      ArrayDescriptor d;
      if (array < 1 || array > FLAGS.NumAllArrays) {
        d.error_code = 402;
        return d;
      }
      const std::int32_t p = gar_arrayinfopointers(array);
      d.type_code = gar_arrayinfolist(p);
      d.size = gar_arrayinfolist(p + 1);
      d.first_value = gar_arrayinfolist(p + 2);
      d.dimensions = gar_arrayinfolist(p + 3);
      d.product = gar_arrayinfolist(p + 4);
      return d;
    };
  }

  // Control constants of a Crank-Nicolson run with fixed steps h, no limits.
  static void fixed_steps(double t_end, double h) { fixed_step_controls(t_end, h); }
};

// ---- reference network ----
// One submodel; nodes by position (1-based). A node of status "B" is held at
// its temperature; every other node obeys C dT/dt = Q + flows.
struct RefNetwork {
  struct Link {
    int a, b;
    double g;
  };
  std::vector<double> c, q;
  std::vector<char> status;
  std::vector<Link> linear, radiative, fluidic;  // fluidic: heat into b only, g (Ta - Tb)
  double stefan = 5.6704e-8, tabs = 273.15;

  static RefNetwork of(const TestSubmodel& s) {
    RefNetwork n;
    const PositionMap pos(s);
    for (const TestNode& node : s.nodes) {
      n.c.push_back(node.capacitance);
      n.q.push_back(node.internal_source);
      n.status.push_back(node.status);
    }
    auto add = [&](const std::vector<TestConductor>& from, std::vector<Link>& to) {
      for (const TestConductor& k : from)
        if (k.activity == 'A') to.push_back({pos(k.first) - 1, pos(k.second) - 1, k.value});
    };
    add(s.linear, n.linear);
    add(s.radiative, n.radiative);
    add(s.fluidic, n.fluidic);
    return n;
  }
  std::size_t size() const { return c.size(); }

  // Net heat flow into every node.
  std::vector<double> flows(const std::vector<double>& t) const {
    std::vector<double> f(q);
    for (const Link& l : linear) {
      f[l.a] += l.g * (t[l.b] - t[l.a]);
      f[l.b] += l.g * (t[l.a] - t[l.b]);
    }
    for (const Link& l : radiative) {
      const double x = std::pow(t[l.b] + tabs, 4) - std::pow(t[l.a] + tabs, 4);
      f[l.a] += stefan * l.g * x;
      f[l.b] -= stefan * l.g * x;
    }
    for (const Link& l : fluidic) f[l.b] += l.g * (t[l.a] - t[l.b]);
    return f;
  }

  // Solves G(x) = 0 for the free nodes by Newton with a dense finite-difference
  // Jacobian and Gaussian elimination with partial pivoting.
  std::vector<double> newton(std::vector<double> t,
                             const std::function<std::vector<double>(const std::vector<double>&)>& residual) const {
    const std::size_t n = size();
    for (int it = 0; it < 100; ++it) {
      const std::vector<double> r = residual(t);
      std::vector<std::vector<double>> j(n, std::vector<double>(n + 1, 0.0));
      double norm = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        norm = std::max(norm, std::fabs(r[i]));
        j[i][n] = -r[i];
      }
      for (std::size_t k = 0; k < n; ++k) {
        std::vector<double> tp(t);
        const double d = 1e-6 * std::max(1.0, std::fabs(t[k]));
        tp[k] += d;
        const std::vector<double> rp = residual(tp);
        for (std::size_t i = 0; i < n; ++i) j[i][k] = (rp[i] - r[i]) / d;
      }
      for (std::size_t k = 0; k < n; ++k) {
        std::size_t p = k;
        for (std::size_t i = k + 1; i < n; ++i)
          if (std::fabs(j[i][k]) > std::fabs(j[p][k])) p = i;
        std::swap(j[k], j[p]);
        for (std::size_t i = k + 1; i < n; ++i) {
          const double m = j[i][k] / j[k][k];
          for (std::size_t l = k; l <= n; ++l) j[i][l] -= m * j[k][l];
        }
      }
      std::vector<double> dx(n);
      for (std::size_t k = n; k-- > 0;) {
        double s = j[k][n];
        for (std::size_t l = k + 1; l < n; ++l) s -= j[k][l] * dx[l];
        dx[k] = s / j[k][k];
      }
      double step = 0.0;
      for (std::size_t k = 0; k < n; ++k) {
        t[k] += dx[k];
        step = std::max(step, std::fabs(dx[k]));
      }
      if (step < 1e-12) break;
    }
    return t;
  }

  // The steady state: every free node balanced, boundaries held.
  std::vector<double> steady(const std::vector<double>& start) const {
    return newton(start, [&](const std::vector<double>& t) {
      std::vector<double> f = flows(t);
      for (std::size_t i = 0; i < size(); ++i)
        if (status[i] == 'B') f[i] = t[i] - start[i];
      return f;
    });
  }

  // Implicit Euler over [0, t_end] in `steps` steps (capacitance-free nodes
  // balanced at every step).
  std::vector<double> implicit_euler(std::vector<double> t, double t_end, int steps) const {
    const double h = t_end / steps;
    for (int s = 0; s < steps; ++s) {
      const std::vector<double> old = t;
      t = newton(t, [&](const std::vector<double>& x) {
        std::vector<double> f = flows(x);
        for (std::size_t i = 0; i < size(); ++i) {
          if (status[i] == 'B')
            f[i] = x[i] - old[i];
          else
            f[i] = c[i] * (x[i] - old[i]) / h - f[i];
        }
        return f;
      });
    }
    return t;
  }

  // Richardson extrapolation of two implicit-Euler runs (first order).
  std::vector<double> accurate(const std::vector<double>& t, double t_end, int steps) const {
    const std::vector<double> coarse = implicit_euler(t, t_end, steps);
    const std::vector<double> fine = implicit_euler(t, t_end, 2 * steps);
    std::vector<double> out(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) out[i] = 2.0 * fine[i] - coarse[i];
    return out;
  }
};

inline std::vector<double> thermal_temps() {
  std::vector<double> t;
  for (std::int64_t i = 1; i <= FLAGS.NumThermalNodes; ++i) t.push_back(gar_thermalnodetemps(i));
  return t;
}

}  // namespace tna::testing
