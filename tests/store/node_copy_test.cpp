// Node-copy groups: conversion, merging into the chained stores, renaming of
// neighbours (thermal and fluid), group order, and the refusal of bad lists.
#include "store/node_copy.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "tests/frame/frame_fixture.hpp"
#include "tests/store/store_test_support.hpp"
#include "tests/support/test_model.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Collects the first character of each thermal node's status in store order, so a result such as
// "DDCCD" reads one letter per node; the tests compare whole strings to see which nodes became
// copies.
std::string statuses() {
  std::string s;
  for (std::int64_t i = 1; i <= gar_thermalnodestatuses.size(); ++i) s += gar_thermalnodestatuses(i)[0];
  return s;
}

// Nodes 9-13; linear (9,10) (9,11) (10,13) (11,13) (12,13); radiative (9,12).
TestModel five_node_model() {
  TestModel model;
  TestSubmodel s = submodel("MAIN", 0, {9, 10, 11, 12, 13});
  s.linear = pairs({{9, 10}, {9, 11}, {10, 13}, {11, 13}, {12, 13}});
  s.radiative = pairs({{9, 12}});
  model.submodels.push_back(s);
  return model;
}

// Builds one copy group whose source and destinations all lie in the same submodel column, by
// default column 1, the main model.
TestCopyGroup group(std::int32_t source, std::vector<std::int32_t> destinations, std::int32_t submodel = 1) {
  TestCopyGroup g;
  g.source = {submodel, source};
  for (std::int32_t d : destinations) g.destinations.push_back({submodel, d});
  return g;
}

using NodeCopyTest = FrameFixture;

TEST_F(NodeCopyTest, OneGroupSplicesTheDestinationsBehindTheSourceAndRenamesNeighbours) {
  TestModel model = five_node_model();
  model.node_copies = {group(10, {11, 12})};
  const BuildResult r = build_test_model(model);
  ASSERT_TRUE(r.ok());
  // Only the destinations 11 and 12 change to status C; the source 10 and the other nodes keep D.
  EXPECT_EQ(statuses(), "DDCCD");
  // The list's first word is its own length: 6 words, group count 1, source index 2 (node 10), 2
  // destinations, indices 3 and 4, as the tail of the expected store shows.
  EXPECT_EQ(FLAGS.LenNodeCopyList, 6);
  const Words chained = {2, 1, 2,   2, -6,  0, 2,   1, -10, 0, -12, 0,  // node 9: its entries for 11 and 12 now name 10
                         1, 1, 5,   3, -23, 0, -29, 0, -31, 0,          // node 10: each section continues into 11's
                         1, 2, 5,   4, -33, 0, -37, 0, -41, 0,          // node 11: ... and on into 12's
                         5, 5, -18, 0, 1,   1, -20, 0, -22, 0,          // node 12: back to 10's 0 words
                         2, 3, 2,   4, 2,   5, -50, 0, -52, 0, -54, 0,  // node 13
                         6, 1, 2,   2, 3,   4};                         // the node-copy list
  // The whole chained store is compared word for word, the node-copy list behind the node sections
  // included.
  EXPECT_EQ(words_of(gar_pcsthermalold.vec()), chained);
  // Node 10's linear section: its own entries, then 11's, then 12's.
  EXPECT_EQ(words_of(gar_pcsthermal.vec()),
            (Words{2, 1, 2, 2, 2, 1, 1, 1, 5, 3, 1, 2, 5, 4, 5, 5, 1, 1, 2, 3, 2, 4, 2, 5}));
  // Six pointer words per node: the destinations (indices 3 and 4, words 13 to 24) are all zero,
  // since their entries now sit in node 10's sections.
  EXPECT_EQ(words_of(gar_pcsptrsthermal.vec()),
            (Words{1, 2, 5, 1, 7, 0, 7, 5, 17, 1, 19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 19, 3, 25, 0, 25, 0}));
}

TEST_F(NodeCopyTest, DestinationConductorsToFluidNodesNameTheSourceInTheFluidStore) {
  // Submodel 2 holds thermal nodes 5, 6 and fluid node 7; node 6 copies node 5.
  TestModel model;
  TestSubmodel main = submodel("MAIN", 0, {1, 2});
  main.linear = pairs({{1, 2}});
  TestSubmodel sub = submodel("SUB", 1, {5, 6});
  sub.fluid_nodes = {7};
  // Conductor (5,6) joins source and destination, and (6,7) reaches the fluid node, so the fluid
  // store must rename 6 too.
  sub.linear = pairs({{5, 6}, {6, 7}});
  sub.fluidic = pairs({{7, 5}, {6, 7}});
  model.submodels = {main, sub};
  model.node_copies = {group(5, {6}, 2)};
  ASSERT_TRUE(build_test_model(model).ok());
  // Four thermal nodes (1, 2, 5, 6); the fluid node 7 has no entry here, and only node 6 becomes a
  // copy.
  EXPECT_EQ(statuses(), "DDDC");
  // Fluid node 7: empty mass-flow section, linear (6 -> 5, GL 3), no radiative,
  // fluidic (5, -1) and (6 -> 5, +2).
  EXPECT_EQ(words_of(gar_pcsfluid.vec()), (Words{-2, 0, 3, 3, 0, 0, 3, -1, 3, 2, 0}));
  const Words chained = {2, 1,   -4, 0, -6,  0,   -8,  0,   1, 1,  -12, 0,   -14,
                         0, -16, 0,  3, 2,   -27, 0,   -33, 0, 5,  1,   -35, 0,  // node 5 (index 3)
                         3, 2,   5,  3, -20, 0,   -22, 0,   5, -2, -26, 0,       // node 6 (index 4)
                         5, 1,   3,  1, 4};
  EXPECT_EQ(words_of(gar_pcsthermalold.vec()), chained);
  // The conductor between source and destination becomes two entries of the
  // source that name the source itself.
  EXPECT_EQ(words_of(gar_pcsptrsthermal.vec()),
            (Words{1, 1, 3, 0, 3, 0, 3, 1, 5, 0, 5, 0, 5, 3, 11, 0, 11, 2, 0, 0, 0, 0, 0, 0}));
  // Only the first 14 words of the thermal store are compared.
  EXPECT_EQ(words_of(gar_pcsthermal.vec().tail(1, 14)), (Words{2, 1, 1, 1, 3, 2, 3, 2, 5, 3, 5, 1, 5, -2}));
}

// Of the file's groups (1;2) and (3;4,5) the later one stands first: the 9-word list reads length
// 9, 2 groups, then (3; 4, 5), then (1; 2).
TEST_F(NodeCopyTest, GroupsStandInTheReverseOfTheFileOrder) {
  TestModel model;
  model.submodels.push_back(submodel("MAIN", 0, {1, 2, 3, 4, 5, 6}));
  model.node_copies = {group(1, {2}), group(3, {4, 5})};
  ASSERT_TRUE(build_test_model(model).ok());
  EXPECT_EQ(words_of(gar_pcsthermalold.vec().tail(37, 9)), (Words{9, 2, 3, 2, 4, 5, 1, 1, 2}));
  EXPECT_EQ(statuses(), "DCDCCD");
}

TEST_F(NodeCopyTest, EmptyAndAbsentListsBecomeTheEmptyList) {
  TestModel model = five_node_model();
  model.store_slack = 4;
  ASSERT_TRUE(build_test_model(model).ok());
  // With slack in the store the list sits at its very end: its last two words are the empty list,
  // length 2 and zero groups.
  const std::int64_t last = gar_pcsthermalold.size();
  EXPECT_EQ(FLAGS.LenNodeCopyList, 2);
  EXPECT_EQ(gar_pcsthermalold(last - 1), 2);
  EXPECT_EQ(gar_pcsthermalold(last), 0);

  // List 35 absent: nothing read, the core still cleared.
  gar_pcsthermalold(last - 1) = 77;
  Words raw(12, 0);
  std::int32_t status = 0;
  // Zero words read means the list is absent; the status stays 0.
  load_node_copy_groups(Vec<std::int32_t>(raw.data(), 12), 0, 54, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(FLAGS.LenNodeCopyList, 2);
  EXPECT_EQ(gar_pcsthermalold(last - 1), 2);
  EXPECT_EQ(gar_pcsthermalold(last), 0);

  // After an earlier failure only LenNodeCopyList is taken from the list.
  raw = {10, 0, 1, 0, 0, -10, 1, 0, 0, 11, 0, 0};
  status = 11;
  load_node_copy_groups(Vec<std::int32_t>(raw.data(), 12), 10, 54, status);
  EXPECT_EQ(status, 11);
  // With status already 11 nothing is merged: LenNodeCopyList becomes the item count, 10 / 2 = 5,
  // and every status stays D.
  EXPECT_EQ(FLAGS.LenNodeCopyList, 5);
  EXPECT_EQ(statuses(), "DDDDD");
}

struct BadList {
  const char* name;
  Words raw;                // items of two words
  // The words_read passed to the loader; -1 stands for the raw list's size, so only the case that
  // tests this word gives another count.
  std::int32_t words_read;  // -1: the list's size
  std::int32_t status;
  const char* reason;
};

// Every case builds the model again, so a case never sees changes made by the one before it.
TEST_F(NodeCopyTest, BadListsAreRefusedBeforeAnyStatusChanges) {
  const BadList cases[] = {
      {"count beyond the list",
       {10, 0, 1, 0, 0, -10, 3, 0, 0, 11},
       -1,
       1,
       "Group 1 with 3 destinations does not fit the list"},
      {"items left over", {12, 0, 1, 0, 0, -10, 1, 0, 0, 11, 0, 12}, -1, 1, "The 1 groups fill 5 of the 6 items"},
      {"source where a destination belongs",
       {10, 0, 1, 0, 0, -10, 1, 0, 0, -11},
       -1,
       1,
       "Group 1 has 1 destinations but item 5 is a source"},
      {"group without a source",
       {10, 0, 1, 0, 0, 10, 1, 0, 0, 11},
       -1,
       1,
       "Item 3 should start group 1 with its source"},
      {"no destination", {8, 0, 1, 0, 0, -10, 0, 0}, -1, 1, "Group 1 has 0 destinations"},
      {"negative group count", {4, 0, -1, 0}, -1, 1, "Negative number of groups -1"},
      {"unknown node",
       {10, 0, 1, 0, 0, -10, 1, 0, 0, 99},
       -1,
       1,
       "Destination item 5: node 99 is not a thermal node of submodel column 1"},
      {"unknown submodel",
       {10, 0, 1, 0, -4, -10, 1, 0, 0, 11},
       -1,
       1,
       "Source item 3 names submodel column 5, which the model does not have"},
      {"node twice in a group",
       {12, 0, 1, 0, 0, -10, 2, 0, 0, 11, 0, 11},
       -1,
       1,
       "Destination item 6: node 11 of submodel column 1 is named more than once"},
      {"node in two groups",
       {16, 0, 2, 0, 0, -10, 1, 0, 0, 11, 0, -12, 1, 0, 0, 10},
       -1,
       1,
       "Destination item 8: node 10 of submodel column 1 is named more than once"},
      {"source copies itself", {10, 0, 1, 0, 0, -10, 1, 0, 0, 10}, -1, 1, "node 10 of submodel column 1 is named"},
      {"first word against words read",
       {10, 0, 1, 0, 0, -10, 1, 0, 0, 11},
       12,
       1,
       "Its first word 10 should be twice its item count, with 12 words read"},
      {"list behind the store does not fit",
       {24, 0, 1, 0, 0, -10, 1, 0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       -1,
       2,
       "54 + 12 words exceed LenPCSThermalOld 64"},
  };
  TestModel model = five_node_model();
  model.store_slack = 8;  // LenPCSThermalOld 64: room for 10 list words behind the 54 of the store
  for (const BadList& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(build_test_model(model).ok());
    const Words before = words_of(gar_pcsthermalold.vec());
    capture_print();
    Words raw = c.raw;
    std::int32_t status = 0;
    // A negative words_read is replaced by the raw list's size.
    const auto read = c.words_read < 0 ? static_cast<std::int32_t>(raw.size()) : c.words_read;
    load_node_copy_groups(Vec<std::int32_t>(raw.data(), static_cast<std::int64_t>(raw.size())), read, 54, status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(statuses(), "DDDDD");
    // Only the first 54 words, the node sections, must be untouched; the words behind them hold
    // the list and may change.
    EXPECT_EQ(words_of(gar_pcsthermalold.vec().tail(1, 54)), Words(before.begin(), before.begin() + 54));
    // Each refusal must print its reason; a case passes when the printed frame text contains that
    // phrase.
    const std::string text = frame_text(printed());
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
  }
}

TEST_F(NodeCopyTest, SupinvAndPndposOnTheirOwn) {
  // Each group is written as source, destination count, destinations, after the list length and
  // group count.
  Words list = {12, 3, 7, 1, 8, 4, 2, 5, 6, 9, 1, 3};  // groups (7;8) (4;5,6) (9;3) in 12 words
  Words work(12, 0);
  std::int32_t status = 0;
  // SUPINV reverses the group order in place, (9;3) (4;5,6) (7;8), using the work buffer.
  SUPINV(12, Vec<std::int32_t>(list.data(), 12), Vec<std::int32_t>(work.data(), 12), status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(list, (Words{12, 3, 9, 1, 3, 4, 2, 5, 6, 7, 1, 8}));
  Words broken = {6, 1, 7, 5, 8, 0};  // a count that runs past the list: nothing moves
  // A destination count of 5 runs past the 6-word list, so SUPINV sets status 1 and leaves the
  // list as it was.
  SUPINV(6, Vec<std::int32_t>(broken.data(), 6), Vec<std::int32_t>(work.data(), 12), status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(broken, (Words{6, 1, 7, 5, 8, 0}));

  Words numbers = {4, 9, 2, 9, 7};
  std::int32_t position = -1;
  // The arguments 3 and 3 limit the search to entries 3 to 5 (2, 9, 7), so the 9 at entry 2 is
  // skipped and entry 4 is found.
  PNDPOS(Vec<std::int32_t>(numbers.data(), 5), 3, 3, 9, position, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(position, 4);
  // A 4 lies only outside those entries: status 1 and position 0.
  PNDPOS(Vec<std::int32_t>(numbers.data(), 5), 3, 3, 4, position, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(position, 0);
  // The range asked for runs past the five numbers, so the search fails with status 1.
  PNDPOS(Vec<std::int32_t>(numbers.data(), 5), 4, 3, 7, position, status);  // range beyond the list
  EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
