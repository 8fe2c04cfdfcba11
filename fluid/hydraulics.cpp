#include "fluid/hydraulics.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/fluid_step_frame.hpp"
#include "fluid/hydraulic_structure.hpp"
#include "fluid/hydraulic_support.hpp"
#include "fluid/law_flow.hpp"
#include "fluid/low_drop_links.hpp"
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
// Passes a range cut may add beyond NLOOPH, at most: a network without a
// physical state reaches kRangeStall within some ten passes cut short.
constexpr std::int32_t kRangePasses = 50;
// A full step whose RELXMC is at most this is taken whole, untried.
constexpr double kTrustedStep = 1.0e-3;
// The relative step of the pressure over which sound_speed_flow takes the
// density's change.
constexpr double kSoundStep = 1.0e-6;
// A call that ends not converged with a link at this share of the flow at
// which its fluid moves at its speed of sound, or beyond, is refused
// (refuse_flow_at_sound_speed). Measured: such calls end at 0.99 to 1.001
// of it, every other unconverged call below 0.03.
constexpr double kSoundShare = 0.9;
// A trusted full step that reverses the last one by all but the whole of it
// swings about the state (swing_factor).
constexpr double kSwing = -0.9;
constexpr double kSwingShare = 0.5;
// A pass that takes less than this of its first factor has stalled; so many
// such passes in a row are taken as a stall the passes do not leave by
// themselves. Of the benchmark's 4,000 networks solved from 0.01 kg/s
// (docs/performance.md), one crawls through 8 at DAMPM 1 and then
// converges; waiting for 10 would keep it, but the solves that start again
// from rest would then take so many more passes that the 99th percentile
// of the passes on the tests' table exceeds 20.
constexpr double kStalledStep = 1.0e-3;
constexpr std::int32_t kStalledPasses = 5;
// A crawl: passes that each take less than kCrawlStep of min(DAMPM, 1) of
// their full step, kCrawlPasses in a row (a full step that asks several
// times the flows, where laws fall with them: the line search takes 2^-10
// to 2^-7 of it, pass after pass). A crawl that goes on with no more than
// kLastPasses of NLOOPH left is left for the state the balances give. Of the
// benchmark's row networks (docs/performance.md), some crawls converge
// after 108 and 347 passes of crawling, and others never do: taken after
// 30 or 60 passes of crawling, that start lost both; with 100 passes of
// NLOOPH's 500 left it lost none, and the crawls it rescued converged
// within 20 passes of it. So is a call that goes round: kCrawlPasses in a
// row none of which halves the least RELXMC since its last start (a row of
// links without loss about rest, whose states lie far from it, where the
// secants and the links at rest take turns; a row that folds, whose passes
// return to the fold every dozen passes), and a call from its own start
// goes on to the next start so too (from rest). Taken anywhere after 60 or
// 100 passes so, that start lost runs of the row networks that converged
// (docs/performance.md); with 100 passes of NLOOPH left it lost none.
constexpr double kCrawlStep = 0.03;
constexpr std::int32_t kCrawlPasses = 30;
constexpr std::int32_t kLastPasses = 100;
// Where a link's law falls with its flow, the system is not definite: a
// pivot below this fraction of its node's conductance is taken as a
// breakdown of the elimination, not as the network's.
constexpr double kIndefinitePivot = 1.0e-12;
// Passes whose systems break down so, kTurnedPasses in a row, each solved
// with those links turned (a step that is not Newton's), converge at best
// linearly: the rest of the call solves such systems with row pivoting
// (Newton's own step), where the network has at most kPivotedNodes fluid
// nodes (its work space, the free nodes' system in full, is taken then).
// It does so sooner where Newton's own step does better next to the state
// (try_newton_step): there turned passes can swing away from the state
// while the passes that do not break down interrupt the 50.
constexpr std::int32_t kTurnedPasses = 50;
constexpr std::int32_t kPivotedNodes = 500;
// The last start, the damped Newton from the call's own start
// (newton_start), weighs each free node's balance by the network's drop
// scale over this part of its flow scale, as the network benchmark's
// damped Newton does (tests/fluid/random_networks.hpp, damped_newton).
constexpr double kNewtonBalance = 0.1;
// A feeding flow known to RELXMA of itself leaves its momentum flux, its
// square, known to this many RELXMA (2 and the square's rounding).
constexpr double kFedChange = 2.01;
// The state of a low-pressure-drop link that rests on a jump of its law at
// a junction (at_rest_on_jump): entered on a line through the drop it has,
// measured by how far its drop lies outside its law's drops at rest.
constexpr std::int32_t kRestingOnJump = -2;
// The least fitting loss (velocity heads) that counts as a loss of its own
// where the damped Newton takes its flow scale (asks_a_loss).
constexpr double kLeastFitting = 1.0e-6;
// Where the damped Newton from the call's own start stalls, it starts
// again with every link that carries flow at each of these parts of
// the flow scale in turn, from its first node to its second, and then the
// other way: the damped Newton's further starts (newton_start). Each part
// alone lost no run of the network benchmark that converged without it,
// and each converges runs the others do not (docs/performance.md): the
// three leave 2 of the 75,020 runs that a damped Newton of flows and
// pressures solves not converged, 0.3 alone 5.
constexpr double kNewtonFlowingLadder[] = {0.3, 0.1, 0.03};
// The damped Newton's starts: the call's own, then flowing each way at
// each part.
constexpr std::int32_t kNewtonStarts = 1 + 2 * static_cast<std::int32_t>(std::size(kNewtonFlowingLadder));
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

char status_of(std::int32_t k) { return gar_fluidnodestatuses(k)[0]; }

std::int32_t first_of(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l) - 1); }
std::int32_t second_of(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l)); }

// Viscosity and density of every fluid node at its pressure, temperature and
// quality; the passes change the pressures only, so each node's density keeps
// what depends on its temperature alone.
struct NodeProperties {
  double density, viscosity;
};
// Fluid node i's at pressure p, its temperature and its quality.
NodeProperties properties_at(std::int32_t i, double p) {
  const double t = gar_fluidnodetemps(i), x = gar_fluidnodevapourqualities(i);
  const std::int32_t type = fluid_type_of(i), node = fluid_node_index(i);
  NodeProperties r;
  r.viscosity = XVISC(p, t, x, type, node);
  KeptDensity* kept = kept_density(i);
  r.density = kept != nullptr ? (*kept)(p, t, x, type, node) : XRHO(p, t, x, type, node);
  return r;
}

// Every node's at its pressure. (As properties_at, each result stored as
// it comes: the passes ask this of every node in every call.)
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
// (Inlined into the law, its one caller, whatever the size of this file.)
[[gnu::always_inline]] inline MomentumFlux SFMOFL(std::int32_t l, std::int32_t f, std::int32_t s, double m,
                                                  double rho_f, double rho_s) {
  const double af = gar_fluidnodeflowareas(f), as = gar_fluidnodeflowareas(s);
  const double hf = rho_f * af * af, hs = rho_s * as * as;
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

// The law of an active link at a flow m, as a pass takes it. The law reads
// m R(m) = P(first) - P(second) + h(m): R the resistance of friction (both
// ends' halves), fitting loss, momentum flux and area change, and the pump
// head's slope; h the pressure terms (heights, pump head, the momentum flux
// fed to a "Q" end). The drop it asks, D(m) = m R - h, is what the pressures
// must give it.
struct LawPoint {
  double r = 0.0;      // R(m)
  double h = 0.0;      // h(m)
  double drop = 0.0;   // D(m)
  double slope = 0.0;  // dD/dm, of either sign
};
// What a caller of law() uses: R alone (the flow at a drop, solved on R),
// the drop (a trial of the line search), or all of it (the linearisation).
enum class LawParts { resistance, drop, linearisation };

class HydraulicPasses final : private LinkDrops {
 public:
  HydraulicPasses(const HydraulicWork& w, std::int32_t couple, double dt)
      : w_(w),
        couple_(couple),
        dt_(dt),
        nf_(FLAGS.NumFluidNodes),
        nl_(FLAGS.NumMassFlowLinks),
        structure_(couple, w.volume_rates, w.branch_marks, w.branch_queue) {}

  // FLHYAS: the passes made.
  std::int32_t run();
  // The damped Newton's starts the passes took (newton_start).
  std::int32_t newton_starts() const { return newton_starts_; }

 private:
  // Link l's law at flow m; `from` is the flow at which the pass took the
  // pump head (its slope carries it to m). The parts not asked for are 0.
  LawPoint law(std::int32_t l, double m, double from, LawParts parts) const;
  // The same with the ends' (f, s) properties given.
  [[gnu::always_inline]] LawPoint law_of(std::int32_t l, std::int32_t f, std::int32_t s, double m, double from,
                                         LawParts parts, NodeProperties pf, NodeProperties ps) const;
  // The drop link l's law asks at flow m, as the structure's start asks it.
  double drop(std::int32_t l, double m) const override { return law(l, m, m, LawParts::drop).drop; }
  // ... and as its verdicts ask it: the ends' fluid at the pressures given.
  double drop_at(std::int32_t l, double m, double p_first, double p_second) const override {
    const std::int32_t f = first_of(l), s = second_of(l);
    return law_of(l, f, s, m, m, LawParts::drop, properties_at(f, p_first), properties_at(s, p_second)).drop;
  }
  [[gnu::always_inline]] double gravity_head(std::int32_t f, std::int32_t s, double rho_f, double rho_s, double lf,
                                             double ls) const;
  static bool has_gravity() { return !(GLOR.GRAVX == 0.0 && GLOR.GRAVY == 0.0 && GLOR.GRAVZ == 0.0); }
  // The flow, of the sign of `drop`, at which link l's law asks that drop,
  // m R(m) = drop, bracketed (law_flow_at_drop, fluid/law_flow.hpp).
  LawFlow law_flow(std::int32_t l, double drop) const;
  double low_drop_conductance(std::int32_t l, double m, double pf, double ps, double h) const;
  // FLHYCF: every active link's state, conductance and offset at its flow,
  // each node's conductance, and the links' part of the merit at the
  // present state; then the system (assemble).
  void FLHYCF();
  bool linearise(std::int32_t l);
  // The system of the pass in the pressures' corrections: every link
  // (FAMATY) and every free node's balance at the present pressures.
  void assemble();
  void FAMATY(std::int32_t l);
  // The pass's corrections into `corrections`, in node order.
  void solve();
  std::int32_t factor_and_substitute(bool guard, std::string& routine);
  // Taken only where the elimination breaks down pass after pass, or in
  // the last start: kept out of the passes' loop.
  [[gnu::noinline, gnu::cold]] bool solve_with_pivoting();
  [[gnu::noinline, gnu::cold]] void try_newton_step(const std::vector<std::int32_t>& turned_links);
  // Link l's line turned to its slope's magnitude, through its flow still
  // (o = m - t D turns into m + t D = 2 m - o); turned twice, as it was.
  void turn(std::int32_t l) {
    w_.offsets(l) = 2.0 * gar_massflowlinkflowrates(l) - w_.offsets(l);
    w_.conductances(l) = -w_.conductances(l);
  }
  [[noreturn]] void report_pivot(std::int32_t node, std::string_view routine) const;
  double pass_factor();
  // FLMSFL: the flows of the full step (newton_flows) and RELXMC, NRLXMC.
  void FLMSFL(bool secants, bool crossings);
  void judge_corrections(double& relxmc, std::int32_t& nrlxmc) const;
  void full_step_flows();
  void balance_low_drop_links() const;
  bool hold_at_fit_step(std::int32_t l, bool crossing);
  [[gnu::noinline, gnu::cold]] bool hold_at_jump(std::int32_t l, bool crossing);
  bool on_falling_secant(std::int32_t l);
  FitEnd fit_end(std::int32_t node) const;
  double jump_flow(std::int32_t l, double a, double b) const;
  double judged_flow(std::int32_t l) const;
  [[gnu::noinline]] double judged_flow_off_line(std::int32_t l) const;
  [[gnu::noinline]] bool on_secant(std::int32_t l) const;
  // The factor of its full step the pass takes (0: none lowers the merit).
  double step_factor();
  double first_factor() const;
  double within_range(double factor);
  double swing_factor();
  double flow_at(double factor, std::int32_t l) const;
  double merit(double factor) const;
  double links_merit(double factor) const;
  double held_residual(std::int32_t l, double m, double from, double drop) const;
  double balance_merit(double factor) const;
  void fill_balances(double factor) const;
  double scaled_balances() const;
  double plain_balance_merit() const;
  void take_step(double factor);
  bool at_rest() const;
  // Asked only where a pass meets RELXMA: kept out of the passes' loop;
  // off_the_laws only where left_to_judge finds something to judge.
  [[gnu::noinline]] bool left_to_judge() const;
  // What off_the_laws judges: an active link that the pass linearised, of
  // at most MINFLO; a free node that no linearised link joins.
  bool small_flow_to_judge(std::int32_t l, double minflo) const {
    return !(std::fabs(gar_massflowlinkflowrates(l)) > minflo) && w_.states(l) != 0 &&
           gar_massflowlinkstatuses(l)[0] == 'A';
  }
  bool unjoined_free_node(std::int32_t k) const { return !(w_.node_scales(k) > 0.0) && !fixed_pressure(k); }
  [[gnu::noinline, gnu::cold]] double off_the_laws(std::int32_t& link) const;
  double law_miss(std::int32_t l) const;
  struct RestBand {
    double lo, hi, fed;
  };
  RestBand rest_band(std::int32_t l, double from) const;
  [[gnu::noinline, gnu::cold]] bool at_rest_on_jump(std::int32_t l, double m);
  double off_rest_band(std::int32_t l, double from, double drop) const;
  // Asked only at a stall: kept out of the passes' loop, into which it
  // would otherwise be inlined (some 0.1 % of COOLLOOP's hydraulic passes).
  [[gnu::noinline]] bool at_pressure_rounding() const;
  void start_from_rest();
  [[gnu::noinline, gnu::cold]] void newton_start(std::int32_t start);
  [[noreturn]] void refuse_nonphysical_pressure(std::int32_t node, double pressure) const;
  void move_pressures_to(Vec<double> pressures);
  [[gnu::noinline, gnu::cold]] void start_on_rows();
  [[gnu::noinline, gnu::cold]] bool start_across_a_fold();
  bool asks_a_loss(std::int32_t l) const;
  void keep_as_best(double merit);
  [[gnu::noinline, gnu::cold]] void end_on_best_state();
  [[gnu::noinline, gnu::cold]] void stop_closed_links();
  double sound_speed_flow(std::int32_t l) const;
  [[gnu::noinline, gnu::cold]] void refuse_flow_at_sound_speed() const;

  const HydraulicWork& w_;
  std::int32_t couple_;
  double dt_;
  std::int32_t nf_, nl_;
  // Whether the model has gravity, as the pass's V10001 left it (FLHYCF):
  // the laws read it on every evaluation.
  bool gravity_ = has_gravity();
  // The links' part of the merit at the pass's present state, every law
  // and low-pressure-drop link's (FLHYCF).
  double link_merit_ = 0.0;
  // Whether the pass holds a link at a step of its fit (FLMSFL).
  bool held_ = false;
  // Whether the range cut the pass's step short, and the node that cut it
  // most (within_range).
  bool range_cut_ = false;
  std::int32_t range_node_ = 0;
  // The factor the last pass took (-1: none yet).
  double last_factor_ = -1.0;
  // The first link of the pass whose drop reached MINDP but whose law gave
  // no flow for it (0: none): refused only where the passes end converged.
  UnstartedLink unstarted_;
  HydraulicStructure structure_;
  // Whether the next pass takes its full step whole (the state the
  // balances give, from rest; the call's best state, across a fold).
  bool take_whole_ = false;
  // Whether the range alone held the pass back to next to no step.
  bool range_stall_ = false;
  // Whether the pass took a low-pressure-drop link on a secant (FLMSFL).
  bool secants_ = false;
  // Whether the pass solved a system with its falling links turned
  // (solve), and whether the call solves such systems with row pivoting
  // instead, in the free nodes' system in full.
  bool turned_ = false, pivoting_ = false;
  // Whether the last pass whose system broke down so did so next to the
  // state (the pass before it left RELXMC at most kTrustedStep): the next
  // such pass tries Newton's own step (try_newton_step).
  bool near_turned_ = false;
  // Whether the passes are the damped Newton from the call's own start
  // (newton_start): its merit weighs each free node's balance by
  // balance_weight_ (Pa per kg/s); flow_scale_ (kg/s) sets its further
  // starts' flows.
  bool newton_ = false;
  double balance_weight_ = 0.0, flow_scale_ = 0.0;
  std::int32_t newton_starts_ = 0;
  // Whether a law link's full step crossed a jump of its law to a drop
  // outside it, and was not held there (FLMSFL).
  bool crossed_ = false;
  // The merit of the state the pass started from, as the passes before the
  // damped Newton weigh it (NaN until known: step_factor), and the least of
  // the call's, with that state's RELXMC and NRLXMC (keep_as_best).
  double present_merit_ = 0.0;
  // The link whose flow the last pass's full step changed most, relatively
  // (0: none since the last start), and that change (swing_factor).
  std::int32_t swing_link_ = 0;
  double swing_step_ = 0.0;
  // Whether the pass's full step swung back so (swing_factor), and whether
  // the pass before's did: one swing alone is taken whole (a step that
  // undoes an overshoot).
  bool swinging_ = false, swung_ = false;
  // Whether a line FLHYCF drew falls (its conductance below 0), and whether
  // the lines are still those it drew.
  bool falling_ = false, lines_as_drawn_ = false;
  // Whether the network has a node of status "Q" (where a link's law may
  // jump at rest: at_rest_on_jump), found at the first link that asks (-1:
  // not yet).
  std::int32_t junctions_ = -1;
  bool has_junctions() {
    if (junctions_ < 0) {
      junctions_ = 0;
      for (std::int32_t k = 1; k <= nf_ && junctions_ == 0; ++k) junctions_ = status_of(k) == 'Q' ? 1 : 0;
    }
    return junctions_ != 0;
  }
  double best_merit_ = std::numeric_limits<double>::infinity();
  double best_relxmc_ = 0.0;
  std::int32_t best_nrlxmc_ = 0;
};

// FAMATY: link l's conductance into the matrix (the right-hand side, the
// nodes' balances, is assemble()'s).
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
double HydraulicPasses::low_drop_conductance(std::int32_t l, double m, double pf, double ps, double h) const {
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
bool HydraulicPasses::linearise(std::int32_t l) {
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
// rows, in full): Newton's step where the elimination without pivoting
// breaks down on an indefinite system. False where it is singular (a
// pivot within the rounding of its column's node's conductance), or its
// corrections are not numbers; the matrix is left 0.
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
  std::vector<double> system(n * (n + 2), 0.0);  // row-major, the right-hand side last
  const auto at = [&](std::int32_t k) { return static_cast<std::size_t>(rows[static_cast<std::size_t>(k)]); };
  const auto a = [&](std::size_t i, std::size_t j) -> double& { return system[(i - 1) * (n + 1) + (j - 1)]; };
  for (std::int32_t l = 1; l <= nl_; ++l) {
    if (gar_massflowlinkstatuses(l)[0] != 'A') continue;
    const std::size_t f = at(first_of(l)), s = at(second_of(l));
    const double t = w_.conductances(l);
    if (f != 0) a(f, f) -= t;
    if (s != 0) a(s, s) -= t;
    if (f != 0 && s != 0) {
      a(f, s) += t;
      a(s, f) += t;
    }
  }
  for (std::int32_t k = 1; k <= nf_; ++k)
    if (at(k) != 0) a(at(k), n + 1) = w_.rhs(table(k, kNodeToRow));
  // A pivot within what n additions round of its column's node's
  // conductance (after the system) is none.
  const double rounding = static_cast<double>(n) * std::numeric_limits<double>::epsilon();
  const auto scale = [&](std::size_t c) -> double& { return system[n * (n + 1) + c - 1]; };
  for (std::int32_t k = 1; k <= nf_; ++k)
    if (at(k) != 0) scale(at(k)) = w_.node_scales(k);
  // Each row's last column that may hold anything but 0, and each column's
  // last row, the system's own and then its fill: the elimination and the
  // substitution leave out what is 0 (a ring's system, but for its corners
  // tridiagonal, then costs some n times a row's few neighbours, not n
  // cubed), every sum and product they keep the same.
  std::vector<std::size_t> row_end(n + 1), column_end(n + 1);
  for (std::size_t i = 1; i <= n; ++i) row_end[i] = column_end[i] = i;
  for (std::int32_t l = 1; l <= nl_; ++l) {
    if (gar_massflowlinkstatuses(l)[0] != 'A') continue;
    const std::size_t f = at(first_of(l)), s = at(second_of(l));
    if (f == 0 || s == 0) continue;
    row_end[f] = std::max(row_end[f], s);
    row_end[s] = std::max(row_end[s], f);
    column_end[f] = std::max(column_end[f], s);
    column_end[s] = std::max(column_end[s], f);
  }
  for (std::size_t c = 1; c <= n; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r <= column_end[c]; ++r)
      if (std::fabs(a(r, c)) > std::fabs(a(pivot, c))) pivot = r;
    if (!(std::fabs(a(pivot, c)) > rounding * scale(c))) return false;
    if (pivot != c) {
      const std::size_t swapped = std::max(row_end[c], row_end[pivot]);
      for (std::size_t j = c; j <= swapped; ++j) std::swap(a(c, j), a(pivot, j));
      std::swap(a(c, n + 1), a(pivot, n + 1));
      std::swap(row_end[c], row_end[pivot]);
      for (std::size_t j = c + 1; j <= row_end[pivot]; ++j) column_end[j] = std::max(column_end[j], pivot);
    }
    const std::size_t end = row_end[c];
    for (std::size_t r = c + 1; r <= column_end[c]; ++r) {
      const double factor = a(r, c) / a(c, c);
      if (factor == 0.0) continue;
      a(r, c) -= factor * a(c, c);
      for (std::size_t j = c + 1; j <= end; ++j) {
        a(r, j) -= factor * a(c, j);
        column_end[j] = std::max(column_end[j], r);
      }
      a(r, n + 1) -= factor * a(c, n + 1);
      row_end[r] = std::max(row_end[r], end);
    }
  }
  for (std::size_t c = n; c >= 1; --c) {
    double v = a(c, n + 1);
    for (std::size_t j = c + 1; j <= row_end[c]; ++j) v -= a(c, j) * a(j, n + 1);
    a(c, n + 1) = v / a(c, c);
    if (!std::isfinite(a(c, n + 1))) return false;
  }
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
void HydraulicPasses::FLMSFL(bool secants, bool crossings) {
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

void HydraulicPasses::balance_low_drop_links() const {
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
void HydraulicPasses::judge_corrections(double& relxmc, std::int32_t& nrlxmc) const {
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
bool HydraulicPasses::on_falling_secant(std::int32_t l) {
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
bool HydraulicPasses::hold_at_fit_step(std::int32_t l, bool crossing) {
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
FitEnd HydraulicPasses::fit_end(std::int32_t node) const {
  return {gar_fluidnodeflowareas(node), gar_fluidnodehydraulicdiameters(node), gar_fluidnodewallroughnesses(node),
          w_.viscosities(node)};
}

double HydraulicPasses::jump_flow(std::int32_t l, double a, double b) const {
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
double HydraulicPasses::judged_flow(std::int32_t l) const {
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
double HydraulicPasses::first_factor() const {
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
double HydraulicPasses::step_factor() {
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
double HydraulicPasses::swing_factor() {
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
double HydraulicPasses::flow_at(double factor, std::int32_t l) const {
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
double HydraulicPasses::held_residual(std::int32_t l, double m, double from, double drop) const {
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
double HydraulicPasses::scaled_balances() const {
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

// Whether no active link flows.
bool HydraulicPasses::at_rest() const {
  for (std::int32_t l = 1; l <= nl_; ++l)
    if (gar_massflowlinkstatuses(l)[0] == 'A' && gar_massflowlinkflowrates(l) != 0.0) return false;
  return true;
}

// How far the state a pass left where it met RELXMA is off the network's
// laws, in RELXMC's terms (0: it meets them, as closely as the passes judge
// a state), and the link it names (NRLXMC). The full step meets every
// linearised link's line and every free node's balance that the solve
// holds, and a link whose flow moved less than RELXMA of itself meets its
// law about as closely as that line does at its flow (a law link's is its
// law's tangent; a low-pressure-drop link's is steep enough that its drop
// follows its law's). The flows the pass takes are the solve's: a link
// held at a jump of its law or taken on a secant enters a solve made
// again; the balance sweeps leave a balanced state as it is (each takes
// the flow both its nodes' balances already give it), so that they move
// the solve's flows by their rounding alone; and a pass that takes part of
// its full step, where that step changes no flow by more than RELXMA of
// itself (or MINFLO), leaves each node's balance within those changes of
// its flows. (Judged at every converged pass of the network benchmark's
// 84,000 runs, no such balance was off by more.) What no pass
// judges is a flow of at most MINFLO, whose change MFCHK does not count: a
// line of next to no conductance (a secant from rest) may hold any drop
// across it. Nor does the solve balance a free node that no link it
// linearised joins (a source behind a closed link): it keeps that node's
// pressure. So:
// - a link of at most MINFLO whose drop (with its law's heads) reaches
//   MINDP and more than its pressures resolve meets its law where its law
//   asks that drop at a flow of at most MINFLO, give or take their
//   rounding (law_miss);
// - such a node balances its links' flows, its source and its stored mass
//   to within MINFLO.
// The result is the larger of the links' misses and the nodes' balances
// over their sources and stored mass (1 where no flow meets a link's
// drop, or where a node's balance is all it has). Asked of a pass that
// meets RELXMA where left_to_judge finds either, so kept out of the
// passes' loop.
double HydraulicPasses::off_the_laws(std::int32_t& link) const {
  double worst = 0.0;
  link = 0;
  const auto raise = [&](double miss, std::int32_t at) {
    if (!std::isnan(worst) && !(miss <= worst)) {
      worst = miss;
      link = at;
    }
  };
  const double minflo = GLOR.MINFLO;
  for (std::int32_t l = 1; l <= nl_; ++l)
    if (small_flow_to_judge(l, minflo)) raise(law_miss(l), l);
  const FluidStoreView store;
  bool balanced = false;
  for (std::int32_t k = 1; k <= nf_; ++k) {
    if (!unjoined_free_node(k)) continue;
    if (!balanced) {
      balance_merit(0.0);  // the balances into trial_balances
      balanced = true;
    }
    const double balance = std::fabs(w_.trial_balances(k));
    if (balance <= minflo) continue;
    const double stored = couple_ != 0 ? std::fabs(w_.densities(k) * w_.volume_rates(k)) : 0.0;
    const double own = std::fabs(gar_fluidnodemassflowsources(k)) + stored;
    // (Named by its first link, as judge_corrections names a node.)
    std::int32_t first = 0;
    for (const PcsEntry e : store.links(k))
      if (first == 0) first = e.conductor;
    raise(std::isnan(balance) ? balance : std::fmin(1.0, balance / std::fmax(own, balance)), first);
  }
  return worst;
}

// Whether off_the_laws has anything to judge: a flow of at most MINFLO, or
// a free node no linearised link joins. (Most passes that meet RELXMA have
// neither: the screen spares them the judgement's setting up.)
bool HydraulicPasses::left_to_judge() const {
  const double minflo = GLOR.MINFLO;
  for (std::int32_t l = 1; l <= nl_; ++l)
    if (small_flow_to_judge(l, minflo)) return true;
  for (std::int32_t k = 1; k <= nf_; ++k)
    if (unjoined_free_node(k)) return true;
  return false;
}

// Link l's miss of its law at the present state, as off_the_laws judges a
// flow of at most MINFLO: 0 where the drop its pressures give it (with its
// law's heads) lies below MINDP or within what they resolve, or where its
// law asks that drop at a flow of at most MINFLO; else 1.
double HydraulicPasses::law_miss(std::int32_t l) const {
  const std::int32_t f = first_of(l), s = second_of(l);
  const double pf = gar_fluidnodepressures(f), ps = gar_fluidnodepressures(s), m = gar_massflowlinkflowrates(l);
  const LawPoint at = law(l, m, m, LawParts::drop);
  const double drop = pf - ps;
  const double rounding = pressure_resolution(pf, ps, at.h) + pressure_resolution(at.drop, 0.0);
  // (The drop that drives a flow: P(first) - P(second) + h = m R.)
  const double driving = drop + at.h;
  if (!(std::fabs(driving) >= GLOR.MINDP) || !(std::fabs(driving) > rounding)) return 0.0;
  // The law's drops at both ends of that range and at rest (a law of the
  // square of the flow turns there).
  const RestBand band = rest_band(l, m);
  const double lo = std::fmin(at.drop, band.lo), hi = std::fmax(at.drop, band.hi);
  return lo <= drop + rounding + band.fed && hi >= drop - rounding - band.fed ? 0.0 : 1.0;
}

// The drops link l's law asks at -MINFLO, at rest and at +MINFLO, least
// and most: as the passes judge a flow of at most MINFLO, what its law
// asks at rest. A link into a "Q" node whose other link feeds it takes the
// momentum flux that link brings (m2 or m4) on one side of rest only: its
// law jumps at rest, and at rest it meets every drop between the two sides.
// `fed`: what a pass that meets RELXMA leaves of that flux's value, whose
// feeding flow the pass moves by up to RELXMA of itself after its line
// was drawn (kFedChange RELXMA of the square).
HydraulicPasses::RestBand HydraulicPasses::rest_band(std::int32_t l, double from) const {
  const std::int32_t f = first_of(l), s = second_of(l);
  RestBand band{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0.0};
  for (const double q : {-GLOR.MINFLO, 0.0, GLOR.MINFLO}) {
    const double v = law(l, q, from, LawParts::drop).drop;
    band.lo = std::fmin(band.lo, v);
    band.hi = std::fmax(band.hi, v);
    const MomentumFlux flux = SFMOFL(l, f, s, q, w_.densities(f), w_.densities(s));
    band.fed = std::fmax(band.fed, kFedChange * GLOR.RELXMA * std::fmax(flux.m2, flux.m4));
  }
  return band;
}

// Whether link l, at flow m (at most MINFLO), rests on a jump of its law:
// it joins a "Q" node whose other link feeds it, and leads from there into
// a dead-end branch whose sources sum to none (a branch closed by a valve,
// resting on the junction): at every state of the network it carries
// nothing, and any drop between its law's two sides at rest meets its law.
// A link that only passes through rest on the way to its state is
// linearised on its law's side of rest, as any other.
bool HydraulicPasses::at_rest_on_jump(std::int32_t l, double m) {
  if (!(std::fabs(m) <= GLOR.MINFLO)) return false;
  const std::int32_t f = first_of(l), s = second_of(l);
  for (const std::int32_t n : {f, s}) {
    if (status_of(n) != 'Q' || feeding_flux(n, l) == 0.0) continue;
    double inflow = 0.0;
    if (structure_.dead_end_branch(n, l, n == f ? s : f, inflow) && inflow == 0.0) return true;
  }
  return false;
}

// How far `drop` lies outside the drops link l's law asks at rest
// (rest_band), of the sign of the law's drop less it; none inside.
double HydraulicPasses::off_rest_band(std::int32_t l, double from, double drop) const {
  const RestBand band = rest_band(l, from);
  return drop < band.lo ? band.lo - drop : drop > band.hi ? band.hi - drop : 0.0;
}

// Whether the state is as close to the network's law as its pressures
// resolve: every active link's residual, D(m) - (P(first) - P(second)),
// within pressure_resolution of its pressures and head (a low-pressure-drop
// link's too: round a loop of them in a dead-end branch the balances leave
// the flow that circulates to the start, and the laws, which ask its links
// drops below MINDP but beyond the rounding, are met only where another
// start settles it), and every free node's balance within what that
// rounding leaves of its links' flows (their |t| times it, as the mass
// check allows). A stall there (flows that decay below what their
// pressures resolve: still air, whose stalls leave some 1E-14 Pa) is no
// least value that a start from rest or from the balances' state could
// leave (only the flows the structure sets are tried there: run()); the
// random networks' stalls leave 0.3 Pa and more. Asked only at a stall.
bool HydraulicPasses::at_pressure_rounding() const {
  const Vec<double> allowed = w_.rounding_allowances;
  std::fill(allowed.begin(), allowed.end(), 0.0);
  for (std::int32_t l = 1; l <= nl_; ++l) {
    if (gar_massflowlinkstatuses(l)[0] != 'A' || w_.states(l) == 0) continue;
    const std::int32_t f = first_of(l), s = second_of(l);
    const double pf = gar_fluidnodepressures(f), ps = gar_fluidnodepressures(s), m = gar_massflowlinkflowrates(l);
    const LawPoint k = law(l, m, m, LawParts::drop);
    const double resolution = pressure_resolution(pf, ps, k.h);
    const double residual = w_.states(l) == kRestingOnJump ? off_rest_band(l, m, pf - ps) : k.drop - (pf - ps);
    if (!(std::fabs(residual) <= resolution)) return false;
    allowed(f) += std::fabs(w_.conductances(l)) * resolution;
    allowed(s) += std::fabs(w_.conductances(l)) * resolution;
  }
  balance_merit(0.0);  // the balances into trial_balances
  for (std::int32_t k = 1; k <= nf_; ++k)
    if (!fixed_pressure(k) && !(std::fabs(w_.trial_balances(k)) <= allowed(k))) return false;
  return true;
}

// The passes start afresh from rest: every active link's flow 0, the
// pressures as they are (inside the range; the full step from rest, on the
// laws at no flow, asks new ones anyway), and the first factor min(DAMPM, 1)
// again.
void HydraulicPasses::start_from_rest() {
  for (std::int32_t l = 1; l <= nl_; ++l)
    if (gar_massflowlinkstatuses(l)[0] == 'A') gar_massflowlinkflowrates(l) = 0.0;
  last_factor_ = -1.0;
}

// The last starts: the damped Newton from the call's own start (`start`
// 0), and where that takes no step (or goes round flat: run), from the
// call's pressures with every link that carries flow at
// kNewtonFlowingLadder's first part of the flow scale from its first node
// to its second (1), then from its second to its first (2), then at its
// next part (3 and 4), and so on. Where a link's law has a fold (a
// widening that recovers more than it loses flowing its way and loses the
// other: its drop is greatest about rest), the merit has a least value off
// the laws where that link stands at the fold and its pressures ask more
// than that drop: the passes from rest can reach it and stall there, and a
// start with every link flowing comes to the state from the fold's other
// side (docs/performance.md: of the benchmark's runs that a damped Newton
// of flows and pressures solves, those ending not converged went from 30
// to 2, and no run that converged was lost). The pressures go back to the
// call's (the volumes with them, through their compliance) and the flows
// too; every pass from then on tries its full
// step first (factor 1, whatever DAMPM), solves the pressures' system with
// row pivoting (on networks of up to kPivotedNodes fluid nodes), takes no
// secant, and where no factor of its step lowers the merit makes the pass
// again holding every link whose full step crosses a jump of its law at
// the jump; and its merit weighs each free node's balance by the network's
// scales, fixed for the rest of the call (not by its node's conductance,
// which changes with the pass's linearisation): the drop scale, the
// largest difference of fixed pressures or pump head (at least 1 Pa), over
// kNewtonBalance of the flow scale, the largest flow at which a link's law
// asks the drop scale, of the links whose laws take a loss of their own
// (asks_a_loss; 1 g/s where none does), both taken at the first of these
// starts.
void HydraulicPasses::newton_start(std::int32_t start) {
  move_pressures_to(w_.start_pressures);
  const double part = start >= 1 ? kNewtonFlowingLadder[(start - 1) / 2] : 0.0;
  const double flowing = start % 2 == 1 ? part * flow_scale_ : -part * flow_scale_;
  for (std::int32_t l = 1; l <= nl_; ++l)
    if (gar_massflowlinkstatuses(l)[0] == 'A')
      gar_massflowlinkflowrates(l) = start != 0 && HydraulicStructure::carries(l) ? flowing : w_.start_flows(l);
  node_properties(w_, nf_);
  last_factor_ = -1.0;
  if (start != 0) return;
  double drop_scale = 1.0, flow_scale = 0.0, least = std::numeric_limits<double>::infinity(), most = -least;
  for (std::int32_t k = 1; k <= nf_; ++k) {
    if (!fixed_pressure(k)) continue;
    least = std::fmin(least, gar_fluidnodepressures(k));
    most = std::fmax(most, gar_fluidnodepressures(k));
  }
  if (most > least) drop_scale = std::fmax(drop_scale, most - least);
  for (std::int32_t l = 1; l <= nl_; ++l)
    if (gar_massflowlinkstatuses(l)[0] == 'A')
      drop_scale = std::fmax(drop_scale, std::fabs(gar_massflowlinkpressuresources(l)));
  for (std::int32_t l = 1; l <= nl_; ++l) {
    if (!HydraulicStructure::carries(l) || !asks_a_loss(l)) continue;
    const LawFlow q = law_flow(l, drop_scale);
    if (q.outcome == LawFlowOutcome::solved) flow_scale = std::fmax(flow_scale, std::fabs(q.flow));
  }
  if (!(flow_scale > 0.0)) flow_scale = 1.0e-3;
  balance_weight_ = drop_scale / (kNewtonBalance * flow_scale);
  flow_scale_ = flow_scale;
  newton_ = true;
}

// Whether link l's law takes a loss of its own: friction at either end (a
// wall of some roughness) or a fitting of at least kLeastFitting velocity
// heads. Without either it asks only its area and momentum terms (nothing
// at all between equal bores), and the flow at which it asks a drop says
// nothing of the flows the network carries: a fitting of 1E-12 velocity
// heads, how a link without one is marked, asks 100 Pa of a 6 mm pipe at
// some 400 kg/s.
bool HydraulicPasses::asks_a_loss(std::int32_t l) const {
  return !SMINRL(gar_fluidnodewallroughnesses(first_of(l))) || !SMINRL(gar_fluidnodewallroughnesses(second_of(l))) ||
         gar_massflowlinkfittinglosses(l) <= 1.0 / kLeastFitting;
}

// The start on the flows the network's structure sets
// (HydraulicStructure::start_on_rows_and_dead_ends), the rows' nodes on the
// pressures their walks give them.
void HydraulicPasses::start_on_rows() {
  // (The walked pressures into a list no pass holds at a start.)
  const Vec<double> walked = w_.rounding_allowances;
  std::copy(gar_fluidnodepressures.vec().begin(), gar_fluidnodepressures.vec().end(), walked.begin());
  structure_.start_on_rows_and_dead_ends(*this, walked);
  move_pressures_to(walked);
}

// The last start, where every other has ended in a pass without a step:
// the call's best state (the least merit its passes started from), its
// pass's full step taken whole (the first pass from there that a later
// state improves on is Newton's own). Where the state the flows followed
// has ended at a fold of the laws (a pump's head past the fold between the
// last call and this one), the merit keeps a least value off the laws
// where that state ended, and every other start comes back to it; there
// the laws' system is next to singular, Newton's step is long along the
// direction it cannot resolve, and taken whole it crosses the fold to the
// states beyond (docs/performance.md). Where the call has no best state,
// no start.
bool HydraulicPasses::start_across_a_fold() {
  if (!(best_merit_ < std::numeric_limits<double>::infinity())) return false;
  move_pressures_to(w_.best_pressures);
  std::copy(w_.best_flows.begin(), w_.best_flows.end(), gar_massflowlinkflowrates.vec().begin());
  take_whole_ = true;
  return true;
}

// A call that ends not converged leaves no flow in a closed link (GP 0):
// one the model's logic closed while it carried flow keeps that flow until
// a pass takes a step, and a call ended by NLOOPH before one did, or on a
// start, would hand it to the energy solution. (Its line is none either
// way: the links' lines the caller reads are the state's.)
void HydraulicPasses::stop_closed_links() {
  for (std::int32_t l = 1; l <= nl_; ++l)
    if (gar_massflowlinkstatuses(l)[0] == 'A' && SMINDL(gar_massflowlinkfittinglosses(l)))
      gar_massflowlinkflowrates(l) = 0.0;
}

// The pressures moved to `pressures`, the volumes following them through
// their compliance.
void HydraulicPasses::move_pressures_to(Vec<double> pressures) {
  for (std::int32_t k = 1; k <= nf_; ++k) w_.corrections(k) = pressures(k) - gar_fluidnodepressures(k);
  compliant_changes(nf_, 1.0, w_.corrections, gar_fluidnodecompliances.vec(), couple_, dt_,
                    gar_fluidnodevolumecontrolflags.vec(), w_.volume_rates, gar_fluidnodehydraulicdiameters.vec(),
                    gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(), gar_fluidnodevolumes.vec());
  for (std::int32_t k = 1; k <= nf_; ++k) gar_fluidnodepressures(k) = pressures(k);
}

// The state a pass starts from, as the call's best: its pressures and
// flows, and the RELXMC and NRLXMC of its full step.
void HydraulicPasses::keep_as_best(double merit) {
  best_merit_ = merit;
  std::copy(gar_fluidnodepressures.vec().begin(), gar_fluidnodepressures.vec().end(), w_.best_pressures.begin());
  std::copy(gar_massflowlinkflowrates.vec().begin(), gar_massflowlinkflowrates.vec().end(), w_.best_flows.begin());
  best_relxmc_ = GLOR.RELXMC;
  best_nrlxmc_ = GLOI.NRLXMC;
}

// A call that ends not converged ends on the least merit its passes
// started from (the call's start among them), where the state it ends on
// has more (or one that is not a number): never on a start that no pass
// improved, nor on flows its passes ran away with.
void HydraulicPasses::end_on_best_state() {
  if (!(best_merit_ < std::numeric_limits<double>::infinity())) return;
  // The state the call ends on, measured as the last pass measured its
  // trials (its linearisation's held links and conductances).
  if (links_merit(0.0) + plain_balance_merit() <= best_merit_) return;
  move_pressures_to(w_.best_pressures);
  std::copy(w_.best_flows.begin(), w_.best_flows.end(), gar_massflowlinkflowrates.vec().begin());
  GLOR.RELXMC = best_relxmc_;
  GLOI.NRLXMC = best_nrlxmc_;
  // What the caller reads of the links' lines (the mass check) is the
  // state's own.
  node_properties(w_, nf_);
  FLHYCF();
  // (The system assembled with the lines is no pass's: the matrix is left 0.)
  std::fill(w_.matrix.begin(), w_.matrix.end(), 0.0);
}

// The flow at which link l's fluid moves through its upstream bore at its
// speed of sound, as the laws take its density: m with m^2 = A^2 / k, k =
// -d(1/rho)/dp at the upstream node's pressure (a central difference of
// kSoundStep of the absolute pressure). There a loss-free bore's momentum
// flux changes with the pressure as fast as the pressure itself: its laws
// hold at any drop, and beyond it they ask the drop of the other sign.
// Infinite where the density does not fall with the pressure.
double HydraulicPasses::sound_speed_flow(std::int32_t l) const {
  const std::int32_t u = gar_massflowlinkflowrates(l) > 0.0 ? first_of(l) : second_of(l);
  const double p = gar_fluidnodepressures(u), step = kSoundStep * std::fabs(p + GLOR.PABS);
  const double k = (1.0 / properties_at(u, p + step).density - 1.0 / properties_at(u, p - step).density) / (2.0 * step);
  if (!(k < 0.0)) return std::numeric_limits<double>::infinity();
  return gar_fluidnodeflowareas(u) / std::sqrt(-k);
}

// A call that ends not converged with a link at kSoundShare of the flow at
// which its fluid moves through its bore at its speed of sound
// (sound_speed_flow), or beyond, has found only that point of its laws: the
// passes on a network without a state rest where a loss-free bore's laws
// hold at any drop. The run ends there, naming the link.
void HydraulicPasses::refuse_flow_at_sound_speed() const {
  std::int32_t worst = 0;
  double share = 0.0;
  for (std::int32_t l = 1; l <= nl_; ++l) {
    if (gar_massflowlinkstatuses(l)[0] != 'A' || gar_massflowlinkflowrates(l) == 0.0) continue;
    const double at = std::fabs(gar_massflowlinkflowrates(l)) / sound_speed_flow(l);
    if (at > share) {
      share = at;
      worst = l;
    }
  }
  if (!(share >= kSoundShare)) return;
  const double m = gar_massflowlinkflowrates(worst);
  std::string text(text_trimmed(gcc_getmodule().view()));
  text += ": Hydraulic network has no physical state@The passes end with link " + std::to_string(worst) +
          ", from node " + std::to_string(gar_fluidnodenums(first_of(worst))) + " to node " +
          std::to_string(gar_fluidnodenums(second_of(worst))) + ", at " + scientific(m) + " kg/s, " +
          scientific(share) + " of the flow at which its fluid moves through its bore at its speed of sound";
  const std::size_t length = text.size() + kLocationRoom;
  fluid_step_fatal(std::move(text), m > 0.0 ? first_of(worst) : second_of(worst), 2, "FLHYAS", length);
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

// The passes, each one step of the Newton iteration from the state the last
// one left. A pass that no factor of its full step improves leaves the
// state as it is, and the next pass would repeat it (as does one the range
// holds back to next to no step, where no structure proves the network
// without a physical state: step_factor); passes that take less than
// kStalledStep of min(DAMPM, 1) of it, kStalledPasses in a row, crawl
// towards the same: both have stalled at, or next to, a least value of the
// merit. Where laws fall with their flows the merit has such values
// besides the network's states, and which one the passes meet depends on
// where they start: a call that did not start at rest starts once more
// from rest at its first stall short of RELXMA, and a pass from rest that
// takes no step starts once more from the state the balances give (the
// full step from rest, taken whole: every node's balance met by the laws'
// lines at rest), unless the state there is as close to the laws as its
// pressures resolve (at_pressure_rounding), within the passes NLOOPH leaves
// (docs/performance.md gives what this and the alternatives measured). A
// crawl, or passes that go round without halving their least RELXMC,
// carry on (they may yet converge) until they still do so with kLastPasses
// of NLOOPH left: they then take the next start (from rest, where the call
// did not start there; else from the state the balances give, where the
// call has not yet done so). A pass that meets RELXMA at a state off the
// network's laws (off_the_laws) is taken as one without a step, and so are
// the starts. Where the passes stall or crawl so after those
// starts too, they start once more from the flows the network's structure
// sets (HydraulicStructure::start_on_rows_and_dead_ends): each row of links
// between two fixed pressures on the flow its laws ask for the difference
// its ends hold, nearest the one it has (a fold of a row's law, where the
// row's drop has a least miss that is no root, holds the passes there from
// every other start), and the dead-end branches off its nodes on the flows
// their sources set, none round a loop (where the balances give a loop of
// low-pressure-drop links its flows, the flow round it decays by 0.3 to 2 %
// a pass). That start is also the one taken where a pass takes
// no step at a state as close to the laws as its pressures resolve: there
// the flow round such a loop can have decayed below what the pressures
// resolve, and still be far from the laws' RELXMA. A pass without a step
// after all of those starts takes the damped Newton's starts (newton_start:
// from the call's own start, then with every link flowing, each way, at
// each part of the flow scale kNewtonFlowingLadder gives), one after those
// the call's best state with its full step taken whole
// (start_across_a_fold), and one after that ends the passes there, not
// converged. So do passes that go round
// flat with kLastPasses of NLOOPH left: kCrawlPasses in a row none of
// which halves the least RELXMC since the last start, nor the least of the
// laws' merit since the first of them (two links in parallel, one below
// MINDP on the flow the balances leave it, one on its law, whose split of
// a small flow moves by next to nothing a pass). Passes that go round
// while the laws' merit falls go on: some converge in NLOOPH's last
// passes.
// Passes that met RELXMA with a link whose law gives no flow for its drop
// (law_flow_back) end the run. Where the pressures' system breaks down on
// falling links kTurnedPasses in a row, or after a breakdown next to the
// state where Newton's own step does better (try_newton_step), the rest of
// the call solves it with row pivoting (solve).
std::int32_t HydraulicPasses::run() {
  STSOLT("FLUID");
  std::int32_t passes = 0;
  // The starts a stalled call may still take: from rest (where it did not
  // start there), then from the state the balances give, then from the
  // flows the structure sets.
  bool may_start_again = !at_rest(), may_take_balanced = true, may_take_structure = true;
  // And after all of those and the damped Newton's: across a fold.
  bool may_cross = true;
  std::copy(gar_fluidnodepressures.vec().begin(), gar_fluidnodepressures.vec().end(), w_.start_pressures.begin());
  std::copy(gar_massflowlinkflowrates.vec().begin(), gar_massflowlinkflowrates.vec().end(), w_.start_flows.begin());
  std::int32_t stalled_passes = 0;  // in a row
  std::int32_t crawl_passes = 0;    // in a row
  std::int32_t turned_passes = 0;   // in a row
  double least_relxmc = std::numeric_limits<double>::infinity();
  std::int32_t idle_passes = 0;
  std::int32_t flat_passes = 0;
  double least_merit = 0.0;  // of the laws, since the idle passes began
  // What the passes count is counted again from each start.
  const auto counts_from_a_start = [&] {
    stalled_passes = crawl_passes = idle_passes = flat_passes = 0;
    swing_link_ = 0;
    swung_ = false;
    least_relxmc = std::numeric_limits<double>::infinity();
  };
  LoopGuard guard("FLHYAS");
  for (;;) {
    guard.tick();
    ++passes;
    model_blocks().V10001();
    refuse_dampm_set_in_step("FLHYAS", 4);
    turned_ = false;
    present_merit_ = std::numeric_limits<double>::quiet_NaN();
    const double factor = pass_factor();
    last_factor_ = factor;
    swung_ = swinging_;
    swinging_ = false;
    // The link whose flow the full step changed most (relatively), and
    // by how much, for the next pass's swing_factor.
    // (Only a trusted step can swing: swing_factor.)
    swing_link_ = !(GLOR.RELXMC > kTrustedStep) && GLOI.NRLXMC >= 1 && GLOI.NRLXMC <= nl_ ? GLOI.NRLXMC : 0;
    if (swing_link_ != 0) swing_step_ = w_.newton_flows(swing_link_) - gar_massflowlinkflowrates(swing_link_);
    if (!(swing_step_ != 0.0)) swing_link_ = 0;
    // (A pass that takes its full step whole, untried, leaves its merit
    // unmeasured: the call's best state is judged among the others, which
    // a call that goes astray makes, and against the state it ends on.)
    const bool best = present_merit_ < best_merit_;
    if (best) keep_as_best(present_merit_);
    turned_passes = turned_ ? turned_passes + 1 : 0;
    if (turned_passes >= kTurnedPasses && nf_ <= kPivotedNodes) pivoting_ = true;
    take_step(factor);
    // Passes that met RELXMA with a link whose law gives no flow for its
    // drop (law_flow_back) end the run.
    if (GLOR.RELXMA > GLOR.RELXMC && unstarted_.link != 0)
      refuse_unstarted_link(unstarted_.link, unstarted_.drop, unstarted_.outcome, "FLMSFL");
    // A pass that meets RELXMA at a state off the network's laws has not
    // converged: the passes go on as after a pass without a step.
    bool off_laws = false;
    if (GLOR.RELXMA > GLOR.RELXMC && left_to_judge()) {
      std::int32_t link = 0;
      const double off = off_the_laws(link);
      if (off != 0.0) {
        GLOR.RELXMC = std::isnan(off) ? off : std::fmax(off, GLOR.RELXMA);
        GLOI.NRLXMC = link;
        off_laws = true;
        // (A pass from the best state that meets RELXMA off the laws is no
        // converged one either.)
        if (best) {
          best_relxmc_ = GLOR.RELXMC;
          best_nrlxmc_ = GLOI.NRLXMC;
        }
      }
    }
    const bool stalled = off_laws || !(factor >= kStalledStep * std::fmin(GLOR.DAMPM, 1.0));
    if (!(GLOR.RELXMA > GLOR.RELXMC) && stalled) structure_.judge_rows_of_links(*this);
    const bool ends = couple_ != 0 && passes == 1 ? GLOI.NLOOPH <= 1
                                                  : passes >= GLOI.NLOOPH || GLOR.RELXMA > GLOR.RELXMC;
    if (ends && (!range_cut_ || passes >= GLOI.NLOOPH + kRangePasses)) break;
    stalled_passes = stalled ? stalled_passes + 1 : 0;
    const bool no_step = off_laws || factor == 0.0 || range_stall_;
    crawl_passes = factor < kCrawlStep * std::fmin(GLOR.DAMPM, 1.0) ? crawl_passes + 1 : 0;
    // Idle passes: none of the last kCrawlPasses has halved the least
    // RELXMC since the call's last start.
    // Flat passes: idle passes none of which has halved the least of the
    // laws' merit either since the idle passes began.
    if (!(GLOR.RELXMC >= 0.5 * least_relxmc)) {
      least_relxmc = GLOR.RELXMC;
      idle_passes = flat_passes = 0;
      least_merit = link_merit_;
    } else {
      ++idle_passes;
      if (!(link_merit_ >= 0.5 * least_merit)) {
        least_merit = link_merit_;
        flat_passes = 0;
      } else {
        ++flat_passes;
      }
    }
    const bool going_round = crawl_passes >= kCrawlPasses || idle_passes >= kCrawlPasses;
    // (A row whose walk crosses its ends' difference is started on that
    // crossing wherever the passes go round: the walk lands on its state.)
    const bool last_crawl = going_round && (passes >= GLOI.NLOOPH - kLastPasses ||
                                            (may_take_structure && structure_.a_row_walks_to_its_ends(*this)));
    // After every other start, passes that go round flat with kLastPasses
    // of NLOOPH left take the damped Newton's next start, as a pass
    // without a step does.
    const bool last_flat = flat_passes >= kCrawlPasses && passes >= GLOI.NLOOPH - kLastPasses;
    const bool again = may_start_again ? stalled_passes >= kStalledPasses || no_step || last_crawl
                                       : (no_step || last_crawl) && (may_take_balanced || may_take_structure);
    const bool may_start = again && !(GLOR.RELXMA > GLOR.RELXMC) && passes < GLOI.NLOOPH;
    const bool at_rounding = may_start && at_pressure_rounding();
    // At the pressures' rounding, only the structure's flows, after a pass
    // without a step.
    if (at_rounding && no_step && may_take_structure) may_start_again = may_take_balanced = false;
    if (may_start && (!at_rounding || (no_step && may_take_structure))) {
      // (A row whose walk crosses its ends' difference is started on that
      // crossing first: the walk lands on its state.)
      if (may_take_structure && structure_.a_row_walks_to_its_ends(*this)) {
        may_take_structure = false;
        start_on_rows();
      } else if (may_start_again) {
        start_from_rest();
        may_start_again = false;
      } else if (may_take_balanced) {
        start_from_rest();
        may_take_balanced = false;
        take_whole_ = true;
      } else {
        may_take_structure = false;
        start_on_rows();
      }
      counts_from_a_start();
    } else if ((no_step || last_flat) && newton_starts_ < kNewtonStarts && passes < GLOI.NLOOPH) {
      newton_start(newton_starts_++);
      may_start_again = may_take_balanced = may_take_structure = false;
      counts_from_a_start();
    } else if (no_step && may_cross && passes < GLOI.NLOOPH && start_across_a_fold()) {
      may_cross = false;
      counts_from_a_start();
    } else if (no_step) {
      break;
    }
    node_properties(w_, nf_);
  }
  if (!(GLOR.RELXMA > GLOR.RELXMC)) {
    end_on_best_state();
    refuse_flow_at_sound_speed();
    stop_closed_links();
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
  node_properties(w, FLAGS.NumFluidNodes);
  HydraulicPasses passes(w, couple, dt);
  r.passes = passes.run();
  r.converged = GLOR.RELXMA > GLOR.RELXMC ? 1 : 0;
  r.flowing_start = passes.newton_starts() > 1 ? 1 : 0;
  return r;
}

}  // namespace tna
