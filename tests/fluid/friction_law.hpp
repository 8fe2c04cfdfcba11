// The wall friction law of the fluid links, written out for the tests from
// its definition, so that flows are checked against the law rather than
// against the code that solves it: the Fanning factor (none on a wall of no
// roughness; 16 / Re below Re
// 2000; the explicit turbulent fit from Re 4000, with the constant C that
// steps with the roughness term B; a straight line between the two), and the
// drop m R(m) that a link between two pipe nodes asks at flow m.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace tna::testing {

// The roughness term B of the turbulent fit at Reynolds number r (4000 or
// more) for roughness eps and hydraulic diameter d.
inline double fit_roughness_term(double r, double eps, double d) {
  return eps * r / (d * 18.57) + std::log10(r / 5.02);
}

// The steps of B at which the fit's constant C changes, and C up to each.
inline constexpr double kFitSteps[] = {2.0, 10.0, 20.0, 40.0, 100.0, 1000.0};
inline constexpr double kFitConstants[] = {0.057, 0.044, 0.029, 0.018, 0.0087, 0.0013, 8.0e-5};

inline double fanning_factor(double re, double eps, double d) {
  // A wall without roughness (smooth, FF 0) carries no friction at all: its
  // factor is 0 by definition, not the laminar 16 / Re.
  if (eps == 0.0) return 0.0;
  if (re < 2000.0) return 16.0 / re;
  const double r = re < 4000.0 ? 4000.0 : re;
  const double b = fit_roughness_term(r, eps, d);
  double c = kFitConstants[6];
  for (int i = 0; i < 6; ++i) {
    if (b <= kFitSteps[i]) {
      c = kFitConstants[i];
      break;
    }
  }
  const double sum = c + std::log10(r / (b * 5.02));
  const double turbulent = 1.0 / (16.0 * sum * sum);
  return re >= 4000.0 ? turbulent : 0.008 + (re / 2000.0 - 1.0) * (turbulent - 0.008);
}

// The Reynolds numbers between lo and hi (both 4000 or more) at which the
// fit's constant steps for this roughness and diameter: where B crosses one
// of its steps (B rises with Re), each found by bisection.
inline std::vector<double> fit_step_reynolds(double lo, double hi, double eps, double d) {
  std::vector<double> out;
  for (const double step : kFitSteps) {
    if (!(fit_roughness_term(lo, eps, d) < step && fit_roughness_term(hi, eps, d) > step)) continue;
    double a = lo, b = hi;
    for (int i = 0; i < 200; ++i) {
      const double mid = 0.5 * (a + b);
      (fit_roughness_term(mid, eps, d) <= step ? a : b) = mid;
    }
    out.push_back(b);
  }
  return out;
}

// One end of a link between pipe nodes: its geometry and fluid state.
struct PipeEnd {
  double area, diameter, length, roughness, density, viscosity;
};

// The drop m R(m) (Pa) that a link asks at flow m > 0 from end f to end s,
// with fitting loss gp: the friction of both ends' lengths, the fitting loss
// at the upstream density, and the momentum flux m^2 (1 / (rho_s A_s^2) -
// 1 / (rho_f A_f^2)) with which the fluid leaves faster than it came.
inline double link_drop(double m, const PipeEnd& f, const PipeEnd& s, double gp) {
  auto friction = [m](const PipeEnd& e) {
    const double re = m * e.diameter / (e.area * e.viscosity);
    return fanning_factor(re, e.roughness, e.diameter) * e.length / (e.density * e.diameter * e.area * e.area);
  };
  const double fitting = 1.0 / (2.0 * gp * f.density * f.area * f.area);
  const double flux = 1.0 / (s.density * s.area * s.area) - 1.0 / (f.density * f.area * f.area);
  const double area = (1.0 / (s.area * s.area) - 1.0 / (f.area * f.area)) / (2.0 * f.density);
  return m * m * (friction(f) + friction(s) + fitting + flux - area);
}

// The drop P(f) - P(s) that a link asks at flow m of either sign (positive
// from end f to end s) where an end is a junction (status "Q" or "S"), from
// the hydraulic network solution's momentum-flux table. With hf = rho_f A_f^2
// and hs = rho_s A_s^2 the law reads
//   m R(m) = P(f) - P(s) + m2 - m4,
//   R(m) = (friction of both ends + fitting loss at the upstream density
//           and area) |m| - ((1/A_s^2 - 1/A_f^2) / (2 rho_u) + m1 - m3) m,
// m1 = 1/hf and m3 = 1/hs but where the table says otherwise (first row
// that holds):
//   m > 0:  f "Q", s "S": m1 = 0;  f "Q": m1 = 0, m2 = qf^2/hf;
//           f "S", s "Q": m3 = 0;
//   m <= 0: s "Q", f "S": m3 = 0;  s "Q": m3 = 0, m4 = qs^2/hs;
//           s "S", f "Q": m1 = 0;
// where qf (qs) is the flow of the other link of f (s) where it feeds that
// node, else 0 (the caller finds it). With both m1 and m3 as by default the
// law is link_drop's. Where s is "Q" the law jumps at rest: at m = 0 it asks
// qs^2/hs (the m <= 0 row), just above 0 nothing of it (or -qf^2/hf where f
// is "Q" too).
inline double junction_link_drop(double m, const PipeEnd& f, const PipeEnd& s, double gp, char cf, char cs,
                                 double qf, double qs) {
  const double a = std::fabs(m);
  auto friction = [a](const PipeEnd& e) {
    const double re = a * e.diameter / (e.area * e.viscosity);
    return fanning_factor(re, e.roughness, e.diameter) * e.length / (e.density * e.diameter * e.area * e.area);
  };
  const PipeEnd& u = m > 0.0 ? f : s;
  const double hf = f.density * f.area * f.area, hs = s.density * s.area * s.area;
  double m1 = 1.0 / hf, m2 = 0.0, m3 = 1.0 / hs, m4 = 0.0;
  if (m > 0.0) {
    if (cf == 'Q' && cs == 'S') {
      m1 = 0.0;
    } else if (cf == 'Q') {
      m1 = 0.0;
      m2 = qf * qf / hf;
    } else if (cf == 'S' && cs == 'Q') {
      m3 = 0.0;
    }
  } else {
    if (cs == 'Q' && cf == 'S') {
      m3 = 0.0;
    } else if (cs == 'Q') {
      m3 = 0.0;
      m4 = qs * qs / hs;
    } else if (cs == 'S' && cf == 'Q') {
      m1 = 0.0;
    }
  }
  double resistance = 0.0;
  if (m != 0.0) {
    const double loss = friction(f) + friction(s) + 1.0 / (2.0 * gp * u.density * u.area * u.area);
    const double area = (1.0 / (s.area * s.area) - 1.0 / (f.area * f.area)) / (2.0 * u.density);
    resistance = loss * a - (area + m1 - m3) * m;
  }
  return m * resistance - m2 + m4;
}

// The two-phase solution's momentum link between pipe nodes (not junctions,
// at one height, of fixed volume, QTRSOL "YES": no inertia), written out from
// its momentum balance. Its resistance at flow m > 0 carries the friction
// of both ends and the fitting loss at the upstream density as link_drop
// does, and the momentum flux as 2 (m / A_s^2 - m / A_f^2) / rho_m less the
// area change's (1 / A_s^2 - 1 / A_f^2) m / (2 rho_m), rho_m the ends'
// density weighted by the other end's length: the drop it asks before the
// flux the ends' densities carry,
//   start_drop(m) = m^2 (friction + fitting + 3/2 (1/A_s^2 - 1/A_f^2) / rho_m),
// is the law a link at rest starts on. At a converged flow the law also
// moves the flux u^2 (rho_s / A_s^2 - rho_f / A_f^2), u = m / rho_m, to the
// pressures' side:
//   momentum_link_drop(m) = start_drop(m) - u^2 (rho_s / A_s^2 - rho_f / A_f^2).
inline double mean_density(const PipeEnd& f, const PipeEnd& s) {
  return (s.density * f.length + f.density * s.length) / (f.length + s.length);
}
inline double momentum_start_drop(double m, const PipeEnd& f, const PipeEnd& s, double gp) {
  auto friction = [m](const PipeEnd& e) {
    const double re = m * e.diameter / (e.area * e.viscosity);
    return fanning_factor(re, e.roughness, e.diameter) * e.length / (e.density * e.diameter * e.area * e.area);
  };
  const double fitting = 1.0 / (2.0 * gp * f.density * f.area * f.area);
  const double flux = 1.5 * (1.0 / (s.area * s.area) - 1.0 / (f.area * f.area)) / mean_density(f, s);
  return m * m * (friction(f) + friction(s) + fitting + flux);
}
inline double momentum_link_drop(double m, const PipeEnd& f, const PipeEnd& s, double gp) {
  const double u = m / mean_density(f, s);
  return momentum_start_drop(m, f, s, gp) - u * u * (s.density / (s.area * s.area) - f.density / (f.area * f.area));
}

// Where a rising law g(m) meets `drop` between 0 and `hi` (g(hi) above it):
// bisection to the rounding of m. `root` tells whether g meets the drop there
// (to 1e-12 of it) or jumps over it.
struct LawCrossing {
  double flow;
  bool root;
};
inline LawCrossing law_crossing(const std::function<double(double)>& g, double drop, double hi) {
  double a = 0.0, b = hi;
  for (int i = 0; i < 2000 && b - a > 1.0e-15 * b; ++i) {
    const double mid = 0.5 * (a + b);
    (g(mid) < drop ? a : b) = mid;
  }
  const bool root = std::fabs(g(b) - drop) <= 1.0e-12 * drop || std::fabs(g(a) - drop) <= 1.0e-12 * drop;
  return {b, root};
}

}  // namespace tna::testing
