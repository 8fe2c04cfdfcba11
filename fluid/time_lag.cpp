/*
 * Keeps a ring of time-stamped inflow temperatures per fluid node and reads it at a delay.
 * advance_lag_clock moves the write slot and the elapsed time, and GHIINI fills the ring at the
 * start. The explicit and implicit updates write the current value and take the delayed one
 * through SGTDEL.
 */
#include "fluid/time_lag.hpp"

#include <string_view>

#include "fluid/conductance_sums.hpp"
#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"

namespace tna {

namespace {

// Slots run from 1 to slots and wrap at both ends.
std::int32_t slot_before(std::int32_t s, std::int32_t slots) { return s == 1 ? slots : s - 1; }
std::int32_t slot_after(std::int32_t s, std::int32_t slots) { return s == slots ? 1 : s + 1; }

}  // namespace

bool time_lag_on() { return std::string_view(GLOC.TIMELA, sizeof(GLOC.TIMELA)) == "YES"; }

bool advance_lag_clock(LagClock& clock, std::int32_t slots, double dt) {
  // A clock at zero elapsed time marks the first call, and the slot restarts at 1.
  const bool first = SMINRL(clock.e);
  clock.counte = first ? 1 : clock.counte + 1;
  clock.e += dt;
  if (clock.counte > slots) clock.counte = 1;
  return first;
}

void GHIINI(const LagHistory& history, const FluidEntryCopy& copy, const SumTemperatures& t, double stefan, double tabs,
            bool (*tiny)(double)) {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  for (std::int32_t i = 1; i <= nf; ++i) {
    const LinearisedSums s = SFGSM(copy, i, t, stefan, tabs);
    // Every slot gets the conductance-weighted temperature sumGT / sumG, or the node's own
    // temperature plus TABS when its sum is tiny.
    const double v = tiny(s.g) ? t.fluid(i) + tabs : s.gt / s.g;
    for (std::int32_t slot = 1; slot <= history.slots(); ++slot) history.value(slot, i) = v;
  }
  for (std::int32_t slot = 1; slot <= history.slots(); ++slot) history.stamp(slot) = 0.0;
}

LagLookup SGTDEL(const LagHistory& history, std::int32_t newest, double e, std::int32_t i, double tau) {
  const std::int32_t slots = history.slots();
  const std::int32_t b = newest == 0 ? slots : newest;
  const double target = e - tau;
  // A delay reaching before time zero returns the newest value.
  if (target < 0.0) return {history.value(b, i), 0};
  std::int32_t c = b;
  for (std::int32_t visited = 1; visited < slots; ++visited) {
    c = slot_before(c, slots);
    // The first older stamp below the target brackets it with the next slot. Stamps 2.0 and 3.0
    // holding 300 and 310, with target 2.5, give 305.
    if (history.stamp(c) < target) {
      const std::int32_t n = slot_after(c, slots);
      const double span = history.stamp(n) - history.stamp(c);
      // Equal stamps (the first step after the start): the newer slot's value.
      if (!(span > 0.0)) return {history.value(n, i), 0};
      const double v = history.value(c, i);
      return {v + (target - history.stamp(c)) * (history.value(n, i) - v) / span, 0};
    }
  }
  // When no slot is old enough, an indicator equal to slots tells callers the history is too
  // short.
  return {history.value(b, i), slots};
}

bool explicit_lag_update(const LagHistory& history, const LagClock& clock, const LagNode& n, double& fn) {
  const double w = SGNODM(n.i);
  const double tau = n.mass / w;
  history.stamp(clock.counte) = clock.e - n.dt;
  history.value(clock.counte, n.i) = n.sum_gt / n.sum_g;
  const LagLookup lag = SGTDEL(history, clock.counte, clock.e, n.i, tau);
  const double wcp = w * n.cp;
  // Returns false with fn untouched when the history is too short or w cp is below 1.0E-37.
  if (lag.indicator >= history.slots() || wcp < 1.0e-37) return false;
  const double gt = lag.value * n.sum_g;
  fn = (gt + n.fq - (n.sum_g - n.mv) * n.t0) / wcp + ((n.mass - n.rho * n.vdt * n.dt) / n.mass) * n.t0 - n.tabs;
  return true;
}

void implicit_lag_update(const LagHistory& history, const LagClock& clock, const LagNode& n, double& phi0, double& fe) {
  const double w = SGNODM(n.i);
  const double tau = n.mass / w;
  const double inflow = n.sum_gt / n.sum_g;
  const std::int32_t next = slot_after(clock.counte, history.slots());
  history.stamp(clock.counte) = clock.e - n.dt;
  history.value(clock.counte, n.i) = inflow;
  // The next slot also takes the inflow at time e, so the lookup's newest point is the end of the
  // step.
  history.stamp(next) = clock.e;
  history.value(next, n.i) = inflow;
  const LagLookup lag = SGTDEL(history, next, clock.e, n.i, tau);
  if (lag.indicator < history.slots()) {
    const double gt = lag.value * n.sum_g;
    const double wcp = w * n.cp;
    phi0 = (n.mv - n.sum_g) * n.t0 + gt;
    fe = (gt + n.fq + n.t0 * wcp) / (wcp + n.sum_g - n.mv) - n.tabs;
  } else {
    // Without enough history, the lag term gives way to the node's capacity over the step, mass cp
    // / dt.
    const double k = n.mass * n.cp / n.dt;
    fe = (n.sum_gt + n.fq + n.t0 * k) / (k + n.sum_g - n.mv) - n.tabs;
  }
}

}  // namespace tna
