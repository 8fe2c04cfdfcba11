#include "fluid/two_phase_energy.hpp"

#include <cmath>

#include "fluid/fluid_node_rules.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "store/pcs_fluid_view.hpp"
#include "thermal/node_services.hpp"

namespace tna {

namespace {

constexpr std::size_t kLinkTypeTextLength = 100;
constexpr double kUnlimited = 1.0e20;  // what a node that keeps its state can supply

std::int32_t first_node(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l) - 1); }
std::int32_t second_node(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l)); }
bool keeps_state(char status) { return status == 'K' || status == 'R'; }

// The end of link l at node i: 1 when i is its first node, else 2.
std::int32_t end_at(std::int32_t l, std::int32_t i) { return first_node(l) == i ? 1 : 2; }

// Whether link l's flow leaves node i (a zero flow leaves its first node).
bool leaves(std::int32_t l, std::int32_t i) {
  const double m = gar_massflowlinkflowrates(l);
  return (m >= 0.0 && first_node(l) == i) || (m < 0.0 && second_node(l) == i);
}

bool separated(std::int32_t end, std::int32_t l) { return gar_massflowlinkphasesepflags(end, l) != 0; }

void check_link_type(std::int32_t l) {
  const std::int32_t type = gar_massflowlinktypes(l);
  if (type != kMomentumLink && type != kEvaporativeLink)
    fatal_message(
        text_padded("Unrecognised mass flow link type@Allowed types: momentum, evaporative.", kLinkTypeTextLength), 1,
        "FCNGTK");
}

// The link takes node i's own state.
void carry_node_state(std::int32_t l, std::int32_t i) {
  gar_massflowlinkenthalpies(l) = gar_fluidnodespecenthalpies(i);
  gar_massflowlinkvapquals(l) = gar_fluidnodevapourqualities(i);
}

// The heat the conductors of fluid node i bring it at the current temperatures.
double conductor_heat(const FluidEntryCopy& copy, std::int32_t i) {
  const double stefan = GLOR.STEFAN, tabs = GLOR.TABS;
  const double ti = gar_fluidnodetemps(i);
  const double ti4 = absolute_powers(ti + tabs).fourth;
  const double* temps = gar_thermalnodetemps.data();
  const double* tf = gar_fluidnodetemps.data();
  const std::int32_t* nb = copy.neighbour();
  const double* g = copy.value();
  double q = 0.0;
  for (std::int64_t e = copy.begin(i, FluidEntryCopy::kLinear); e < copy.end(i, FluidEntryCopy::kLinear); ++e)
    q += g[e] * (copy.temperature(nb[e], temps, tf) - ti);
  for (std::int64_t e = copy.begin(i, FluidEntryCopy::kRadiative); e < copy.end(i, FluidEntryCopy::kRadiative); ++e)
    q += g[e] * stefan * (absolute_powers(copy.temperature(nb[e], temps, tf) + tabs).fourth - ti4);
  const std::int32_t* number = copy.conductor();
  for (std::int64_t e = copy.begin(i, FluidEntryCopy::kFluidic); e < copy.end(i, FluidEntryCopy::kFluidic); ++e)
    q += gar_fluidicconds(number[e]) * (copy.temperature(nb[e], temps, tf) - ti);
  return q;
}

}  // namespace

PhaseSupply PHSCHT(std::int32_t i, double hl, double hv, double rho, double dt) {
  PhaseSupply s;
  const double src = gar_fluidnodemassflowsources(i);
  double w_in = 0.0, e_in = 0.0;
  if (src > 0.0) {
    w_in = src;
    e_in = src * gar_fluidnodemasssourcespecenthalpies(i);
  }
  const FluidStoreView store;
  LoopGuard guard("PHSCHK");
  for (const PcsEntry e : store.links(i)) {
    guard.tick();
    const std::int32_t l = e.conductor;
    if (gar_massflowlinkstatuses(l)[0] != 'A') continue;
    const double w = std::fabs(gar_massflowlinkflowrates(l));
    const std::int32_t type = gar_massflowlinktypes(l);
    if (!leaves(l, i)) {
      w_in += w;
      e_in += w * (type == kMomentumLink ? gar_massflowlinkenthalpies(l) : hv);
    } else if (type == kMomentumLink) {
      const std::int32_t end = end_at(l, i);
      if (separated(end, l)) {
        const double q = gar_massflowlinkphasesepvapquals(end, l);
        s.liquid_required += (1.0 - q) * w * dt;
        s.vapour_required += q * w * dt;
        s.separated = true;
      }
    }
  }
  const double h = gar_fluidnodespecenthalpies(i);
  if (keeps_state(gar_fluidnodestatuses(i)[0])) {
    s.liquid_available = s.vapour_available = kUnlimited;
    s.liquid_sufficient = s.vapour_sufficient = true;
    if (h < hl || h > hv) s.separated = false;
    return s;
  }
  const double mass = gar_fluidnodevolumes(i) * rho;
  const double v = w_in * dt + mass;
  const double hm = std::fabs(w_in) < kFluidZero ? h : (e_in * dt + mass * h) / v;
  double xm = (hm - hl) / (hv - hl);
  if (!(xm <= 1.0)) xm = 1.0;  // a quality that is not a number counts as vapour
  if (xm < 0.0) xm = 0.0;
  s.liquid_available = (1.0 - xm) * v;
  s.vapour_available = xm * v;
  if (hl <= hm && hm <= hv) {
    s.liquid_sufficient = s.liquid_available - s.liquid_required >= -1.0e-6 * s.liquid_available;
    s.vapour_sufficient = s.vapour_available - s.vapour_required >= -1.0e-6 * s.vapour_available;
  } else {
    s.separated = false;
    s.liquid_sufficient = s.vapour_sufficient = true;
  }
  return s;
}

double MHXSET(std::int32_t l, double q, const PhaseSupply& supply, double hl, double hv) {
  double x = q;
  if (!supply.liquid_sufficient) {
    x = 1.0 - supply.liquid_available * (1.0 - q) / supply.liquid_required;
  } else if (!supply.vapour_sufficient) {
    x = q * supply.vapour_available / supply.vapour_required;
  }
  const double h = hl + x * (hv - hl);
  gar_massflowlinkvapquals(l) = x;
  gar_massflowlinkenthalpies(l) = h;
  return h;
}

void FCNGTK(const TwoPhaseProfile& profile, const TwoPhaseNodes& nodes, const TwoPhaseLinks& links,
            const FluidEntryCopy& conductors) {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  const double dt = GLOR.DTIMEU, gravz = GLOR.GRAVZ;
  const FluidStoreView store;
  for (std::int32_t i = 1; i <= nf; ++i) {
    const std::int32_t r = profile.row_of(i);
    const std::int32_t type = fluid_type_of(i), node = fluid_node_index(i);
    const double p = gar_fluidnodepressures(i), t = gar_fluidnodetemps(i);
    const double hl = XENTHS(p, t, 0.0, type, node), hv = XENTHS(p, t, 1.0, type, node);
    const double rho = nodes.rho(i);
    const PhaseSupply supply = PHSCHT(i, hl, hv, rho, dt);
    const double h = gar_fluidnodespecenthalpies(i);
    const char status = gar_fluidnodestatuses(i)[0];

    // Off-takes: a separated end draws at its supply quality, any other the node's state.
    auto outflow_enthalpy = [&](std::int32_t l) {
      const std::int32_t end = end_at(l, i);
      if (supply.separated && separated(end, l))
        return MHXSET(l, gar_massflowlinkphasesepvapquals(end, l), supply, hl, hv);
      carry_node_state(l, i);
      return h;
    };

    if (keeps_state(status)) {
      profile.diagonal(r) = 1.0;
      nodes.rhs(r) = h;
      LoopGuard guard("FCNGTK");
      for (const PcsEntry e : store.links(i)) {
        guard.tick();
        if (gar_massflowlinkstatuses(e.conductor)[0] == 'A' && leaves(e.conductor, i)) outflow_enthalpy(e.conductor);
      }
      continue;
    }

    const double c = status == 'H' ? 0.0 : gar_fluidnodevolumes(i) / dt;
    const double area = gar_fluidnodeflowareas(i);
    double diag = c * rho;
    double rhs = (p - nodes.p0(i)) * c + c * rho * nodes.h0(i) + gar_fluidnodeheatsources(i);
    const double src = gar_fluidnodemassflowsources(i);
    const double v_src = src / (rho * area);
    if (src > 0.0) {
      rhs += src * gar_fluidnodemasssourcespecenthalpies(i) + src * v_src * v_src / 2.0;
    } else if (src < 0.0) {
      diag += -src;
      rhs -= -src * v_src * v_src / 2.0;
    }
    double net_out = -src;
    double k1 = std::fabs(src) / 2.0, k0 = 0.0;

    const double len_i = gar_fluidnodelengths(i), z_here = gar_fluidnodecoordsz(i);
    const bool length_follows = gar_fluidnodevolumecontrolflags(i)[0] == 'L';
    LoopGuard guard("FCNGTK");
    for (const PcsEntry e : store.links(i)) {
      guard.tick();
      const std::int32_t l = e.conductor;
      if (gar_massflowlinkstatuses(l)[0] != 'A') continue;
      check_link_type(l);
      const std::int32_t n = e.neighbour;
      const double m = gar_massflowlinkflowrates(l);
      const double w = std::fabs(m);
      k1 += w / 2.0;
      k0 += std::fabs(links.m0(l)) / 2.0;
      const std::int32_t a1 = first_node(l), a2 = second_node(l);
      const double len_n = gar_fluidnodelengths(n);
      const double l1 = gar_fluidnodelengths(a1), l2 = gar_fluidnodelengths(a2);
      const double z1 = gar_fluidnodecoordsz(a1), z2 = gar_fluidnodecoordsz(a2);
      const bool lengths = std::fabs(len_i) >= kFluidZero || std::fabs(len_n) >= kFluidZero;
      const double zi = lengths ? z1 + (z2 - z1) * l1 / (l1 + l2) : z1;
      double a = 0.0;
      if (length_follows) {
        const double rho_m = lengths ? (nodes.rho(n) * len_i + rho * len_n) / (len_n + len_i) : rho;
        a = rho_m * nodes.vr(i) / 2.0;
      }
      const bool momentum = gar_massflowlinktypes(l) == kMomentumLink;
      if (leaves(l, i)) {
        net_out += w + a;
        const std::int32_t end = end_at(l, i);
        if (supply.separated && separated(end, l)) {
          rhs -= outflow_enthalpy(l) * (a + w);
        } else {
          diag += a + w;
          carry_node_state(l, i);
        }
        if (momentum) {
          const double v = w / (rho * area);
          rhs -= w * ((zi - z_here) * gravz + v * v / 2.0);
        }
      } else {
        const double g = w - a;
        net_out -= g;
        if (momentum) {
          const double v = w / (nodes.rho(n) * gar_fluidnodeflowareas(n));
          rhs += w * ((zi - gar_fluidnodecoordsz(n)) * gravz + v * v / 2.0);
          const std::int32_t end_n = end_at(l, n);
          if (separated(end_n, l) &&
              std::fabs(gar_massflowlinkvapquals(l) - gar_fluidnodevapourqualities(n)) >= kFluidZero) {
            rhs += g * gar_massflowlinkenthalpies(l);
          } else if (keeps_state(gar_fluidnodestatuses(n)[0])) {
            rhs += g * gar_fluidnodespecenthalpies(n);
          } else {
            profile.at(r, profile.row_of(n)) -= g;
          }
        } else {
          rhs += g * hv;
        }
      }
    }

    rhs += conductor_heat(conductors, i);

    k0 += std::fabs(nodes.s0(i)) / 2.0;
    const double a0 = nodes.a0(i);
    rhs -= (k1 * k1 / (rho * area * area) - k0 * k0 / (a0 * a0 * nodes.rho0(i))) * c / 2.0;

    diag -= net_out;
    if (std::fabs(diag) < kFluidZero) {
      diag = 1.0;
      rhs = h;
    }
    profile.diagonal(r) += diag;
    nodes.rhs(r) = rhs;
  }
}

void FGFIIN(const TwoPhaseNodes& nodes) {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  const double pabs = GLOR.PABS, tabs = GLOR.TABS;
  for (std::int32_t k = 1; k <= nf; ++k) {
    XDRHO(gar_fluidnodespecenthalpies(k), fluid_type_of(k), fluid_node_index(k), pabs, gar_fluidnodepressures(k),
          gar_fluidnodevapourqualities(k), tabs, gar_fluidnodetemps(k), nodes.drho_dh(k), nodes.drho_dp(k),
          nodes.rho(k));
  }
}

void MHXINI() {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  const FluidStoreView store;
  for (std::int32_t i = 1; i <= nf; ++i) {
    LoopGuard guard("MHXINI");
    for (const PcsEntry e : store.links(i)) {
      guard.tick();
      const std::int32_t l = e.conductor;
      if (!leaves(l, i)) continue;
      const std::int32_t end = end_at(l, i);
      if (separated(end, l) && gar_massflowlinktypes(l) == kMomentumLink) {
        const std::int32_t type = fluid_type_of(i), node = fluid_node_index(i);
        const double p = gar_fluidnodepressures(i);
        const double ts = XTEMPS(p, type, node);
        const double hf = XENTHS(p, ts, 0.0, type, node), hg = XENTHS(p, ts, 1.0, type, node);
        const double q = gar_massflowlinkphasesepvapquals(end, l);
        gar_massflowlinkvapquals(l) = q;
        gar_massflowlinkenthalpies(l) = q * hg + hf * (1.0 - q);
      } else {
        carry_node_state(l, i);
      }
    }
  }
}

}  // namespace tna
