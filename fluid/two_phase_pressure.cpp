#include "fluid/two_phase_pressure.hpp"

#include <string>

#include "fluid/fluid_node_rules.hpp"
#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "store/pcs_fluid_view.hpp"

namespace tna {

namespace {

constexpr std::size_t kLinkTypeTextLength = 100;

}  // namespace

double present_density(const TwoPhaseNodes& nodes, std::int32_t k) {
  return nodes.rho(k) + nodes.drho_dh(k) * (nodes.h_new(k) - gar_fluidnodespecenthalpies(k));
}

namespace {

// The diagonal and the balance of a pressure row.
struct RowSums {
  double diag = 0.0, balance = 0.0;
};

// The row of free node n before its links: its mass storage over the step
// (from its compliance alone at a node of status "H" or with QTRSOL, else
// from its compliance and its density's change), its mass source and its
// volume change rate.
RowSums storage_terms(std::int32_t n, const TwoPhaseNodes& nodes, std::int32_t qtrsol) {
  const double dt = GLOR.DTIMEU;
  const double v = gar_fluidnodevolumes(n), cc = gar_fluidnodecompliances(n);
  const double rho = nodes.rho(n), src = gar_fluidnodemassflowsources(n);
  const double p0 = nodes.p0(n), p = gar_fluidnodepressures(n);
  double diag, balance;
  if (gar_fluidnodestatuses(n)[0] == 'H' || qtrsol == 1) {
    const double a = v / dt * cc * rho;
    diag = a;
    balance = a * (p0 - p) - rho * nodes.vr(n) + src;
  } else {
    const double b = v / dt;
    diag = (cc * rho + nodes.drho_dp(n)) * b;
    balance = b * (nodes.rho0(n) - present_density(nodes, n) + cc * rho * (p0 - p)) + src - rho * nodes.vr(n);
  }
  return {diag, balance};
}

// The coefficients C, M, N, O of link l's law as its nodes' rows take them.
struct RowLaw {
  double lc = 0.0, lm = 0.0, ln = 0.0, lo = 0.0;
};
RowLaw row_law(const TwoPhaseLinks& links, std::int32_t l) {
  double lc = links.c(l), lm = links.m(l), ln = links.n(l), lo = links.o(l);
  if (links.state(l) == -1) {
    // A low-pressure-drop link (its law with C = 1: the drop D it is
    // given, the pressures' difference and the law's pressure terms) on
    // the line through its flow m at the drop m R(m) its law asks there,
    // of the conductance t its law has at the drop at which it leaves the
    // balance: m + t (D - m R(m)).
    const double t = links.row_c(l);
    lc *= t;
    lm *= t;
    ln *= t;
    lo = t * (lo - links.row_drop(l)) + gar_massflowlinkflowrates(l);
  }
  return {lc, lm, ln, lo};
}

// The laws of free node n's active links (its row r) added to the row from
// `start` (storage_terms): its diagonal and balance, and a free neighbour's
// column.
RowSums link_terms(std::int32_t n, std::int32_t r, const TwoPhaseProfile& profile, const TwoPhaseNodes& nodes,
                   const TwoPhaseLinks& links, RowSums start) {
  const double p = gar_fluidnodepressures(n);
  double diag = start.diag, balance = start.balance;
  const FluidStoreView store;
  LoopGuard guard("FSUMGP");
  for (const PcsEntry e : store.links(n)) {
    guard.tick();
    const std::int32_t l = e.conductor;
    if (gar_massflowlinkstatuses(l)[0] != 'A') continue;
    const std::int32_t m = e.neighbour;
    const std::int32_t c = profile.row_of(m);
    const bool second = gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l)) == n;
    const auto [lc, lm, ln, lo] = row_law(links, l);
    switch (gar_massflowlinktypes(l)) {
      case kMomentumLink: {
        // The law's flow at the present pressures, from their difference.
        const double rho_n = present_density(nodes, n), rho_m = present_density(nodes, m);
        const double pm = gar_fluidnodepressures(m);
        if (second) {
          diag += lc - lm * nodes.drho_dp(n);
          balance += lc * (pm - p) + ln * rho_m + lm * rho_n + lo;
          if (!fixed_pressure(m)) profile.at(r, c) -= lc + ln * nodes.drho_dp(m);
        } else {
          diag += lc + ln * nodes.drho_dp(n);
          balance -= lc * (p - pm) + ln * rho_n + lm * rho_m + lo;
          if (!fixed_pressure(m)) profile.at(r, c) -= lc - lm * nodes.drho_dp(m);
        }
        break;
      }
      case kEvaporativeLink:
        if (second) {
          diag += lc;
          balance += lo - lc * p;
        } else {
          profile.at(r, c) -= lc;
          balance -= lo - lc * gar_fluidnodepressures(m);
        }
        break;
      default:
        fatal_message(
            text_padded("Unrecognised mass flow link type@Allowed types: momentum, evaporative.", kLinkTypeTextLength),
            1, "FSUMGP");
    }
  }
  return {diag, balance};
}

}  // namespace

// FSUMGP: the row of free node n, in its stages (two_phase_pressure.hpp).
void FSUMGP(std::int32_t n, const TwoPhaseProfile& profile, const TwoPhaseNodes& nodes, const TwoPhaseLinks& links,
            std::int32_t qtrsol) {
  const std::int32_t r = profile.row_of(n);
  const RowSums row = link_terms(n, r, profile, nodes, links, storage_terms(n, nodes, qtrsol));
  profile.diagonal(r) += row.diag;
  nodes.rhs(r) = row.balance;
}

void FGFIPS(const TwoPhaseProfile& profile, const TwoPhaseNodes& nodes, const TwoPhaseLinks& links,
            std::int32_t qtrsol) {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  for (std::int32_t n = 1; n <= nf; ++n) {
    if (fixed_pressure(n)) {
      const std::int32_t r = profile.row_of(n);
      profile.diagonal(r) = 1.0;
      nodes.rhs(r) = 0.0;
    } else {
      FSUMGP(n, profile, nodes, links, qtrsol);
    }
  }
  if (qtrsol != 1) return;
  std::int32_t first = 1;
  LoopGuard loops("FGFIPS");
  for (std::int32_t k = 1; k <= profile.components; ++k) {
    loops.tick();
    const std::int32_t last = profile.table(k, kComponentEnd);
    bool held = false;
    for (std::int32_t row = first; row <= last && !held; ++row) held = fixed_pressure(profile.node_of(row));
    if (!held) {
      // The last row states: sum of V rho' over the component = its mass.
      double sum = 0.0;
      for (std::int32_t c = profile.table(last, kWidenedFirstColumn); c <= last; ++c) {
        const std::int32_t node = profile.node_of(c);
        const double v = gar_fluidnodevolumes(node);
        profile.at(last, c) = -nodes.drho_dp(node) * v;
        sum += v * present_density(nodes, node);
      }
      nodes.rhs(last) = sum - profile.masses(k);
    }
    first = last + 1;
  }
}

}  // namespace tna
