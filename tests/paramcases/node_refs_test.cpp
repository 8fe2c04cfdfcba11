// Node references (PARNDS) and node attribute changes (PARNOD) on the model
// REFS of refs_fixture.hpp.
#include "paramcases/node_refs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/array_utils.hpp"
#include "frame/strings.hpp"
#include "tests/paramcases/refs_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Each test starts from the refs model: the base set-up runs first, then the model is loaded, and
// the subclass of changes below inherits the same start; select turns PARNDS's list and count into
// a plain vector.
class NodeRefs : public RefsFixture {
 protected:
  void SetUp() override {
    RefsFixture::SetUp();
    load_refs_model();
  }

  // PARNDS into a list that holds every node; the nodes selected.
  std::vector<std::int32_t> select(std::string_view reference, std::int32_t submodel, std::int32_t& status) {
    // The list starts at -1 in every slot so slots PARNDS did not write stay visible; PARNDS is
    // told kNodes slots.
    std::vector<std::int32_t> list(kNodes + 1, -1);
    std::int32_t count = -1;
    PARNDS(reference, submodel, kNodes, Vec<std::int32_t>(list.data(), kNodes), count, status);
    // count starts at -1, so a call that never sets it, or sets it negative, gives an empty vector
    // rather than a bad range.
    return std::vector<std::int32_t>(list.begin(), list.begin() + std::max(count, 0));
  }
};

// Inclusive on both ends: range(6, 10) is {6, 7, 8, 9, 10}, and first > last gives an empty
// vector.
std::vector<std::int32_t> range(std::int32_t first, std::int32_t last) {
  std::vector<std::int32_t> v;
  for (std::int32_t i = first; i <= last; ++i) v.push_back(i);
  return v;
}

// Expected values are node indices, not user numbers: reference "10" in submodel 1 selects index
// 11, and "PLATE:PANEL:3" index 10; indices 11 and 12 are what "'LOOP'" and "PIPES" select, listed
// after the thermal ones.
TEST_F(NodeRefs, EachFormSelectsItsNodesInIndexOrderThermalBeforeFluid) {
  struct Case {
    std::string reference;
    std::int32_t submodel;
    std::vector<std::int32_t> nodes;
  };
  const std::vector<Case> cases = {
      {"1", 1, {1}},
      {"10", 1, {11}},
      {"*", 1, range(1, 12)},
      {"*-ONLY", 1, {1, 2, 3, 4, 5, 11, 12}},
      {"PLATE:*", 1, range(6, 10)},
      {"PLATE:*-ONLY", 1, {6, 7}},
      {"*", 2, range(6, 10)},
      {"PLATE:PANEL:3", 1, {10}},
      {"PANEL:3", 2, {10}},
      {"'#1-3'", 1, {1, 2, 3}},
      {"'#10,5-7;PLATE:2'", 1, {4, 5, 7, 11}},
      {"'PANEL'", 1, {1, 2, 8, 9, 10}},
      {"'LOOP'", 1, {11, 12}},
      {"''", 2, range(6, 10)},
      {"HOT", 1, {4}},
      {"GROUP", 1, {1, 2, 3}},
      {"PIPES", 1, {11, 12}},
      {"'NOTHING'", 1, {}},
  };
  for (const Case& c : cases) {
    // Status starts at -1 so a call that leaves it unset fails the check against 0.
    std::int32_t status = -1;
    EXPECT_EQ(select(c.reference, c.submodel, status), c.nodes) << c.reference;
    EXPECT_EQ(status, 0) << c.reference;
  }
  // Successful references print no frame at all.
  EXPECT_TRUE(frames(printed()).empty()) << printed();
}

// Each failure leaves the selection empty, sets its own status and ends with one named frame;
// earlier frames, such as the look-up's warning, may come before it.
TEST_F(NodeRefs, AReferenceThatNamesNoNodeFailsWithItsStatusAndMessage) {
  const auto missing = [](std::int32_t n) {
    return failure("Node does not exist in sub-model@Node Number: " + right_int(n, 10), 3, "PARNDS");
  };
  const auto unrecognised = [](std::string_view spec, std::int32_t status) {
    return failure("Unrecognised format for node reference@" + text_padded(spec, 256), status, "PARNDS");
  };
  const auto no_value = [](std::int32_t status) {
    return failure("NodeSpec cannot be interpreted@Not recognised as valid format or value", status, "PARNDS");
  };
  struct Case {
    std::string reference;
    std::int32_t submodel;
    std::int32_t status;
    std::vector<std::string> last_frame;
  };
  // The statuses here come from the table itself: 3 for a number with no node, 4 for a malformed
  // number, 5 for a malformed wildcard, 6 for an open quote, and 8 or 9 for an unknown name
  // depending on the submodel, 1 or 2.
  const std::vector<Case> cases = {
      {"4", 1, 3, missing(4)},
      {"3", 2, 3, missing(3)},  // node 3 is PANEL's, not PLATE's
      {"4294967308", 1, 4, unrecognised("4294967308", 4)},
      {"1A", 1, 4, unrecognised("1A", 4)},
      {"*X", 1, 5, unrecognised("*X", 5)},
      {"'#1", 1, 6, failure("String not terminated with quote@" + text_padded("'#1", 256), 6, "PARNDS")},
      {"'", 1, 6, failure("String not terminated with quote@" + text_padded("'", 256), 6, "PARNDS")},
      {"NOPE", 1, 8, no_value(8)},
      {"GROUPXXXXXXXXXXXXXX", 1, 8, no_value(8)},
      {"NOPE", 2, 9, no_value(9)},
  };
  for (const Case& c : cases) {
    std::int32_t status = -1;
    EXPECT_TRUE(select(c.reference, c.submodel, status).empty()) << c.reference;
    EXPECT_EQ(status, c.status) << c.reference;
    // Only the last frame is compared, since a missing number also prints a warning first.
    const auto f = take_frames();
    ASSERT_FALSE(f.empty()) << c.reference;
    EXPECT_EQ(f.back(), c.last_frame) << c.reference;
  }
  // Before a number's failure the look-up warns, naming the node it did not
  // find by its submodel's path (the refs model's tree) and its number.
  const std::vector<std::pair<std::string, std::int32_t>> unknown = {{"REFS:4", 1}, {"REFS:PLATE:3", 2}};
  // The number after the last colon is what is passed: "REFS:PLATE:3" becomes "3" in submodel 2,
  // and the warning names the full path; the second frame is the failure checked above.
  for (const auto& [node, submodel] : unknown) {
    std::int32_t status = -1;
    select(node.substr(node.rfind(':') + 1), submodel, status);
    const auto f = take_frames();
    ASSERT_EQ(f.size(), 2u) << node;
    EXPECT_EQ(f[0],
              warning(text_padded("Node not found@Node " + node + " is not a node of its sub-model", 100), 1, "INTNOD"))
        << node;
  }
  // A submodel prefix that names no submodel, of the reference or of a group
  // of its node list (quoted or a constant's value), is said with the
  // reference, as a conductor reference to no submodel is; so are the list's
  // other mistakes, in the node-list reader's words.
  const auto no_submodel = [](std::string_view shown) {
    return failure("Unrecognised submodel name@" + std::string(shown), 2, "PARNDS");
  };
  ArrayChanges changed;
  // Sets the constant GROUP to a list whose prefix X names no submodel, so the "GROUP" case below
  // fails through the constant's value.
  ASSERT_EQ(apply("CHANGE", "GROUP='#X:1'", changed), 0);  // the constant keeps its 4 characters
  const std::vector<std::pair<std::string, std::vector<std::string>>> prefixes = {
      {"NOSUCH:1", no_submodel("NOSUCH:1")},
      {"PLATE:NOSUCH:*", no_submodel("PLATE:NOSUCH:*")},
      {"'#1;NOSUCH:2'", no_submodel("'#1;NOSUCH:2'")},
      {"PLATE:'#1;PLATE:2'", no_submodel("PLATE:'#1;PLATE:2'")},  // PLATE holds no PLATE
      {"GROUP", no_submodel("GROUP = '#X:1'")},
  };
  // Clears frames left by the change above, so each case's frames are compared exactly.
  take_frames();
  for (const auto& [reference, frame] : prefixes) {
    // Status starts at 0 here, so the expected 2 must come from the call.
    std::int32_t status = 0;
    EXPECT_TRUE(select(reference, 1, status).empty()) << reference;
    EXPECT_EQ(status, 2) << reference;
    EXPECT_EQ(take_frames(), std::vector<std::vector<std::string>>{frame}) << reference;
  }
  std::int32_t status = 0;
  // A range with no upper end is refused with status 4 and one frame naming the list reader.
  EXPECT_TRUE(select("'#1-'", 1, status).empty());
  EXPECT_EQ(status, 4);
  EXPECT_EQ(take_frames(), (std::vector<std::vector<std::string>>{failure(
                               "Illegal range construct in ZLABEL@'#1-'@No upper limit on range", 4, "PARNDS")}));

  // A list too short and a submodel outside the model: both are said.
  std::vector<std::int32_t> list(kNodes, 0);
  std::int32_t count = -1;
  // The list is declared one slot shorter than the node count and submodel 0 is outside the model:
  // both failures are printed in that order, the status left is the later one, 2, and the count is
  // 0.
  PARNDS("1", 0, kNodes - 1, Vec<std::int32_t>(list.data(), kNodes), count, status);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(take_frames(), (std::vector<std::vector<std::string>>{
                               failure("Node list is too short for data@Contact central support", 1, "PARNDS"),
                               failure("Model number is invalid@Contact central support", 2, "PARNDS")}));
}

// Same set-up as NodeRefs; a separate name only groups the attribute-change tests.
class NodeChanges : public NodeRefs {};

// Cases run in order against one model, so later cases see earlier values; each gives the command,
// the statement, the expected result and the arrays changed with the indices touched.
TEST_F(NodeChanges, EachStatementChangesExactlyTheAttributesOfTheNodesItSelects) {
  const auto nodes = [](std::int32_t first, std::int32_t last) {
    std::vector<std::int64_t> v;
    for (std::int64_t i = first; i <= last; ++i) v.push_back(i);
    return v;
  };
  // "T:'#1-3'=1+2*3" sets 7 by precedence, replacing the 5 that "T:*" set, which is why index 1
  // ends at 7.
  const std::vector<ChangeCase> cases = {
      {"CHANGE", "T:*=5", 0, {{"gar_thermalnodetemps", nodes(1, 10)}, {"gar_fluidnodetemps", {1, 2}}}},
      {"CHANGE", "T:PLATE:*-ONLY=6", 0, {{"gar_thermalnodetemps", {6, 7}}}},
      {"CHANGE", "T:'#1-3'=1+2*3", 0, {{"gar_thermalnodetemps", {1, 2, 3}}}},
      {"CHANGE", "T12=300", 3, {}},
      {"CHANGE", "T:'NOTHING'=1", 11, {}},  // selects no node: a failure, as no matching conductor is
      {"SCALE", "QI:GROUP*2", 0, {{"gar_thermalnodeheatsourcesinternal", {1, 2, 3}}}},
      {"SCALE", "QI:'#1-3'*2+3", 0, {{"gar_thermalnodeheatsourcesinternal", {1, 2, 3}}}},
      {"CHANGE", "C:*=1", 0, {{"gar_thermalnodecapacitances", nodes(1, 10)}}},
      {"CHANGE", "C10=1", 7, {}},
      {"CHANGE", "P:*-ONLY=3", 0, {{"gar_fluidnodepressures", {1, 2}}}},
      {"CHANGE", "A:HOT=2", 0, {{"gar_thermalnodesurfaceareas", {4}}}},
      {"CHANGE", "L1='A LABEL LONGER THAN TWENTY-FOUR'", 0, {{"gar_thermalnodelabels", {1}}}},
      {"CHANGE", "FRG10='TWOPHASE'", 0, {{"gar_fluidnodeflowregimes", {1}}}},
      {"CHANGE", "FT:'LOOP'='AMMONIA'", 0, {{"gar_fluidnodefluidtypes", {1, 2}}}},
      {"SCALE", "L1*'X'", 2, {}},
      {"SCALE", "FT10*'X'", 3, {}},
      {"SCALE", "FRG10*'X'", 4, {}},
      {"SCALE", "FST10*'X'", 5, {}},
      {"CHANGE", "L1=X", 1, {}},
      {"CHANGE", "B1=B", 0, {{"gar_thermalnodestatuses", {1}}, {"gar_thermalnodestatusescopy", {1}}}},
      {"CHANGE",
       "D:*-ONLY=X",
       1,
       {{"gar_thermalnodestatuses", {1, 2, 3, 4, 5}}, {"gar_thermalnodestatusescopy", {1, 2, 3, 4, 5}}}},
      {"CHANGE", "S10=J", 0, {{"gar_fluidnodestatuses", {1}}}},
      {"CHANGE", "F1=F", 1, {}},
      {"CHANGE", "D1='D'", 2, {}},
      {"CHANGE", "D1=DX", 2, {}},
      {"SCALE", "D1*2", 8, {}},
      {"CHANGE",
       "POWER:*=3",
       0,
       {{"gar_thermalnodeuserentityvalsreal", nodes(1, 10)}, {"gar_fluidnodeuserentityvalsreal", {1, 2}}}},
      {"SCALE", "POWER:GROUP*2", 0, {{"gar_thermalnodeuserentityvalsreal", {1, 2, 3}}}},
      {"CHANGE", "ZONE:HOT=4", 0, {{"gar_thermalnodeuserentityvalsint", {4}}}},
      {"SCALE", "ZONE1*2", 1, {}},
      {"CHANGE", "TAG:10='PUMP'", 0, {{"gar_fluidnodeuserentityvalschar", {1}}}},
      {"SCALE", "TAG1*'X'", 2, {}},
      {"CHANGE", "ZZB1=1", 6, {}},
  };
  for (const ChangeCase& c : cases) {
    // A fresh change record per case, so each expectation holds only that statement's changes.
    ArrayChanges changed;
    EXPECT_EQ(apply(c.command, c.statement, changed), c.error) << c.statement;
    EXPECT_EQ(changed, c.changed) << c.statement;
  }
  // The values, checked against the model's own.
  EXPECT_EQ(gar_thermalnodetemps(1), 7.0);
  EXPECT_EQ(gar_thermalnodetemps(6), 6.0);
  EXPECT_EQ(gar_fluidnodetemps(2), 5.0);
  EXPECT_EQ(gar_thermalnodeheatsourcesinternal(3), 3.0 * 2 * 2e3);  // "2+3" is the literal 2E+3
  // Texts are cut or padded to their fields: a label to 24 characters, a flow regime to 4, fluid
  // types and character values padded to 24.
  EXPECT_EQ(gar_thermalnodelabels(1).view(), "A LABEL LONGER THAN TWEN");
  EXPECT_EQ(gar_fluidnodeflowregimes(1).view(), "TWOP");
  EXPECT_EQ(gar_fluidnodefluidtypes(2).view(), text_padded("AMMONIA", 24));
  EXPECT_EQ(gar_thermalnodestatuses(4).view(), "X");  // B may become X
  EXPECT_EQ(gar_fluidnodestatuses(1).view(), "J");
  EXPECT_EQ(gar_thermalnodeuserentityvalsreal(2), 6.0);
  EXPECT_EQ(gar_fluidnodeuserentityvalsreal(1), 3.0);
  EXPECT_EQ(gar_thermalnodeuserentityvalsint(4), 4);
  EXPECT_EQ(gar_fluidnodeuserentityvalschar(1).view(), text_padded("PUMP", 24));
}

// C is thermal only: "*" also selects fluid nodes, which gives a warning with result 0 because
// thermal nodes changed, while "'LOOP'" selects only fluid nodes and fails with 7.
TEST_F(NodeChanges, NodesOfAKindTheAttributeLacksAreAWarningWhenOthersChanged) {
  ArrayChanges changed;
  EXPECT_EQ(apply("CHANGE", "C:*=1", changed), 0);
  EXPECT_EQ(take_frames(), (std::vector<std::vector<std::string>>{
                               warning("Fluid nodes selected for thermal only entity or vice versa", 7, "PARNOD")}));
  EXPECT_EQ(apply("CHANGE", "C:'LOOP'=1", changed), 7);
  EXPECT_EQ(take_frames(), (std::vector<std::vector<std::string>>{
                               failure("Fluid nodes selected for thermal only entity or vice versa", 7, "PARNOD")}));
}

TEST_F(NodeChanges, AnUndefinedValueIsSetByChangeWithAReportAndLeftByScale) {
  // Zeroing first means any bytes of the double that the copy of kUndefined does not reach are
  // zero.
  gar_thermalnodeheatsourcesother(2) = 0.0;
  std::memcpy(&gar_thermalnodeheatsourcesother(2), &kUndefined, sizeof kUndefined);
  gar_thermalnodeheatsourcesother(1) = 2.0;
  // The expected message pads the submodel name to 170 characters and keeps the first 320
  // characters.
  const auto undefined = [](std::int32_t number) {
    return ("Entity undefined - not defined in the model description@A value the execution statements set during "
            "the solution replaces the case's. Node " +
            right_int(number, 10) + " in sub-model " + text_padded("REFS", 170))
        .substr(0, 320);
  };
  ArrayChanges changed;
  // SCALE triples node 1 (2 to 6) and leaves undefined node 2 as it was, returning 1; CHANGE then
  // sets node 2 to 4 and returns 0, each printing the same report from its own routine.
  EXPECT_EQ(apply("SCALE", "QR:'#1-2'*3", changed), 1);
  EXPECT_EQ(changed, (ArrayChanges{{"gar_thermalnodeheatsourcesother", {1}}}));
  EXPECT_EQ(gar_thermalnodeheatsourcesother(1), 6.0);
  EXPECT_TRUE(SDUNDF(gar_thermalnodeheatsourcesother(2)));
  EXPECT_EQ(apply("CHANGE", "QR2=4", changed), 0);
  EXPECT_EQ(gar_thermalnodeheatsourcesother(2), 4.0);
  EXPECT_EQ(take_frames(), (std::vector<std::vector<std::string>>{failure(undefined(2), 1, "PARSNR"),
                                                                  failure(undefined(2), 1, "PARCNR")}));
  // A fluid node is named by its number and submodel path too.
  std::memcpy(&gar_fluidnodetemps(2), &kUndefined, sizeof kUndefined);
  // Fluid number 11 is fluid index 2, the slot made undefined above.
  EXPECT_EQ(apply("CHANGE", "T11=1", changed), 0);
  const auto f = take_frames();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0], failure(undefined(11), 1, "PARCFR"));
}

TEST_F(NodeChanges, StatusLettersMoveOnlyWithinTheirKindOfNode) {
  ArrayChanges changed;
  // Only index 4 is recorded as changed; the two fluid nodes each give a refusal frame with status
  // 3, and the statement returns 1.
  EXPECT_EQ(apply("CHANGE", "X:*-ONLY=D", changed), 1);  // the thermal nodes become D, the fluid ones are refused
  EXPECT_EQ(changed, (ArrayChanges{{"gar_thermalnodestatuses", {4}}, {"gar_thermalnodestatusescopy", {4}}}));
  EXPECT_EQ(take_frames(), (std::vector<std::vector<std::string>>{
                               failure("Attempt to switch from fluid to thermal status@", 3, "PARCNS"),
                               failure("Attempt to switch from fluid to thermal status@", 3, "PARCNS")}));
  // The five PLATE thermal nodes given fluid status F are all refused: nothing changes, one frame
  // each.
  EXPECT_EQ(apply("CHANGE", "R:PLATE:*=F", changed), 1);
  EXPECT_TRUE(changed.empty());
  EXPECT_EQ(take_frames().size(), 5u);
  // A quoted status letter is refused as an invalid status, result 2.
  EXPECT_EQ(apply("CHANGE", "D1='B'", changed), 2);
  EXPECT_EQ(take_frames(), (std::vector<std::vector<std::string>>{failure(
                               "Invalid definition of node status@<<'B'>> is an invalid node status. Please refer to "
                               "TELKAR User Manual.",
                               1, "PARCNS")}));
}

// PHI sets the humidity of humid air; FINITS and the solutions put its
// specific humidity into the quality slot. A CHANGE or SCALE of VQ at an
// "AIRW" node would change nothing: the node is named, left, and the
// statement fails; other fluid nodes of the selection take the value.
TEST_F(NodeChanges, TheQualityOfHumidAirIsRefusedNamingTheNodeAndPhi) {
  // Fluid index 2 is node 11; making it humid air with quality 0.01 lets the test check that 0.01
  // survives both refusals.
  text_assign(gar_fluidnodefluidtypes(2), "AIRW");
  gar_fluidnodevapourqualities(2) = 0.01;
  const auto refused = [](std::string_view routine) {
    return failure(
        "VQ of humid air not changed@PHI sets an \"AIRW\" node's humidity: FINITS and the solutions put its "
        "specific humidity into VQ; change PHI instead@ Node 11 in main model",
        2, routine);
  };
  ArrayChanges changed;
  EXPECT_EQ(apply("CHANGE", "VQ11=0.0187", changed), 1);
  EXPECT_TRUE(changed.empty());
  EXPECT_EQ(take_frames(), (std::vector<std::vector<std::string>>{refused("PARCFR")}));
  // Through a group, the non-humid node 1 still takes 0.5 while node 11 is refused, so the result
  // is 1 with one frame.
  EXPECT_EQ(apply("CHANGE", "VQ:'LOOP'=0.5", changed), 1);
  EXPECT_EQ(changed, (ArrayChanges{{"gar_fluidnodevapourqualities", {1}}}));
  EXPECT_EQ(take_frames().size(), 1u);
  EXPECT_EQ(apply("SCALE", "VQ11*2", changed), 1);
  EXPECT_TRUE(changed.empty());
  EXPECT_EQ(take_frames(), (std::vector<std::vector<std::string>>{refused("PARSFR")}));
  EXPECT_EQ(gar_fluidnodevapourqualities(2), 0.01);
  EXPECT_EQ(gar_fluidnodevapourqualities(1), 0.5);
  // Its relative humidity is what sets it.
  EXPECT_EQ(apply("CHANGE", "PHI11=0.7", changed), 0);
  EXPECT_EQ(changed, (ArrayChanges{{"gar_fluidnoderelhumidities", {2}}}));
}

TEST_F(NodeChanges, TheDynamicCoreMustHoldTheNodeList) {
  ArrayChanges changed;
  const std::int32_t saved = FLAGS.NextFreeIntCore;
  // Exactly room for the list, then one word less.
  FLAGS.NextFreeIntCore = static_cast<std::int32_t>(gar_dynamiccoreint.size() - kNodes + 1);
  EXPECT_EQ(apply("CHANGE", "T:*=1", changed), 0);
  // One word further leaves kNodes - 1 words: the change fails with 1, alters nothing and prints
  // one frame.
  FLAGS.NextFreeIntCore = static_cast<std::int32_t>(gar_dynamiccoreint.size() - kNodes + 2);
  EXPECT_EQ(apply("CHANGE", "T:*=2", changed), 1);
  EXPECT_TRUE(changed.empty());
  EXPECT_EQ(take_frames(),
            (std::vector<std::vector<std::string>>{failure("Insufficient dynamic core@Increase DYSTOR", 1, "PARNOD")}));
  // Restores the pointer so the rest of the test sees the core as it was.
  FLAGS.NextFreeIntCore = saved;
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
