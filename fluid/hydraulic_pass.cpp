// A pass of the hydraulic passes (fluid/hydraulic_passes_support.hpp): the
// laws, their linearisation, the pass's system and its solve, the full step
// and the line search. The passes spend their time here: the functions of
// the hot path stay in this one unit, and those that only it calls are
// defined inline, so that the compiler may inline them into their callers
// (a member of a class of the whole library is else kept whole for the
// other units, and a large one called once is then called, not inlined).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/fluid_step_frame.hpp"
#include "fluid/hydraulic_passes_support.hpp"
#include "fluid/hydraulic_structure.hpp"
#include "fluid/hydraulic_support.hpp"
#include "fluid/law_flow.hpp"
#include "fluid/low_drop_links.hpp"
#include "fluid/pivoting_solve.hpp"
#include "fluid/shared_kernels.hpp"
#include "fluid/skyline.hpp"
#include "fluid/volume_update.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/strings.hpp"
#include "store/pcs_fluid_view.hpp"

namespace tna {

namespace {

constexpr std::size_t kPivotTextLength = 170;
// The line search: a factor f of the pass's full step is taken where the
// merit falls by at least kArmijo of the fall its linearisation promises,
// 1 - (1 - f)^2 of itself, halving the factor at most kLineSearchTrials
// times.
constexpr double kArmijo = 1.0e-4;
constexpr int kLineSearchTrials = 40;
// How far towards the edge of the range a fluid's pressure can have (0 Pa
// absolute, or kFarAbovePropertyTables) a pass may take a node whose full
// step lies beyond it: this fraction of its way there.
constexpr double kFractionToEdge = 0.9;
// A step cut short by the range to below this fraction of the first factor
// is next to no step: the network has no physical state to go to.
constexpr double kRangeStall = 1.0e-6;
// A trusted full step that reverses the last one by all but the whole of it
// swings about the state (swing_factor).
constexpr double kSwing = -0.9;
constexpr double kSwingShare = 0.5;
// Where a link's law falls with its flow, the system is not definite: a
// pivot below this fraction of its node's conductance is taken as a
// breakdown of the elimination, not as the network's.
constexpr double kIndefinitePivot = 1.0e-12;
// Where the elimination of a definite system breaks down, its conductances
// are taken at most this many times the least: where every free node is
// tied to a fixed pressure, the pivots then keep some 1E-8 of themselves
// through the rounding (a double's 2.2E-16 of the largest).
constexpr double kConductanceSpread = 1.0e8;
// The state of a link held at a step of its friction fit for a pass is
// kHeldAtStep (hold_at_fit_step; it, the kJumpResidual that tells a jump
// from a root and kHeldConductance, the line of a jump of no width, are
// FGENFI's too: fluid/law_flow.hpp).
// A held link's line moves its flow by this fraction of the jump's flow
// across the jump's band of drops either way: so flat that the flow stays at
// the jump, and of a slope that gives links held in a row the same part of
// their bands.
constexpr double kHeldSpread = 1.0e-12;
// The flow at a jump of a law is found to this fraction of itself, in at
// most so many halvings.
constexpr double kJumpWidth = 1.0e-14;
constexpr int kJumpBisections = 100;

}  // namespace

NodeProperties properties_at(std::int32_t i, double p) {
  const double t = gar_fluidnodetemps(i), x = gar_fluidnodevapourqualities(i);
  const std::int32_t type = fluid_type_of(i), node = fluid_node_index(i);
  NodeProperties r;
  r.viscosity = XVISC(p, t, x, type, node);
  KeptDensity* kept = kept_density(i);
  r.density = kept != nullptr ? (*kept)(p, t, x, type, node) : XRHO(p, t, x, type, node);
  return r;
}

void node_properties(const HydraulicWork& w, std::int32_t nf) {
  for (std::int32_t i = 1; i <= nf; ++i) {
    const double p = gar_fluidnodepressures(i), t = gar_fluidnodetemps(i), x = gar_fluidnodevapourqualities(i);
    const std::int32_t type = fluid_type_of(i), node = fluid_node_index(i);
    w.viscosities(i) = XVISC(p, t, x, type, node);
    KeptDensity* kept = kept_density(i);
    w.densities(i) = kept != nullptr ? (*kept)(p, t, x, type, node) : XRHO(p, t, x, type, node);
  }
}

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

// FAMATY: link l's conductance into the matrix (the right-hand side, the
// nodes' balances, is assemble()'s).
inline void HydraulicPasses::FAMATY(std::int32_t l) {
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

// The law's slope: d(F |m| m)/dm = F |m| (2 + Re F'/F) for each end's
// friction (F |m| is the constant 16 mu A / D of laminar flow at and near
// rest, where FLFRLS gives no factor), 2 |m| times the fitting loss's
// constant, -2 m times the momentum-flux and area-change terms (constant
// for flows of one direction), and the pump head's -S'/rho_u. The terms of
// the other links' flows (the momentum flux fed to a "Q" end) are held.
inline LawPoint HydraulicPasses::law_of(std::int32_t l, std::int32_t f, std::int32_t s, double m, double from,
                                        LawParts parts, NodeProperties pf, NodeProperties ps) const {
  const std::int32_t u = m > 0.0 ? f : s;
  const double rho_f = pf.density, rho_s = ps.density, rho_u = m > 0.0 ? rho_f : rho_s;
  const double af = gar_fluidnodeflowareas(f), as = gar_fluidnodeflowareas(s), au = gar_fluidnodeflowareas(u);
  const double df = gar_fluidnodehydraulicdiameters(f), ds = gar_fluidnodehydraulicdiameters(s);
  const double lf = gar_fluidnodelengths(f), ls = gar_fluidnodelengths(s);
  const double ef = gar_fluidnodewallroughnesses(f), es = gar_fluidnodewallroughnesses(s);
  const bool slope = parts == LawParts::linearisation;
  FrictionLaw ff, fs;
  if (slope) {
    ff = friction_factor_and_slope(af, df, m, ef, pf.viscosity, 0.0);
    fs = friction_factor_and_slope(as, ds, m, es, ps.viscosity, 0.0);
  } else {
    FLFRLS(af, df, m, ef, pf.viscosity, ff.factor);
    FLFRLS(as, ds, m, es, ps.viscosity, fs.factor);
  }
  const MomentumFlux mf = SFMOFL(l, f, s, m, rho_f, rho_s);
  const double pump_slope = gar_massflowlinkpsourcederivs(l) / rho_u;
  const double friction_f = ff.factor * lf / (rho_f * df * af * af);
  const double friction_s = fs.factor * ls / (rho_s * ds * as * as);
  const double fitting = 1.0 / (2.0 * gar_massflowlinkfittinglosses(l) * rho_u * au * au);
  const double flux = (1.0 / (as * as) - 1.0 / (af * af)) / (2.0 * rho_u) + mf.m1 - mf.m3;
  LawPoint p;
  p.r = (friction_f + friction_s + fitting) * std::fabs(m) - flux * m - pump_slope;
  if (parts == LawParts::resistance) return p;
  p.h = gravity_head(f, s, rho_f, rho_s, lf, ls) + mf.m2 - mf.m4 + gar_massflowlinkpressuresources(l) - pump_slope * m;
  p.drop = m * p.r - p.h - pump_slope * (m - from);
  if (!slope) return p;
  const auto laminar = [](double area, double d, double len, double eps, double mu, double rho) {
    return SMINRL(eps) ? 0.0 : 16.0 * mu * len / (rho * d * d * area);
  };
  const double friction =
      SMINRL(m) ? laminar(af, df, lf, ef, pf.viscosity, rho_f) + laminar(as, ds, ls, es, ps.viscosity, rho_s)
                : friction_f * std::fabs(m) * (2.0 + ff.log_slope) + friction_s * std::fabs(m) * (2.0 + fs.log_slope);
  p.slope = friction + 2.0 * fitting * std::fabs(m) - 2.0 * flux * m - pump_slope;
  return p;
}

LawPoint HydraulicPasses::law(std::int32_t l, double m, double from, LawParts parts) const {
  const std::int32_t f = first_of(l), s = second_of(l);
  return law_of(l, f, s, m, from, parts, {w_.densities(f), w_.viscosities(f)}, {w_.densities(s), w_.viscosities(s)});
}

// The gravity head across a link between nodes f and s (densities rho_f and
// rho_s, lengths lf and ls), taken about the point lf / (lf + ls) of the way
// from f to s; none without gravity (a model in orbit), where the
// coordinates are not read.
inline double HydraulicPasses::gravity_head(std::int32_t f, std::int32_t s, double rho_f, double rho_s, double lf,
                                            double ls) const {
  if (!gravity_) return 0.0;
  const double w = lf / (lf + ls);
  const double xf = gar_fluidnodecoordsx(f), xs = gar_fluidnodecoordsx(s);
  const double yf = gar_fluidnodecoordsy(f), ys = gar_fluidnodecoordsy(s);
  const double zf = gar_fluidnodecoordsz(f), zs = gar_fluidnodecoordsz(s);
  const double xi = xf + (xs - xf) * w, yi = yf + (ys - yf) * w, zi = zf + (zs - zf) * w;
  return GLOR.GRAVX * (rho_f * (xf - xi) - rho_s * (xs - xi)) + GLOR.GRAVY * (rho_f * (yf - yi) - rho_s * (ys - yi)) +
         GLOR.GRAVZ * (rho_f * (zf - zi) - rho_s * (zs - zi));
}

LawFlow HydraulicPasses::law_flow(std::int32_t l, double drop) const {
  const std::int32_t u = drop < 0.0 ? second_of(l) : first_of(l);
  return law_flow_at_drop([&](double m) { return law(l, m, m, LawParts::resistance).r; }, drop,
                          gar_massflowlinkfittinglosses(l), w_.densities(u), gar_fluidnodeflowareas(u));
}

// The pressure-matrix conductance of a low-pressure-drop link: its law's at
// the threshold drop (MINDP, or what the pressures pf and ps resolve where
// that is more), the largest its law has above the threshold; where the law
// carries no flow at that drop, its fitting loss's alone.
inline double HydraulicPasses::low_drop_conductance(std::int32_t l, double m, double pf, double ps, double h) const {
  const std::int32_t u = m < 0.0 ? second_of(l) : first_of(l);
  return tna::low_drop_conductance(
      std::fmax(GLOR.MINDP, pressure_resolution(pf, ps, h)), m < 0.0 ? -1.0 : 1.0,
      [&](double drop) { return law_flow(l, drop); }, gar_massflowlinkfittinglosses(l), w_.densities(u),
      gar_fluidnodeflowareas(u));
}

// A law link is linearised on its law's own slope at its flow m: the flow
// m + (P(first) - P(second) - D(m)) / D'(m) at the pass's pressures is the
// Newton flow, t = 1 / D' and o = m - t D(m). Where the law falls with the
// flow (a widening link whose momentum flux recovers more than its friction
// and fitting loss take) t is negative; where the slope is 0 or not a
// number the link takes its law's line through rest, t = 1 / R, o = t h.
// Whether the link's line falls (t below 0).
inline bool HydraulicPasses::linearise(std::int32_t l) {
  double t = 0.0, o = 0.0, residual = 0.0;
  std::int32_t state = 0;
  if (!SMINDL(gar_massflowlinkfittinglosses(l))) {
    const double m = gar_massflowlinkflowrates(l);
    const LawPoint k = law(l, m, m, LawParts::linearisation);
    const double pf = gar_fluidnodepressures(first_of(l)), ps = gar_fluidnodepressures(second_of(l));
    // A law link asks a drop of at least MINDP that its pressures resolve
    // (as the way back from the balance): a smaller one is their round-off.
    // A resistance of (about) zero cannot carry the law, whatever MINDP says.
    const double asked = std::fabs(m * k.r);
    if (asked >= GLOR.MINDP && asked > pressure_resolution(pf, ps, k.h) && !SMINRL(k.r)) {
      state = 1;
      t = 1.0 / k.slope;
      if (!std::isfinite(t) || t == 0.0) t = 1.0 / k.r;
      o = m - t * k.drop;
      residual = k.drop - (pf - ps);
    } else {
      // Below MINDP the link enters the pressures with its law's slope where
      // that rises (the laminar friction of a pipe at rest), but no steeper
      // than its law's conductance at the threshold (a fitting loss, whose
      // slope vanishes at rest), and takes the flow its nodes' balances
      // leave it (FLMSFL).
      state = -1;
      t = low_drop_conductance(l, m, pf, ps, k.h);
      if (k.slope > 0.0) t = std::fmin(t, 1.0 / k.slope);
      // At rest on a jump of its law (a link into a junction), a drop
      // between the jump's sides meets it: the link's line runs through the
      // drop it has.
      o = m - t * k.drop;
      residual = k.drop - (pf - ps);
      if (!(std::fabs(m) > GLOR.MINFLO) && has_junctions() && at_rest_on_jump(l, m)) {
        state = kRestingOnJump;
        residual = off_rest_band(l, m, pf - ps);
        o = m - t * ((pf - ps) + residual);
      }
    }
  }
  link_merit_ += residual * residual;
  w_.conductances(l) = t;
  w_.offsets(l) = o;
  w_.states(l) = state;
  if (state == 0) return false;
  w_.node_scales(first_of(l)) += std::fabs(t);
  w_.node_scales(second_of(l)) += std::fabs(t);
  return t < 0.0;
}

void HydraulicPasses::FLHYCF() {
  gravity_ = has_gravity();
  link_merit_ = 0.0;
  lines_as_drawn_ = true;
  std::fill(w_.node_scales.begin(), w_.node_scales.end(), 0.0);
  bool falling = false;
  for (std::int32_t l = 1; l <= nl_; ++l)
    if (gar_massflowlinkstatuses(l)[0] == 'A') falling |= linearise(l);
  falling_ = falling;
  assemble();
}

// The right-hand side: minus each free node's balance as the pass's
// linearised laws give it at the present pressures, so that the solve
// yields the pressures' corrections. Rows that keep their pressure get none.
void HydraulicPasses::assemble() {
  const Mat<std::int32_t>& table = w_.table;
  for (std::int32_t r = 1; r <= nf_; ++r) {
    w_.matrix(table(r, kDiagonal)) = 0.0;
    w_.rhs(r) = 0.0;
  }
  for (std::int32_t l = 1; l <= nl_; ++l) {
    if (gar_massflowlinkstatuses(l)[0] != 'A') continue;
    FAMATY(l);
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

// The elimination of the profile solver, without pivoting. Where every
// conductance is positive the system is definite and a pivot vanishes only
// where the network leaves a group of free nodes without a pressure to hold
// to. Where a law falls with its flow (a negative conductance) elimination
// without pivoting may break down where the network does not: `guard` then
// takes a pivot below kIndefinitePivot of its node's conductance as a
// breakdown. The node of the row that failed (0: solved, the corrections in
// node order) and the solver's routine; the matrix is left 0.
std::int32_t HydraulicPasses::factor_and_substitute(bool guard, std::string& routine) {
  const Mat<std::int32_t>& table = w_.table;
  const Vec<std::int32_t> diagonal = table.column(kDiagonal), first = table.column(kFirstColumn);
  std::int32_t fail = 0;
  routine = "FHSFCT";
  FHSFCT(diagonal, first, nf_, first, w_.matrix, fail);
  for (std::int32_t r = 1; guard && fail == 0 && r <= nf_; ++r) {
    const std::int32_t n = table(r, kRowToNode);
    if (!fixed_pressure(n) && !(std::fabs(w_.matrix(diagonal(r))) >= kIndefinitePivot * w_.node_scales(n))) fail = r;
  }
  if (fail == 0) {
    routine = "FHSSUB";
    FHSSUB(first, table.column(kLastColumn), diagonal, w_.matrix, nf_, w_.rhs, fail);
  }
  std::fill(w_.matrix.begin(), w_.matrix.end(), 0.0);
  if (fail != 0) return table(fail, kRowToNode);
  for (std::int32_t r = 1; r <= nf_; ++r) w_.corrections(table(r, kRowToNode)) = w_.rhs(r);
  return 0;
}

// A system whose elimination breaks down where a link's law falls is solved
// again with those links on their slope's magnitude (o turned so that each
// still passes through its flow): a step that the line search judges as any
// other. A zero pivot of the definite system is the pass's own
// linearisation's where its conductances lie further apart than the
// elimination resolves: the system is solved again with them drawn
// together, and only a zero pivot that stays (a group of free nodes with no
// fixed pressure to hold to, whatever the conductances) ends the run.
void HydraulicPasses::solve() {
  if (newton_ && nf_ <= kPivotedNodes && solve_with_pivoting()) return;
  // (Whether a link's line falls: FLHYCF found it as it drew the lines; a
  // pass that draws some again, on secants or held at a jump, asks anew.)
  bool falling = falling_;
  if (!lines_as_drawn_) {
    falling = false;
    for (std::int32_t l = 1; l <= nl_ && !falling; ++l)
      falling = gar_massflowlinkstatuses(l)[0] == 'A' && w_.conductances(l) < 0.0;
  }
  std::string routine;
  std::int32_t failed = factor_and_substitute(falling, routine);
  if (failed == 0) return;
  if (falling && pivoting_ && solve_with_pivoting()) return;
  if (falling) {
    // The pass's first breakdown (a pass may solve again: FLMSFL).
    const bool first = !turned_;
    const bool trial = first && near_turned_ && nf_ <= kPivotedNodes;
    if (first) near_turned_ = last_factor_ >= 0.0 && !(GLOR.RELXMC > kTrustedStep);
    turned_ = true;
    std::vector<std::int32_t> turned_links;  // kept only for a trial
    for (std::int32_t l = 1; l <= nl_; ++l) {
      if (gar_massflowlinkstatuses(l)[0] != 'A' || !(w_.conductances(l) < 0.0)) continue;
      turn(l);
      if (trial) turned_links.push_back(l);
    }
    assemble();
    failed = factor_and_substitute(false, routine);
    if (failed == 0) {
      if (trial) try_newton_step(turned_links);
      return;
    }
  }
  // Conductances so far apart that the elimination rounds a pivot away (a
  // wide dead end joined by an all but frictionless link to a node that
  // thin pipes hold), or a group of free nodes with no fixed pressure to
  // hold to: each conductance is taken at most kConductanceSpread times the
  // least, on a line through its flow at the same drop as before (o from
  // D = (m - o) / t). A zero pivot that stays is the network's.
  double least = std::numeric_limits<double>::infinity();
  for (std::int32_t l = 1; l <= nl_; ++l)
    if (gar_massflowlinkstatuses(l)[0] == 'A' && w_.states(l) != 0 && w_.conductances(l) > 0.0)
      least = std::fmin(least, w_.conductances(l));
  const double most = kConductanceSpread * least;
  for (std::int32_t l = 1; l <= nl_; ++l) {
    const double t = w_.conductances(l);
    if (gar_massflowlinkstatuses(l)[0] != 'A' || w_.states(l) == 0 || !(t > most)) continue;
    const double m = gar_massflowlinkflowrates(l);
    w_.offsets(l) = m - most * ((m - w_.offsets(l)) / t);
    w_.conductances(l) = most;
    w_.node_scales(first_of(l)) -= t - most;
    w_.node_scales(second_of(l)) -= t - most;
  }
  assemble();
  failed = factor_and_substitute(false, routine);
  if (failed != 0) report_pivot(failed, routine);
}

// A pass whose system broke down on falling links where the last pass
// whose system did so was next to the state (near_turned_), and that has
// its full step with those links turned: its full step is made again with
// row pivoting (Newton's own step). Where that leaves less than half the
// merit the turned one leaves (each full step taken whole), the pass takes
// it and the rest of the call solves with row pivoting; else the pass
// keeps the turned one. (The turned step's RELXMC does not judge it: a
// turned step that converges linearly asks a small part of the way left,
// where Newton's own step asks all of it.)
void HydraulicPasses::try_newton_step(const std::vector<std::int32_t>& turned_links) {
  const auto turn_all = [&] {
    for (const std::int32_t l : turned_links) turn(l);
  };
  full_step_flows();
  const double turned = merit(1.0);
  const std::vector<double> kept(w_.corrections.begin(), w_.corrections.end());
  turn_all();
  if (solve_with_pivoting()) {
    full_step_flows();
    if (merit(1.0) < 0.5 * turned) {
      pivoting_ = true;
      return;
    }
  }
  turn_all();
  std::copy(kept.begin(), kept.end(), w_.corrections.begin());
}

// The pass's system solved by Gaussian elimination with row pivoting over
// the free nodes that the solve does not hold (FAMATY's and assemble()'s
// rows, in full: pivoting_solve): Newton's step where the elimination
// without pivoting breaks down on an indefinite system. False where it is
// singular (a pivot within the rounding of its column's node's
// conductance), or its corrections are not numbers; the matrix is left 0.
bool HydraulicPasses::solve_with_pivoting() {
  assemble();
  std::fill(w_.matrix.begin(), w_.matrix.end(), 0.0);
  const Mat<std::int32_t>& table = w_.table;
  // The free nodes the solve solves for, by index into the system. Only
  // calls that pivot come here, so the space is this solve's own.
  std::vector<std::int32_t> rows(static_cast<std::size_t>(nf_) + 1, 0);
  std::size_t n = 0;
  for (std::int32_t k = 1; k <= nf_; ++k)
    if (!fixed_pressure(k) && w_.node_scales(k) > 0.0)
      rows[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(++n);
  // The system row by row, the right-hand side last, and after it each
  // column's scale, its node's conductance (after the system).
  std::vector<double> space(n * (n + 2), 0.0);
  const std::span<double> system(space.data(), n * (n + 1)), scales(space.data() + n * (n + 1), n);
  const auto at = [&](std::int32_t k) { return static_cast<std::size_t>(rows[static_cast<std::size_t>(k)]); };
  const auto a = [&](std::size_t i, std::size_t j) -> double& { return system[(i - 1) * (n + 1) + (j - 1)]; };
  // Each row's last column that may hold anything but 0, and each column's
  // last row, as the links join them (pivoting_solve adds the fill).
  std::vector<std::size_t> row_end(n + 1), column_end(n + 1);
  for (std::size_t i = 1; i <= n; ++i) row_end[i] = column_end[i] = i;
  for (std::int32_t l = 1; l <= nl_; ++l) {
    if (gar_massflowlinkstatuses(l)[0] != 'A') continue;
    const std::size_t f = at(first_of(l)), s = at(second_of(l));
    const double t = w_.conductances(l);
    if (f != 0) a(f, f) -= t;
    if (s != 0) a(s, s) -= t;
    if (f == 0 || s == 0) continue;
    a(f, s) += t;
    a(s, f) += t;
    row_end[f] = std::max(row_end[f], s);
    row_end[s] = std::max(row_end[s], f);
    column_end[f] = std::max(column_end[f], s);
    column_end[s] = std::max(column_end[s], f);
  }
  for (std::int32_t k = 1; k <= nf_; ++k) {
    if (at(k) == 0) continue;
    a(at(k), n + 1) = w_.rhs(table(k, kNodeToRow));
    scales[at(k) - 1] = w_.node_scales(k);
  }
  if (!pivoting_solve(system, scales, row_end, column_end)) return false;
  for (std::int32_t k = 1; k <= nf_; ++k) w_.corrections(k) = at(k) != 0 ? a(at(k), n + 1) : 0.0;
  return true;
}

// FLMSFL: the flows of the pass's full step, and RELXMC and NRLXMC. Every
// active link takes the flow its linearisation gives at the corrected
// pressures (full_step_flows), a closed link none; a law link whose full
// step's drop lies inside a jump of its law is held at the jump
// (hold_at_fit_step). RELXMC is the largest relative change the full step
// asks of a flow (MFCHK), or of a free node's pressure (judge_corrections),
// whatever factor of it the pass then takes: the passes are judged by how
// far the network still is from its solution, not by how far a pass moved.
inline void HydraulicPasses::FLMSFL(bool secants, bool crossings) {
  const Vec<double> flows = gar_massflowlinkflowrates.vec();
  unstarted_ = UnstartedLink();
  full_step_flows();
  held_ = false;
  secants_ = false;
  crossed_ = false;
  for (std::int32_t l = 1; l <= nl_; ++l) {
    if (gar_massflowlinkstatuses(l)[0] != 'A') continue;
    if (w_.states(l) == 1) {
      held_ = hold_at_fit_step(l, crossings) || held_;
    } else if (w_.states(l) == -1 && secants) {
      secants_ = on_falling_secant(l) || secants_;
    }
  }
  if (held_ || secants_) {
    lines_as_drawn_ = false;
    assemble();
    solve();
    full_step_flows();
  }
  double relxmc = 0.0;
  std::int32_t nrlxmc = 0;
  for (std::int32_t l = 1; l <= nl_; ++l)
    if (gar_massflowlinkstatuses(l)[0] == 'A') MFCHK(l, GLOR.MINFLO, judged_flow(l), flows(l), nrlxmc, relxmc);
  judge_corrections(relxmc, nrlxmc);
  GLOR.RELXMC = relxmc;
  GLOI.NRLXMC = nrlxmc;
}

// The flows of the full step. The solve balances every free node with the
// links' linearised flows; a low-pressure-drop link then takes the flow its
// nodes' balances leave it over the other links' (balance_sweeps, from its
// linearised flow), as a link of large conductance and little drop knows
// its flow better from its neighbours' flows than from the difference of
// its two pressures. Between two fixed pressures there is no balance to
// take: such a link keeps its flow until its drop leaves the balance, and
// then takes the flow its law gives that drop (law_flow_back;
// fluid/low_drop_links.hpp).
void HydraulicPasses::full_step_flows() {
  const Vec<double> flows = gar_massflowlinkflowrates.vec(), p = gar_fluidnodepressures.vec();
  bool low_drop = false;
  for (std::int32_t l = 1; l <= nl_; ++l) {
    if (gar_massflowlinkstatuses(l)[0] != 'A') continue;
    const std::int32_t f = first_of(l), s = second_of(l);
    // The drop as the present pressures' difference and the corrections'
    // (P + dP rounds to the pressures' scale, some 1E5 Pa, and a link of
    // large conductance would carry that rounding as flow).
    const double drop = (p(f) - p(s)) + (w_.corrections(f) - w_.corrections(s));
    double& full = w_.newton_flows(l);
    full = w_.states(l) == 0 ? 0.0 : w_.conductances(l) * drop + w_.offsets(l);
    if (w_.states(l) != -1) continue;
    low_drop = true;
    if (!fixed_pressure(f) || !fixed_pressure(s)) continue;
    full = flows(l);
    const double h = w_.offsets(l) / w_.conductances(l);
    if (!leaves_balance(drop + h, p(f), p(s), h)) continue;
    const FlowBack back = law_flow_back(l, drop + h, [&](double d) { return law_flow(l, d); }, unstarted_);
    if (back.taken) full = back.flow;
  }
  if (low_drop) balance_low_drop_links();
}

inline void HydraulicPasses::balance_low_drop_links() const {
  const TextVec link_statuses = gar_massflowlinkstatuses.vec();
  const Vec<double> sources = gar_fluidnodemassflowsources.vec();
  const Vec<std::int32_t> pairs = gar_massflowlinkcondnodepairs.vec();
  const Vec<std::int32_t> store = gar_pcsfluid.vec(), starts = gar_pcsptrsfluid.vec();
  const TextVec all_thermal = gar_thermalnodestatuses.vec();
  const TextVec thermal(all_thermal.data(), FLAGS.NumThermalNodes, 1);
  balance_sweeps(
      nl_, w_.newton_flows, [&](std::int32_t l) { return link_statuses(l)[0] == 'A' && w_.states(l) == -1; },
      [&](std::int32_t node, std::int32_t l) {
        const double stored = couple_ != 0 ? w_.densities(node) * w_.volume_rates(node) : 0.0;
        return MFCONS(link_statuses, sources, pairs, store, starts, l, w_.newton_flows, node, thermal) - stored;
      },
      [](std::int32_t, double) {});
}

// A free node's pressure correction counts as a change relative to its
// absolute pressure (MFCHK, on the node's first active link): a full step
// that leaves every flow as it is but moves a pressure (a dead end, whose
// one link carries nothing whatever its pressure) has not converged. Only
// the part of it beyond what the node's balance resolves counts: the
// rounding of its flows over its conductance (node_scales).
inline void HydraulicPasses::judge_corrections(double& relxmc, std::int32_t& nrlxmc) const {
  const FluidStoreView store;
  const double pabs = GLOR.PABS;
  for (std::int32_t k = 1; k <= nf_; ++k) {
    if (fixed_pressure(k) || !(w_.node_scales(k) > 0.0)) continue;
    const double p = gar_fluidnodepressures(k) + pabs;
    // (The change counted is at most the whole correction's.)
    if (std::fabs(w_.corrections(k)) <= relxmc * std::fabs(p)) continue;
    std::int32_t link = 0;
    double through = 0.0;
    bool held = true;
    for (const PcsEntry e : store.links(k)) {
      if (gar_massflowlinkstatuses(e.conductor)[0] != 'A') continue;
      if (link == 0) link = e.conductor;
      through += std::fabs(w_.newton_flows(e.conductor));
      held = held && w_.states(e.conductor) == kHeldAtStep;
    }
    // A node whose links are all held at steps of their fit may lie
    // anywhere their jumps let it: its links' laws judge it (judged_flow).
    if (held) continue;
    const double resolved = pressure_resolution(through, 0.0) / w_.node_scales(k);
    const double beyond = std::fmax(std::fabs(w_.corrections(k)) - resolved, 0.0);
    MFCHK(link, 0.0, p + (std::isnan(w_.corrections(k)) ? w_.corrections(k) : beyond), p, nrlxmc, relxmc);
  }
}

// A low-pressure-drop link without a rising slope of its own (a smooth
// widening at rest, whose law falls from rest as -c m^2: no friction, its
// slope 0 there) enters the pressures as all but a short, its conductance
// the fitting loss's at the threshold drop. The full step then gives it the
// flow its nodes' balances ask, at next to no change of its drop, where its
// law asks a drop it does not have (the widening's recovery); and the
// merit, which weighs its nodes' balances by that short's conductance, has
// a least value next to rest (a flow of some 1E-9 kg/s, far below MINDP's)
// that no factor of such a step leaves. Where its law falls between its
// flow and its full step's, it enters the pass's solve again as a law link
// on its law's secant between the two flows (state 1: the line through
// both, exact in one pass for a law of the square of the flow, steep as the
// law is over that step), and its nodes weigh their balances by that
// line's conductance. In a row between fixed pressures a
// widening's secant from rest can turn the row's flow round, where a loop
// of such links needs it to settle: the pass keeps it only where it does
// not stall with it (pass_factor). A secant between flows both within
// MINFLO of rest is none (at 1E-19 kg/s it would be a line of 1E12 kg/(s
// Pa) that the elimination cannot take beside the network's others). A
// low-pressure-drop link whose law rises at its flow (friction at rest), or
// that runs between two fixed pressures, is left as it is.
inline bool HydraulicPasses::on_falling_secant(std::int32_t l) {
  const std::int32_t f = first_of(l), s = second_of(l);
  if (fixed_pressure(f) && fixed_pressure(s)) return false;
  const double m = gar_massflowlinkflowrates(l), full = w_.newton_flows(l);
  if (!(full != m) || !std::isfinite(full) || !(std::fmax(std::fabs(m), std::fabs(full)) > GLOR.MINFLO)) return false;
  const double at = law(l, m, m, LawParts::drop).drop;
  const double secant = (law(l, full, m, LawParts::drop).drop - at) / (full - m);
  const double t = 1.0 / secant;
  if (!(secant < 0.0) || !std::isfinite(t) || law(l, m, m, LawParts::linearisation).slope > 0.0) return false;
  w_.node_scales(f) -= std::fabs(w_.conductances(l)) - std::fabs(t);
  w_.node_scales(s) -= std::fabs(w_.conductances(l)) - std::fabs(t);
  w_.states(l) = 1;
  w_.conductances(l) = t;
  w_.offsets(l) = m - t * at;
  return true;
}

// Where a law link's full step crosses a step of its friction fit (the
// fit's constant steps, so that its law jumps up with the flow), the full
// step's drop may lie inside the jump, where no flow meets the law: the
// slopes on either side point across it. The flow its law gives that drop is
// then the flow at the jump (law_flow_at_drop closes on it), and the link is
// held there for the pass: it enters the pressures as (nearly) a flow of its
// own, on a line through that flow at the middle of the jump's drops that
// moves it by kHeldSpread of itself across the jump's band (state
// kHeldAtStep: a line so flat that the flow stays at the jump, steep enough
// that a group of nodes joined to the rest only by held links keeps a
// pressure to solve for, and links held in a row take the same part of
// their bands), and the pass solves again, so that the rest of the network
// sets its drop. Where that drop lies inside the jump the next pass holds it
// again and its flow no longer changes; where it leaves the jump the link is
// judged by its law's flow there (judged_flow), and the next pass takes its
// law on that side.
inline bool HydraulicPasses::hold_at_fit_step(std::int32_t l, bool crossing) {
  const double m = gar_massflowlinkflowrates(l), full = w_.newton_flows(l);
  if (!(m * full > 0.0)) return false;
  const std::int32_t f = first_of(l), s = second_of(l);
  const FitEnd fe = fit_end(f), se = fit_end(s);
  // (Both flows are numbers of one sign here: std::max is fmax.)
  if (!fit_can_step(fe, se, std::max(std::fabs(m), std::fabs(full))) ||
      link_fit_bands(fe, se, m) == link_fit_bands(fe, se, full))
    return false;
  return hold_at_jump(l, crossing);
}

// hold_at_fit_step's link whose full step crosses a step of its fit.
bool HydraulicPasses::hold_at_jump(std::int32_t l, bool crossing) {
  const double m = gar_massflowlinkflowrates(l), full = w_.newton_flows(l);
  const std::int32_t f = first_of(l), s = second_of(l);
  const double drop = (gar_fluidnodepressures(f) - gar_fluidnodepressures(s)) +
                      (w_.corrections(f) - w_.corrections(s));
  const double jump = jump_flow(l, m, full);
  const double below = law(l, jump * (1.0 - kJumpResidual), m, LawParts::drop).drop;
  const double above = law(l, jump * (1.0 + kJumpResidual), m, LawParts::drop).drop;
  // A drop outside the jump has its root on one side of it: the full step's
  // own flow stands, but where a `crossing` pass holds every link whose
  // full step crosses a jump (pass_factor).
  if (!(drop >= std::fmin(below, above) && drop <= std::fmax(below, above))) {
    crossed_ = true;
    if (!crossing) return false;
  }
  const double band = std::fabs(above - below);
  const double t = band > 0.0 ? 2.0 * kHeldSpread * std::fabs(jump) / band
                              : kHeldConductance * std::fabs(w_.conductances(l));
  w_.node_scales(f) -= std::fabs(w_.conductances(l)) - t;
  w_.node_scales(s) -= std::fabs(w_.conductances(l)) - t;
  w_.states(l) = kHeldAtStep;
  w_.conductances(l) = t;
  w_.offsets(l) = jump - t * (0.5 * (below + above));
  return true;
}

// The flow between a and b (of one sign) at which link l's law first jumps:
// where the band of the fit of either end first changes, to a few rounding
// units (bisection on the bands alone).
inline FitEnd HydraulicPasses::fit_end(std::int32_t node) const {
  return {gar_fluidnodeflowareas(node), gar_fluidnodehydraulicdiameters(node), gar_fluidnodewallroughnesses(node),
          w_.viscosities(node)};
}

inline double HydraulicPasses::jump_flow(std::int32_t l, double a, double b) const {
  const double sign = a < 0.0 ? -1.0 : 1.0;
  double lo = std::fmin(std::fabs(a), std::fabs(b)), hi = std::fmax(std::fabs(a), std::fabs(b));
  const FitEnd fe = fit_end(first_of(l)), se = fit_end(second_of(l));
  const auto bands = [&](double q) { return link_fit_bands(fe, se, q); };
  const std::int32_t start = bands(lo);
  for (int k = 0; k < kJumpBisections && hi - lo > kJumpWidth * hi; ++k) {
    const double mid = lo + 0.5 * (hi - lo);
    (bands(mid) == start ? lo : hi) = mid;
  }
  return sign * hi;
}

// Whether law link l (of a falling line) entered the pass as a
// low-pressure-drop link and took its secant: its law asks less than MINDP
// at its flow, or less than its pressures resolve.
bool HydraulicPasses::on_secant(std::int32_t l) const {
  const double m = gar_massflowlinkflowrates(l);
  if (!(std::fabs(w_.newton_flows(l) - m) > GLOR.RELXMA * std::fabs(m))) return false;
  const LawPoint k = law(l, m, m, LawParts::drop);
  const double asked = std::fabs(m * k.r);
  return asked < GLOR.MINDP ||
         !(asked > pressure_resolution(gar_fluidnodepressures(first_of(l)), gar_fluidnodepressures(second_of(l)), k.h));
}

// The flow against which a link's change is judged: its full step's; for a
// low-pressure-drop link, also one the pass took on its secant
// (on_secant), the part of its full step's change beyond what
// its pressures resolve, its conductance times their rounding
// (pressure_resolution: its flow is known to no better; the balances that
// set it in a tree set it exactly, but round a loop of such links, whose
// drops lie below the pressures' rounding, nothing sets the flow that
// circulates); for a link held at a step of its fit, the flow its law gives
// the drop the full step leaves it (the jump's flow where that drop lies
// inside the jump), so that a link held where the rest of the network then
// puts its drop outside the jump is not judged settled off its law. A pass that meets a RELXMA
// above kTrustedStep may take only part of its step (from min(DAMPM, 1),
// step_factor): the drop that part leaves it is judged too, as the
// pressures between links held in a row move by nothing else (no flow
// changes as they move across their jumps), and a pass that ends with them
// short of the full step's must not leave a drop outside its jump.
inline double HydraulicPasses::judged_flow(std::int32_t l) const {
  if (w_.states(l) == 1 && !(w_.conductances(l) < 0.0)) return w_.newton_flows(l);
  return judged_flow_off_line(l);
}

// judged_flow of a link that is no law link on its line.
double HydraulicPasses::judged_flow_off_line(std::int32_t l) const {
  const std::int32_t state = w_.states(l);
  if (state == -1 || state == kRestingOnJump || (state == 1 && on_secant(l))) {
    const double m = gar_massflowlinkflowrates(l), full = w_.newton_flows(l);
    const double resolved =
        std::fabs(w_.conductances(l)) *
        pressure_resolution(gar_fluidnodepressures(first_of(l)), gar_fluidnodepressures(second_of(l)));
    const double beyond = std::fmax(std::fabs(full - m) - resolved, 0.0);
    return std::isnan(full) ? full : m + (full < m ? -beyond : beyond);
  }
  if (w_.states(l) != kHeldAtStep) return w_.newton_flows(l);
  const std::int32_t f = first_of(l), s = second_of(l);
  const double m = gar_massflowlinkflowrates(l), held = w_.newton_flows(l);
  const double present = gar_fluidnodepressures(f) - gar_fluidnodepressures(s);
  const double correction = w_.corrections(f) - w_.corrections(s);
  const double below = law(l, held * (1.0 - kJumpResidual), m, LawParts::drop).drop;
  const double above = law(l, held * (1.0 + kJumpResidual), m, LawParts::drop).drop;
  const auto inside = [&](double d) { return d >= std::fmin(below, above) && d <= std::fmax(below, above); };
  double drop = present + correction;
  const double taken = GLOR.RELXMA > kTrustedStep ? first_factor() : 1.0;
  if (inside(drop)) {
    drop = present + taken * correction;
    if (inside(drop)) return held;
  }
  // (A drop its law carries no flow for leaves the link as far from its law
  // as no flow is from its own.)
  const LawFlow at = law_flow(l, drop + law(l, m, m, LawParts::drop).h);
  return at.outcome == LawFlowOutcome::solved ? at.flow : 0.0;
}

// The factor the pass tries first: min(DAMPM, 1) on the call's first pass;
// on each later one twice the factor the last pass took, within min(DAMPM,
// 1) and 1: a damped pass that the merit accepts is followed by longer
// ones, up to the full step, as far as the merit accepts them.
inline double HydraulicPasses::first_factor() const {
  const double least = std::fmin(GLOR.DAMPM, 1.0);
  if (newton_) return 1.0;
  if (!(least > 0.0) || last_factor_ < 0.0) return least;
  return std::fmin(1.0, std::fmax(least, 2.0 * last_factor_));
}

// The factor of its full step the pass takes: the first of first_factor()
// (within_range) and its halvings at which the merit falls by kArmijo of
// what the linearisation promises, 1 - (1 - factor)^2 of itself; where none
// does (a drop inside a jump of a law, whose residual no flow removes), the
// one of them with the least merit if that is below the present one; else
// 0. A full step that changes no flow nor pressure by more than
// kTrustedStep of itself is taken whole and without a search, whatever
// DAMPM: Newton's method is that close to its state (the step's error is
// of the order of its square), and a factor below 1 would only slow the
// last passes to a linear rate.
// Where the range cut the first trial short to below kRangeStall of
// min(DAMPM, 1) and that trial lowers the merit as promised, the range
// alone holds the passes back: the full step asks a node a pressure no
// fluid can have, and the linearisation that asks it holds (a dead end
// pumped below vacuum asks the same at every pass). Where the network's
// structure forces that node's pressure, the network has no physical state,
// and the run ends naming the node and the pressure it cannot have
// (HydraulicStructure::refuse_forced_pressure); else the pass counts as a
// stall (range_stall_), and the passes take their next start.
inline double HydraulicPasses::step_factor() {
  present_merit_ = std::numeric_limits<double>::quiet_NaN();
  const double first = first_factor();
  range_cut_ = false;
  range_stall_ = false;
  if (!(first > 0.0)) return 0.0;
  if (!(GLOR.RELXMC > kTrustedStep)) {
    const double full = within_range(1.0);
    if (range_node_ == 0) return full * swing_factor();
  }
  const double range = within_range(first);
  const std::int32_t cut_node = range_node_;
  range_cut_ = cut_node != 0;
  // The present state's merit: the links' part FLHYCF summed and the
  // nodes' balances. (A link held at a step of its fit whose flow is already
  // the jump's counts here by its law's residual, in the trials by how far
  // its drop lies outside the jump's band; measuring it so at the start too
  // changed no pass's factor on the 36,000 runs of both kinds of the network
  // benchmark, and costs a merit a pass.)
  const double present = link_merit_ + balance_merit(0.0);
  if (!newton_) present_merit_ = present;
  if (!(present > 0.0)) return range;
  double best = 0.0, least = present;
  for (int trial = 0; trial < kLineSearchTrials; ++trial) {
    const double factor = std::ldexp(range, -trial);
    const double m = merit(factor);
    if (present - m >= kArmijo * present * (1.0 - (1.0 - factor) * (1.0 - factor))) {
      if (trial == 0 && range_cut_ && factor < kRangeStall * first) {
        structure_.refuse_forced_pressure(cut_node, *this);
        range_stall_ = true;
      }
      return factor;
    }
    if (m < least) {
      least = m;
      best = factor;
    }
  }
  return best;
}

// The part of a trusted full step the pass takes where its flows swing
// about the state: 1 / (1 - r), r the ratio of this full step's change of
// the link that changed most (relatively) in the pass before to that
// pass's, where r < kSwing in this pass and in the one before and the
// pass does not meet RELXMA. The properties a pass holds (each node's fluid
// at the pressure the pass starts from) make the passes a fixed-point
// iteration; where a state rests on them (a row whose laws cancel at one
// density and ask its ends' difference only through the fluid's
// compressibility) that iteration's derivative is about -1: the full steps
// swing about the state by all but the same amount pass after pass, and
// the part 1 / (1 - r) of the step lands on it. Else 1.
inline double HydraulicPasses::swing_factor() {
  // (A pass that meets RELXMA takes its step whole: it ends the call.)
  if (swing_link_ == 0 || GLOR.RELXMA > GLOR.RELXMC) return 1.0;
  const double m = gar_massflowlinkflowrates(swing_link_), now = w_.newton_flows(swing_link_) - m;
  // (Only where that link still changes about as much as any: a link that
  // has settled swings by its rounding.)
  if (!(std::fabs(now) >= kSwingShare * GLOR.RELXMC * std::fmax(std::fabs(m), GLOR.MINFLO))) return 1.0;
  const double r = now / swing_step_;
  swinging_ = r < kSwing;
  return swinging_ && swung_ ? 1.0 / (1.0 - r) : 1.0;
}

// A factor shortened so that every free node's pressure stays inside the
// range a fluid can have: a node it would take out goes kFractionToEdge of
// its way to the edge (the node that shortens it most: range_node_). A node
// that starts outside the range (a pressure the model's logic set) or a
// correction that is not a number ends the run at once.
double HydraulicPasses::within_range(double factor) {
  const double pabs = GLOR.PABS;
  range_node_ = 0;
  for (std::int32_t k = 1; k <= nf_; ++k) {
    const double p = gar_fluidnodepressures(k), change = factor * w_.corrections(k), asked = p + change;
    if (!physical_pressure(p + pabs) || std::isnan(asked)) refuse_nonphysical_pressure(k, asked);
    if (physical_pressure(asked + pabs)) continue;
    const double edge = asked + pabs > 0.0 ? kFarAbovePropertyTables : 0.0;
    const double allowed = kFractionToEdge * (edge - (p + pabs)) / w_.corrections(k);
    if (allowed < factor) {
      factor = allowed;
      range_node_ = k;
    }
  }
  return factor;
}

// Link l's flow at `factor` of the full step; a closed link's flow is 0
// once the pass takes a step.
inline double HydraulicPasses::flow_at(double factor, std::int32_t l) const {
  const double m = gar_massflowlinkflowrates(l);
  if (w_.states(l) == 0) return factor == 0.0 ? m : 0.0;
  return m + factor * (w_.newton_flows(l) - m);
}

// The merit of the state `factor` of the full step reaches: the sum of the
// squares of every active law or low-pressure-drop link's law residual,
// D(m) - (P(first) - P(second)) (a held link's held_residual), and of every
// free node's balance over its conductance (node_scales), both in pascals.
double HydraulicPasses::merit(double factor) const { return links_merit(factor) + balance_merit(factor); }

// The links' part of merit(factor).
double HydraulicPasses::links_merit(double factor) const {
  double sum = 0.0;
  const Vec<double> flows = gar_massflowlinkflowrates.vec(), p = gar_fluidnodepressures.vec();
  for (std::int32_t l = 1; l <= nl_; ++l) {
    if (gar_massflowlinkstatuses(l)[0] != 'A' || w_.states(l) == 0) continue;
    const std::int32_t f = first_of(l), s = second_of(l);
    // The drop as the present pressures' difference and the step's (a
    // difference of pressures of some 1E5 Pa rounds away the small drops
    // the last passes correct).
    const double drop = (p(f) - p(s)) + factor * (w_.corrections(f) - w_.corrections(s));
    const double m = flow_at(factor, l);
    const double e = w_.states(l) == kHeldAtStep       ? held_residual(l, m, flows(l), drop)
                     : w_.states(l) == kRestingOnJump ? off_rest_band(l, flows(l), drop)
                                                      : law(l, m, flows(l), LawParts::drop).drop - drop;
    sum += e * e;
  }
  return sum;
}

// The residual of a link held at a step of its fit, at flow m and drop
// `drop` of a trial: off its law as any link's where its flow is not the
// jump's; at the jump's flow (where the held line puts it, its full step's
// flow), how far the drop lies outside the jump's band of drops, none
// inside it, where the law's two sides meet it.
inline double HydraulicPasses::held_residual(std::int32_t l, double m, double from, double drop) const {
  const double jump = w_.newton_flows(l);
  if (!(std::fabs(m - jump) <= kJumpResidual * std::fabs(jump))) return law(l, m, from, LawParts::drop).drop - drop;
  const double below = law(l, jump * (1.0 - kJumpResidual), from, LawParts::drop).drop;
  const double above = law(l, jump * (1.0 + kJumpResidual), from, LawParts::drop).drop;
  const double low = std::fmin(below, above), high = std::fmax(below, above);
  return drop < low ? low - drop : drop > high ? drop - high : 0.0;
}

// The nodes' part of the merit: each free node's balance (inflow - outflow
// + source - density x volume rate, into trial_balances) at the flows
// `factor` of the full step reaches, over its conductance.
double HydraulicPasses::balance_merit(double factor) const {
  fill_balances(factor);
  if (!newton_) return scaled_balances();
  double sum = 0.0;
  for (std::int32_t k = 1; k <= nf_; ++k) {
    if (fixed_pressure(k) || !(w_.node_scales(k) > 0.0)) continue;
    const double e = w_.trial_balances(k) * balance_weight_;
    sum += e * e;
  }
  return sum;
}

// Each free node's balance at the flows `factor` of the full step reaches,
// into trial_balances.
void HydraulicPasses::fill_balances(double factor) const {
  const Vec<double> balance = w_.trial_balances;
  for (std::int32_t k = 1; k <= nf_; ++k) {
    balance(k) = gar_fluidnodemassflowsources(k);
    if (couple_ != 0) balance(k) -= w_.densities(k) * w_.volume_rates(k);
  }
  for (std::int32_t l = 1; l <= nl_; ++l) {
    if (gar_massflowlinkstatuses(l)[0] != 'A') continue;
    const double m = flow_at(factor, l);
    balance(first_of(l)) -= m;
    balance(second_of(l)) += m;
  }
}

// The balances in trial_balances, each over its node's conductance.
inline double HydraulicPasses::scaled_balances() const {
  double sum = 0.0;
  for (std::int32_t k = 1; k <= nf_; ++k) {
    if (fixed_pressure(k) || !(w_.node_scales(k) > 0.0)) continue;
    const double e = w_.trial_balances(k) / w_.node_scales(k);
    sum += e * e;
  }
  return sum;
}

// The nodes' part of the merit at the present state, each balance over its
// node's conductance, as the passes before the damped Newton weigh it.
double HydraulicPasses::plain_balance_merit() const {
  fill_balances(0.0);
  return scaled_balances();
}

// The pass's step: pressures and flows by `factor` of their full step, the
// volumes following the pressures through their compliance.
void HydraulicPasses::take_step(double factor) {
  compliant_changes(nf_, factor, w_.corrections, gar_fluidnodecompliances.vec(), couple_, dt_,
                    gar_fluidnodevolumecontrolflags.vec(), w_.volume_rates, gar_fluidnodehydraulicdiameters.vec(),
                    gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(), gar_fluidnodevolumes.vec());
  for (std::int32_t k = 1; k <= nf_; ++k) gar_fluidnodepressures(k) += factor * w_.corrections(k);
  for (std::int32_t l = 1; l <= nl_; ++l)
    if (gar_massflowlinkstatuses(l)[0] == 'A') gar_massflowlinkflowrates(l) = flow_at(factor, l);
}

// A zero pivot where a node holds a pressure no fluid can have is that
// pressure's doing: one the model's logic set that is not a number spoils
// the system before the range (within_range) sees it. It is refused as
// such, naming its node.
inline void HydraulicPasses::report_pivot(std::int32_t node, std::string_view routine) const {
  for (std::int32_t k = 1; k <= nf_; ++k) {
    const double p = gar_fluidnodepressures(k);
    if (!physical_pressure(p + GLOR.PABS)) refuse_nonphysical_pressure(k, p);
  }
  const std::int32_t model = SMODND(node);
  const std::string name =
      model >= 1 && model <= gar_modelnames.size() ? std::string(gar_modelnames(model).view()) : std::string(24, ' ');
  const std::string text = std::string(gcc_getmodule().view()) + ": Zero divide in matrix solution for " +
                           "pressure@Error ocurred in routine " + std::string(routine) +
                           " : Check boundary node definitions : Model=" + text_padded(name, 24) +
                           ",Node=" + right_int(gar_fluidnodenums(node), 9);
  fatal_message(text_padded(text, kPivotTextLength), 1, "FLHYAS");
}

inline void HydraulicPasses::refuse_nonphysical_pressure(std::int32_t node, double pressure) const {
  nonphysical_state_fatal("in the hydraulic solution", "Pressure", pressure, " Pa", node, 2, "FLHYAS");
}

// One pass from the present state: the linearisation, the solve and the
// full step (FLHYCF, solve, FLMSFL), and the factor of the full step the
// pass takes (step_factor; the whole step, within the range, where the
// pass starts from the state the balances give). The secants a pass takes
// (on_falling_secant) are kept only where the pass does not stall with
// them: else the pass is made again without.
double HydraulicPasses::pass_factor() {
  const auto taken = [this] {
    if (!take_whole_) return step_factor();
    const double whole = within_range(1.0);
    range_cut_ = range_node_ != 0;
    return whole;
  };
  double factor = 0.0;
  bool secants = !newton_, crossings = false;
  for (;;) {
    range_cut_ = range_stall_ = false;
    FLHYCF();
    solve();
    FLMSFL(secants, crossings);
    factor = taken();
    // (What the pass could make again is asked before whether it stalled:
    // most passes have neither secants nor crossings.)
    const bool again_without_secants = secants_, again_holding = newton_ && crossed_ && !crossings;
    if (take_whole_ || !(again_without_secants || again_holding) ||
        factor >= kStalledStep * std::fmin(GLOR.DAMPM, 1.0))
      break;
    if (again_without_secants)
      secants = false;
    else
      crossings = true;
  }
  take_whole_ = false;
  return factor;
}

// The structure's law of a link (LinkDrops): at the pass's properties, and
// with its ends' fluid at the pressures given.
double HydraulicPasses::drop(std::int32_t l, double m) const { return law(l, m, m, LawParts::drop).drop; }

double HydraulicPasses::drop_at(std::int32_t l, double m, double p_first, double p_second) const {
  const std::int32_t f = first_of(l), s = second_of(l);
  return law_of(l, f, s, m, m, LawParts::drop, properties_at(f, p_first), properties_at(s, p_second)).drop;
}

}  // namespace tna
