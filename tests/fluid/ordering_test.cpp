// Fluid node ordering: the breadth-first numbering of chains, rings, separate
// loops and isolated nodes, the profile that follows from it, and on random
// models the properties every ordering must have (a permutation, every link
// inside the profile, the diagonal positions, contiguous components).
#include "fluid/ordering.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "tests/fluid/fluid_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

struct Ordering {
  std::vector<std::int32_t> diagonal, old_to_new, new_to_old, first, last;
  std::int32_t length = -1;
  // Two-phase ordering only.
  std::vector<std::int32_t> widened, component_end;
  std::int32_t components = -1;
};

Vec<std::int32_t> view(std::vector<std::int32_t>& v) { return {v.data(), static_cast<std::int64_t>(v.size())}; }

// Both orderings of the loaded model; lists start at -7 so that untouched
// entries show.
Ordering single_phase() {
  const std::size_t nf = static_cast<std::size_t>(FLAGS.NumFluidNodes);
  Ordering o;
  for (auto* v : {&o.diagonal, &o.old_to_new, &o.new_to_old, &o.first, &o.last}) v->assign(nf, -7);
  FPNTRS(FLAGS.NumFluidNodes, view(o.diagonal), view(o.old_to_new), view(o.new_to_old), view(o.first), view(o.last),
         o.length, gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), gar_thermalnodestatuses.vec());
  return o;
}
Ordering two_phase() {
  const std::size_t nf = static_cast<std::size_t>(FLAGS.NumFluidNodes);
  Ordering o;
  for (auto* v : {&o.diagonal, &o.old_to_new, &o.new_to_old, &o.first, &o.last, &o.widened, &o.component_end})
    v->assign(nf, -7);
  FPNTER(gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), FLAGS.NumFluidNodes, gar_thermalnodestatuses.vec(),
         view(o.diagonal), view(o.widened), view(o.last), view(o.old_to_new), view(o.new_to_old), o.components,
         view(o.component_end), view(o.first), o.length);
  return o;
}

using Ints = std::vector<std::int32_t>;

// The diagonal positions a profile with these row starts and ends must have.
Ints diagonals_of(const Ints& first, const Ints& last) {
  Ints d(first.size());
  if (d.empty()) return d;
  d[0] = 1;
  for (std::size_t k = 1; k < d.size(); ++k) d[k] = d[k - 1] + last[k - 1] - first[k] + 2;
  return d;
}

class FluidOrdering : public FluidFixture {};

TEST_F(FluidOrdering, AnOpenChainKeepsItsOrderWithAProfileOf3NMinus2) {
  load_fluid(pipe_model(5));  // 7 fluid nodes in a chain
  const Ordering o = single_phase();
  const Ints order = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(o.new_to_old, order);
  EXPECT_EQ(o.old_to_new, order);
  EXPECT_EQ(o.first, (Ints{1, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(o.last, (Ints{2, 3, 4, 5, 6, 7, 7}));
  EXPECT_EQ(o.diagonal, (Ints{1, 4, 7, 10, 13, 16, 19}));
  EXPECT_EQ(o.length, 3 * 7 - 2);
}

// Node 1's links in stored order (1 -> 2, then 6 -> 1) number 2 and 6 first;
// the numbering then alternates between the two sides, and the links back to
// numbered nodes widen the rows.
TEST_F(FluidOrdering, ARingIsNumberedAlternatelyFromBothSidesOfItsFirstNode) {
  load_fluid(ring_model(6));
  const Ordering o = single_phase();
  EXPECT_EQ(o.new_to_old, (Ints{1, 2, 6, 3, 5, 4}));
  EXPECT_EQ(o.first, (Ints{1, 1, 1, 2, 3, 4}));
  EXPECT_EQ(o.last, (Ints{3, 4, 5, 6, 6, 6}));
  EXPECT_EQ(o.diagonal, diagonals_of(o.first, o.last));
  EXPECT_EQ(o.length, o.diagonal.back());

  const Ordering t = two_phase();
  EXPECT_EQ(t.new_to_old, o.new_to_old);
  EXPECT_EQ(t.first, o.first);
  EXPECT_EQ(t.components, 1);
  EXPECT_EQ(t.component_end[0], 6);
  // The last row reaches back to the loop's first row: 3 more elements.
  EXPECT_EQ(t.widened, (Ints{1, 1, 1, 2, 3, 1}));
  EXPECT_EQ(t.diagonal, diagonals_of(t.widened, t.last));
  EXPECT_EQ(t.length, o.length + 3);
}

// Loops {1, 2, 3} and {5..8} with the unlinked node 4 between them: three
// components in fluid-node order, none reaching into another.
TEST_F(FluidOrdering, SeparateLoopsAndAnIsolatedNodeAreComponentsOfTheirOwn) {
  load_fluid(two_loops_model());
  const Ordering o = single_phase();
  EXPECT_EQ(o.new_to_old, (Ints{1, 2, 3, 4, 5, 6, 8, 7}));
  EXPECT_EQ(o.first, (Ints{1, 1, 1, 4, 5, 5, 5, 6}));
  EXPECT_EQ(o.last, (Ints{3, 3, 3, 4, 7, 8, 8, 8}));
  EXPECT_EQ(o.diagonal, diagonals_of(o.first, o.last));

  const Ordering t = two_phase();
  EXPECT_EQ(t.components, 3);
  EXPECT_EQ((Ints{t.component_end[0], t.component_end[1], t.component_end[2]}), (Ints{3, 4, 8}));
  EXPECT_EQ(t.widened, (Ints{1, 1, 1, 4, 5, 5, 5, 5}));
  EXPECT_EQ(t.diagonal, diagonals_of(t.widened, t.last));
  EXPECT_EQ(t.length, t.diagonal.back());
}

// Links 1 -> 3 and 2 -> 4: the second component starts at node 2, the lowest
// one left, although node 4 was linked before it in the file. Inactive links
// count like active ones.
TEST_F(FluidOrdering, TheLowestUnnumberedNodeStartsAComponentAndInactiveLinksCount) {
  mdb::ModelDescription d = unlinked_model(5);
  d.main.mass_flow_links = {flow(here(1), here(3)), flow(here(2), here(4))};
  d.main.mass_flow_links[1].status = 'I';
  load_fluid(d);
  const Ordering o = single_phase();
  EXPECT_EQ(o.new_to_old, (Ints{1, 3, 2, 4, 5}));
  EXPECT_EQ(o.first, (Ints{1, 1, 3, 3, 5}));
  const Ordering t = two_phase();
  EXPECT_EQ(t.components, 3);
}

TEST_F(FluidOrdering, WithoutFluidNodesTheProfileIsEmptyAndNothingIsTouched) {
  load_fluid(thermal_only_model());
  Ints untouched(3, -7);
  std::int32_t length = -1, components = -1;
  FPNTRS(0, view(untouched), view(untouched), view(untouched), view(untouched), view(untouched), length,
         gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), gar_thermalnodestatuses.vec());
  EXPECT_EQ(length, 0);
  length = -1;
  FPNTER(gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), 0, gar_thermalnodestatuses.vec(), view(untouched), view(untouched),
         view(untouched), view(untouched), view(untouched), components, view(untouched), view(untouched), length);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(components, 0);
  EXPECT_EQ(untouched, Ints(3, -7));
}

// Properties of every ordering, on random models with links within and
// between submodels: the two lists are inverse permutations; every link lies
// inside the profile at both of its rows; each row starts at its
// lowest-numbered link neighbour (or itself); rows end never decreasing; the
// diagonal positions follow the storage rule; and the components are the
// connected groups of the links, each a contiguous run of rows.
TEST_F(FluidOrdering, RandomModelsGiveValidProfilesAndComponents) {
  int checked = 0;
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    reset_model();
    const mdb::ModelDescription d = random_fluid_model(seed);
    ASSERT_EQ(load_description(d), 0) << printed();
    const std::int32_t nf = FLAGS.NumFluidNodes;
    if (nf == 0) continue;
    ++checked;
    const Ordering o = single_phase();
    const Ordering t = two_phase();
    EXPECT_EQ(t.new_to_old, o.new_to_old);
    EXPECT_EQ(t.first, o.first);
    EXPECT_EQ(t.last, o.last);
    // Inverse permutations.
    for (std::int32_t k = 1; k <= nf; ++k) {
      ASSERT_GE(o.new_to_old[k - 1], 1);
      ASSERT_LE(o.new_to_old[k - 1], nf);
      EXPECT_EQ(o.old_to_new[o.new_to_old[k - 1] - 1], k);
    }
    // Link neighbours by new number, and the components by union-find.
    std::vector<Ints> neighbours(static_cast<std::size_t>(nf) + 1);
    Ints parent(static_cast<std::size_t>(nf) + 1);
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](std::int32_t x) {
      while (parent[x] != x) x = parent[x] = parent[parent[x]];
      return x;
    };
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
      const std::int32_t a = o.old_to_new[gar_massflowlinkcondnodepairs(2 * l - 1) - 1];
      const std::int32_t b = o.old_to_new[gar_massflowlinkcondnodepairs(2 * l) - 1];
      neighbours[a].push_back(b);
      neighbours[b].push_back(a);
      parent[root(a)] = root(b);
    }
    for (std::int32_t r = 1; r <= nf; ++r) {
      std::int32_t lowest = r;
      for (const std::int32_t c : neighbours[r]) {
        EXPECT_GE(c, o.first[r - 1]);
        EXPECT_LE(c, o.last[r - 1]);
        lowest = std::min(lowest, c);
      }
      EXPECT_EQ(o.first[r - 1], lowest) << "row " << r;
      if (r > 1) {
        EXPECT_GE(o.last[r - 1], o.last[r - 2]);
      }
      EXPECT_GE(o.last[r - 1], r);
    }
    EXPECT_EQ(o.diagonal, diagonals_of(o.first, o.last));
    EXPECT_EQ(o.length, o.diagonal.back());
    EXPECT_EQ(t.diagonal, diagonals_of(t.widened, t.last));
    EXPECT_EQ(t.length, t.diagonal.back());
    // Components: contiguous runs ending where the list says, in one root each.
    Ints roots;
    for (std::int32_t r = 1; r <= nf; ++r)
      if (std::find(roots.begin(), roots.end(), root(r)) == roots.end()) roots.push_back(root(r));
    ASSERT_EQ(t.components, static_cast<std::int32_t>(roots.size()));
    std::int32_t begin = 1;
    for (std::int32_t j = 1; j <= t.components; ++j) {
      const std::int32_t end = t.component_end[j - 1];
      for (std::int32_t r = begin; r <= end; ++r) {
        EXPECT_EQ(root(r), root(begin)) << "row " << r;
        EXPECT_EQ(t.widened[r - 1], r == end ? begin : o.first[r - 1]);
      }
      if (end < nf) {
        EXPECT_NE(root(end + 1), root(begin));
      }
      begin = end + 1;
    }
    EXPECT_EQ(begin, nf + 1);
  }
  EXPECT_GT(checked, 30);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
