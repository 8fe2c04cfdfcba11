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
// and rejoin it, meshes of 3 to 5 fixed pressures and closed links. And
// for 15 % of its seeds (kRowClasses) a network of a further class, drawn
// from a stream of its own so that every other seed's network stays as it
// was: junctions of status "Q" and "S" with parallel branches, in six of
// ten a closed valve whose branch rests on them (junction_row); loss-free
// rows whose ends have equal bores (loss_free_row); rows at the edge of the
// pressure range (edge_row, their ends set on the loaded network by
// set_edge_ends). Network::drawn names the class.
//
// row_scan_guesses gives own_solution starts for such a network: every flow
// of the row at which the row's laws carry it from one held pressure to the
// other. The row's laws walked with each node's water at its own pressure
// (loaded_row, RowWalker) give the further classes' starts
// (row_walk_guesses), the edge of the range (row_edge_flow) and the check of
// a refusal that names a row or a dead end (check_row_walk, walk_dead_end).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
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
  // The further classes (with the neighbours: the benchmark's rows kind),
  // drawn from a stream of their own (the seed's generator seeded afresh
  // from the seed and kRowClassStream), whose first number picks a class
  // for 15 % of the seeds: junctions (0.13), loss-free rows whose ends have
  // equal bores (0.01) and rows at the edge of the pressure range (0.01),
  // each a network of its own (junction_row, loss_free_row,
  // edge_row) drawn on from that stream; every other seed gives the network
  // it gives without them, its numbers drawn as before.
  bool classes = false;
};
inline constexpr RowMix kRowNeighbours{true};
inline constexpr RowMix kRowClasses{true, true};
// The ends' greatest difference with the neighbours (Pa).
inline constexpr double kNeighbourGreatestDifference = 1.0e4;
// The further classes' stream and shares.
inline constexpr std::uint64_t kRowClassStream = 0x9e3779b97f4a7c15ull;
inline constexpr double kJunctionShare = 0.13, kLossFreeShare = 0.01, kEdgeShare = 0.01;
// A junction row's valve: its GP open, one of these (a loss of 1 or 1/4
// velocity head), and the steps by which a transient closes it: its GP
// open times each of these, one call each, then 0 for kValveClosedCalls.
inline constexpr double kValveOpen[] = {0.5, 2.0};
inline constexpr double kValveSteps[] = {1.0, 0.1, 0.01, 0.001};
inline constexpr int kValveClosedCalls = 4;

namespace row_detail {

// What the classes share: the rows' draws from a generator.
struct Draw {
  std::mt19937_64& g;
  double uniform() { return network_uniform(g); }
  bool chance(double p) { return uniform() < p; }
  std::int32_t pick(std::int32_t lo, std::int32_t hi) { return network_pick(g, lo, hi); }
  double log_uniform(double lo, double hi) { return lo * std::pow(hi / lo, uniform()); }
  double bore(std::int32_t lo = 0) { return kRowBores[pick(lo, 5)]; }
  double length() { return kRowLengths[pick(0, 2)]; }
  // A wall as the rows draw it: smooth with probability 0.4, else of
  // roughness 1.5E-6 or 4.5E-5 m.
  double wall() {
    const double u = uniform();
    return u < 0.4 ? 0.0 : u < 0.7 ? 1.5e-6 : 4.5e-5;
  }
  double gp() {
    const double u = uniform();
    return u < 0.5 ? 1.0e12 : u < 0.75 ? 0.5 : 2.0;
  }
  double difference() { return log_uniform(kRowLeastDifference, kNeighbourGreatestDifference) * (chance(0.5) ? 1.0 : -1.0); }
  double source() { return log_uniform(kRowLeastSource, kRowGreatestSource) * (chance(0.5) ? 1.0 : -1.0); }
  NetNode node(char status, double bore) {
    NetNode n{status, bore, length()};
    n.roughness = wall();
    n.pressure = kRowBase;
    return n;
  }
};

// Links in ascending first node (as the model-data writer asks), the
// valve's index following its link.
inline void sort_links(Network& net) {
  const NetLink valve = net.valve > 0 ? net.links[static_cast<std::size_t>(net.valve - 1)] : NetLink{0, 0, 0.0, 0.0};
  std::stable_sort(net.links.begin(), net.links.end(),
                   [](const NetLink& a, const NetLink& b) { return a.first < b.first; });
  if (net.valve == 0) return;
  for (std::size_t i = 0; i < net.links.size(); ++i)
    if (net.links[i].first == valve.first && net.links[i].second == valve.second) {
      net.valve = static_cast<std::int32_t>(i + 1);
      break;
    }
}

}  // namespace row_detail

// Junctions ("Q" and "S" nodes, whose links take the momentum-flux
// table's terms): "J" - 0 or 1 free node - a splitter - two parallel
// branches - a merger - 0 or 1 free node - "J", the ends 1 to 1E4 Pa apart
// either way. The row's nodes share a bore, each branch has a bore of its
// own (two different bores): the first branch 0 to 2 nodes (0: one link
// from splitter to merger), the second 1 or 2. The splitter and the merger
// are each "Q" (0.45), "S" (0.3) or "F", at least one of them "Q"; a branch
// node "Q" or "S" with 0.15 each. With probability 0.6 one link of the
// second branch is a valve, closed (GP 0) in the network as drawn, so that
// the branch's other links rest on the junctions (its GP open 0.5 or 2:
// Network::valve); with probability 0.25 a dead-end node off the splitter
// or the merger rests on it too. Walls, lengths, fitting losses and link
// directions as the rows draw them; a mass source on a free node outside
// the second branch with probability 0.15.
inline Network junction_row(std::mt19937_64& g) {
  row_detail::Draw d{g};
  Network net;
  net.drawn = 'a';
  const auto add = [&](char status, double bore) {
    net.nodes.push_back(d.node(status, bore));
    return static_cast<std::int32_t>(net.nodes.size());
  };
  const auto link = [&](std::int32_t a, std::int32_t b, double gp) {
    if (d.chance(0.5)) std::swap(a, b);
    net.links.push_back({a, b, gp, 0.0});
  };
  const auto junction = [&](double q, double s) {
    const double u = d.uniform();
    return u < q ? 'Q' : u < q + s ? 'S' : 'F';
  };
  const double main = d.bore(), first = d.bore();
  double second = d.bore();
  while (second == first) second = d.bore();
  char split = junction(0.45, 0.3), merge = junction(0.45, 0.3);
  if (split != 'Q' && merge != 'Q') (d.chance(0.5) ? split : merge) = 'Q';

  const std::int32_t a = add('J', main);
  std::int32_t at = a;
  if (d.chance(0.5)) {
    const std::int32_t k = add('F', main);
    link(at, k, d.gp());
    at = k;
  }
  const std::int32_t x = add(split, main);
  link(at, x, d.gp());
  std::vector<std::int32_t> one, two;
  for (std::int32_t k = d.pick(0, 2); k > 0; --k) one.push_back(add(junction(0.15, 0.15), first));
  for (std::int32_t k = d.pick(1, 2); k > 0; --k) two.push_back(add(junction(0.15, 0.15), second));
  const std::int32_t y = add(merge, main);
  std::int32_t from = x;
  for (const std::int32_t k : one) {
    link(from, k, d.gp());
    from = k;
  }
  link(from, y, d.gp());
  const std::size_t second_links = net.links.size();
  from = x;
  for (const std::int32_t k : two) {
    link(from, k, d.gp());
    from = k;
  }
  link(from, y, d.gp());
  if (d.chance(0.6)) {
    net.valve = static_cast<std::int32_t>(second_links) + 1 + d.pick(0, static_cast<std::int32_t>(two.size()));
    net.valve_open = kValveOpen[d.pick(0, 1)];
    net.links[static_cast<std::size_t>(net.valve - 1)].gp = 0.0;
  }
  at = y;
  if (d.chance(0.5)) {
    const std::int32_t k = add('F', main);
    link(at, k, d.gp());
    at = k;
  }
  const std::int32_t b = add('J', main);
  link(at, b, d.gp());
  if (d.chance(0.25)) {
    const std::int32_t root = d.chance(0.5) ? x : y;
    const double gp = d.gp();  // (drawn before the node)
    const std::int32_t stub = add('F', d.bore());
    link(root, stub, gp);
  }
  const double apart = d.difference();
  net.nodes[static_cast<std::size_t>(a - 1)].pressure = kRowBase + 0.5 * apart;
  net.nodes[static_cast<std::size_t>(b - 1)].pressure = kRowBase - 0.5 * apart;
  for (std::size_t k = 0; k < net.nodes.size(); ++k)
    if (net.nodes[k].status != 'J' &&
        std::find(two.begin(), two.end(), static_cast<std::int32_t>(k + 1)) == two.end() && d.chance(0.15))
      net.nodes[k].source = d.source();
  row_detail::sort_links(net);
  return net;
}

// Loss-free rows whose ends have equal bores: "J" - 1 to 3 free nodes -
// "J", every wall smooth (FF 0), every link without fitting loss (GP
// 1E12), both ends of one bore and the free nodes' bores drawn (not all
// the ends'), lengths as the rows', link directions either way, the ends 1
// to 1E4 Pa apart either way. Its laws ask next to nothing at any flow:
// with one density the momentum fluxes cancel along the row; with each
// node's water at its own pressure they leave a difference of the order of
// the compressibility times the velocity head squared.
inline Network loss_free_row(std::mt19937_64& g) {
  row_detail::Draw d{g};
  Network net;
  net.drawn = 'b';
  const double end = d.bore();
  const std::int32_t free = d.pick(1, 3);
  std::vector<double> bores;
  do {
    bores.clear();
    for (std::int32_t k = 0; k < free; ++k) bores.push_back(d.bore());
  } while (std::all_of(bores.begin(), bores.end(), [end](double b) { return b == end; }));
  net.nodes.push_back(d.node('J', end));
  for (const double b : bores) net.nodes.push_back(d.node('F', b));
  net.nodes.push_back(d.node('J', end));
  for (NetNode& n : net.nodes) n.roughness = 0.0;
  for (std::int32_t k = 1; k <= free + 1; ++k) {
    std::int32_t a = k, b = k + 1;
    if (d.chance(0.5)) std::swap(a, b);
    net.links.push_back({a, b, 1.0e12, 0.0});
  }
  const double apart = d.difference();
  net.nodes.front().pressure = kRowBase + 0.5 * apart;
  net.nodes.back().pressure = kRowBase - 0.5 * apart;
  row_detail::sort_links(net);
  return net;
}

// Rows at the edge of the pressure range: "J" - 1 to 3 free nodes - "J",
// one free node narrow (2 or 3 mm, its wall smooth with probability 0.6),
// the others and the upstream end 4 to 40 mm, the downstream end of the
// upstream end's bore or (one half) of one no wider; walls and lengths as
// the rows', the links into and out of the narrow node without fitting
// loss with probability 0.7, else as the rows'. The flow runs from node 1
// or (one half) from the last node. Their ends' difference is set on the
// loaded network (set_edge_ends): `edge` times the difference E at which
// the row's laws, walked from the upstream end, first take a free node's
// pressure to 0 (the narrow node's velocity head is then most of the base
// pressure): 1 - d (probability 0.6: a state just inside the range where
// the drop rises to the edge) or 1 + d (just beyond it), d log-uniform from
// 1E-6 to 3E-2.
inline Network edge_row(std::mt19937_64& g) {
  row_detail::Draw d{g};
  Network net;
  net.drawn = 'c';
  const std::int32_t free = d.pick(1, 3), narrow = d.pick(1, free);
  const double upstream = d.bore(1);
  const double downstream = d.chance(0.5) ? upstream : kRowBores[d.pick(1, static_cast<std::int32_t>(
                                                            std::find(std::begin(kRowBores), std::end(kRowBores), upstream) -
                                                            std::begin(kRowBores)))];
  net.nodes.push_back(d.node('J', upstream));
  for (std::int32_t k = 1; k <= free; ++k) {
    net.nodes.push_back(d.node('F', k == narrow ? (d.chance(0.5) ? 2.0e-3 : 3.0e-3) : d.bore(1)));
    if (k == narrow && d.chance(0.6)) net.nodes.back().roughness = 0.0;
  }
  net.nodes.push_back(d.node('J', downstream));
  for (std::int32_t k = 1; k <= free + 1; ++k) {
    const bool at_narrow = k == narrow || k == narrow + 1;
    const double gp = at_narrow && d.chance(0.7) ? 1.0e12 : d.gp();
    std::int32_t a = k, b = k + 1;
    if (d.chance(0.5)) std::swap(a, b);
    net.links.push_back({a, b, gp, 0.0});
  }
  const bool reversed = d.chance(0.5);
  if (reversed) {
    // The same row numbered from its downstream end.
    const auto last = static_cast<std::int32_t>(net.nodes.size()) + 1;
    std::reverse(net.nodes.begin(), net.nodes.end());
    for (NetLink& l : net.links) {
      l.first = last - l.first;
      l.second = last - l.second;
    }
  }
  const double share = d.chance(0.6) ? 1.0 - d.log_uniform(1.0e-6, 3.0e-2) : 1.0 + d.log_uniform(1.0e-6, 3.0e-2);
  net.edge = reversed ? -share : share;
  row_detail::sort_links(net);
  return net;
}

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
  if (mix.classes) {
    std::mt19937_64 c(seed ^ kRowClassStream);
    const double u = network_uniform(c);
    if (u < kJunctionShare) return junction_row(c);
    if (u < kJunctionShare + kLossFreeShare) return loss_free_row(c);
    if (u < kJunctionShare + kLossFreeShare + kEdgeShare) return edge_row(c);
  }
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

// The network of one seed with the neighbours (the tests' drawn
// neighbours), and with the further classes too (the benchmark's rows
// kind).
inline Network row_neighbour_network(std::uint64_t seed) { return row_network(seed, kRowNeighbours); }
inline Network row_class_network(std::uint64_t seed) { return row_network(seed, kRowClasses); }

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
  // Every link's flow at the row's flow q (`flows`, for the junctions'
  // feeding fluxes): the dead ends' tree links what their subtrees' sources
  // sum to, towards the row, their other links none, the row's links q
  // grown by each node's and branch's sources.
  std::vector<double> dead(sz(nl), 0.0), flows;
  for (const Branch& branch : branches)
    for (std::size_t j = 1; j < branch.order.size(); ++j) {
      const std::int32_t k = branch.order[j], l = towards[sz(k)];
      dead[sz(l - 1)] = network_first(l) == other(l, k) ? -beyond[sz(k)] : beyond[sz(k)];
    }
  // Link l carrying `m` from node `from` to its other node: that node's
  // pressure from `from`'s by the law, and the link's flow.
  const auto across = [&](std::int32_t l, std::int32_t from, double m, double p_from, double& flow) {
    const double head = gar_massflowlinkpressuresources(l);
    flow = network_first(l) == from ? m : -m;
    const double drop = network_law_drop(l, flow, ends, &flows) - head;  // P(first) - P(second)
    return network_first(l) == from ? p_from - drop : p_from + drop;
  };
  // The row at flow q from its first node: the far end's pressure less its
  // held one; with `guess`, the state.
  const auto march = [&](double q, NetworkGuess* guess) {
    flows = dead;
    double grown = q;
    for (std::size_t i = 0; i < row_links.size(); ++i) {
      if (i > 0) grown += beyond[sz(row[i])];
      flows[sz(row_links[i] - 1)] = network_first(row_links[i]) == row[i] ? grown : -grown;
    }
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

namespace tna::testing {

// ---- a row's laws walked ----

// A row of the loaded network between fixed-pressure nodes `from` and `to`
// (fluid node indices): the one way between them over free nodes and links
// that are not closed, every other link at its free nodes leading into a
// dead end (nodes that reach no fixed pressure and no other node of the
// row but through it). Found where there is such a row.
struct LoadedRow {
  bool found = false;
  std::vector<std::int32_t> nodes, links;  // from `from` to `to`; links[i] joins nodes[i] and nodes[i + 1]
  std::vector<double> joins;               // per row node: its source and its dead ends' (what joins the row's flow)
  std::vector<double> dead;                // per link: a dead end's tree link what its subtree's sources sum to,
                                           // towards the row; every other link none
  std::vector<double> rests;               // the row's flows from `from` at which a link of the row is at rest
  std::vector<std::int32_t> roots;         // per fluid node (by number): the row node its dead end hangs from, else 0
  // The dead ends' nodes, each after the node it is reached from, and the
  // tree link by which it is reached (a dead end's pressures follow from
  // its row node's by their tree links' laws at the flows `dead` gives).
  std::vector<std::int32_t> dead_nodes, dead_links;
};

namespace row_detail {

inline std::int32_t other_end(std::int32_t l, std::int32_t k) {
  return network_first(l) == k ? network_second(l) : network_first(l);
}
inline std::vector<std::vector<std::int32_t>> open_links_of() {
  std::vector<std::vector<std::int32_t>> out(static_cast<std::size_t>(FLAGS.NumFluidNodes) + 1);
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
    if (network_closed(l)) continue;
    out[static_cast<std::size_t>(network_first(l))].push_back(l);
    out[static_cast<std::size_t>(network_second(l))].push_back(l);
  }
  return out;
}

}  // namespace row_detail

inline LoadedRow loaded_row(std::int32_t from, std::int32_t to) {
  const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
  const auto sz = [](std::int32_t i) { return static_cast<std::size_t>(i); };
  const auto links_of = row_detail::open_links_of();
  LoadedRow row;
  // The way: breadth first from `from` over free nodes.
  std::vector<std::int32_t> by(sz(nf) + 1, 0), queue{from};
  by[sz(from)] = -1;
  for (std::size_t i = 0; i < queue.size() && by[sz(to)] == 0; ++i) {
    if (queue[i] != from && fixed_pressure(queue[i])) continue;
    for (const std::int32_t l : links_of[sz(queue[i])]) {
      const std::int32_t k = row_detail::other_end(l, queue[i]);
      if (by[sz(k)] != 0 || (fixed_pressure(k) && k != to)) continue;
      by[sz(k)] = l;
      queue.push_back(k);
    }
  }
  if (by[sz(to)] == 0 || from == to) return row;
  for (std::int32_t k = to; k != from; k = row_detail::other_end(by[sz(k)], k)) {
    row.nodes.push_back(k);
    row.links.push_back(by[sz(k)]);
  }
  row.nodes.push_back(from);
  std::reverse(row.nodes.begin(), row.nodes.end());
  std::reverse(row.links.begin(), row.links.end());
  std::vector<std::int32_t> on_row(sz(nf) + 1, -1);
  for (std::size_t i = 0; i < row.nodes.size(); ++i) on_row[sz(row.nodes[i])] = static_cast<std::int32_t>(i);

  // The dead ends off each free row node: a search that meets no fixed
  // pressure and no other row node; their tree links carry their subtrees'
  // sources.
  row.joins.assign(row.nodes.size(), 0.0);
  row.dead.assign(sz(nl), 0.0);
  row.roots.assign(sz(nf) + 1, 0);
  std::vector<std::int32_t> towards(sz(nf) + 1, 0);
  for (std::size_t i = 1; i + 1 < row.nodes.size(); ++i) {
    const std::int32_t root = row.nodes[i];
    std::vector<std::int32_t> order{root};
    for (std::size_t j = 0; j < order.size(); ++j)
      for (const std::int32_t l : links_of[sz(order[j])]) {
        const std::int32_t k = row_detail::other_end(l, order[j]);
        if (j == 0 && on_row[sz(k)] >= 0 && (l == row.links[i - 1] || l == row.links[i])) continue;
        if (on_row[sz(k)] >= 0 || fixed_pressure(k)) {
          if (k != root) return row;  // not a dead end: the row is no row
          continue;
        }
        if (towards[sz(k)] != 0 || k == root) continue;  // a loop's closing link
        towards[sz(k)] = l;
        order.push_back(k);
      }
    for (const std::int32_t k : order) row.roots[sz(k)] = root;
    for (std::size_t j = 1; j < order.size(); ++j) {
      row.dead_nodes.push_back(order[j]);
      row.dead_links.push_back(towards[sz(order[j])]);
    }
    std::vector<double> beyond(order.size(), 0.0);
    for (std::size_t j = order.size(); j-- > 0;) {
      beyond[j] += gar_fluidnodemassflowsources(order[j]);
      if (j == 0) break;
      const std::int32_t k = order[j], l = towards[sz(k)], up = row_detail::other_end(l, k);
      row.dead[sz(l - 1)] = network_first(l) == k ? beyond[j] : -beyond[j];
      const auto parent = static_cast<std::size_t>(std::find(order.begin(), order.end(), up) - order.begin());
      beyond[parent] += beyond[j];
    }
    row.joins[i] = beyond[0];
  }
  double rest = 0.0;
  row.rests.push_back(rest);
  for (std::size_t i = 1; i + 1 < row.nodes.size(); ++i) {
    rest -= row.joins[i];
    if (std::find(row.rests.begin(), row.rests.end(), rest) == row.rests.end()) row.rests.push_back(rest);
  }
  row.found = true;
  return row;
}

// The row walked at flow q from its first node: each node's pressure from
// the one before by its link's law (junctions' feeding fluxes from the
// dead ends' and the row's flows), water at each node's own pressure (the
// node's pressure found by repeating the link's law with its water at the
// last value until the value stands, at most 12 times). in_range: every
// row pressure in (0, 1E9] Pa; drop: the first node's pressure less the
// last's, where in range.
struct RowPoint {
  bool in_range = false;
  double drop = 0.0;
};
class RowWalker {
 public:
  RowWalker(const LoadedRow& row, double p_from)
      : row_(row),
        p_from_(p_from),
        ends_(static_cast<std::size_t>(FLAGS.NumFluidNodes), PipeEnd{}),
        junctions_(network_junction_table()) {
    if (physical_pressure(p_from + GLOR.PABS)) from_ = network_pipe_end(row.nodes[0], p_from);
  }

  RowPoint at(double q, std::vector<double>* pressures = nullptr) {
    ++walks_;
    const auto sz = [](std::int32_t i) { return static_cast<std::size_t>(i); };
    flows_ = row_.dead;
    double grown = q;
    for (std::size_t i = 0; i < row_.links.size(); ++i) {
      if (i > 0) grown += row_.joins[i];
      flows_[sz(row_.links[i] - 1)] = network_first(row_.links[i]) == row_.nodes[i] ? grown : -grown;
    }
    double p = p_from_;
    if (!physical_pressure(p + GLOR.PABS)) return {};
    ends_[sz(row_.nodes[0] - 1)] = from_;
    if (pressures != nullptr) pressures->assign(1, p);
    row_pressures_.assign(1, p);
    for (std::size_t i = 0; i < row_.links.size(); ++i) {
      const std::int32_t l = row_.links[i], u = row_.nodes[i], v = row_.nodes[i + 1];
      const double m = flows_[sz(l - 1)], head = gar_massflowlinkpressuresources(l);
      const bool forward = network_first(l) == u;
      double pv = p;
      ends_[sz(v - 1)] = network_pipe_end(v, pv);
      for (int it = 0; it < 12; ++it) {
        const double drop = network_law_drop(l, m, ends_, &flows_, &junctions_) - head;  // P(first) - P(second)
        const double next = forward ? p - drop : p + drop;
        if (!physical_pressure(next + GLOR.PABS)) return {};
        const bool stands = next == pv || std::fabs(next - pv) <= 1.0e-14 * std::fabs(next);
        pv = next;
        ends_[sz(v - 1)] = network_pipe_end(v, pv);
        if (stands) break;
      }
      p = pv;
      if (pressures != nullptr) pressures->push_back(p);
      row_pressures_.push_back(p);
    }
    // The dead ends, each node from the one it is reached from: a flow of
    // the row that takes a dead end's pressure out of the range is no state
    // of the network either.
    dead_p_.assign(sz(FLAGS.NumFluidNodes) + 1, 0.0);
    for (std::size_t i = 0; i < row_.nodes.size(); ++i) dead_p_[sz(row_.nodes[i])] = pressure_of_row_node(i, p);
    for (std::size_t j = 0; j < row_.dead_nodes.size(); ++j) {
      const std::int32_t k = row_.dead_nodes[j], l = row_.dead_links[j], up = row_detail::other_end(l, k);
      const double m = flows_[sz(l - 1)], head = gar_massflowlinkpressuresources(l), pu = dead_p_[sz(up)];
      const bool forward = network_first(l) == up;
      double pk = pu;
      ends_[sz(k - 1)] = network_pipe_end(k, pk);
      for (int it = 0; it < 12; ++it) {
        const double drop = network_law_drop(l, m, ends_, &flows_, &junctions_) - head;
        const double next = forward ? pu - drop : pu + drop;
        if (!physical_pressure(next + GLOR.PABS)) return {};
        const bool stands = next == pk || std::fabs(next - pk) <= 1.0e-14 * std::fabs(next);
        pk = next;
        ends_[sz(k - 1)] = network_pipe_end(k, pk);
        if (stands) break;
      }
      dead_p_[sz(k)] = pk;
    }
    return {true, p_from_ - p};
  }
  std::int64_t walks() const { return walks_; }

 private:
  // Row node i's pressure in the walk just made (the last one's `last`).
  double pressure_of_row_node(std::size_t i, double last) const {
    return i + 1 == row_.nodes.size() ? last : row_pressures_.empty() ? last : row_pressures_[i];
  }
  const LoadedRow& row_;
  double p_from_;
  std::vector<PipeEnd> ends_;
  PipeEnd from_{};
  JunctionTable junctions_;
  std::vector<double> flows_;
  std::vector<double> row_pressures_, dead_p_;
  std::int64_t walks_ = 0;
};

// The least flow above 0 at which the walk from `from` leaves the range
// (the last flow in range, to the double's resolution), from 1E-6 kg/s up
// by doubling to 1E4; 0 where it does not leave it.
inline double row_edge_flow(RowWalker& walk) {
  double in = 0.0, out = 1.0e-6;
  while (out <= 1.0e4 && walk.at(out).in_range) {
    in = out;
    out *= 2.0;
  }
  if (out > 1.0e4) return 0.0;
  for (int i = 0; i < 200 && out - in > 1.0e-16 * out; ++i) {
    const double mid = 0.5 * (in + out);
    (walk.at(mid).in_range ? in : out) = mid;
  }
  return in;
}

// For a row drawn at the edge of the pressure range (Network::edge), on
// the network loaded with it: its ends' pressures, 2 bar -+ half their
// difference Y = |edge| E, E the drop of the row's laws walked from the
// upstream end (node 1 where edge > 0, else the last) at the flow at which
// they first take a pressure of the row to 0 (row_edge_flow): a free
// node's, or the downstream end's own (the end then held that close to 0:
// there the share is taken below 1, 2 - |edge| where |edge| is above, since
// beyond it the end would be held below 0). The upstream end's pressure
// moves the walk a little, so Y is found again from it until it stands.
// False (the network as it was) where the row leaves no edge.
inline bool set_edge_ends(Network& net) {
  if (net.edge == 0.0) return true;
  const auto last = static_cast<std::int32_t>(net.nodes.size());
  const std::int32_t up = net.edge > 0.0 ? 1 : last, down = net.edge > 0.0 ? last : 1;
  const LoadedRow row = loaded_row(up, down);
  if (!row.found) return false;
  const auto ends_apart = [&](double share) {
    double y = 0.0;
    for (int it = 0; it < 20; ++it) {
      RowWalker walk(row, kRowBase + 0.5 * y);
      const double q = row_edge_flow(walk);
      if (q == 0.0) return std::numeric_limits<double>::quiet_NaN();
      const double next = share * walk.at(q).drop;
      const bool stands = next == y;
      y = next;
      if (stands) break;
    }
    return y;
  };
  double y = ends_apart(std::fabs(net.edge));
  if (!physical_pressure(kRowBase - 0.5 * y + GLOR.PABS)) y = ends_apart(2.0 - std::fabs(net.edge));
  if (!std::isfinite(y) || !physical_pressure(kRowBase - 0.5 * y + GLOR.PABS)) return false;
  net.nodes[static_cast<std::size_t>(up - 1)].pressure = kRowBase + 0.5 * y;
  net.nodes[static_cast<std::size_t>(down - 1)].pressure = kRowBase - 0.5 * y;
  return true;
}

// A row's laws walked finely against its ends' difference `held` (P(from)
// - P(to) as loaded): every flow about each rest flow of the row's links
// (LoadedRow::rests) 0.58 % apart from 1E-12 to 1E4 kg/s either way and the
// rest flow itself; where a flow in range neighbours one out of it, the
// edge between them by bisection to the double's resolution; about each
// of the greatest and least drops sampled in a stretch of flows in range
// (three each), the extreme by golden-section search between its
// neighbours. Within a stretch in range the drop takes every value between
// its least and greatest (continuous, but at the friction fit's steps and a
// junction's jump at rest, whose drops between their sides the law meets
// there): the walk meets `held` where one stretch's least and greatest
// span it. Its crossings: each flow between two neighbouring flows of a
// stretch (its samples and edges) whose drops lie either side of `held`,
// by bisection to the double's resolution.
struct RowWalkCheck {
  bool found = false;      // the row was found and walked
  bool any_in_range = false;
  bool meets = false;      // a flow whose drop meets `held` with every row pressure in range
  double meets_flow = 0.0;  // such a flow: a crossing (the least in magnitude), else near an extreme
  double most = -std::numeric_limits<double>::infinity();  // the greatest drop with every pressure in range
  double least = std::numeric_limits<double>::infinity();  // the least
  std::vector<double> crossings;
  std::int64_t walks = 0;
};
// The walk's samples a decade of flow (400: 0.58 % apart), and the fewer
// the start's guesses take (row_walk_guesses).
inline constexpr int kRowWalkPerDecade = 400, kRowGuessPerDecade = 100;
inline RowWalkCheck check_row_walk(std::int32_t from, std::int32_t to, int per_decade = kRowWalkPerDecade) {
  RowWalkCheck out;
  const LoadedRow row = loaded_row(from, to);
  if (!row.found) return out;
  out.found = true;
  const double held = gar_fluidnodepressures(from) - gar_fluidnodepressures(to);
  RowWalker walk(row, gar_fluidnodepressures(from));
  std::vector<double> flows;
  for (const double r : row.rests) {
    flows.push_back(r);
    for (int e = -12 * per_decade; e <= 4 * per_decade; ++e) {
      const double d = std::pow(10.0, static_cast<double>(e) / per_decade);
      flows.push_back(r + d);
      flows.push_back(r - d);
    }
  }
  std::sort(flows.begin(), flows.end());
  flows.erase(std::unique(flows.begin(), flows.end()), flows.end());
  std::vector<RowPoint> points;
  points.reserve(flows.size());
  for (const double q : flows) points.push_back(walk.at(q));
  const std::size_t count = flows.size();
  for (std::size_t i0 = 0; i0 < count;) {
    if (!points[i0].in_range) {
      ++i0;
      continue;
    }
    std::size_t i1 = i0;
    while (i1 + 1 < count && points[i1 + 1].in_range) ++i1;
    out.any_in_range = true;
    double most = -std::numeric_limits<double>::infinity(), least = std::numeric_limits<double>::infinity();
    double most_at = 0.0, least_at = 0.0;
    std::vector<std::pair<double, double>> stretch;  // (flow, drop) in range, for the crossings
    for (std::size_t i = i0; i <= i1; ++i) stretch.emplace_back(flows[i], points[i].drop);
    const auto take = [&](double q, double drop) {
      if (drop > most) {
        most = drop;
        most_at = q;
      }
      if (drop < least) {
        least = drop;
        least_at = q;
      }
    };
    for (std::size_t i = i0; i <= i1; ++i) take(flows[i], points[i].drop);
    // The stretch's edges: the last flows in range.
    const auto edge = [&](double in, double out_of) {
      for (int it = 0; it < 200; ++it) {
        const double mid = 0.5 * (in + out_of);
        if (mid == in || mid == out_of) break;
        (walk.at(mid).in_range ? in : out_of) = mid;
      }
      const double drop = walk.at(in).drop;
      take(in, drop);
      stretch.emplace_back(in, drop);
    };
    if (i0 > 0) edge(flows[i0], flows[i0 - 1]);
    if (i1 + 1 < count) edge(flows[i1], flows[i1 + 1]);
    // The extremes between samples: golden-section search about the three
    // greatest and the three least local extremes of the samples.
    std::vector<std::pair<double, std::size_t>> highs, lows;
    for (std::size_t i = i0; i <= i1; ++i) {
      const double v = points[i].drop;
      const bool above = (i == i0 || v >= points[i - 1].drop) && (i == i1 || v >= points[i + 1].drop);
      const bool below = (i == i0 || v <= points[i - 1].drop) && (i == i1 || v <= points[i + 1].drop);
      if (above) highs.emplace_back(-v, i);
      if (below) lows.emplace_back(v, i);
    }
    std::sort(highs.begin(), highs.end());
    std::sort(lows.begin(), lows.end());
    const auto refine = [&](std::size_t i, double sign) {
      double a = flows[i > i0 ? i - 1 : i], b = flows[i < i1 ? i + 1 : i];
      const double phi = 0.5 * (std::sqrt(5.0) - 1.0);
      const auto value = [&](double q) {
        const RowPoint p = walk.at(q);
        return p.in_range ? sign * p.drop : -std::numeric_limits<double>::infinity();
      };
      double c = b - phi * (b - a), d = a + phi * (b - a), fc = value(c), fd = value(d);
      for (int it = 0; it < 120 && c < d; ++it) {
        if (fc >= fd) {
          b = d;
          d = c;
          fd = fc;
          c = b - phi * (b - a);
          fc = value(c);
        } else {
          a = c;
          c = d;
          fc = fd;
          d = a + phi * (b - a);
          fd = value(d);
        }
      }
      if (std::isfinite(fc)) take(c, sign * fc);
      if (std::isfinite(fd)) take(d, sign * fd);
    };
    for (std::size_t k = 0; k < highs.size() && k < 3; ++k) refine(highs[k].second, 1.0);
    for (std::size_t k = 0; k < lows.size() && k < 3; ++k) refine(lows[k].second, -1.0);
    out.most = std::fmax(out.most, most);
    out.least = std::fmin(out.least, least);
    std::sort(stretch.begin(), stretch.end());
    for (std::size_t i = 0; i + 1 < stretch.size(); ++i) {
      double a = stretch[i].first, b = stretch[i + 1].first;
      const bool rising = stretch[i + 1].second >= held;
      if ((stretch[i].second >= held) == rising) continue;
      for (int it = 0; it < 200; ++it) {
        const double mid = 0.5 * (a + b);
        if (mid == a || mid == b) break;
        const RowPoint p = walk.at(mid);
        if (!p.in_range) break;
        ((p.drop >= held) == rising ? b : a) = mid;
      }
      out.crossings.push_back(0.5 * (a + b));
    }
    if (!out.meets && least <= held && held <= most) {
      out.meets = true;
      out.meets_flow = std::fabs(most - held) < std::fabs(least - held) ? most_at : least_at;
      // (near the extreme nearer the difference; any flow of the stretch
      // between the two meets it)
    }
    i0 = i1 + 1;
  }
  // A crossing where there is one (the least in magnitude), rather than the
  // flow of an extreme.
  if (!out.crossings.empty()) {
    out.meets_flow = out.crossings.front();
    for (const double q : out.crossings)
      if (std::fabs(q) < std::fabs(out.meets_flow)) out.meets_flow = q;
  }
  out.walks = walk.walks();
  return out;
}

// A dead end's forced pressure walked: from `node` towards a fixed
// pressure (or to `root`, a free node, where given) over links not closed
// whose far side (the node's) reaches no fixed pressure, each link carrying
// what the sources of that side sum to; the pressures walked from the fixed
// one (from `p_root` at `root`) to `node`, water at each node's own pressure
// as in the row's walk (past the range, the last node's in range). Found
// where there is such a way.
struct DeadEndWalk {
  bool found = false, in_range = false;  // in_range: every pressure of the way
  double pressure = 0.0;                 // node's
  double above = 0.0;                    // node's less the fixed one's (root's)
};
inline DeadEndWalk walk_dead_end(std::int32_t node, std::int32_t root = 0, double p_root = 0.0) {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  const auto sz = [](std::int32_t i) { return static_cast<std::size_t>(i); };
  const auto links_of = row_detail::open_links_of();
  DeadEndWalk out;
  if (fixed_pressure(node)) return out;
  // The side of link l that holds k: its nodes, and whether a fixed
  // pressure lies on it.
  const auto side = [&](std::int32_t l, std::int32_t k, double& sources) {
    std::vector<bool> seen(sz(nf) + 1, false);
    std::vector<std::int32_t> order{k};
    seen[sz(k)] = true;
    sources = 0.0;
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (fixed_pressure(order[i])) return false;
      sources += gar_fluidnodemassflowsources(order[i]);
      for (const std::int32_t e : links_of[sz(order[i])]) {
        if (e == l) continue;
        const std::int32_t o = row_detail::other_end(e, order[i]);
        if (!seen[sz(o)]) {
          seen[sz(o)] = true;
          order.push_back(o);
        }
      }
    }
    return true;
  };
  std::vector<std::int32_t> path_links;
  std::vector<double> carried;
  std::int32_t at = node;
  while (root != 0 ? at != root : !fixed_pressure(at)) {
    std::int32_t next_link = 0;
    double sources = 0.0;
    for (const std::int32_t l : links_of[sz(at)]) {
      if (!path_links.empty() && l == path_links.back()) continue;
      double s = 0.0;
      // Every other link of `at` must lead into a dead end too but one:
      // the way on, whose far side holds the fixed pressure.
      const std::int32_t o = row_detail::other_end(l, at);
      if (side(l, o, s)) continue;
      if (next_link != 0) return out;  // two ways on: no dead end
      next_link = l;
    }
    if (next_link == 0 || path_links.size() > sz(nf)) return out;
    if (!side(next_link, at, sources)) return out;
    path_links.push_back(next_link);
    carried.push_back(sources);  // out of `at`'s side, towards the fixed pressure
    at = row_detail::other_end(next_link, at);
  }
  out.found = true;
  std::vector<PipeEnd> ends(sz(nf), PipeEnd{});
  std::vector<double> flows(sz(FLAGS.NumMassFlowLinks), 0.0);
  // The flows of the way's links (the junctions' feeding fluxes of the rest
  // taken as none).
  std::int32_t k = node;
  for (std::size_t i = 0; i < path_links.size(); ++i) {
    const std::int32_t l = path_links[i];
    flows[sz(l - 1)] = network_first(l) == k ? carried[i] : -carried[i];
    k = row_detail::other_end(l, k);
  }
  double p = root != 0 ? p_root : gar_fluidnodepressures(at);
  const double p_start = p;
  if (!physical_pressure(p + GLOR.PABS)) return out;
  ends[sz(at - 1)] = network_pipe_end(at, p);
  // (Past the range, where no water is, a node's water is the last node's
  // in range: the walk goes on to `node` for the figure to compare.)
  out.in_range = true;
  PipeEnd last = ends[sz(at - 1)];
  for (std::size_t i = path_links.size(); i-- > 0;) {
    const std::int32_t l = path_links[i], u = k, v = row_detail::other_end(l, u);
    const double m = flows[sz(l - 1)], head = gar_massflowlinkpressuresources(l);
    const bool forward = network_first(l) == u;
    const auto water = [&](double pressure) {
      if (!out.in_range || !physical_pressure(pressure + GLOR.PABS)) {
        PipeEnd e = network_pipe_end(v, p_start);
        e.density = last.density;
        e.viscosity = last.viscosity;
        return e;
      }
      return network_pipe_end(v, pressure);
    };
    double pv = p;
    ends[sz(v - 1)] = water(pv);
    for (int it = 0; it < 12; ++it) {
      const double drop = network_law_drop(l, m, ends, &flows) - head;
      const double next = forward ? p - drop : p + drop;
      const bool stands = next == pv || std::fabs(next - pv) <= 1.0e-14 * std::fabs(next);
      pv = next;
      ends[sz(v - 1)] = water(pv);
      if (stands || !out.in_range) break;
    }
    if (!physical_pressure(pv + GLOR.PABS)) out.in_range = false;
    if (out.in_range) last = ends[sz(v - 1)];
    p = pv;
    k = v;
  }
  out.pressure = p;
  out.above = p - p_start;
  return out;
}

// Starts for own_solution on the loaded network where it is a row between
// its two fixed pressures (loaded_row): each crossing of the row's laws
// walked with each node's water at its own pressure (check_row_walk, at
// kRowGuessPerDecade), its row's pressures and flows as walked, the dead
// ends' tree links carrying their sources, their other links none, their
// nodes at their row node's pressure. (row_scan_guesses walks with the
// water at the loaded pressures: where the row's momentum fluxes all but
// cancel, as in a loss-free row whose ends have equal bores, what is left
// is the water's, and its crossings are not these.) None where the network
// is no such row.
inline std::vector<NetworkGuess> row_walk_guesses() {
  std::vector<std::int32_t> held;
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
    if (fixed_pressure(k)) held.push_back(k);
  if (held.size() != 2) return {};
  const LoadedRow row = loaded_row(held[0], held[1]);
  if (!row.found) return {};
  const RowWalkCheck check = check_row_walk(held[0], held[1], kRowGuessPerDecade);
  std::vector<NetworkGuess> guesses;
  RowWalker walk(row, gar_fluidnodepressures(held[0]));
  for (const double q : check.crossings) {
    std::vector<double> walked;
    if (!walk.at(q, &walked).in_range) continue;
    NetworkGuess guess;
    guess.start = kStartRowScan;
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) guess.pressures.push_back(gar_fluidnodepressures(k));
    for (std::size_t i = 0; i < row.nodes.size(); ++i)
      guess.pressures[static_cast<std::size_t>(row.nodes[i] - 1)] = walked[i];
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
      if (const std::int32_t root = row.roots[static_cast<std::size_t>(k)]; root != 0)
        guess.pressures[static_cast<std::size_t>(k - 1)] = guess.pressures[static_cast<std::size_t>(root - 1)];
    guess.flows = row.dead;
    double grown = q;
    for (std::size_t i = 0; i < row.links.size(); ++i) {
      if (i > 0) grown += row.joins[i];
      guess.flows[static_cast<std::size_t>(row.links[i] - 1)] =
          network_first(row.links[i]) == row.nodes[i] ? grown : -grown;
    }
    guesses.push_back(guess);
  }
  return guesses;
}

}  // namespace tna::testing
