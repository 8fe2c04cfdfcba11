// The ladder of starts of the hydraulic passes and the call's best state
// (fluid/hydraulic_passes_support.hpp).
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/hydraulic_passes_support.hpp"
#include "fluid/hydraulic_structure.hpp"
#include "fluid/law_flow.hpp"
#include "fluid/volume_update.hpp"
#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/global_arrays.hpp"

namespace tna {

namespace {

// The ladder of starts. A pass that no factor of its full step improves
// leaves the state as it is, and the next pass would repeat it; passes that
// crawl (take less than kCrawlStep of min(DAMPM, 1) of their full step) or
// go round (none halves the least RELXMC since the last start) come no
// nearer the state. Where laws fall with their flows the merit has least
// values besides the network's states, and which one the passes meet
// depends on where they start: a call takes these starts after its own, in
// this order, each at most once.
//   from_rest      every active link's flow 0 (start_from_rest); only where
//                  the call did not start at rest
//   balanced       the state the balances give: from rest, the next pass's
//                  full step taken whole (every node's balance met by the
//                  laws' lines at rest)
//   on_rows        the flows the network's structure sets (start_on_rows)
//   newton         the damped Newton from the call's own start (its
//                  pressures and flows), then from its pressures with every
//                  link that carries flow at a part of the network's flow
//                  scale, from its first node to its second and then back,
//                  at each part in turn (newton_start)
//   across_a_fold  the call's best state, its next pass's full step taken
//                  whole (start_across_a_fold)
// A pass that did not end the passes moves the call (next_start) by the
// first of these moves whose rule it meets, onto the move's first rung
// still open:
//   restart  short of RELXMA, within NLOOPH, after a pass without a step (no
//            factor lowers the merit, it met RELXMA off the network's laws,
//            or the range held it back to next to no step) or a last crawl
//            (kCrawlPasses passes in a row that crawl or go round, with
//            kLastPasses of NLOOPH left), and onto from_rest also after
//            kStalledPasses stalled passes in a row. Wherever a row walks to
//            its ends (its walk crosses the difference they hold: the walk
//            lands on its state), on_rows first, and passes that crawl or go
//            round then make a last crawl with any NLOOPH left. At a state as
//            close to the laws as its pressures resolve (at_pressure_rounding)
//            only on_rows, after a pass without a step, which closes
//            from_rest and balanced: there the flow round a loop of
//            low-pressure-drop links can have decayed below what the
//            pressures resolve, and still be far from the laws' RELXMA.
//   newton   within NLOOPH, after a pass without a step, or passes that go
//            round flat with kLastPasses of NLOOPH left (kCrawlPasses idle
//            passes in a row none of which halves the least of the laws'
//            merit either: two links in parallel, one below MINDP on the flow
//            the balances leave it, one on its law, whose split of a small
//            flow moves by next to nothing a pass; passes that go round while
//            the laws' merit falls go on, and some converge in NLOOPH's last
//            passes). Taking it closes every restart.
//   last     within NLOOPH, after a pass without a step, where the call has
//            a best state.
// A pass without a step that none of them moves ends the passes there, not
// converged (docs/performance.md gives what the rules and their
// alternatives measured).
constexpr StartRung kStartLadder[] = {
    {StartKind::from_rest, StartMove::restart},          // where the call did not start at rest
    {StartKind::balanced, StartMove::restart},           // from rest, the full step taken whole
    {StartKind::on_rows, StartMove::restart},            // first where a row walks to its ends
    {StartKind::newton, StartMove::newton},              // the call's own pressures and flows
    {StartKind::newton, StartMove::newton, 0.3, 1.0},    // its pressures, links at 0.3, first to second
    {StartKind::newton, StartMove::newton, 0.3, -1.0},   // ... second to first
    {StartKind::newton, StartMove::newton, 0.1, 1.0},    // at 0.1, first to second
    {StartKind::newton, StartMove::newton, 0.1, -1.0},   // ... second to first
    {StartKind::newton, StartMove::newton, 0.03, 1.0},   // at 0.03, first to second
    {StartKind::newton, StartMove::newton, 0.03, -1.0},  // ... second to first
    {StartKind::across_a_fold, StartMove::last},         // where the call has a best state
};
static_assert(std::size(kStartLadder) == kStartRungs);

// The rung of a start the ladder holds once (from_rest, balanced, on_rows).
constexpr std::size_t rung_of(StartKind kind) {
  std::size_t rung = 0;
  while (kStartLadder[rung].kind != kind) ++rung;
  return rung;
}
constexpr std::size_t kFromRest = rung_of(StartKind::from_rest), kBalanced = rung_of(StartKind::balanced),
                      kOnRows = rung_of(StartKind::on_rows);

// The first damped Newton's start (newton_start) weighs each free node's
// balance by the network's drop scale over this part of its flow scale, as
// the network benchmark's damped Newton does (tests/fluid/random_networks.hpp,
// damped_newton).
constexpr double kNewtonBalance = 0.1;
// The least fitting loss (velocity heads) that counts as a loss of its own
// where the damped Newton takes its flow scale (asks_a_loss).
constexpr double kLeastFitting = 1.0e-6;

}  // namespace

// The ladder's rungs open at the call's start, and the call's start kept
// for the damped Newton's starts.
void HydraulicPasses::open_the_ladder() {
  open_rungs_.fill(true);
  open_rungs_[kFromRest] = !at_rest();
  std::copy(gar_fluidnodepressures.vec().begin(), gar_fluidnodepressures.vec().end(), w_.start_pressures.begin());
  std::copy(gar_massflowlinkflowrates.vec().begin(), gar_massflowlinkflowrates.vec().end(), w_.start_flows.begin());
}

// The first rung still open that `move` takes a call onto (kNoStart: none).
std::size_t HydraulicPasses::first_open(StartMove move) const {
  for (std::size_t rung = 0; rung < kStartRungs; ++rung)
    if (open_rungs_[rung] && kStartLadder[rung].move == move) return rung;
  return kNoStart;
}

// The move after `pass` (kStartLadder's rules, in their order): the rung
// the call starts from next, kNoStart (the passes go on from the state the
// pass left) or kEndOfPasses.
std::size_t HydraulicPasses::next_start(const PassVerdict& pass) {
  const bool within = pass.passes < GLOI.NLOOPH, late = pass.passes >= GLOI.NLOOPH - kLastPasses;
  // restart
  const bool last_crawl =
      pass.going_round && (late || (open_rungs_[kOnRows] && structure_.a_row_walks_to_its_ends(*this)));
  const bool again = first_open(StartMove::restart) != kNoStart &&
                     (pass.no_step || last_crawl || (open_rungs_[kFromRest] && pass.stalled));
  const bool may_restart = again && !(GLOR.RELXMA > GLOR.RELXMC) && within;
  const bool at_rounding = may_restart && at_pressure_rounding();
  if (at_rounding && pass.no_step && open_rungs_[kOnRows]) open_rungs_[kFromRest] = open_rungs_[kBalanced] = false;
  if (may_restart && (!at_rounding || (pass.no_step && open_rungs_[kOnRows]))) {
    if (open_rungs_[kOnRows] && structure_.a_row_walks_to_its_ends(*this)) return kOnRows;
    return first_open(StartMove::restart);
  }
  // newton
  const std::size_t newton = first_open(StartMove::newton);
  if ((pass.no_step || (pass.flat && late)) && newton != kNoStart && within) return newton;
  // last
  const std::size_t last = first_open(StartMove::last);
  if (pass.no_step && last != kNoStart && within && best_merit_ < std::numeric_limits<double>::infinity()) return last;
  return pass.no_step ? kEndOfPasses : kNoStart;
}

// The start of rung `rung`, which it closes; a start forgets the last
// passes' swing.
void HydraulicPasses::take_start(std::size_t rung) {
  open_rungs_[rung] = false;
  const StartRung& start = kStartLadder[rung];
  switch (start.kind) {
    case StartKind::from_rest: start_from_rest(); break;
    case StartKind::balanced:
      start_from_rest();
      take_whole_ = true;
      break;
    case StartKind::on_rows: start_on_rows(); break;
    case StartKind::newton:
      ++newton_starts_;
      newton_start(start);
      for (std::size_t other = 0; other < kStartRungs; ++other)
        if (kStartLadder[other].move == StartMove::restart) open_rungs_[other] = false;
      break;
    case StartKind::across_a_fold: start_across_a_fold(); break;
  }
  swing_link_ = 0;
  swung_ = false;
}

// Whether no active link flows.
bool HydraulicPasses::at_rest() const {
  for (std::int32_t l = 1; l <= nl_; ++l)
    if (gar_massflowlinkstatuses(l)[0] == 'A' && gar_massflowlinkflowrates(l) != 0.0) return false;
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

// The damped Newton's starts: from the call's own start (part 0), and
// from the call's pressures with every link that carries flow at `rung`'s
// part of the flow scale, in its sense. Where a link's law has a fold (a
// widening that recovers more than it loses flowing its way and loses the
// other: its drop is greatest about rest), the merit has a least value off
// the laws where that link stands at the fold and its pressures ask more
// than that drop: the passes from rest can reach it and stall there, and a
// start with every link flowing comes to the state from the fold's other
// side (docs/performance.md). The pressures go back to the call's (the
// volumes with them, through their compliance) and the flows too; every
// pass from then on tries its full step first (factor 1, whatever DAMPM),
// solves the pressures' system with row pivoting (on networks of up to
// kPivotedNodes fluid nodes), takes no secant, and where no factor of its
// step lowers the merit makes the pass again holding every link whose full
// step crosses a jump of its law at the jump; and its merit weighs each
// free node's balance by the network's scales, fixed for the rest of the
// call (not by its node's conductance, which changes with the pass's
// linearisation): the drop scale, the largest difference of fixed
// pressures or pump head (at least 1 Pa), over kNewtonBalance of the flow
// scale, the largest flow at which a link's law asks the drop scale, of
// the links whose laws take a loss of their own (asks_a_loss; 1 g/s where
// none does), both taken at the first of these starts, the call's own.
void HydraulicPasses::newton_start(const StartRung& rung) {
  move_pressures_to(w_.start_pressures);
  const bool own = rung.part == 0.0;
  const double flowing = rung.sense > 0.0 ? rung.part * flow_scale_ : -rung.part * flow_scale_;
  for (std::int32_t l = 1; l <= nl_; ++l)
    if (gar_massflowlinkstatuses(l)[0] == 'A')
      gar_massflowlinkflowrates(l) = !own && HydraulicStructure::carries(l) ? flowing : w_.start_flows(l);
  node_properties(w_, nf_);
  last_factor_ = -1.0;
  if (!own) return;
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
// states beyond (docs/performance.md). Taken only where the call has a
// best state (next_start).
void HydraulicPasses::start_across_a_fold() {
  move_pressures_to(w_.best_pressures);
  std::copy(w_.best_flows.begin(), w_.best_flows.end(), gar_massflowlinkflowrates.vec().begin());
  take_whole_ = true;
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

}  // namespace tna
