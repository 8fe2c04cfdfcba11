#include "fluid/hydraulics.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/fluid_step_frame.hpp"
#include "fluid/hydraulic_support.hpp"
#include "fluid/law_flow.hpp"
#include "fluid/shared_kernels.hpp"
#include "fluid/skyline.hpp"
#include "fluid/volume_update.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/array_utils.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/running_max.hpp"
#include "frame/strings.hpp"
#include "store/pcs_fluid_view.hpp"

namespace tna {

namespace {

constexpr std::size_t kPivotTextLength = 170;
constexpr int kLowDropSweeps = 10;
// How far beyond its law's tangent a damped plain pass may step (as a
// multiple of that step) before the pass takes the tangent's step instead.
constexpr double kPlainOvershoot = 1.5;
// The least factor by which the passes damp a law link themselves: its
// steps are then far below any RELXMA, and the factor stays a number that
// the law's change can be recovered by.
constexpr double kLeastOwnDamping = 0x1p-60;
// A bisected link enters the pressures with its bracket's chord flattened
// by this factor: the drop it is given differs from what its law asks at
// the bracket's middle by at most about the law's rise across the bracket,
// so that it carries a flow within about an eighth of its bracket of the
// middle.
constexpr double kChordFlattening = 0.125;
// After this many passes in a row that move the same end of a bisected
// link's bracket, the next pass tests the other end again: where the rest
// of the network has since moved the drop, that end no longer holds.
constexpr std::int32_t kBisectionProbe = 4;
// A bracket no wider than this fraction of its flow is not halved further:
// its flows then differ in their last dozen bits, below any RELXMA.
constexpr double kLeastBracket = 0x1p-40;

// What bracket_states holds of a law link: the ends of its bracket it
// holds, whether it is bisected, and (from kBracketRun up) how many passes
// in a row moved the same end of its bracket.
constexpr std::int32_t kLowHeld = 1, kHighHeld = 2, kBisected = 4, kBracketRun = 8;

char status_of(std::int32_t k) { return gar_fluidnodestatuses(k)[0]; }

std::int32_t first_of(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l) - 1); }
std::int32_t second_of(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l)); }

// Viscosity and density of every fluid node at its pressure, temperature and
// quality; the passes change the pressures only, so each node's density keeps
// what depends on its temperature alone.
void node_properties(const HydraulicWork& w, std::int32_t nf) {
  for (std::int32_t i = 1; i <= nf; ++i) {
    const double p = gar_fluidnodepressures(i), t = gar_fluidnodetemps(i), x = gar_fluidnodevapourqualities(i);
    const std::int32_t type = fluid_type_of(i), node = fluid_node_index(i);
    w.viscosities(i) = XVISC(p, t, x, type, node);
    KeptDensity* kept = kept_density(i);
    w.densities(i) = kept != nullptr ? (*kept)(p, t, x, type, node) : XRHO(p, t, x, type, node);
  }
}

// Flow of the other link of node n (not `link`) when it feeds n, else 0: the
// first other link in store order, or the next other one when the far node
// of the first has status "S". A node without another link takes 0.
double feeding_flux(std::int32_t n, std::int32_t link) {
  const FluidStoreView store;
  std::int32_t other = 0;
  for (const PcsEntry e : store.links(n)) {
    if (e.conductor == link) continue;
    if (other == 0) {
      other = e.conductor;
      if (status_of(e.neighbour) != 'S') break;
      continue;
    }
    other = e.conductor;
    break;
  }
  if (other == 0) return 0.0;
  const double q = gar_massflowlinkflowrates(other);
  const bool feeds = (q > 0.0 && second_of(other) == n) || (q < 0.0 && first_of(other) == n);
  return feeds ? q : 0.0;
}

struct MomentumFlux {
  double m1 = 0.0, m2 = 0.0, m3 = 0.0, m4 = 0.0;
};

// SFMOFL: the momentum-flux terms of link l (first f, second s) with flow m.
MomentumFlux SFMOFL(std::int32_t l, std::int32_t f, std::int32_t s, double m, const HydraulicWork& w) {
  const double af = gar_fluidnodeflowareas(f), as = gar_fluidnodeflowareas(s);
  const double hf = w.densities(f) * af * af, hs = w.densities(s) * as * as;
  const char cf = status_of(f), cs = status_of(s);
  MomentumFlux r;
  if (m > 0.0) {
    if (cf == 'Q' && cs == 'S') {
      r.m3 = 1.0 / hs;
    } else if (cf == 'Q') {
      const double q = feeding_flux(f, l);
      r.m2 = q * q / hf;
      r.m3 = 1.0 / hs;
    } else if (cf == 'S' && cs == 'Q') {
      r.m1 = 1.0 / hf;
    } else {
      r.m1 = 1.0 / hf;
      r.m3 = 1.0 / hs;
    }
  } else {
    if (cs == 'Q' && cf == 'S') {
      r.m1 = 1.0 / hf;
    } else if (cs == 'Q') {
      const double q = feeding_flux(s, l);
      r.m1 = 1.0 / hf;
      r.m4 = q * q / hs;
    } else if (cs == 'S' && cf == 'Q') {
      r.m3 = 1.0 / hs;
    } else {
      r.m1 = 1.0 / hf;
      r.m3 = 1.0 / hs;
    }
  }
  return r;
}

class HydraulicPasses {
 public:
  HydraulicPasses(const HydraulicWork& w, std::int32_t couple, double dt)
      : w_(w), couple_(couple), dt_(dt), nf_(FLAGS.NumFluidNodes), nl_(FLAGS.NumMassFlowLinks) {}

  // FLHYAS: the passes made.
  std::int32_t run();

 private:
  // The law of active link l (fitting loss not 0) at flow m: its resistance
  // R and the pressure terms h that drive it (heights, pump head, the
  // momentum flux fed to a "Q" end), so that the law reads
  // m R = P(first) - P(second) + h. `rise` is m dR/dm of its friction and
  // fitting-loss terms with the direction held (0 or more; 0 in laminar
  // friction, whose R does not change with the flow).
  struct LinkLaw {
    double r = 0.0, h = 0.0, rise = 0.0;
  };
  // What a caller of law() uses: R alone (the flow at a drop, solved on R),
  // or R, h and the rise that a pass linearises the link with.
  enum class LawParts { resistance, linearisation };
  // The parts not asked for are left 0.
  LinkLaw law(std::int32_t l, double m, LawParts parts) const;
  // The flow, of the sign of `drop`, at which link l's law asks that drop,
  // m R(m) = drop, bracketed (solve_law_flow, fluid/law_flow.hpp): solved
  // (flow 0 for a drop of 0), no flow (the law's resistance carries none)
  // or unsolved; the flow is 0 unless solved.
  LawFlow law_flow(std::int32_t l, double drop) const;
  // The pressure-matrix conductance of a low-pressure-drop link: its law's
  // at the threshold drop (MINDP, or what the pressures pf and ps resolve
  // where that is more), the largest its law has above the threshold; where
  // the law carries no flow at that drop, its fitting loss's alone.
  double low_drop_conductance(std::int32_t l, double m, double pf, double ps, double h) const;
  void FLHYCF();
  void FAMATY(std::int32_t l);
  void FLMSFL();
  // A law link's linearisation at flow m (k its law there): its
  // conductance and offset.
  void linearise(std::int32_t l, double m, const LinkLaw& k, double& t, double& o) const;
  // The line of link l's law at flow m (k its law there) that a pass takes:
  // the plain one or the damped tangent's.
  void law_line(double m, const LinkLaw& k, double& t, double& o) const;
  // The flow at which a bisected link is linearised: its bracket's middle,
  // or the end it tests again.
  double bisection_flow(std::int32_t l) const;
  // How many times link l's friction fit steps between flows a and b, at
  // the node where it steps most often.
  std::int32_t fit_steps_between(std::int32_t l, double a, double b) const;
  // The pressure difference P(first) - P(second) that link l's law asks
  // at flow m: m R - h.
  double law_difference(std::int32_t l, double m) const {
    const LinkLaw k = law(l, m, LawParts::linearisation);
    return m * k.r - k.h;
  }
  // Ends link l's bisection: its own flow's line again from the next pass.
  void end_bisection(std::int32_t l, std::int32_t held) const;
  // What FLMSFL notes of law link l's pass: its flow and the flow its pass
  // gave (before DAMPM).
  void note_pass(std::int32_t l, double flow, double fresh) const;
  [[noreturn]] void report_pivot(std::int32_t node, std::string_view routine) const;
  // The pressures a pass takes from its solve's corrections (new_pressures,
  // made the new pressures): where any lies outside the range a fluid can
  // have, the whole step's pressures are kept for the flows (in rhs) and
  // such a node keeps its present pressure (see the definition).
  void take_pressures();
  // Ends the run for a pressure no fluid can have, naming the node and the
  // pressure (message 2 of "FLHYAS").
  [[noreturn]] void refuse_nonphysical_pressure(std::int32_t node, double pressure) const;

  const HydraulicWork& w_;
  std::int32_t couple_;
  double dt_;
  std::int32_t nf_, nl_;
  // The first link of the last pass whose drop reached MINDP but whose law
  // gave no flow for it (0: none), with that drop and the solve's outcome.
  // A pass's pressures are not yet the step's: the link keeps its balance
  // flow, and the run is ended only when the passes end with it so.
  UnstartedLink unstarted_;
  // The first node to which the last pass's step gave a pressure no fluid
  // can have (0: none) and that pressure: the node kept its own, and the
  // step's pressures are held in the right-hand side (free once the pass's
  // system is solved) for the flows.
  std::int32_t outside_node_ = 0;
  double outside_pressure_ = 0.0;
};

// FAMATY: link l's conductance into the matrix (the right-hand side, the
// nodes' balances, is FLHYCF's).
void HydraulicPasses::FAMATY(std::int32_t l) {
  const std::int32_t f = first_of(l), s = second_of(l);
  const Mat<std::int32_t>& table = w_.table;
  const std::int32_t rf = table(f, kNodeToRow), rs = table(s, kNodeToRow);
  const std::int32_t df = table(rf, kDiagonal), ds = table(rs, kDiagonal);
  const double t = w_.conductances(l);
  Vec<double> m = w_.matrix;
  const bool ff = fixed_pressure(f), sf = fixed_pressure(s);
  if (ff) {
    m(df) = 1.0;
    if (!sf) {
      m(ds) -= t;
    } else {
      m(ds) = 1.0;
    }
  } else if (!sf) {
    m(df) -= t;
    m(ds) -= t;
    // Added, not set: parallel links between one pair of nodes all count.
    m(df + (rs - rf)) += t;
    m(ds + (rf - rs)) += t;
  } else {
    m(df) -= t;
    m(ds) = 1.0;
  }
}

HydraulicPasses::LinkLaw HydraulicPasses::law(std::int32_t l, double m, LawParts parts) const {
  const std::int32_t f = first_of(l), s = second_of(l);
  const std::int32_t u = m > 0.0 ? f : s;
  const double rho_f = w_.densities(f), rho_s = w_.densities(s), rho_u = w_.densities(u);
  const double af = gar_fluidnodeflowareas(f), as = gar_fluidnodeflowareas(s), au = gar_fluidnodeflowareas(u);
  const double df = gar_fluidnodehydraulicdiameters(f), ds = gar_fluidnodehydraulicdiameters(s);
  const double lf = gar_fluidnodelengths(f), ls = gar_fluidnodelengths(s);
  const bool linearised = parts == LawParts::linearisation;
  // The friction law of each end, its slope only where the pass needs the
  // rise.
  FrictionLaw ef, es;
  if (linearised) {
    ef = friction_factor_and_slope(af, df, m, gar_fluidnodewallroughnesses(f), w_.viscosities(f), 0.0);
    es = friction_factor_and_slope(as, ds, m, gar_fluidnodewallroughnesses(s), w_.viscosities(s), 0.0);
  } else {
    FLFRLS(af, df, m, gar_fluidnodewallroughnesses(f), w_.viscosities(f), ef.factor);
    FLFRLS(as, ds, m, gar_fluidnodewallroughnesses(s), w_.viscosities(s), es.factor);
  }
  const double k = gar_massflowlinkfittinglosses(l);
  const MomentumFlux mf = SFMOFL(l, f, s, m, w_);
  const double ds_ = gar_massflowlinkpsourcederivs(l);
  LinkLaw r;
  const double friction_f = ef.factor * lf / (rho_f * df * af * af);
  const double friction_s = es.factor * ls / (rho_s * ds * as * as);
  const double fitting = 1.0 / (2.0 * k * rho_u * au * au);
  r.r = (friction_f + friction_s + fitting) * std::fabs(m) -
        ((1.0 / (as * as) - 1.0 / (af * af)) / (2.0 * rho_u) + mf.m1 - mf.m3) * m - ds_ / rho_u;
  if (!linearised) return r;
  // d(F |m|)/d|m| = F (1 + Re F'/F); the fitting loss's term is |m| times a
  // constant.
  r.rise =
      (friction_f * std::fmax(1.0 + ef.log_slope, 0.0) + friction_s * std::fmax(1.0 + es.log_slope, 0.0) + fitting) *
      std::fabs(m);
  const double w = lf / (lf + ls);
  const double xf = gar_fluidnodecoordsx(f), xs = gar_fluidnodecoordsx(s);
  const double yf = gar_fluidnodecoordsy(f), ys = gar_fluidnodecoordsy(s);
  const double zf = gar_fluidnodecoordsz(f), zs = gar_fluidnodecoordsz(s);
  const double xi = xf + (xs - xf) * w, yi = yf + (ys - yf) * w, zi = zf + (zs - zf) * w;
  const double head = GLOR.GRAVX * (rho_f * (xf - xi) - rho_s * (xs - xi)) +
                      GLOR.GRAVY * (rho_f * (yf - yi) - rho_s * (ys - yi)) +
                      GLOR.GRAVZ * (rho_f * (zf - zi) - rho_s * (zs - zi));
  r.h = head + mf.m2 - mf.m4 + gar_massflowlinkpressuresources(l) - ds_ * m / rho_u;
  return r;
}

LawFlow HydraulicPasses::law_flow(std::int32_t l, double drop) const {
  const std::int32_t u = drop < 0.0 ? second_of(l) : first_of(l);
  return law_flow_at_drop([&](double m) { return law(l, m, LawParts::resistance).r; }, drop,
                          gar_massflowlinkfittinglosses(l), w_.densities(u), gar_fluidnodeflowareas(u));
}

double HydraulicPasses::low_drop_conductance(std::int32_t l, double m, double pf, double ps, double h) const {
  const double threshold = std::fmax(GLOR.MINDP, pressure_resolution(pf, ps, h));
  const LawFlow flow = law_flow(l, m < 0.0 ? -threshold : threshold);
  if (flow.outcome == LawFlowOutcome::solved) {
    const double t = std::fabs(flow.flow) / threshold;
    if (t > 0.0 && std::isfinite(t)) return t;
  }
  // No flow of the law asks the threshold (its momentum-flux terms outweigh
  // a fitting loss without friction): the conductance (kg/s per Pa) of the
  // link's fitting loss alone at the threshold, m / dp with
  // m^2 / (2 GP rho_u A_u^2) = dp, so that the link still joins its nodes'
  // pressures with a coupling of its own size.
  const std::int32_t u = m < 0.0 ? second_of(l) : first_of(l);
  const double au = gar_fluidnodeflowareas(u);
  return std::sqrt(2.0 * std::fabs(gar_massflowlinkfittinglosses(l)) * w_.densities(u) * au * au / threshold);
}

void HydraulicPasses::FLHYCF() {
  const Mat<std::int32_t>& table = w_.table;
  for (std::int32_t r = 1; r <= nf_; ++r) {
    w_.matrix(table(r, kDiagonal)) = 0.0;
    w_.rhs(r) = 0.0;
  }
  const double mindp = GLOR.MINDP;
  for (std::int32_t l = 1; l <= nl_; ++l) {
    if (gar_massflowlinkstatuses(l)[0] != 'A') continue;
    const double m = gar_massflowlinkflowrates(l);
    double t = 0.0, o = 0.0;
    std::int32_t state = 0;
    if (!SMINDL(gar_massflowlinkfittinglosses(l))) {
      const LinkLaw k = law(l, m, LawParts::linearisation);
      const double pf = gar_fluidnodepressures(first_of(l)), ps = gar_fluidnodepressures(second_of(l));
      // A law link asks a drop of at least MINDP that its pressures resolve
      // (as FLMSFL's way back into the law): a smaller one is their
      // round-off. A resistance of (about) zero cannot carry the law,
      // whatever MINDP says.
      const double asked = std::fabs(m * k.r);
      if (asked >= mindp && asked > pressure_resolution(pf, ps, k.h) && !SMINRL(k.r)) {
        state = 1;
        linearise(l, m, k, t, o);
      } else {
        // Below MINDP the link enters the pressures with its law's
        // conductance at the threshold, so that its pressures meet those of
        // its law where it crosses, and takes its flow from the balances of
        // its nodes.
        state = -1;
        t = low_drop_conductance(l, m, pf, ps, k.h);
        o = t * k.h;
      }
    }
    w_.conductances(l) = t;
    w_.offsets(l) = o;
    w_.states(l) = state;
    FAMATY(l);
  }
  // The right-hand side: minus each free node's balance as the pass's
  // linearised laws give it at the present pressures (each link's flow from
  // the difference of its pressures), so that the solve yields the
  // pressures' corrections. Rows that keep their pressure get none.
  for (std::int32_t l = 1; l <= nl_; ++l) {
    if (gar_massflowlinkstatuses(l)[0] != 'A') continue;
    const std::int32_t f = first_of(l), s = second_of(l);
    const double flow = w_.conductances(l) * (gar_fluidnodepressures(f) - gar_fluidnodepressures(s)) + w_.offsets(l);
    w_.rhs(table(f, kNodeToRow)) += flow;
    w_.rhs(table(s, kNodeToRow)) -= flow;
  }
  for (std::int32_t r = 1; r <= nf_; ++r) {
    const std::int32_t n = table(r, kRowToNode);
    double& diag = w_.matrix(table(r, kDiagonal));
    if (SMINRL(diag)) {
      diag = 1.0;
      w_.rhs(r) = 0.0;
    } else if (fixed_pressure(n)) {
      w_.rhs(r) = 0.0;
    } else {
      w_.rhs(r) -= gar_fluidnodemassflowsources(n);
      if (couple_ != 0) w_.rhs(r) += w_.densities(n) * w_.volume_rates(n);
    }
  }
}

// A law link's linearisation. The law m R(m) = drop (drop = P(first) -
// P(second) + h), taken with R at the link's flow m, gives the flow
// g(m) = drop / R(m): the plain pass, whose fixed point is the law's flow.
// Near it the pass multiplies the error by g' = -m R' / R, and DAMPM (d) the
// step: the damped pass multiplies it by 1 - d (1 + m R' / R). Where R grows
// with the flow more slowly than the flow, as in laminar friction (R
// constant) or the turbulent fit (about m^0.75), that stays within 1 at
// DAMPM 1; a fitting loss (R = c m) gives -1 there, two flows for ever.
// Across the bend from laminar friction (16 / Re) into the transition line
// and along that line (Re 2000 to 4000) R grows faster than the flow (m R' /
// R from 1.3 in a smooth pipe to 4.4 in one whose roughness is a sixth of
// its bore): the damped pass overshoots the law's flow by more than it
// corrects, and the passes leave it for a cycle of two flows (COOLLOOP at
// 16 kPa: its laminar law's flow, 25 % too much, and back).
// The tangent of the law at m, m R + (R + m R')(m' - m) = drop, gives the
// Newton flow m + (drop - m R) / (R + m R'), whose error is of the second
// order. Where the damped plain pass would step beyond the tangent's root
// by more than half its way, d (R + m R') > 1.5 R (it would multiply the
// error by less than -0.5), the pass takes the resistance Re = d (R + m R')
// (R + m R' where d is above 1) with the offset that keeps the fixed point
// ((Re - R) m added to the drop): its step before DAMPM is (drop - m R) /
// Re, after it the tangent's step. Elsewhere (laminar friction: R' = 0; the
// turbulent fit, a smooth pipe's transition line or a fitting loss at a
// DAMPM of 0.5) the pass is the plain one, as before, and converges. R' is
// the slope of the friction and fitting-loss terms (friction_factor_and_slope,
// law()'s rise); the momentum-flux terms and the pump's derivative keep
// their place in R.
// Where the turbulent fit's constant steps, m R(m) jumps up with the flow
// and a drop inside the jump meets no flow: the tangents on either side
// point across it, and the passes cycle (one change up across the step,
// several shrinking ones down towards it, and up again). Each law link
// keeps a bracket: the last flows at which its law's change (drop / Re - m
// before damping) was positive (low) and negative (high). A change is
// counted only where the link's pressures resolve it, above its conductance
// times their resolution (pressure_resolution): a smaller one is their
// rounding, of either sign. The cycle is recognised by its bracket: where
// the change reverses and the fit steps once between the bracket's ends (at
// either of the link's nodes, flows of one direction within a factor two; a
// bracket across several steps, across rest or wider is that of passes
// still finding their way), the link is bisected. Each pass then takes the
// law at the bracket's middle a, where it asks the pressure difference
// D(a) = a R - h, and enters the link as the line through that point whose
// slope is an eighth of the bracket's chord, g = (high - low) / (8 (D(high)
// - D(low))): flow = a + g (P1 - P2 - D(a)). Across a jump the chord is
// flatter than the law on either side, and falls with the bracket towards
// the jump's vertical: the pass's drop differs from D(a) by about the law's
// rise across the bracket at most, so that the link carries a flow within
// about an eighth of its bracket of a, and links bisected side by side or
// in a row share their drops by their laws' own rises. Whether P1 - P2 exceeds D(a) after
// the pass's solve moves one end of the bracket to a: the bracket halves
// with every pass, about the step's flow where the drop stays inside the
// jump, and about the law's root where it does not, until the fit no longer
// steps inside the bracket and the link is linearised at its flow again. A
// link whose bracket has moved the same end four passes in a row tests the
// other end again (the rest of the network may have moved the drop since it
// was set): where that end's sign has turned, it takes the moving end's,
// and the bracket, now one-sided, ends the bisection. A bracket of no more
// than kLeastBracket of its flow is not halved further. The passes count a
// bisected link's steps, half its bracket, against RELXMA.
// Elsewhere (a law that bends but does not step) a cycle that the tangent
// leaves shows as reversals of the law's change from one pass to the next
// that have not shrunk to half their size, nor below RELXMA of the flow,
// two in a row (a converging pass, whose error shrinks as the square, or
// by 1 - d (1 + m R' / R), shows none; one alone may come of a change in
// the rest of the network). The second halves the link's own factor f (1
// at the start of every hydraulic solution), and the link enters the next
// passes with the conductance f / Re and the offset f o + (1 - f) m: f
// times its step. Each further such reversal halves f again, so that no
// cycle persists. The passes count such a link's law's change against
// RELXMA, not its step, f times that change: a link so slowed is converged
// only on its law, never short of it by RELXMA / f.
// The tangent, the damping and the bisection all keep every pass's flows
// those of one linear system, so that each node's balance holds at every
// pass.
void HydraulicPasses::law_line(double m, const LinkLaw& k, double& t, double& o) const {
  const double newton = k.r + k.rise, damped = std::fmin(GLOR.DAMPM * newton, newton);
  double r = k.r;
  if (k.r > 0.0 && damped > kPlainOvershoot * k.r && std::isfinite(damped)) r = damped;
  t = 1.0 / r;
  o = r == k.r ? t * k.h : t * (k.h + (r - k.r) * m);
}

double HydraulicPasses::bisection_flow(std::int32_t l) const {
  const double low = w_.bracket_lows(l), high = w_.bracket_highs(l);
  if (w_.bracket_states(l) / kBracketRun >= kBisectionProbe) return w_.last_changes(l) > 0.0 ? high : low;
  return low + 0.5 * (high - low);
}

std::int32_t HydraulicPasses::fit_steps_between(std::int32_t l, double a, double b) const {
  // (Flows of either direction meet no step between them that a bracket
  // could close on: the law runs through rest there.)
  if (!(a * b > 0.0)) return 0;
  // A step moves the friction factor by a few per cent at most (the fit's
  // constant against the logarithm it is added to), so that a cycle about
  // it spans flows a few per cent apart: a bracket of more than a factor
  // two is that of passes still finding their way, counted as several.
  if (!(std::fabs(a) <= 2.0 * std::fabs(b) && std::fabs(b) <= 2.0 * std::fabs(a))) return 2;
  std::int32_t steps = 0;
  for (const std::int32_t n : {first_of(l), second_of(l)}) {
    const double area = gar_fluidnodeflowareas(n), d = gar_fluidnodehydraulicdiameters(n);
    const double eps = gar_fluidnodewallroughnesses(n), mu = w_.viscosities(n);
    const std::int32_t at_a = friction_fit_band_at(area, d, a, eps, mu),
                       at_b = friction_fit_band_at(area, d, b, eps, mu);
    steps = std::max(steps, at_a > at_b ? at_a - at_b : at_b - at_a);
  }
  return steps;
}

void HydraulicPasses::end_bisection(std::int32_t l, std::int32_t held) const {
  w_.bracket_states(l) = held;
  w_.last_changes(l) = 0.0;
  w_.own_damping(l) = 1.0;
  w_.reversals(l) = 0;
}

void HydraulicPasses::linearise(std::int32_t l, double m, const LinkLaw& k, double& t, double& o) const {
  if ((w_.bracket_states(l) & kBisected) != 0) {
    const double low = w_.bracket_lows(l), high = w_.bracket_highs(l), a = bisection_flow(l);
    const double g = kChordFlattening * (high - low) / (law_difference(l, high) - law_difference(l, low));
    const double at = law_difference(l, a);
    if (g > 0.0 && std::isfinite(g) && std::isfinite(at)) {
      t = g;
      o = a - g * at;
      return;
    }
    end_bisection(l, w_.bracket_states(l) & (kLowHeld | kHighHeld));
  }
  law_line(m, k, t, o);
  const double f = w_.own_damping(l);
  if (f != 1.0) {
    o = f * o + (1.0 - f) * m;
    t = f * t;
  }
}

void HydraulicPasses::note_pass(std::int32_t l, double flow, double fresh) const {
  const std::int32_t state = w_.bracket_states(l);
  if ((state & kBisected) != 0) {
    // The law's change at a has the sign of fresh - a = g (P1 - P2 - D(a)):
    // whether the pass's pressures differ by more than the law asks there.
    const double a = bisection_flow(l), excess = fresh - a;
    const double pf = gar_fluidnodepressures(first_of(l)), ps = gar_fluidnodepressures(second_of(l));
    if (!(std::fabs(excess) > std::fabs(w_.conductances(l)) * pressure_resolution(pf, ps))) return;  // met at a
    const double low = w_.bracket_lows(l), high = w_.bracket_highs(l);
    if (!(high - low > kLeastBracket * std::fmax(std::fabs(low), std::fabs(high)))) return;
    const std::int32_t run = excess * w_.last_changes(l) > 0.0 ? state / kBracketRun + 1 : 0;
    w_.last_changes(l) = excess;
    std::int32_t held = state & (kLowHeld | kHighHeld);
    if (excess > 0.0) {
      w_.bracket_lows(l) = a;
      if (!(high > a)) held &= ~kHighHeld;
    } else {
      w_.bracket_highs(l) = a;
      if (!(low < a)) held &= ~kLowHeld;
    }
    if (held != (kLowHeld | kHighHeld) || fit_steps_between(l, w_.bracket_lows(l), w_.bracket_highs(l)) == 0) {
      end_bisection(l, held);
      return;
    }
    w_.bracket_states(l) = held | kBisected | run * kBracketRun;
    return;
  }
  const double f = w_.own_damping(l);
  const double change = (fresh - flow) / f, last = w_.last_changes(l);
  // A change the passes count as settled (below RELXMA of the flow) shows
  // no cycle and moves no bracket.
  if (!(std::fabs(change) > GLOR.RELXMA * std::fabs(flow))) {
    w_.last_changes(l) = change;
    w_.reversals(l) = 0;
    return;
  }
  // (f times the change against f times the link's conductance, t.)
  const double pf = gar_fluidnodepressures(first_of(l)), ps = gar_fluidnodepressures(second_of(l));
  if (!(std::fabs(fresh - flow) > std::fabs(w_.conductances(l)) * pressure_resolution(pf, ps))) {
    // The pressures' rounding: no sign, no reversal.
    w_.last_changes(l) = 0.0;
    w_.reversals(l) = 0;
    return;
  }
  w_.last_changes(l) = change;
  const double low = w_.bracket_lows(l), high = w_.bracket_highs(l);
  std::int32_t held = state & (kLowHeld | kHighHeld);
  if (change > 0.0) {
    w_.bracket_lows(l) = flow;
    held |= kLowHeld;
    if ((held & kHighHeld) != 0 && !(high > flow)) held &= ~kHighHeld;
  } else {
    w_.bracket_highs(l) = flow;
    held |= kHighHeld;
    if ((held & kLowHeld) != 0 && !(low < flow)) held &= ~kLowHeld;
  }
  const bool reversed = change * last < 0.0;
  if (reversed && held == (kLowHeld | kHighHeld) &&
      fit_steps_between(l, w_.bracket_lows(l), w_.bracket_highs(l)) == 1) {
    // A reversal across one step of the fit: the flow alternates about it.
    w_.bracket_states(l) = held | kBisected;
    w_.last_changes(l) = 0.0;
    w_.reversals(l) = 0;
    return;
  }
  w_.bracket_states(l) = held;
  const bool reversal = reversed && std::fabs(change) > 0.5 * std::fabs(last);
  w_.reversals(l) = reversal ? w_.reversals(l) + 1 : 0;
  if (w_.reversals(l) >= 2) w_.own_damping(l) = std::fmax(0.5 * f, kLeastOwnDamping);
}

void HydraulicPasses::FLMSFL() {
  const double minflo = GLOR.MINFLO, mindp = GLOR.MINDP, dampm = GLOR.DAMPM;
  double relxmc = 0.0;
  std::int32_t nrlxmc = 0;
  Vec<double> flows = gar_massflowlinkflowrates.vec();
  bool low_drop = false;
  unstarted_ = UnstartedLink();
  // The flows follow the pressures the pass's solve gave, also where a node
  // kept its own (take_pressures).
  const Vec<double> step = outside_node_ != 0 ? w_.rhs : gar_fluidnodepressures.vec();
  for (std::int32_t l = 1; l <= nl_; ++l) {
    if (gar_massflowlinkstatuses(l)[0] != 'A') continue;
    const std::int32_t state = w_.states(l);
    // A link that is not a law link at this pass starts its memory afresh.
    if (state != 1) {
      w_.last_changes(l) = 0.0;
      w_.bracket_states(l) = 0;
    }
    if (state == 1) {
      const double fresh = w_.conductances(l) * (step(first_of(l)) - step(second_of(l))) + w_.offsets(l);
      // A link the passes damp themselves is judged by its law's change,
      // not by the f times it that it steps (see linearise).
      const double own = w_.own_damping(l);
      const bool damped = own != 1.0 && (w_.bracket_states(l) & kBisected) == 0;
      note_pass(l, flows(l), fresh);
      MFCHK(l, minflo, damped ? flows(l) + (fresh - flows(l)) / own : fresh, flows(l), nrlxmc, relxmc);
      flows(l) = flows(l) + (fresh - flows(l)) * dampm;
    } else if (state == 0) {
      MFCHK(l, minflo, 0.0, flows(l), nrlxmc, relxmc);
      flows(l) = 0.0;
    } else {
      low_drop = true;
    }
  }
  if (low_drop) {
    const TextVec link_statuses = gar_massflowlinkstatuses.vec();
    const Vec<double> sources = gar_fluidnodemassflowsources.vec();
    const Vec<std::int32_t> pairs = gar_massflowlinkcondnodepairs.vec();
    const Vec<std::int32_t> store = gar_pcsfluid.vec(), starts = gar_pcsptrsfluid.vec();
    const TextVec all_thermal = gar_thermalnodestatuses.vec();
    const TextVec thermal(all_thermal.data(), FLAGS.NumThermalNodes, 1);
    for (int sweep = 1; sweep <= kLowDropSweeps; ++sweep) {
      for (std::int32_t l = 1; l <= nl_; ++l) {
        if (gar_massflowlinkstatuses(l)[0] != 'A' || w_.states(l) != -1) continue;
        const std::int32_t f = first_of(l), s = second_of(l);
        const bool ff = fixed_pressure(f), sf = fixed_pressure(s);
        double fresh;
        if (ff && !sf) {
          fresh = -MFCONS(link_statuses, sources, pairs, store, starts, l, flows, s, thermal);
        } else if (!ff && !sf) {
          fresh = 0.5 * (MFCONS(link_statuses, sources, pairs, store, starts, l, flows, f, thermal) -
                         MFCONS(link_statuses, sources, pairs, store, starts, l, flows, s, thermal));
        } else if (!ff) {
          fresh = MFCONS(link_statuses, sources, pairs, store, starts, l, flows, f, thermal);
        } else {
          // Between two fixed pressures there is no balance to take: the
          // link keeps its flow (the law takes it over below when its drop
          // reaches MINDP).
          fresh = flows(l);
        }
        if (sweep == kLowDropSweeps) MFCHK(l, minflo, fresh, flows(l), nrlxmc, relxmc);
        flows(l) = fresh;
      }
    }
    // A low-pressure-drop link whose drop has reached MINDP is no longer
    // one: it takes its law's flow at that drop, with which the next pass
    // linearises it as a law link.
    for (std::int32_t l = 1; l <= nl_; ++l) {
      if (gar_massflowlinkstatuses(l)[0] != 'A' || w_.states(l) != -1) continue;
      const double pf = step(first_of(l)), ps = step(second_of(l));
      const double h = w_.offsets(l) / w_.conductances(l);
      const double drop = pf - ps + h;
      // A drop below what the pressures resolve is their round-off, not a
      // drop that could start a flow (the link may lead into a dead end);
      // nor is one to a pressure no fluid can have (take_pressures), which
      // the pass's solve, at that scale, may not even resolve: the link
      // keeps its balance flow.
      if (!(std::fabs(drop) >= mindp) || !(std::fabs(drop) > pressure_resolution(pf, ps, h))) continue;
      if (outside_node_ != 0 && (!physical_pressure(pf + GLOR.PABS) || !physical_pressure(ps + GLOR.PABS))) continue;
      const LawFlow fresh = law_flow(l, drop);
      if (fresh.outcome != LawFlowOutcome::solved) {
        unstarted_.note(l, drop, fresh.outcome);
        continue;
      }
      MFCHK(l, minflo, fresh.flow, flows(l), nrlxmc, relxmc);
      flows(l) = fresh.flow;
    }
  }
  GLOR.RELXMC = relxmc;
  GLOI.NRLXMC = nrlxmc;
}

void HydraulicPasses::report_pivot(std::int32_t node, std::string_view routine) const {
  const std::int32_t model = SMODND(node);
  const std::string name =
      model >= 1 && model <= gar_modelnames.size() ? std::string(gar_modelnames(model).view()) : std::string(24, ' ');
  const std::string text = std::string(gcc_getmodule().view()) + ": Zero divide in matrix solution for " +
                           "pressure@Error ocurred in routine " + std::string(routine) +
                           " : Check boundary node definitions : Model=" + text_padded(name, 24) +
                           ",Node=" + right_int(gar_fluidnodenums(node), 9);
  fatal_message(text_padded(text, kPivotTextLength), 1, "FLHYAS");
}

void HydraulicPasses::refuse_nonphysical_pressure(std::int32_t node, double pressure) const {
  nonphysical_state_fatal("in the hydraulic solution", "Pressure", pressure, " Pa", node, 2, "FLHYAS");
}

// A pass solves the network linearised at its present flows. Far from the
// solution, at flows still far too large (a first pass from a guess,
// linearised on laminar friction, may send a pumped loop's flow to some
// 40 m/s), the momentum-flux terms and the tangent's offsets act as flow
// sources, and a node's pressure may come out below 0 Pa, though every
// pressure of the solution lies between the fixed ones and the heads. Such
// a pass is carried on, not refused: its flows take their step from the
// pressures it solved (each pass's solve gives the pressures afresh from
// the flows' linearisation, so that the next pass does not start from
// them), while a node given a pressure outside the range keeps its own, at
// which the next pass takes its properties. Scaling the whole pass back
// into the range instead (a line search on the pressures and the flows'
// changes together) stalls where the linearisation keeps pointing out of
// it: the flows stop moving and the node's pressure closes in on 0 Pa. The
// passes' fixed point is not changed: at the solution every pressure lies
// inside the range, and a pass that keeps them there is taken as before.
// Only the state the passes end with is judged (run). A pass that gives a
// pressure that is not a number, or that starts from a pressure no fluid
// can have (a kept pressure the model's logic set so), has no pressure to
// keep: the run ends there.
void HydraulicPasses::take_pressures() {
  const double pabs = GLOR.PABS;
  outside_node_ = 0;
  for (std::int32_t k = 1; k <= nf_; ++k) {
    w_.new_pressures(k) = gar_fluidnodepressures(k) + w_.new_pressures(k);
    if (outside_node_ == 0 && !physical_pressure(w_.new_pressures(k) + pabs)) outside_node_ = k;
  }
  if (outside_node_ == 0) return;
  outside_pressure_ = w_.new_pressures(outside_node_);
  for (std::int32_t k = 1; k <= nf_; ++k) {
    const double p = w_.new_pressures(k);
    w_.rhs(k) = p;
    if (physical_pressure(p + pabs)) continue;
    if (!std::isfinite(p) || !physical_pressure(gar_fluidnodepressures(k) + pabs)) refuse_nonphysical_pressure(k, p);
    w_.new_pressures(k) = gar_fluidnodepressures(k);
  }
}

std::int32_t HydraulicPasses::run() {
  STSOLT("FLUID");
  std::int32_t passes = 0;
  std::string routine(6, ' ');
  LoopGuard guard("FLHYAS");
  for (;;) {
    guard.tick();
    ++passes;
    model_blocks().V10001();
    FLHYCF();
    double dmax = 0.0;
    std::int32_t failnode = 0;
    FHSKSV(w_.matrix, nf_, w_.rhs, w_.new_pressures, dmax, failnode, routine, w_.table);
    if (failnode != 0) report_pivot(failnode, routine);
    // The solve gave the pressures' corrections.
    take_pressures();
    CVOLSP(gar_fluidnodecompliances.vec(), nf_, w_.new_pressures, gar_fluidnodepressures.vec(), couple_, dt_,
           gar_fluidnodevolumecontrolflags.vec(), w_.volume_rates, gar_fluidnodehydraulicdiameters.vec(),
           gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(), gar_fluidnodevolumes.vec());
    std::memcpy(gar_fluidnodepressures.data(), w_.new_pressures.data(), sizeof(double) * static_cast<std::size_t>(nf_));
    FLMSFL();
    if (couple_ != 0 && passes == 1) {
      if (GLOI.NLOOPH <= 1) break;
    } else if (passes >= GLOI.NLOOPH || GLOR.RELXMA > GLOR.RELXMC) {
      break;
    }
    node_properties(w_, nf_);
  }
  // Only the state the passes end with is judged. Passes stopped at
  // NLOOPH before they met RELXMA are the user's choice: the run goes on
  // with their flows (a link whose law gave no flow for its drop keeping its
  // balance flow, a node whose pressure left the range keeping its last one
  // inside it), and the solution counts the step as not converged. Passes
  // that met RELXMA have found the network's solution: it is refused where
  // a pressure of it lies outside the range a fluid can have, or a link's
  // drop is one its law carries no flow for.
  if (GLOR.RELXMA > GLOR.RELXMC) {
    if (outside_node_ != 0) refuse_nonphysical_pressure(outside_node_, outside_pressure_);
    if (unstarted_.link != 0) refuse_unstarted_link(unstarted_.link, unstarted_.drop, unstarted_.outcome, "FLMSFL");
  }
  STSOLT(" ");
  return passes;
}

}  // namespace

void FHDYAR(std::int32_t nl, std::int32_t nf, std::int32_t len, std::int32_t& free, std::int32_t& m, std::int32_t& pnew,
            std::int32_t& o, std::int32_t& reset, std::int32_t& t, std::int32_t& rhs) {
  m = free;
  pnew = free + len;
  o = pnew + nf;
  reset = free;
  t = o + nl;
  rhs = t + nl;
  free += len + 2 * nf + 2 * nl;
}

HydraulicOutcome FLHYSL(const HydraulicWork& w, std::int32_t couple, double dt) {
  HydraulicOutcome r;
  const std::int32_t nf = FLAGS.NumFluidNodes;
  std::memcpy(w.new_pressures.data(), gar_fluidnodepressures.data(), sizeof(double) * static_cast<std::size_t>(nf));
  std::fill(w.last_changes.begin(), w.last_changes.end(), 0.0);
  std::fill(w.own_damping.begin(), w.own_damping.end(), 1.0);
  std::fill(w.bracket_states.begin(), w.bracket_states.end(), 0);
  std::fill(w.reversals.begin(), w.reversals.end(), 0);
  node_properties(w, nf);
  HydraulicPasses passes(w, couple, dt);
  r.passes = passes.run();
  r.converged = GLOR.RELXMA > GLOR.RELXMC ? 1 : 0;
  return r;
}

}  // namespace tna
