// Descriptions the writer refuses, each with a message that says what is
// wrong and where; a refused description writes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/tools/acd_writer/acd_test_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {

using namespace ::tna::acd;  // NOLINT(google-build-using-namespace)
namespace {

using testing::ScratchDir;

// Puts a newline after each message, so a failure lists one message per line; an empty list gives
// an empty string.
std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& m : v) s += m + "\n";
  return s;
}

// One refusal case: a sample of case_type is spoiled by `spoil`, and `message` must appear as a
// substring of the joined messages, not as a whole message.
struct BadCase {
  const char* what;
  int case_type;  // of the sample it starts from
  std::function<void(Description&)> spoil;
  const char* message;  // expected somewhere in the messages
};

TEST(AcdValidation, RefusesUnsoundDescriptions) {
  const BadCase cases[] = {
      {"case type out of range", 0, [](Description& d) { d.root.caseType = 5; },
       "main model: caseType 5 is not one of 0 to 4"},
      {"negative case type", 0, [](Description& d) { d.root.submodels[0].caseType = -1; },
       "submodel SUB2: caseType -1 is not one of 0 to 4"},
      {"times missing", 2, [](Description& d) { d.root.times.clear(); },
       "mission.times: case type 2 needs at least one time"},
      {"times not ascending", 3,
       [](Description& d) {
         // The third time equals the second, and equal neighbours are refused: times must strictly
         // ascend.
         d.root.times = {0, 60, 60};
       },
       "mission.times[2] = 60 is not greater than the entry before it (60)"},
      {"time not finite", 4, [](Description& d) { d.root.times[1] = std::nan(""); },
       "mission.times[1] is not a finite number"},
      {"times on case type 1", 1, [](Description& d) { d.root.times = {1}; },
       "mission.times: only case types 2, 3 and 4 have a time axis"},
      {"period missing", 2, [](Description& d) { d.root.period.reset(); },
       "mission.period: case type 2 needs a period"},
      {"period zero", 2, [](Description& d) { d.root.period = 0.0; }, "mission.period = 0 is not greater than 0"},
      {"period on case type 3", 3, [](Description& d) { d.root.period = 5.0; },
       "mission.period: only case type 2 has a period"},
      {"no arcs", 3, [](Description& d) { d.root.arcs.clear(); },
       "mission.arcs: case type 3 needs at least one orbit arc"},
      {"arc out of order", 3,
       [](Description& d) {
         // startFirst 350 lies after endFirst 340, which breaks the chain of inequalities the
         // message names.
         d.root.arcs[1] = {300, 350, 340, 700};
       },
       "mission.arcs[1]: the times must satisfy start <= startFirst < endFirst <= endAll"},
      {"overlapping arcs", 3, [](Description& d) { d.root.arcs[1].start = 250; },
       "mission.arcs[1].start = 250 lies before the end of the previous arc (300)"},
      {"one waveband edge", 4, [](Description& d) { d.root.wavebands = {1e-6}; },
       "mission.wavebands: case type 4 needs at least two band edges"},
      {"negative waveband edge", 4, [](Description& d) { d.root.wavebands[0] = -1e-7; },
       "mission.wavebands[0] = -1e-07 is negative"},
      {"loads on case type 0", 0, [](Description& d) { d.root.staticLoads.nodes = {1}; },
       "main model: case type 0 carries no heat loads or conductors"},
      {"time-dependent loads on case type 1", 1, [](Description& d) { d.root.solar.nodes = {1}; },
       "time-dependent loads and conductors need case type 2, 3 or 4"},
      {"static values short", 1, [](Description& d) { d.root.staticLoads.solar.pop_back(); },
       "static.solar has 2 values for 3 nodes"},
      {"unknown static node", 1, [](Description& d) { d.root.staticLoads.nodes[1] = 7; },
       "static.nodes[1]: node 7 is not a thermal node of the model"},
      {"unknown time-dependent node", 2, [](Description& d) { d.root.albedo.nodes[0] = 8; },
       "timeDependent.albedo.nodes[0]: node 8 is not a thermal node of the model"},
      {"unknown node in a named submodel", 2, [](Description& d) { d.root.radiative.pairs[1].nodeJ = 12; },
       "timeDependent.radiativeConductors.pairs[1].nodeJ: node 12 is not a thermal node of submodel SUB1"},
      {"too few time rows", 2, [](Description& d) { d.root.albedo.values.pop_back(); },
       "timeDependent.albedo.values has 2 time rows for 3 times"},
      {"short time row", 3, [](Description& d) { d.root.radiative.values[2].pop_back(); },
       "timeDependent.radiativeConductors.values[2] has 1 values for 2 entries"},
      {"band values on case type 2", 2, [](Description& d) { d.root.radiative.bandValues = {{{1}}}; },
       "bandValues: only case type 4 has band values"},
      {"short band row", 4, [](Description& d) { d.root.radiative.bandValues[1][0].pop_back(); },
       "bandValues[1][0] has 1 band values for 2 wavebands"},
      {"empty level in a path", 2, [](Description& d) { d.root.radiative.pairs[0].pathJ = "SUB1::X"; },
       "pairs[0].pathJ \"SUB1::X\" has an empty submodel name"},
      {"blank inside a path", 2, [](Description& d) { d.root.radiative.pairs[0].pathI = " SUB1"; },
       "submodel name \" SUB1\" may hold only printable characters other than blank and : / | @ # [ ]"},
      {"over-long level in a path", 2,
       [](Description& d) { d.root.radiative.pairs[0].pathI = "SUB1:" + std::string(25, 'A'); },
       "is longer than 24 characters"},
      {"over-long path", 2,
       [](Description& d) {
         // One plus 110 times 23 characters makes 2531, above the path limit of 2475, while each
         // level of 22 characters stays under the per-level limit of 24.
         std::string p = "A";
         for (int i = 0; i < 110; ++i) p += ":" + std::string(22, 'B');
         d.root.radiative.pairs[0].pathI = p;
       },
       "pairs[0].pathI is longer than 2475 characters"},
      {"too many levels", 2,
       [](Description& d) {
         // A followed by 99 more levels names 100 levels, one above the limit.
         std::string p = "A";
         for (int i = 0; i < 99; ++i) p += ":B";
         d.root.radiative.pairs[0].pathI = p;
       },
       "pairs[0].pathI names more than 99 submodel levels"},
      {"over-long submodel name", 0, [](Description& d) { d.root.submodels[0].name = std::string(25, 'S'); },
       "is longer than 24 characters"},
      {"submodel name with a colon", 0, [](Description& d) { d.root.submodels[0].name = "A:B"; },
       "submodels[0] name \"A:B\" may hold only printable characters other than blank and : / | @ # [ ]"},
      {"submodel name with a bar", 0, [](Description& d) { d.root.submodels[0].name = "A|B"; },
       "may hold only printable characters"},
      {"submodel without name", 0, [](Description& d) { d.root.submodels[1].name.clear(); },
       "submodels[1] has no name"},
      {"submodel given twice", 0, [](Description& d) { d.root.submodels[1].name = "SUB2"; },
       "submodels[1] name \"SUB2\" is given twice"},
      {"over-long array name", 0, [](Description& d) { (*d.root.arrays)[0].name = "ABCDEFGHIJKLMNOPQRS"; },
       "the name is longer than 18 characters"},
      {"array given twice", 0, [](Description& d) { (*d.root.arrays)[1].name = "REAL5"; },
       "arrays[1] \"REAL5\" is given twice"},
      {"array without name", 0, [](Description& d) { (*d.root.arrays)[0].name.clear(); }, "arrays[0] has no name"},
      {"real array size", 0,
       [](Description& d) {
         (*d.root.arrays)[0].dimensions = {2, 3};
       },
       "has 5 values; its dimensions ask for 6"},
      {"real array of 4 dimensions", 0,
       [](Description& d) {
         (*d.root.arrays)[0].dimensions = {1, 1, 1, 5};
       },
       "has 4 dimensions; at most 3 fit"},
      {"zero dimension", 0,
       [](Description& d) {
         (*d.root.arrays)[0].dimensions = {0, 5};
       },
       "every dimension must be at least 1"},
      {"table of one variable", 0, [](Description& d) { (*d.root.arrays)[1].points.resize(1); },
       "has 1 independent variables; a table array of the file has 2 or 3"},
      {"table values missing", 0, [](Description& d) { (*d.root.arrays)[1].values.pop_back(); },
       "has 11 dependent values; its points ask for 12"},
      {"table points not ascending", 0,
       [](Description& d) {
         (*d.root.arrays)[1].points[1] = {1, 3, 2, 4};
       },
       "points[1][2] = 2 is not greater than the entry before it (3)"},
      {"nested submodel", 0, [](Description& d) { d.root.submodels[1].submodels[0].caseType = 9; },
       "submodel SUB1:INNER: caseType 9 is not one of 0 to 4"},
  };
  // The untouched sample must pass first, so each message comes from the spoil alone; the spoil
  // then changes d in place before it is validated again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Description d = testing::sample(c.case_type);
    ASSERT_TRUE(validate(d).empty()) << joined(validate(d));
    c.spoil(d);
    const auto errors = validate(d);
    EXPECT_NE(joined(errors).find(c.message), std::string::npos) << "messages:\n" << joined(errors);
  }
}

// A real array of two rows holds a function of one variable (x1, y1, x2,
// y2, ...) that the interpolations and the heaters take in the order of x,
// whichever file gives its values: abscissae that descend are refused as
// the model-data writer refuses them, naming the array and the first pair
// out of order with the digits that tell the two apart. Equal neighbours (a
// step) and arrays of other shapes are written as they are.
TEST(AcdValidation, AFunctionOfOneVariableWhoseAbscissaeDescendIsRefusedAtItsFirstPairOutOfOrder) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> dimensions;
    std::vector<double> values;
    std::string refusal;  // empty: written
  };
  // The common tail of every refusal in this test.
  const std::string rule = "; the abscissae of a real array of dimensions (2, N) (x1, y1, x2, y2, ...) may not descend";
  // The sample already has two arrays, so PWR_A, appended after them, is arrays[2].
  const std::string at = "main model: arrays[2] \"PWR_A\": ";
  const Case cases[] = {
      // 150 W from 0 s on, the third time (100 s) before the second (300 s).
      {"the third time before the second",
       {2, 4},
       {0, 150, 300, 150, 100, 150, 4060, 150},
       at + "pair 3 has x = 100 after x = 300 of pair 2" + rule},
      {"the first of two descents",
       {2, 4},
       {5, 1, 1, 2, 0, 3, -1, 4},
       at + "pair 2 has x = 1 after x = 5 of pair 1" + rule},
      {"a descent below ten digits",
       {2, 2},
       {1.00000000002, 0, 1.00000000001, 1},
       at + "pair 2 has x = 1.00000000001 after x = 1.00000000002 of pair 1" + rule},
      // -0 is no value below 0: it is written 0.
      {"every abscissa negated",
       {2, 3},
       {-0.0, 150, -300, 150, -600, 150},
       at + "pair 2 has x = -300 after x = 0 of pair 1" + rule},
      {"a step", {2, 4}, {0, 0, 95, 0, 95, 10, 1e6, 10}, ""},
      {"the ordinates descending", {2, 3}, {0, 30, 10, 20, 20, 10}, ""},
      {"a single pair", {2, 1}, {7, 1}, ""},
      {"three rows", {3, 2}, {5, 4, 3, 2, 1, 0}, ""},
      {"one dimension", {6}, {5, 4, 3, 2, 1, 0}, ""},
  };
  // Each case starts from the case type 0 sample with PWR_A added; a refused case must give
  // exactly one message, so a second descent in the same array adds nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Description d = testing::sample(0);
    UserArray a;
    a.name = "PWR_A";
    a.dimensions = c.dimensions;
    a.values = c.values;
    d.root.arrays->push_back(a);
    const std::vector<std::string> errors = validate(d);
    if (c.refusal.empty()) {
      EXPECT_TRUE(errors.empty()) << joined(errors);
    } else {
      EXPECT_EQ(errors, std::vector<std::string>{c.refusal});
    }
  }
}

// 99 nested levels validate; 100 give exactly one error about the depth.
TEST(AcdValidation, SubmodelsNestAtMost99LevelsDeep) {
  // A chain of `levels` submodels below the main model.
  const auto chain = [](int levels) {
    Description d;
    Model* m = &d.root;
    for (int i = 0; i < levels; ++i) {
      m->submodels.emplace_back();
      m = &m->submodels.back();
      m->name = "L" + std::to_string(i + 1);
    }
    return d;
  };
  EXPECT_TRUE(validate(chain(99)).empty()) << joined(validate(chain(99)));
  const auto errors = validate(chain(100));
  ASSERT_EQ(errors.size(), 1u) << joined(errors);
  EXPECT_NE(errors[0].find("submodels nested deeper than 99 levels"), std::string::npos) << errors[0];
}

// Three faults give three messages in one exception: a negative period, a static albedo list
// shorter than the nodes, and case type 7 in a submodel.
TEST(AcdValidation, ReportsEveryProblemAndWritesNothing) {
  Description d = testing::sample(2);
  d.root.period = -1.0;
  d.root.staticLoads.albedo.clear();
  d.root.submodels[0].caseType = 7;
  const ScratchDir dir;
  const auto file = dir / "refused.acd";
  // A file already at the target path must keep its content after the refusal.
  std::ofstream(file) << "existing";
  try {
    write_acd(d, file);
    FAIL() << "the description was written";
  } catch (const DescriptionError& e) {
    EXPECT_EQ(e.messages().size(), 3u) << joined(e.messages());
  }
  std::ifstream in(file);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "existing");  // an existing file stays as it was
  // The directory holds nothing but that file, so a refused write leaves no other file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AcdValidation, OptionsLetOverLongNamesAndUnknownNodesThrough) {
  Description d = testing::sample(2);
  d.root.submodels[0].name = std::string(30, 'L');
  (*d.root.arrays)[0].name = std::string(25, 'N');
  d.root.radiative.pairs[0].pathI = std::string(2500, 'P');
  d.root.staticLoads.nodes[0] = 4711;
  // Five messages: the submodel name, the array name, the path and its single level, both too
  // long, and unknown node 4711.
  EXPECT_EQ(validate(d).size(), 5u) << joined(validate(d));  // the path: too long, and so is its one level
  d.options.allowLongNames = true;
  d.options.allowUnknownNodes = true;
  ASSERT_TRUE(validate(d).empty()) << joined(validate(d));

  const ScratchDir dir;
  const testing::File f(testing::write(d, dir));
  EXPECT_TRUE(f.is_group("/Submodels/" + std::string(30, 'L')));
  EXPECT_EQ(f.ints("/ModelData/NodeList")[0], 4711);
  // The string fields grow to hold the long texts; a reader of the usual
  // size sees them cut, with no blank at the end.
  const std::string info = "/ModelData/Arrays/ArrayInformation";
  // With long names allowed the arrayName field widens to 25 characters; read at the usual length,
  // the name comes back as 19 N's with no blank at the end.
  EXPECT_EQ(f.member_type(info, "arrayName").size, 25u);
  EXPECT_EQ(f.text_field(info, "arrayName", kArrayNameLength)[0], std::string(19, 'N'));
  const std::string np = "/ModelData/TimeDependent/RadiativeConductors/NodePairs";
  // The path field widens to 2500 characters and holds the full path when read at that width.
  EXPECT_EQ(f.member_type(np, "relativeSubmodelPathI").size, 2500u);
  EXPECT_EQ(f.text_field(np, "relativeSubmodelPathI", 2500)[0], std::string(2500, 'P'));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
