/*
 * Builds a seeded, pseudo-random thermal network and converts it for the model data writer.
 * `generate` checks the options, numbers the nodes (square panel grids, arithmetic blanket nodes,
 * one boundary mount per panel, one space node), adds linear conductors for grid neighbours,
 * mounts and blankets, and radiative conductors from blankets to space plus dense enclosures that
 * use up an entry budget. Every random value comes from one SplitMix64 sequence drawn in a fixed
 * order, so equal options give an identical model. `to_description` then copies nodes and
 * conductors into the writer's types and adds two control constants.
 */
#include "tools/model_gen/model_gen.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tna::gen {

namespace {

// SplitMix64: a fixed integer sequence, the same everywhere.
class Random {
 public:
  // Any seed works, zero included, since the state is advanced before it is mixed.
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1) with 53 random bits.
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
  // Uniform in [0, n).
  std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }

 private:
  std::uint64_t state_;
};

constexpr std::int32_t kMinNodes = 16;
constexpr std::int32_t kMaxNodes = 1000000;
constexpr std::int64_t kMaxEntries = 200000000;
constexpr std::int32_t kFaceBlock = 8;  // faces of an enclosure come in runs of this many panel nodes

// For example, 1000 nodes give side 8, i.e. 64 grid nodes per full panel.
std::int32_t default_side(std::int32_t nodes) {
  if (nodes < 5000) return 8;
  if (nodes < 50000) return 16;
  return 32;
}

}  // namespace

Model generate(const Options& options) {
  if (options.nodes < kMinNodes || options.nodes > kMaxNodes)
    throw std::invalid_argument("model_gen: nodes must lie in 16 .. 1000000");
  if (options.entries < 0 || options.entries > kMaxEntries)
    throw std::invalid_argument("model_gen: entries must lie in 0 .. 200000000");
  if (options.panel_side < 0 || options.panel_side > 1000)
    throw std::invalid_argument("model_gen: panel side must lie in 0 .. 1000");
  if (options.name.empty() || options.name.size() > 24)
    throw std::invalid_argument("model_gen: the model name takes 1 to 24 characters");

  Random rng(options.seed);
  Model m;
  m.name = options.name;
  const std::int32_t n = options.nodes;
  const std::int32_t side = options.panel_side > 0 ? options.panel_side : default_side(n);
  const std::int64_t per_panel = static_cast<std::int64_t>(side) * side;
  m.panel_side = side;
  m.arithmetic_nodes = std::max(1, n / 50);
  // Each panel uses `per_panel` grid nodes plus one mount node, so panels = ceil(rest / (per_panel
  // + 1)); for 1000 nodes: 20 arithmetic, rest 979, panels (979 + 64) / 65 = 16, panel nodes 963
  // (15 full panels and 3 nodes in the last), boundary 17.
  const std::int32_t rest = n - m.arithmetic_nodes - 1;  // without space
  m.panels = static_cast<std::int32_t>((rest + per_panel) / (per_panel + 1));
  m.panels = std::max(1, m.panels);
  const std::int32_t panel_nodes = rest - m.panels;
  m.boundary_nodes = m.panels + 1;
  if (panel_nodes < 2) throw std::invalid_argument("model_gen: too few nodes for one panel");

  // Numbering: panel nodes 1..P (panel by panel, row by row), blankets, mounts, space.
  const std::int32_t first_blanket = panel_nodes + 1;
  const std::int32_t first_mount = first_blanket + m.arithmetic_nodes;
  const std::int32_t space = first_mount + m.panels;
  m.nodes.reserve(static_cast<std::size_t>(n));
  // Node numbers equal vector index + 1 throughout, which the lookups by `number - 1` further down
  // rely on.
  for (std::int32_t k = 1; k <= panel_nodes; ++k) {
    Node node;
    node.number = k;
    node.T = rng.between(10.0, 30.0);
    node.C = rng.between(10.0, 60.0);
    // About one panel node in ten gets an internal heat load.
    node.QI = rng.below(10) == 0 ? rng.between(0.0, 5.0) : 0.0;
    node.A = rng.between(0.01, 0.05);
    node.EPS = rng.between(0.7, 0.9);
    m.nodes.push_back(node);
  }
  for (std::int32_t k = 0; k < m.arithmetic_nodes; ++k) {
    Node node;
    node.number = first_blanket + k;
    node.T = rng.between(-20.0, 20.0);
    node.A = rng.between(0.1, 0.5);
    node.EPS = 0.05;
    m.nodes.push_back(node);
  }
  for (std::int32_t k = 0; k < m.panels; ++k) {
    Node node;
    node.number = first_mount + k;
    node.status = 'B';
    node.T = rng.between(15.0, 25.0);
    m.nodes.push_back(node);
  }
  {
    Node node;
    node.number = space;
    node.status = 'B';
    node.T = -270.0;
    m.nodes.push_back(node);
  }

  // Conduction inside each panel (a partial last panel keeps its rows).
  for (std::int32_t p = 0; p < m.panels; ++p) {
    const std::int64_t base = static_cast<std::int64_t>(p) * per_panel;
    const std::int64_t size = std::min<std::int64_t>(per_panel, panel_nodes - base);
    for (std::int64_t q = 0; q < size; ++q) {
      const auto a = static_cast<std::int32_t>(base + q + 1);
      // q is the offset inside the panel: a right link needs a next column and an existing next
      // node, a down link an existing node one row below; with side 8, q = 7 has no right link.
      if ((q % side) + 1 < side && q + 1 < size) m.linear.push_back({a, a + 1, rng.between(0.05, 1.0)});
      if (q + side < size) m.linear.push_back({a, a + side, rng.between(0.05, 1.0)});
    }
    // The mounting interface at the panel's first node.
    m.linear.push_back({static_cast<std::int32_t>(base + 1), first_mount + p, rng.between(0.5, 2.0)});
  }
  // Blankets: conduction to a panel node, radiation to space.
  for (std::int32_t k = 0; k < m.arithmetic_nodes; ++k) {
    const auto under = static_cast<std::int32_t>(1 + rng.below(static_cast<std::uint64_t>(panel_nodes)));
    m.linear.push_back({first_blanket + k, under, rng.between(0.001, 0.01)});
    // `A * 0.05` equals the blanket's area times its emissivity, which was set to 0.05 above.
    m.radiative.push_back(
        {first_blanket + k, space, m.nodes[static_cast<std::size_t>(first_blanket + k - 1)].A * 0.05});
  }

  // Dense enclosures spend the rest of the entry budget.
  const std::int64_t wanted = options.entries > 0 ? options.entries : 20 * static_cast<std::int64_t>(n);
  // What the conductors added so far already use; enclosures spend only the remainder.
  const std::int64_t left = wanted - m.store_entries();
  if (left >= 4) {
    // k faces per enclosure give k(k-1) entries; spread the budget over the panel nodes.
    // The faces suffice: groups x k <= left / (k - 1) <= panel nodes.
    std::int64_t k = std::max<std::int64_t>(2, (left + panel_nodes - 1) / panel_nodes + 1);
    k = std::min<std::int64_t>(k, panel_nodes);
    const std::int64_t groups = std::min<std::int64_t>(left / (k * (k - 1)), panel_nodes / k);
    const std::int64_t remainder = left - groups * k * (k - 1);
    // One smaller enclosure for what is left: the largest k' with k'(k'-1) <= remainder.
    std::int64_t last = std::min<std::int64_t>(k, panel_nodes - groups * k);
    while (last >= 2 && last * (last - 1) > remainder) --last;
    // Faces: panel nodes in runs of kFaceBlock, the runs shuffled.
    const std::int64_t runs = (panel_nodes + kFaceBlock - 1) / kFaceBlock;
    std::vector<std::int32_t> order(static_cast<std::size_t>(runs));
    for (std::int64_t r = 0; r < runs; ++r) order[static_cast<std::size_t>(r)] = static_cast<std::int32_t>(r);
    // Fisher–Yates shuffle of whole runs, so each enclosure mostly gathers blocks of consecutively
    // numbered nodes.
    for (std::int64_t r = runs - 1; r > 0; --r)
      std::swap(order[static_cast<std::size_t>(r)], order[rng.below(static_cast<std::uint64_t>(r + 1))]);
    std::vector<std::int32_t> faces;
    faces.reserve(static_cast<std::size_t>(panel_nodes));
    for (const std::int32_t r : order)
      for (std::int32_t j = 0; j < kFaceBlock; ++j) {
        const std::int64_t v = static_cast<std::int64_t>(r) * kFaceBlock + j + 1;
        // The last run may be partial; numbers past the panel nodes are dropped.
        if (v <= panel_nodes) faces.push_back(static_cast<std::int32_t>(v));
      }
    std::size_t at = 0;
    // Takes the next `size` faces from the shuffled list via the shared cursor `at` and links each
    // pair once, giving size(size-1)/2 conductors, which the budget counts as size(size-1)
    // entries.
    auto enclosure = [&](std::int64_t size) {
      std::vector<std::int32_t> group(faces.begin() + static_cast<std::ptrdiff_t>(at),
                                      faces.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(size)));
      at += static_cast<std::size_t>(size);
      std::sort(group.begin(), group.end());
      // Each conductor uses the lower-numbered face's emissivity times area, split over its size -
      // 1 partners and scaled by a random factor of 0.5 to 1.5.
      const double share = 1.0 / static_cast<double>(size - 1);
      for (std::size_t a = 0; a < group.size(); ++a) {
        const Node& fa = m.nodes[static_cast<std::size_t>(group[a] - 1)];
        for (std::size_t b = a + 1; b < group.size(); ++b)
          m.radiative.push_back({group[a], group[b], fa.EPS * fa.A * share * rng.between(0.5, 1.5)});
      }
      ++m.enclosures;
      m.enclosure_faces += static_cast<std::int32_t>(size);
    };
    for (std::int64_t g = 0; g < groups; ++g) enclosure(k);
    if (last >= 2) enclosure(last);
  }
  // The store builders take each kind's pairs first node first, in ascending
  // order of their first node.
  for (auto* list : {&m.linear, &m.radiative})
    for (Conductor& c : *list)
      if (c.n1 > c.n2) std::swap(c.n1, c.n2);
  // Orders by first node, then second, after every pair has been turned so that n1 < n2.
  auto by_nodes = [](const Conductor& a, const Conductor& b) { return a.n1 != b.n1 ? a.n1 < b.n1 : a.n2 < b.n2; };
  std::sort(m.linear.begin(), m.linear.end(), by_nodes);
  std::sort(m.radiative.begin(), m.radiative.end(), by_nodes);
  return m;
}

// Copies field by field; each conductor gets the fourth field 'A', and the main submodel takes the
// model's name.
mdb::ModelDescription to_description(const Model& model) {
  mdb::ModelDescription d;
  d.model_name = model.name;
  d.main.name = model.name;
  d.main.nodes.reserve(model.nodes.size());
  for (const Node& node : model.nodes) {
    mdb::ThermalNode t;
    t.number = node.number;
    t.status = node.status;
    t.T = node.T;
    t.C = node.C;
    t.QI = node.QI;
    t.A = node.A;
    t.EPS = node.EPS;
    d.main.nodes.push_back(t);
  }
  auto copy = [](const std::vector<Conductor>& from, std::vector<mdb::Conductor>& to) {
    to.reserve(from.size());
    for (const Conductor& c : from) to.push_back({c.n1, c.n2, c.value, 'A'});
  };
  copy(model.linear, d.main.linear);
  copy(model.radiative, d.main.radiative);
  // The Stefan–Boltzmann constant and the Celsius-to-kelvin offset.
  d.control_constants["STEFAN"] = {true, 5.6704e-8};
  d.control_constants["TABS"] = {true, 273.15};
  return d;
}

}  // namespace tna::gen
