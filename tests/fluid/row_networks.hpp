// Rows of links between two fixed pressures, drawn at random, for the
// hydraulic passes: what the network benchmark's second kind
// (bench/hydraulics/network_driver.cpp, --kind rows) and the fluid tests
// share. No GoogleTest here.
//
// A row network: 2 to 6 links in a row between two "J" nodes whose
// pressures lie some pascals either side of 2 bar, dead-end branches of 1
// to 3 nodes hanging from the row's free nodes (some with a loop: a second
// link between two of the branch's nodes), pipe pieces of a few bores
// (widenings and contractions), smooth walls (no friction) among rough ones,
// links with and without a fitting loss, no pump head, and node mass
// sources from 1E-8 to 5E-2 kg/s either way on some free nodes. Nodes are
// numbered along the row first, then branch by branch; links are listed in
// ascending first node (as the model-data writer asks).
//
// The rows kind of the benchmark draws the neighbours of such rows too
// (row_network with kRowNeighbours): rows of one free node, rows of links
// without any loss, ends up to 1E4 Pa apart, branches that leave the row
// and rejoin it, meshes of 3 to 5 fixed pressures and closed links.
//
// row_scan_guesses gives own_solution starts for such a network: every flow
// of the row at which the row's laws carry it from one held pressure to the
// other.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "fluid/fluid_node_rules.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/fluid/random_networks.hpp"

namespace tna::testing {

// What a row network is drawn from.
inline constexpr double kRowBores[] = {3.0e-3, 4.0e-3, 6.0e-3, 10.0e-3, 20.0e-3, 40.0e-3};  // m
inline constexpr double kRowLengths[] = {0.05, 0.2, 1.0};                                   // m
inline constexpr double kRowBase = 2.0e5;  // Pa: the free nodes' start, the ends' mean
// The ends' difference, log-uniform between these (Pa), either sign.
inline constexpr double kRowLeastDifference = 1.0, kRowGreatestDifference = 300.0;
// A node mass source's magnitude, log-uniform between these (kg/s).
inline constexpr double kRowLeastSource = 1.0e-8, kRowGreatestSource = 5.0e-2;

// What row_network draws beyond its plain draw. The neighbours draw more
// numbers, so that a seed gives another network with them than without.
struct RowMix {
  // A row of one free node (two links) with probability 0.2, else 2 to 6
  // links as in the plain draw; the ends up to 1E4 Pa apart, not 300; with
  // probability 0.15 a row without any loss (every wall smooth, no fitting
  // loss; with probability one half one node rough again); a branch that
  // rejoins the row (its last node joined to another row node) with
  // probability 0.3 a branch; with probability 0.2 one to three more "J"
  // nodes, each joined to a free node by a link (3 to 5 fixed pressures);
  // each link closed (GP 0) with probability 0.05.
  bool neighbours = false;
};
inline constexpr RowMix kRowNeighbours{true};
// The ends' greatest difference with the neighbours (Pa).
inline constexpr double kNeighbourGreatestDifference = 1.0e4;

// The network of one seed: a row of 2 to 6 links, its ends' pressures
// 2 bar -+ half their difference; on each free row node a branch with
// probability 0.4, a chain of 1 to 3 nodes whose links point either way,
// and on a branch of two or more nodes a loop with probability 0.4; each
// node's bore and length drawn from the sets above, its wall smooth (FF 0)
// with probability 0.4, else of roughness 1.5E-6 or 4.5E-5 m (0.3 each);
// each link's GP 1E12 (no fitting loss) with probability 0.5, else 0.5 or 2
// (0.25 each); each free node a mass source with probability 0.35. `mix`
// adds the neighbours (RowMix).
inline Network row_network(std::uint64_t seed, RowMix mix = {}) {
  std::mt19937_64 g(seed);
  const auto chance = [&](double p) { return network_uniform(g) < p; };
  const auto log_uniform = [&](double lo, double hi) { return lo * std::pow(hi / lo, network_uniform(g)); };
  const auto node = [&](char status) {
    NetNode n{status, kRowBores[network_pick(g, 0, 5)], kRowLengths[network_pick(g, 0, 2)]};
    const double wall = network_uniform(g);
    n.roughness = wall < 0.4 ? 0.0 : wall < 0.7 ? 1.5e-6 : 4.5e-5;
    n.pressure = kRowBase;
    return n;
  };
  const auto gp = [&] {
    const double u = network_uniform(g);
    return u < 0.5 ? 1.0e12 : u < 0.75 ? 0.5 : 2.0;
  };
  // A link between nodes a and b, pointing either way.
  Network net;
  const auto link = [&](std::int32_t a, std::int32_t b) {
    if (chance(0.5)) std::swap(a, b);
    net.links.push_back({a, b, gp(), 0.0});
  };

  const bool neighbours = mix.neighbours;
  const std::int32_t row_links = neighbours && chance(0.2) ? 2 : network_pick(g, 2, 6), ends = row_links + 1;
  for (std::int32_t k = 1; k <= ends; ++k) net.nodes.push_back(node(k == 1 || k == ends ? 'J' : 'F'));
  const double greatest = neighbours ? kNeighbourGreatestDifference : kRowGreatestDifference;
  const auto difference = [&] { return log_uniform(kRowLeastDifference, greatest) * (chance(0.5) ? 1.0 : -1.0); };
  const double ends_apart = difference();
  net.nodes.front().pressure = kRowBase + 0.5 * ends_apart;
  net.nodes.back().pressure = kRowBase - 0.5 * ends_apart;
  for (std::int32_t k = 1; k < ends; ++k) link(k, k + 1);
  for (std::int32_t r = 2; r < ends; ++r) {
    if (!chance(0.4)) continue;
    const std::int32_t first = static_cast<std::int32_t>(net.nodes.size()) + 1, size = network_pick(g, 1, 3);
    for (std::int32_t k = 0; k < size; ++k) {
      net.nodes.push_back(node('F'));
      link(k == 0 ? r : first + k - 1, first + k);
    }
    if (size >= 2 && chance(0.4)) {
      const std::int32_t a = network_pick(g, 0, size - 1);
      const std::int32_t b = (a + network_pick(g, 1, size - 1)) % size;
      link(first + a, first + b);
    }
    // The branch's last node joined to another node of the row.
    if (neighbours && chance(0.3)) {
      std::int32_t other = network_pick(g, 1, ends - 1);
      if (other >= r) ++other;
      link(first + size - 1, other);
    }
  }
  if (neighbours && chance(0.2)) {
    const std::int32_t free = static_cast<std::int32_t>(net.nodes.size()), more = network_pick(g, 1, 3);
    for (std::int32_t j = 0; j < more; ++j) {
      std::int32_t to = network_pick(g, 2, free);
      while (net.nodes[static_cast<std::size_t>(to - 1)].status != 'F') to = network_pick(g, 2, free);
      net.nodes.push_back(node('J'));
      net.nodes.back().pressure = kRowBase + 0.5 * difference();
      link(to, static_cast<std::int32_t>(net.nodes.size()));
    }
  }
  if (neighbours && chance(0.15)) {
    for (NetNode& n : net.nodes) n.roughness = 0.0;
    for (NetLink& l : net.links) l.gp = 1.0e12;
    if (chance(0.5)) {
      NetNode& n = net.nodes[static_cast<std::size_t>(network_pick(g, 1, static_cast<std::int32_t>(net.nodes.size())) - 1)];
      n.roughness = chance(0.5) ? 1.5e-6 : 4.5e-5;
    }
  }
  if (neighbours)
    for (NetLink& l : net.links)
      if (chance(0.05)) l.gp = 0.0;
  for (NetNode& n : net.nodes)
    if (n.status == 'F' && chance(0.35))
      n.source = log_uniform(kRowLeastSource, kRowGreatestSource) * (chance(0.5) ? 1.0 : -1.0);
  std::stable_sort(net.links.begin(), net.links.end(),
                   [](const NetLink& a, const NetLink& b) { return a.first < b.first; });
  return net;
}

// The network of one seed with the neighbours (the benchmark's rows kind).
inline Network row_neighbour_network(std::uint64_t seed) { return row_network(seed, kRowNeighbours); }

// The start number of the row scan's states (own_solution).
inline constexpr std::int32_t kStartRowScan = -2;

// Starts for own_solution on the loaded network where it is a row between
// its two fixed-pressure nodes (the one path between them) with dead ends
// hanging from it: for each flow q from the first held node into the row at
// which the row's laws, water at the loaded pressures, bring the first
// held pressure to the second (a change of sign of the miss at the far end
// over a scan of q, 0 and -+1E-10 to 10 kg/s at 20 points a decade, then
// bisection), the state in which each dead end carries its nodes' sources
// to the row along a spanning tree (its other links at rest), the row's
// flow grows by each node's and branch's sources, and every pressure
// follows from its link's law. None where the network has not exactly two
// fixed pressures or they are not joined.
inline std::vector<NetworkGuess> row_scan_guesses() {
  const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
  const auto sz = [](std::int32_t i) { return static_cast<std::size_t>(i); };
  std::vector<std::int32_t> held;
  for (std::int32_t k = 1; k <= nf; ++k)
    if (fixed_pressure(k)) held.push_back(k);
  if (held.size() != 2) return {};
  std::vector<std::vector<std::int32_t>> links_of(sz(nf) + 1);
  for (std::int32_t l = 1; l <= nl; ++l) {
    links_of[sz(network_first(l))].push_back(l);
    links_of[sz(network_second(l))].push_back(l);
  }
  const auto other = [](std::int32_t l, std::int32_t k) {
    return network_first(l) == k ? network_second(l) : network_first(l);
  };
  // Breadth first from `from` over the nodes `open` allows: each reached
  // node's link towards `from` (-1 at `from`, 0 where not reached), and the
  // nodes in the order reached.
  std::vector<std::int32_t> towards(sz(nf) + 1), order;
  const auto search = [&](std::int32_t from, const std::vector<bool>& open) {
    order = {from};
    towards[sz(from)] = -1;
    for (std::size_t i = 0; i < order.size(); ++i)
      for (const std::int32_t l : links_of[sz(order[i])]) {
        const std::int32_t k = other(l, order[i]);
        if (open[sz(k)] && towards[sz(k)] == 0) {
          towards[sz(k)] = l;
          order.push_back(k);
        }
      }
  };
  search(held[0], std::vector<bool>(sz(nf) + 1, true));
  if (towards[sz(held[1])] == 0) return {};
  std::vector<std::int32_t> row{held[1]}, row_links;  // from the second held node back
  while (row.back() != held[0]) {
    row_links.push_back(towards[sz(row.back())]);
    row.push_back(other(row_links.back(), row.back()));
  }
  std::reverse(row.begin(), row.end());
  std::reverse(row_links.begin(), row_links.end());

  // The dead ends: from each free row node, the nodes off the row it
  // reaches, each with the link towards it and the sources beyond it.
  std::vector<bool> off_row(sz(nf) + 1, true);
  for (const std::int32_t k : row) off_row[sz(k)] = false;
  std::vector<double> beyond(sz(nf) + 1, 0.0);  // a node's source and its subtree's
  struct Branch {
    std::vector<std::int32_t> order;  // the row node, then its dead end's nodes as reached
  };
  std::vector<Branch> branches;
  std::fill(towards.begin(), towards.end(), 0);
  for (std::size_t i = 1; i + 1 < row.size(); ++i) {
    std::vector<bool> open = off_row;
    search(row[i], open);
    for (const std::int32_t k : order) beyond[sz(k)] = gar_fluidnodemassflowsources(k);
    for (std::size_t j = order.size(); j-- > 1;)
      beyond[sz(other(towards[sz(order[j])], order[j]))] += beyond[sz(order[j])];
    branches.push_back({order});
  }

  std::vector<double> loaded(sz(nf));
  for (std::int32_t k = 1; k <= nf; ++k) loaded[sz(k - 1)] = gar_fluidnodepressures(k);
  const std::vector<PipeEnd> ends = network_pipe_ends(loaded);
  // Link l carrying `m` from node `from` to its other node: that node's
  // pressure from `from`'s by the law, and the link's flow.
  const auto across = [&](std::int32_t l, std::int32_t from, double m, double p_from, double& flow) {
    const double head = gar_massflowlinkpressuresources(l);
    flow = network_first(l) == from ? m : -m;
    const double drop = network_law_drop(l, flow, ends) - head;  // P(first) - P(second)
    return network_first(l) == from ? p_from - drop : p_from + drop;
  };
  // The row at flow q from its first node: the far end's pressure less its
  // held one; with `guess`, the state.
  const auto march = [&](double q, NetworkGuess* guess) {
    double p = loaded[sz(row[0] - 1)], flow = 0.0;
    for (std::size_t i = 0; i < row_links.size(); ++i) {
      if (i > 0) q += beyond[sz(row[i])];
      p = across(row_links[i], row[i], q, p, flow);
      if (guess != nullptr) {
        guess->flows[sz(row_links[i] - 1)] = flow;
        guess->pressures[sz(row[i + 1] - 1)] = p;
      }
    }
    return p - loaded[sz(row.back() - 1)];
  };

  std::vector<double> scan{0.0};
  for (int e = -200; e <= 20; ++e) {
    scan.push_back(std::pow(10.0, e / 20.0));
    scan.push_back(-scan.back());
  }
  std::sort(scan.begin(), scan.end());
  std::vector<NetworkGuess> guesses;
  double a = scan[0], miss_a = march(a, nullptr);
  for (std::size_t i = 1; i < scan.size(); ++i) {
    double b = scan[i];
    const double miss_b = march(b, nullptr);
    const double next_a = b, next_miss = miss_b;
    if (std::isfinite(miss_a) && std::isfinite(miss_b) && (miss_a < 0.0) != (miss_b < 0.0)) {
      const bool rising = miss_b >= 0.0;
      for (int it = 0; it < 200 && b - a > 1.0e-15 * std::fabs(b); ++it) {
        const double mid = 0.5 * (a + b);
        ((march(mid, nullptr) >= 0.0) == rising ? b : a) = mid;
      }
      NetworkGuess guess;
      guess.pressures = loaded;
      guess.flows.assign(sz(nl), 0.0);
      guess.start = kStartRowScan;
      march(0.5 * (a + b), &guess);
      for (const Branch& branch : branches)
        for (std::size_t j = 1; j < branch.order.size(); ++j) {
          const std::int32_t k = branch.order[j], l = towards[sz(k)], from = other(l, k);
          double flow = 0.0;
          guess.pressures[sz(k - 1)] = across(l, from, -beyond[sz(k)], guess.pressures[sz(from - 1)], flow);
          guess.flows[sz(l - 1)] = flow;
        }
      guesses.push_back(guess);
    }
    a = next_a;
    miss_a = next_miss;
  }
  return guesses;
}

}  // namespace tna::testing
