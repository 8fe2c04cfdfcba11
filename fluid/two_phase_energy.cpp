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

// What fluid node i's energy row reads of its own state: its pressure and
// temperature, its saturated liquid and vapour enthalpies at them, its
// density, what it can supply of each phase over the step (PHSCHT), its
// enthalpy and status.
struct EnergyNode {
  std::int32_t i = 0;
  double p = 0.0, t = 0.0, hl = 0.0, hv = 0.0, rho = 0.0;
  PhaseSupply supply;
  double h = 0.0;
  char status = ' ';

  // Off-takes: a separated end draws at its supply quality, any other the node's state.
  double outflow_enthalpy(std::int32_t l) const {
    const std::int32_t end = end_at(l, i);
    if (supply.separated && separated(end, l))
      return MHXSET(l, gar_massflowlinkphasesepvapquals(end, l), supply, hl, hv);
    carry_node_state(l, i);
    return h;
  }
};

EnergyNode energy_node(std::int32_t i, const TwoPhaseNodes& nodes, double dt) {
  EnergyNode n;
  n.i = i;
  const std::int32_t type = fluid_type_of(i), node = fluid_node_index(i);
  n.p = gar_fluidnodepressures(i);
  n.t = gar_fluidnodetemps(i);
  n.hl = XENTHS(n.p, n.t, 0.0, type, node);
  n.hv = XENTHS(n.p, n.t, 1.0, type, node);
  n.rho = nodes.rho(i);
  n.supply = PHSCHT(i, n.hl, n.hv, n.rho, dt);
  n.h = gar_fluidnodespecenthalpies(i);
  n.status = gar_fluidnodestatuses(i)[0];
  return n;
}

// A node that keeps its state: its row holds its enthalpy, and its
// off-takes draw as any other's.
void keep_node_enthalpy(const EnergyNode& n, std::int32_t r, const TwoPhaseProfile& profile, const TwoPhaseNodes& nodes,
                        const FluidStoreView& store) {
  profile.diagonal(r) = 1.0;
  nodes.rhs(r) = n.h;
  LoopGuard guard("FCNGTK");
  for (const PcsEntry e : store.links(n.i)) {
    guard.tick();
    if (gar_massflowlinkstatuses(e.conductor)[0] == 'A' && leaves(e.conductor, n.i)) n.outflow_enthalpy(e.conductor);
  }
}

// The sums of a node's energy row as its terms come in: the diagonal and
// the right-hand side, the net outflow, and half the flows through the node
// now (k1) and at the step's start (k0) for its kinetic energy; the storage
// factor (the volume over the step, 0 for an "H" node) and the flow area
// the terms read.
struct EnergyRow {
  double c = 0.0, area = 0.0;
  double diag = 0.0, rhs = 0.0;
  double net_out = 0.0;
  double k1 = 0.0, k0 = 0.0;
};

// The storage over the step, the heat source and the mass source: a
// source's inflow brings its enthalpy and its kinetic energy, an outflow
// leaves at the node's state.
EnergyRow storage_and_source(const EnergyNode& n, const TwoPhaseNodes& nodes, double dt) {
  const std::int32_t i = n.i;
  const double rho = n.rho;
  EnergyRow row;
  row.c = n.status == 'H' ? 0.0 : gar_fluidnodevolumes(i) / dt;
  row.area = gar_fluidnodeflowareas(i);
  const double c = row.c;
  row.diag = c * rho;
  row.rhs = (n.p - nodes.p0(i)) * c + c * rho * nodes.h0(i) + gar_fluidnodeheatsources(i);
  const double src = gar_fluidnodemassflowsources(i);
  const double v_src = src / (rho * row.area);
  if (src > 0.0) {
    row.rhs += src * gar_fluidnodemasssourcespecenthalpies(i) + src * v_src * v_src / 2.0;
  } else if (src < 0.0) {
    row.diag += -src;
    row.rhs -= -src * v_src * v_src / 2.0;
  }
  row.net_out = -src;
  row.k1 = std::fabs(src) / 2.0;
  row.k0 = 0.0;
  return row;
}

// An active link's flow w out of the node, and with it the flow a of the
// node's length change: it carries the node's enthalpy (a separated end
// the enthalpy of its supply quality) and, for a momentum link, its
// potential and kinetic energy from the node to the link's middle at
// height zi.
EnergyRow add_outflow(EnergyRow row, const EnergyNode& n, std::int32_t l, double w, double a, double zi, double gravz) {
  const std::int32_t i = n.i;
  row.net_out += w + a;
  const std::int32_t end = end_at(l, i);
  if (n.supply.separated && separated(end, l)) {
    row.rhs -= n.outflow_enthalpy(l) * (a + w);
  } else {
    row.diag += a + w;
    carry_node_state(l, i);
  }
  if (gar_massflowlinktypes(l) == kMomentumLink) {
    const double v = w / (n.rho * row.area);
    row.rhs -= w * ((zi - gar_fluidnodecoordsz(i)) * gravz + v * v / 2.0);
  }
  return row;
}

// An active link's flow w into the node from neighbour k, less the flow a
// of the node's length change: a momentum link brings its potential and
// kinetic energy from k and the link's enthalpy where k's end is separated
// at another quality, k's own where k keeps its state, else a term of k's
// column; an evaporative link brings vapour enthalpy.
EnergyRow add_inflow(EnergyRow row, const EnergyNode& n, std::int32_t l, std::int32_t k, double w, double a, double zi,
                     std::int32_t r, const TwoPhaseProfile& profile, const TwoPhaseNodes& nodes, double gravz) {
  const double g = w - a;
  row.net_out -= g;
  if (gar_massflowlinktypes(l) == kMomentumLink) {
    const double v = w / (nodes.rho(k) * gar_fluidnodeflowareas(k));
    row.rhs += w * ((zi - gar_fluidnodecoordsz(k)) * gravz + v * v / 2.0);
    const std::int32_t end_n = end_at(l, k);
    if (separated(end_n, l) && std::fabs(gar_massflowlinkvapquals(l) - gar_fluidnodevapourqualities(k)) >= kFluidZero) {
      row.rhs += g * gar_massflowlinkenthalpies(l);
    } else if (keeps_state(gar_fluidnodestatuses(k)[0])) {
      row.rhs += g * gar_fluidnodespecenthalpies(k);
    } else {
      profile.at(r, profile.row_of(k)) -= g;
    }
  } else {
    row.rhs += g * n.hv;
  }
  return row;
}

// The terms of the node's active links: each link's flow, its middle's
// height zi (between its nodes' heights by their lengths) and, for an "L"
// node, the flow a of its length change at the link's mean density.
EnergyRow add_link_terms(EnergyRow row, const EnergyNode& n, std::int32_t r, const TwoPhaseProfile& profile,
                         const TwoPhaseNodes& nodes, const TwoPhaseLinks& links, const FluidStoreView& store,
                         double gravz) {
  const std::int32_t i = n.i;
  const double rho = n.rho;
  const double len_i = gar_fluidnodelengths(i);
  const bool length_follows = gar_fluidnodevolumecontrolflags(i)[0] == 'L';
  LoopGuard guard("FCNGTK");
  for (const PcsEntry e : store.links(i)) {
    guard.tick();
    const std::int32_t l = e.conductor;
    if (gar_massflowlinkstatuses(l)[0] != 'A') continue;
    check_link_type(l);
    const std::int32_t k = e.neighbour;
    const double w = std::fabs(gar_massflowlinkflowrates(l));
    row.k1 += w / 2.0;
    row.k0 += std::fabs(links.m0(l)) / 2.0;
    const std::int32_t a1 = first_node(l), a2 = second_node(l);
    const double len_k = gar_fluidnodelengths(k);
    const double l1 = gar_fluidnodelengths(a1), l2 = gar_fluidnodelengths(a2);
    const double z1 = gar_fluidnodecoordsz(a1), z2 = gar_fluidnodecoordsz(a2);
    const bool lengths = std::fabs(len_i) >= kFluidZero || std::fabs(len_k) >= kFluidZero;
    const double zi = lengths ? z1 + (z2 - z1) * l1 / (l1 + l2) : z1;
    double a = 0.0;
    if (length_follows) {
      const double rho_m = lengths ? (nodes.rho(k) * len_i + rho * len_k) / (len_k + len_i) : rho;
      a = rho_m * nodes.vr(i) / 2.0;
    }
    if (leaves(l, i)) {
      row = add_outflow(row, n, l, w, a, zi, gravz);
    } else {
      row = add_inflow(row, n, l, k, w, a, zi, r, profile, nodes, gravz);
    }
  }
  return row;
}

// The heat of the node's conductors and the change of its kinetic energy
// over the step close the row; a row without a diagonal holds the node's
// enthalpy.
void close_energy_row(EnergyRow row, const EnergyNode& n, std::int32_t r, const TwoPhaseProfile& profile,
                      const TwoPhaseNodes& nodes, const FluidEntryCopy& conductors) {
  const std::int32_t i = n.i;
  row.rhs += conductor_heat(conductors, i);

  row.k0 += std::fabs(nodes.s0(i)) / 2.0;
  const double a0 = nodes.a0(i);
  row.rhs -=
      (row.k1 * row.k1 / (n.rho * row.area * row.area) - row.k0 * row.k0 / (a0 * a0 * nodes.rho0(i))) * row.c / 2.0;

  row.diag -= row.net_out;
  if (std::fabs(row.diag) < kFluidZero) {
    row.diag = 1.0;
    row.rhs = n.h;
  }
  profile.diagonal(r) += row.diag;
  nodes.rhs(r) = row.rhs;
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
    const EnergyNode n = energy_node(i, nodes, dt);
    if (keeps_state(n.status)) {
      keep_node_enthalpy(n, r, profile, nodes, store);
      continue;
    }
    EnergyRow row = storage_and_source(n, nodes, dt);
    row = add_link_terms(row, n, r, profile, nodes, links, store, gravz);
    close_energy_row(row, n, r, profile, nodes, conductors);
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
