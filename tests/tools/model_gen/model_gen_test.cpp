// The model generator: deterministic from its seed, the sizes asked for, a
// network the store builders and the model-data writer accept.
#include "tools/model_gen/model_gen.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <utility>

#include "tests/support/test_model.hpp"
#include "tools/mdb_writer/mdb_writer.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

gen::Model make(std::int32_t nodes, std::int64_t entries, std::uint64_t seed = 7) {
  gen::Options o;
  o.nodes = nodes;
  o.entries = entries;
  o.seed = seed;
  return gen::generate(o);
}

bool same(const gen::Model& a, const gen::Model& b) {
  auto eq_c = [](const std::vector<gen::Conductor>& x, const std::vector<gen::Conductor>& y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const gen::Conductor& p, const gen::Conductor& q) {
      return p.n1 == q.n1 && p.n2 == q.n2 && p.value == q.value;
    });
  };
  return a.nodes.size() == b.nodes.size() &&
         std::equal(a.nodes.begin(), a.nodes.end(), b.nodes.begin(),
                    [](const gen::Node& p, const gen::Node& q) {
                      return p.number == q.number && p.status == q.status && p.T == q.T && p.C == q.C && p.QI == q.QI;
                    }) &&
         eq_c(a.linear, b.linear) && eq_c(a.radiative, b.radiative);
}

TEST(ModelGen, SameSeedSameModelOtherSeedOtherValues) {
  const gen::Model a = make(3000, 60000, 11), b = make(3000, 60000, 11), c = make(3000, 60000, 12);
  EXPECT_TRUE(same(a, b));
  EXPECT_FALSE(same(a, c));
  EXPECT_EQ(a.nodes.size(), c.nodes.size());
}

// Node counts exact, entry counts within 1 % of the target (or the grids'
// own entries when the target is below them), across the supported range.
TEST(ModelGen, SizesAsAsked) {
  const std::pair<std::int32_t, std::int64_t> cases[] = {
      {1000, 10000}, {1000, 50000}, {5000, 0}, {10000, 1000000}, {20000, 30000}};
  for (const auto& [nodes, entries] : cases) {
    const gen::Model m = make(nodes, entries);
    SCOPED_TRACE(std::to_string(nodes) + " nodes, " + std::to_string(entries) + " entries");
    EXPECT_EQ(static_cast<std::int32_t>(m.nodes.size()), nodes);
    const std::int64_t want = entries > 0 ? entries : 20 * static_cast<std::int64_t>(nodes);
    const std::int64_t grid_only = 2 * static_cast<std::int64_t>(m.linear.size() + m.arithmetic_nodes);
    if (want > grid_only) {
      EXPECT_NEAR(static_cast<double>(m.store_entries()), static_cast<double>(want), 0.01 * static_cast<double>(want));
      EXPECT_GT(m.enclosures, 0);
    } else {
      EXPECT_EQ(m.store_entries(), grid_only);
    }
    EXPECT_GE(m.boundary_nodes, 2);
    EXPECT_GE(m.arithmetic_nodes, 1);
  }
}

// Every conductor joins two different existing nodes, no pair twice in one
// kind (a pair may conduct and radiate); the
// boundary and arithmetic nodes are what they say; values are positive.
TEST(ModelGen, NetworkIsWellFormed) {
  const gen::Model m = make(4000, 200000);
  const auto n = static_cast<std::int32_t>(m.nodes.size());
  for (std::int32_t k = 0; k < n; ++k) ASSERT_EQ(m.nodes[static_cast<std::size_t>(k)].number, k + 1);
  for (const auto* list : {&m.linear, &m.radiative}) {
    std::set<std::pair<std::int32_t, std::int32_t>> pairs;
    for (const gen::Conductor& c : *list) {
      ASSERT_GE(c.n1, 1);
      ASSERT_LE(c.n1, n);
      ASSERT_GE(c.n2, 1);
      ASSERT_LE(c.n2, n);
      ASSERT_NE(c.n1, c.n2);
      ASSERT_GT(c.value, 0.0);
      ASSERT_TRUE(pairs.insert({std::min(c.n1, c.n2), std::max(c.n1, c.n2)}).second);
    }
  }
  std::int32_t boundary = 0, arithmetic = 0;
  for (const gen::Node& node : m.nodes) {
    boundary += node.status == 'B' ? 1 : 0;
    arithmetic += node.status == 'D' && node.C == 0.0 ? 1 : 0;
  }
  EXPECT_EQ(boundary, m.boundary_nodes);
  EXPECT_EQ(arithmetic, m.arithmetic_nodes);
}

// The writer accepts the description and sizes the compact store with one
// entry per conductor end.
TEST(ModelGen, WrittenThroughTheModelDataWriter) {
  const gen::Model m = make(2000, 30000);
  const mdb::ModelDescription d = gen::to_description(m);
  EXPECT_TRUE(mdb::validate(d).empty());
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("tna_model_gen_" + std::to_string(::getpid()) + ".MDB");
  const mdb::WriteResult written = mdb::write_model_file(d, file.string());
  EXPECT_GT(written.file_bytes, 16 * static_cast<std::int64_t>(m.linear.size() + m.radiative.size()));
  EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(file)), written.file_bytes);
  std::filesystem::remove(file);
}

TEST(ModelGen, RejectsSizesOutsideTheRange) {
  EXPECT_THROW(make(10, 100), std::invalid_argument);
  EXPECT_THROW(make(1000, -1), std::invalid_argument);
  gen::Options o;
  o.name = std::string(25, 'X');
  EXPECT_THROW(gen::generate(o), std::invalid_argument);
}

// The loader's store builders take the network: one compact-store entry per
// conductor end, each node's entries naming its conductors' other ends.
TEST(ModelGen, StoreBuildersTakeIt) {
  const gen::Model m = make(1500, 40000, 3);
  TestModel model;
  TestSubmodel s;
  for (const gen::Node& n : m.nodes) {
    TestNode t = test_node(n.number, n.status);
    t.temperature = n.T;
    t.capacitance = n.C;
    s.nodes.push_back(t);
  }
  for (const auto& c : m.linear) s.linear.push_back(test_conductor(c.n1, c.n2, c.value));
  for (const auto& c : m.radiative) s.radiative.push_back(test_conductor(c.n1, c.n2, c.value));
  model.submodels.push_back(s);
  ASSERT_TRUE(build_test_model(model).ok());
  std::int64_t entries = 0;
  std::vector<std::int64_t> per_node(m.nodes.size() + 1, 0);
  for (const auto* list : {&m.linear, &m.radiative})
    for (const gen::Conductor& c : *list) {
      ++per_node[static_cast<std::size_t>(c.n1)];
      ++per_node[static_cast<std::size_t>(c.n2)];
    }
  for (std::int64_t i = 1; i <= FLAGS.NumThermalNodes; ++i) {
    std::int64_t here = 0;
    for (int k = 1; k <= 3; ++k) here += gar_pcsptrsthermal(2 * k, i);
    EXPECT_EQ(here, per_node[static_cast<std::size_t>(gar_thermalnodenums(i))]) << "node " << i;
    entries += here;
  }
  EXPECT_EQ(entries, m.store_entries());
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
