// Random water networks for the hydraulic passes, and the networks' own
// solution: what the hydraulic tests and the network benchmark
// (bench/hydraulics/network_driver.cpp) share. No GoogleTest here.
//
// A network is fluid nodes 1, 2, ... (status "J" or "F", a pipe piece each)
// and links between them; network_description makes its model description
// (water at 20 degrees, each node at its start pressure), set_heads puts its
// pump heads on the loaded links and set_sources its node mass sources on
// the loaded nodes. own_solution solves the loaded network's law
// independently of the hydraulic passes: Newton's method with a trust
// region, from several starts, on the law written out in
// tests/fluid/friction_law.hpp; damped_newton solves it by Newton's method
// with a line search from one start.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fluid/fluid_node_rules.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "store/pcs_fluid.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/store/fluid_link_models.hpp"
#include "tools/mdb_writer/model_description.hpp"

namespace tna::testing {

// ---- networks ----

struct NetNode {
  char status;
  double bore, length;
  double roughness = 1.5e-6;  // a drawn tube's
  double pressure = 2.0e5;    // its start, Pa (a "J" node's held pressure)
  double source = 0.0;        // its mass source, kg/s (into the node)
};
struct NetLink {
  std::int32_t first, second;
  double gp, head;
};
struct Network {
  std::vector<NetNode> nodes;  // fluid nodes 1, 2, ... in order
  std::vector<NetLink> links;
  // What a generator drew beyond its plain networks (the rows kind's
  // classes, tests/fluid/row_networks.hpp): 0 none, else the class's letter.
  char drawn = 0;
  // A valve that a transient closes (links[valve - 1], from 1; 0 none): the
  // network as given holds it closed (its GP 0), `valve_open` is its GP
  // open.
  std::int32_t valve = 0;
  double valve_open = 0.0;
  // A row drawn at the edge of the pressure range: where not 0, the ends'
  // difference is to be `edge` times the one at which the row's laws take a
  // free node's pressure to 0 (set_edge_ends, on the loaded network).
  double edge = 0.0;
};

// Water at 20 degrees in the network's pipes, each node at its start
// pressure, every link at `start` kg/s.
inline mdb::ModelDescription network_description(const Network& net, double start) {
  constexpr double kPi = 3.1415926535897931;
  mdb::ModelDescription d;
  d.model_name = d.main.name = "NET";
  d.control_constants["LENGTH"] = {true, 60};
  d.control_constants["TABS"] = {true, 273.15};
  d.control_constants["PABS"] = {true, 0.0};
  d.control_constants["STEFAN"] = {true, 5.6704e-8};
  for (std::size_t k = 0; k < net.nodes.size(); ++k) {
    mdb::FluidNode n = fluid_node(static_cast<std::int32_t>(k + 1));
    n.status = net.nodes[k].status;
    n.T = 20.0;
    n.P = net.nodes[k].pressure;
    n.FD = net.nodes[k].bore;
    n.FLA = kPi * n.FD * n.FD / 4.0;
    n.FL = net.nodes[k].length;
    n.FF = net.nodes[k].roughness;
    d.main.fluid_nodes.push_back(n);
  }
  for (const NetLink& l : net.links) {
    mdb::MassFlowLink m = flow(here(l.first), here(l.second), start);
    m.GP = l.gp;
    d.main.mass_flow_links.push_back(m);
  }
  return d;
}

// The pump heads, after loading, each on a loaded link with its ends (the
// loader orders the links).
inline void set_heads(const Network& net) {
  for (const NetLink& l : net.links) {
    if (l.head == 0.0) continue;
    for (std::int32_t k = 1; k <= FLAGS.NumMassFlowLinks; ++k) {
      if (gar_massflowlinkcondnodepairs(2 * k - 1) == l.first && gar_massflowlinkcondnodepairs(2 * k) == l.second &&
          gar_massflowlinkpressuresources(k) == 0.0) {
        gar_massflowlinkpressuresources(k) = l.head;
        break;
      }
    }
  }
}

// The node mass sources, after loading, each on its loaded node (the
// network's node k is fluid node k), at the node's temperature, as a
// model's blocks put them on.
inline void set_sources(const Network& net) {
  for (std::size_t k = 0; k < net.nodes.size(); ++k) {
    const auto node = static_cast<std::int32_t>(k + 1);
    gar_fluidnodemassflowsources(node) = net.nodes[k].source;
    if (net.nodes[k].source != 0.0) gar_fluidnodemasssourcetemps(node) = gar_fluidnodetemps(node);
  }
}

// ---- random networks ----

// Uniform in [0, 1) from a generator whose sequence the standard fixes.
inline double network_uniform(std::mt19937_64& g) { return static_cast<double>(g() >> 11) * 0x1p-53; }
inline std::int32_t network_pick(std::mt19937_64& g, std::int32_t lo, std::int32_t hi) {
  return lo + static_cast<std::int32_t>(network_uniform(g) * (hi - lo + 1));
}

// What random_network draws beyond its plain mix. Either option draws more
// numbers, so that a generator gives other networks with it than without.
struct NetworkMix {
  // Each node's roughness log-uniform from a drawn tube's 1.5E-6 m to a
  // fifth of its bore (relative roughness about 1E-4 to 0.2: the turbulent
  // fit's constant then steps within the flows the heads drive), not the
  // drawn tube's of every node.
  bool rough = false;
  // Each link without fitting loss (GP 1E12) with probability one half,
  // else GP 0.9 to 0.99 as in the plain mix: a link from a narrow node into
  // a wide one then recovers pressure (its law may fall with its flow), and
  // some networks have no physical solution, or none at all.
  bool without_fitting_losses = false;
};
// The widened mix: rough pipes and links without fitting loss.
inline constexpr NetworkMix kWideMix{true, true};

// 6 to 20 free nodes of 3 to 14 mm pipe, 0.2 to 1 m long, between two "J"
// nodes (1 and the last): each free node fed from a node before it and
// feeding one after it, and 1 to n/2 + 1 cross links between any two nodes
// (loops, parallel links, links between the "J" nodes' neighbours), and
// pump heads of 100 Pa to 32 kPa on one or two links. In the plain mix
// every link has a fitting loss of about one velocity head (GP 0.9 to
// 0.99, which outweighs what a widening recovers, so that every link's
// drop rises with its flow and the network has one solution) and every
// pipe a drawn tube's roughness; `mix` widens both.
inline Network random_network(std::mt19937_64& g, NetworkMix mix = {}) {
  Network net;
  const std::int32_t free = network_pick(g, 6, 20), total = free + 2;
  for (std::int32_t k = 1; k <= total; ++k) {
    net.nodes.push_back(
        {k == 1 || k == total ? 'J' : 'F', 3.0e-3 + 11.0e-3 * network_uniform(g), 0.2 + 0.8 * network_uniform(g)});
    if (mix.rough) {
      NetNode& n = net.nodes.back();
      n.roughness = 1.5e-6 * std::pow(n.bore / 5.0 / 1.5e-6, network_uniform(g));
    }
  }
  const auto gp = [&] {
    if (mix.without_fitting_losses && network_uniform(g) < 0.5) return 1.0e12;
    return 0.9 + 0.09 * network_uniform(g);
  };
  for (std::int32_t k = 2; k < total; ++k) net.links.push_back({network_pick(g, 1, k - 1), k, gp(), 0.0});
  for (std::int32_t k = 2; k < total; ++k) net.links.push_back({k, network_pick(g, k + 1, total), gp(), 0.0});
  const std::int32_t cross = network_pick(g, 1, free / 2 + 1);
  for (std::int32_t c = 0; c < cross; ++c) {
    const std::int32_t a = network_pick(g, 1, total), b = network_pick(g, 1, total);
    if (a != b && !(a == 1 && b == total) && !(a == total && b == 1)) net.links.push_back({a, b, gp(), 0.0});
  }
  const std::int32_t pumps = network_pick(g, 1, 2);
  for (std::int32_t p = 0; p < pumps; ++p) {
    NetLink& l = net.links[static_cast<std::size_t>(network_pick(g, 0, static_cast<std::int32_t>(net.links.size()) - 1))];
    l.head = 100.0 + 31900.0 * network_uniform(g);
  }
  std::stable_sort(net.links.begin(), net.links.end(),
                   [](const NetLink& a, const NetLink& b) { return a.first < b.first; });
  return net;
}

// The network of one seed in the widened mix (the benchmark's and the
// tests' seeds name networks so).
inline Network wide_network(std::uint64_t seed) {
  std::mt19937_64 g(seed);
  return random_network(g, kWideMix);
}

// ---- the network's own solution ----

inline std::int32_t network_first(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * l - 1); }
inline std::int32_t network_second(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * l); }

// Whether link l is closed: a fitting loss GP of 0 lets no flow through,
// whatever its drop.
inline bool network_closed(std::int32_t l) { return gar_massflowlinkfittinglosses(l) == 0.0; }

// Fluid node k's pipe end for the law: water at its temperature and at
// pressure p.
inline PipeEnd network_pipe_end(std::int32_t k, double p) {
  // (The node's vapour quality as loaded: a "J" node held below the
  // saturation pressure holds steam, as the passes take it.)
  const double t = gar_fluidnodetemps(k), x = gar_fluidnodevapourqualities(k);
  const std::int32_t node = FLAGS.NumThermalNodes + k;
  return {gar_fluidnodeflowareas(k), gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k),
          gar_fluidnodewallroughnesses(k), XRHO(p, t, x, 2, node), XVISC(p, t, x, 2, node)};
}

// Each fluid node's pipe end for the law: water at its temperature and at
// pressure p[k - 1].
inline std::vector<PipeEnd> network_pipe_ends(const std::vector<double>& p) {
  std::vector<PipeEnd> ends;
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) ends.push_back(network_pipe_end(k, p[static_cast<std::size_t>(k - 1)]));
  return ends;
}

// ---- junctions ("Q" and "S" nodes) ----

inline char network_status(std::int32_t k) { return gar_fluidnodestatuses(k)[0]; }
inline bool network_junction(char status) { return status == 'Q' || status == 'S'; }
// Whether link l has a junction at either end (its law then takes the
// momentum-flux table's terms, junction_link_drop).
inline bool network_junction_link(std::int32_t l) {
  return network_junction(network_status(network_first(l))) || network_junction(network_status(network_second(l)));
}

// The other link of node n for link l, as the momentum-flux table names
// it: node n's mass-flow links in the order of its fluid conductor store
// (its first section), the first that is not l; where that link's far node
// has status "S", the next one that is not l (the first still where there
// is no next). 0 where n has no link but l.
inline std::int32_t network_other_link(std::int32_t n, std::int32_t l) {
  std::int32_t first = 0, section = 0, cursor = 0, number = 0, neighbour = 0;
  do {
    SFUNPK(1, n, gar_thermalnodestatuses.vec(), gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), section, cursor, number,
           neighbour);
    if (cursor == 0 || section != 1 || number == l) continue;
    if (first != 0) return number;
    first = number;
    if (network_status(neighbour) != 'S') return first;
  } while (cursor != 0 && section <= 1);
  return first;
}

// What the junction laws read of the loaded network, per link (l - 1):
// its ends' statuses and, for a junction link, each end's other link (0
// none). Found once for the many calls of a solve; the law is the same
// with it or without.
struct JunctionTable {
  std::vector<char> first, second;
  std::vector<std::int32_t> other_first, other_second;
  bool junction(std::int32_t l) const {
    const auto i = static_cast<std::size_t>(l - 1);
    return network_junction(first[i]) || network_junction(second[i]);
  }
};
inline JunctionTable network_junction_table() {
  JunctionTable t;
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
    const std::int32_t f = network_first(l), s = network_second(l);
    t.first.push_back(network_status(f));
    t.second.push_back(network_status(s));
    const bool junction = t.junction(l);
    t.other_first.push_back(junction ? network_other_link(f, l) : 0);
    t.other_second.push_back(junction ? network_other_link(s, l) : 0);
  }
  return t;
}

// The flow of node n's other link o (for a link of n) where it feeds n
// (runs into n: positive with n its second node, negative with n its
// first), else 0; the links' flows from `flows` (per link), or where that
// is null from the loaded flows.
inline double network_feed(std::int32_t n, std::int32_t o, const std::vector<double>* flows) {
  if (o == 0) return 0.0;
  const double q = flows != nullptr ? (*flows)[static_cast<std::size_t>(o - 1)] : gar_massflowlinkflowrates(o);
  return (q > 0.0 && network_second(o) == n) || (q < 0.0 && network_first(o) == n) ? q : 0.0;
}

// The flow just above rest at which a junction link's law is taken for its
// side of the jump at rest: its quadratic terms vanish there, its laminar
// friction (finite times the flow) all but does.
inline constexpr double kJustAboveRest = 1.0e-200;

// The drop link l asks at flow m of either sign: the law of the flow's
// direction, its upstream end first (ends per fluid node). A link with a
// junction at an end takes junction_link_drop's law, the feeding flows of
// its ends' other links from `flows` (per link; null: the loaded flows).
// `table` (network_junction_table) spares finding the statuses and other
// links again.
inline double network_law_drop(std::int32_t l, double m, const std::vector<PipeEnd>& ends,
                               const std::vector<double>* flows = nullptr, const JunctionTable* table = nullptr) {
  const std::int32_t f = network_first(l), s = network_second(l);
  const auto i = static_cast<std::size_t>(l - 1);
  const char cf = table != nullptr ? table->first[i] : network_status(f);
  const char cs = table != nullptr ? table->second[i] : network_status(s);
  const PipeEnd& a = ends[static_cast<std::size_t>(f - 1)];
  const PipeEnd& b = ends[static_cast<std::size_t>(s - 1)];
  const double gp = gar_massflowlinkfittinglosses(l);
  if (network_junction(cf) || network_junction(cs)) {
    const auto other = [&](std::int32_t n, bool at_first) {
      return table != nullptr ? (at_first ? table->other_first[i] : table->other_second[i]) : network_other_link(n, l);
    };
    const double qf = m > 0.0 && cf == 'Q' && cs != 'S' ? network_feed(f, other(f, true), flows) : 0.0;
    const double qs = m <= 0.0 && cs == 'Q' && cf != 'S' ? network_feed(s, other(s, false), flows) : 0.0;
    return junction_link_drop(m, a, b, gp, cf, cs, qf, qs);
  }
  if (m == 0.0) return 0.0;
  return m > 0.0 ? link_drop(m, a, b, gp) : -link_drop(-m, b, a, gp);
}

// The two sides of link l's law at rest: at 0 (the m <= 0 row) and just
// above (kJustAboveRest). Apart only for a junction link whose table gives
// it a feeding flux there.
struct RestSides {
  double at = 0.0, above = 0.0;
  bool apart() const { return at != above; }
};
inline RestSides network_rest_sides(std::int32_t l, const std::vector<PipeEnd>& ends,
                                    const std::vector<double>* flows = nullptr, const JunctionTable* table = nullptr) {
  if (!(table != nullptr ? table->junction(l) : network_junction_link(l))) return {};
  return {network_law_drop(l, 0.0, ends, flows, table), network_law_drop(l, kJustAboveRest, ends, flows, table)};
}

// The network benchmark's controls of the hydraulic passes, as FLTNTS
// takes them: RELXMA `relxma`, MINFLO 1E-9 kg/s, MINDP 1E-6 Pa, NLOOPH 500,
// no gravity, at `dampm`.
inline constexpr std::int32_t kNetworkNlooph = 500;
inline constexpr double kNetworkMindp = 1.0e-6;  // Pa
inline void set_network_controls(double relxma, double dampm) {
  GLOR.MINDP = kNetworkMindp;
  GLOR.MINFLO = 1.0e-9;
  GLOR.RELXMA = relxma;
  GLOR.DAMPM = dampm;
  GLOI.NLOOPH = kNetworkNlooph;
  GLOR.GRAVX = GLOR.GRAVY = GLOR.GRAVZ = 0.0;
  gcc_setmodule("FLTNTS");
}

// The loaded network's flow scale from its links with a loss (a rough wall
// at an end, or a fitting loss GP below 1E6): the largest flow, either way,
// at which such a link's law asks the network's drop scale (the largest
// difference of fixed pressures or pump head, at least 1 Pa), with water at
// the loaded pressures and every other link at rest (bisection within 1E3
// kg/s); 0 where none does. Never from a link without loss, whose law asks
// next to no drop at any flow.
inline double lossy_flow_scale() {
  const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
  std::vector<double> p;
  for (std::int32_t k = 1; k <= nf; ++k) p.push_back(gar_fluidnodepressures(k));
  double drop = 1.0;
  for (std::int32_t l = 1; l <= nl; ++l) drop = std::fmax(drop, std::fabs(gar_massflowlinkpressuresources(l)));
  for (std::int32_t a = 1; a <= nf; ++a)
    for (std::int32_t b = 1; b <= nf; ++b)
      if (fixed_pressure(a) && fixed_pressure(b))
        drop = std::fmax(drop, p[static_cast<std::size_t>(a - 1)] - p[static_cast<std::size_t>(b - 1)]);
  const std::vector<PipeEnd> ends = network_pipe_ends(p);
  const std::vector<double> still(static_cast<std::size_t>(nl), 0.0);
  double scale = 0.0;
  for (std::int32_t l = 1; l <= nl; ++l) {
    if (network_closed(l)) continue;
    if (!(gar_massflowlinkfittinglosses(l) < 1.0e6 || gar_fluidnodewallroughnesses(network_first(l)) > 0.0 ||
          gar_fluidnodewallroughnesses(network_second(l)) > 0.0))
      continue;
    for (const double sign : {1.0, -1.0}) {
      const auto asks = [&](double m) { return sign * network_law_drop(l, sign * m, ends, &still); };
      if (!(asks(1.0e3) > drop)) continue;
      double lo = 0.0, hi = 1.0e3;
      for (int i = 0; i < 200 && hi - lo > 1.0e-15 * hi; ++i) {
        const double mid = 0.5 * (lo + hi);
        (asks(mid) < drop ? lo : hi) = mid;
      }
      scale = std::fmax(scale, hi);
    }
  }
  return scale;
}

// LU factorisation with partial pivoting of the n x n row-major matrix a,
// then the solution of a x = b into b. False where a pivot is 0 or the
// solution is not finite.
inline bool network_dense_solve(std::vector<double> matrix, std::vector<double>& rhs, std::size_t n) {
  // Raw pointers: the tests compile this without optimisation.
  double* const a = matrix.data();
  double* const b = rhs.data();
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t p = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::fabs(a[r * n + c]) > std::fabs(a[p * n + c])) p = r;
    if (!(std::fabs(a[p * n + c]) > 0.0)) return false;
    if (p != c) {
      for (std::size_t k = 0; k < n; ++k) std::swap(a[c * n + k], a[p * n + k]);
      std::swap(b[c], b[p]);
    }
    const double* const pivot_row = a + c * n;
    for (std::size_t r = c + 1; r < n; ++r) {
      double* const row = a + r * n;
      const double f = row[c] / pivot_row[c];
      if (f == 0.0) continue;
      for (std::size_t k = c; k < n; ++k) row[k] -= f * pivot_row[k];
      b[r] -= f * b[c];
    }
  }
  for (std::size_t c = n; c-- > 0;) {
    double s = b[c];
    for (std::size_t k = c + 1; k < n; ++k) s -= a[c * n + k] * b[k];
    b[c] = s / a[c * n + c];
  }
  for (std::size_t c = 0; c < n; ++c)
    if (!std::isfinite(b[c])) return false;
  return true;
}

// The starts of own_solution, by number.
inline constexpr std::int32_t kStartGuess = -1, kStartRest = 0, kStartFlowing = 1, kStartLaminar = 2,
                              kStartContinued = 3, kStartRandom = 4;

// A state to start from besides own_solution's own starts (every fluid
// node's pressure, every link's flow).
struct NetworkGuess {
  std::vector<double> pressures, flows;
  std::int32_t start = kStartGuess;  // the number its state is found under
};

// One state that meets the network's law (see own_solution).
struct NetworkState {
  std::vector<double> pressures, flows;  // per fluid node, per link
  std::vector<double> conductances;      // per link: its flow over its drop (its slope at rest)
  std::int32_t start = 0;                // the start it was found from (kStartRest ...)
  // Whether every pressure is one a fluid can have (absolute, in (0, 1E9] Pa).
  bool physical() const {
    return std::all_of(pressures.begin(), pressures.end(),
                       [](double p) { return physical_pressure(p + GLOR.PABS); });
  }
  // The fluid nodes whose pressure no fluid can have.
  std::vector<std::int32_t> nodes_out_of_range() const {
    std::vector<std::int32_t> out;
    for (std::size_t k = 0; k < pressures.size(); ++k)
      if (!physical_pressure(pressures[k] + GLOR.PABS)) out.push_back(static_cast<std::int32_t>(k + 1));
    return out;
  }
};

struct OwnSolution {
  // Every distinct state found (flows apart by more than 1E-6 of the
  // largest), in the order of the starts that found them.
  std::vector<NetworkState> states;
  // The first physical state found, else the first state; empty where none.
  std::vector<double> pressures, flows, conductances;
  bool solved = false;  // a state was found
  bool physical_state = false;
  // Whether the start from rest, and the one from 0.01 kg/s on every link,
  // ended on a physical state by itself (the latter known where it was
  // solved: every start is with OwnStarts::every).
  bool reached_from_rest = false, reached_from_flowing = false;
  bool physical() const { return physical_state; }
  // The state whose flows lie nearest to `flows` (largest difference);
  // nullptr where there is none.
  const NetworkState* nearest(const std::vector<double>& flows_now) const {
    const NetworkState* best = nullptr;
    double least = std::numeric_limits<double>::infinity();
    for (const NetworkState& s : states) {
      double d = 0.0;
      for (std::size_t i = 0; i < s.flows.size() && i < flows_now.size(); ++i)
        d = std::fmax(d, std::fabs(s.flows[i] - flows_now[i]));
      if (d < least) {
        least = d;
        best = &s;
      }
    }
    return best;
  }
};

// How far a state of the loaded network is off its law (water at each
// node's pressure), in flow terms over the state's largest flow M: for each
// link the distance from its flow to the nearest flow at which its law asks
// its drop, give or take the drop's rounding (8 units in the last place of
// the pressures, head and law value), found to within a factor of 2 by
// doubling a bracket about the flow from 1E-15 M; for each free node its
// balance with its source. At a step of the fit a drop between the step's
// two sides is met at the step's flow; likewise at rest (flow 0, or at most
// `still`) a drop between the two sides of a junction link's jump there
// (network_rest_sides). A junction link's law takes its ends' feeding
// fluxes from the state's flows, and the bracket moves those flows (its
// ends' other links') by as much either way: the passes judge a feeding
// flux at the flows of the pass before. M is floored at 1E-15 kg/s. With
// `still` (the network benchmark gives MINFLO, below which the passes count
// no change of a flow), flows and balances of at most `still` are the
// still fluid the passes do not resolve: M is floored at `still`, a link
// whose flow is at most `still` meets its law where its law asks its drop
// at a flow of at most `still`, and only a node's imbalance beyond `still`
// counts; and with `mindp` (MINDP) a link whose law at its flow and whose
// drop both lie below `mindp` (in magnitude, the drop with its head) meets
// its law, as the passes leave such a link the flow its nodes' balances
// give it.
struct LawMiss {
  double link = 0.0, node = 0.0;  // the largest of each, over M
  std::int32_t worst_link = 0, worst_node = 0;
};
inline LawMiss law_miss(const NetworkGuess& state, double still = 0.0, double mindp = 0.0) {
  const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
  const auto sz = [](std::int32_t i) { return static_cast<std::size_t>(i); };
  const std::vector<PipeEnd> ends = network_pipe_ends(state.pressures);
  const JunctionTable table = network_junction_table();
  double big = std::fmax(1.0e-15, still);
  for (const double m : state.flows) big = std::fmax(big, std::fabs(m));
  LawMiss miss;
  std::vector<double> balance(sz(nf) + 1, 0.0);
  for (std::int32_t k = 1; k <= nf; ++k) balance[sz(k)] = gar_fluidnodemassflowsources(k);
  for (std::int32_t l = 1; l <= nl; ++l) {
    const std::int32_t a = network_first(l), b = network_second(l);
    const double m = state.flows[sz(l - 1)], pa = state.pressures[sz(a - 1)], pb = state.pressures[sz(b - 1)];
    const double head = gar_massflowlinkpressuresources(l), drop = pa - pb + head;
    balance[sz(a)] -= m;
    balance[sz(b)] += m;
    if (network_closed(l)) {
      // A closed link carries none.
      if (std::fabs(m) / big > miss.link) {
        miss.link = std::fabs(m) / big;
        miss.worst_link = l;
      }
      continue;
    }
    const std::vector<double>* flows = &state.flows;
    const auto law = [&](double q, const std::vector<double>* with) { return network_law_drop(l, q, ends, with, &table); };
    const double at = law(m, flows);
    const double rounding =
        8.0 * std::numeric_limits<double>::epsilon() * (std::fabs(pa) + std::fabs(pb) + std::fabs(head) + std::fabs(at));
    double off = std::numeric_limits<double>::infinity();
    if (std::fabs(at) < mindp && std::fabs(drop) < mindp) off = 0.0;
    if (off != 0.0 && std::fabs(m) <= still) {
      double lo = at, hi = at;
      for (const double q : {-still, 0.0, still}) {
        lo = std::fmin(lo, law(q, flows));
        hi = std::fmax(hi, law(q, flows));
      }
      if (lo <= drop + rounding && hi >= drop - rounding) off = 0.0;
    }
    // A junction link at rest whose law jumps there meets any drop between
    // the jump's two sides.
    if (const RestSides rest = network_rest_sides(l, ends, flows, &table);
        off != 0.0 && rest.apart() && (m == 0.0 || std::fabs(m) <= still) &&
        std::fmin(rest.at, rest.above) <= drop + rounding && std::fmax(rest.at, rest.above) >= drop - rounding)
      off = 0.0;
    // A junction link's law moves with its ends' feeding flows too: within
    // d of the state, each of them may lie d either way as well.
    const std::int32_t feed_f = table.other_first[sz(l - 1)], feed_s = table.other_second[sz(l - 1)];
    std::vector<double> shifted;
    for (double d = 1.0e-15 * big; off != 0.0 && d <= 10.0 * big; d *= 2.0) {
      const double below = law(m - d, flows), above = law(m + d, flows);
      double lo = std::fmin(at, std::fmin(below, above)), hi = std::fmax(at, std::fmax(below, above));
      for (const double shift : {-d, d}) {
        if (feed_f == 0 && feed_s == 0) break;
        shifted = state.flows;
        if (feed_f != 0) shifted[sz(feed_f - 1)] += shift;
        if (feed_s != 0 && feed_s != feed_f) shifted[sz(feed_s - 1)] += shift;
        for (const double q : {m - d, m, m + d}) {
          const double v = law(q, &shifted);
          lo = std::fmin(lo, v);
          hi = std::fmax(hi, v);
        }
      }
      if (lo <= drop + rounding && hi >= drop - rounding) {
        off = d / big;
        break;
      }
    }
    if (off > miss.link) {
      miss.link = off;
      miss.worst_link = l;
    }
  }
  for (std::int32_t k = 1; k <= nf; ++k) {
    const double beyond = std::fmax(0.0, std::fabs(balance[sz(k)]) - still);
    if (fixed_pressure(k) || !(beyond / big > miss.node)) continue;
    miss.node = beyond / big;
    miss.worst_node = k;
  }
  return miss;
}

// Which starts own_solution takes.
struct OwnStarts {
  int random = 4;      // seeded random starts
  int more = 60;       // further random starts, until one finds a physical state
  std::vector<NetworkGuess> guesses;  // then these, until one finds a physical state
  bool own = true;     // false: the guesses alone, each of them
  bool every = false;  // true: the own starts up to `random` all, for every state they find;
                       // false: up to the first that finds a physical state
  // Newton's method with a backtracking line search in place of the trust
  // region (damped_newton).
  bool line_search = false;
};

// The loaded network's own solution at its present temperatures: every
// link's flow m meets its law, m R(m) = P(first) - P(second) + head, every
// free node balances with its mass source (no storage), the "J" and "R"
// nodes hold their pressures, and water properties at each node's pressure.
//
// Unknowns: the free pressures and the flows. Newton's method on them with
// a trust region (Powell's dogleg, the variables scaled by the norms of the
// Jacobian's columns; link equations in drop terms over the network's drop
// scale, node equations in flow terms over its flow scale), the water
// properties held within a round and taken at the new pressures between
// rounds until they move no pressure by 1E-6 Pa. Starts: rest, 0.01 kg/s on
// every link, the laminar solution (the full Newton step from rest, whose
// slopes are the laminar ones), a continuation (every link given a loss
// that makes its law rise, then the loss taken away in steps, each solved
// from the last: it ends where the branch folds back), and seeded random
// states (flows within the flow scale of 0 either way, free pressures
// within the drop scale of the first "J" node's), in this order up to the
// first that finds a physical state (or all of them: OwnStarts::every);
// where none of these finds one, further random ones and then the guesses.
// Networks whose laws fall with their flows (links without fitting loss
// that widen) may have several states, or local minima of the residuals
// that a start stalls in: a network for which no start finds a state may
// still have one.
//
// A link with a junction ("Q" or "S") at an end takes the momentum-flux
// table's law (network_law_drop, junction_link_drop), its feeding fluxes
// from the state's other flows; its row of the Jacobian has terms in the
// feeding links' unknowns too (their central differences). Where its law
// jumps at rest (a feeding flux at a "Q" end), within kRestBand of the flow
// scale of rest its unknown is its place along its law's graph as at a
// step of the fit (below), the jump the vertical piece at flow 0.
//
// The turbulent fit's constant steps with its roughness term (kFitSteps):
// a link's law jumps up there (as its flow rises, whether the law rises or
// falls about the step), and a network's state may hold a link at such a
// step, its drop anywhere between the law's two sides. Within 1 % of a step
// a link's unknown is its place s along its law's graph with the step's
// jump as a vertical piece: s < 0 the flows below the step, 0 to 1 the
// jump (the flow the step's, the drop from the lower side to the upper),
// above 1 the flows above it, so that Newton's method meets such a state.
//
// A state is accepted where (tolerances):
// - every free node balances to 1E-12 of the network's largest flow M (a
//   sum of a handful of flows rounds to a few units of M's last place);
// - every link's law meets its drop in flow terms: within 1E-12 M of its
//   flow lies a flow at which its law asks the drop, give or take the
//   drop's own rounding, 8 units in the last place of the pressures, head
//   and law value it is made of (its law at its flow and at that flow
//   +-1E-12 M spans the drop); at a step of the fit this holds for any drop
//   between the step's two sides;
// where M is floored at 1E-15 kg/s (a network whose heads drive nothing).
inline OwnSolution own_solution(const OwnStarts& options = {}) {
  const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
  const auto sz = [](std::int32_t i) { return static_cast<std::size_t>(i); };
  std::vector<std::int32_t> unknown(sz(nf) + 1, -1);  // a free node's unknown
  std::size_t np = 0;
  for (std::int32_t k = 1; k <= nf; ++k)
    if (!fixed_pressure(k)) unknown[sz(k)] = static_cast<std::int32_t>(np++);
  const std::size_t n = np + sz(nl);
  std::vector<double> loaded(sz(nf));
  for (std::int32_t k = 1; k <= nf; ++k) loaded[sz(k - 1)] = gar_fluidnodepressures(k);
  std::vector<double> heads(sz(nl));
  for (std::int32_t l = 1; l <= nl; ++l) heads[sz(l - 1)] = gar_massflowlinkpressuresources(l);
  std::vector<double> sources(sz(nf) + 1, 0.0);  // per free node, by number
  for (std::int32_t k = 1; k <= nf; ++k)
    if (unknown[sz(k)] >= 0) sources[sz(k)] = gar_fluidnodemassflowsources(k);

  constexpr double kBalanceTolerance = 1.0e-12, kFlowTolerance = 1.0e-12, kLeastFlow = 1.0e-15;
  constexpr double kStepBand = 1.0e-2;      // a link within this of a step's flow is placed along its graph
  constexpr double kStepSide = 1.0e-13;     // the step's sides: its flow -+ this of it
  constexpr double kRestBand = 1.0e-3;      // a junction link whose law jumps at rest is placed along its graph
                                            // within this of the flow scale of rest
  constexpr double kRounding = 8.0 * std::numeric_limits<double>::epsilon();
  // The line search's (OwnStarts::line_search): its sufficient decrease,
  // its least factor, and the part of the flow scale its balances are
  // scaled by.
  constexpr double kArmijo = 1.0e-4, kLeastFactor = 0x1p-40, kLineSearchBalance = 0.1;

  const auto ends_at = network_pipe_ends;
  // The drop scale: the largest head or difference of held pressures, at
  // least 1 Pa. The flow scale: the largest flow at which a link's law asks
  // the drop scale (at the loaded pressures), 1 g/s where none does.
  double drop_scale = 1.0;
  for (const double h : heads) drop_scale = std::fmax(drop_scale, std::fabs(h));
  for (std::int32_t a = 1; a <= nf; ++a)
    for (std::int32_t b = 1; b <= nf; ++b)
      if (fixed_pressure(a) && fixed_pressure(b)) drop_scale = std::fmax(drop_scale, loaded[sz(a - 1)] - loaded[sz(b - 1)]);
  double flow_scale = 0.0;
  // The law the rounds solve: link l's own, plus `added` times a fitting
  // loss of one velocity head at the narrower end's area and the lesser
  // density, m |m| / (2 rho A^2), which outweighs what any widening
  // recovers (the continuation's homotopy; 0 otherwise).
  double added = 0.0;
  std::vector<double> added_loss;
  const std::vector<double> still(sz(nl), 0.0);  // every link at rest: no junction's feeding flux
  const JunctionTable junctions = network_junction_table();
  {
    const std::vector<PipeEnd> ends = ends_at(loaded);
    for (std::int32_t l = 1; l <= nl; ++l) {
      const PipeEnd& a = ends[sz(network_first(l) - 1)];
      const PipeEnd& b = ends[sz(network_second(l) - 1)];
      const double area = std::fmin(a.area, b.area), rho = std::fmin(a.density, b.density);
      added_loss.push_back(1.0 / (2.0 * rho * area * area));
      if (!(network_law_drop(l, 1.0e3, ends, &still, &junctions) > drop_scale)) continue;
      double lo = 0.0, hi = 1.0e3;
      for (int i = 0; i < 100; ++i) {
        const double mid = 0.5 * (lo + hi);
        (network_law_drop(l, mid, ends, &still, &junctions) < drop_scale ? lo : hi) = mid;
      }
      flow_scale = std::fmax(flow_scale, hi);
    }
    if (!(flow_scale > 0.0)) flow_scale = 1.0e-3;
  }
  // The balances' scale: the flow scale, a tenth of it for the line search
  // (see damped_newton).
  const double balance_scale = options.line_search ? kLineSearchBalance * flow_scale : flow_scale;
  // (A junction link's law takes its ends' feeding fluxes from `flows`,
  // the state's, every other link's flow held.)
  const auto law = [&](std::int32_t l, double m, const std::vector<PipeEnd>& ends, const std::vector<double>& flows) {
    const double own = network_law_drop(l, m, ends, &flows, &junctions);
    return added == 0.0 ? own : own + added * added_loss[sz(l - 1)] * m * std::fabs(m);
  };
  // Link l's law's slope at m: the central difference, or where the two
  // one-sided ones differ by more than twice (a step of the fit within
  // one), the lesser of them (the law's own slope on m's side).
  const auto slope = [&](std::int32_t l, double m, const std::vector<PipeEnd>& ends, const std::vector<double>& flows) {
    const double h = 1.0e-7 * std::fmax(std::fabs(m), 1.0e-9 * flow_scale);
    const double at = law(l, m, ends, flows);
    const double up = (law(l, m + h, ends, flows) - at) / h, down = (at - law(l, m - h, ends, flows)) / h;
    if (std::fabs(up) > 2.0 * std::fabs(down) || std::fabs(down) > 2.0 * std::fabs(up))
      return std::fabs(up) < std::fabs(down) ? up : down;
    return 0.5 * (up + down);
  };
  // The flows (both signs) at which link l's law steps: where an end's
  // Reynolds number crosses a step of the fit's roughness term.
  const auto step_flows = [&](std::int32_t l, const std::vector<PipeEnd>& ends) {
    std::vector<double> out;
    if (network_closed(l)) return out;
    for (const std::int32_t k : {network_first(l), network_second(l)}) {
      const PipeEnd& e = ends[sz(k - 1)];
      for (const double re : fit_step_reynolds(4000.0, 1.0e16, e.roughness, e.diameter)) {
        const double m = re * e.area * e.viscosity / e.diameter;
        out.push_back(m);
        out.push_back(-m);
      }
    }
    return out;
  };

  // A state: every node's pressure, every link's flow, and for a link at a
  // step's flow its place on the step's jump (0 to 1).
  struct Round {
    std::vector<double> p, m, jump;
  };
  // How a link enters a pass: by its flow (width 0), or near a step by its
  // place s along its law's graph (flow step + s width below the step, the
  // step's flow across its jump from drop low to high, step + (s - 1) width
  // above it).
  struct Form {
    double step = 0.0, width = 0.0, low = 0.0, high = 0.0;
    bool along() const { return width > 0.0; }
    double place(double m, double jump) const {
      return m < step ? (m - step) / width : m > step ? 1.0 + (m - step) / width : std::fmin(1.0, std::fmax(0.0, jump));
    }
    double flow(double s) const { return s < 0.0 ? step + s * width : s > 1.0 ? step + (s - 1.0) * width : step; }
  };
  const auto drop_of = [&](const Round& x, std::int32_t l) {
    return x.p[sz(network_first(l) - 1)] - x.p[sz(network_second(l) - 1)] + heads[sz(l - 1)];
  };
  const auto largest_flow = [&](const Round& x) {
    double q = kLeastFlow;
    for (const double v : x.m) q = std::fmax(q, std::fabs(v));
    return q;
  };
  // Whether x meets the law with these properties (the tolerances above).
  const auto meets_law = [&](const Round& x, const std::vector<PipeEnd>& ends) {
    const double big = largest_flow(x);
    std::vector<double> balance = sources;
    for (std::int32_t l = 1; l <= nl; ++l) {
      const double m = x.m[sz(l - 1)], drop = drop_of(x, l), d = kFlowTolerance * big;
      balance[sz(network_first(l))] -= m;
      balance[sz(network_second(l))] += m;
      if (network_closed(l)) {
        if (!(std::fabs(m) <= d)) return false;
        continue;
      }
      const double at = law(l, m, ends, x.m), below = law(l, m - d, ends, x.m), above = law(l, m + d, ends, x.m);
      const double rounding = kRounding * (std::fabs(x.p[sz(network_first(l) - 1)]) +
                                           std::fabs(x.p[sz(network_second(l) - 1)]) + std::fabs(heads[sz(l - 1)]) +
                                           std::fabs(at));
      const double lo = std::fmin(at, std::fmin(below, above)), hi = std::fmax(at, std::fmax(below, above));
      if (!(lo <= drop + rounding && hi >= drop - rounding)) return false;
    }
    for (std::int32_t k = 1; k <= nf; ++k)
      if (unknown[sz(k)] >= 0 && !(std::fabs(balance[sz(k)]) <= kBalanceTolerance * big)) return false;
    return true;
  };
  const auto forms_at = [&](const Round& x, const std::vector<std::vector<double>>& steps,
                            const std::vector<PipeEnd>& ends) {
    std::vector<Form> forms(sz(nl));
    for (std::int32_t l = 1; l <= nl; ++l) {
      const double m = x.m[sz(l - 1)];
      if (!network_closed(l) && junctions.junction(l) && std::fabs(m) <= kRestBand * flow_scale) {
        const double at = law(l, 0.0, ends, x.m), above = law(l, kJustAboveRest, ends, x.m);
        if (at != above) {
          forms[sz(l - 1)] = {0.0, kRestBand * flow_scale, at, above};
          continue;
        }
      }
      double nearest = 0.0, gap = std::numeric_limits<double>::infinity();
      for (const double s : steps[sz(l - 1)])
        if (std::fabs(m - s) < gap) gap = std::fabs(m - (nearest = s));
      if (!(gap <= kStepBand * std::fabs(nearest))) continue;
      const double side = kStepSide * std::fabs(nearest);
      forms[sz(l - 1)] = {nearest, kStepBand * std::fabs(nearest), law(l, nearest - side, ends, x.m),
                          law(l, nearest + side, ends, x.m)};
    }
    return forms;
  };
  // A link's unknown in a pass: its flow or its place.
  const auto variable = [&](const Round& x, const std::vector<Form>& forms, std::size_t i) {
    return forms[i].along() ? forms[i].place(x.m[i], x.jump[i]) : x.m[i];
  };
  // The scaled residuals: the np node rows, then the links'.
  const auto residual = [&](const Round& x, const std::vector<Form>& forms, const std::vector<PipeEnd>& ends) {
    std::vector<double> r(n, 0.0);
    for (std::int32_t k = 1; k <= nf; ++k)
      if (unknown[sz(k)] >= 0) r[sz(unknown[sz(k)])] = sources[sz(k)] / balance_scale;
    for (std::int32_t l = 1; l <= nl; ++l) {
      const auto i = sz(l - 1);
      const Form& f = forms[i];
      const double m = x.m[i];
      double asked = law(l, m, ends, x.m);
      if (f.along()) {
        const double s = variable(x, forms, i);
        if (s >= 0.0 && s <= 1.0) asked = f.low + s * (f.high - f.low);
      }
      // A closed link's equation: its flow, none.
      r[np + i] = network_closed(l) ? m / balance_scale : (asked - drop_of(x, l)) / drop_scale;
      if (const std::int32_t a = unknown[sz(network_first(l))]; a >= 0) r[sz(a)] -= m / balance_scale;
      if (const std::int32_t b = unknown[sz(network_second(l))]; b >= 0) r[sz(b)] += m / balance_scale;
    }
    return r;
  };
  const auto jacobian = [&](const Round& x, const std::vector<Form>& forms, const std::vector<PipeEnd>& ends) {
    std::vector<double> j(n * n, 0.0);
    for (std::int32_t l = 1; l <= nl; ++l) {
      const auto i = sz(l - 1), row = np + i;
      const Form& f = forms[i];
      double by_law = slope(l, x.m[i], ends, x.m), by_flow = 1.0;  // d(asked)/d(unknown), d(flow)/d(unknown)
      if (f.along()) {
        const double s = variable(x, forms, i);
        if (s >= 0.0 && s <= 1.0) {
          by_law = f.high - f.low;
          by_flow = 0.0;
        } else {
          by_law *= f.width;
          by_flow = f.width;
        }
      }
      if (network_closed(l)) {
        j[row * n + row] = 1.0 / balance_scale;
        if (const std::int32_t a = unknown[sz(network_first(l))]; a >= 0) j[sz(a) * n + row] = -1.0 / balance_scale;
        if (const std::int32_t b = unknown[sz(network_second(l))]; b >= 0) j[sz(b) * n + row] = 1.0 / balance_scale;
        continue;
      }
      j[row * n + row] = by_law / drop_scale;
      if (const std::int32_t a = unknown[sz(network_first(l))]; a >= 0) {
        j[row * n + sz(a)] = -1.0 / drop_scale;
        j[sz(a) * n + row] = -by_flow / balance_scale;
      }
      if (const std::int32_t b = unknown[sz(network_second(l))]; b >= 0) {
        j[row * n + sz(b)] = 1.0 / drop_scale;
        j[sz(b) * n + row] = by_flow / balance_scale;
      }
    }
    // A junction link's law takes its ends' feeding fluxes from the other
    // links' flows: its row's terms in their unknowns (but where it stands
    // on its jump at rest, there held as the form took it).
    for (std::int32_t l = 1; l <= nl; ++l) {
      const auto i = sz(l - 1), row = np + i;
      if (network_closed(l) || !junctions.junction(l)) continue;
      if (forms[i].along()) {
        const double s = variable(x, forms, i);
        if (s >= 0.0 && s <= 1.0) continue;
      }
      const std::int32_t of = junctions.other_first[i], os = junctions.other_second[i];
      for (const std::int32_t o : {of, os == of ? 0 : os}) {
        if (o == 0) continue;
        const auto c = sz(o - 1);
        double by_flow = 1.0;  // d(flow of o)/d(its unknown)
        if (forms[c].along()) {
          const double s = variable(x, forms, c);
          by_flow = s >= 0.0 && s <= 1.0 ? 0.0 : forms[c].width;
        }
        const double h = 1.0e-7 * std::fmax(std::fabs(x.m[c]), 1.0e-9 * flow_scale);
        std::vector<double> up = x.m, down = x.m;
        up[c] += h;
        down[c] -= h;
        const double by_feed = (law(l, x.m[i], ends, up) - law(l, x.m[i], ends, down)) / (2.0 * h);
        j[row * n + np + c] += by_feed * by_flow / drop_scale;
      }
    }
    return j;
  };
  const auto moved = [&](const Round& x, const std::vector<Form>& forms, const std::vector<double>& step) {
    Round y = x;
    for (std::int32_t k = 1; k <= nf; ++k)
      if (unknown[sz(k)] >= 0) y.p[sz(k - 1)] += step[sz(unknown[sz(k)])];
    for (std::size_t i = 0; i < sz(nl); ++i) {
      if (!forms[i].along()) {
        y.m[i] += step[np + i];
        continue;
      }
      const double s = variable(x, forms, i) + step[np + i];
      y.m[i] = forms[i].flow(s);
      y.jump[i] = std::fmin(1.0, std::fmax(0.0, s));
    }
    return y;
  };
  const auto norm2 = [](const std::vector<double>& v) {
    double s = 0.0;
    for (const double e : v) s += e * e;
    return s;
  };

  // Newton's method with Powell's dogleg on one round's equations from x;
  // whether it met the law.
  const auto solve_round = [&](Round& x, const std::vector<PipeEnd>& ends) {
    std::vector<std::vector<double>> steps;
    for (std::int32_t l = 1; l <= nl; ++l) steps.push_back(step_flows(l, ends));
    std::vector<double> scale(n, 0.0);
    std::vector<Form> last(sz(nl));
    double radius = -1.0;
    int failures = 0;
    for (int it = 0; it < 400; ++it) {
      if (meets_law(x, ends)) return true;
      const std::vector<Form> forms = forms_at(x, steps, ends);
      for (std::size_t i = 0; i < sz(nl); ++i)
        if (forms[i].step != last[i].step || forms[i].width != last[i].width) scale[np + i] = 0.0;
      last = forms;
      const std::vector<double> r = residual(x, forms, ends);
      const std::vector<double> j = jacobian(x, forms, ends);
      const double* const jp = j.data();  // raw: the tests compile this without optimisation
      std::vector<double> column(n, 0.0);
      for (std::size_t row = 0; row < n; ++row)
        for (std::size_t c = 0; c < n; ++c) column[c] += jp[row * n + c] * jp[row * n + c];
      for (std::size_t c = 0; c < n; ++c) {
        scale[c] = std::fmax(scale[c], std::sqrt(column[c]));
        if (!(scale[c] > 0.0)) scale[c] = 1.0;
      }
      std::vector<double> gradient(n, 0.0);  // J' r
      for (std::size_t row = 0; row < n; ++row)
        for (std::size_t c = 0; c < n; ++c) gradient[c] += jp[row * n + c] * r[row];
      std::vector<double> newton(n);
      for (std::size_t i = 0; i < n; ++i) newton[i] = -r[i];
      bool has_newton = network_dense_solve(j, newton, n);
      if (!has_newton) {
        // A singular Jacobian (a pressure that a state leaves free: a node
        // between two links held at one step of the fit): the
        // Gauss-Newton step of least norm, (J'J + mu D^2) p = -J' r with mu
        // 1E-12 of J'J's largest scaled diagonal.
        std::vector<double> normal(n * n, 0.0);
        double* const a = normal.data();
        for (std::size_t row = 0; row < n; ++row)
          for (std::size_t c1 = 0; c1 < n; ++c1) {
            const double v = jp[row * n + c1];
            if (v == 0.0) continue;
            for (std::size_t c2 = 0; c2 < n; ++c2) a[c1 * n + c2] += v * jp[row * n + c2];
          }
        double mu = 0.0;
        for (std::size_t c = 0; c < n; ++c) mu = std::fmax(mu, a[c * n + c] / (scale[c] * scale[c]));
        for (std::size_t c = 0; c < n; ++c) a[c * n + c] += 1.0e-12 * mu * scale[c] * scale[c];
        for (std::size_t c = 0; c < n; ++c) newton[c] = -gradient[c];
        has_newton = mu > 0.0 && network_dense_solve(normal, newton, n);
      }
      if (options.line_search) {
        // The largest factor of the step, from 1 down by halves to
        // kLeastFactor, that lowers the sum of squares f enough (Armijo:
        // by 1E-4 of what its slope along the step, 2 g'p, promises).
        double promised = 0.0;
        for (std::size_t c = 0; c < n; ++c) promised += 2.0 * gradient[c] * newton[c];
        if (!has_newton || !(promised < 0.0)) return meets_law(x, ends);
        const double now = norm2(r);
        bool taken = false;
        for (double factor = 1.0; factor >= kLeastFactor && !taken; factor *= 0.5) {
          std::vector<double> step = newton;
          for (double& v : step) v *= factor;
          const Round y = moved(x, forms, step);
          const double then = norm2(residual(y, forms, ends));
          if (std::isfinite(then) && then <= now + kArmijo * factor * promised) {
            x = y;
            taken = true;
          }
        }
        if (!taken) return meets_law(x, ends);
        continue;
      }
      std::vector<double> descent(n);  // -D^-2 g
      for (std::size_t c = 0; c < n; ++c) descent[c] = -gradient[c] / (scale[c] * scale[c]);
      double jd = 0.0;
      for (std::size_t row = 0; row < n; ++row) {
        double s = 0.0;
        for (std::size_t c = 0; c < n; ++c) s += jp[row * n + c] * descent[c];
        jd += s * s;
      }
      double gd = 0.0;
      for (std::size_t c = 0; c < n; ++c) gd += gradient[c] * gradient[c] / (scale[c] * scale[c]);
      const auto scaled_norm = [&](const std::vector<double>& v) {
        double s = 0.0;
        for (std::size_t c = 0; c < n; ++c) s += (scale[c] * v[c]) * (scale[c] * v[c]);
        return std::sqrt(s);
      };
      std::vector<double> cauchy(n, 0.0);
      if (jd > 0.0)
        for (std::size_t c = 0; c < n; ++c) cauchy[c] = gd / jd * descent[c];
      if (radius < 0.0) radius = has_newton ? scaled_norm(newton) : scaled_norm(cauchy);
      if (!(radius > 0.0)) return false;
      const double now = norm2(r);
      bool accepted = false;
      while (!accepted) {
        std::vector<double> step(n);
        if (has_newton && scaled_norm(newton) <= radius) {
          step = newton;
        } else if (!has_newton || scaled_norm(cauchy) >= radius) {
          const double c = scaled_norm(cauchy);
          if (!(c > 0.0)) return false;
          for (std::size_t i = 0; i < n; ++i) step[i] = cauchy[i] * std::fmin(1.0, radius / c);
        } else {
          // cauchy + tau (newton - cauchy) on the region's edge.
          double a = 0.0, b = 0.0, c = -radius * radius;
          for (std::size_t i = 0; i < n; ++i) {
            const double u = scale[i] * cauchy[i], v = scale[i] * (newton[i] - cauchy[i]);
            a += v * v;
            b += 2.0 * u * v;
            c += u * u;
          }
          const double tau = (-b + std::sqrt(std::fmax(b * b - 4.0 * a * c, 0.0))) / (2.0 * a);
          for (std::size_t i = 0; i < n; ++i) step[i] = cauchy[i] + tau * (newton[i] - cauchy[i]);
        }
        std::vector<double> model = r;
        for (std::size_t row = 0; row < n; ++row)
          for (std::size_t c = 0; c < n; ++c) model[row] += jp[row * n + c] * step[c];
        const double predicted = now - norm2(model);
        const Round y = moved(x, forms, step);
        const double then = norm2(residual(y, forms, ends));
        const double ratio = predicted > 0.0 ? (now - then) / predicted : -1.0;
        const double length = scaled_norm(step);
        if (!std::isfinite(then) || ratio < 0.25) {
          radius = 0.25 * std::fmin(radius, length);
        } else if (ratio > 0.75) {
          radius = std::fmax(radius, 2.0 * length);
        }
        if (std::isfinite(then) && ratio > 1.0e-4) {
          x = y;
          accepted = true;
          failures = 0;
        } else if (++failures > 60) {  // the region shrunk by 4^60
          return meets_law(x, ends);
        }
      }
    }
    return meets_law(x, ends);
  };

  // From one start: rounds until the properties settle; whether it met
  // the law.
  const auto solve_from = [&](Round& x) {
    for (int round = 0; round < 20; ++round) {
      const std::vector<double> before = x.p;
      const std::vector<PipeEnd> ends = ends_at(x.p);
      if (!solve_round(x, ends)) return false;
      double moved_by = 0.0;
      for (std::size_t k = 0; k < before.size(); ++k) moved_by = std::fmax(moved_by, std::fabs(x.p[k] - before[k]));
      if (round > 0 && moved_by < 1.0e-6) return meets_law(x, ends_at(x.p));
    }
    return false;
  };

  OwnSolution own;
  const auto found_physical = [&] {
    return std::any_of(own.states.begin(), own.states.end(), [](const NetworkState& st) { return st.physical(); });
  };
  // Solves from start `number`; keeps the state it finds unless an earlier
  // start found it.
  const auto try_start = [&](std::int32_t number, Round x) {
    if (!solve_from(x)) return;
    const bool in_range =
        std::all_of(x.p.begin(), x.p.end(), [](double p) { return physical_pressure(p + GLOR.PABS); });
    if (number == kStartRest) own.reached_from_rest = in_range;
    if (number == kStartFlowing) own.reached_from_flowing = in_range;
    const double big = largest_flow(x);
    for (const NetworkState& st : own.states) {
      double d = 0.0;
      for (std::size_t i = 0; i < x.m.size(); ++i) d = std::fmax(d, std::fabs(st.flows[i] - x.m[i]));
      if (d <= 1.0e-6 * big) return;
    }
    NetworkState st;
    st.pressures = x.p;
    st.flows = x.m;
    st.start = number;
    const std::vector<PipeEnd> ends = ends_at(x.p);
    for (std::int32_t l = 1; l <= nl; ++l) {
      const double m = x.m[sz(l - 1)];
      st.conductances.push_back(network_closed(l)  ? 0.0
                                : m != 0.0         ? m / law(l, m, ends, x.m)
                                                   : 1.0 / slope(l, 0.0, ends, x.m));
    }
    own.states.push_back(st);
  };

  const Round rest{loaded, std::vector<double>(sz(nl), 0.0), std::vector<double>(sz(nl), 0.0)};
  std::int32_t held = 1;
  while (held < nf && !fixed_pressure(held)) ++held;
  const auto random_start = [&](std::int32_t k) {
    std::mt19937_64 g(0x5eed0001u + static_cast<std::uint64_t>(k));
    Round x = rest;
    for (std::int32_t q = 1; q <= nf; ++q)
      if (unknown[sz(q)] >= 0) x.p[sz(q - 1)] = loaded[sz(held - 1)] + drop_scale * (2.0 * network_uniform(g) - 1.0);
    for (double& m : x.m) m = flow_scale * (2.0 * network_uniform(g) - 1.0);
    return x;
  };
  const auto done = [&] { return !options.every && found_physical(); };
  if (options.own) {
    try_start(kStartRest, rest);
    Round flowing = rest;
    std::fill(flowing.m.begin(), flowing.m.end(), 0.01);
    if (!done()) try_start(kStartFlowing, flowing);
    if (!done()) {
      // The laminar solution: the full Newton step from rest.
      const std::vector<PipeEnd> ends = ends_at(rest.p);
      const std::vector<Form> forms(sz(nl));
      std::vector<double> step = residual(rest, forms, ends);
      for (double& v : step) v = -v;
      if (network_dense_solve(jacobian(rest, forms, ends), step, n)) try_start(kStartLaminar, moved(rest, forms, step));
    }
    if (!done()) {
      // The continuation: every link with the added loss (every law then
      // rises with its flow, and the network has one solution), solved
      // from rest, then the added loss taken away in steps, each solved
      // from the last (a step halved where it fails, down to 1E-6).
      Round x = rest;
      const std::vector<PipeEnd> ends = ends_at(rest.p);
      added = 1.0;
      bool ok = solve_round(x, ends);
      double step = 0.25;
      while (ok && added > 0.0) {
        Round y = x;
        const double before = added;
        added = std::fmax(0.0, added - step);
        if (solve_round(y, ends)) {
          x = y;
          step = std::fmin(2.0 * step, 0.5);
        } else {
          added = before;
          step *= 0.5;
          ok = step >= 1.0e-6;
        }
      }
      added = 0.0;
      if (ok) try_start(kStartContinued, x);
    }
    for (std::int32_t k = 0; k < options.random && !done(); ++k) try_start(kStartRandom + k, random_start(k));
    for (std::int32_t k = options.random; k < options.random + options.more && !found_physical(); ++k)
      try_start(kStartRandom + k, random_start(k));
  }
  for (const NetworkGuess& guess : options.guesses) {
    if (options.own && found_physical()) break;
    if (guess.pressures.size() != sz(nf) || guess.flows.size() != sz(nl)) continue;
    Round x{guess.pressures, guess.flows, std::vector<double>(sz(nl), 0.5)};
    for (std::int32_t k = 1; k <= nf; ++k)
      if (unknown[sz(k)] < 0) x.p[sz(k - 1)] = loaded[sz(k - 1)];
    try_start(guess.start, x);
  }

  own.solved = !own.states.empty();
  for (const NetworkState& st : own.states) {
    if (st.physical()) {
      own.physical_state = true;
      own.pressures = st.pressures;
      own.flows = st.flows;
      own.conductances = st.conductances;
      break;
    }
  }
  if (own.solved && !own.physical_state) {
    own.pressures = own.states.front().pressures;
    own.flows = own.states.front().flows;
    own.conductances = own.states.front().conductances;
  }
  return own;
}

// A damped Newton on the loaded network's law: the unknowns, residuals and
// Jacobian of own_solution, from the loaded pressures with every link at
// `flow` kg/s, each step the largest factor of the Newton step, from 1 down
// by halves to 2^-40, that lowers the sum of squares of the scaled
// residuals by 1E-4 of what its slope promises (Armijo), at most 400 steps
// a round of the water properties (where the Jacobian is singular, the
// Gauss-Newton step of least norm as in own_solution). Its states: the one
// it ends on, where it meets the law.
//
// Where a line search ends depends on how its merit weighs the residuals.
// Its balances are scaled by a tenth of own_solution's flow scale: so
// weighed, it ends wherever the row fixtures' README says the damped Newton
// of their independent solve ends (tests/data/fluid/rows/,
// row_networks_test.cpp), as it does anywhere from 0.03 to 0.3 of the flow
// scale; at the flow scale itself it stops short of a state where that one
// reaches one (ROW148 and ROW342 from rest), and at 0.01 of it it solves
// the network that one fails on (ROW32).
inline OwnSolution damped_newton(double flow) {
  OwnStarts options;
  options.own = false;
  options.line_search = true;
  NetworkGuess start;
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) start.pressures.push_back(gar_fluidnodepressures(k));
  start.flows.assign(static_cast<std::size_t>(FLAGS.NumMassFlowLinks), flow);
  start.start = flow != 0.0 ? kStartFlowing : kStartRest;
  options.guesses = {start};
  return own_solution(options);
}

}  // namespace tna::testing
