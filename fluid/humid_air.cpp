#include "fluid/humid_air.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/fluid_step_frame.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/array_utils.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "runtime/text.hpp"
#include "store/pcs_fluid_view.hpp"
#include "thermal/solution_frame.hpp"

namespace tna {

namespace {

bool humid_node(std::int32_t k) { return fluid_type_of(k) == kFluidHumidAir; }

void node_warning(std::string_view head, std::int32_t k, int number, std::string_view reporter) {
  std::string text = text_padded(head, 255);
  MESBLD(fluid_node_index(k), text);
  seterx_at_node(text, 2, number, reporter, fluid_node_index(k));
}

// The vapour that node i's links and mass source move over a step: g the
// mass flow that leaves at the node's own fraction (at a "J" node, the flow
// that comes in), `in` the vapour that comes in.
struct VapourFlows {
  double g = 0.0, in = 0.0;
};

// The node's mass source added to its flows: an inflow brings its vapour,
// an outflow leaves at the node's fraction, and condensation and the vapour
// sinks take theirs; at a "J" node only an inflow counts: it brings its
// vapour and is taken off g.
VapourFlows add_source_vapour(std::int32_t i, char s, VapourFlows f, const HumidTerms& terms) {
  const double ms = gar_fluidnodemassflowsources(i);
  const double xs = gar_fluidnodemasssourcespechumidities(i);
  if (s != 'J') {
    if (ms > 0.0) {
      f.in += xs * ms / (xs + 1.0);
    } else {
      f.g += std::fabs(ms);
    }
    f.in = f.in - terms.rate(i) - gar_fluidnodewatervapoursinkrates(i);
  } else if (ms > 0.0) {
    f.in += xs * ms / (xs + 1.0);
    f.g -= ms;
  }
  return f;
}

// The node's vapour balance over the step: its new fraction w(i), the
// outflow at the mean of the step's fractions (implicit) or at the start's.
void balance_vapour(std::int32_t i, bool implicit, const VapourStep& step, VapourFlows f) {
  const Vec<double> w0 = step.w0, w = step.w;
  const double g = f.g, in = f.in;
  const double mass = step.rho(i) * gar_fluidnodevolumes(i);
  const double mass0 = mass - step.rho(i) * step.vdt(i) * step.dt;
  if (implicit) {
    const double den = mass + 0.5 * g * step.dt;
    if (!SMINRL(den)) w(i) = (mass0 * w0(i) + (in - 0.5 * g * w0(i)) * step.dt) / den;
  } else if (!SMINRL(mass)) {
    w(i) = (step.dt * (in - g * w0(i)) + mass0 * w0(i)) / mass;
  } else if (!SMINRL(g)) {
    w(i) = in / g;  // no mass to store vapour: what flows in flows out
  }
}

}  // namespace

void HUMFSP(std::int32_t mode, Vec<double> w) {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  for (std::int32_t k = 1; k <= nf; ++k) {
    if (mode == 0) {
      const double x = gar_fluidnodespechumidities(k);
      w(k) = x / (x + 1.0);
    } else if (w(k) <= 0.0) {
      gar_fluidnodespechumidities(k) = 0.0;
    } else if (w(k) > 1.0 || SMINRL(1.0 - w(k))) {
      gar_fluidnodespechumidities(k) = kAllVapour;
    } else {
      gar_fluidnodespechumidities(k) = w(k) / (1.0 - w(k));
    }
  }
}

void HUMRSP(std::int32_t mode) {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  const double pabs = GLOR.PABS;
  for (std::int32_t k = 1; k <= nf; ++k) {
    if (!humid_node(k)) continue;
    const double ps = XPRESS(gar_fluidnodetemps(k), kFluidWater, fluid_node_index(k)) + pabs;
    const double p = gar_fluidnodepressures(k) + pabs;
    if (mode == 0) {
      const double x = gar_fluidnodespechumidities(k);
      gar_fluidnoderelhumidities(k) = p * x / (ps * (x + kVapourRatio));
      continue;
    }
    const double pv = ps * gar_fluidnoderelhumidities(k);
    const double x = kVapourRatio * pv / (p - pv);
    // A vapour pressure at or above the total pressure has no finite ratio.
    if (p - pv > 0.0 && x <= kAllVapour) {
      gar_fluidnodespechumidities(k) = x;
    } else {
      gar_fluidnodespechumidities(k) = kAllVapour;
      node_warning("Vapour pressure reaches the total pressure@Specific humidity set to 1.0E15@", k, 1, "HUMRSP");
    }
  }
}

void SFMCON(std::int32_t mode, const HumidTerms& terms) {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  for (std::int32_t k = 1; k <= nf; ++k) {
    if (!humid_node(k)) continue;
    const double removed = terms.rate(k) + gar_fluidnodewatervapoursinkrates(k);
    if (mode == 1 || mode == 2) gar_fluidnodevapourqualities(k) = gar_fluidnodespechumidities(k);
    if (mode == 2) gar_fluidnodemassflowsources(k) = gar_fluidnodemassflowsources(k) - removed;
    if (mode == 3) gar_fluidnodemassflowsources(k) = gar_fluidnodemassflowsources(k) + removed;
  }
}

VapourChange WVMCON(bool implicit, const VapourStep& step, const HumidTerms& terms) {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  const FluidStoreView store;
  const Vec<double> w0 = step.w0, w = step.w;
  VapourChange moved;
  const auto note = [&moved, w](std::int32_t i, double before) {
    const double change = std::fabs(w(i) - before);
    if (!(change <= moved.change)) moved = {change, i};
  };
  const bool ordered = step.order.size() >= nf && step.pending.size() >= nf;
  LoopGuard guard("WVMCON");
  for (std::int32_t k = 1; k <= nf; ++k) {
    const std::int32_t i = ordered ? step.order(k) : k;
    const char s = gar_fluidnodestatuses(i)[0];
    const double before = w(i);
    if (s == 'R') {
      w(i) = implicit ? (w0(i) + w(i)) / 2.0 : w0(i);
      note(i, before);
      continue;
    }
    double g = 0.0, in = 0.0;
    for (const PcsEntry e : store.links(i)) {
      guard.tick();
      const std::int32_t l = e.conductor;
      if (gar_massflowlinkstatuses(l)[0] != 'A') continue;
      const double flow = gar_massflowlinkflowrates(l);
      const std::int64_t at = 2 * static_cast<std::int64_t>(l);
      const bool out = (gar_massflowlinkcondnodepairs(at - 1) == i && flow >= 0.0) ||
                       (gar_massflowlinkcondnodepairs(at) == i && flow < 0.0);
      const double m = std::fabs(flow);
      if (out) {
        if (s != 'J') g += m;
      } else {
        const std::int32_t j = e.neighbour;
        const double wj = implicit ? (w0(j) + w(j)) / 2.0 : w0(j);
        in += wj * m;
        if (s == 'J') g += m;
      }
    }
    balance_vapour(i, implicit, step, add_source_vapour(i, s, {g, in}, terms));
    note(i, before);
  }
  return moved;
}

void vapour_visiting_order(Vec<std::int32_t> order, Vec<std::int32_t> pending) {
  const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
  // pending(k): the links still to feed node k before it is placed; -1 once
  // it is.
  for (std::int32_t k = 1; k <= nf; ++k) pending(k) = 0;
  for (std::int32_t l = 1; l <= nl; ++l) {
    if (gar_massflowlinkstatuses(l)[0] != 'A') continue;
    const double flow = gar_massflowlinkflowrates(l);
    const std::int64_t at = 2 * static_cast<std::int64_t>(l);
    if (flow > 0.0) ++pending(gar_massflowlinkcondnodepairs(at));
    if (flow < 0.0) ++pending(gar_massflowlinkcondnodepairs(at - 1));
  }
  // order(1 .. placed) are placed, order(next + 1 .. placed) still to be
  // visited for the nodes they feed.
  std::int32_t placed = 0, next = 0, lowest = 1;
  const auto place = [&](std::int32_t k) {
    order(++placed) = k;
    pending(k) = -1;
  };
  for (std::int32_t k = 1; k <= nf; ++k)
    if (pending(k) == 0) place(k);
  const FluidStoreView store;
  LoopGuard guard("WVMCON");
  while (next < nf) {
    if (next == placed) {
      // Only loops are left: enter one at its lowest node (every node below
      // `lowest` is placed, and stays so).
      while (pending(lowest) < 0) ++lowest;
      place(lowest);
    }
    const std::int32_t i = order(++next);
    for (const PcsEntry e : store.links(i)) {
      guard.tick();
      const std::int32_t l = e.conductor;
      if (gar_massflowlinkstatuses(l)[0] != 'A') continue;
      const double flow = gar_massflowlinkflowrates(l);
      const std::int64_t at = 2 * static_cast<std::int64_t>(l);
      const bool feeds = (gar_massflowlinkcondnodepairs(at - 1) == i && flow > 0.0) ||
                         (gar_massflowlinkcondnodepairs(at) == i && flow < 0.0);
      const std::int32_t j = e.neighbour;
      if (feeds && pending(j) > 0 && --pending(j) == 0) place(j);
    }
  }
}

namespace {

// Water below its triple point (0.01 degrees, 611.657 Pa) lies below the
// property tables: a wall colder than that holds frost, whose saturation
// pressure is that over ice (Murphy and Koop, Q. J. R. Meteorol. Soc. 131,
// 2005: ln p = 9.550426 - 5723.265 / T + 3.53068 ln T - 0.00728332 T, T in K,
// p in Pa; 611.7 Pa at 273.16 K, 12.84 Pa at 233.15 K), and whose latent heat
// adds the heat of fusion (333.55 kJ/kg at 0 degrees) to that of the vapour.
constexpr double kTriplePointKelvin = 273.16;
constexpr double kTriplePointPressure = 611.657;
constexpr double kHeatOfFusion = 333.55e3;

double ice_saturation_pressure(double t_kelvin) {
  return std::exp(9.550426 - 5723.265 / t_kelvin + 3.53068 * std::log(t_kelvin) - 0.00728332 * t_kelvin);
}

}  // namespace

CondensationMove CNDNSE(double d, const HumidTerms& terms) {
  const std::int32_t nt = FLAGS.NumThermalNodes, nf = FLAGS.NumFluidNodes;
  CondensationMove largest;
  double largest_move = 0.0;
  for (std::int32_t j = 1; j <= nt; ++j) terms.heat(j) = 0.0;
  const double pabs = GLOR.PABS, tabs = GLOR.TABS;
  const double relax = d * d;
  const FluidStoreView store;
  LoopGuard guard("CNDNSE");
  for (std::int32_t i = 1; i <= nf; ++i) {
    double sum = 0.0;
    if (humid_node(i)) {
      const std::int32_t node = fluid_node_index(i);
      const double p = gar_fluidnodepressures(i), t = gar_fluidnodetemps(i), x = gar_fluidnodespechumidities(i);
      const double pv = (p + pabs) * x / (x + kVapourRatio);  // absolute
      // The latent heat at the vapour pressure, on the table (at least the
      // triple point's pressure: below it the heat hardly changes).
      const double p_latent = std::fmax(pv, kTriplePointPressure) - pabs;
      for (const PcsEntry e : store.section(i, kSectionLinear)) {
        guard.tick();
        const std::int32_t j = e.neighbour;
        // The walls the sensible sums see: an active conductor to a thermal
        // node of status "D" or "B".
        if (j < 1 || j > nt || gar_linearcondacts(std::abs(e.conductor))[0] != 'A') continue;
        const char wall = gar_thermalnodestatuses(j)[0];
        if (wall != 'D' && wall != 'B') continue;
        const double t_wall = gar_thermalnodetemps(j);
        const bool frost = t_wall + tabs < kTriplePointKelvin;
        const double ps_wall =
            frost ? ice_saturation_pressure(t_wall + tabs) : XPRESS(t_wall, kFluidWater, node) + pabs;
        // Only a wall below the dew point takes vapour; a wall holds no
        // condensate to give back, so a dry wall never evaporates any.
        if (!(pv > ps_wall)) continue;
        const double cp = XCP(p, t, x, kFluidHumidAir, node);
        const double gl = gar_linearconds(std::abs(e.conductor));
        const double rate = gl / ((p + pabs) * cp) * (pv - ps_wall);
        double latent = XENTHS(p_latent, t, 1.0, kFluidWater, node) - XENTHS(p_latent, t, 0.0, kFluidWater, node);
        if (frost) latent += kHeatOfFusion;
        terms.heat(j) = terms.heat(j) + latent * rate;
        sum += rate;
      }
    }
    const double before = terms.rate(i);
    // Nothing to move (and no product of 0 with a relaxation that is no
    // finite number).
    if (before == 0.0 && sum == 0.0) continue;
    const double after = before * (1.0 - relax) + sum * relax;
    terms.rate(i) = after;
    const double move = std::fabs(after - before);
    if (!std::isnan(largest_move) && (move > largest_move || std::isnan(move))) {
      largest_move = move;
      largest = {i, before, sum, after};
    }
  }
  return largest;
}

namespace {

// What DAMPM above 1 does to a condensation rate, the cause that a failure
// of the humidity iteration names where it moved a rate past what its
// walls ask.
std::string overshoot_words(double d) {
  const bool square = std::isfinite(d * d);
  return "by DAMPM^2 = " + scientific(d * d) + " of its way (DAMPM = " + scientific(d) +
         (square ? "" : ", whose square is no finite number") +
         "): above 1 DAMPM moves a rate past the one its walls ask, from DAMPM^2 = 2 on farther each pass than it "
         "was short";
}

// A condensation rate that the relaxation by DAMPM^2 left no finite number
// ends the run, naming its node, the time and the relaxation that moved it.
[[noreturn]] void refuse_unbounded_condensation(const CondensationMove& c, double dampm) {
  std::string text(text_trimmed(gcc_getmodule().view()));
  text += ": Condensation rate not a finite number@Moved from " + scientific(c.before) + " kg/s towards the " +
          scientific(c.asked) + " kg/s its walls ask, to " + scientific(c.after) + " kg/s, " + overshoot_words(dampm);
  fluid_step_fatal(text, c.node, 1, "CNDNSE", text.size() + kLocationRoom);
}

// x and phi from the balance's fractions, then the condensation; its
// largest move.
CondensationMove humidity_from_fractions(const VapourStep& step, const HumidTerms& terms, double d) {
  HUMFSP(1, step.w);
  HUMRSP(0);
  return FLAGS.NumThermalNodes > 0 ? CNDNSE(d, terms) : CondensationMove{};
}

}  // namespace

HumidityOutcome HMDIPT(const VapourStep& step, const HumidTerms& terms) {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  HUMFSP(0, step.w0);
  for (std::int32_t k = 1; k <= nf; ++k) step.w(k) = step.w0(k);
  if (step.order.size() >= nf && step.pending.size() >= nf) vapour_visiting_order(step.order, step.pending);
  STSOLT("HUMID");
  HumidityOutcome out;
  double previous = 0.0;
  for (std::int32_t pass = 1;; ++pass) {
    model_blocks().V10001();
    refuse_dampm_set_in_step("HMDIPT", 2);
    out.last = WVMCON(true, step, terms);
    out.passes = pass;
    out.condensation = humidity_from_fractions(step, terms, GLOR.DAMPM);
    if (!std::isfinite(out.condensation.after)) refuse_unbounded_condensation(out.condensation, GLOR.DAMPM);
    double s = 0.0;
    for (std::int32_t k = 1; k <= nf; ++k) s += step.w(k);
    // A pass that moved no fraction has nothing left to settle (on the
    // first pass the sum has no pass before it to be compared with).
    if (SMINRL(s) || out.last.change == 0.0 || std::fabs((s - previous) / s) <= 1.0e-5) return out;
    if (pass >= GLOI.NLOOPT) {
      out.converged = false;
      return out;
    }
    previous = s;
  }
}

void refuse_short_humidity_iteration(std::string_view routine, std::int32_t number) {
  if (GLOI.NLOOPT >= 2) return;
  std::string text(routine);
  text +=
      ": Control constant NLOOPT must be at least 2 with humid air@The humidity iteration stops when a pass "
      "changes the summed vapour fractions by at most 1.0E-5 of the pass before: it needs two passes. NLOOPT = " +
      std::to_string(GLOI.NLOOPT) + " (NLOOP where NLOOPT is 0)";
  fatal_message(text_padded(text, 255), number, routine);
}

void shorten_unsettled_humidity_step(const HumidityOutcome& humidity, RepeatedSteps& repeats) {
  if (!(GLOR.DTIMEU > 1.0001 * GLOR.DTMIN)) {
    std::string text(text_trimmed(gcc_getmodule().view()));
    text += ": Humidity iteration not converged within NLOOPT passes at the smallest step DTMIN@";
    text += "Vapour mass fraction still changing by " + scientific(humidity.last.change) + " after " +
            std::to_string(humidity.passes) + " passes, step " + scientific(GLOR.DTIMEU) + " s";
    // A node whose condensation rate DAMPM above 1 moved past what its walls
    // ask: the cause, named with its node.
    const CondensationMove& c = humidity.condensation;
    if (GLOR.DAMPM > 1.0 && c.node != 0 && (c.after - c.asked) * (c.before - c.asked) < 0.0) {
      text += "@Condensation rate moved past the " + scientific(c.asked) + " kg/s its walls ask, from " +
              scientific(c.before) + " to " + scientific(c.after) + " kg/s, " + overshoot_words(GLOR.DAMPM);
      fluid_step_fatal(text, c.node, 1, "HMDIPT", text.size() + kLocationRoom);
    }
    // A change that is not a number may have named no node: the first.
    fluid_step_fatal(std::move(text), std::max<std::int32_t>(humidity.last.node, 1), 1, "HMDIPT");
  }
  const double failed = GLOR.DTIMEU;
  shorten_step(std::fmax(failed / 2.0, GLOR.DTMIN));
  note_repeated_step(repeats, failed, GLOR.DTIMEU);
}

void HMDNTF(const VapourStep& step, const HumidTerms& terms) {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  HUMFSP(0, step.w0);
  for (std::int32_t k = 1; k <= nf; ++k) step.w(k) = step.w0(k);
  STSOLT("HUMID");
  model_blocks().V10001();
  WVMCON(false, step, terms);
  humidity_from_fractions(step, terms, 1.0);
}

namespace {

// What a supersaturated node's walls (those CNDNSE counts) are to its air.
enum class Walls { kNone, kAboveDewPoint, kBelowDewPoint };

Walls walls_of(std::int32_t i) {
  const std::int32_t nt = FLAGS.NumThermalNodes, node = fluid_node_index(i);
  const double pabs = GLOR.PABS, tabs = GLOR.TABS;
  const double p = gar_fluidnodepressures(i), x = gar_fluidnodespechumidities(i);
  const double pv = (p + pabs) * x / (x + kVapourRatio);
  Walls found = Walls::kNone;
  const FluidStoreView store;
  for (const PcsEntry e : store.section(i, kSectionLinear)) {
    const std::int32_t j = e.neighbour;
    if (j < 1 || j > nt || gar_linearcondacts(std::abs(e.conductor))[0] != 'A') continue;
    const char wall = gar_thermalnodestatuses(j)[0];
    if (wall != 'D' && wall != 'B') continue;
    const double t_wall = gar_thermalnodetemps(j);
    const double ps_wall = t_wall + tabs < kTriplePointKelvin ? ice_saturation_pressure(t_wall + tabs)
                                                              : XPRESS(t_wall, kFluidWater, node) + pabs;
    if (pv > ps_wall) return Walls::kBelowDewPoint;
    found = Walls::kAboveDewPoint;
  }
  return found;
}

}  // namespace

void warn_supersaturated_air() {
  constexpr double kTolerance = 1.0e-5;
  const std::int32_t nf = FLAGS.NumFluidNodes;
  for (std::int32_t k = 1; k <= nf; ++k) {
    if (!humid_node(k) || !(gar_fluidnoderelhumidities(k) > 1.0 + kTolerance)) continue;
    if (seterx_skips(2, 2, "HUMRSP", fluid_node_index(k))) continue;
    switch (walls_of(k)) {
      case Walls::kNone:
        node_warning(
            "Humid air supersaturated@Relative humidity above 1: cooled below its dew point with no wall to "
            "condense on@",
            k, 2, "HUMRSP");
        break;
      case Walls::kAboveDewPoint:
        node_warning(
            "Humid air supersaturated@Relative humidity above 1: cooled below its dew point by other than "
            "its walls, which are above it and take no vapour@",
            k, 2, "HUMRSP");
        break;
      case Walls::kBelowDewPoint:
        node_warning(
            "Humid air supersaturated@Relative humidity above 1: cooled below its dew point faster than its "
            "walls condense the vapour; fog their finite transfer leaves in the air@",
            k, 2, "HUMRSP");
        break;
    }
  }
}

void humid_qualities_from_ratios() {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  for (std::int32_t k = 1; k <= nf; ++k)
    if (humid_node(k)) gar_fluidnodevapourqualities(k) = gar_fluidnodespechumidities(k);
}

}  // namespace tna
