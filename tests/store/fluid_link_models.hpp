// Writer-made models with fluid nodes, mass-flow links and conductors between
// submodels, and a brute-force reference of what both conductor stores must
// hold for them: per node and section the multiset of (neighbour, number)
// entries, worked out from the description alone (its own walk of the
// submodel tree, numbering and internal indices).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "store/pcs_fluid.hpp"
#include "store/pcs_thermal.hpp"
#include "tools/mdb_writer/model_description.hpp"

namespace tna::testing {

// ---- description helpers ----

inline mdb::FluidNode fluid_node(std::int32_t number) {
  mdb::FluidNode n;
  n.number = number;
  n.label = "FLUID " + std::to_string(number);
  n.FT = "WATER";
  n.T = 15.0;
  n.P = 1.0e5;
  // A 10 mm pipe piece: the geometry the writer asks of a node with links.
  n.FD = 0.01;
  n.FL = 0.2;
  n.FLA = 7.85e-5;
  return n;
}
inline mdb::LinkEnd here(std::int32_t node) { return {std::nullopt, node}; }
inline mdb::LinkEnd in(std::string submodel, std::int32_t node) { return {std::move(submodel), node}; }
inline mdb::MassFlowLink flow(mdb::LinkEnd a, mdb::LinkEnd b, double m = 0.01) { return {a, b, m, 0.5, 'A'}; }
inline mdb::InterModelConductor cross(mdb::ConductorKind kind, mdb::LinkEnd a, mdb::LinkEnd b, double value = 0.5) {
  return {kind, a, b, value, 'A'};
}
inline mdb::Conductor cond(std::int32_t a, std::int32_t b, double value = 1.0) { return {a, b, value, 'A'}; }

// ---- the reference ----

using Entry = std::pair<std::int32_t, std::int32_t>;  // (neighbour, number)
using EntrySet = std::multiset<Entry>;
using NodeSection = std::pair<std::int64_t, std::int32_t>;

struct StoreReference {
  std::map<NodeSection, EntrySet> thermal;  // (thermal index, section 1..3)
  std::map<NodeSection, EntrySet> fluid;    // (fluid index, section 1..4)
  std::vector<Entry> link_pairs;            // per link: (first fluid index, second fluid index)
};

inline StoreReference store_reference(const mdb::ModelDescription& d) {
  // The submodels in depth-first order with their paths.
  struct Sub {
    const mdb::Submodel* sm;
    std::string path;
  };
  std::vector<Sub> subs;
  std::function<void(const mdb::Submodel&, const std::string&)> visit = [&](const mdb::Submodel& sm,
                                                                            const std::string& parent) {
    const std::string name = subs.empty() && sm.name.empty() ? d.model_name : sm.name;
    const std::string path = parent.empty() ? name : parent + ":" + name;
    subs.push_back({&sm, path});
    for (const mdb::Submodel& c : sm.children) visit(c, path);
  };
  visit(d.main, "");
  const std::size_t ns = subs.size();
  std::vector<std::int64_t> t0(ns + 1, 0), f0(ns + 1, 0);
  for (std::size_t m = 0; m < ns; ++m) {
    t0[m + 1] = t0[m] + static_cast<std::int64_t>(subs[m].sm->nodes.size());
    f0[m + 1] = f0[m] + static_cast<std::int64_t>(subs[m].sm->fluid_nodes.size());
  }
  const std::int64_t nt = t0[ns];
  auto submodel_of = [&](std::size_t holder, const mdb::LinkEnd& e) -> std::size_t {
    if (!e.submodel) return holder;
    if (e.submodel->empty()) return 0;
    for (std::size_t m = 0; m < ns; ++m) {
      if (subs[m].path == *e.submodel || subs[m].path == subs[0].path + ":" + *e.submodel) return m;
    }
    return ns;  // not found: the description is invalid
  };
  // Internal index of a node number of submodel m; `fluid` set for a fluid node.
  auto index_of = [&](std::size_t m, std::int32_t number, bool& fluid) -> std::int64_t {
    const mdb::Submodel& sm = *subs[m].sm;
    for (std::size_t i = 0; i < sm.nodes.size(); ++i) {
      if (sm.nodes[i].number == number) {
        fluid = false;
        return t0[m] + static_cast<std::int64_t>(i) + 1;
      }
    }
    for (std::size_t i = 0; i < sm.fluid_nodes.size(); ++i) {
      if (sm.fluid_nodes[i].number == number) {
        fluid = true;
        return f0[m] + static_cast<std::int64_t>(i) + 1;
      }
    }
    fluid = false;
    return 0;
  };

  StoreReference ref;
  auto add = [&](std::int64_t index, bool fluid, int kind, std::int64_t other, bool other_fluid, std::int32_t number) {
    const std::int32_t neighbour = static_cast<std::int32_t>(other_fluid ? nt + other : other);
    if (fluid) {
      ref.fluid[{index, kind + 2}].insert({neighbour, number});
    } else {
      ref.thermal[{index, kind + 1}].insert({neighbour, number});
    }
  };
  // Conductors, numbered per kind: each submodel's own, then the ones it holds
  // between submodels.
  std::int32_t next[3] = {0, 0, 0};
  for (std::size_t m = 0; m < ns; ++m) {
    const mdb::Submodel& sm = *subs[m].sm;
    const std::vector<mdb::Conductor>* own[3] = {&sm.linear, &sm.radiative, &sm.fluidic};
    for (int kind = 0; kind < 3; ++kind) {
      for (const mdb::Conductor& c : *own[kind]) {
        const std::int32_t k = ++next[kind];
        bool fa = false, fb = false;
        const std::int64_t a = index_of(m, c.n1, fa);
        const std::int64_t b = index_of(m, c.n2 < 0 ? -c.n2 : c.n2, fb);
        const bool signed_pair = kind == 2 && c.n2 > 0;
        add(a, fa, kind, b, fb, signed_pair ? -k : k);
        add(b, fb, kind, a, fa, k);
      }
      for (const mdb::InterModelConductor& c : sm.inter_model_conductors) {
        if (static_cast<int>(c.kind) != kind) continue;
        const std::int32_t k = ++next[kind];
        bool fa = false, fb = false;
        const std::int64_t a = index_of(submodel_of(m, c.first), c.first.node, fa);
        const std::int64_t b = index_of(submodel_of(m, c.second), c.second.node, fb);
        add(a, fa, kind, b, fb, kind == 2 ? -k : k);
        add(b, fb, kind, a, fa, k);
      }
    }
  }
  // Mass-flow links: each submodel's own, then the ones it holds to others.
  for (std::size_t m = 0; m < ns; ++m) {
    const mdb::Submodel& sm = *subs[m].sm;
    std::vector<const mdb::MassFlowLink*> order;
    for (const mdb::MassFlowLink& l : sm.mass_flow_links) {
      if (submodel_of(m, l.first) == m && submodel_of(m, l.second) == m) order.push_back(&l);
    }
    const std::size_t own = order.size();
    for (const mdb::MassFlowLink& l : sm.mass_flow_links) {
      if (submodel_of(m, l.first) != m || submodel_of(m, l.second) != m) order.push_back(&l);
    }
    for (std::size_t j = 0; j < order.size(); ++j) {
      const mdb::MassFlowLink& l = *order[j];
      const auto number = static_cast<std::int32_t>(ref.link_pairs.size() + 1);
      bool fa = false, fb = false;
      const std::int64_t a = index_of(submodel_of(m, l.first), l.first.node, fa);
      const std::int64_t b = index_of(submodel_of(m, l.second), l.second.node, fb);
      ref.link_pairs.push_back({static_cast<std::int32_t>(a), static_cast<std::int32_t>(b)});
      ref.fluid[{a, 1}].insert({static_cast<std::int32_t>(b), number});
      if (a != b || j >= own) ref.fluid[{b, 1}].insert({static_cast<std::int32_t>(a), number});
    }
  }
  return ref;
}

// What the loaded stores hold, walked with the iterators (nothing skipped).
inline StoreReference loaded_stores() {
  StoreReference got;
  for (std::int32_t i = 1; i <= FLAGS.NumThermalNodes; ++i) {
    std::int32_t section = 0, cursor = 0, conductor = 0, neighbour = 0;
    do {
      SUNPAK(1, i, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(), gar_pcsptrsthermalold.vec(), section, cursor,
             conductor, neighbour);
      if (cursor != 0) got.thermal[{i, section}].insert({neighbour, conductor});
    } while (cursor != 0);
  }
  for (std::int32_t f = 1; f <= FLAGS.NumFluidNodes; ++f) {
    std::int32_t section = 0, cursor = 0, number = 0, neighbour = 0;
    do {
      SFUNPK(1, f, gar_thermalnodestatuses.vec(), gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), section, cursor, number,
             neighbour);
      if (cursor != 0) got.fluid[{f, section}].insert({neighbour, number});
    } while (cursor != 0);
  }
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
    got.link_pairs.push_back({gar_massflowlinkcondnodepairs(2 * l - 1), gar_massflowlinkcondnodepairs(2 * l)});
  }
  return got;
}

// The compact store's sections of every thermal node, as multisets.
inline std::map<NodeSection, EntrySet> compact_sections() {
  std::map<NodeSection, EntrySet> out;
  for (std::int32_t i = 1; i <= FLAGS.NumThermalNodes; ++i) {
    for (std::int32_t s = 1; s <= 3; ++s) {
      const std::int32_t start = gar_pcsptrsthermal(2 * s - 1, i), count = gar_pcsptrsthermal(2 * s, i);
      for (std::int32_t e = 0; e < count; ++e) {
        out[{i, s}].insert({gar_pcsthermal(start + 2 * e), gar_pcsthermal(start + 2 * e + 1)});
      }
    }
  }
  return out;
}

// Words of a store section by section, in walking order, for exact-order checks.
inline std::vector<Entry> thermal_walk(std::int32_t node, std::int32_t wanted_section) {
  std::vector<Entry> out;
  std::int32_t section = 0, cursor = 0, conductor = 0, neighbour = 0;
  do {
    SUNPAK(1, node, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(), gar_pcsptrsthermalold.vec(), section,
           cursor, conductor, neighbour);
    if (cursor != 0 && section == wanted_section) out.push_back({neighbour, conductor});
  } while (cursor != 0);
  return out;
}
inline std::vector<Entry> fluid_walk(std::int32_t f, std::int32_t wanted_section) {
  std::vector<Entry> out;
  std::int32_t section = 0, cursor = 0, number = 0, neighbour = 0;
  do {
    SFUNPK(1, f, gar_thermalnodestatuses.vec(), gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), section, cursor, number,
           neighbour);
    if (cursor != 0 && section == wanted_section) out.push_back({neighbour, number});
  } while (cursor != 0);
  return out;
}

// ---- the models ----

// Thermal only: a main model and two children, each with linear, radiative and
// fluidic conductors of its own, and one conductor of each kind between them.
inline mdb::ModelDescription thermal_links_model() {
  mdb::ModelDescription d;
  d.model_name = "THERMLNK";
  d.control_constants["LENGTH"] = {true, 60};
  mdb::Submodel& main = d.main;
  main.name = "THERMLNK";
  for (std::int32_t v : {1, 2, 3, 4}) main.nodes.push_back({v, "MAIN " + std::to_string(v), 'D', 10.0, 5.0});
  main.linear = {cond(1, 2), cond(2, 3), cond(3, 4)};
  main.radiative = {cond(1, 4, 0.01)};
  main.fluidic = {cond(1, 3), cond(4, -2)};
  mdb::Submodel a;
  a.name = "A";
  for (std::int32_t v : {1, 5}) a.nodes.push_back({v, "A " + std::to_string(v), 'D', 10.0, 5.0});
  a.linear = {cond(1, 5)};
  a.inter_model_conductors = {cross(mdb::ConductorKind::Linear, here(5), in("", 4)),
                              cross(mdb::ConductorKind::Fluidic, here(1), in("B", 9))};
  mdb::Submodel b;
  b.name = "B";
  for (std::int32_t v : {8, 9}) b.nodes.push_back({v, "B " + std::to_string(v), 'B', 10.0, 5.0});
  b.radiative = {cond(8, 9, 0.02)};
  b.inter_model_conductors = {cross(mdb::ConductorKind::Radiative, here(8), in("A", 1), 0.03),
                              cross(mdb::ConductorKind::Linear, in("", 1), in("A", 1))};
  main.children = {a, b};
  return d;
}

// Thermal with fluid nodes: two loops of fluid nodes joined by mass-flow links
// of their submodels, and conductors of every kind between thermal and fluid
// nodes.
inline mdb::ModelDescription fluid_loops_model() {
  mdb::ModelDescription d;
  d.model_name = "LOOPS";
  d.control_constants["LENGTH"] = {true, 60};
  mdb::Submodel& main = d.main;
  main.name = "LOOPS";
  for (std::int32_t v : {1, 2, 3}) main.nodes.push_back({v, "WALL " + std::to_string(v), 'D', 20.0, 5.0});
  for (std::int32_t v : {20, 21, 22, 23}) main.fluid_nodes.push_back(fluid_node(v));
  main.linear = {cond(1, 2), cond(1, 20), cond(2, 21), cond(3, 22)};
  main.radiative = {cond(2, 23, 0.01)};
  main.fluidic = {cond(3, 20), cond(21, 1), cond(22, -3)};
  main.mass_flow_links = {flow(here(20), here(21)), flow(here(21), here(22)), flow(here(22), here(23)),
                          flow(here(23), here(20), -0.01)};
  mdb::Submodel pump;
  pump.name = "PUMP";
  pump.nodes = {{5, "CASE", 'D', 20.0, 2.0}};
  for (std::int32_t v : {1, 2}) pump.fluid_nodes.push_back(fluid_node(v));
  pump.linear = {cond(5, 1), cond(5, 2)};
  pump.mass_flow_links = {flow(here(1), here(2)), flow(here(2), here(1))};
  mdb::Submodel dry;  // fluid nodes without links or conductors
  dry.name = "DRY";
  dry.nodes = {{1, "DRY", 'D', 20.0, 2.0}};
  dry.fluid_nodes = {fluid_node(7)};
  main.children = {pump, dry};
  return d;
}

// Three submodels with linear, radiative and fluidic conductors between them
// (thermal and fluid ends, ends in earlier and later submodels) and mass-flow
// links across submodels, held by the earlier, the later or a third submodel.
inline mdb::ModelDescription three_submodel_model() {
  using K = mdb::ConductorKind;
  mdb::ModelDescription d;
  d.model_name = "TRIPLE";
  d.control_constants["LENGTH"] = {true, 60};
  mdb::Submodel& main = d.main;
  main.name = "TRIPLE";
  for (std::int32_t v : {1, 2, 3}) main.nodes.push_back({v, "M" + std::to_string(v), 'D', 20.0, 5.0});
  main.fluid_nodes = {fluid_node(10), fluid_node(11)};
  main.linear = {cond(1, 2), cond(2, 10)};
  main.radiative = {cond(1, 3, 0.01)};
  main.fluidic = {cond(2, -3), cond(10, 3)};
  main.mass_flow_links = {flow(here(10), here(11)), flow(here(11), in("A", 5))};
  main.inter_model_conductors = {cross(K::Linear, here(3), in("A", 1)), cross(K::Radiative, here(1), in("A:B", 7)),
                                 cross(K::Fluidic, here(2), in("A:B", 3)), cross(K::Fluidic, in("A", 2), here(1))};
  mdb::Submodel a;
  a.name = "A";
  a.nodes = {{1, "A1", 'D', 20.0, 5.0}, {2, "A2", 'X', 20.0, 5.0}};
  a.fluid_nodes = {fluid_node(5)};
  a.linear = {cond(1, 2)};
  a.fluidic = {cond(5, 1)};
  a.mass_flow_links = {flow(here(5), in("A:B", 4)), flow(in("", 10), in("A:B", 3))};
  a.inter_model_conductors = {cross(K::Linear, here(2), in("", 1)), cross(K::Radiative, here(1), in("A:B", 8))};
  mdb::Submodel b;
  b.name = "B";
  b.nodes = {{7, "B7", 'D', 20.0, 5.0}, {8, "B8", 'B', 20.0, 5.0}};
  b.fluid_nodes = {fluid_node(3), fluid_node(4)};
  b.radiative = {cond(7, 8, 0.02)};
  b.mass_flow_links = {flow(here(3), here(4)), flow(here(4), in("", 11)), flow(in("", 10), in("A", 5))};
  b.inter_model_conductors = {cross(K::Fluidic, here(8), in("", 2)), cross(K::Linear, here(4), in("A", 1))};
  a.children = {b};
  main.children = {a};
  return d;
}

// A random valid model: 1 to 4 submodels with thermal and fluid nodes, own
// conductors (some to fluid nodes), own mass-flow links, and conductors and
// mass-flow links between random submodels.
inline mdb::ModelDescription random_fluid_model(std::uint32_t seed) {
  std::mt19937 rng(seed);
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  mdb::ModelDescription d;
  d.model_name = "RANDOM";
  d.control_constants["LENGTH"] = {true, 60};
  const int ns = 1 + below(4);
  // Built flat, then nested so that the depth-first order is the flat order.
  std::vector<mdb::Submodel> flat(static_cast<std::size_t>(ns));
  std::vector<int> parent(static_cast<std::size_t>(ns), -1);
  for (int m = 0; m < ns; ++m) {
    mdb::Submodel& s = flat[static_cast<std::size_t>(m)];
    s.name = m == 0 ? "RANDOM" : "S" + std::to_string(m);
    const int n = below(5), nf = below(4);
    std::set<std::int32_t> used;
    auto fresh = [&] {
      std::int32_t v;
      do v = 1 + below(40);
      while (!used.insert(v).second);
      return v;
    };
    std::vector<std::int32_t> tn, fn;
    for (int i = 0; i < n; ++i) tn.push_back(fresh());
    for (int i = 0; i < nf; ++i) fn.push_back(fresh());
    std::sort(tn.begin(), tn.end());
    std::sort(fn.begin(), fn.end());
    for (std::int32_t v : tn) s.nodes.push_back({v, "T" + std::to_string(v), 'D', 20.0, 1.0});
    for (std::int32_t v : fn) s.fluid_nodes.push_back(fluid_node(v));
    // Own conductors by position: thermal 1..n, fluid n+1..n+nf.
    auto number_at = [&](int p) {
      return p <= n ? tn[static_cast<std::size_t>(p - 1)] : fn[static_cast<std::size_t>(p - n - 1)];
    };
    for (int kind = 0; kind < 3 && n > 0; ++kind) {
      std::vector<std::pair<int, int>> pairs;
      const int count = below(2 * n + 2);
      for (int k = 0; k < count; ++k) {
        int p = 1 + below(n + nf), q = 1 + below(n + nf);
        if (p == q || (p > n && q > n)) continue;
        if (kind < 2 && p > q) std::swap(p, q);
        pairs.push_back({p, q});
      }
      std::stable_sort(pairs.begin(), pairs.end(), [](auto x, auto y) { return x.first < y.first; });
      std::vector<mdb::Conductor>& list = kind == 0 ? s.linear : kind == 1 ? s.radiative : s.fluidic;
      for (auto [p, q] : pairs) {
        const std::int32_t second = (kind == 2 && below(4) == 0) ? -number_at(q) : number_at(q);
        list.push_back(cond(number_at(p), second, 0.1 + below(10)));
      }
    }
    // Own links, ascending by their first node.
    std::vector<std::pair<int, int>> links;
    for (int k = 0, count = nf > 0 ? below(2 * nf + 1) : 0; k < count; ++k) links.push_back({below(nf), below(nf)});
    std::stable_sort(links.begin(), links.end(), [](auto x, auto y) { return x.first < y.first; });
    for (auto [p, q] : links) {
      if (p == q) continue;  // a link joins two nodes
      s.mass_flow_links.push_back(flow(here(fn[static_cast<std::size_t>(p)]), here(fn[static_cast<std::size_t>(q)])));
    }
  }
  // Each submodel's parent is the main model or the submodel before it, which
  // keeps the depth-first order the flat order.
  for (int m = 1; m < ns; ++m) parent[static_cast<std::size_t>(m)] = below(2) == 0 ? 0 : m - 1;
  std::vector<std::string> path(static_cast<std::size_t>(ns));
  path[0] = "";
  for (int m = 1; m < ns; ++m) {
    const std::string& up = path[static_cast<std::size_t>(parent[static_cast<std::size_t>(m)])];
    path[static_cast<std::size_t>(m)] = (up.empty() ? "" : up + ":") + flat[static_cast<std::size_t>(m)].name;
  }
  // Links and conductors between random submodels, held by a random one.
  auto random_end = [&](bool fluid_only, bool& is_fluid) -> std::optional<mdb::LinkEnd> {
    const int m = below(ns);
    const mdb::Submodel& s = flat[static_cast<std::size_t>(m)];
    const std::size_t n = s.nodes.size(), nf = s.fluid_nodes.size();
    if (fluid_only ? nf == 0 : n + nf == 0) return std::nullopt;
    const std::size_t pick = static_cast<std::size_t>(below(static_cast<int>(fluid_only ? nf : n + nf)));
    is_fluid = fluid_only || pick >= n;
    const std::int32_t number = is_fluid ? s.fluid_nodes[fluid_only ? pick : pick - n].number : s.nodes[pick].number;
    return mdb::LinkEnd{path[static_cast<std::size_t>(m)], number};
  };
  for (int k = 0, count = below(6); k < count; ++k) {
    bool fa = false, fb = false;
    auto a = random_end(true, fa), b = random_end(true, fb);
    if (!a || !b) continue;
    const int holder = below(ns);
    // A link whose ends both lie in its holder is one of the holder's own links.
    if (*a->submodel == path[static_cast<std::size_t>(holder)] &&
        *b->submodel == path[static_cast<std::size_t>(holder)])
      continue;
    if (a->submodel == b->submodel && a->node == b->node) continue;
    flat[static_cast<std::size_t>(holder)].mass_flow_links.push_back(flow(*a, *b));
  }
  for (int k = 0, count = below(8); k < count; ++k) {
    bool fa = false, fb = false;
    auto a = random_end(false, fa), b = random_end(false, fb);
    if (!a || !b || (fa && fb) || (a->submodel == b->submodel && a->node == b->node)) continue;
    flat[static_cast<std::size_t>(below(ns))].inter_model_conductors.push_back(
        cross(static_cast<mdb::ConductorKind>(below(3)), *a, *b, 0.2));
  }
  // Nest: children are appended in order, so each submodel's subtree stays
  // contiguous (a submodel's parent is the main model or the one before it).
  for (int m = ns - 1; m >= 1; --m) {
    if (parent[static_cast<std::size_t>(m)] == m - 1 && m - 1 > 0) {
      flat[static_cast<std::size_t>(m - 1)].children.insert(flat[static_cast<std::size_t>(m - 1)].children.begin(),
                                                            flat[static_cast<std::size_t>(m)]);
    }
  }
  for (int m = 1; m < ns; ++m) {
    if (parent[static_cast<std::size_t>(m)] == 0) flat[0].children.push_back(flat[static_cast<std::size_t>(m)]);
  }
  d.main = flat[0];
  return d;
}

}  // namespace tna::testing
