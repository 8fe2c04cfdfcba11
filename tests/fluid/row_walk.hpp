// A row of the loaded network walked along its links' law with each node's
// water at its own pressure: the reference the row fixtures' states are
// derived from (tests/data/fluid/rows/README.md), independent of the
// hydraulic passes. No GoogleTest here.
//
// A row is the loaded network when its fluid nodes lie on one chain of
// links between its two held pressures ("J" or "R" nodes), no branches and
// no node sources. Walked at a row flow q (kg/s, positive from the row's
// first node towards its last), each link carries q (signed by its
// direction), and each node's pressure follows from the one before by the
// link's law (network_law_drop, tests/fluid/random_networks.hpp, the law
// written out in tests/fluid/friction_law.hpp, its pump head on the drop's
// side as there), with that node's water (XRHO, XVISC of water at the
// node's temperature) at that node's pressure: the pressure is taken again
// with the properties at the last one until it no longer moves (its
// density's part in the law is small: the rounds contract at once). The
// row's states are the flows at which the walk brings the first held
// pressure to the second.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fluid/fluid_node_rules.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/fluid/random_networks.hpp"

namespace tna::testing {

// The loaded network's row: its fluid nodes (by index) from the first held
// node to the second, and the link between each node and the next.
struct ChainRow {
  std::vector<std::int32_t> nodes, links;
  bool empty() const { return nodes.empty(); }
};

// The loaded network as a row, or an empty one where it is not one
// (other than two held nodes, a node with more than two links, a node off
// the chain, a node source).
inline ChainRow loaded_chain() {
  const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
  std::vector<std::int32_t> held;
  for (std::int32_t k = 1; k <= nf; ++k) {
    if (fixed_pressure(k)) held.push_back(k);
    if (gar_fluidnodemassflowsources(k) != 0.0) return {};
  }
  if (held.size() != 2 || nl != nf - 1) return {};
  ChainRow row{{held[0]}, {}};
  std::vector<bool> used(static_cast<std::size_t>(nl) + 1, false);
  while (row.nodes.back() != held[1]) {
    const std::int32_t at = row.nodes.back();
    std::int32_t next = 0, through = 0, count = 0;
    for (std::int32_t l = 1; l <= nl; ++l) {
      if (network_first(l) != at && network_second(l) != at) continue;
      ++count;
      if (used[static_cast<std::size_t>(l)]) continue;
      through = l;
      next = network_first(l) == at ? network_second(l) : network_first(l);
    }
    if (count > 2 || through == 0) return {};
    used[static_cast<std::size_t>(through)] = true;
    row.links.push_back(through);
    row.nodes.push_back(next);
  }
  if (static_cast<std::int32_t>(row.nodes.size()) != nf) return {};
  return row;
}

// The water of fluid node k at pressure p (relative to PABS, as the
// property routines take it), as a pipe end of the law.
inline PipeEnd chain_pipe_end(std::int32_t k, double p) {
  const double t = gar_fluidnodetemps(k);
  const std::int32_t node = FLAGS.NumThermalNodes + k;
  return {gar_fluidnodeflowareas(k),       gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k),
          gar_fluidnodewallroughnesses(k), XRHO(p, t, 0.0, 2, node),           XVISC(p, t, 0.0, 2, node)};
}

// The row walked at flow q: every node's pressure (node order; the row's
// first node at its held pressure) and every link's flow, as far as the
// walk stays in the range of pressures a fluid can have ((0, 1E9] Pa
// absolute): where a node's pressure leaves it, the walk stops there
// (`left` names the node) and the nodes after it keep their loaded
// pressures. `miss`: the last node's walked pressure less its held one.
// With `water_at` above 0, every node's water is taken at that pressure
// instead of its own (the law with one density).
struct ChainWalk {
  std::vector<double> pressures, flows;
  double miss = 0.0;
  std::int32_t left = 0;    // the first node whose pressure left the range; 0: none
  std::int32_t rounds = 0;  // the most rounds a node's pressure took to settle
  bool in_range() const { return left == 0; }
};
inline ChainWalk walk_chain(const ChainRow& row, double q, double water_at = 0.0) {
  const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
  const auto sz = [](std::int32_t i) { return static_cast<std::size_t>(i); };
  ChainWalk w;
  for (std::int32_t k = 1; k <= nf; ++k) w.pressures.push_back(gar_fluidnodepressures(k));
  w.flows.assign(sz(nl), 0.0);
  std::vector<PipeEnd> ends(sz(nf));
  const auto water = [&](std::int32_t k, double p) { return chain_pipe_end(k, water_at > 0.0 ? water_at : p); };
  ends[sz(row.nodes[0] - 1)] = water(row.nodes[0], w.pressures[sz(row.nodes[0] - 1)]);
  constexpr int kRounds = 100;
  for (std::size_t i = 0; i < row.links.size(); ++i) {
    const std::int32_t l = row.links[i], from = row.nodes[i], to = row.nodes[i + 1];
    const bool forward = network_first(l) == from;
    const double flow = forward ? q : -q, p_from = w.pressures[sz(from - 1)];
    w.flows[sz(l - 1)] = flow;
    // P(first) - P(second) = law - head.
    double p = p_from;
    for (int round = 1; round <= kRounds; ++round) {
      if (!physical_pressure(p + GLOR.PABS)) {
        w.left = to;
        w.miss = NAN;
        return w;
      }
      ends[sz(to - 1)] = water(to, p);
      const double drop = network_law_drop(l, flow, ends) - gar_massflowlinkpressuresources(l);
      const double next = forward ? p_from - drop : p_from + drop;
      w.rounds = std::max(w.rounds, round);
      if (next == p) break;
      p = next;
    }
    if (!physical_pressure(p + GLOR.PABS)) {
      w.left = to;
      w.miss = NAN;
      return w;
    }
    w.pressures[sz(to - 1)] = p;
  }
  const std::int32_t last = row.nodes.back();
  w.miss = w.pressures[sz(last - 1)] - gar_fluidnodepressures(last);
  return w;
}

// The flow between `in` (a flow at which the walk stays in the range) and
// `out` (one at which it leaves it) at which it leaves: the last flow, found
// by bisection to the rounding of the flows, at which it stays in.
inline double chain_edge(const ChainRow& row, double in, double out, double water_at = 0.0) {
  for (int it = 0; it < 2000; ++it) {
    const double mid = 0.5 * (in + out);
    if (mid == in || mid == out) break;
    (walk_chain(row, mid, water_at).in_range() ? in : out) = mid;
  }
  return in;
}

// The row's states: every flow at which the walk's miss changes sign
// between two neighbouring flows of a scan (0, and -+1E-10 to 100 kg/s at
// 20 points a decade), each then bisected to 1E-15 of itself. Where the walk
// leaves the range between two flows of the scan, the flow at which it
// leaves (row_edge) takes the place of the one outside, so that a crossing
// next to the range's edge is found too.
inline std::vector<double> chain_crossings(const ChainRow& row, double water_at = 0.0) {
  std::vector<double> scan{0.0};
  for (int e = -200; e <= 40; ++e) {
    scan.push_back(std::pow(10.0, e / 20.0));
    scan.push_back(-scan.back());
  }
  std::sort(scan.begin(), scan.end());
  std::vector<double> out;
  for (std::size_t i = 1; i < scan.size(); ++i) {
    double a = scan[i - 1], b = scan[i];
    ChainWalk wa = walk_chain(row, a, water_at), wb = walk_chain(row, b, water_at);
    if (!wa.in_range() && !wb.in_range()) continue;
    if (!wa.in_range()) wa = walk_chain(row, a = chain_edge(row, b, a, water_at), water_at);
    if (!wb.in_range()) wb = walk_chain(row, b = chain_edge(row, a, b, water_at), water_at);
    if ((wa.miss < 0.0) == (wb.miss < 0.0)) continue;
    const bool rising = wb.miss >= 0.0;
    for (int it = 0; it < 200 && b - a > 1.0e-15 * std::fmax(std::fabs(a), std::fabs(b)); ++it) {
      const double mid = 0.5 * (a + b);
      ((walk_chain(row, mid, water_at).miss >= 0.0) == rising ? b : a) = mid;
    }
    out.push_back(0.5 * (a + b));
  }
  return out;
}

}  // namespace tna::testing
