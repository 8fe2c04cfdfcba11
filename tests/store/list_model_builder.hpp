// A small model in memory for the node-list, prefix and group-list tests and
// the node-list fuzz target: the submodel tree (directory words 1-3, 16, 18
// and the names), thermal and fluid nodes with numbers, labels and statuses,
// and node aliases. Conductor stores are not built; nothing here needs them.
// Free of the test framework, so that the fuzz target can use it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "store/model_directory.hpp"

namespace tna::testing {

struct ListNode {
  std::int32_t number = 0;
  std::string label;
  char status = 'D';
};

struct ListSubmodel {
  std::string name;
  std::int32_t level = 0;  // depth-first order, 0 for the main model
  std::vector<ListNode> thermal;
  std::vector<ListNode> fluid;
  std::vector<std::pair<std::string, std::int32_t>> aliases;  // name, user node number
};

// Fills FLAGS and the global arrays from the description.
inline void build_list_model(const std::vector<ListSubmodel>& model) {
  flags_reset_for_tests();
  gar_reset_for_tests();
  ndssmd_reset();
  std::int64_t nt = 0, nf = 0, na = 0;
  for (const ListSubmodel& s : model) {
    nt += static_cast<std::int64_t>(s.thermal.size());
    nf += static_cast<std::int64_t>(s.fluid.size());
    na += static_cast<std::int64_t>(s.aliases.size());
  }
  const auto ns = static_cast<std::int32_t>(model.size());
  FLAGS.NumSubmodels = ns;
  FLAGS.NumThermalNodes = static_cast<std::int32_t>(nt);
  FLAGS.NumFluidNodes = static_cast<std::int32_t>(nf);
  FLAGS.NumNodeAliases = static_cast<std::int32_t>(na);
  gar_allocate(gar_counts_from_flags());
  Mat<std::int32_t> dir = model_directory();
  for (std::int32_t m = 1; m <= ns; ++m) {
    const ListSubmodel& s = model[static_cast<std::size_t>(m - 1)];
    dir(kDirLevel, m) = s.level;
    std::int32_t size = 1;
    while (m + size <= ns && model[static_cast<std::size_t>(m + size - 1)].level > s.level) ++size;
    dir(kDirSubtree, m) = size;
    text_assign(gar_modelnames(m), s.name);
    text_assign(gar_submodelnames(m), s.name);
    const std::int32_t t0 = dir(kDirThermalNodes, m);
    for (std::size_t i = 0; i < s.thermal.size(); ++i) {
      const std::int64_t g = t0 + static_cast<std::int64_t>(i) + 1;
      gar_thermalnodenums(g) = s.thermal[i].number;
      text_assign(gar_thermalnodelabels(g), s.thermal[i].label);
      text_assign(gar_thermalnodestatuses(g), std::string(1, s.thermal[i].status));
    }
    const std::int32_t f0 = dir(kDirFluidNodes, m);
    for (std::size_t i = 0; i < s.fluid.size(); ++i) {
      const std::int64_t g = f0 + static_cast<std::int64_t>(i) + 1;
      gar_fluidnodenums(g) = s.fluid[i].number;
      text_assign(gar_fluidnodelabels(g), s.fluid[i].label);
      text_assign(gar_fluidnodestatuses(g), std::string(1, s.fluid[i].status));
    }
    auto aliases = s.aliases;
    std::sort(aliases.begin(), aliases.end());
    const std::int32_t a0 = dir(kDirAliases, m);
    for (std::size_t i = 0; i < aliases.size(); ++i) {
      text_assign(gar_nodealiasnames(a0 + static_cast<std::int64_t>(i) + 1), aliases[i].first);
      gar_nodealiasnumbers(a0 + static_cast<std::int64_t>(i) + 1) = aliases[i].second;
    }
    dir(kDirThermalNodes, m + 1) = t0 + static_cast<std::int32_t>(s.thermal.size());
    dir(kDirFluidNodes, m + 1) = f0 + static_cast<std::int32_t>(s.fluid.size());
    dir(kDirAliases, m + 1) = a0 + static_cast<std::int32_t>(s.aliases.size());
  }
}

// Internal index of node `number` of submodel m, thermal nodes first (0 when
// there is none).
inline std::int32_t index_of(std::int32_t m, std::int32_t number) {
  const Mat<std::int32_t> dir = model_directory();
  for (std::int32_t i = dir(kDirThermalNodes, m) + 1; i <= dir(kDirThermalNodes, m + 1); ++i)
    if (gar_thermalnodenums(i) == number) return i;
  for (std::int32_t j = dir(kDirFluidNodes, m) + 1; j <= dir(kDirFluidNodes, m + 1); ++j)
    if (gar_fluidnodenums(j) == number) return FLAGS.NumThermalNodes + j;
  return 0;
}

}  // namespace tna::testing
