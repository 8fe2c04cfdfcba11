/*
 * Solves the thermal side of the two-phase step and bounds the fluid step by transit time.
 * TwoPhaseConductors keeps the mask-folded conductor copies and the cube and fourth power of every
 * thermal temperature. The powers must be renewed whenever a temperature moves, because SNGSUM
 * reads a thermal neighbour's fourth power from that array and not from its temperature. TSTAB2
 * predicts the temperatures and leaves each capacitive node's net flow in thermal.d0. FWBKT3 then
 * sweeps FBTCL3 corrections, each weighing that flow half against the flow at the new temperature.
 */
#include "fluid/two_phase_thermal.hpp"

#include <cmath>
#include <cstring>

#include "fluid/fluid_node_rules.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/array_utils.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "thermal/method_sums.hpp"
#include "thermal/node_services.hpp"

namespace tna {

namespace {

[[noreturn]] void negative_fourth_power(std::int32_t node, std::string_view routine) {
  node_fatal_message("FGENFI: Negative fourth power in the radiative balance of@", node, 2, routine);
}

// Fourth root of a radiative balance; a negative argument ends the run.
double fourth_root(double arg, std::int32_t node, std::string_view routine) {
  if (arg < 0.0) negative_fourth_power(node, routine);
  return std::sqrt(std::sqrt(arg));
}

}  // namespace

// ---- conductors ----

void TwoPhaseConductors::build() {
  const std::int32_t nt = FLAGS.NumThermalNodes;
  const std::size_t words = 2 * static_cast<std::size_t>(nt) + static_cast<std::size_t>(FLAGS.NumFluidicConds) +
                            static_cast<std::size_t>(FLAGS.NumLinearConds) +
                            static_cast<std::size_t>(FLAGS.NumRadiativeConds);
  // Every mask word starts at -1, so the comparison in refresh folds the copies unless SLOGST2
  // writes -1 into every word.
  masks_.assign(words, -1);
  fresh_.assign(words, 0);
  t3_.assign(static_cast<std::size_t>(nt), 0.0);
  t4_.assign(static_cast<std::size_t>(nt), 0.0);
  thermal_.build();
  fluid_.build();
  refresh();
}

void TwoPhaseConductors::refresh() {
  std::int32_t* p = fresh_.data();
  auto take = [&p](std::int64_t n) {
    const Vec<std::int32_t> v(p, n);
    p += n;
    return v;
  };
  // The five slices must keep this order (node "D", fluidic, linear, radiative, node "D" or "B"),
  // which fold reads back with the same offsets.
  const Vec<std::int32_t> d = take(FLAGS.NumThermalNodes), gf = take(FLAGS.NumFluidicConds),
                          gl = take(FLAGS.NumLinearConds), gr = take(FLAGS.NumRadiativeConds),
                          db = take(FLAGS.NumThermalNodes);
  SLOGST2(d, gf, gl, gr, db);
  // The copies are folded again only when some mask word changed, so a sweep with unchanged
  // letters keeps its folded copies.
  if (masks_.empty() || std::memcmp(masks_.data(), fresh_.data(), sizeof(std::int32_t) * masks_.size()) != 0) {
    masks_ = fresh_;
    fold();
  }
  status_changed = 0;  // the masks follow the statuses as they are now
  thermal_.refresh_values();
  fluid_.refresh_values();
}

void TwoPhaseConductors::fold() {
  std::int32_t* p = masks_.data();
  auto take = [&p](std::int64_t n) {
    const Vec<std::int32_t> v(p, n);
    p += n;
    return v;
  };
  // The first slice, the node "D" mask, is passed over; the copies are folded with the other four,
  // which they take in the order linear, radiative, fluidic.
  take(FLAGS.NumThermalNodes);
  const Vec<std::int32_t> gf = take(FLAGS.NumFluidicConds), gl = take(FLAGS.NumLinearConds),
                          gr = take(FLAGS.NumRadiativeConds), db = take(FLAGS.NumThermalNodes);
  thermal_.fold(gl, gr, gf, db);
  fluid_.fold(gl, gr, gf, db);
}

void TwoPhaseConductors::renew_powers(std::int32_t i) {
  const double tabs = GLOR.TABS;
  // i = 0 renews nodes 1 to NumThermalNodes; t3_ and t4_ are indexed from zero, so node k lands at
  // k - 1.
  const std::int32_t first = i == 0 ? 1 : i, last = i == 0 ? FLAGS.NumThermalNodes : i;
  for (std::int32_t k = first; k <= last; ++k) {
    const Powers pw = absolute_powers(gar_thermalnodetemps(k) + tabs);
    t3_[static_cast<std::size_t>(k - 1)] = pw.cube;
    t4_[static_cast<std::size_t>(k - 1)] = pw.fourth;
  }
}

// ---- sums ----

ThermalNodeSums SNGSUM(const EntryCopy& copy, std::int32_t n, Vec<double> t, Vec<double> t4, Vec<double> tf,
                       double stefan, double tabs) {
  const std::int32_t nt = FLAGS.NumThermalNodes;
  const std::int32_t* nb = copy.neighbour();
  const double* g = copy.value();
  ThermalNodeSums s;
  auto add = [&](std::int32_t j0, double value) {
    // Neighbour indices are zero-based, with thermal nodes first and then fluid nodes: with 10
    // thermal nodes, j0 = 12 is fluid node 3.
    if (j0 < nt) {
      s.gt += value;
      s.ht += value * (t(j0 + 1) + tabs);
    } else {
      s.gf += value;
      s.hf += value * (tf(j0 - nt + 1) + tabs);
    }
  };
  for (std::int64_t e = copy.begin(n, EntryCopy::kLinear); e < copy.end(n, EntryCopy::kLinear); ++e) add(nb[e], g[e]);
  for (std::int64_t e = copy.begin(n, EntryCopy::kRadiative); e < copy.end(n, EntryCopy::kRadiative); ++e) {
    const std::int32_t j0 = nb[e];
    s.rr += g[e];
    s.hr += g[e] * (j0 < nt ? t4(j0 + 1) : absolute_powers(tf(j0 - nt + 1) + tabs).fourth);
  }
  // STEFAN is applied once to both radiative sums, after all entries are added.
  s.rr *= stefan;
  s.hr *= stefan;
  // A fluidic conductor is summed at its current value in gar_fluidicconds, looked up by its
  // number, and not at the copy's value.
  const std::int32_t* number = copy.conductor();
  for (std::int64_t e = copy.begin(n, EntryCopy::kFluidic); e < copy.end(n, EntryCopy::kFluidic); ++e)
    add(nb[e], gar_fluidicconds(number[e]));
  return s;
}

// ---- predictor ----

void TSTAB2(TwoPhaseConductors& conductors, const TwoPhaseThermal& thermal, Vec<double> tf0) {
  const std::int32_t nt = FLAGS.NumThermalNodes;
  const double stefan = GLOR.STEFAN, tabs = GLOR.TABS, dt = GLOR.DTIMEU;
  const Vec<double> temps = gar_thermalnodetemps.vec();
  const Vec<double> t3 = conductors.t3(), t4 = conductors.t4();
  // CSGMIN restarts from the largest real, so only the nodes of this step set it.
  GLOR.CSGMIN = SRLMAX();
  auto solved = [](std::int32_t i) { return gar_thermalnodestatuses(i)[0] == 'D'; };
  for (std::int32_t i = 1; i <= nt; ++i) {
    const double c = gar_thermalnodecapacitances(i);
    if (!solved(i) || SMINRL(c)) continue;
    const ThermalNodeSums s = SNGSUM(conductors.thermal(), i, thermal.t0, t4, tf0, stefan, tabs);
    // The net flow into the node, with radiation counted as sigma GR (Tj^4 - Ti^4), all at the
    // last accepted temperatures and the powers in the array.
    const double q = s.ht + s.hf + s.hr - (tabs + thermal.t0(i)) * (s.gt + s.gf) - t4(i) * s.rr;
    thermal.d0(i) = q;
    temps(i) = thermal.t0(i) + (q + node_heat_source(i)) * dt / c;
    // The node's linearised conductance; c / g is its time constant, and the smallest one goes to
    // CSGMIN.
    const double g = s.gt + s.gf + 4.0 * s.rr * t3(i);
    if (!SMINRL(g) && c / g < GLOR.CSGMIN) {
      GLOR.CSGMIN = c / g;
      GLOI.NCSGMN = i;
    }
  }
  // Powers are renewed only after every capacitive node is predicted, so each prediction above
  // read its neighbours' old powers.
  for (std::int32_t i = 1; i <= nt; ++i)
    if (solved(i) && !SMINRL(gar_thermalnodecapacitances(i))) conductors.renew_powers(i);
  // Arithmetic nodes are then put in balance one at a time, each seeing the predicted temperatures
  // and the powers renewed so far.
  for (std::int32_t i = 1; i <= nt; ++i) {
    if (!solved(i) || !SMINRL(gar_thermalnodecapacitances(i))) continue;
    const ThermalNodeSums s = SNGSUM(conductors.thermal(), i, temps, t4, tf0, stefan, tabs);
    const double u = node_heat_source(i);
    const double g = s.gt + s.gf, sg = s.ht + s.hf;
    // With no conductance at all, a nonzero source sends the temperature up by kInfiniteRate.
    if (SMINRL(g) && SMINRL(s.rr)) {
      if (std::fabs(u) > kFluidZero) temps(i) = temps(i) + kInfiniteRate;
    } else if (SMINRL(g)) {
      temps(i) = fourth_root((u + s.hr) / s.rr, i, "TSTAB2") - tabs;
    } else if (SMINRL(s.rr)) {
      temps(i) = (u + sg) / g - tabs;
    } else {
      const double a = temps(i) + tabs;
      thermal.d0(i) = sg + s.hr - a * g - t4(i) * s.rr;
      // One Newton step on T^4 about a: the residual over the derivative 4 rr a^3 + g.
      temps(i) = temps(i) + (s.hr + sg + u - a * (g + s.rr * t3(i))) / (4.0 * s.rr * t3(i) + g);
    }
    conductors.renew_powers(i);
  }
}

// ---- sweeps ----

double FBTCL3(std::int32_t i, const ThermalNodeSums& s, const TwoPhaseThermal& thermal, double t,
              std::int32_t coupling) {
  const double tabs = GLOR.TABS;
  const double ta = t + tabs;
  const double q = node_heat_source(i);
  // k is rr ta^3, so k ta is the radiative loss rr ta^4 and 4k its derivative.
  const double k = s.rr * ta * ta * ta;
  double o = 0.0;
  // o estimates how fast the fluid heat flow falls with T, from the change of Gf and Hf since the
  // previous sweep over the change of T. A negative or NaN o is taken as zero.
  if (coupling != 0 && std::fabs(t - thermal.tp(i)) >= kFluidZero) {
    o = ((s.gf - thermal.gf(i)) * ta - (s.hf - thermal.hf(i))) / (t - thermal.tp(i));
    if (!(o >= 0.0)) o = 0.0;
  }
  const double c = gar_thermalnodecapacitances(i);
  if (SMINRL(c)) {
    const double p = s.gf + s.gt;
    if (p >= kFluidZero) {
      const double e = q + s.ht + s.hf;
      if (s.rr < kFluidZero) return (e - ta * p) / (o + p);
      return (e + s.hr - ta * (p + k)) / (o + p + 4.0 * k);
    }
    if (s.rr < kFluidZero) return std::fabs(q) > kFluidZero ? kInfiniteRate : 0.0;
    // This returns a correction, the balance temperature minus ta, not an absolute temperature.
    return fourth_root((s.hr + q) / s.rr, i, "Fbtcl3") - ta;
  }
  // A Crank-Nicolson Newton correction: the storage w (ta - T0) equals half the new net flow plus
  // half of d0, and the denominator is its derivative w + (G + o)/2 + 2k.
  const double w = c / GLOR.DTIMEU;
  return (q + (s.ht + s.hf + s.hr + thermal.d0(i)) / 2.0 + w * (thermal.t0(i) + tabs) -
          ta * ((s.gf + s.gt + k) / 2.0 + w)) /
         (2.0 * k + w + (s.gf + s.gt + o) / 2.0);
}

ThermalSweeps FWBKT3(TwoPhaseConductors& conductors, const TwoPhaseThermal& thermal, std::int32_t coupling) {
  const std::int32_t nt = FLAGS.NumThermalNodes;
  const double stefan = GLOR.STEFAN, tabs = GLOR.TABS, dampt = GLOR.DAMPT;
  const Vec<double> temps = gar_thermalnodetemps.vec(), tf = gar_fluidnodetemps.vec();
  ThermalSweeps result;
  STSOLT("THERMAL");
  LoopGuard guard("FWBKT3");
  for (;;) {
    guard.tick();
    ++result.sweeps;
    double worst = 0.0;
    std::int32_t worst_node = 0;
    // Only the first sweep takes the caller's coupling flag; later sweeps always include o.
    const std::int32_t flag = result.sweeps == 1 ? coupling : 1;
    model_blocks().V10001();
    // The variables block may change statuses and values, so masks and copies are refreshed before
    // each sweep.
    conductors.refresh();
    for (std::int32_t i = 1; i <= nt; ++i) {
      if (gar_thermalnodestatuses(i)[0] == 'D') {
        const double t_old = temps(i);
        const ThermalNodeSums s = SNGSUM(conductors.thermal(), i, temps, conductors.t4(), tf, stefan, tabs);
        const double dt = FBTCL3(i, s, thermal, t_old, flag);
        // The worst correction is judged before DAMPT, so damping does not hasten convergence.
        if (std::fabs(dt) > worst) {
          worst = std::fabs(dt);
          worst_node = i;
        }
        const double t = t_old + dampt * dt;
        if (temperature_out_of_range(t)) node_fatal_message("FGENFI: Temperature > 1.0D10 detected@", i, 1, "Fbtcl3");
        temps(i) = t;
        thermal.gf(i) = s.gf;
        thermal.hf(i) = s.hf;
        thermal.tp(i) = t_old;
      }
      // Powers are renewed for every node, including those not of status "D", whose temperatures
      // the variables block may have set.
      conductors.renew_powers(i);
    }
    GLOR.RELXCC = worst;
    GLOI.NRLXCC = worst_node;
    result.converged = worst <= GLOR.RELXCA ? 1 : 0;
    if (result.converged != 0 || result.sweeps >= GLOI.NLOOPT) break;
  }
  STSOLT(" ");
  return result;
}

// ---- fluid time limit ----

double SFICOU() {
  const std::int32_t nl = FLAGS.NumMassFlowLinks;
  double dtcour = SRLMAX();
  auto density = [](std::int32_t k) {
    return XRHO(gar_fluidnodepressures(k), gar_fluidnodetemps(k), gar_fluidnodevapourqualities(k), fluid_type_of(k),
                fluid_node_index(k));
  };
  for (std::int32_t l = 1; l <= nl; ++l) {
    const double m = gar_massflowlinkflowrates(l);
    // Written as !(>=) so that a NaN flow is skipped as well as a small one.
    if (!(std::fabs(m) >= kFluidZero)) continue;
    const std::int32_t a = gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l) - 1);
    const std::int32_t b = gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l));
    // The mass of the mean control volume over the flow: length 1 m, density 1000 kg/m3, area 0.01
    // m2 and 2 kg/s give 5 s.
    const double t = (gar_fluidnodelengths(a) + gar_fluidnodelengths(b)) / 2.0 * ((density(a) + density(b)) / 2.0) *
                     ((gar_fluidnodeflowareas(a) + gar_fluidnodeflowareas(b)) / 2.0) / std::fabs(m);
    if (t < dtcour) dtcour = t;
  }
  return dtcour;
}

}  // namespace tna
