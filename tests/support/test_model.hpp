// In-memory test models: a small description of submodels, nodes, conductors
// and node-copy groups that build_test_model turns into the global arrays, the
// model directory and both thermal conductor stores, the way the loader does
// (per submodel: pair lists at the start of their arrays, SPCSA, SIMPCS; then the
// node-copy list and the compact store). Tests of the solvers can start from it.
//
// Fluid nodes and the mass-flow links between the fluid nodes of a submodel go
// through the fluid store's own builder and relocation (SFPCSA, LOADUP,
// SIMPCS), so fluid tests start from the store the loader would build.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "runtime/array.hpp"
#include "store/massflow_links.hpp"
#include "store/model_directory.hpp"
#include "store/node_copy.hpp"
#include "store/node_numbers.hpp"
#include "store/pcs_fluid.hpp"
#include "store/pcs_thermal.hpp"

namespace tna::testing {

struct TestNode {
  std::int32_t number = 0;
  double temperature = 20.0;
  double capacitance = 1.0;
  double internal_source = 0.0;
  char status = 'D';
  std::string label;
};

// A conductor between two user node numbers of its submodel (a fluidic
// conductor's second number may be negative). Inter-model conductors are not
// described here.
struct TestConductor {
  std::int32_t first = 0;
  std::int32_t second = 0;
  double value = 1.0;
  char activity = 'A';
};

// A mass-flow link between two fluid nodes of its submodel (user numbers).
struct TestMassFlowLink {
  std::int32_t first = 0;
  std::int32_t second = 0;
  double flow_rate = 0.0;
  char status = 'A';
};

inline TestNode test_node(std::int32_t number, char status = 'D') {
  TestNode n;
  n.number = number;
  n.status = status;
  return n;
}
inline TestConductor test_conductor(std::int32_t first, std::int32_t second, double value = 1.0) {
  TestConductor c;
  c.first = first;
  c.second = second;
  c.value = value;
  return c;
}

struct TestSubmodel {
  std::string name = "MAIN";
  std::int32_t level = 0;                 // 0 for the main model; depth-first order
  std::vector<TestNode> nodes;            // ascending numbers
  std::vector<std::int32_t> fluid_nodes;  // ascending numbers
  // Ascending by the position of their first node.
  std::vector<TestMassFlowLink> mass_flow_links;
  std::vector<TestConductor> linear, radiative, fluidic;
  // View-factor conductors: when present, one per node pair in the order
  // (1,2), (1,3), ..., (2,3), ... of the node list, n(n-1)/2 of them.
  bool view_factors = false;
  std::vector<double> view_factor_values;
};

// A node is (submodel index from 1, user node number).
struct TestNodeRef {
  std::int32_t submodel = 1;
  std::int32_t number = 0;
};
struct TestCopyGroup {
  TestNodeRef source;
  std::vector<TestNodeRef> destinations;
};

struct TestModel {
  std::string name = "TESTMODEL";
  std::vector<TestSubmodel> submodels;
  std::vector<TestCopyGroup> node_copies;
  std::int32_t store_slack = 0;   // words of LenPCSThermalOld beyond what the model needs
  std::int32_t dynamic_core = 0;  // LenDynamicCore; 0: just enough for loading
};

// Statuses of the build steps (0 all through on success).
struct BuildResult {
  std::int32_t failed_submodel = 0;  // submodel whose SPCSA, SFPCSA, LOADUP or SIMPCS failed
  std::int32_t spcsa_status = 0;
  std::int32_t sfpcsa_status = 0;
  std::int32_t loadup_status = 0;
  std::int32_t simpcs_status = 0;
  std::int32_t node_copy_status = 0;
  std::int32_t compact_status = 0;
  std::int32_t chained_words = 0;  // words of the chained store in use (without the node-copy list)
  std::int32_t fluid_words = 0;    // words of the fluid store in use
  bool ok() const {
    return spcsa_status == 0 && sfpcsa_status == 0 && loadup_status == 0 && simpcs_status == 0 &&
           node_copy_status == 0 && compact_status == 0;
  }
};

// ---- sizes ----

inline std::int64_t vf_pairs(const TestSubmodel& s) {
  const auto n = static_cast<std::int64_t>(s.nodes.size());
  return s.view_factors ? n * (n - 1) / 2 : 0;
}

inline std::int32_t node_copy_items(const TestModel& model) {
  std::int32_t items = 2;
  for (const TestCopyGroup& g : model.node_copies) items += 2 + static_cast<std::int32_t>(g.destinations.size());
  return items;
}

// Local position of a node number in a submodel: thermal 1..n, fluid n + q; 0 when absent.
inline std::int32_t local_position(const TestSubmodel& s, std::int32_t number) {
  for (std::size_t i = 0; i < s.nodes.size(); ++i)
    if (s.nodes[i].number == number) return static_cast<std::int32_t>(i + 1);
  for (std::size_t i = 0; i < s.fluid_nodes.size(); ++i)
    if (s.fluid_nodes[i] == number) return static_cast<std::int32_t>(s.nodes.size() + i + 1);
  return 0;
}

// Local positions of all node numbers of a submodel (thermal 1..n, fluid n + q).
class PositionMap {
 public:
  explicit PositionMap(const TestSubmodel& s) {
    std::int32_t p = 0;
    for (const TestNode& node : s.nodes) map_.emplace(node.number, ++p);
    for (std::int32_t v : s.fluid_nodes) map_.emplace(v, ++p);
  }
  std::int32_t operator()(std::int32_t number) const {
    const auto it = map_.find(number < 0 ? -number : number);
    return it == map_.end() ? 0 : it->second;
  }

 private:
  std::unordered_map<std::int32_t, std::int32_t> map_;
};

// Words of the chained store that the model's own conductors take: a node block
// of 6 words plus 2 per entry; an entry per thermal end (one for a pair that
// joins a node to itself).
inline std::int64_t chained_store_words(const TestModel& model) {
  std::int64_t words = 0;
  for (const TestSubmodel& s : model.submodels) {
    const auto n = static_cast<std::int64_t>(s.nodes.size());
    const PositionMap position(s);
    words += 6 * n;
    auto ends = [&](const TestConductor& c) {
      const std::int32_t pa = position(c.first);
      const std::int32_t pb = position(c.second);
      if (pa == pb) return 1;
      return (pa <= n ? 1 : 0) + (pb <= n ? 1 : 0);
    };
    for (const auto* list : {&s.linear, &s.radiative, &s.fluidic})
      for (const TestConductor& c : *list) words += 2 * ends(c);
    words += 4 * vf_pairs(s);
  }
  return words;
}

// ---- lookups in a built model ----

// Internal index of a thermal or fluid node of submodel m (0 when absent).
inline std::int32_t internal_index(const TestModel& model, std::int32_t m, std::int32_t number) {
  std::int32_t thermal_before = 0, fluid_before = 0, total_thermal = 0;
  for (const TestSubmodel& s : model.submodels) total_thermal += static_cast<std::int32_t>(s.nodes.size());
  for (std::int32_t k = 1; k < m; ++k) {
    thermal_before += static_cast<std::int32_t>(model.submodels[k - 1].nodes.size());
    fluid_before += static_cast<std::int32_t>(model.submodels[k - 1].fluid_nodes.size());
  }
  const TestSubmodel& s = model.submodels[m - 1];
  const std::int32_t p = local_position(s, number);
  if (p == 0) return 0;
  const auto n = static_cast<std::int32_t>(s.nodes.size());
  return p <= n ? thermal_before + p : total_thermal + fluid_before + (p - n);
}

// ---- building ----

namespace detail {

inline void put_pairs(Vec<std::int32_t> array, const std::vector<TestConductor>& list, std::int64_t at) {
  for (const TestConductor& c : list) {
    array(at++) = c.first;
    array(at++) = c.second;
  }
}

}  // namespace detail

// Resets FLAGS and the global arrays and builds the model (other frame state,
// such as the units, is left alone). Builder failures that are fatal end the
// run, as in a real load; the statuses of the steps are returned.
inline BuildResult build_test_model(const TestModel& model) {
  flags_reset_for_tests();
  gar_reset_for_tests();
  BuildResult result;
  const auto ns = static_cast<std::int32_t>(model.submodels.size());
  std::int64_t nt = 0, nfl = 0, nl = 0, nr = 0, ng = 0, nv = 0, fluid_words = 0;
  for (const TestSubmodel& s : model.submodels) {
    nt += static_cast<std::int64_t>(s.nodes.size());
    nfl += static_cast<std::int64_t>(s.fluid_nodes.size());
    nl += static_cast<std::int64_t>(s.linear.size());
    nr += static_cast<std::int64_t>(s.radiative.size()) + vf_pairs(s);
    ng += static_cast<std::int64_t>(s.fluidic.size());
    nv += vf_pairs(s);
  }
  // Fluid store: 5 words per fluid node plus 2 per conductor end at a fluid
  // node and 2 per mass-flow link end.
  std::int64_t nm = 0;
  for (const TestSubmodel& s : model.submodels) {
    nm += static_cast<std::int64_t>(s.mass_flow_links.size());
    for (const TestMassFlowLink& l : s.mass_flow_links) fluid_words += l.first == l.second ? 2 : 4;
    const auto n = static_cast<std::int32_t>(s.nodes.size());
    const PositionMap position(s);
    fluid_words += 5 * static_cast<std::int64_t>(s.fluid_nodes.size());
    for (const auto* list : {&s.linear, &s.radiative, &s.fluidic})
      for (const TestConductor& c : *list) {
        const std::int32_t pa = position(c.first);
        const std::int32_t pb = position(c.second);
        fluid_words += 2 * ((pa > n ? 1 : 0) + (pb > n ? 1 : 0));
      }
  }
  const std::int32_t lc = node_copy_items(model);
  FLAGS.NumThermalNodes = static_cast<std::int32_t>(nt);
  FLAGS.NumLinearConds = static_cast<std::int32_t>(nl);
  FLAGS.NumRadiativeConds = static_cast<std::int32_t>(nr);
  FLAGS.NumFluidicConds = static_cast<std::int32_t>(ng);
  FLAGS.NumVFacConds = static_cast<std::int32_t>(nv);
  FLAGS.NumSubmodels = ns;
  FLAGS.NumFluidNodes = static_cast<std::int32_t>(nfl);
  FLAGS.NumMassFlowLinks = static_cast<std::int32_t>(nm);
  FLAGS.LenNodeCopyList = lc;
  FLAGS.LenPCSThermalOld = static_cast<std::int32_t>(chained_store_words(model) + lc + model.store_slack);
  FLAGS.LenPCSFluid = static_cast<std::int32_t>(fluid_words);
  // Loading layout: header, link tables and identification area (205 words),
  // builders' work area, node-copy list, link head lists.
  const std::int64_t work = 3 * nt + nl + nr + ng + 6;
  const std::int64_t needed = 11 + 205 + 16 + work + 5 * nm + 2 * static_cast<std::int64_t>(lc) + 6 * (nt + nfl);
  FLAGS.LenDynamicCore = model.dynamic_core > 0 ? model.dynamic_core : static_cast<std::int32_t>(needed);
  FLAGS.NextFreeIntCore = 1;
  FLAGS.NextFreeRealCore = 1;
  gar_allocate(gar_counts_from_flags());

  // Directory, node and conductor arrays.
  Mat<std::int32_t> dir = model_directory();
  for (std::int32_t m = 1; m <= ns; ++m) {
    const TestSubmodel& s = model.submodels[m - 1];
    dir(kDirLevel, m) = s.level;
    std::int32_t size = 1;
    while (m + size <= ns && model.submodels[m + size - 1].level > s.level) ++size;
    dir(kDirSubtree, m) = size;
    text_assign(gar_modelnames(m), s.name);
    text_assign(gar_submodelnames(m), s.name);
    text_assign(gar_modelstatuses(m), "A");
    const std::int32_t t0 = dir(kDirThermalNodes, m);
    for (std::size_t i = 0; i < s.nodes.size(); ++i) {
      const TestNode& node = s.nodes[i];
      const std::int64_t g = t0 + static_cast<std::int64_t>(i) + 1;
      gar_thermalnodenums(g) = node.number;
      gar_thermalnodetemps(g) = node.temperature;
      gar_thermalnodecapacitances(g) = node.capacitance;
      gar_thermalnodeheatsourcesinternal(g) = node.internal_source;
      text_assign(gar_thermalnodestatuses(g), std::string(1, node.status));
      text_assign(gar_thermalnodelabels(g), node.label);
    }
    const std::int32_t f0 = dir(kDirFluidNodes, m);
    for (std::size_t i = 0; i < s.fluid_nodes.size(); ++i)
      gar_fluidnodenums(f0 + static_cast<std::int64_t>(i) + 1) = s.fluid_nodes[i];
    auto fill = [&](const std::vector<TestConductor>& list, Vec<double> values, TextVec acts, std::int64_t at) {
      for (const TestConductor& c : list) {
        ++at;
        values(at) = c.value;
        text_assign(acts(at), std::string(1, c.activity));
      }
    };
    fill(s.linear, gar_linearconds.vec(), gar_linearcondacts.vec(), dir(kDirLinear, m));
    fill(s.radiative, gar_radiativeconds.vec(), gar_radiativecondacts.vec(), dir(kDirRadiative, m));
    fill(s.fluidic, gar_fluidicconds.vec(), gar_fluidiccondacts.vec(), dir(kDirFluidic, m));
    for (std::int64_t k = 1; k <= vf_pairs(s); ++k) {
      const double value = static_cast<std::size_t>(k) <= s.view_factor_values.size()
                               ? s.view_factor_values[static_cast<std::size_t>(k - 1)]
                               : 0.0;
      gar_vfacconds(dir(kDirVFac, m) + k) = value;
      text_assign(gar_vfaccondacts(dir(kDirVFac, m) + k), "A");
      // The view-factor pairs continue the submodel's radiative numbering.
      const std::int64_t r = dir(kDirRadiative, m) + static_cast<std::int64_t>(s.radiative.size()) + k;
      gar_radiativeconds(r) = value;
      text_assign(gar_radiativecondacts(r), "A");
    }
    const std::int32_t l0 = dir(kDirMassFlowLinks, m);
    for (std::size_t k = 0; k < s.mass_flow_links.size(); ++k) {
      const TestMassFlowLink& l = s.mass_flow_links[k];
      const std::int64_t link = l0 + static_cast<std::int64_t>(k) + 1;
      gar_massflowlinkcondnodepairs(2 * link - 1) = l.first;  // user numbers until LOADUP
      gar_massflowlinkcondnodepairs(2 * link) = l.second;
      gar_massflowlinkflowrates(link) = l.flow_rate;
      text_assign(gar_massflowlinkstatuses(link), std::string(1, l.status));
      gar_massflowlinktypes(link) = 1;
    }
    dir(kDirMassFlowLinks, m + 1) = l0 + static_cast<std::int32_t>(s.mass_flow_links.size());
    dir(kDirThermalNodes, m + 1) = t0 + static_cast<std::int32_t>(s.nodes.size());
    dir(kDirFluidNodes, m + 1) = f0 + static_cast<std::int32_t>(s.fluid_nodes.size());
    dir(kDirLinear, m + 1) = dir(kDirLinear, m) + static_cast<std::int32_t>(s.linear.size());
    dir(kDirRadiative, m + 1) =
        dir(kDirRadiative, m) + static_cast<std::int32_t>(s.radiative.size() + static_cast<std::size_t>(vf_pairs(s)));
    dir(kDirFluidic, m + 1) = dir(kDirFluidic, m) + static_cast<std::int32_t>(s.fluidic.size());
    dir(kDirVFac, m + 1) = dir(kDirVFac, m) + static_cast<std::int32_t>(vf_pairs(s));
  }

  // The loader's dynamic-core header (link tables empty).
  Vec<std::int32_t> core = gar_dynamiccoreint.vec();
  const std::int64_t D = FLAGS.LenDynamicCore;
  const std::int64_t w8 = D - 6 * (nt + nfl) - 2 * static_cast<std::int64_t>(lc) + 1;
  const std::int64_t w11 = w8 - work;
  const std::int64_t w9 = w11 - 5 * nm;  // the mass-flow link queue (stays empty)
  const std::int64_t x = w9 - std::max<std::int64_t>(205, FLAGS.NumAllControlConstants);
  const std::int64_t header[11] = {12, 0, (x - 12) / 3 + 12, 0, x, 0, x, w8, w9, 0, w11};
  for (int k = 0; k < 11; ++k) core(k + 1) = static_cast<std::int32_t>(header[k]);

  // Per submodel: pair lists at the start of their arrays, build, relocate.
  std::int32_t thermal_length = 0, fluid_length = 0;
  for (std::int32_t m = 1; m <= ns && result.ok(); ++m) {
    const TestSubmodel& s = model.submodels[m - 1];
    detail::put_pairs(gar_linearcondnodepairs.vec(), s.linear, 1);
    detail::put_pairs(gar_radiativecondnodepairs.vec(), s.radiative, 1);
    std::int64_t at = 2 * static_cast<std::int64_t>(s.radiative.size()) + 1;
    for (std::size_t i = 0; i < s.nodes.size() && s.view_factors; ++i)
      for (std::size_t j = i + 1; j < s.nodes.size(); ++j) {
        gar_radiativecondnodepairs(at++) = s.nodes[i].number;
        gar_radiativecondnodepairs(at++) = s.nodes[j].number;
      }
    detail::put_pairs(gar_fluidiccondnodepairs.vec(), s.fluidic, 1);
    std::int32_t list_directory[580] = {};
    if (s.view_factors) list_directory[2 * 34 - 1] = 1;
    // Conductors that join a thermal node to a fluid node, per kind.
    std::int32_t to_fluid[3] = {0, 0, 0};
    const auto n = static_cast<std::int32_t>(s.nodes.size());
    const PositionMap position(s);
    const std::vector<TestConductor>* lists[3] = {&s.linear, &s.radiative, &s.fluidic};
    for (int kind = 0; kind < 3; ++kind)
      for (const TestConductor& c : *lists[kind]) {
        const std::int32_t pa = position(c.first);
        const std::int32_t pb = position(c.second);
        if ((pa > n) != (pb > n)) ++to_fluid[kind];
      }
    std::int32_t flag = 0, flag2 = 0, block = 0;
    SPCSA(Mat<std::int32_t>(list_directory, 2, 290), 2 * static_cast<std::int32_t>(s.linear.size()),
          static_cast<std::int32_t>(2 * (static_cast<std::int64_t>(s.radiative.size()) + vf_pairs(s))),
          2 * static_cast<std::int32_t>(s.fluidic.size()), dir, m, to_fluid[0], to_fluid[1], to_fluid[2], core,
          thermal_length, flag, flag2, block, result.spcsa_status);
    if (result.spcsa_status != 0) {
      result.failed_submodel = m;
      break;
    }
    std::int32_t fluid_flag = 0, fluid_block = 0;
    SFPCSA(Mat<std::int32_t>(list_directory, 2, 290), 2 * static_cast<std::int32_t>(s.linear.size()),
           static_cast<std::int32_t>(2 * (static_cast<std::int64_t>(s.radiative.size()) + vf_pairs(s))),
           2 * static_cast<std::int32_t>(s.fluidic.size()), dir, m, to_fluid[0], to_fluid[1], to_fluid[2], core,
           fluid_length, fluid_flag, fluid_block, result.sfpcsa_status);
    if (result.sfpcsa_status == 0) {
      LOADUP(Mat<std::int32_t>(list_directory, 2, 290), 0, m, core, dir, result.loadup_status);
    }
    if (result.sfpcsa_status != 0 || result.loadup_status != 0) {
      result.failed_submodel = m;
      break;
    }
    SIMPCS(fluid_flag, flag, flag2, block, fluid_block, dir, m, core, FLAGS.LenPCSFluid, FLAGS.LenPCSThermalOld,
           fluid_length, thermal_length, result.simpcs_status, FLAGS.NumThermalNodes);
    if (result.simpcs_status != 0) result.failed_submodel = m;
  }
  result.chained_words = thermal_length;
  result.fluid_words = fluid_length;
  if (!result.ok()) return result;

  // Node-copy list as read from the main model's block, at header word 8.
  std::int64_t p = w8;
  auto item = [&](std::int32_t a, std::int32_t b) {
    core(p++) = a;
    core(p++) = b;
  };
  item(2 * lc, 0);
  item(static_cast<std::int32_t>(model.node_copies.size()), 0);
  for (const TestCopyGroup& g : model.node_copies) {
    item(-(g.source.submodel - 1), -g.source.number);
    item(static_cast<std::int32_t>(g.destinations.size()), 0);
    for (const TestNodeRef& d : g.destinations) item(d.submodel - 1, d.number);
  }
  load_node_copy_groups(core.tail(w8, 2 * lc), 2 * lc, thermal_length, result.node_copy_status);
  if (result.node_copy_status == 0)
    LPCSCN(FLAGS.NumThermalNodes, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(), gar_pcsptrsthermalold.vec(),
           gar_pcsthermal.vec(), gar_pcsptrsthermal.mat(), result.compact_status);
  // As after a load: messages name nodes by submodel and user number.
  register_store_services();
  return result;
}

}  // namespace tna::testing
