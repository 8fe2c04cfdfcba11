// Shared set-up of the conductor-store and node-copy tests: word lists of the
// global arrays, the text of the printed message frames, and the building
// blocks of the in-memory test models.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/array.hpp"
#include "tests/frame/frame_fixture.hpp"
#include "tests/support/test_model.hpp"

namespace tna::testing {

using Words = std::vector<std::int32_t>;

inline Words words_of(Vec<std::int32_t> v) { return Words(v.begin(), v.end()); }

// The text of the message frames in printed output, lines joined by blanks.
inline std::string frame_text(const std::string& printed) {
  std::string out;
  for (const std::string& line : split_lines(printed)) {
    if (line.size() <= 27 || line[0] != '@') continue;
    std::string part = line.substr(27);
    while (!part.empty() && part.back() == ' ') part.pop_back();
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

inline TestSubmodel submodel(std::string name, std::int32_t level, std::vector<std::int32_t> numbers) {
  TestSubmodel s;
  s.name = std::move(name);
  s.level = level;
  for (std::int32_t v : numbers) s.nodes.push_back(test_node(v));
  return s;
}

inline std::vector<TestConductor> pairs(std::vector<std::pair<std::int32_t, std::int32_t>> list) {
  std::vector<TestConductor> out;
  for (auto [a, b] : list) out.push_back(test_conductor(a, b));
  return out;
}

}  // namespace tna::testing
