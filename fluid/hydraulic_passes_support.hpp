// The hydraulic passes (FLHYSL, fluid/hydraulics.hpp) as the files of their
// phases share them:
//   fluid/hydraulics.cpp        FLHYSL and the passes' loop (run)
//   fluid/hydraulic_pass.cpp    a pass: the laws, their linearisation, the
//                               system and its solve, the full step and the
//                               line search (the hot path, one unit)
//   fluid/hydraulic_judge.cpp   the judgement of the state the passes reach
//   fluid/hydraulic_starts.cpp  the ladder of starts and the call's best state
//   fluid/pivoting_solve.cpp    the dense solve with row pivoting
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/hydraulic_structure.hpp"
#include "fluid/hydraulics.hpp"
#include "fluid/law_flow.hpp"
#include "fluid/shared_kernels.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "runtime/array.hpp"

namespace tna {

// A full step whose RELXMC is at most this is taken whole, untried.
inline constexpr double kTrustedStep = 1.0e-3;
// A pass that takes less than this of its first factor has stalled; so many
// such passes in a row are taken as a stall the passes do not leave by
// themselves. Of the benchmark's 4,000 networks solved from 0.01 kg/s
// (docs/performance.md), one crawls through 8 at DAMPM 1 and then
// converges; waiting for 10 would keep it, but the solves that start again
// from rest would then take so many more passes that the 99th percentile
// of the passes on the tests' table exceeds 20.
inline constexpr double kStalledStep = 1.0e-3;
inline constexpr std::int32_t kStalledPasses = 5;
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
inline constexpr double kCrawlStep = 0.03;
inline constexpr std::int32_t kCrawlPasses = 30;
inline constexpr std::int32_t kLastPasses = 100;
// Passes whose systems break down on links whose laws fall with their
// flows (kIndefinitePivot, fluid/hydraulic_pass.cpp), kTurnedPasses in a
// row, each solved with those links turned (a step that is not Newton's),
// converge at best linearly: the rest of the call solves such systems with row pivoting
// (Newton's own step), where the network has at most kPivotedNodes fluid
// nodes (its work space, the free nodes' system in full, is taken then).
// It does so sooner where Newton's own step does better next to the state
// (try_newton_step): there turned passes can swing away from the state
// while the passes that do not break down interrupt the 50.
inline constexpr std::int32_t kTurnedPasses = 50;
inline constexpr std::int32_t kPivotedNodes = 500;
// The state of a low-pressure-drop link that rests on a jump of its law at
// a junction (at_rest_on_jump): entered on a line through the drop it has,
// measured by how far its drop lies outside its law's drops at rest.
inline constexpr std::int32_t kRestingOnJump = -2;

// The starts the passes may take after the call's own, in the order of the
// ladder of starts (kStartLadder, fluid/hydraulic_starts.cpp).
enum class StartKind { from_rest, balanced, on_rows, newton, across_a_fold };
// How a call moves onto a rung of the ladder (next_start).
enum class StartMove { restart, newton, last };
// A rung of the ladder: the start, how a call moves onto it, and for a
// damped Newton's start with every link flowing, the part of the flow scale
// each link that carries flow takes and its sense (1: from its first node to
// its second; -1: back); a part of 0 takes the call's own flows.
struct StartRung {
  StartKind kind;
  StartMove move;
  double part = 0.0;
  double sense = 0.0;
};
inline constexpr std::size_t kStartRungs = 11;
// What next_start moves a call to besides a rung: no start (the passes go on
// from the state the pass left), or the end of the passes.
inline constexpr std::size_t kNoStart = kStartRungs, kEndOfPasses = kStartRungs + 1;

// What a pass that did not end the passes tells the ladder of starts.
struct PassVerdict {
  std::int32_t passes = 0;   // made so far
  bool no_step = false;      // a pass without a step (none, off the laws, or held back by the range)
  bool stalled = false;      // kStalledPasses stalled passes in a row
  bool going_round = false;  // kCrawlPasses passes in a row that crawl, or that go round
  bool flat = false;         // kCrawlPasses idle passes in a row none of which halved the laws' merit
};

inline char status_of(std::int32_t k) { return gar_fluidnodestatuses(k)[0]; }
inline std::int32_t first_of(std::int32_t l) {
  return gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l) - 1);
}
inline std::int32_t second_of(std::int32_t l) {
  return gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l));
}

// Viscosity and density of every fluid node at its pressure, temperature and
// quality; the passes change the pressures only, so each node's density keeps
// what depends on its temperature alone.
struct NodeProperties {
  double density, viscosity;
};
// Fluid node i's at pressure p, its temperature and its quality.
NodeProperties properties_at(std::int32_t i, double p);
// Every node's at its pressure. (As properties_at, each result stored as
// it comes: the passes ask this of every node in every call.)
void node_properties(const HydraulicWork& w, std::int32_t nf);

// Flow of the other link of node n (not `link`) when it feeds n, else 0: the
// first other link in store order, or the next other one when the far node
// of the first has status "S". A node without another link takes 0.
double feeding_flux(std::int32_t n, std::int32_t link);

struct MomentumFlux {
  double m1 = 0.0, m2 = 0.0, m3 = 0.0, m4 = 0.0;
};

// SFMOFL: the momentum-flux terms of link l (first f, second s) with flow m.
// (Inlined where it is called, into the law above all, whatever the size of
// the file.)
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
  // The passes' loop (fluid/hydraulics.cpp).
  struct PassTaken {
    double factor;  // of its full step
    bool off_laws;  // met RELXMA at a state off the network's laws
  };
  PassTaken pass_and_step();
  bool passes_end(std::int32_t passes) const;

  // A pass (fluid/hydraulic_pass.cpp).
  // Link l's law at flow m; `from` is the flow at which the pass took the
  // pump head (its slope carries it to m). The parts not asked for are 0.
  LawPoint law(std::int32_t l, double m, double from, LawParts parts) const;
  // The same with the ends' (f, s) properties given.
  [[gnu::always_inline]] LawPoint law_of(std::int32_t l, std::int32_t f, std::int32_t s, double m, double from,
                                         LawParts parts, NodeProperties pf, NodeProperties ps) const;
  // The drop link l's law asks at flow m, as the structure's start asks it.
  double drop(std::int32_t l, double m) const override;
  // ... and as its verdicts ask it: the ends' fluid at the pressures given.
  double drop_at(std::int32_t l, double m, double p_first, double p_second) const override;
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
  // (Inlined into FLHYCF, its one caller, as the link loop's body.)
  [[gnu::always_inline]] bool linearise(std::int32_t l);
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
  [[noreturn]] void refuse_nonphysical_pressure(std::int32_t node, double pressure) const;

  // The judgement of the state the passes reach (fluid/hydraulic_judge.cpp).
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
  double sound_speed_flow(std::int32_t l) const;
  [[gnu::noinline, gnu::cold]] void refuse_flow_at_sound_speed() const;

  // The ladder of starts and the call's best state
  // (fluid/hydraulic_starts.cpp).
  void open_the_ladder();
  std::size_t first_open(StartMove move) const;
  std::size_t next_start(const PassVerdict& pass);
  void take_start(std::size_t rung);
  bool at_rest() const;
  void start_from_rest();
  [[gnu::noinline, gnu::cold]] void newton_start(const StartRung& rung);
  void move_pressures_to(Vec<double> pressures);
  [[gnu::noinline, gnu::cold]] void start_on_rows();
  [[gnu::noinline, gnu::cold]] void start_across_a_fold();
  bool asks_a_loss(std::int32_t l) const;
  void keep_as_best(double merit);
  [[gnu::noinline, gnu::cold]] void end_on_best_state();
  [[gnu::noinline, gnu::cold]] void stop_closed_links();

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
  // The passes in a row that solved a system with its falling links turned.
  std::int32_t turned_passes_ = 0;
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
  // The rungs of the ladder of starts the call may still take, in
  // kStartLadder's order.
  std::array<bool, kStartRungs> open_rungs_{};
  double best_merit_ = std::numeric_limits<double>::infinity();
  double best_relxmc_ = 0.0;
  std::int32_t best_nrlxmc_ = 0;
};

}  // namespace tna
