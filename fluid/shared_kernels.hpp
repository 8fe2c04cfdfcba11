// Small kernels that the hydraulic solution of the single-phase solutions and
// the two-phase solution share: the Fanning friction factor of a link end, the
// relative flow-change test, the net mass inflow of a fluid node and the
// submodel of a fluid node. None keeps state.
#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/array.hpp"

namespace tna {

// Fanning friction factor f of a link end with flow area a, hydraulic
// diameter d, mass flow m, wall roughness eps and dynamic viscosity mu:
// 0 for a roughness below 1.0E-37 (a frictionless wall); left as the caller
// had it for a flow below 1.0E-37; 16 / Re below Re 2000; above Re 4000 the
// explicit turbulent fit; between them a straight line from 0.008 at Re 2000
// to the turbulent value at 4000. A zero area, diameter or viscosity is not
// guarded.
void FLFRLS(double a, double d, double m, double eps, double mu, double& f);

// The friction law of a link end at one flow: its factor F and its slope
// Re dF/dRe / F.
struct FrictionLaw {
  double factor = 0.0;
  double log_slope = 0.0;
};

// FLFRLS's factor (bit for bit; `before` where FLFRLS leaves F as the caller
// had it) and the law's slope at the same link end and flow, from one
// evaluation of the law: -1 below Re 2000 (16 / Re, no slope worked out),
// that of the transition line between 2000 and 4000, that of the turbulent
// fit above 4000 with its constant C held (the fit steps where C does, and
// has no slope there), from the fit's logarithms already taken for F; 0 for
// a frictionless wall or no flow.
FrictionLaw friction_factor_and_slope(double a, double d, double m, double eps, double mu, double before);

// The constant C of the turbulent fit 1 / (16 (C + log10(R / (5.02 B)))^2)
// for the roughness term B: 0.057 up to 2, then 0.044, 0.029, 0.018, 0.0087,
// 0.0013 up to 10, 20, 40, 100, 1000, and 8.0E-5 beyond.
double friction_fit_constant(double b);

// Which of those seven constants the fit takes for B: 0 (0.057) to 6
// (8.0E-5); the fit steps wherever this changes.
std::int32_t friction_fit_band(double b);

// The band of the turbulent fit (friction_fit_band) that FLFRLS takes at a
// link end with flow area a, hydraulic diameter d, mass flow m, wall
// roughness eps and viscosity mu: that of B at Re 4000 below it (the
// transition line reads the fit there, and laminar flow none), so that the
// fit steps between two flows as many times as their bands differ; -1 for a
// frictionless wall or no flow.
std::int32_t friction_fit_band_at(double a, double d, double m, double eps, double mu);

// The Reynolds number from which the turbulent fit reads its own Reynolds
// number (and may step); below it the fit is read at this one.
inline constexpr double kFitFromReynolds = 4000.0;

// A link end as the turbulent fit's band sees it.
struct FitEnd {
  double area = 0.0, diameter = 0.0, roughness = 0.0, viscosity = 0.0;
};

// The bands of the fit (friction_fit_band_at) at both ends of a link at
// flow m, as one code: equal codes, equal bands at both ends.
inline std::int32_t link_fit_bands(const FitEnd& f, const FitEnd& s, double m) {
  return 8 * friction_fit_band_at(f.area, f.diameter, m, f.roughness, f.viscosity) +
         friction_fit_band_at(s.area, s.diameter, m, s.roughness, s.viscosity);
}

// Whether the fit of either end can step between flows of magnitude up to
// `most`: its Reynolds number there lies above kFitFromReynolds (below it
// both flows read the band at Re 4000, and link_fit_bands cannot differ).
inline bool fit_can_step(const FitEnd& f, const FitEnd& s, double most) {
  const auto above = [most](const FitEnd& e) {
    return !(most * e.diameter / (e.area * e.viscosity) <= kFitFromReynolds);
  };
  return above(f) || above(s);
}

// The flow magnitude at a link end (flow area a, hydraulic diameter d,
// roughness eps, viscosity mu) at which the turbulent fit's B reaches the
// upper limit of band `limit` (0 .. 5: 2, 10, 20, 40, 100, 1000), where the
// fit steps from that band to the next: to the rounding of the Reynolds
// number's root; NaN for a frictionless wall, another band, or a limit B
// passes below Re 4000 (where the fit does not step).
double friction_fit_step_flow(double a, double d, double eps, double mu, std::int32_t limit);

// Relative change of a flow: |(new - old) / old| when |old| > threshold, else
// |(new - old) / new| when |new| > threshold, else 0. A change strictly larger
// than `worst` replaces it (and `worst_link` becomes `link`); a change that is
// not a number replaces it and then stays, so that no convergence test passes.
inline void MFCHK(std::int32_t link, double threshold, double new_flow, double old_flow, std::int32_t& worst_link,
                  double& worst) {
  double change = 0.0;
  if (std::fabs(old_flow) > threshold) {
    change = std::fabs((new_flow - old_flow) / old_flow);
  } else if (std::fabs(new_flow) > threshold) {
    change = std::fabs((new_flow - old_flow) / new_flow);
  } else if (std::isnan(new_flow) || std::isnan(old_flow)) {
    change = new_flow - old_flow;
  }
  if (std::isnan(worst)) return;
  if (change > worst || std::isnan(change)) {
    worst = change;
    worst_link = link;
  }
}

// Net mass inflow of fluid node `node`: over its mass-flow links in store
// order, each link of status "A" other than `excluded` subtracts its flow
// when node is the link's first node (the other end is the second) and adds
// it otherwise; plus the node's mass-flow source. `pairs` holds the links'
// node pairs (2l - 1, 2l); the store and its node starts are read as runs
// (store/pcs_fluid_view.hpp), the thermal statuses only give their count.
double MFCONS(TextVec link_statuses, Vec<double> sources, Vec<std::int32_t> pairs, Vec<std::int32_t> store,
              Vec<std::int32_t> starts, std::int32_t excluded, Vec<double> flows, std::int32_t node,
              TextVec thermal_statuses);

// The submodel number of fluid node n.
std::int32_t SMODND(std::int32_t n);

}  // namespace tna
