// Properties of the node-list evaluators on arbitrary texts, shared by the
// libFuzzer target fuzz/nodelist_fuzz.cpp and the seeded mutation test of the
// suite. Whatever the text:
//  - every routine returns one of the statuses its header lists and writes nothing
//    beyond the lists it is given;
//  - a successful expansion (NDSOZL) is ascending, free of duplicates and
//    within the nodes, and the one-node evaluator (NDOFZL) agrees with it node
//    by node: for the numbered form with a positive spec (NDSOZL reads every
//    group, so when it succeeds NDOFZL must too, unless NDOFZL refused the
//    text for its more than 512 significant characters, blanks counted), and
//    for the label form;
//  - a submodel prefix resolves to an existing submodel or fails with 1 or 2,
//    and leaves its position inside the text;
//  - a group list is ascending, within its capacity, and a repeated call (now
//    answered from the cache) gives the same answer;
//  - the longest-prefix entity look-up matches a prefix of the text.
// Free of the test framework; a violated property is returned as a text.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "runtime/text.hpp"
#include "store/entity_codes.hpp"
#include "store/group_nodes.hpp"
#include "store/model_directory.hpp"
#include "store/node_lists.hpp"
#include "store/submodel_prefix.hpp"
#include "tests/store/list_model_builder.hpp"

namespace tna::testing {

// MAIN (1, 2, 5; fluid 7; aliases AL = 2, X1 = 5) with children SUB (1, 5;
// fluid 5; alias T = 1; its child A: 3), CURRENT (9, status X; its child A: 4)
// and B (10, 11). 10 thermal and 2 fluid nodes.
inline std::vector<ListSubmodel> fuzz_model() {
  return {
      {"MAIN", 0, {{1, "A1"}, {2, "A2"}, {5, "B5"}}, {{7, "F7"}}, {{"AL", 2}, {"X1", 5}}},
      {"SUB", 1, {{1, "S1"}, {5, "S5"}}, {{5, "SF5"}}, {{"T", 1}}},
      {"A", 2, {{3, "SA3"}}, {}, {}},
      {"CURRENT", 1, {{9, "C9", 'X'}}, {}, {}},
      {"A", 2, {{4, "CA4"}}, {}, {}},
      {"B", 1, {{10, "B10"}, {11, "B11"}}, {}, {}},
  };
}

inline constexpr std::int32_t kFuzzSpecs[16] = {1, 2, 3, 4, 5, 6, -1, -2, -3, -4, -5, -6, 0, 7, -7, INT_MIN};
inline constexpr const char* kFuzzGroups[4] = {"THERMAL", "FLUID", "BOTH", "thermal"};
inline constexpr std::int32_t kFuzzCapacities[4] = {0, 3, 12, 40};

inline bool known_status(std::int32_t status, std::int32_t highest) { return status >= 0 && status <= highest; }

// Checks every property for the text with the spec chosen by `selector`
// (low 4 bits: spec, bit 4: report flag, bits 5-6: group, 7-8: capacity).
inline std::string check_node_list_text(std::string_view text, std::uint32_t selector) {
  const std::int32_t spec = kFuzzSpecs[selector & 15u];
  const std::int32_t report = static_cast<std::int32_t>((selector >> 4) & 1u);
  const char* group = kFuzzGroups[(selector >> 5) & 3u];
  const std::int32_t capacity = kFuzzCapacities[(selector >> 7) & 3u];
  const std::int32_t ns = FLAGS.NumSubmodels;
  const std::int32_t nt = FLAGS.NumThermalNodes;
  const std::int32_t n = nt + FLAGS.NumFluidNodes;
  const bool valid_spec = spec != 0 && spec != INT_MIN && (spec < 0 ? -spec : spec) <= ns;
  constexpr std::int32_t kGuard = -77;

  // Whole expansion.
  std::vector<std::int32_t> list(static_cast<std::size_t>(n) + 4, kGuard);
  std::int32_t count = -1, status = -1;
  NDSOZL(text, spec, Vec<std::int32_t>(list.data(), n), n, report, count, status);
  for (std::size_t k = static_cast<std::size_t>(n); k < list.size(); ++k) {
    if (list[k] != kGuard) return "NDSOZL wrote beyond its list";
  }
  if (!known_status(status, 4)) return "NDSOZL status " + std::to_string(status);
  std::vector<bool> member(static_cast<std::size_t>(n) + 1, false);
  if (status == 0) {
    if (count < 0 || count > n) return "NDSOZL count " + std::to_string(count);
    for (std::int32_t k = 0; k < count; ++k) {
      const std::int32_t v = list[static_cast<std::size_t>(k)];
      if (v < 1 || v > n) return "NDSOZL listed " + std::to_string(v);
      if (k > 0 && v <= list[static_cast<std::size_t>(k - 1)]) return "NDSOZL list not ascending";
      member[static_cast<std::size_t>(v)] = true;
    }
  } else if (count != 0) {
    return "NDSOZL failed with a count";
  }

  // Node by node.
  const bool numbered = !text.empty() && text[0] == '#';
  const bool label_form = !text.empty() && text[0] != '#' && text[0] != ' ';
  // The one-node evaluator refuses a numbered text of more than 512
  // significant characters before it removes the blanks (status 2); the
  // whole expansion removes them first and refuses only what is then too
  // long. Such a text may be refused by the one and expanded by the other.
  const bool refused_for_length = numbered && text_trim_len(text) > static_cast<std::size_t>(kMaxZlabelLength);
  for (std::int32_t node = 1; node <= n; ++node) {
    std::int32_t st = -1;
    const std::int32_t r = NDOFZL(spec, ns, nt, node, report, "FUZZ", text, st);
    if (r != 0 && r != 1) return "NDOFZL result " + std::to_string(r);
    if (!known_status(st, 4)) return "NDOFZL status " + std::to_string(st);
    if (st != 0 && r != 0) return "NDOFZL failed with a result";
    if (refused_for_length && st == 2 && r == 0) continue;
    if (status == 0 && valid_spec && ((numbered && spec >= 1) || label_form)) {
      if (st != 0) return "NDOFZL failed where NDSOZL succeeded, node " + std::to_string(node);
      if ((r == 1) != member[static_cast<std::size_t>(node)]) {
        return "NDOFZL and NDSOZL disagree on node " + std::to_string(node);
      }
    }
  }

  // A prefix at the start of the text.
  std::int32_t position = 1, submodel = -5, prefix_status = -1;
  const std::int32_t current = valid_spec ? (spec < 0 ? -spec : spec) : 1;
  const auto last = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), 100000));
  LSMINT(model_directory(), ns, report, current, gar_modelnames.vec(), text, last, position, submodel, prefix_status);
  if (!known_status(prefix_status, 2)) return "LSMINT status " + std::to_string(prefix_status);
  if (position < 1 || position > last + 1) return "LSMINT position " + std::to_string(position);
  if (prefix_status == 0 && submodel != -5 && (submodel < 1 || submodel > ns)) {
    return "LSMINT submodel " + std::to_string(submodel);
  }
  if (prefix_status != 0 && submodel != -5) return "LSMINT failed with a submodel";

  // Group lists, evaluated and then from the cache.
  std::vector<std::int32_t> first;
  std::int32_t first_status = -1;
  for (int call = 0; call < 2; ++call) {
    const std::int32_t room = std::min(capacity, 20);
    std::vector<std::int32_t> nodes(static_cast<std::size_t>(room) + 2, kGuard);
    std::int32_t got = -1, st = -1;
    Lschnd(spec, capacity, group, selector & 1u, "FUZZ", spec, text, st, Vec<std::int32_t>(nodes.data(), room), got);
    if (nodes[static_cast<std::size_t>(room)] != kGuard) return "Lschnd wrote beyond its list";
    if (!known_status(st, 1)) return "Lschnd status " + std::to_string(st);
    if (got < 0 || got > room) return "Lschnd count " + std::to_string(got);
    for (std::int32_t k = 1; k < got; ++k) {
      if (nodes[static_cast<std::size_t>(k)] <= nodes[static_cast<std::size_t>(k - 1)]) return "Lschnd not ascending";
    }
    nodes.resize(static_cast<std::size_t>(got));
    if (call == 0) {
      first = nodes;
      first_status = st;
    } else if (st == 0 && (first_status != 0 || nodes != first)) {
      return "Lschnd answered differently from its cache";
    }
  }

  // Entity look-up.
  FixedText<18> name;
  std::int32_t result = -1, matched = -1;
  ENTFND(text, name.ref(), result, matched);
  if (result < 0 || result > kNumEntityCodes) return "ENTFND result " + std::to_string(result);
  if (matched < 0 || static_cast<std::size_t>(matched) > text.size()) return "ENTFND length";
  if (result > 0 && text.substr(0, static_cast<std::size_t>(matched)) != ENTNAM(result).trimmed()) {
    return "ENTFND matched something else than a prefix";
  }
  return {};
}

}  // namespace tna::testing
