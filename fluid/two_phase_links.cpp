#include "fluid/two_phase_links.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/hydraulic_support.hpp"
#include "fluid/low_drop_links.hpp"
#include "fluid/shared_kernels.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "store/pcs_fluid_view.hpp"

namespace tna {

namespace {

constexpr std::size_t kLinkTypeTextLength = 100;

char node_status(std::int32_t k) { return gar_fluidnodestatuses(k)[0]; }
std::int32_t first_node(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l) - 1); }
std::int32_t second_node(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l)); }
bool separated(std::int32_t end, std::int32_t l) { return gar_massflowlinkphasesepflags(end, l) != 0; }

double source_part(std::int32_t k) {
  const double s = gar_fluidnodemassflowsources(k);
  return s > 0.0 ? s : 0.0;
}

// The flow of the other link of junction `node` (other than `link`) when it
// feeds the node, else 0: its first link other than `link`, or the next one
// when that one's far node has status "S".
double feeding_flow(std::int32_t link, std::int32_t node) {
  const FluidStoreView store;
  std::int32_t other = 0;
  for (const PcsEntry e : store.links(node)) {
    if (e.conductor == link) continue;
    if (other == 0) {
      other = e.conductor;
      if (node_status(e.neighbour) != 'S') break;
    } else {
      other = e.conductor;
      break;
    }
  }
  if (other == 0) return 0.0;  // a lone link
  const double q = gar_massflowlinkflowrates(other);
  const bool feeds = (q > 0.0 && second_node(other) == node) || (!(q > 0.0) && first_node(other) == node);
  return feeds ? q : 0.0;
}

// Geometry rates of fluid node k from its volume change rate: the flow-area
// rate of an "A" node, the length rate of an "L" node.
struct GeometryRates {
  double area = 0.0, length = 0.0;
};
GeometryRates geometry_rates(std::int32_t k, double vr) {
  const char flag = gar_fluidnodevolumecontrolflags(k)[0];
  const double len = gar_fluidnodelengths(k);
  if (flag == 'A' && std::fabs(len) >= kFluidZero) return {vr / len, 0.0};
  if (flag == 'L') return {0.0, vr / gar_fluidnodeflowareas(k)};
  return {};
}

// Whether a momentum link of resistance r at flow m takes its flow from its
// nodes' balances (state -1): its drop |r m| is below MINDP, or its law has
// no resistance to invert (|r| about 0), whatever MINDP is.
bool below_law(double r, double m) { return std::fabs(r * m) < GLOR.MINDP || std::fabs(r) < kFluidZero; }

[[noreturn]] void unknown_link_type(std::string_view routine) {
  fatal_message(
      text_padded("Unrecognised mass flow link type@Allowed types: momentum, evaporative.", kLinkTypeTextLength), 1,
      routine);
}

// Momentum link l's ends as its law sees them for flows of one direction
// (forward: from the first node to the second, or at rest): densities and
// viscosities (a phase-separated off-take draws at the link's quality),
// the upstream density and area, the mean density and the interface height,
// the inertia, and the geometry the friction reads.
struct MomentumEnds {
  std::int32_t f = 0, s = 0;
  double rho_f = 0.0, mu_f = 0.0, rho_s = 0.0, mu_s = 0.0;
  double rho_u = 0.0, a_u = 0.0, rho_m = 0.0, z_i = 0.0;
  double a_f = 0.0, a_s = 0.0, l_f = 0.0, l_s = 0.0;
  double inertia = 0.0;
};

[[gnu::always_inline]] inline MomentumEnds momentum_ends(std::int32_t l, const TwoPhaseNodes& nodes,
                                                         std::int32_t qtrsol, bool forward) {
  MomentumEnds e;
  e.f = first_node(l);
  e.s = second_node(l);
  const double xl = gar_massflowlinkvapquals(l);
  auto end_state = [&](std::int32_t k, bool offtake, double& rho, double& mu) {
    const double p = gar_fluidnodepressures(k), t = gar_fluidnodetemps(k);
    const double x = gar_fluidnodevapourqualities(k);
    const std::int32_t type = fluid_type_of(k), node = fluid_node_index(k);
    if (offtake && std::fabs(xl - x) >= kFluidZero) {
      rho = XRHO(p, t, xl, type, node);
      mu = XVISC(p, t, xl, type, node);
    } else {
      rho = nodes.rho(k);
      mu = XVISC(p, t, x, type, node);
    }
  };
  end_state(e.f, separated(1, l) && forward, e.rho_f, e.mu_f);
  end_state(e.s, separated(2, l) && !forward, e.rho_s, e.mu_s);
  e.a_f = gar_fluidnodeflowareas(e.f);
  e.a_s = gar_fluidnodeflowareas(e.s);
  e.l_f = gar_fluidnodelengths(e.f);
  e.l_s = gar_fluidnodelengths(e.s);
  const double z_f = gar_fluidnodecoordsz(e.f), z_s = gar_fluidnodecoordsz(e.s);
  e.rho_u = forward ? e.rho_f : e.rho_s;
  e.a_u = forward ? e.a_f : e.a_s;
  e.z_i = z_f;
  e.rho_m = e.rho_f;
  if (std::fabs(e.l_f + e.l_s) >= kFluidZero) {
    e.z_i = (z_s * e.l_f + z_f * e.l_s) / (e.l_f + e.l_s);
    e.rho_m = (e.rho_s * e.l_f + e.rho_f * e.l_s) / (e.l_f + e.l_s);
  }
  const double theta = qtrsol == 0 ? 1.0 : 0.0;
  const double h_f = node_status(e.f) != 'H' ? 1.0 : 0.0, h_s = node_status(e.s) != 'H' ? 1.0 : 0.0;
  e.inertia = theta * (h_f * e.l_f / e.a_f + h_s * e.l_s / e.a_s) / 2.0;
  return e;
}

// The resistance R of momentum link l's law at flow m (of the ends'
// direction), with the momentum fluxes g_f, g_s of its ends: friction of
// both ends (their factors fric_f, fric_s, FLFRLS's; the second form takes
// them from FLFRLS), momentum flux, inertia over the step, the area change,
// the fitting loss and the pressure source's slope.
[[gnu::always_inline]] inline double momentum_resistance(std::int32_t l, const MomentumEnds& e, double m, double g_f,
                                                         double g_s, double fric_f, double fric_s) {
  const double kf = std::fabs(m) / (2.0 * gar_massflowlinkfittinglosses(l) * e.rho_u * e.a_u * e.a_u);
  const double u = m / e.rho_m;
  const double a_f = e.a_f, a_s = e.a_s;
  return (fric_s * e.l_s / (gar_fluidnodehydraulicdiameters(e.s) * e.rho_s * a_s * a_s) +
          fric_f * e.l_f / (gar_fluidnodehydraulicdiameters(e.f) * e.rho_f * a_f * a_f)) *
             std::fabs(m) +
         (g_s - g_f) * 2.0 / e.rho_m + e.inertia / GLOR.DTIMEU - (1.0 / (a_s * a_s) - 1.0 / (a_f * a_f)) * u / 2.0 +
         kf - gar_massflowlinkpsourcederivs(l) / e.rho_u;
}
[[gnu::always_inline]] inline double momentum_resistance(std::int32_t l, const MomentumEnds& e, double m, double g_f,
                                                         double g_s) {
  double fric_f = 0.0, fric_s = 0.0;
  FLFRLS(e.a_f, gar_fluidnodehydraulicdiameters(e.f), m, gar_fluidnodewallroughnesses(e.f), e.mu_f, fric_f);
  FLFRLS(e.a_s, gar_fluidnodehydraulicdiameters(e.s), m, gar_fluidnodewallroughnesses(e.s), e.mu_s, fric_s);
  return momentum_resistance(l, e, m, g_f, g_s, fric_f, fric_s);
}

// The friction law of both ends of a momentum link at flow m: their factors
// as FLFRLS gives them (from 0), with their slopes.
struct EndFriction {
  FrictionLaw f, s;
};
EndFriction end_friction(const MomentumEnds& e, double m) {
  return {friction_factor_and_slope(e.a_f, gar_fluidnodehydraulicdiameters(e.f), m, gar_fluidnodewallroughnesses(e.f),
                                    e.mu_f, 0.0),
          friction_factor_and_slope(e.a_s, gar_fluidnodehydraulicdiameters(e.s), m, gar_fluidnodewallroughnesses(e.s),
                                    e.mu_s, 0.0)};
}

// The slope d(m R)/dm of momentum link l's resistance term at flow m:
// d(F |m| m)/dm = F |m| (2 + Re F'/F) for each end's friction (F |m| is the
// constant 16 mu A / D of laminar flow at and near rest, where FLFRLS gives
// no factor), 2 |m| times the fitting loss's constant, the momentum flux's
// 2 d(m g)/dm / rho_m at each end (d(m g)/dm = 2 m / A^2; a junction end's
// g comes from the flows that feed it, held), the area change's
// -(1/As^2 - 1/Af^2) m / rho_m, the inertia over the step and the pressure
// source's slope.
double momentum_slope(std::int32_t l, const MomentumEnds& e, double m, double g_f, double g_s, bool junction_f,
                      bool junction_s, const EndFriction& fr) {
  const auto friction = [m](const FrictionLaw& law, double a, double d, double len, double eps, double mu,
                            double rho) {
    if (SMINRL(eps)) return 0.0;
    if (SMINRL(m)) return 16.0 * mu * len / (rho * d * d * a);
    return law.factor * std::fabs(m) * (2.0 + law.log_slope) * len / (d * rho * a * a);
  };
  const double a_f = e.a_f, a_s = e.a_s;
  const double flux_f = junction_f ? g_f : 2.0 * m / (a_f * a_f), flux_s = junction_s ? g_s : 2.0 * m / (a_s * a_s);
  return friction(fr.f, a_f, gar_fluidnodehydraulicdiameters(e.f), e.l_f, gar_fluidnodewallroughnesses(e.f), e.mu_f,
                  e.rho_f) +
         friction(fr.s, a_s, gar_fluidnodehydraulicdiameters(e.s), e.l_s, gar_fluidnodewallroughnesses(e.s), e.mu_s,
                  e.rho_s) +
         (flux_s - flux_f) * 2.0 / e.rho_m + e.inertia / GLOR.DTIMEU -
         (1.0 / (a_s * a_s) - 1.0 / (a_f * a_f)) * m / e.rho_m +
         std::fabs(m) / (gar_massflowlinkfittinglosses(l) * e.rho_u * e.a_u * e.a_u) -
         gar_massflowlinkpsourcederivs(l) / e.rho_u;
}

// The momentum fluxes g_f, g_s of momentum link l's ends at flow m: m / A^2,
// a junction end's numerator from the flows that feed it.
struct EndFluxes {
  double g_f = 0.0, g_s = 0.0;
};
EndFluxes momentum_fluxes(std::int32_t l, const MomentumEnds& e, double m, char st_f, char st_s) {
  const double a_f = e.a_f, a_s = e.a_s;
  double g_f = m / (a_f * a_f), g_s = m / (a_s * a_s);
  if (st_f == 'Q' || st_s == 'Q') {
    const FluxNumerators x = m >= 0.0 ? SMFLX1(l) : SMFLX2(l);
    if (st_f == 'Q') g_f = x.first / (a_f * a_f);
    if (st_s == 'Q') g_s = x.second / (a_s * a_s);
  }
  return {g_f, g_s};
}

// The law's terms beside the pressures' difference: n' rho(f) + m' rho(s)
// + o', and the factors of u in n' and m' (their parts in u^2 carry u once
// more), with the parts of o' that the slope reads again.
struct LawTerms {
  double u = 0.0;                     // m / rho_m
  double n_rate = 0.0, m_rate = 0.0;  // the factors of u in n' and m'
  double n_term = 0.0, m_term = 0.0, o_term = 0.0;
  double area_rates = 0.0, stored = 0.0;
};
LawTerms law_terms(std::int32_t l, const MomentumEnds& e, const TwoPhaseNodes& nodes, const TwoPhaseLinks& links,
                   double m, std::int32_t qtrsol, char st_f, char st_s) {
  const double dt = GLOR.DTIMEU, gravz = GLOR.GRAVZ;
  const std::int32_t f = e.f, s = e.s;
  const double rho_f = e.rho_f, rho_s = e.rho_s, rho_u = e.rho_u, z_i = e.z_i;
  const double a_f = e.a_f, a_s = e.a_s, l_f = e.l_f, l_s = e.l_s;
  const double z_f = gar_fluidnodecoordsz(f), z_s = gar_fluidnodecoordsz(s);
  const double theta = qtrsol == 0 ? 1.0 : 0.0;
  const double h_f = st_f != 'H' ? 1.0 : 0.0, h_s = st_s != 'H' ? 1.0 : 0.0;
  const GeometryRates r_f = geometry_rates(f, nodes.vr(f)), r_s = geometry_rates(s, nodes.vr(s));
  LawTerms t;
  t.u = m / e.rho_m;
  const double u = t.u;
  const double src = gar_massflowlinkpressuresources(l), dsrc = gar_massflowlinkpsourcederivs(l);
  const double q_f = st_f != 'Q' ? 1.0 : 0.0, q_s = st_s != 'Q' ? 1.0 : 0.0;
  const double v_f = gar_fluidnodevolumes(f), v_s = gar_fluidnodevolumes(s);
  t.n_rate = (1.0 - q_f) * a_f * r_f.length + theta * h_f * v_f * q_f / dt;
  t.m_rate = a_s * (1.0 - q_s) * r_s.length + h_s * v_s * theta * q_s / dt;
  t.n_term = (u / (a_f * a_f)) * (t.n_rate - u) + gravz * (z_f - z_i);
  t.m_term = (u / (a_s * a_s)) * (t.m_rate + u) - gravz * (z_s - z_i);
  t.area_rates = rho_f * l_f * q_f * r_f.area / (a_f * a_f) + rho_s * l_s * q_s * r_s.area / (a_s * a_s);
  t.stored = (h_s * q_s * l_s * nodes.rho0(s) / a_s + h_f * q_f * l_f * nodes.rho0(f) / a_f) * theta;
  t.o_term = u * t.area_rates + e.inertia * links.m0(l) / dt - t.stored * (u / dt) + src - m * dsrc / rho_u;
  return t;
}

void momentum_law(std::int32_t l, const TwoPhaseNodes& nodes, const TwoPhaseLinks& links, std::int32_t qtrsol) {
  const double m = gar_massflowlinkflowrates(l);
  const double dt = GLOR.DTIMEU;
  const MomentumEnds e = momentum_ends(l, nodes, qtrsol, m >= 0.0);
  links.mu_f(l) = e.mu_f;
  links.mu_s(l) = e.mu_s;
  const std::int32_t f = e.f, s = e.s;
  const double rho_m = e.rho_m, a_f = e.a_f, a_s = e.a_s;

  const double k = gar_massflowlinkfittinglosses(l);
  if (std::fabs(k) < kFluidZero) {
    links.c(l) = links.m(l) = links.n(l) = links.o(l) = 0.0;
    links.state(l) = 0;
    return;
  }

  // Momentum flux: a junction end takes its numerator from the flows that feed it.
  const char st_f = node_status(f), st_s = node_status(s);
  const EndFluxes g = momentum_fluxes(l, e, m, st_f, st_s);
  const LawTerms t = law_terms(l, e, nodes, links, m, qtrsol, st_f, st_s);
  const EndFriction fr = end_friction(e, m);
  const double r = momentum_resistance(l, e, m, g.g_f, g.g_s, fr.f.factor, fr.s.factor);
  // A law without resistance (|R| about 0) cannot be inverted: its flow comes
  // from the mass balances, whatever MINDP is. Such a link keeps its law's
  // terms with C = 1 (the balance sweeps and the way back read them).
  if (below_law(r, m)) {
    links.state(l) = -1;
    links.c(l) = 1.0;
    links.m(l) = t.m_term;
    links.n(l) = t.n_term;
    links.o(l) = t.o_term;
    return;
  }
  links.state(l) = 1;
  // A law link is linearised on its law's own slope at its flow m (Newton):
  // with D(m) = m R(m) - (n' rho(f) + m' rho(s) + o') the drop its law asks,
  //   flow = m + (p(f) - p(s) - D(m)) / D'(m),
  // so C = 1 / D', N = C n', M = C m', O = C (o' - m R) + m. D' carries the
  // momentum flux that n' and m' hold at the link's flow (u = m / rho_m), so
  // that a link into a wider node, whose law moves part of its flux to the
  // pressures' side, is not linearised as if its law fell by all of it (its
  // resistance R may be negative where its law rises). Where the law falls
  // with the flow, C is negative. Where D' is 0 or not a number the link
  // takes its law's line through rest, C = 1 / R.
  const double u = t.u;
  const double slope = momentum_slope(l, e, m, g.g_f, g.g_s, st_f == 'Q', st_s == 'Q', fr) -
                       (nodes.rho(f) * (t.n_rate - 2.0 * u) / (a_f * a_f) +
                        nodes.rho(s) * (t.m_rate + 2.0 * u) / (a_s * a_s) + t.area_rates - t.stored / dt) /
                           rho_m;
  double c = 1.0 / slope;
  if (!std::isfinite(c) || c == 0.0) c = 1.0 / r;
  links.c(l) = c;
  links.m(l) = t.m_term * c;
  links.n(l) = t.n_term * c;
  links.o(l) = c * (t.o_term - m * r) + m;
}

void evaporative_law(std::int32_t l, const TwoPhaseNodes& nodes, const TwoPhaseLinks& links) {
  const double q = gar_massflowlinkevapheatfluxes(l);
  links.c(l) = links.m(l) = links.n(l) = links.o(l) = 0.0;
  if (std::fabs(q) < kFluidZero) return;
  const std::int32_t f = first_node(l), s = second_node(l);
  const std::int32_t type = fluid_type_of(s), node = fluid_node_index(s);
  const double p_s = gar_fluidnodepressures(s);
  const double ts = XTEMPS(p_s, type, node);
  const double hg = XENTHS(p_s, ts, 1.0, type, node);
  const double latent = hg - gar_fluidnodespecenthalpies(f);
  // Nothing to evaporate when the first node already holds vapour enthalpy.
  if (!(std::fabs(latent) >= kFluidZero)) return;
  const double rate = q / latent;
  const double c = LDHSDP(type, node, p_s, 1.0) * rate * rate / q;
  links.m(l) = rate;
  links.c(l) = c;
  links.o(l) = p_s * c + gar_massflowlinkflowrates(l);
  (void)nodes;
}

}  // namespace

namespace {

// Momentum link l's resistance R(m) as FCMOMK forms it at a flow m of one
// direction (forward: from its first node to its second, or at rest), the
// law a link at rest starts on: its ends for that direction, a junction
// end's momentum flux as the iteration's flows give it.
class StartLaw {
 public:
  StartLaw(std::int32_t l, const TwoPhaseNodes& nodes, std::int32_t qtrsol, bool forward)
      : l_(l), e_(momentum_ends(l, nodes, qtrsol, forward)) {
    q_f_ = node_status(e_.f) == 'Q';
    q_s_ = node_status(e_.s) == 'Q';
    if (q_f_ || q_s_) x_ = forward ? SMFLX1(l) : SMFLX2(l);
  }
  double operator()(double m) const {
    const double g_f = (q_f_ ? x_.first : m) / (e_.a_f * e_.a_f), g_s = (q_s_ ? x_.second : m) / (e_.a_s * e_.a_s);
    return momentum_resistance(l_, e_, m, g_f, g_s);
  }
  // The flow, of the sign of `drop`, at which the law asks `drop`.
  LawFlow flow_at(double drop) const {
    return law_flow_at_drop(*this, drop, gar_massflowlinkfittinglosses(l_), e_.rho_u, e_.a_u);
  }
  const MomentumEnds& ends() const { return e_; }

 private:
  std::int32_t l_;
  MomentumEnds e_;
  bool q_f_ = false, q_s_ = false;
  FluxNumerators x_;
};

// The way of momentum link l's flow from m to `full` across the steps of
// the friction fit of its two ends.
struct FitWay {
  std::int32_t l = 0;
  FitEnd fe, se;
  double full = 0.0;
  bool rising = false;  // |full| > |m|
  double sign = 0.0;    // of m
  // The bands of the friction fit of both ends at a flow q.
  std::int32_t bands(double q) const { return link_fit_bands(fe, se, q); }
};

// The next step of the fit beyond flow `from` (in the bands `kept`) on the
// way: lo the last flow of the bands `from` keeps, hi the first of the next,
// found from the step's flow the fit gives at either end, a few roundings
// off (or, where that does not hold, by halving the way from `from` to
// full), then closed to the rounding of the flow.
struct FitStep {
  double lo = 0.0, hi = 0.0;
};
FitStep fit_step_beyond(const FitWay& way, const TwoPhaseLinks& links, double from, std::int32_t kept) {
  const std::int32_t l = way.l;
  const double full = way.full, sign = way.sign;
  const bool rising = way.rising;
  const auto bands = [&way](double q) { return way.bands(q); };
  const auto beyond = [rising](double a, double b) { return rising ? a > b : a < b; };  // in magnitude
  double next = std::numeric_limits<double>::quiet_NaN();
  for (const std::int32_t end : {0, 1}) {
    const std::int32_t k = end == 0 ? first_node(l) : second_node(l);
    const double a = gar_fluidnodeflowareas(k), d = gar_fluidnodehydraulicdiameters(k);
    const double eps = gar_fluidnodewallroughnesses(k), mu = end == 0 ? links.mu_f(l) : links.mu_s(l);
    const std::int32_t band = friction_fit_band_at(a, d, from, eps, mu);
    const double q = friction_fit_step_flow(a, d, eps, mu, rising ? band : band - 1);
    if (beyond(q, std::fabs(from)) && (std::isnan(next) || beyond(next, q))) next = q;
  }
  FitStep fit{from, full};
  if (std::isfinite(next)) {
    const double toward_full = sign * (rising ? kHugeFlow : 0.0), toward_m = sign * (rising ? 0.0 : kHugeFlow);
    double below = sign * next, above = sign * next;
    for (int k = 0; k < kStepRoundings && bands(below) != kept; ++k) below = std::nextafter(below, toward_m);
    for (int k = 0; k < kStepRoundings && bands(above) == kept; ++k) above = std::nextafter(above, toward_full);
    if (bands(below) == kept && bands(above) != kept && beyond(std::fabs(below), std::fabs(from)) &&
        !beyond(std::fabs(above), std::fabs(full))) {
      fit = {below, above};
    }
  }
  for (;;) {
    const double mid = fit.lo + 0.5 * (fit.hi - fit.lo);
    if (mid == fit.lo || mid == fit.hi) break;
    (bands(mid) == kept ? fit.lo : fit.hi) = mid;
  }
  return fit;
}

// Where the drop the iterate asks lies against a step at which the law asks
// d_lo just before and d_hi just after: met before it (or, between the two,
// not jumped over), jumped over at it, or beyond it.
enum class DropAtStep { kMet, kJumped, kBeyond };
DropAtStep drop_at_step(double drop, double d_lo, double d_hi, bool rising) {
  const double before = std::fabs(d_lo), after = std::fabs(d_hi), asked = std::fabs(drop);
  if (rising ? asked <= before : asked >= before) return DropAtStep::kMet;
  if (rising ? asked < after : asked > after) {
    if (!jumps_over(rising ? d_hi : d_lo, drop)) return DropAtStep::kMet;
    return DropAtStep::kJumped;
  }
  return DropAtStep::kBeyond;
}

// Holds link l at the jump at flow `at`: the held line flow = at + t (p(f) -
// p(s) + n' rho(f) + m' rho(s) + o' - middle), the middle of the jump's
// drops, o' = (O - m) / C + m R.
void hold_at_step(std::int32_t l, const TwoPhaseLinks& links, double at, double m, double c, double at_m,
                  double middle) {
  const double t = kHeldConductance * std::fabs(c);
  links.o(l) = at + t * ((links.o(l) - m) / c + at_m - middle);
  links.n(l) *= t / c;
  links.m(l) *= t / c;
  links.c(l) = t;
  links.state(l) = kHeldAtStep;
}

}  // namespace

LawFlow momentum_law_flow(std::int32_t l, const TwoPhaseNodes& nodes, std::int32_t qtrsol, double drop) {
  return StartLaw(l, nodes, qtrsol, !(drop < 0.0)).flow_at(drop);
}

bool law_link_at(std::int32_t l, const TwoPhaseNodes& nodes, std::int32_t qtrsol, double m) {
  return !below_law(StartLaw(l, nodes, qtrsol, m >= 0.0)(m), m);
}

void weigh_low_drop_links(const TwoPhaseNodes& nodes, const TwoPhaseLinks& links, std::int32_t qtrsol) {
  const std::int32_t nl = FLAGS.NumMassFlowLinks;
  const double mindp = GLOR.MINDP;
  for (std::int32_t l = 1; l <= nl; ++l) {
    if (links.state(l) != -1 || gar_massflowlinkstatuses(l)[0] != 'A' || gar_massflowlinktypes(l) != kMomentumLink)
      continue;
    const std::int32_t f = first_node(l), s = second_node(l);
    const double m = gar_massflowlinkflowrates(l);
    const bool forward = m >= 0.0;
    const StartLaw law(l, nodes, qtrsol, forward);
    links.row_drop(l) = m * law(m);
    const double terms = links.n(l) * nodes.rho(f) + links.m(l) * nodes.rho(s) + links.o(l);
    const double threshold =
        std::fmax(mindp, pressure_resolution(gar_fluidnodepressures(f), gar_fluidnodepressures(s), terms));
    links.row_c(l) = 1.0;
    if (!(threshold > 0.0) || !std::isfinite(threshold)) continue;
    links.row_c(l) = low_drop_conductance(
        threshold, forward ? 1.0 : -1.0, [&](double drop) { return law.flow_at(drop); },
        gar_massflowlinkfittinglosses(l), law.ends().rho_u, law.ends().a_u);
  }
}

double fit_step_jump(std::int32_t l, const TwoPhaseNodes& nodes, const TwoPhaseLinks& links, std::int32_t qtrsol,
                     double full, bool hold, double target) {
  const double m = gar_massflowlinkflowrates(l);
  if (!(m * full > 0.0)) return 0.0;
  const auto end_of = [&](std::int32_t k, double mu) {
    return FitEnd{gar_fluidnodeflowareas(k), gar_fluidnodehydraulicdiameters(k), gar_fluidnodewallroughnesses(k), mu};
  };
  const FitEnd fe = end_of(first_node(l), links.mu_f(l)), se = end_of(second_node(l), links.mu_s(l));
  if (!fit_can_step(fe, se, std::fmax(std::fabs(m), std::fabs(full)))) return 0.0;
  const FitWay way{l, fe, se, full, std::fabs(full) > std::fabs(m), m > 0.0 ? 1.0 : -1.0};
  const std::int32_t last = way.bands(full);
  if (way.bands(m) == last) return 0.0;
  const StartLaw law(l, nodes, qtrsol, m > 0.0);
  const auto start_drop = [&law](double q) { return q * law(q); };
  // The drop (C = 1) the iterate gives the link: with full = m + C (p(f) -
  // p(s) + n' rho(f) + m' rho(s) + o' - m R), the pressures' difference and
  // the law's terms come to (full - m) / C + m R.
  const double c = links.c(l), at_m = start_drop(m);
  const double drop = (full - m) / c + at_m;
  if (!(drop * m > 0.0)) return 0.0;
  // The steps of the fit between m and full, in the order the flow meets
  // them: each end's next step beyond the last (friction_fit_step_flow),
  // closed to the rounding of the flow. The law asks start_drop(lo) just
  // before the step and start_drop(hi) just after it; once the drop lies
  // before a step (on the flow's way) the law meets it there, and where it
  // lies between the two the law jumps over it at the step.
  const bool rising = way.rising;
  double from = m;
  for (std::int32_t step = 0; step < kFitStepsAtMost; ++step) {
    const std::int32_t kept = way.bands(from);
    if (kept == last) return 0.0;
    const FitStep fit = fit_step_beyond(way, links, from, kept);
    const double d_lo = start_drop(fit.lo), d_hi = start_drop(fit.hi);
    // The flow at the jump: its end of the larger magnitude.
    const double at = rising ? fit.hi : fit.lo;
    bool here = false;
    if (target != 0.0) {
      here = std::fabs(at - target) <= kJumpResidual * std::fabs(target);
    } else {
      const DropAtStep where = drop_at_step(drop, d_lo, d_hi, rising);
      if (where == DropAtStep::kMet) return 0.0;
      here = where == DropAtStep::kJumped;
    }
    if (here) {
      if (hold) hold_at_step(l, links, at, m, c, at_m, 0.5 * (d_lo + d_hi));
      return at;
    }
    from = fit.hi;
  }
  return 0.0;
}

void relinearise_momentum_link(std::int32_t l, const TwoPhaseNodes& nodes, const TwoPhaseLinks& links,
                               std::int32_t qtrsol) {
  momentum_law(l, nodes, links, qtrsol);
}

double SGFLIN(std::int32_t link, std::int32_t node) {
  const bool forward = gar_massflowlinkflowrates(link) > 0.0;
  double sum = 0.0;
  const FluidStoreView store;
  LoopGuard guard("SGFLIN");
  for (const PcsEntry e : store.links(node)) {
    guard.tick();
    const std::int32_t l = e.conductor;
    const char act = gar_massflowlinkstatuses(l)[0];
    if (act != 'A' && act != 'P') continue;
    if (forward) {
      if (second_node(l) == node) sum += gar_massflowlinkflowrates(l);
    } else if (first_node(l) == node) {
      sum -= gar_massflowlinkflowrates(l);
    }
  }
  return sum;
}

FluxNumerators SMFLX1(std::int32_t link) {
  const std::int32_t f = first_node(link), s = second_node(link);
  const char sf = node_status(f), ss = node_status(s);
  const double m = gar_massflowlinkflowrates(link);
  FluxNumerators x;
  if (sf == 'Q') {
    if (ss == 'Q') {
      x.first = source_part(f) + SGFLIN(link, f);
    } else if (ss != 'S') {
      x.first = source_part(f) + feeding_flow(link, f);
    }
  }
  if (ss == 'Q' && sf != 'S') x.second = source_part(s) + m;
  return x;
}

FluxNumerators SMFLX2(std::int32_t link) {
  const std::int32_t f = first_node(link), s = second_node(link);
  const char sf = node_status(f), ss = node_status(s);
  const double m = gar_massflowlinkflowrates(link);
  FluxNumerators x;
  if (sf == 'Q' && ss != 'S') x.first = source_part(f) + m;
  if (ss == 'Q') {
    if (sf == 'Q') {
      x.second = source_part(s) + SGFLIN(link, s);
    } else if (sf != 'S') {
      x.second = source_part(s) + feeding_flow(link, s);
    }
  }
  return x;
}

double LDHSDP(std::int32_t ftype, std::int32_t node, double p, double x) {
  const double tabs = GLOR.TABS;
  const double ts = XTEMPS(p, ftype, node);
  const double cp = XCPS(p, ts, x, ftype, node);
  const double hl = XENTHS(p, ts, 0.0, ftype, node), hv = XENTHS(p, ts, 1.0, ftype, node);
  const double rl = XRHOS(p, ts, 0.0, ftype, node), rv = XRHOS(p, ts, 1.0, ftype, node);
  const double jt = XJTS(p, ts, x, ftype, node);
  return ((ts + tabs) * (rl - rv) / (rv * rl * (hv - hl)) - jt) * cp;
}

void FCMOMK(const TwoPhaseNodes& nodes, const TwoPhaseLinks& links, std::int32_t qtrsol) {
  const std::int32_t nl = FLAGS.NumMassFlowLinks;
  for (std::int32_t l = 1; l <= nl; ++l) {
    if (gar_massflowlinkstatuses(l)[0] != 'A') {
      links.c(l) = links.m(l) = links.n(l) = links.o(l) = 0.0;
      continue;
    }
    switch (gar_massflowlinktypes(l)) {
      case kMomentumLink: momentum_law(l, nodes, links, qtrsol); break;
      case kEvaporativeLink: evaporative_law(l, nodes, links); break;
      default: unknown_link_type("FCMOMK");
    }
  }
}

}  // namespace tna
