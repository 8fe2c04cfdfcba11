// A generated model (tools/model_gen) as the loader's in-memory builders take
// it (tests/support/test_model.hpp): one submodel with the generated nodes and
// linear and radiative conductors, and a dynamic core of `words_per_node`
// words per node plus one per conductor and 10,000 (the sparse methods' work
// space); `dense` adds the node-by-node matrices of the dense methods for
// models of up to 3,000 nodes.
#pragma once

#include <cstdint>
#include <utility>

#include "tests/support/test_model.hpp"
#include "tools/model_gen/model_gen.hpp"

namespace tna::bench {

inline tna::testing::TestModel generated_test_model(const tna::gen::Model& g, bool dense, std::int64_t words_per_node) {
  tna::testing::TestModel model;
  model.name = g.name;
  tna::testing::TestSubmodel s;
  s.name = g.name;
  s.nodes.reserve(g.nodes.size());
  for (const tna::gen::Node& n : g.nodes) {
    tna::testing::TestNode t = tna::testing::test_node(n.number, n.status);
    t.temperature = n.T;
    t.capacitance = n.C;
    t.internal_source = n.QI;
    s.nodes.push_back(t);
  }
  s.linear.reserve(g.linear.size());
  for (const auto& c : g.linear) s.linear.push_back(tna::testing::test_conductor(c.n1, c.n2, c.value));
  s.radiative.reserve(g.radiative.size());
  for (const auto& c : g.radiative) s.radiative.push_back(tna::testing::test_conductor(c.n1, c.n2, c.value));
  model.submodels.push_back(std::move(s));
  const auto nt = static_cast<std::int64_t>(g.nodes.size());
  std::int64_t core = words_per_node * nt + static_cast<std::int64_t>(g.linear.size() + g.radiative.size()) + 10000;
  if (dense && nt <= 3000) core += 8 * nt * nt;
  model.dynamic_core = static_cast<std::int32_t>(core);
  return model;
}

}  // namespace tna::bench
