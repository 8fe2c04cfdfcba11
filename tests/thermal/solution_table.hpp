// The transient solutions as the method-contract tests run them: one row per
// solution with the control constants of its runs and the accuracy its
// results are held to. A solution added to the library adds its row here.
#pragma once

#include <ostream>

#include "tests/thermal/thermal_fixture.hpp"
#include "thermal/slcrnc.hpp"
#include "thermal/slfrwd.hpp"
#include "thermal/slfwbk.hpp"
#include "thermal/slgear.hpp"
#include "thermal/slmode.hpp"

namespace tna::testing {

struct SolutionRow {
  const char* name;
  void (*run)();
  // The control constants of a run from 0 to t_end with steps of about h,
  // none longer than h_max.
  void (*controls)(double t_end, double h, double h_max);
  double steady_tolerance;  // of each temperature against the dense steady state
  double heat_tolerance;    // of sum C T in a closed network, relative
};

inline void PrintTo(const SolutionRow& row, std::ostream* os) { *os << row.name; }

namespace solution_controls {

// Iterated to a tight tolerance; DTPMAX bounds the steps that the end of the
// run allows to grow.
inline void iterated(double t_end, double h, double h_max) {
  fixed_step_controls(t_end, h);
  GLOR.DTMAX = h_max;
  GLOR.DTPMAX = 5.0;
}

// The explicit step is 0.95 of the smallest time constant (DTIMEI is
// replaced): DTMIN must not hold it above that.
inline void explicit_forward(double t_end, double, double h_max) {
  fixed_step_controls(t_end, 1.0);
  GLOR.DTMIN = 1.0e-6;
  GLOR.DTMAX = h_max;
}

// First step h; the error test chooses the others.
inline void gear(double t_end, double h, double h_max) {
  fixed_step_controls(t_end, h);
  GLOR.DTMIN = 1.0e-6;
  GLOR.DTMAX = h_max;
  GLOR.RELXCA = 1.0e-8;
  GLOI.NLOOP = 50;
}

// Every step starts from 0.95 of the smallest time constant, at least h.
inline void modal(double t_end, double h, double h_max) {
  fixed_step_controls(t_end, h);
  GLOR.DTMAX = h_max;
  GLOI.NLOOP = 50;
  GLOR.RELXCA = 1.0e-10;
}

}  // namespace solution_controls

inline const SolutionRow kThermalSolutions[] = {
    // The iterated methods keep sum C T to their iteration tolerance, the
    // explicit one to rounding; the Gear correctors to RELXCA per step.
    {"SLCRNC", SLCRNC, solution_controls::iterated, 1e-6, 1e-11},
    {"SLFWBK", SLFWBK, solution_controls::iterated, 1e-6, 1e-11},
    {"SLFRWD", SLFRWD, solution_controls::explicit_forward, 1e-6, 1e-12},
    {"SLGEAR", SLGEAR, solution_controls::gear, 1e-5, 1e-7},
    {"SLGRDJ", SLGRDJ, solution_controls::gear, 1e-5, 1e-7},
    {"SLMODE", SLMODE, solution_controls::modal, 1e-4, 1e-9},
};

}  // namespace tna::testing
