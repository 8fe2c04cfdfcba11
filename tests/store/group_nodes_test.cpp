// Group node lists: node groups, the "X" filter, submodel ranges, overflow and
// invalid arguments with their messages, and the cache that answers repeated
// requests without evaluating them again and is never invalidated.
#include "store/group_nodes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/store/node_list_model.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// MAIN (thermal 1, 2, 3, 5, 7; fluid 10) with children SUB (1, 5; fluid 20 of
// status X; its child DEEP: 5) and OTHER (5, and 6 of status X).
// Internal indices: MAIN 1-5, SUB 6-7, DEEP 8, OTHER 9-10; fluid MAIN 11, SUB 12.
std::vector<ListSubmodel> sample_model() {
  return {
      {"MAIN", 0, {{1, "A"}, {2, "B"}, {3, "C"}, {5, "D"}, {7, "E"}}, {{10, "F"}}, {}},
      {"SUB", 1, {{1, "G"}, {5, "H"}}, {{20, "I", 'X'}}, {}},
      {"DEEP", 2, {{5, "J"}}, {}, {}},
      {"OTHER", 1, {{5, "K"}, {6, "L", 'X'}}, {}, {}},
  };
}

class GroupNodes : public ListFixture {
 protected:
  void SetUp() override {
    ListFixture::SetUp();
    build_list_model(sample_model());
  }
  struct Result {
    std::int32_t status = -1;
    std::vector<std::int32_t> nodes;
  };
  Result get(std::int32_t spec, std::string_view group, std::string_view zlabel, std::int32_t include_x = 0,
             std::int32_t capacity = 20) {
    std::vector<std::int32_t> list(21, -1);
    Result r;
    std::int32_t count = -1;
    Lschnd(spec, capacity, group, include_x, "TEST", spec, zlabel, r.status,
           Vec<std::int32_t>(list.data(), std::min(capacity, 20)), count);
    EXPECT_EQ(list[20], -1) << "written beyond the list";
    r.nodes.assign(list.begin(), list.begin() + count);
    return r;
  }
  static std::string tail(std::string_view zlabel, std::string_view cname) {
    return "TEST called with:<NL>   ZLABEL = " + std::string(zlabel) + "<NL>   CNAME = " + std::string(cname);
  }
};

TEST_F(GroupNodes, GroupsFilterAndRanges) {
  struct Case {
    std::int32_t spec;
    std::string group, zlabel;
    std::int32_t include_x;
    std::vector<std::int32_t> nodes;
  };
  const std::vector<Case> cases = {
      {1, "BOTH", "", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12}},  // 10 is "X"; the fluid node 12 stays
      {1, "BOTH", "", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {1, "THERMAL", "#5", 0, {4}},
      {1, "FLUID", "", 0, {11, 12}},
      {1, "THERMALS", "#5", 0, {4}},  // compared over 7 characters
      {1, "thermal", "", 0, {}},      // any other name selects nothing
      {2, "BOTH", "", 0, {6, 7, 8, 12}},
      {-2, "BOTH", "", 0, {6, 7, 12}},
      {-2, "BOTH", "#DEEP:5", 0, {}},  // a node of another submodel than the range
      {2, "BOTH", "#DEEP:5", 0, {8}},
      {4, "THERMAL", "K", 1, {9}},
  };
  for (const Case& c : cases) {
    const Result r = get(c.spec, c.group, c.zlabel, c.include_x);
    EXPECT_EQ(r.status, 0) << c.group << " " << c.zlabel;
    EXPECT_EQ(r.nodes, c.nodes) << c.spec << " " << c.group << " " << c.zlabel;
  }
  expect_no_message();
}

TEST_F(GroupNodes, RepeatedRequestsComeFromTheCache) {
  Result r = get(1, "THERMAL", "#5");
  EXPECT_EQ(r.nodes, (std::vector<std::int32_t>{4}));
  EXPECT_EQ(lschnd_cached_lists(), 1);
  // Change the model behind the cache's back: the stored list is returned as
  // it was computed (statuses, numbers), and an empty list as well.
  gar_thermalnodenums(4) = 99;
  text_assign(gar_thermalnodestatuses(4), "X");
  r = get(1, "THERMAL", "#5");
  EXPECT_EQ(r.nodes, (std::vector<std::int32_t>{4}));
  EXPECT_EQ(get(1, "thermal", "").nodes.size(), 0u);
  EXPECT_EQ(lschnd_cached_lists(), 2);
  EXPECT_EQ(get(1, "thermal", "").status, 0);
  EXPECT_EQ(lschnd_cached_lists(), 2);
  // Any difference in the key is a new request: here it sees the change.
  EXPECT_EQ(get(1, "THERMAL", "#5", 1).nodes, (std::vector<std::int32_t>{}));
  EXPECT_EQ(get(1, "THERMAL", "#99", 1).nodes, (std::vector<std::int32_t>{4}));
  // Trailing blanks of the ZLABEL do not make a new key.
  EXPECT_EQ(get(1, "THERMAL", "#5   ").nodes, (std::vector<std::int32_t>{4}));
  EXPECT_EQ(lschnd_cached_lists(), 4);
  expect_no_message();
}

TEST_F(GroupNodes, OverflowIsReportedAndNotCached) {
  const std::string message =
      "Insufficient space to store node list@Getting node list from group specification@More than 3 nodes found@" +
      tail("#1-7", "MAIN" + std::string(20, ' '));
  for (int call = 0; call < 2; ++call) {
    const Result r = get(1, "THERMAL", "#1-7", 0, 3);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.nodes, (std::vector<std::int32_t>{1, 2, 3}));
    expect_message(message, 3, 2, "Lschnd");
  }
  EXPECT_EQ(lschnd_cached_lists(), 0);
  // A cached list longer than a later call's capacity fails the same way.
  EXPECT_EQ(get(1, "THERMAL", "#1-7").nodes.size(), 5u);
  const Result r = get(1, "THERMAL", "#1-7", 0, 3);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.nodes, (std::vector<std::int32_t>{1, 2, 3}));
  expect_message(message, 3, 2, "Lschnd");
  // The submodel of a negative spec is named with ":ONLY".
  get(-2, "BOTH", "", 0, 2);
  expect_message(
      "Insufficient space to store node list@Getting node list from group specification@More than 2 nodes found@" +
          tail("", "SUB:ONLY"),
      3, 2, "Lschnd");
}

TEST_F(GroupNodes, InvalidSubmodelsAndZlabelFailures) {
  const std::string head = "Invalid submodel reference@Getting node list from group specification@@";
  EXPECT_EQ(get(0, "BOTH", "#5").status, 1);
  expect_message(head + tail("#5", std::string(24, ' ')), 3, 1, "Lschnd");
  EXPECT_EQ(get(-5, "BOTH", "#5").status, 1);
  expect_message(head + tail("#5", ":ONLY"), 3, 1, "Lschnd");
  // The range submodel is checked as well.
  std::vector<std::int32_t> list(20, 0);
  std::int32_t status = -1, count = -1;
  Lschnd(-2, 20, "BOTH", 0, "TEST", 9, "#5", status, Vec<std::int32_t>(list.data(), 20), count);
  EXPECT_EQ(status, 1);
  expect_message(head + tail("#5", "SUB:ONLY"), 3, 1, "Lschnd");
  // A ZLABEL failure is reported by the node-list evaluator; nothing is cached.
  EXPECT_EQ(get(1, "BOTH", "#3-1").status, 1);
  expect_message("TEST: Illegal range construct in ZLABEL@Second value less than first", 3, 2, "LKFNUM");
  EXPECT_EQ(lschnd_cached_lists(), 0);
}

TEST_F(GroupNodes, CacheHoldsOneHundredRequests) {
  for (int k = 1; k <= kGroupListCacheEntries; ++k) {
    EXPECT_EQ(get(1, "THERMAL", "#" + std::to_string(k)).status, 0);
  }
  EXPECT_EQ(lschnd_cached_lists(), kGroupListCacheEntries);
  // The 101st is evaluated on every call.
  EXPECT_EQ(get(1, "THERMAL", "#1,5").nodes, (std::vector<std::int32_t>{1, 4}));
  EXPECT_EQ(lschnd_cached_lists(), kGroupListCacheEntries);
  gar_thermalnodenums(4) = 6;
  EXPECT_EQ(get(1, "THERMAL", "#1,5").nodes, (std::vector<std::int32_t>{1}));
  // The stored ones still answer as they were computed.
  EXPECT_EQ(get(1, "THERMAL", "#5").nodes, (std::vector<std::int32_t>{4}));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
