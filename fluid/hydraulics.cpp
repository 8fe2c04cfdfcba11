#include "fluid/hydraulics.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "fluid/fluid_step_frame.hpp"
#include "fluid/hydraulic_passes_support.hpp"
#include "fluid/law_flow.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/running_max.hpp"

namespace tna {

namespace {

// Passes a range cut may add beyond NLOOPH, at most: a network without a
// physical state reaches kRangeStall (fluid/hydraulic_pass.cpp) within some
// ten passes cut short.
constexpr std::int32_t kRangePasses = 50;

// What the passes count of the passes since the call's last start.
struct PassCounts {
  std::int32_t stalled = 0;   // stalled passes in a row
  std::int32_t crawling = 0;  // passes in a row that take less than kCrawlStep of min(DAMPM, 1)
  // Idle passes: none of the last kCrawlPasses has halved the least
  // RELXMC since the call's last start. Flat passes: idle passes none of
  // which has halved the least of the laws' merit either since the idle
  // passes began.
  std::int32_t idle = 0, flat = 0;
  double least_relxmc = std::numeric_limits<double>::infinity();
  double least_merit = 0.0;  // of the laws, since the idle passes began

  // After a pass that took `factor` of its full step (stalled or not): its
  // full step's RELXMC, and `merit`, the laws' part of the merit at the
  // state it started from.
  void count(bool stalled_pass, double factor, double merit) {
    stalled = stalled_pass ? stalled + 1 : 0;
    crawling = factor < kCrawlStep * std::fmin(GLOR.DAMPM, 1.0) ? crawling + 1 : 0;
    if (!(GLOR.RELXMC >= 0.5 * least_relxmc)) {
      least_relxmc = GLOR.RELXMC;
      idle = flat = 0;
      least_merit = merit;
    } else {
      ++idle;
      if (!(merit >= 0.5 * least_merit)) {
        least_merit = merit;
        flat = 0;
      } else {
        ++flat;
      }
    }
  }
  // What the counts tell the ladder of starts after pass `passes`.
  PassVerdict verdict(std::int32_t passes, bool no_step) const {
    return {passes, no_step, stalled >= kStalledPasses, crawling >= kCrawlPasses || idle >= kCrawlPasses,
            flat >= kCrawlPasses};
  }
  // What the passes count is counted again from each start.
  void from_a_start() {
    stalled = crawling = idle = flat = 0;
    least_relxmc = std::numeric_limits<double>::infinity();
  }
};

}  // namespace

// The passes, each one step of the Newton iteration from the state the last
// one left (pass_and_step), until one meets RELXMA at a state the laws meet
// (passes_end), or NLOOPH ends them. A pass that no factor of its full step
// improves leaves the state as it is, and the next pass would repeat it (as
// does one the range holds back to next to no step, where no structure
// proves the network without a physical state: step_factor); passes that
// take less than kStalledStep of min(DAMPM, 1) of it, kStalledPasses in a
// row, crawl towards the same: both have stalled at, or next to, a least
// value of the merit. Such passes, and passes that crawl or go round, move
// the call up the ladder of starts (next_start, fluid/hydraulic_starts.cpp);
// a pass without a step that the ladder has no rung left for ends the
// passes, not converged. A pass that meets RELXMA at a state off the
// network's laws (off_the_laws) is taken as one without a step. A stalled
// pass short of RELXMA judges the rows of links between fixed pressures
// (HydraulicStructure::judge_rows_of_links), which ends the run where a row
// proves the network without a physical state. Passes that met RELXMA with
// a link whose law gives no flow for its drop (law_flow_back) end the run.
// A call that ends not converged ends on its best state
// (end_on_best_state), or is refused where a link has reached its fluid's
// speed of sound (refuse_flow_at_sound_speed).
std::int32_t HydraulicPasses::run() {
  STSOLT("FLUID");
  open_the_ladder();
  PassCounts counts;
  std::int32_t passes = 0;
  LoopGuard guard("FLHYAS");
  for (;;) {
    guard.tick();
    ++passes;
    const PassTaken pass = pass_and_step();
    const bool stalled = pass.off_laws || !(pass.factor >= kStalledStep * std::fmin(GLOR.DAMPM, 1.0));
    if (!(GLOR.RELXMA > GLOR.RELXMC) && stalled) structure_.judge_rows_of_links(*this);
    if (passes_end(passes)) break;
    const bool no_step = pass.off_laws || pass.factor == 0.0 || range_stall_;
    counts.count(stalled, pass.factor, link_merit_);
    const std::size_t next = next_start(counts.verdict(passes, no_step));
    if (next == kEndOfPasses) break;
    if (next != kNoStart) {
      take_start(next);
      counts.from_a_start();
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

// One pass from the present state (pass_factor) and its step (take_step),
// with what the passes keep of it: the factor it took, the link whose flow
// its full step changed most for the next pass's swing, the call's best
// state, and the passes in a row that solved with falling links turned
// (kTurnedPasses of them, the rest of the call pivots). A pass that met
// RELXMA is judged: with a link whose law gives no flow for its drop it
// ends the run; at a state off the network's laws it has not converged.
HydraulicPasses::PassTaken HydraulicPasses::pass_and_step() {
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
  turned_passes_ = turned_ ? turned_passes_ + 1 : 0;
  if (turned_passes_ >= kTurnedPasses && nf_ <= kPivotedNodes) pivoting_ = true;
  take_step(factor);
  if (GLOR.RELXMA > GLOR.RELXMC && unstarted_.link != 0)
    refuse_unstarted_link(unstarted_.link, unstarted_.drop, unstarted_.outcome, "FLMSFL");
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
  return {factor, off_laws};
}

// Whether pass `passes` ends the passes: it meets RELXMA, or NLOOPH ends
// them (with the volume coupling on, the first pass only where NLOOPH is 1
// or less), but where the range cut its step short, up to kRangePasses
// beyond NLOOPH.
bool HydraulicPasses::passes_end(std::int32_t passes) const {
  const bool ends = couple_ != 0 && passes == 1 ? GLOI.NLOOPH <= 1 : passes >= GLOI.NLOOPH || GLOR.RELXMA > GLOR.RELXMC;
  return ends && (!range_cut_ || passes >= GLOI.NLOOPH + kRangePasses);
}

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
