// What the single-phase hydraulic passes (fluid/hydraulic_pass.cpp) and the
// two-phase iteration (FMCALC, fluid/two_phase_update.cpp) do alike with a
// low-pressure-drop link, one whose law asks less than MINDP at its flow (or
// has no resistance): its flow comes from the mass balances of its nodes
// (the balance sweeps), it enters the pressures with its law's conductance
// at the drop at which it leaves the balance (low_drop_conductance), and
// once its drop reaches MINDP it goes back to its law (leaves_balance,
// law_flow_back).
#pragma once

#include <cmath>
#include <cstdint>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/hydraulic_support.hpp"
#include "fluid/law_flow.hpp"
#include "frame/control_constants.hpp"
#include "frame/global_arrays.hpp"
#include "runtime/array.hpp"

namespace tna {

// Sweeps over the low-pressure-drop links: every sweep takes them in link
// order.
inline constexpr int kBalanceSweeps = 10;

// The balance sweeps: kBalanceSweeps sweeps in link order over the links
// for which `low_drop(l)` holds, each taking, without damping, the flow its
// nodes' balances leave it (`inflow(node, l)`: the node's net inflow over its
// other links, from `flows`, and its source): minus that of its second node
// where its first keeps its pressure, that of its first where its second
// does, half their difference where both are free. Between two fixed
// pressures there is no balance to take: the link keeps its flow (its law
// takes it over once its drop reaches MINDP). `last_sweep(l, flow)` is
// called before each flow of the last sweep is stored, with the flow.
template <class LowDrop, class Inflow, class LastSweep>
void balance_sweeps(std::int32_t nl, Vec<double> flows, const LowDrop& low_drop, const Inflow& inflow,
                    const LastSweep& last_sweep) {
  for (int sweep = 1; sweep <= kBalanceSweeps; ++sweep) {
    for (std::int32_t l = 1; l <= nl; ++l) {
      if (!low_drop(l)) continue;
      const std::int32_t f = gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l) - 1);
      const std::int32_t s = gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l));
      const bool ff = fixed_pressure(f), fs = fixed_pressure(s);
      double flow = flows(l);
      if (ff && !fs) {
        flow = -inflow(s, l);
      } else if (!ff && fs) {
        flow = inflow(f, l);
      } else if (!ff) {
        flow = 0.5 * (inflow(f, l) - inflow(s, l));
      }
      if (sweep == kBalanceSweeps) last_sweep(l, flow);
      flows(l) = flow;
    }
  }
}

// Whether a low-pressure-drop link's drop (`drop`, P(first) - P(second)
// plus the pressure terms h of its law, between pressures pf and ps) takes
// it back to its law: a drop of MINDP or more, and more than the pressures
// resolve (pressure_resolution: a smaller one is their round-off, not a drop
// that could start a flow, say into a dead end), and not 0 (also where MINDP
// is 0).
inline bool leaves_balance(double drop, double pf, double ps, double h) {
  return drop != 0.0 && std::fabs(drop) >= GLOR.MINDP && std::fabs(drop) > pressure_resolution(pf, ps, h);
}

// The conductance (kg/s per Pa) with which a low-pressure-drop link enters
// the pressures: its law's at `threshold` (> 0), the drop at which it leaves
// the balance (MINDP, or what its pressures resolve where that is more), in
// the direction `sign` (+1 or -1) of its flow: the flow its law gives that
// drop (`law_flow_at(drop)`) over the drop, the largest its law has above
// the threshold. The pressures then give it no more drop than its law asks
// of the flow they put through it, so that the way back (law_flow_back)
// cannot start it on a flow its nodes never saw. Where the law carries no
// flow at the threshold (momentum-flux terms that outweigh a fitting loss
// without friction), the conductance of its fitting loss alone there:
// m / dp with m^2 / (2 K rho_u A_u^2) = dp (K the fitting loss, rho_u and
// A_u the density and flow area of the node the flow leaves).
template <class LawFlowAt>
double low_drop_conductance(double threshold, double sign, const LawFlowAt& law_flow_at, double fitting_loss,
                            double rho_u, double a_u) {
  const LawFlow flow = law_flow_at(sign * threshold);
  if (flow.outcome == LawFlowOutcome::solved) {
    const double t = std::fabs(flow.flow) / threshold;
    if (t > 0.0 && std::isfinite(t)) return t;
  }
  return std::sqrt(2.0 * std::fabs(fitting_loss) * rho_u * a_u * a_u / threshold);
}

// The flow with which a low-pressure-drop link whose drop leaves the balance
// goes back to its law: the flow its law gives that drop (`law_flow_at(drop)`,
// bracketed by law_flow_at_drop, so that it cannot cycle where friction bends
// or its fit steps), with which the next pass or iteration linearises it as
// a law link. Where its law gives no flow for the drop, the link keeps its
// balance flow: the drop is that of an iteration under way, and `unstarted`
// notes the link (refused only where the iteration ends so).
struct FlowBack {
  bool taken = false;
  double flow = 0.0;
};
template <class LawFlowAt>
FlowBack law_flow_back(std::int32_t l, double drop, const LawFlowAt& law_flow_at, UnstartedLink& unstarted) {
  const LawFlow start = law_flow_at(drop);
  if (start.outcome != LawFlowOutcome::solved) {
    unstarted.note(l, drop, start.outcome);
    return {};
  }
  return {true, start.flow};
}

}  // namespace tna
