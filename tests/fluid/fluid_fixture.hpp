// Fluid solution tests: models described as mdb::ModelDescription, written
// by the model-data writer and loaded in process, then completed by FINITS as
// a model's initial block would. Values that model logic sets (pump heads,
// link types, separator flags) go into the arrays after loading.
//
// The descriptions below are the small networks the fluid tests share: a
// pipe J-F...F-J, a ring with one J node, two loops and an isolated fluid
// node, a wall chain along "B" walls, a vertical column, fluid nodes without
// links, two parallel links, and models without fluid or thermal nodes.
// Fluid node numbers count from 1 in flow order unless a function says
// otherwise; every fluid node holds water at 2 bar and 20 degrees.
//
// The recorder registers V10001, V20001 and OUTPUT blocks that note TIMEO,
// TIMEN and SOLTYP at each call; its hook runs inside V10001 (where model
// logic changes heat sources).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fluid/finits.hpp"
#include "fluid/mass_check.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "tests/store/fluid_link_models.hpp"
#include "tests/support/load_fixture.hpp"
#include "thermal/solution_seams.hpp"
#include "tools/mdb_writer/mdb_writer.hpp"
#include "tools/mdb_writer/model_description.hpp"

namespace tna::testing {

// ---- descriptions ----

// Geometry of the fluid nodes of the shared models: 6 mm pipe pieces 0.5 m long.
inline constexpr double kPipeDiameter = 6.0e-3;
inline constexpr double kPipeLength = 0.5;
inline constexpr double kPipeArea = 3.1415926535897931 * kPipeDiameter * kPipeDiameter / 4.0;

inline mdb::FluidNode pipe_node(std::int32_t number, char status = 'F') {
  mdb::FluidNode n = fluid_node(number);
  n.status = status;
  n.T = 20.0;
  n.P = 2.0e5;
  n.FD = kPipeDiameter;
  n.FL = kPipeLength;
  n.FLA = kPipeArea;
  n.FF = 1.0e-6;
  return n;
}

inline mdb::ModelDescription fluid_model(const std::string& name) {
  mdb::ModelDescription d;
  d.model_name = name;
  d.main.name = name;
  d.control_constants["LENGTH"] = {true, 60};
  d.control_constants["TABS"] = {true, 273.15};
  d.control_constants["PABS"] = {true, 0.0};
  d.control_constants["STEFAN"] = {true, 5.6704e-8};
  return d;
}

// Fluid nodes 1 (J), 2..n+1 (F), n+2 (J), linked 1 -> 2 -> ... -> n+2. No
// thermal nodes.
inline mdb::ModelDescription pipe_model(std::int32_t n, double m = 0.01) {
  mdb::ModelDescription d = fluid_model("PIPE");
  for (std::int32_t k = 1; k <= n + 2; ++k)
    d.main.fluid_nodes.push_back(pipe_node(k, k == 1 || k == n + 2 ? 'J' : 'F'));
  for (std::int32_t k = 1; k <= n + 1; ++k) d.main.mass_flow_links.push_back(flow(here(k), here(k + 1), m));
  return d;
}

// Fluid nodes 1 (J) .. n in a ring 1 -> 2 -> ... -> n -> 1.
inline mdb::ModelDescription ring_model(std::int32_t n, double m = 0.01) {
  mdb::ModelDescription d = fluid_model("RING");
  for (std::int32_t k = 1; k <= n; ++k) d.main.fluid_nodes.push_back(pipe_node(k, k == 1 ? 'J' : 'F'));
  for (std::int32_t k = 1; k < n; ++k) d.main.mass_flow_links.push_back(flow(here(k), here(k + 1), m));
  d.main.mass_flow_links.push_back(flow(here(n), here(1), m));
  std::stable_sort(d.main.mass_flow_links.begin(), d.main.mass_flow_links.end(),
                   [](const mdb::MassFlowLink& a, const mdb::MassFlowLink& b) { return a.first.node < b.first.node; });
  return d;
}

// Two rings, fluid nodes 1-3 and 5-8 (each with a J node, 1 and 5), and fluid
// node 4 without links between them in numbering.
inline mdb::ModelDescription two_loops_model() {
  mdb::ModelDescription d = fluid_model("LOOPS");
  for (std::int32_t k = 1; k <= 8; ++k) d.main.fluid_nodes.push_back(pipe_node(k, k == 1 || k == 5 ? 'J' : 'F'));
  d.main.mass_flow_links = {flow(here(1), here(2)), flow(here(2), here(3)), flow(here(3), here(1)),
                            flow(here(5), here(6)), flow(here(6), here(7)), flow(here(7), here(8)),
                            flow(here(8), here(5))};
  return d;
}

// The pipe of pipe_model(n) with a thermal "B" wall node per F node (wall
// numbers 101.., at t_wall), each joined to its fluid node by a linear
// conductor g.
inline mdb::ModelDescription wall_chain_model(std::int32_t n, double t_wall = 10.0, double g = 8.0) {
  mdb::ModelDescription d = pipe_model(n);
  d.model_name = d.main.name = "WALLS";
  for (std::int32_t k = 1; k <= n; ++k) {
    mdb::ThermalNode w;
    w.number = 100 + k;
    w.label = "WALL " + std::to_string(k);
    w.status = 'B';
    w.T = t_wall;
    d.main.nodes.push_back(w);
  }
  for (std::int32_t k = 1; k <= n; ++k) d.main.linear.push_back(cond(100 + k, k + 1, g));
  return d;
}

// n fluid nodes stacked along z (height dz apart), linked bottom to top, the
// bottom one a J node.
inline mdb::ModelDescription vertical_column_model(std::int32_t n, double dz = 0.5) {
  mdb::ModelDescription d = fluid_model("COLUMN");
  for (std::int32_t k = 1; k <= n; ++k) {
    mdb::FluidNode f = pipe_node(k, k == 1 ? 'J' : 'F');
    f.FZ = dz * (k - 1);
    d.main.fluid_nodes.push_back(f);
  }
  for (std::int32_t k = 1; k < n; ++k) d.main.mass_flow_links.push_back(flow(here(k), here(k + 1), 0.0));
  return d;
}

// n fluid nodes and no links.
inline mdb::ModelDescription unlinked_model(std::int32_t n) {
  mdb::ModelDescription d = fluid_model("UNLINKED");
  for (std::int32_t k = 1; k <= n; ++k) d.main.fluid_nodes.push_back(pipe_node(k));
  return d;
}

// Fluid nodes 1 (J), 2, 3 and 4 (J) of drawn tube (FF 1.5E-6), the middle
// two `short_length` long, linked 1 -> 2 -> 3 -> 4 at `start` kg/s with
// fitting loss `gp`: the middle link is short enough to lie below MINDP.
inline mdb::ModelDescription short_pair_model(double start, double gp, double short_length) {
  mdb::ModelDescription d = fluid_model("SHORTPAIR");
  d.main.fluid_nodes = {pipe_node(1, 'J'), pipe_node(2), pipe_node(3), pipe_node(4, 'J')};
  for (mdb::FluidNode& n : d.main.fluid_nodes) n.FF = 1.5e-6;
  d.main.fluid_nodes[1].FL = short_length;
  d.main.fluid_nodes[2].FL = short_length;
  d.main.mass_flow_links = {flow(here(1), here(2), start), flow(here(2), here(3), start),
                            flow(here(3), here(4), start)};
  for (mdb::MassFlowLink& l : d.main.mass_flow_links) l.GP = gp;
  return d;
}

// J node 1 and F node 2 joined by two links 1 -> 2, then 2 -> 3 (J).
inline mdb::ModelDescription parallel_links_model() {
  mdb::ModelDescription d = fluid_model("PARALLEL");
  for (std::int32_t k = 1; k <= 3; ++k) d.main.fluid_nodes.push_back(pipe_node(k, k == 2 ? 'F' : 'J'));
  d.main.mass_flow_links = {flow(here(1), here(2), 0.004), flow(here(1), here(2), 0.006), flow(here(2), here(3))};
  return d;
}

// Thermal nodes only: two nodes and a conductor.
inline mdb::ModelDescription thermal_only_model() {
  mdb::ModelDescription d = fluid_model("DRYMODEL");
  mdb::ThermalNode a;
  a.number = 1;
  a.label = "A";
  a.T = 20.0;
  a.C = 10.0;
  mdb::ThermalNode b = a;
  b.number = 2;
  b.label = "B";
  d.main.nodes = {a, b};
  d.main.linear = {cond(1, 2, 1.0)};
  return d;
}

// ---- block recorder ----

struct BlockCall {
  char block;  // '1' V10001, '2' V20001, 'O' OUTPUT
  double timeo, timen;
  std::string soltyp;
};

class BlockRecorder {
 public:
  // Registers the three blocks; `hook` runs inside every V10001 call.
  void install(std::function<void()> hook = {}) {
    hook_ = std::move(hook);
    ModelBlocks b;
    b.V10001 = [this] {
      note('1');
      if (hook_) hook_();
    };
    b.V20001 = [this] { note('2'); };
    b.OUTPUT = [this] { note('O'); };
    register_model_blocks(b);
  }
  const std::vector<BlockCall>& calls() const { return calls_; }
  std::int64_t count(char block) const {
    std::int64_t n = 0;
    for (const BlockCall& c : calls_) n += c.block == block ? 1 : 0;
    return n;
  }
  void clear() { calls_.clear(); }

 private:
  void note(char block) { calls_.push_back({block, GLOR.TIMEO, GLOR.TIMEN, gcc_getsoltyp().str()}); }
  std::vector<BlockCall> calls_;
  std::function<void()> hook_;
};

// ---- printed messages ----

// Whether the printed output holds the words of a message: the frames wrap a
// message over lines, so both are compared without blanks, line breaks and
// the frames' "@" margins.
inline std::string squeezed_words(const std::string& s) {
  std::string out;
  for (const char c : s)
    if (c != ' ' && c != '\n' && c != '@') out += c;
  return out;
}
inline bool printed_contains(const std::string& output, const std::string& words) {
  return squeezed_words(output).find(squeezed_words(words)) != std::string::npos;
}

// ---- the mass check's lists ----

// The mass check's work lists for nf fluid nodes, as a solution takes them.
struct MassCheckLists {
  explicit MassCheckLists(std::int32_t nf)
      : parents(static_cast<std::size_t>(nf), 0), allowances(static_cast<std::size_t>(nf), 0.0) {}
  MassCheckWork work() {
    const auto n = static_cast<std::int64_t>(parents.size());
    return {Vec<std::int32_t>(parents.data(), n), Vec<double>(allowances.data(), n)};
  }
  std::vector<std::int32_t> parents;
  std::vector<double> allowances;
};

// ---- fixture ----

class FluidFixture : public LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    thermal_reset_for_tests();
    reset_model_blocks();
  }
  void TearDown() override {
    reset_model_blocks();
    thermal_reset_for_tests();
    LoadFixture::TearDown();
  }

  // Writes and loads the model with an analysis-case file without loads;
  // the load's status.
  std::int32_t load_description(const mdb::ModelDescription& d) {
    write_empty_acd(dir(), d.model_name);
    return load_model(d);
  }

  // Writes, loads and completes the model (FINITS over the whole model).
  void load_fluid(const mdb::ModelDescription& d) {
    ASSERT_EQ(load_description(d), 0) << printed();
    ASSERT_EQ(run_end_status([] { FINITS(" ", 1); }), -1) << printed();
  }

  // Forgets the model loaded before (for tests that load several in turn).
  void reset_model() {
    store_reset_for_tests();
    thermal_reset_for_tests();
    make_run_end_throw();
    capture_print();
  }

  // Internal index of fluid node k.
  static std::int32_t fluid_index(std::int32_t k) { return FLAGS.NumThermalNodes + k; }
};

}  // namespace tna::testing
