/*
 * Refreshes fluid-node properties and link limits from the current pressures, temperatures and
 * qualities. Each loop walks the fluid nodes (1..nf) or the links (1..nl), resolves each node's
 * fluid type from its name, and calls the property dispatchers once per node. The two Courant
 * routines share transit_time and can only lower the caller's dtcour, so the caller seeds it with
 * an upper bound before calling.
 */
#include "fluid/node_properties.hpp"

#include <cmath>

#include "fluid/fluid_node_rules.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/array_utils.hpp"
#include "frame/fatal.hpp"

namespace tna {

namespace {

// Transit time of link l: the mass of the mean length of its two nodes over
// the smaller flow area, at the mean density, divided by the flow magnitude.
double transit_time(Vec<double> lengths, Vec<double> areas, std::int32_t a, std::int32_t b, double rho_a, double rho_b,
                    double flow) {
  // The narrower end bounds the flow section; with equal areas, a's area is taken, which is the
  // same number.
  const double area = areas(b) < areas(a) ? areas(b) : areas(a);
  // Example: lengths 2 and 4 m give 3 m, densities 1000 and 998 give 999, and area 0.01 m² gives
  // 29.97 kg; at a flow of 3 kg/s that is 9.99 s. The caller must keep flow away from zero.
  return (lengths(a) + lengths(b)) / 2.0 * ((rho_a + rho_b) / 2.0) * area / flow;
}

}  // namespace

void SNFE(Vec<double> P, TextVec types, std::int32_t nf, Vec<double> T, Vec<double> FE, Vec<double> quality) {
  LoopGuard guard("SNFE");
  for (std::int32_t i = 1; i <= nf; ++i) {
    guard.tick();
    const std::int32_t node = fluid_node_index(i);
    const std::int32_t t = fluid_type_named(types(i).view(), i);
    // Quality is stored first because the enthalpy call on the next line reads it.
    quality(i) = XGXPT(P(i), T(i), t, node);
    FE(i) = XENTH(P(i), T(i), quality(i), t, node);
  }
}

void SCPRHO(std::int32_t nf, Vec<double> rho, Vec<double> cp, Vec<double> P, TextVec types, Vec<double> X,
            Vec<double> T) {
  LoopGuard guard("SCPRHO");
  for (std::int32_t i = 1; i <= nf; ++i) {
    guard.tick();
    const std::int32_t node = fluid_node_index(i);
    const std::int32_t t = fluid_type_named(types(i).view(), i);
    cp(i) = XCP(P(i), T(i), X(i), t, node);
    rho(i) = XRHO(P(i), T(i), X(i), t, node);
  }
}

void SGMCIM(Vec<double> cp, Vec<double> conductances, Vec<std::int32_t> pairs, Vec<double> flows, std::int32_t nl) {
  LoopGuard guard("SGMCIM");
  for (std::int32_t l = 1; l <= nl; ++l) {
    guard.tick();
    // The pair index is computed in 64 bits so that 2l cannot overflow int32; entries w - 1 and w
    // hold the link's first and second node.
    const std::int64_t w = 2 * static_cast<std::int64_t>(l);
    conductances(l) = (cp(pairs(w - 1)) + cp(pairs(w))) / 2.0 * std::fabs(flows(l));
  }
}

void SGCOIM(Vec<double> rho, Vec<double> lengths, Vec<double> areas, Vec<std::int32_t> pairs, Vec<double> flows,
            double minflo, std::int32_t nl, double& dtcour) {
  LoopGuard guard("SGCOIM");
  for (std::int32_t l = 1; l <= nl; ++l) {
    guard.tick();
    const std::int64_t w = 2 * static_cast<std::int64_t>(l);
    const std::int32_t a = pairs(w - 1), b = pairs(w);
    const double magnitude = std::fabs(flows(l));
    // The floor keeps a still or closed link at a long but finite transit time instead of a
    // division by zero.
    const double flow = magnitude < minflo ? minflo : magnitude;
    const double candidate = transit_time(lengths, areas, a, b, rho(a), rho(b), flow);
    if (candidate < dtcour) dtcour = candidate;
  }
}

void SGCOUR(Vec<double> lengths, Vec<double> areas, Vec<std::int32_t> pairs, Vec<double> P, TextVec types,
            Vec<double> flows, std::int32_t nl, Vec<double> T, double& dtcour, Vec<double> X) {
  LoopGuard guard("SGCOUR");
  for (std::int32_t l = 1; l <= nl; ++l) {
    guard.tick();
    const double flow = std::fabs(flows(l));
    // The skip keeps a near-still link from dividing by zero; unlike SGCOIM, such a link sets no
    // limit at all.
    if (SMINRL(flow)) continue;
    const std::int64_t w = 2 * static_cast<std::int64_t>(l);
    const std::int32_t a = pairs(w - 1), b = pairs(w);
    // Densities come from each end's own state, not from a density array, so this routine does not
    // depend on SCPRHO's output.
    const double rho_a = XRHO(P(a), T(a), X(a), fluid_type_named(types(a).view(), a), fluid_node_index(a));
    const double rho_b = XRHO(P(b), T(b), X(b), fluid_type_named(types(b).view(), b), fluid_node_index(b));
    const double candidate = transit_time(lengths, areas, a, b, rho_a, rho_b, flow);
    if (candidate < dtcour) dtcour = candidate;
  }
}

}  // namespace tna
