// Writer-made models with fluid nodes, mass-flow links and conductors between
// submodels, loaded by the loader: both conductor stores equal the brute-force
// reference, and the hand-worked link fixtures give their exact entry order
// and signs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/list_loaders.hpp"
#include "store/massflow_links.hpp"
#include "store/pcs_fluid.hpp"
#include "store/pcs_fluid_view.hpp"
#include "tests/store/fluid_link_models.hpp"
#include "tests/store/load_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using Words = std::vector<std::int32_t>;
using K = mdb::ConductorKind;

Words words_of(Vec<std::int32_t> v) { return Words(v.begin(), v.end()); }

class LinkStoresTest : public LoadFixture {
 protected:
  // A fresh run for the next model of a test.
  void fresh() {
    store_reset_for_tests();
    make_run_end_throw();
    capture_print();
  }

  // Loads the model and compares both stores with the reference.
  void expect_reference(const mdb::ModelDescription& d) {
    ASSERT_TRUE(mdb::validate(d).empty()) << mdb::validate(d).front();
    fresh();
    ASSERT_EQ(load_model(d), 0) << printed();
    const StoreReference want = store_reference(d);
    const StoreReference got = loaded_stores();
    EXPECT_EQ(got.thermal, want.thermal);
    EXPECT_EQ(got.fluid, want.fluid);
    EXPECT_EQ(got.link_pairs, want.link_pairs);
    // The compact store holds what the chained walk meets (no node copies here).
    EXPECT_EQ(compact_sections(), want.thermal);
    // The writer's sizes are exactly what the stores use: the last node's
    // block ends at the end of the fluid store, and at the node-copy list in
    // the chained store.
    if (FLAGS.NumFluidNodes > 0) {
      std::int64_t p = gar_pcsptrsfluid(FLAGS.NumFluidNodes);
      while (gar_pcsfluid(p) > 0) p += 2;
      p += 2;
      for (int s = 0; s < 3; ++s, ++p) {
        while (gar_pcsfluid(p) != 0) p += 2;
      }
      EXPECT_EQ(p - 1, FLAGS.LenPCSFluid);
    }
    if (FLAGS.NumThermalNodes > 0) {
      std::int64_t p = gar_pcsptrsthermalold(FLAGS.NumThermalNodes);
      for (int s = 0; s < 3; ++s, p += 2) {
        while (gar_pcsthermalold(p) > 0) p += 2;
      }
      EXPECT_EQ(p - 1, FLAGS.LenPCSThermalOld - FLAGS.LenNodeCopyList);
    }
  }
};

TEST_F(LinkStoresTest, WriterMadeModelsFillBothStoresAsTheReference) {
  const std::pair<const char*, mdb::ModelDescription> models[] = {
      {"thermal only", thermal_links_model()},
      {"fluid loops", fluid_loops_model()},
      {"three submodels", three_submodel_model()},
  };
  for (const auto& [name, d] : models) {
    SCOPED_TRACE(name);
    expect_reference(d);
  }
}

TEST_F(LinkStoresTest, RandomModelsFillBothStoresAsTheReference) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    expect_reference(random_fluid_model(seed));
    if (HasFailure()) break;
  }
}

TEST_F(LinkStoresTest, SfunpkSkipsExcludedThermalNeighboursOnlyInConductorSections) {
  // Model TRIPLE with thermal node A:1 (index 4) excluded: fluid node A:5 holds
  // the fluidic conductor (5, 1) to it, and B:4 the linear link to it.
  mdb::ModelDescription d = three_submodel_model();
  d.main.children[0].nodes[0].status = 'X';
  ASSERT_EQ(load_model(d), 0) << printed();
  using Walked = std::vector<std::pair<std::int32_t, Entry>>;
  auto walk = [](std::int32_t include, std::int32_t f) {
    Walked out;
    std::int32_t section = 0, cursor = 0, number = 0, neighbour = 0;
    do {
      SFUNPK(include, f, gar_thermalnodestatuses.vec(), gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), section, cursor,
             number, neighbour);
      if (cursor != 0) out.push_back({section, {neighbour, number}});
    } while (cursor != 0);
    EXPECT_EQ(section, 5);
    EXPECT_EQ(neighbour, 0);
    return out;
  };
  std::size_t skipped = 0;
  for (std::int32_t f = 1; f <= FLAGS.NumFluidNodes; ++f) {
    Walked want;
    for (const auto& e : walk(1, f)) {
      if (e.first >= 2 && e.second.first == 4) {
        ++skipped;
      } else {
        want.push_back(e);
      }
    }
    EXPECT_EQ(walk(0, f), want) << "fluid node " << f;
  }
  EXPECT_EQ(skipped, 2u);
  // Status "C" is not skipped; section 1 is returned whatever the statuses.
  text_assign(gar_thermalnodestatuses(4), "C");
  for (std::int32_t f = 1; f <= FLAGS.NumFluidNodes; ++f) EXPECT_EQ(walk(0, f), walk(1, f));
  for (std::int32_t i = 1; i <= FLAGS.NumThermalNodes; ++i) text_assign(gar_thermalnodestatuses(i), "X");
  for (std::int32_t f = 1; f <= FLAGS.NumFluidNodes; ++f) {
    Walked links;
    for (const Entry& e : fluid_walk(f, 1)) links.push_back({1, e});
    EXPECT_EQ(walk(0, f), links);
  }
}

// The solvers' view of the fluid store gives, per fluid node and section, the
// entries the store's walk finds, in its order; a block that is not in one
// piece is an unrecoverable error of the store.
TEST_F(LinkStoresTest, TheFluidViewHoldsTheEntriesTheWalkFinds) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    fresh();
    ASSERT_EQ(load_model(random_fluid_model(seed)), 0) << printed();
    const FluidStoreView view;
    ASSERT_EQ(view.nodes(), FLAGS.NumFluidNodes);
    for (std::int32_t f = 1; f <= FLAGS.NumFluidNodes; ++f) {
      std::vector<Entry> seen[5];
      for (const PcsEntry e : view.links(f)) seen[1].push_back({e.neighbour, e.conductor});
      for (const PcsSection s : {kSectionLinear, kSectionRadiative, kSectionFluidic})
        for (const PcsEntry e : view.section(f, s)) seen[s + 1].push_back({e.neighbour, e.conductor});
      for (int k = 1; k <= 4; ++k) EXPECT_EQ(seen[k], fluid_walk(f, k)) << "fluid node " << f << " section " << k;
      EXPECT_EQ(view.internal_index(f), FLAGS.NumThermalNodes + f);
    }
    if (HasFailure()) break;
  }
  // A jump that does not name the word behind it (a section in pieces).
  const std::int32_t start = gar_pcsptrsfluid(1);
  std::int32_t p = start;
  while (gar_pcsfluid(p) > 0) p += 2;
  gar_pcsfluid(p) -= 1;
  EXPECT_EQ(run_end_status([] { (void)FluidStoreView().section(1, kSectionFluidic); }), 1);
  EXPECT_NE(printed().find("SFUNPK"), std::string::npos);
}

// ---- hand-worked fixtures of the conductor links ----

TEST_F(LinkStoresTest, LinearLinkBetweenSubmodelsComesFirstInBothSections) {
  // Thermal node 5 of submodel 1 and thermal node 3 of submodel 2, held by
  // submodel 1: its conductor is submodel 1's last linear number.
  mdb::ModelDescription d = chain_model("LINK", 0);
  d.main.nodes = {node(1), node(5)};
  d.main.linear = {conductor(1, 5, 0.5)};
  d.main.inter_model_conductors = {cross(K::Linear, here(5), in("SUB", 3), 0.25)};
  mdb::Submodel sub;
  sub.name = "SUB";
  sub.nodes = {node(3), node(4)};
  sub.linear = {conductor(3, 4, 0.75)};
  d.main.children = {sub};
  ASSERT_EQ(load_model(d), 0) << printed();
  EXPECT_EQ(gar_linearconds(2), 0.25);
  EXPECT_EQ(thermal_walk(2, 1), (std::vector<Entry>{{3, 2}, {1, 1}}));  // node 5: link, then its own
  EXPECT_EQ(thermal_walk(3, 1), (std::vector<Entry>{{2, 2}, {4, 3}}));  // node 3 of SUB
  EXPECT_EQ(thermal_walk(1, 1), (std::vector<Entry>{{2, 1}}));
}

TEST_F(LinkStoresTest, SwappedFluidicLinkGivesTheFirstEndTheNegativeNumber) {
  // Held by submodel 2: first end (2, 7), second end (1, 4). The record is
  // swapped (end A = (1, 4)) and holds -1; node (2, 7) receives (index of
  // (1, 4), -1), node (1, 4) receives (index of (2, 7), +1).
  mdb::ModelDescription d = chain_model("SWAP", 0);
  d.main.nodes = {node(4)};
  mdb::Submodel sub;
  sub.name = "SUB";
  sub.nodes = {node(7)};
  sub.inter_model_conductors = {cross(K::Fluidic, here(7), in("", 4), 3.0)};
  d.main.children = {sub};
  ASSERT_EQ(load_model(d), 0) << printed();
  EXPECT_EQ(words_of(gar_pcsthermalold.vec()),
            (Words{-2, 0, -4, 0, 2, 1, -8, 0,      // node (1, 4): its fluidic section holds (2, +1)
                   -10, 0, -12, 0, 1, -1, -16, 0,  // node (2, 7): (1, -1)
                   2, 0}));                        // the empty node-copy list
  EXPECT_EQ(words_of(gar_pcsptrsthermalold.vec()), (Words{1, 9}));
  EXPECT_EQ(gar_fluidicconds(1), 3.0);
}

TEST_F(LinkStoresTest, ThermalEndOfTwoLinksListsThemInRecordOrderBeforeItsOwn) {
  mdb::ModelDescription d = chain_model("TWOLINKS", 0);
  d.main.nodes = {node(1), node(2)};
  d.main.linear = {conductor(1, 2, 0.5)};
  d.main.inter_model_conductors = {cross(K::Linear, here(1), in("SUB", 3)), cross(K::Linear, here(1), in("SUB", 4))};
  mdb::Submodel sub;
  sub.name = "SUB";
  sub.nodes = {node(3), node(4)};
  d.main.children = {sub};
  ASSERT_EQ(load_model(d), 0) << printed();
  EXPECT_EQ(thermal_walk(1, 1), (std::vector<Entry>{{3, 2}, {4, 3}, {2, 1}}));
  EXPECT_EQ(thermal_walk(3, 1), (std::vector<Entry>{{1, 2}}));
  EXPECT_EQ(thermal_walk(4, 1), (std::vector<Entry>{{1, 3}}));
}

TEST_F(LinkStoresTest, LinkToAFluidNodeFollowsItsOwnConductorsAndPrecedesTheThermalNodes) {
  // Thermal node 1 of the main model and fluid node 9 of SUB, which has its own
  // linear conductor to thermal node 8.
  mdb::ModelDescription d = chain_model("TOFLUID", 0);
  d.main.nodes = {node(1), node(2)};
  d.main.linear = {conductor(1, 2, 0.5)};
  d.main.inter_model_conductors = {cross(K::Linear, here(1), in("SUB", 9))};
  mdb::Submodel sub;
  sub.name = "SUB";
  sub.nodes = {node(8)};
  sub.fluid_nodes = {fluid_node(9)};
  sub.linear = {conductor(8, 9, 0.1)};
  d.main.children = {sub};
  ASSERT_EQ(load_model(d), 0) << printed();
  // Linear numbers: main's own 1, main's link 2, SUB's own 3. Node 8 is index 3,
  // fluid node 9 is internal index 4.
  EXPECT_EQ(thermal_walk(1, 1), (std::vector<Entry>{{4, 2}, {2, 1}}));
  EXPECT_EQ(words_of(gar_pcsfluid.vec()), (Words{-2, 0, 3, 3, 1, 2, 0, 0, 0}));
}

// ---- hand-worked fixtures of the mass-flow links ----

// Fluid nodes 1 and 3 of the main model (own link (1, 3)), fluid nodes 2 and 5
// of SUB; the link joins fluid node 3 of submodel 1 and fluid node 2 of
// submodel 2.
mdb::ModelDescription link_model(bool held_by_sub, bool swapped) {
  mdb::ModelDescription d = chain_model("FLOWLINK", 0);
  d.main.nodes = {node(100)};
  d.main.fluid_nodes = {fluid_node(1), fluid_node(3)};
  d.main.mass_flow_links = {flow(here(1), here(3), 0.1)};
  mdb::Submodel sub;
  sub.name = "SUB";
  sub.fluid_nodes = {fluid_node(2), fluid_node(5)};
  mdb::LinkEnd a = held_by_sub ? in("", 3) : here(3);
  mdb::LinkEnd b = held_by_sub ? here(2) : in("SUB", 2);
  if (swapped) std::swap(a, b);
  (held_by_sub ? sub : d.main).mass_flow_links.push_back(flow(a, b, 0.2));
  d.main.children = {sub};
  return d;
}

TEST_F(LinkStoresTest, LinkBetweenSubmodelsInEitherOrderAndHeldByEitherEnd) {
  // Fluid indices: (1, 1) 1, (1, 3) 2, (2, 2) 3, (2, 5) 4; the link is number 2.
  const Words store = {2,   1, -4,  0, 0,   0, 0,        // fluid node 1: own link 1 to node 3
                       1,   1, 3,   2, -13, 0, 0, 0, 0,  // fluid node 3: own link 1, then link 2 to (2, 2)
                       2,   2, -20, 0, 0,   0, 0,        // fluid node (2, 2): link 2 to (1, 3)
                       -25, 0, 0,   0, 0};               // fluid node (2, 5)
  for (const bool held_by_sub : {false, true}) {
    for (const bool swapped : {false, true}) {
      SCOPED_TRACE(std::string(held_by_sub ? "held by SUB" : "held by the main model") +
                   (swapped ? ", given from (2, 2)" : ", given from (1, 3)"));
      fresh();
      ASSERT_EQ(load_model(link_model(held_by_sub, swapped)), 0) << printed();
      EXPECT_EQ(words_of(gar_pcsfluid.vec()), store);
      EXPECT_EQ(words_of(gar_pcsptrsfluid.vec()), (Words{1, 8, 17, 24}));
      // The pair keeps the order of the file.
      EXPECT_EQ(gar_massflowlinkcondnodepairs(3), swapped ? 3 : 2);
      EXPECT_EQ(gar_massflowlinkcondnodepairs(4), swapped ? 2 : 3);
      EXPECT_EQ(gar_massflowlinkflowrates(2), 0.2);
      EXPECT_EQ(gar_dynamiccoreint(kCoreQueueLength), 0);
    }
  }
}

TEST_F(LinkStoresTest, LinkToALaterSubmodelWaitsInTheQueueWithItsSubmodelWord) {
  // After submodel 1 is loaded and relocated, the record of the link held by
  // submodel 1 waits for submodel 2 (word 1 = 2, word 2 its node number); its
  // first end stands in the store as a placeholder.
  std::vector<std::int32_t> queue_before_sub;
  load_seams().loadup = [&](Mat<std::int32_t> lists, std::int32_t words, std::int32_t m, Vec<std::int32_t> core,
                            Mat<std::int32_t> d, std::int32_t& status) {
    if (m == 2) {
      const std::int64_t start = core(kCoreQueueStart);
      for (std::int64_t k = 0; k < core(kCoreQueueLength); ++k) queue_before_sub.push_back(core(start + k));
    }
    LOADUP(lists, words, m, core, d, status);
  };
  ASSERT_EQ(load_model(link_model(false, true)), 0) << printed();
  // (submodel of the other end, its node, -placeholder position, placed end's index, link)
  EXPECT_EQ(queue_before_sub, (std::vector<std::int32_t>{2, 2, -10, 2, 2}));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
