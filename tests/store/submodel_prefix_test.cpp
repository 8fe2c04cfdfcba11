// Submodel prefixes: resolution relative to a current submodel (immediate
// child first, otherwise exactly one descendant), "CURRENT", further levels
// as immediate children, the syntax of level names, the statuses of the
// directory searches, and the bounds on levels and matches.
#include "store/submodel_prefix.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/store/node_list_model.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class Prefix : public ListFixture {
 protected:
  // Builds a model of names and levels only.
  void tree(const std::vector<std::pair<std::string, std::int32_t>>& columns) {
    std::vector<ListSubmodel> model;
    for (const auto& [name, level] : columns) model.push_back({name, level, {}, {}, {}});
    build_list_model(model);
  }
  // LSMINT on the text from position 1 to its end; the submodel starts as -7.
  struct Result {
    std::int32_t status, submodel, position;
  };
  Result read(std::string_view text, std::int32_t current = 1, std::int32_t report = 1) {
    Result r{-1, -7, 1};
    LSMINT(model_directory(), FLAGS.NumSubmodels, report, current, gar_modelnames.vec(), text,
           static_cast<std::int32_t>(text.size()), r.position, r.submodel, r.status);
    return r;
  }
};

TEST_F(Prefix, ImmediateChildWinsWhateverItsColumn) {
  // The grandchild A under X comes before the child A.
  tree({{"MAIN", 0}, {"X", 1}, {"A", 2}, {"A", 1}});
  Result r = read("A:5");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.submodel, 4);
  EXPECT_EQ(r.position, 3);  // just after the ":"
  // The child first.
  tree({{"MAIN", 0}, {"A", 1}, {"X", 1}, {"A", 2}});
  r = read("a:");  // level names are upper-cased
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.submodel, 2);
  expect_no_message();
}

TEST_F(Prefix, TwoDeeperMatchesAreAmbiguous) {
  tree({{"MAIN", 0}, {"X", 1}, {"A", 2}, {"Y", 1}, {"A", 2}});
  Result r = read("A:1");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.submodel, -7);
  expect_message("Mistake in ZENT/ZLABEL, invalid or ambiguous submodel@A", 3, 2, "LSMINT");
  // One deeper match alone resolves; a path through X picks one of them.
  r = read("X:A:");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.submodel, 3);
  r = read("Y:A:");
  EXPECT_EQ(r.submodel, 5);
  // Relative to Y only its own A is a descendant.
  r = read("A:", 4);
  EXPECT_EQ(r.submodel, 5);
  // Without the report flag only the status tells.
  r = read("A:", 1, 0);
  EXPECT_EQ(r.status, 2);
  expect_no_message();
}

TEST_F(Prefix, FurtherLevelsMustBeImmediateChildren) {
  tree({{"MAIN", 0}, {"A", 1}, {"C", 2}, {"B", 3}});
  Result r = read("A:B:");
  EXPECT_EQ(r.status, 2);
  expect_message("Mistake in ZENT/ZLABEL, invalid or ambiguous submodel@A:B", 3, 2, "LSMINT");
  r = read("A:C:B:");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.submodel, 4);
  // A first level that is a deeper column whose rest resolves.
  r = read("C:B:");
  EXPECT_EQ(r.submodel, 4);
  // A name matching only the current submodel itself does not resolve.
  r = read("A:", 2);
  EXPECT_EQ(r.status, 2);
  new_frames();
}

TEST_F(Prefix, CurrentIsCaseSensitive) {
  tree({{"MAIN", 0}, {"S", 1}, {"CURRENT", 2}});
  Result r = read("CURRENT:", 2);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.submodel, 2);
  r = read("current:", 2);  // searched as a submodel named CURRENT
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.submodel, 3);
  // With a second level CURRENT is a name like any other.
  r = read("CURRENT:X:", 2);
  EXPECT_EQ(r.status, 2);
  new_frames();
}

TEST_F(Prefix, LevelSyntax) {
  tree({{"MAIN", 0}, {std::string(24, 'N'), 1}});
  struct Case {
    std::string text;
    std::int32_t status, submodel, position;
    std::string message;  // empty: none
  };
  const std::string name24(24, 'N');
  const std::vector<Case> cases = {
      {"(A:1)", 0, -7, 1, ""},  // "(" at the position: no level read
      {"12,13", 0, -7, 1, ""},  // no ":" at all
      {name24 + ":7", 0, 2, 26, ""},
      {":5", 1, -7, 1, "Mistake in ZENT/ZLABEL, syntax error at \":\"@:"},
      {name24 + "N:5", 1, -7, 1, "Mistake in ZENT/ZLABEL, syntax error at \":\"@" + name24 + "N:"},
      {name24 + "::", 1, -7, 26, "Mistake in ZENT/ZLABEL, syntax error at \":\"@:"},
  };
  for (const Case& c : cases) {
    const Result r = read(c.text);
    EXPECT_EQ(r.status, c.status) << c.text;
    EXPECT_EQ(r.submodel, c.submodel) << c.text;
    EXPECT_EQ(r.position, c.position) << c.text;
    if (c.message.empty()) {
      expect_no_message();
    } else {
      expect_message(c.message, 3, 1, "LSMINT");
    }
  }
}

TEST_F(Prefix, LevelsAreReadUpToTheLastPosition) {
  tree({{"MAIN", 0}, {"A", 1}, {"C", 1}});
  // The group "A:B" ends at 3: the ":" of the next group is not part of it.
  std::int32_t position = 1, submodel = 0, status = -1;
  LSMINT(model_directory(), 3, 1, 1, gar_modelnames.vec(), "A:B;C:1", 3, position, submodel, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(submodel, 2);
  EXPECT_EQ(position, 3);
  // Reading stops once the position has passed the last position.
  position = 1;
  LSMINT(model_directory(), 3, 1, 1, gar_modelnames.vec(), "A:C:", 2, position, submodel, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(submodel, 2);
  EXPECT_EQ(position, 3);
  expect_no_message();
}

TEST_F(Prefix, TooManyLevelsIsASyntaxError) {
  tree({{"MAIN", 0}, {"A", 1}});
  std::string text;
  for (int k = 0; k < 100; ++k) text += "A:";
  const Result r = read(text);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.position, 199);  // after the 99th level
  const auto frames = new_frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0],
            frame_of(FrameKind::Seterx,
                     ("Mistake in ZENT/ZLABEL, more than 99 submodel levels@" + text.substr(0, 199)).substr(0, 256), 3,
                     1, "LSMINT"));
}

TEST_F(Prefix, SearchStatuses) {
  tree({{"MAIN", 0}, {"A", 1}, {"B", 2}, {"A", 1}});
  const Mat<std::int32_t> dir = model_directory();
  const TextVec names = gar_modelnames.vec();
  TextArray levels(3, kPrefixNameLength);
  text_assign(levels(1), "A");
  text_assign(levels(2), "B");
  std::vector<std::int32_t> found(kMaxPrefixMatches, 0);
  const Vec<std::int32_t> f(found.data(), kMaxPrefixMatches);
  std::int32_t n = -1, status = -9;

  SNMINC(dir, 0, names, levels.vec(), 1, 1, n, f, status);
  EXPECT_EQ(status, -1);
  SNMINC(dir, 4, names, levels.vec(), 1, 0, n, f, status);
  EXPECT_EQ(status, 1);
  SNMINC(dir, 4, names, levels.vec(), 1, 5, n, f, status);
  EXPECT_EQ(status, 1);
  SNMINC(dir, 4, names, levels.vec(), 0, 1, n, f, status);
  EXPECT_EQ(status, 2);
  // Two immediate children named A: the first in column order wins.
  SNMINC(dir, 4, names, levels.vec(), 1, 1, n, f, status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(found[0], 2);
  SNMINC(dir, 4, names, levels.vec(), 2, 1, n, f, status);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(found[0], 3);

  // The deeper walk: a key of 25 characters, statuses of SNMLVL and SNMLVX.
  std::int32_t column = -1;
  SNMLVL(dir, 4, names, 2, 1, "B" + std::string(24, ' '), 4, column, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(column, 3);
  SNMLVL(dir, 4, names, 2, 1, "B" + std::string(23, ' ') + "X", 4, column, status);
  EXPECT_EQ(column, 0);
  SNMLVL(dir, 4, names, 2, 0, "B", 4, column, status);
  EXPECT_EQ(status, 1);
  SNMLVL(dir, 4, names, 2, 1, "B", -1, column, status);
  EXPECT_EQ(status, 1);
  SNMLVL(dir, 4, names, -1, 1, "B", 4, column, status);
  EXPECT_EQ(status, 2);
  SNMLVL(dir, 0, names, 1, 1, "B", 4, column, status);
  EXPECT_EQ(status, -1);
  // More columns asked for than exist are not scanned.
  SNMLVL(dir, 4, names, 1, 4, "A", 1000, column, status);
  EXPECT_EQ(column, 4);
  std::int32_t result = -1;
  SNMLVX(dir, 4, names, levels.vec(), 0, 2, result, status);
  EXPECT_EQ(status, 2);
  SNMLVX(dir, 4, names, TextVec(levels.data() + kPrefixNameLength, 1, kPrefixNameLength), 1, 2, result, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(result, 3);
  SNMLVX(dir, 4, names, levels.vec(), 1, 4, result, status);  // the last column has no children
  EXPECT_EQ(result, 0);
}

TEST_F(Prefix, FoundListIsBounded) {
  // Three deeper matches into a found list of two.
  tree({{"MAIN", 0}, {"X", 1}, {"A", 2}, {"Y", 1}, {"A", 2}, {"Z", 1}, {"A", 2}});
  TextArray levels(1, kPrefixNameLength);
  text_assign(levels(1), "A");
  std::vector<std::int32_t> found(3, 0);
  std::int32_t n = -1, status = -9;
  SNMINC(model_directory(), 7, gar_modelnames.vec(), levels.vec(), 1, 1, n, Vec<std::int32_t>(found.data(), 2), status);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(found[2], 0);  // nothing written beyond the list
  SNMINC(model_directory(), 7, gar_modelnames.vec(), levels.vec(), 1, 1, n, Vec<std::int32_t>(found.data(), 3), status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(found, (std::vector<std::int32_t>{3, 5, 7}));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
