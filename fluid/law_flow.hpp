// The flow at which a link's law asks a given pressure drop: the root of
// q R(q) = drop over flow magnitudes q of the drop's direction, for the
// single-phase hydraulic passes and the two-phase iteration alike, where a
// link at rest is started on its law.
//
// The law's resistance R bends where friction leaves laminar flow (16/Re,
// then a straight line from Re 2000 to 4000) and steps where the turbulent
// fit changes its constant, so that q R(q) may rise faster than q, and may
// jump over the drop (no exact root). The solve keeps a bracket [lo, hi]
// with q R(q) below the drop at lo (0 to start with) and at or above it at
// hi; each pass takes the law's own quadratic model at the last flow
// (R + R' (q - q0), exact in one pass where R is a straight line in q, as
// with laminar friction and a fitting loss) when that step stays inside the
// bracket and the bracket halved over the last two passes, otherwise the
// bracket's middle. It cannot cycle: the bracket shrinks every pass. Where
// the law jumps over the drop the bracket closes on the jump, and its upper
// end, the flow at the jump, is taken.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace tna {

enum class LawFlowOutcome {
  solved,   // `flow` meets the law (or is the flow at a jump over the drop)
  no_flow,  // no flow up to kLawFlowCeiling asks the drop: the law's
            // resistance is nowhere positive enough to carry it
  unsolved  // the law gave a value that is not a number, or the passes ran out
};

struct LawFlow {
  LawFlowOutcome outcome = LawFlowOutcome::unsolved;
  double flow = 0.0;  // magnitude, of the drop's direction; 0 unless solved
};

// A flow (kg/s) beyond any link's: a law that asks less than the drop even
// there carries no flow that gives it.
inline constexpr double kLawFlowCeiling = 1.0e10;
// Agreement, relative to the drop, of q R(q) with it at which a pass stops
// (some hundreds of rounding units of the law's sums).
inline constexpr double kLawFlowStop = 1.0e-13;
// Passes at most: a bracket grows fourfold from the start to the ceiling
// and halves to a few rounding units in well under this.
inline constexpr int kLawFlowPasses = 400;

// The next flow the law's quadratic model at q (rq = R(q)) gives for
// target: q (c + R' q) = target with c = R - R' q, R' from a nearby flow of
// the same direction; the smaller positive root, or target / R where the
// model has none (NaN where R is not positive either).
template <class Resistance>
double law_flow_model_step(const Resistance& resistance, double q, double rq, double target) {
  const double step = q * 1.0e-6;
  const double slope = (resistance(q + step) - rq) / step;
  const double c = rq - slope * q;
  const double disc = c * c + 4.0 * slope * target;
  if (slope > 0.0 || (c > 0.0 && disc >= 0.0)) return 2.0 * target / (c + std::sqrt(disc));
  if (rq > 0.0) return target / rq;
  return std::numeric_limits<double>::quiet_NaN();
}

// The magnitude q > 0 with q R(q) = target (> 0) for the resistance
// `resistance(q)` of the drop's direction, starting from `start` (a guess of
// q, such as the fitting loss's flow; any value that is not positive starts
// from the target's own size). A target of 0 is solved at rest (flow 0).
template <class Resistance>
LawFlow solve_law_flow(const Resistance& resistance, double target, double start) {
  LawFlow r;
  if (target == 0.0) {
    r.outcome = LawFlowOutcome::solved;
    return r;
  }
  if (!(target > 0.0) || !std::isfinite(target)) return r;
  constexpr double eps = std::numeric_limits<double>::epsilon();
  double lo = 0.0, hi = std::numeric_limits<double>::infinity();
  double q = start > 0.0 && std::isfinite(start) ? start : target;
  double width_before = hi, width_last = hi;  // the bracket's widths two and one passes back
  for (int pass = 1; pass <= kLawFlowPasses; ++pass) {
    const double rq = resistance(q);
    const double g = q * rq - target;
    if (std::isnan(g)) return r;
    if (g >= 0.0)
      hi = q;
    else
      lo = q;
    if (std::fabs(g) <= kLawFlowStop * target) {
      r.outcome = LawFlowOutcome::solved;
      r.flow = q;
      return r;
    }
    if (std::isfinite(hi) && hi - lo <= 4.0 * eps * hi) {
      // Closed on a point: a root to the rounding of the law, or a jump.
      r.outcome = LawFlowOutcome::solved;
      r.flow = hi;
      return r;
    }
    double next = law_flow_model_step(resistance, q, rq, target);
    const double width = hi - lo;
    if (!std::isfinite(hi)) {
      // No upper end yet: the model's step when it rises, else four times
      // the flow; beyond the ceiling no flow carries the drop.
      if (!(next > q) || !std::isfinite(next)) next = 4.0 * q;
      if (q >= kLawFlowCeiling) {
        r.outcome = LawFlowOutcome::no_flow;
        return r;
      }
      next = std::fmin(next, kLawFlowCeiling);
    } else if (!(next > lo && next < hi) || !(width <= 0.5 * width_before)) {
      next = 0.5 * (lo + hi);
    }
    width_before = width_last;
    width_last = width;
    q = next;
  }
  return r;
}

// A link's start at a drop, the one both solutions take: the flow, of the
// sign of `drop`, at which the link's law asks that drop, solved by
// solve_law_flow over `resistance(m)`, the law's resistance at a flow m of
// the drop's direction. The solve starts from the fitting loss's flow at the
// drop, m^2 / (2 K rho_u A_u^2) = |drop| (K the fitting loss, rho_u and A_u
// the density and flow area of the node the drop's flow leaves). Where
// momentum-flux terms recover pressure (a link into a wider node) the law's
// resistance falls with the flow and may be negative there, beyond the law's
// own flow, so that a bracket opened there would only look further up: the
// start is then the flow of the law's resistance near rest (at 1e-9 of the
// fitting loss's flow), where that resistance is a positive number. Every
// other start is the fitting loss's flow.
template <class Resistance>
LawFlow law_flow_at_drop(const Resistance& resistance, double drop, double fitting_loss, double rho_u, double a_u) {
  const double sign = drop < 0.0 ? -1.0 : 1.0;
  double start = std::sqrt(2.0 * fitting_loss * rho_u * a_u * a_u * std::fabs(drop));
  if (start > 0.0 && !(resistance(sign * start) > 0.0)) {
    const double near_rest = resistance(sign * 1.0e-9 * start);
    if (near_rest > 0.0 && std::isfinite(near_rest)) start = std::fabs(drop) / near_rest;
  }
  // Flows of the drop's direction: R(-q) is the resistance a reverse flow q
  // meets, (-q) R(-q) = drop.
  LawFlow r = solve_law_flow([&](double q) { return resistance(sign * q); }, std::fabs(drop), start);
  r.flow *= sign;
  return r;
}

// Where a law jumps over a drop (a step of the friction fit between the
// flows of an iteration's linearisation and of its full step), both
// solutions hold the link at the jump for the pass or iteration: it enters
// the pressures on a line through the flow at the jump and the middle of
// the jump's drops (FGENFI's kHeldConductance times as steep as its slope's;
// the single-phase passes' moves the flow by kHeldSpread of itself across
// the jump's band, and is this one for a jump of no width), so flat
// that its flow stays at the jump and the rest of the network sets its drop,
// yet steep enough that a group of nodes joined to the rest only by held
// links keeps a pressure to solve for. A flow at which the law asks the drop
// to within kJumpResidual of it is a root of the law, not the flow at a
// jump (a step of the fit moves the law by a few per cent).
inline constexpr double kJumpResidual = 1.0e-9;
inline constexpr double kHeldConductance = 1.0e-9;
// The state of a link held at a jump for the pass or iteration.
inline constexpr std::int32_t kHeldAtStep = 2;

// Whether the law jumps over `drop` at the flow law_flow_at_drop solved for
// it, at which the law asks `asked`.
inline bool jumps_over(double asked, double drop) {
  return !(std::fabs(asked - drop) <= kJumpResidual * std::fabs(drop));
}

// The first link of an iteration's pass whose drop reached MINDP but whose
// law gave no flow for it (link 0: none), with that drop and the solve's
// outcome. A pass's pressures are not yet the ones its iteration ends with:
// such a link keeps the flow its nodes' balances give it, and the run is
// refused (refuse_unstarted_link) only when the iteration ends converged
// with the link so.
struct UnstartedLink {
  std::int32_t link = 0;
  double drop = 0.0;
  LawFlowOutcome outcome = LawFlowOutcome::unsolved;

  // Notes link l unless an earlier link of the pass was noted.
  void note(std::int32_t l, double d, LawFlowOutcome o) {
    if (link != 0) return;
    link = l;
    drop = d;
    outcome = o;
  }
};

// A link whose drop has reached MINDP and whose law gives no flow for it
// (`outcome` no_flow or unsolved): a link is never left at rest under a
// drop it should carry without saying so. Ends the run with "<MODULE>: Mass
// flow link not started by its pressure drop@Link <l>, from node <first>
// to node <second>: drop <drop> Pa, ..." and the time, severity 4, message
// 3 of `routine`.
[[noreturn]] void refuse_unstarted_link(std::int32_t l, double drop, LawFlowOutcome outcome, std::string_view routine);

}  // namespace tna
