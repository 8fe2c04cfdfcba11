// Models the benchmarks share: a square plate of side x side nodes, a
// conduction grid with one diagonal radiative coupling per cell and one
// boundary corner, built in memory by the test-model builder.
#pragma once

#include <cstdint>

#include "tests/support/test_model.hpp"

namespace tna::bench {

// Initial temperatures slope * (row + column); dynamic core as given.
inline testing::TestModel plate_model(std::int32_t side, double slope, std::int64_t dynamic_core) {
  testing::TestModel model;
  testing::TestSubmodel s;
  auto number = [side](std::int32_t r, std::int32_t c) { return 1 + r * side + c; };
  for (std::int32_t r = 0; r < side; ++r)
    for (std::int32_t c = 0; c < side; ++c) {
      s.nodes.push_back(testing::test_node(number(r, c), r + c == 0 ? 'B' : 'D'));
      s.nodes.back().temperature = slope * (r + c);
      s.nodes.back().capacitance = 50.0;
      if (c + 1 < side) s.linear.push_back(testing::test_conductor(number(r, c), number(r, c + 1), 0.5));
      if (r + 1 < side) s.linear.push_back(testing::test_conductor(number(r, c), number(r + 1, c), 0.5));
      if (r + 1 < side && c + 1 < side)
        s.radiative.push_back(testing::test_conductor(number(r, c), number(r + 1, c + 1), 0.01));
    }
  model.submodels.push_back(s);
  model.dynamic_core = static_cast<std::int32_t>(dynamic_core);
  return model;
}

}  // namespace tna::bench
