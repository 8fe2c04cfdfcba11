#include "fluid/shared_kernels.hpp"

#include <cmath>
#include <iterator>
#include <limits>

#include "frame/array_utils.hpp"
#include "frame/fatal.hpp"
#include "frame/global_arrays.hpp"
#include "store/pcs_fluid_view.hpp"

namespace tna {

namespace {

// log10(4000 / 5.02), the logarithm of the turbulent fit at the transition end.
constexpr double kLog4000 = 2.9013562741829433;
constexpr double kLn10 = 2.302585092994046;

// SMINRL, inlined: the law is evaluated at every end of every link and pass.
bool below_real_zero(double x) { return std::fabs(x) < kRealZero; }

// The turbulent fit's terms at Reynolds number re, read at Re 4000 below it
// (where the transition line takes the fit's value): that Reynolds number,
// the roughness part eps Re / (18.57 D) of B, and B.
struct FitTerms {
  double at = 0.0, rough = 0.0, b = 0.0;
};
FitTerms fit_terms(double d, double eps, double re) {
  const bool below = re < 4000.0;
  FitTerms t;
  t.at = below ? 4000.0 : re;
  t.rough = eps * t.at / (d * 18.57);
  t.b = t.rough + (below ? kLog4000 : std::log10(t.at / 5.02));
  return t;
}

// The friction law at a link end (FLFRLS, friction_factor_and_slope): the
// factor, and the slope where kSlope asks for it.
template <bool kSlope>
FrictionLaw friction_law(double a, double d, double m, double eps, double mu, double before) {
  FrictionLaw r{before, 0.0};
  if (below_real_zero(eps)) {
    r.factor = 0.0;
    return r;
  }
  if (below_real_zero(m)) return r;
  const double re = std::fabs(m) * d / (a * mu);
  if (re < 2000.0) {
    r.factor = 16.0 / re;
    if constexpr (kSlope) r.log_slope = -1.0;
    return r;
  }
  const bool transition = re < 4000.0;
  const FitTerms fit = fit_terms(d, eps, re);
  const double rough = fit.rough, b = fit.b;
  const double lg = friction_fit_constant(b) + std::log10(fit.at / (b * 5.02));
  const double turbulent = 1.0 / (16.0 * (lg * lg));
  if (transition) {
    // F = 0.008 + (Re / 2000 - 1) (F4000 - 0.008): Re dF/dRe / F.
    r.factor = 0.008 + (re / 2000.0 - 1.0) * (turbulent - 0.008);
    if constexpr (kSlope) r.log_slope = re / 2000.0 * (turbulent - 0.008) / r.factor;
    return r;
  }
  r.factor = turbulent;
  // F = 1 / (16 L^2), L = C + log10(Re / (5.02 B)), B = eps Re / (18.57 D) +
  // log10(Re / 5.02): Re dF/dRe / F = -2 Re dL/dRe / L, with Re dL/dRe =
  // (1 - Re dB/dRe / B) / ln 10 and Re dB/dRe = eps Re / (18.57 D) + 1 / ln 10.
  if constexpr (kSlope) r.log_slope = -2.0 * (1.0 - (rough + 1.0 / kLn10) / b) / (kLn10 * lg);
  return r;
}

}  // namespace

void FLFRLS(double a, double d, double m, double eps, double mu, double& f) {
  f = friction_law<false>(a, d, m, eps, mu, f).factor;
}

FrictionLaw friction_factor_and_slope(double a, double d, double m, double eps, double mu, double before) {
  return friction_law<true>(a, d, m, eps, mu, before);
}

double friction_fit_constant(double b) {
  static constexpr double kConstants[] = {0.057, 0.044, 0.029, 0.018, 0.0087, 0.0013, 8.0e-5};
  return kConstants[friction_fit_band(b)];
}

namespace {
constexpr double kFitLimits[] = {2.0, 10.0, 20.0, 40.0, 100.0, 1000.0};
}  // namespace

std::int32_t friction_fit_band(double b) {
  std::int32_t band = 0;
  for (const double limit : kFitLimits) {
    if (b <= limit) return band;
    ++band;
  }
  return band;
}

double friction_fit_step_flow(double a, double d, double eps, double mu, std::int32_t limit) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  if (limit < 0 || limit >= static_cast<std::int32_t>(std::size(kFitLimits)) || SMINRL(eps)) return kNan;
  const double target = kFitLimits[limit], slope = eps / (d * 18.57);
  // B(Re) = slope Re + log10(Re / 5.02) rises and bends down: Newton from
  // Re 4000, where B lies below the limit, stays below the root and rises
  // to it.
  double re = 4000.0;
  if (!(fit_terms(d, eps, re).b < target)) return kNan;
  for (int pass = 0; pass < 100; ++pass) {
    const double g = slope * re + std::log10(re / 5.02) - target;
    const double next = re - g / (slope + 1.0 / (re * kLn10));
    if (!(next > re)) break;
    re = next;
  }
  return re * a * mu / d;
}

std::int32_t friction_fit_band_at(double a, double d, double m, double eps, double mu) {
  if (SMINRL(eps) || SMINRL(m)) return -1;
  return friction_fit_band(fit_terms(d, eps, std::fabs(m) * d / (a * mu)).b);
}

double MFCONS(TextVec link_statuses, Vec<double> sources, Vec<std::int32_t> pairs, Vec<std::int32_t> store,
              Vec<std::int32_t> starts, std::int32_t excluded, Vec<double> flows, std::int32_t node,
              TextVec thermal_statuses) {
  double sum = 0.0;
  const FluidStoreView view(store, starts, static_cast<std::int32_t>(thermal_statuses.size()));
  for (const PcsEntry e : view.links(node)) {
    const std::int32_t link = e.conductor;
    if (link == excluded || link_statuses(link)[0] != 'A') continue;
    if (e.neighbour == pairs(2 * static_cast<std::int64_t>(link))) {
      sum -= flows(link);
    } else {
      sum += flows(link);
    }
  }
  return sum + sources(node);
}

std::int32_t SMODND(std::int32_t n) { return gar_fluidnodemodelnums(n); }

}  // namespace tna
