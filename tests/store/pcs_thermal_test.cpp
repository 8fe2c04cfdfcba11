// Thermal conductor store: exact layouts of hand-worked models, relocation into
// global numbering, the compact store, the iterators and the builders' refusals.
#include "store/pcs_thermal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "store/load_seams.hpp"
#include "tests/frame/frame_fixture.hpp"
#include "tests/store/store_test_support.hpp"
#include "tests/support/test_model.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Nodes 10, 20, 30, 40; linear (10,20) (10,30) (20,40); radiative (20,30);
// fluidic (10,40) (30,20) and (40,-30) with its second number stored negative.
TestModel four_node_model() {
  // Node numbers are listed ascending, which the builder checks; each conductor list is already in
  // ascending order of its first node.
  TestModel model;
  TestSubmodel s = submodel("MAIN", 0, {10, 20, 30, 40});
  s.linear = pairs({{10, 20}, {10, 30}, {20, 40}});
  s.radiative = pairs({{20, 30}});
  // Fluidic ends are signed: the first node normally holds -k and the second +k, but a negative
  // second number turns the first end's entry to +k, so for (40,-30) both node 40 and node 30 hold
  // +3, as the chained layout below shows.
  s.fluidic = pairs({{10, 40}, {30, 20}, {40, -30}});
  model.submodels.push_back(s);
  return model;
}

// Resets the load seams before the frame teardown, so whatever a build installed there does not
// carry over into the next test.
class PcsThermalTest : public FrameFixture {
 protected:
  void TearDown() override {
    reset_load_seams();
    FrameFixture::TearDown();
  }
};

// Each chained node block holds three sections of (neighbour index, signed conductor) word pairs.
// A closer ends each section, and its first word is minus the position of the next word: node 10's
// linear closer sits at word 5 and holds -6. The compact store drops the closers and keeps six
// pointer words per node, a start and a count for each section. An empty section takes the next
// free start, so node 10 reads 1,2 then 5,0 then 5,1.
TEST_F(PcsThermalTest, ThermalOnlyBuilderGivesTheExactChainedAndCompactLayout) {
  const BuildResult r = build_test_model(four_node_model());
  ASSERT_TRUE(r.ok());
  // Node blocks: entries of each section in pair order, closers (-(w+1), 0).
  const Words chained = {2, 1, 3,   2, -6,  0, -8,  0, 4,   -1, -12, 0,          // node 10
                         1, 1, 4,   3, -18, 0, 3,   1, -22, 0,  3,   2, -26, 0,  // node 20
                         1, 2, -30, 0, 2,   1, -34, 0, 2,   -2, 4,   3, -40, 0,  // node 30
                         2, 3, -44, 0, -46, 0, 1,   1, 3,   3,  -52, 0,          // node 40
                         2, 0};                                                  // empty node-copy list
  EXPECT_EQ(words_of(gar_pcsthermalold.vec()), chained);
  EXPECT_EQ(words_of(gar_pcsptrsthermalold.vec()), (Words{1, 13, 27, 41}));
  // 52 words of node blocks; the two-word empty node-copy list follows at words 53 and 54.
  EXPECT_EQ(r.chained_words, 52);
  EXPECT_EQ(FLAGS.LenNodeCopyList, 2);

  EXPECT_EQ(words_of(gar_pcsthermal.vec()),
            (Words{2, 1, 3, 2, 4, -1, 1, 1, 4, 3, 3, 1, 3, 2, 1, 2, 2, 1, 2, -2, 4, 3, 2, 3, 1, 1, 3, 3}));
  EXPECT_EQ(words_of(gar_pcsptrsthermal.vec()),
            (Words{1, 2, 5, 0, 5, 1, 7, 2, 11, 1, 13, 1, 15, 1, 17, 1, 19, 2, 23, 1, 25, 0, 25, 2}));
}

// Node 1's radiative section holds the explicit pair (3,1) first, then the view-factor pairs (2,2)
// and (3,3); the radiative count of 4 includes the three view-factor pairs.
TEST_F(PcsThermalTest, ViewFactorEntriesFollowTheRadiativeOnesWithContinuedNumbers) {
  TestModel model;
  TestSubmodel s = submodel("MAIN", 0, {1, 2, 3});
  s.radiative = pairs({{1, 3}});
  s.view_factors = true;  // pairs (1,2) (1,3) (2,3) numbered 2, 3, 4
  model.submodels.push_back(s);
  ASSERT_TRUE(build_test_model(model).ok());
  EXPECT_EQ(words_of(gar_pcsthermalold.vec()), (Words{-2,  0, 3, 1, 2, 2, 3,   3, -10, 0, -12, 0,  // node 1
                                                      -14, 0, 1, 2, 3, 4, -20, 0, -22, 0,          // node 2
                                                      -24, 0, 1, 1, 1, 3, 2,   4, -32, 0, -34, 0,  // node 3
                                                      2,   0}));
  EXPECT_EQ(FLAGS.NumRadiativeConds, 4);
}

// Submodel 1: nodes 1, 2, linear (1,2). Submodel 2: thermal nodes 5, 6, fluid
// node 7; linear (5,6) (6,7); fluidic (7,5) (6,7). Global: thermal indices 1-4,
// fluid node 7 is index 5; submodel 2's linear numbers start after 1.
TestModel pcs_fluid_model() {
  TestModel model;
  TestSubmodel main = submodel("MAIN", 0, {1, 2});
  main.linear = pairs({{1, 2}});
  TestSubmodel sub = submodel("SUB", 1, {5, 6});
  sub.fluid_nodes = {7};
  sub.linear = pairs({{5, 6}, {6, 7}});
  sub.fluidic = pairs({{7, 5}, {6, 7}});
  model.submodels = {main, sub};
  return model;
}

// Submodel 1 has no fluidic pairs, so submodel 2's fluidic numbers start at 1 while its linear
// ones continue at 2. Fluid node 7 is named by index 5, after the four thermal nodes.
TEST_F(PcsThermalTest, FluidCapableBuilderIsRelocatedIntoGlobalNumbering) {
  const BuildResult r = build_test_model(pcs_fluid_model());
  ASSERT_TRUE(r.ok());
  const Words chained = {2, 1, -4,  0, -6,  0, -8,  0,          // node 1
                         1, 1, -12, 0, -14, 0, -16, 0,          // node 2
                         4, 2, -20, 0, -22, 0, 5,   1, -26, 0,  // node 5: linear 2, fluid node (index 5) by GF +1
                         3, 2, 5,   3, -32, 0, -34, 0, 5,   -2, -38, 0,  // node 6: GF (6,7) held by its first node: -2
                         2, 0};
  EXPECT_EQ(words_of(gar_pcsthermalold.vec()), chained);
  EXPECT_EQ(words_of(gar_pcsptrsthermalold.vec()), (Words{1, 9, 17, 27}));
  // The compact store is sized at 20 words, more than the 14 its pointers reach: node 6's fluidic
  // entry starts at word 13 and takes two words.
  EXPECT_EQ(words_of(gar_pcsthermal.vec()).size(), 4u * (3 + 2));
  EXPECT_EQ(words_of(gar_pcsptrsthermal.vec()),
            (Words{1, 1, 3, 0, 3, 0, 3, 1, 5, 0, 5, 0, 5, 1, 7, 0, 7, 1, 9, 2, 13, 0, 13, 1}));
}

// With no conductors, each node block is three closers of two words each, every closer pointing
// two words on. Every compact section starts at 1 with count 0.
TEST_F(PcsThermalTest, SubmodelWithoutConductorsHasEmptySections) {
  TestModel model;
  model.submodels.push_back(submodel("MAIN", 0, {3, 4}));
  ASSERT_TRUE(build_test_model(model).ok());
  EXPECT_EQ(words_of(gar_pcsthermalold.vec()), (Words{-2, 0, -4, 0, -6, 0, -8, 0, -10, 0, -12, 0, 2, 0}));
  EXPECT_EQ(words_of(gar_pcsptrsthermal.vec()), (Words{1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}));
}

TEST_F(PcsThermalTest, ExampleSizedModelFillsItsStoresExactly) {
  // 130 nodes, 156 linear and 1401 radiative conductors, no fluid, no copies:
  // chained 6 x 130 + 4 x (156 + 1401) = 7008 words, compact 4 x 1557 = 6228.
  TestModel model;
  TestSubmodel s;
  for (std::int32_t v = 1; v <= 130; ++v) s.nodes.push_back(test_node(100 + v));
  // Pairs (101+k%129, 102+k%129) keep both ends within nodes 101 to 230. From k = 129 on they
  // repeat earlier pairs, so duplicate linear conductors are part of the load.
  for (std::int32_t k = 0; k < 156; ++k) s.linear.push_back(test_conductor(100 + 1 + k % 129, 100 + 2 + k % 129));
  // Radiative pairs take every fifth later node and stop at 1401, fewer than the full sweep would
  // make. Because i ascends, they are already sorted by first node.
  for (std::int32_t i = 1; i <= 130 && s.radiative.size() < 1401; ++i)
    for (std::int32_t j = i + 1; j <= 130 && s.radiative.size() < 1401; j += 5)
      s.radiative.push_back(test_conductor(100 + i, 100 + j));
  // The wrap at k = 129 puts first node 101 after first node 230, breaking the ascending order the
  // builder demands; a stable sort restores it and keeps equal firsts in their order.
  std::stable_sort(s.linear.begin(), s.linear.end(),
                   [](const TestConductor& a, const TestConductor& b) { return a.first < b.first; });
  ASSERT_EQ(s.radiative.size(), 1401u);
  model.submodels.push_back(s);
  // 20 spare words on top of the 7008-word block and the two-word copy list give the 7030 checked
  // below.
  model.store_slack = 20;
  const BuildResult r = build_test_model(model);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.chained_words, 7008);
  EXPECT_EQ(FLAGS.LenPCSThermalOld, 7030);
  EXPECT_EQ(FLAGS.LenNodeCopyList, 2);
  EXPECT_EQ(gar_pcsthermal.size(), 6228);
  // Node 130's fluidic start plus twice its count, less one, is the last compact word. With no
  // fluidic conductors the count is 0, so the start is one past the store's last word.
  EXPECT_EQ(gar_pcsptrsthermal(5, 130) + 2 * gar_pcsptrsthermal(6, 130) - 1, 6228);  // last word used
}

// ---- iterators ----

struct WalkEntry {
  // What one call returns: the section number, the neighbour index and the signed conductor
  // number.
  std::int32_t section, neighbour, conductor;
  bool operator==(const WalkEntry&) const = default;
};

// Calls SUNPAK, or STUNPK when fluid_walk is set, starting from cursor 0. It records every
// returned entry, including the last one, on which the routine sets the cursor back to 0 (section
// 4 here). The 1000-call guard stops a chain that never ends.
std::vector<WalkEntry> walk(std::int32_t include, std::int32_t node, bool fluid_walk = false) {
  std::vector<WalkEntry> out;
  std::int32_t section = 0, cursor = 0, conductor = 99, neighbour = 0;
  for (int guard = 0; guard < 1000; ++guard) {
    if (fluid_walk)
      STUNPK(include, FLAGS.NumThermalNodes, node, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(),
             gar_pcsptrsthermalold.vec(), section, cursor, conductor, neighbour);
    else
      SUNPAK(include, node, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(), gar_pcsptrsthermalold.vec(),
             section, cursor, conductor, neighbour);
    out.push_back({section, neighbour, conductor});
    if (cursor == 0) break;
  }
  return out;
}

// With include 0, neighbours whose status is C or X are skipped while B is kept; include 1 returns
// every entry.
TEST_F(PcsThermalTest, SunpakSkipsExcludedNeighboursUnlessIncludedAndEndsWithSectionFour) {
  ASSERT_TRUE(build_test_model(four_node_model()).ok());
  text_assign(gar_thermalnodestatuses(2), "C");
  text_assign(gar_thermalnodestatuses(4), "X");
  // Node 10 has no radiative entries, so the walk goes from section 1 straight to 3. Its fluidic
  // entry to node 4 (status X) appears only with include 1.
  EXPECT_EQ(walk(1, 1), (std::vector<WalkEntry>{{1, 2, 1}, {1, 3, 2}, {3, 4, -1}, {4, 0, 0}}));
  EXPECT_EQ(walk(0, 1), (std::vector<WalkEntry>{{1, 3, 2}, {4, 0, 0}}));
  text_assign(gar_thermalnodestatuses(2), "B");
  // With node 2 at B, only the linear entry to node 4 (status X) drops out of node 20's walk.
  EXPECT_EQ(walk(0, 2), (std::vector<WalkEntry>{{1, 1, 1}, {2, 3, 1}, {3, 3, 2}, {4, 0, 0}}));
}

TEST_F(PcsThermalTest, FluidNeighboursAreReturnedWithoutReadingAThermalStatus) {
  ASSERT_TRUE(build_test_model(pcs_fluid_model()).ok());
  // Node 6 (index 4) names fluid node index 5, beyond the four status letters.
  ASSERT_EQ(gar_thermalnodestatuses.size(), 4);
  const std::vector<WalkEntry> thermal = walk(0, 4);
  EXPECT_EQ(thermal, (std::vector<WalkEntry>{{1, 3, 2}, {1, 5, 3}, {3, 5, -2}, {4, 0, 0}}));
  // STUNPK leaves the conductor of the last entry at the end of the walk.
  const std::vector<WalkEntry> fluid = walk(0, 4, true);
  // STUNPK's final entry keeps the -2 of the fluidic entry before it, where SUNPAK returns 0.
  EXPECT_EQ(fluid.back(), (WalkEntry{4, 0, -2}));
  EXPECT_EQ(std::vector<WalkEntry>(fluid.begin(), fluid.end() - 1), std::vector<WalkEntry>(thermal.begin(), thermal.end() - 1));
}

TEST_F(PcsThermalTest, BrokenChainsEndTheRunThroughError) {
  ASSERT_TRUE(build_test_model(four_node_model()).ok());
  std::int32_t section = 0, cursor = 0, conductor = 0, neighbour = 0;
  gar_pcsthermalold(5) = -5;  // node 10's first closer jumps onto itself
  // After node 10's two linear entries, the calls reach the altered closer. The routine treats the
  // self-loop as unrecoverable, and the process exits with code 1.
  EXPECT_EXIT(
      {
        capture_print();
        SUNPAK(1, 1, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(), gar_pcsptrsthermalold.vec(), section,
               cursor, conductor, neighbour);
        SUNPAK(1, 1, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(), gar_pcsptrsthermalold.vec(), section,
               cursor, conductor, neighbour);
        SUNPAK(1, 1, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(), gar_pcsptrsthermalold.vec(), section,
               cursor, conductor, neighbour);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(printed().find("Unrecoverable error condition in module SUNPAK"), std::string::npos);
  gar_pcsthermalold(5) = -100;  // out of the store
  section = 1;
  cursor = 3;  // the entry before that closer
  // Starting in section 1 at cursor 3, STUNPK's next step reads the closer, whose target now lies
  // outside the store.
  EXPECT_EXIT(
      {
        capture_print();
        STUNPK(1, 4, 1, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(), gar_pcsptrsthermalold.vec(), section,
               cursor, conductor, neighbour);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(printed().find("Unrecoverable error condition in module STUNPK"), std::string::npos);
}

// ---- brute-force reference on random models ----

// (neighbour, signed conductor) entries of every node and section.
using Section = std::multiset<std::pair<std::int32_t, std::int32_t>>;
using Sections = std::map<std::pair<std::int32_t, std::int32_t>, Section>;  // (node, section)

// Draws distinct numbers from 1 to 80 that are not in taken and returns them in ascending order,
// as node lists need. count must not exceed the free numbers; callers ask for at most 8 thermal
// and 3 fluid numbers per submodel.
std::vector<std::int32_t> random_numbers(std::mt19937& rng, std::size_t count, const std::set<std::int32_t>& taken) {
  std::set<std::int32_t> out;
  std::uniform_int_distribution<std::int32_t> pick(1, 80);
  while (out.size() < count) {
    const std::int32_t v = pick(rng);
    if (!taken.count(v)) out.insert(v);
  }
  return {out.begin(), out.end()};
}

// Builds 1 to 4 submodels, each after the first at a level from 1 to one deeper than the one
// before. Each has 0 to 8 thermal nodes, sometimes 1 to 3 fluid nodes, and random conductors of
// all three kinds sorted by first node. The model also gets up to 3 copy groups over thermal nodes
// from the whole model.
TestModel random_model(std::mt19937& rng) {
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  auto below = [&](std::int32_t n) { return std::uniform_int_distribution<std::int32_t>(0, n - 1)(rng); };
  TestModel model;
  const std::int32_t ns = 1 + below(4);
  for (std::int32_t m = 1; m <= ns; ++m) {
    TestSubmodel s;
    s.name = "SUB" + std::to_string(m);
    s.level = m == 1 ? 0 : 1 + below(model.submodels.back().level + 1);
    const std::int32_t n = below(9);
    for (std::int32_t v : random_numbers(rng, static_cast<std::size_t>(n), {})) s.nodes.push_back(test_node(v));
    std::set<std::int32_t> taken;
    for (const TestNode& node : s.nodes) taken.insert(node.number);
    if (n > 0 && chance(0.3)) s.fluid_nodes = random_numbers(rng, static_cast<std::size_t>(1 + below(3)), taken);
    const auto nf = static_cast<std::int32_t>(s.fluid_nodes.size());
    // Maps a 1-based local position to its node number: positions 1 to n are thermal nodes, and
    // later positions are fluid nodes.
    auto number = [&](std::int32_t pos) { return pos <= n ? s.nodes[pos - 1].number : s.fluid_nodes[pos - n - 1]; };
    auto sort_by_first = [&](std::vector<TestConductor>& list) {
      std::stable_sort(list.begin(), list.end(), [&](const TestConductor& a, const TestConductor& b) {
        // The sort is stable, so pairs with the same first node keep their relative order and
        // therefore their conductor numbers.
        return local_position(s, a.first) < local_position(s, b.first);
      });
    };
    if (n >= 2) {
      for (auto* list : {&s.linear, &s.radiative}) {
        const std::int32_t count = below(2 * n + 1);
        for (std::int32_t k = 0; k < count; ++k) {
          std::int32_t i = 1 + below(n), j = 1 + below(n);
          // Equal draws are skipped, so a list gets at most 2n pairs. The swap puts the lower
          // position first, as linear and radiative pairs require.
          if (i == j) continue;
          if (i > j) std::swap(i, j);
          list->push_back(test_conductor(number(i), number(j), 0.5 + k));
        }
      }
      // View factors are allowed only on submodels of at most 6 nodes, which keeps them to at most
      // 15 pairs.
      s.view_factors = n <= 6 && chance(0.3);
    }
    if (n >= 1) {
      const std::int32_t count = below(n + 2);
      for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t i = 1 + below(n), j = 1 + below(n);
        // Fluidic pairs may join a node to itself. One time in five, the second number is stored
        // negative.
        const std::int32_t second = chance(0.2) ? -number(j) : number(j);
        s.fluidic.push_back(test_conductor(number(i), second));
      }
    }
    for (std::int32_t q = 1; q <= nf; ++q) {  // conductors between thermal and fluid nodes
      // Linear and radiative pairs to a fluid node put the thermal node first; fluidic pairs go
      // either way.
      if (chance(0.7)) s.linear.push_back(test_conductor(number(1 + below(n)), number(n + q)));
      if (chance(0.5)) s.radiative.push_back(test_conductor(number(1 + below(n)), number(n + q)));
      if (chance(0.7))
        s.fluidic.push_back(chance(0.5) ? test_conductor(number(n + q), number(1 + below(n)))
                                        : test_conductor(number(1 + below(n)), number(n + q)));
    }
    // Sorting after the fluid pairs are appended restores the ascending-first order the builder
    // checks.
    for (auto* list : {&s.linear, &s.radiative, &s.fluidic}) sort_by_first(*list);
    model.submodels.push_back(s);
  }
  // Node copies between distinct thermal nodes anywhere in the model.
  std::vector<TestNodeRef> pool;
  for (std::int32_t m = 1; m <= ns; ++m)
    for (const TestNode& node : model.submodels[m - 1].nodes) pool.push_back({m, node.number});
  std::shuffle(pool.begin(), pool.end(), rng);
  const std::int32_t groups = chance(0.6) ? below(3) + 1 : 0;
  // Each node leaves the shuffled pool once, so all sources and destinations are distinct and no
  // node is in two groups. A group is started only with two nodes left, so it always gets at least
  // one destination.
  for (std::int32_t g = 0; g < groups && pool.size() >= 2; ++g) {
    TestCopyGroup group;
    group.source = pool.back();
    pool.pop_back();
    const std::int32_t count = 1 + below(2);
    for (std::int32_t d = 0; d < count && !pool.empty(); ++d) {
      group.destinations.push_back(pool.back());
      pool.pop_back();
    }
    model.node_copies.push_back(group);
  }
  return model;
}

// Every conductor end at a thermal node is one entry, numbered in its kind's
// global list; node copies move a destination's entries to its source and make
// its neighbours name the source. Fluid nodes keep their entries (sections 1-3).
Sections reference_sections(const TestModel& model) {
  // rename sends both owners and neighbours through this map. A destination's entries therefore
  // land at its source, and a conductor joining source and destination becomes the source naming
  // itself.
  std::map<std::int32_t, std::int32_t> copy_of;  // destination index -> source index
  for (const TestCopyGroup& g : model.node_copies)
    for (const TestNodeRef& d : g.destinations)
      copy_of[internal_index(model, d.submodel, d.number)] = internal_index(model, g.source.submodel, g.source.number);
  auto rename = [&](std::int32_t x) { return copy_of.count(x) ? copy_of[x] : x; };
  Sections out;
  // These running totals carry each kind's global numbering from one submodel into the next.
  std::int32_t before[3] = {0, 0, 0};  // linear, radiative, fluidic numbers before the submodel
  for (std::int32_t m = 1; m <= static_cast<std::int32_t>(model.submodels.size()); ++m) {
    const TestSubmodel& s = model.submodels[m - 1];
    auto add = [&](std::int32_t owner, std::int32_t section, std::int32_t neighbour, std::int32_t conductor) {
      out[{rename(owner), section}].insert({rename(neighbour), conductor});
    };
    auto both = [&](std::int32_t a, std::int32_t b, std::int32_t section, std::int32_t number) {
      const std::int32_t ia = internal_index(model, m, a), ib = internal_index(model, m, b);
      add(ia, section, ib, number);
      add(ib, section, ia, number);
    };
    std::int32_t k = 0;
    for (const TestConductor& c : s.linear) both(c.first, c.second, 1, before[0] + ++k);
    k = 0;
    for (const TestConductor& c : s.radiative) both(c.first, c.second, 2, before[1] + ++k);
    // View-factor pairs cover every pair of thermal nodes in position order and are numbered after
    // the submodel's explicit radiative pairs.
    for (std::size_t i = 0; i < s.nodes.size() && s.view_factors; ++i)
      for (std::size_t j = i + 1; j < s.nodes.size(); ++j)
        both(s.nodes[i].number, s.nodes[j].number, 2, before[1] + ++k);
    k = 0;
    for (const TestConductor& c : s.fluidic) {
      const std::int32_t number = before[2] + ++k;
      const std::int32_t ia = internal_index(model, m, c.first);
      const std::int32_t ib = internal_index(model, m, c.second < 0 ? -c.second : c.second);
      // The first end holds -k unless the second number was stored negative, in which case it
      // holds +k; the second end always holds +k. Example: (10,40) gives -1 at node 10 and +1 at
      // node 40.
      const std::int32_t at_first = c.second < 0 ? number : -number;
      // A pair joining a node to itself yields one entry, not two.
      if (ia == ib) {
        add(ia, 3, ia, at_first);
        continue;
      }
      add(ia, 3, ib, at_first);
      add(ib, 3, ia, number);
    }
    before[0] += static_cast<std::int32_t>(s.linear.size());
    // vf_pairs(s) is added so that the next submodel's radiative numbers start after this one's
    // view-factor pairs.
    before[1] += static_cast<std::int32_t>(s.radiative.size() + static_cast<std::size_t>(vf_pairs(s)));
    before[2] += static_cast<std::int32_t>(s.fluidic.size());
  }
  return out;
}

TEST_F(PcsThermalTest, BothStoresEqualTheBruteForceReferenceOnRandomModels) {
  // A fixed seed makes the 300 random models the same on every run.
  std::mt19937 rng(20261212);
  for (int trial = 0; trial < 300; ++trial) {
    const TestModel model = random_model(rng);
    SCOPED_TRACE("trial " + std::to_string(trial));
    const BuildResult r = build_test_model(model);
    ASSERT_TRUE(r.ok());
    const Sections expected = reference_sections(model);
    const std::int32_t nt = FLAGS.NumThermalNodes;
    std::int64_t compact_words = 0;
    for (std::int32_t i = 1; i <= nt; ++i) {
      const bool copied = gar_thermalnodestatuses(i)[0] == 'C';
      Sections chained, compact;
      // Copy destinations are not walked; their compact sections are checked to be empty instead.
      if (!copied) {
        for (const WalkEntry& e : walk(1, i))
          if (e.section <= 3) chained[{i, e.section}].insert({e.neighbour, e.conductor});
        // STUNPK must visit as many entries as SUNPAK on the same node.
        EXPECT_EQ(walk(1, i, true).size(), walk(1, i).size());
      }
      for (std::int32_t sec = 1; sec <= 3; ++sec) {
        const std::int32_t start = gar_pcsptrsthermal(2 * sec - 1, i), count = gar_pcsptrsthermal(2 * sec, i);
        if (copied) {
          // A copy destination's start and count are checked together as a zero sum.
          EXPECT_EQ(start + count, 0);
        }
        for (std::int32_t e = 0; e < count; ++e)
          compact[{i, sec}].insert({gar_pcsthermal(start + 2 * e), gar_pcsthermal(start + 2 * e + 1)});
        compact_words += 2 * count;
        // Multisets compare the entries regardless of order and keep duplicate conductors.
        const Section want = expected.count({i, sec}) ? expected.at({i, sec}) : Section{};
        const Section got_chained = chained.count({i, sec}) ? chained.at({i, sec}) : Section{};
        const Section got_compact = compact.count({i, sec}) ? compact.at({i, sec}) : Section{};
        if (!copied) {
          EXPECT_EQ(got_chained, want) << "node " << i << " section " << sec;
        }
        EXPECT_EQ(got_compact, copied ? Section{} : want) << "node " << i << " section " << sec;
      }
    }
    EXPECT_LE(compact_words, gar_pcsthermal.size());
    // The fluid store's conductor sections (as the test model lays them out)
    // name sources instead of destinations.
    for (std::int32_t f = 1; f <= FLAGS.NumFluidNodes; ++f) {
      // Each fluid block's sections begin two words past its pointer. Each section is a run of
      // word pairs ended by a single 0, which the loop's ++p steps over.
      std::int64_t p = gar_pcsptrsfluid(f) + 2;
      for (std::int32_t sec = 1; sec <= 3; ++sec, ++p) {
        Section got;
        for (; gar_pcsfluid(p) != 0; p += 2) got.insert({gar_pcsfluid(p), gar_pcsfluid(p + 1)});
        // Fluid node f has internal index nt + f, after every thermal node.
        const Section want = expected.count({nt + f, sec}) ? expected.at({nt + f, sec}) : Section{};
        EXPECT_EQ(got, want) << "fluid node " << f << " section " << sec;
      }
    }
    // Stops at the first failing trial so that one fault does not repeat 300 times.
    if (HasFailure()) break;
  }
}

// ---- refusals ----

struct RefusalCase {
  const char* name;
  TestModel model;
  const char* reason;
};

std::vector<RefusalCase> refusal_cases() {
  std::vector<RefusalCase> cases;
  // Copies the four-node model and applies one change to its only submodel, so each case differs
  // from a valid model in a single way.
  auto with = [](auto change) {
    TestModel m = four_node_model();
    change(m.submodels[0]);
    return m;
  };
  cases.push_back({"missing second node", with([](TestSubmodel& s) { s.linear[2].second = 45; }),
                   "Linear conductor 3: second node 45 is not a thermal node of the submodel"});
  cases.push_back({"missing first node", with([](TestSubmodel& s) { s.fluidic[1].first = 35; }),
                   "Fluidic conductor 2: first node 35 is not a thermal node of the submodel"});
  cases.push_back({"unordered list", with([](TestSubmodel& s) { std::swap(s.linear[1], s.linear[2]); }),
                   "Linear conductor 3: pairs are not in ascending order of their first node"});
  cases.push_back({"second before first", with([](TestSubmodel& s) { s.radiative[0] = test_conductor(30, 20); }),
                   "Radiative conductor 1: first node 30 does not come before second node 20"});
  cases.push_back({"linear to itself", with([](TestSubmodel& s) { s.linear[0].second = 10; }),
                   "Linear conductor 1 joins node 10 to itself"});
  cases.push_back({"negative linear node", with([](TestSubmodel& s) { s.linear[0].second = -20; }),
                   "Linear conductor 1: second node number -20 is not a positive node number"});
  cases.push_back({"node numbers not ascending", with([](TestSubmodel& s) { std::swap(s.nodes[1], s.nodes[2]); }),
                   "Thermal node numbers are not ascending and unique at node 20"});
  TestModel small = four_node_model();
  small.store_slack = -3;  // LenPCSThermalOld 51 for a block of 52 words
  cases.push_back({"store too small", small, "The chained conductor store needs 52 words, LenPCSThermalOld is 51"});
  TestModel core = four_node_model();
  core.dynamic_core = 40;  // no room for the loader's layout
  cases.push_back({"work area too small", core, "cannot hold the"});
  TestModel fluid = pcs_fluid_model();
  // Node 8 is neither a thermal nor a fluid node of submodel 2.
  fluid.submodels[1].fluidic[0] = test_conductor(7, 8);
  cases.push_back(
      {"fluid pair with unknown node", fluid, "Fluidic conductor 1: second node 8 is not a node of the submodel"});
  return cases;
}

TEST_F(PcsThermalTest, BuilderRefusesBadInputWithItsOwnFatalMessage) {
  for (const RefusalCase& c : refusal_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          capture_print();
          build_test_model(c.model);
        },
        ::testing::ExitedWithCode(1), "");
    const std::string out = frame_text(printed());
    // The failing submodel is reported by number: 2 for the two-submodel fluid case, where the bad
    // pair lies in submodel 2, and 1 for every other case.
    const std::string model_no = c.model.submodels.size() > 1 ? "  2" : "  1";
    EXPECT_NE(out.find("Failed to create PCS for model " + model_no), std::string::npos) << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    EXPECT_NE(out.find("SPCSA"), std::string::npos);
  }
}

TEST_F(PcsThermalTest, RelocationThatDoesNotFitReturnsStatusOneWithoutWritingPastTheStore) {
  // Submodel 2's local block (3 words per node for its sections) fits, its
  // global form (6 per node) does not.
  TestModel model = pcs_fluid_model();
  model.store_slack = -5;  // LenPCSThermalOld 35: local 16 + 16 fits, global 16 + 22 does not
  capture_print();
  const BuildResult r = build_test_model(model);
  // SPCSA succeeds, the relocation step returns 1 for submodel 2, and the store keeps its 35 words
  // rather than growing.
  EXPECT_EQ(r.spcsa_status, 0);
  EXPECT_EQ(r.simpcs_status, 1);
  EXPECT_EQ(r.failed_submodel, 2);
  EXPECT_NE(frame_text(printed()).find("Model 2 needs 38 words, LenPCSThermalOld is 35"), std::string::npos)
      << printed();
  EXPECT_EQ(gar_pcsthermalold.size(), 35);
}

TEST_F(PcsThermalTest, SubmodelWithoutFluidBlockGetsEmptyFluidBlocksFromTheFluidStore) {
  TestModel model = pcs_fluid_model();
  ASSERT_TRUE(build_test_model(model).ok());
  // Submodel 2 relocated again without blocks: its fluid node 7 gets the
  // five-word empty block of the fluid store's relocation.
  std::int32_t fluid_length = 0, thermal_length = 0, status = 0;
  SIMPCS(0, 0, 0, 0, 0, model_directory(), 2, gar_dynamiccoreint.vec(), FLAGS.LenPCSFluid, FLAGS.LenPCSThermalOld,
         fluid_length, thermal_length, status, FLAGS.NumThermalNodes);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fluid_length, 5);
  // The five new words, at the store's tail, are the empty fluid block.
  EXPECT_EQ(words_of(gar_pcsfluid.vec().tail(1, 5)), (Words{-2, 0, 0, 0, 0}));
}

TEST_F(PcsThermalTest, CompactStoreThatDoesNotFitIsFatal) {
  ASSERT_TRUE(build_test_model(four_node_model()).ok());
  std::int32_t status = 0;
  EXPECT_EXIT(
      {
        capture_print();
        LPCSCN(FLAGS.NumThermalNodes, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(),
               gar_pcsptrsthermalold.vec(), gar_pcsthermal.vec().tail(1, 26), gar_pcsptrsthermal.mat(), status);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(printed().find("LPCSCN: Compact conductor store is too small"), std::string::npos);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
