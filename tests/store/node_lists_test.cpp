// Node-list texts: the label form, the numbered form with prefixes, aliases
// and ranges, the statuses and messages of both evaluators, and the bounds on
// over-long texts and items.
#include "store/node_lists.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/store/node_list_model.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// MAIN (thermal 1, 2, 3, 5, 7; fluid 10) with children SUB (1, 5; fluid 20;
// its child DEEP: 5) and OTHER (5, and 6 of status X).
// Internal indices: MAIN 1-5, SUB 6-7, DEEP 8, OTHER 9-10; fluid MAIN 11, SUB 12.
std::vector<ListSubmodel> lists_sample_model() {
  return {
      {"MAIN",
       0,
       {{1, "PANEL TOP"}, {2, "PANEL BOTTOM"}, {3, "RADIATOR"}, {5, "BOX 5"}, {7, "BOX 7"}},
       {{10, "PIPE IN"}},
       {{"HEATER", 3}, {"PIPE", 10}}},
      {"SUB", 1, {{1, "SUB PANEL"}, {5, "SUB BOX"}}, {{20, "SUB PIPE"}}, {{"TANK", 5}}},
      {"DEEP", 2, {{5, "DEEP BOX"}}, {}, {}},
      {"OTHER", 1, {{5, "OTHER BOX"}, {6, "OTHER X", 'X'}}, {}, {}},
  };
}

constexpr std::int32_t kNodes = 12;

class NodeLists : public ListFixture {
 protected:
  void SetUp() override {
    ListFixture::SetUp();
    build_list_model(lists_sample_model());
  }
  // NDSOZL with room for every node; the list as a vector.
  std::vector<std::int32_t> expand(std::string_view zlabel, std::int32_t spec, std::int32_t& status,
                                   std::int32_t report = 0) {
    std::vector<std::int32_t> list(kNodes + 5, -1);
    std::int32_t count = -1;
    NDSOZL(zlabel, spec, Vec<std::int32_t>(list.data(), kNodes), kNodes, report, count, status);
    EXPECT_EQ(list[kNodes], -1) << "written beyond the list";
    if (status != 0) return {};
    return std::vector<std::int32_t>(list.begin(), list.begin() + count);
  }
  std::int32_t belongs(std::string_view zlabel, std::int32_t spec, std::int64_t node, std::int32_t& status,
                       std::int32_t report = 0) {
    return NDOFZL(spec, FLAGS.NumSubmodels, FLAGS.NumThermalNodes, node, report, "PRNDTB", zlabel, status);
  }
};

TEST_F(NodeLists, NumberedFormSelectsNodesOfEachGroupsSubmodel) {
  struct Case {
    std::string zlabel;
    std::vector<std::int32_t> nodes;  // internal indices, ascending
  };
  const std::vector<Case> cases = {
      {"#5", {4}},      // the main model's node 5 only
      {"#SUB:5", {7}},  // node 5 of the child SUB
      {"#sub:5", {7}},  // prefixes are upper-cased
      {"#1-3,7", {1, 2, 3, 5}},
      {"# 1 , 2", {1, 2}},  // blanks are ignored
      {"#\t1,\t2 ", {1, 2}},
      {"#HEATER,PIPE", {3, 11}},     // aliases, thermal and fluid
      {"#10", {11}},                 // a fluid node by number
      {"#SUB:TANK;DEEP:5", {7, 8}},  // DEEP is the only descendant of that name
      {"#SUB:DEEP:5;OTHER:5-6", {8, 9, 10}},
      {"#SUB:1-5,20", {6, 7, 12}},
      {"#SUB:", {}},  // a group without items
      {"#", {}},
      {"#5;", {4}},
      {"#0-100;SUB:0-100;DEEP:0-100;OTHER:0-100", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"#7,5,5-5,1", {1, 4, 5}},  // ascending and without duplicates
  };
  for (const Case& c : cases) {
    std::int32_t status = -1;
    EXPECT_EQ(expand(c.zlabel, 1, status), c.nodes) << c.zlabel;
    EXPECT_EQ(status, 0) << c.zlabel;
    // NDOFZL agrees node by node.
    const std::set<std::int32_t> selected(c.nodes.begin(), c.nodes.end());
    for (std::int32_t node = 1; node <= kNodes; ++node) {
      std::int32_t st = -1;
      EXPECT_EQ(belongs(c.zlabel, 1, node, st), selected.count(node) ? 1 : 0) << c.zlabel << " node " << node;
      EXPECT_EQ(st, 0) << c.zlabel << " node " << node;
    }
  }
  expect_no_message();
}

TEST_F(NodeLists, LabelFormAndSubmodelArgument) {
  struct Case {
    std::string zlabel;
    std::int32_t spec;
    std::vector<std::int32_t> nodes;
  };
  const std::vector<Case> cases = {
      {"PANEL", 1, {1, 2, 6}},
      {"BOX", -1, {4, 5}},  // the main model only
      {"BOX", 2, {7, 8}},   // SUB and its descendant DEEP
      {"BOX", -2, {7}},
      {"PIPE", 2, {12}},  // fluid nodes too
      {"L T", 1, {1}},    // blanks inside the text count
      {"panel", 1, {}},   // case-sensitive
      {"X", 4, {9, 10}},  // statuses play no part
      {std::string(25, 'B'), 1, {}},
  };
  for (const Case& c : cases) {
    std::int32_t status = -1;
    EXPECT_EQ(expand(c.zlabel, c.spec, status), c.nodes) << c.zlabel << " " << c.spec;
    EXPECT_EQ(status, 0);
    const std::set<std::int32_t> selected(c.nodes.begin(), c.nodes.end());
    for (std::int32_t node = 1; node <= kNodes; ++node) {
      std::int32_t st = -1;
      EXPECT_EQ(belongs(c.zlabel, c.spec, node, st), selected.count(node) ? 1 : 0) << c.zlabel << " " << node;
    }
  }
  // NDSOZL: an empty text selects every node of the range; NDOFZL: a blank
  // text selects every node of the range.
  std::int32_t status = -1;
  EXPECT_EQ(expand("", -4, status), (std::vector<std::int32_t>{9, 10}));
  std::int32_t st = -1;
  EXPECT_EQ(belongs("   ", 2, 8, st), 1);
  EXPECT_EQ(belongs("   ", 2, 9, st), 0);
  EXPECT_EQ(belongs("   ", -2, 8, st), 0);
  EXPECT_EQ(st, 0);
  // A leading blank: numbered for NDOFZL, a label text for NDSOZL.
  EXPECT_EQ(belongs(" #5", 1, 4, st), 1);
  EXPECT_EQ(expand(" #5", 1, status), (std::vector<std::int32_t>{}));
  EXPECT_EQ(status, 0);
  // A negative spec for the numbered form of NDSOZL is taken by its magnitude,
  // as NDOFZL does.
  EXPECT_EQ(expand("#5", -2, status), (std::vector<std::int32_t>{7}));
  EXPECT_EQ(belongs("#5", -2, 7, st), 1);
  expect_no_message();
}

TEST_F(NodeLists, FailuresOfTheNumberedForm) {
  struct Case {
    std::string zlabel;
    std::int32_t status;
    std::string message;  // of NDSOZL's expansion (LNDSZL)
  };
  const std::string range = "NDSOZL: Illegal range construct in ZLABEL@";
  const std::string alias = "NDSOZL: Unrecognised sub-model / alias in ZLABEL@";
  const std::vector<Case> cases = {
      {"#3-1", 2, range + "Second value less than first:#3-1"},
      {"#1-3-5", 3, range + "Consecutive dashes as delimiters:#1-3-5"},
      {"#4-", 4, range + "No upper limit on range:#4-"},
      {"#4-;5", 4, range + "No upper limit on range:#4-;5"},
      {"#SUB:1-;5", 4, range + "No upper limit on range:#SUB:1-;5"},
      {"#1,,2", 1, alias},           // an empty item is looked up as an alias
      {"#TANK", 1, alias + "TANK"},  // an alias of another submodel
      {"#SUB:HEATER", 1, alias + "HEATER"},
      {"#-5", 1, alias},
      {"#1--5", 1, alias},  // an empty item after a range's dash, reported as above
      {"#1-,5", 1, alias},
      {"#99999999999", 1, alias + "99999999999"},                     // beyond a 32-bit number
      {"#" + std::string(41, '1'), 1, alias + std::string(41, '1')},  // longer than 40 characters
      {"#'A B'", 1, alias + "'A B'"},                                 // quoted blanks stay
  };
  for (const Case& c : cases) {
    std::int32_t status = -1;
    expand(c.zlabel, 1, status, 1);
    EXPECT_EQ(status, c.status) << c.zlabel;
    expect_message(c.message, 3, c.status, "LNDSZL");
    expand(c.zlabel, 1, status, 0);
    expect_no_message();
  }
  // Prefix failures come from LSMINT with its own messages.
  std::int32_t status = -1;
  expand("#NOPE:5", 1, status, 1);
  EXPECT_EQ(status, 2);
  expect_message("Mistake in ZENT/ZLABEL, invalid or ambiguous submodel@NOPE", 3, 2, "LSMINT");
  expand("#:5", 1, status, 1);
  EXPECT_EQ(status, 1);
  expect_message("Mistake in ZENT/ZLABEL, syntax error at \":\"@:", 3, 1, "LSMINT");
}

TEST_F(NodeLists, NdofzlReadsOnlyWhatTheNodeNeeds) {
  const std::string range = "PRNDTB: Illegal range construct in ZLABEL@";
  std::int32_t status = -1;
  // The group of SUB is skipped for a node of the main model, so its error
  // goes unreported; for a node of SUB it fails.
  EXPECT_EQ(belongs("#SUB:1-;5", 1, 4, status, 1), 1);
  EXPECT_EQ(status, 0);
  expect_no_message();
  EXPECT_EQ(belongs("#SUB:1-;5", 1, 7, status, 1), 0);
  EXPECT_EQ(status, 4);
  expect_message(range + "No upper limit on range", 3, 4, "LKFNUM");
  // The scan stops at the first match: node 1 matches before the empty item.
  EXPECT_EQ(belongs("#1,,2", 1, 1, status, 1), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(belongs("#1,,2", 1, 2, status, 1), 0);
  EXPECT_EQ(status, 1);
  expect_message("PRNDTB: Unrecognised sub-model / alias in ZLABEL@", 3, 1, "LKFNUM");
  EXPECT_EQ(belongs("#3-1", 1, 1, status, 1), 0);
  EXPECT_EQ(status, 2);
  expect_message(range + "Second value less than first", 3, 2, "LKFNUM");
  EXPECT_EQ(belongs("#1-3-5", 1, 4, status, 1), 0);
  EXPECT_EQ(status, 3);
  expect_message(range + "Consecutive dashes as delimiters", 3, 3, "LKFNUM");
  // The caller's name is used as passed.
  std::int32_t result = -1;
  LKFNUM(1, model_directory(), 4, 2, 1, "CALLER  ", gar_modelnames.vec(), "#X", result, status);
  EXPECT_EQ(status, 1);
  expect_message("CALLER  : Unrecognised sub-model / alias in ZLABEL@X", 3, 1, "LKFNUM");
}

TEST_F(NodeLists, InvalidArguments) {
  std::int32_t status = -1;
  for (std::int32_t spec : {0, 5, -5, INT32_MIN}) {
    EXPECT_EQ(belongs("#5", spec, 4, status, 1), 0) << spec;
    EXPECT_EQ(status, 1) << spec;
    expect_message("Invalid submodel reference@Getting node list@@PRNDTB called", 3, 1, "NDOFZL");
  }
  for (std::int64_t node : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{kNodes + 1}}) {
    EXPECT_EQ(belongs("", 1, node, status, 0), 0) << node;
    EXPECT_EQ(status, 1) << node;
  }
  // NDSOZL: too short a list fails before the text is read.
  std::vector<std::int32_t> list(kNodes, 0);
  std::int32_t count = -1;
  NDSOZL("#1-", 1, Vec<std::int32_t>(list.data(), kNodes), kNodes - 1, 1, count, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(count, 0);
  expect_message("Node list is too short for data@Contact central support", 3, 1, "NDSOZL");
  // A capacity beyond the list's size counts as its size.
  NDSOZL("#1-", 1, Vec<std::int32_t>(list.data(), kNodes - 1), 1000, 0, count, status);
  EXPECT_EQ(status, 1);
  for (std::int32_t spec : {0, 5, -5}) {
    for (const char* zlabel : {"BOX", "#5"}) {
      expand(zlabel, spec, status, 1);
      EXPECT_EQ(status, 2) << spec << zlabel;
      expect_message("Invalid model number@Contact central support", 3, 2, "NDSOZL");
    }
  }
}

TEST_F(NodeLists, OverLongTextsReturnStatuses) {
  // 513 significant characters: refused by both evaluators with a status.
  const std::string long_numbered = "#" + std::string(256, '1') + std::string(256, ' ') + "1";
  std::int32_t status = -1;
  EXPECT_EQ(belongs(long_numbered, 1, 1, status, 1), 0);
  EXPECT_EQ(status, 2);
  expect_message("PRNDTB: ZLABEL too long@ ZLABEL must be less than 512 chars.", 3, 2, "NDOFZL");
  // NDSOZL applies the limit after the blanks are squeezed out, as LNDSZL
  // reads the text: only a text too long without its blanks is refused.
  expand("#" + std::string(600, '1'), 1, status, 1);
  EXPECT_EQ(status, 2);
  expect_message("NDSOZL: ZLABEL too long@ ZLABEL must be less than 512 chars.", 3, 2, "NDSOZL");
  EXPECT_EQ(expand("#5" + std::string(600, ' ') + ",7", 1, status, 1), (std::vector<std::int32_t>{4, 5}));
  EXPECT_EQ(status, 0);
  // 512 significant characters are read (the item is then too long).
  const std::string numbered_512 = "#" + std::string(511, '1');
  EXPECT_EQ(belongs(numbered_512, 1, 1, status, 0), 0);
  EXPECT_EQ(status, 1);
  // Trailing blanks do not count; a long label text is no failure.
  EXPECT_EQ(belongs("#5" + std::string(2000, ' '), 1, 4, status, 0), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(belongs(std::string(3000, 'B'), 1, 4, status, 0), 0);
  EXPECT_EQ(status, 0);
  // Called directly, the numbered evaluators refuse a text that does not fit
  // once its blanks are removed, instead of stopping the run.
  const std::string huge = "#" + std::string(600, '1');
  std::int32_t result = -1;
  LKFNUM(1, model_directory(), 4, 1, 1, "ME", gar_modelnames.vec(), huge, result, status);
  EXPECT_EQ(status, kZlabelTooLongStatus);
  EXPECT_EQ(result, 0);
  expect_message("ME: ZLABEL too long@ ZLABEL must be less than 512 chars.", 3, kZlabelTooLongStatus, "LKFNUM");
  std::vector<std::int32_t> list(kNodes, 0);
  std::int32_t count = -1;
  LNDSZL(gar_fluidnodenums.vec(), kNodes, 1, model_directory(), 4, 10, gar_thermalnodenums.vec(), 0, "ME",
         gar_modelnames.vec(), huge, status, Vec<std::int32_t>(list.data(), kNodes), count);
  EXPECT_EQ(status, kZlabelTooLongStatus);
  // An open quote keeps its blanks; the squeezed text must still fit.
  std::string squeezed;
  EXPECT_TRUE(squeeze_zlabel("#' A '", squeezed));
  EXPECT_EQ(squeezed, "#' A '");
  EXPECT_FALSE(squeeze_zlabel("#'" + std::string(600, ' ') + "x", squeezed));
  EXPECT_TRUE(squeeze_zlabel("#'" + std::string(600, ' '), squeezed));  // trailing blanks dropped
  EXPECT_EQ(squeezed, "#'");
  // LNDSZL with a list shorter than the nodes or an invalid default submodel.
  LNDSZL(gar_fluidnodenums.vec(), kNodes - 1, 1, model_directory(), 4, 10, gar_thermalnodenums.vec(), 0, "ME",
         gar_modelnames.vec(), "#1", status, Vec<std::int32_t>(list.data(), kNodes), count);
  EXPECT_EQ(status, kZlabelListTooShort);
  LNDSZL(gar_fluidnodenums.vec(), kNodes, 0, model_directory(), 4, 10, gar_thermalnodenums.vec(), 0, "ME",
         gar_modelnames.vec(), "#1", status, Vec<std::int32_t>(list.data(), kNodes), count);
  EXPECT_EQ(status, kZlabelListTooShort);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
