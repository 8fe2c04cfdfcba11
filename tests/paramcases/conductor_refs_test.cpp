// Conductor references (PARCNP and the conductor walk) and conductor changes
// (PARCND) on the model REFS of refs_fixture.hpp.
#include "paramcases/conductor_refs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "frame/array_utils.hpp"
#include "tests/paramcases/refs_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Loads the REFS model before each test, so conductor numbers, node numbers and submodel owners
// are fixed and every expectation below can name them directly.
class ConductorRefs : public RefsFixture {
 protected:
  void SetUp() override {
    RefsFixture::SetUp();
    load_refs_model();
  }

  // (number, first node, second node, owner, sequence) of every conductor the
  // reference names, in order.
  using Match = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>;
  // Parses the reference with PARCNP, then walks the conductors of the given code that it names,
  // collecting one tuple per match in the order the walk reports them. A parse failure returns an
  // empty list with status set; otherwise status is whatever the walk leaves.
  std::vector<Match> matches(std::int32_t code, std::string_view reference, std::int32_t& status) {
    // The same core is handed to both the parse and the walk, so the walk reads the node lists the
    // parse built there.
    DynamicCoreScope core;
    ConductorReference ref;
    std::vector<Match> out;
    PARCNP(reference, 1, core, ref, status);
    // Stops before the walk, so a parse error is never overwritten by the walk's status.
    if (status != 0) return out;
    auto keep = [&out](const ConductorMatch& m) { out.emplace_back(m.number, m.first, m.second, m.owner, m.sequence); };
    visit_conductors(code, ref, true, core, "TEST", keep, status);
    return out;
  }
};

// Checks the stored values of each conductor kind against the loader's numbering, so the later
// tests can rely on indices like GL 3 or GF 2.
TEST_F(ConductorRefs, TheFixtureNumbersItsConductorsAsTheLoaderDoes) {
  const std::vector<double> linear = {0.5, 0.25, 0.75, 1.5, 2.0, 3.0, 0.95, 0.4, 0.9, 0.6};
  ASSERT_EQ(FLAGS.NumLinearConds, 10);
  // The accessors are 1-based: k = 0 reads conductor 1.
  for (std::size_t k = 0; k < linear.size(); ++k) EXPECT_EQ(gar_linearconds(static_cast<int>(k) + 1), linear[k]);
  ASSERT_EQ(FLAGS.NumVFacConds, 4);
  EXPECT_EQ(gar_vfacconds(1), 0.3);
  EXPECT_EQ(gar_vfacconds(4), 0.35);
  ASSERT_EQ(FLAGS.NumFluidicConds, 2);
  EXPECT_EQ(gar_fluidicconds(2), 0.8);
  ASSERT_EQ(FLAGS.NumMassFlowLinks, 1);
}

TEST_F(ConductorRefs, EveryConductorOfAWholeSubtreeIsVisitedOnceInStoreOrderWithItsParallelCount) {
  std::int32_t status = -1;
  // Thermal store, first nodes in index order, each node's entries in store
  // order (at node 6 the conductors to other submodels come first); the GL
  // between a thermal and a fluid node is met at the thermal node, each GL
  // between two listed nodes at its node of lower index. GL 7 and GL 9 join
  // the same two nodes but are held by different submodels: each is the first
  // of its own.
  const std::vector<Match> gl = matches(kCodeGL, "(*)", status);
  // Only the GL walk's status is checked here; the GF, M and GV walks below reuse the same
  // variable and are checked together after them.
  EXPECT_EQ(status, 0);
  const std::vector<Match> expected = {{1, 1, 2, 1, 1}, {2, 1, 3, 1, 1}, {3, 1, 2, 1, 2}, {4, 3, 11, 1, 1},
                                       {5, 4, 5, 1, 1}, {6, 4, 5, 1, 2}, {7, 6, 8, 1, 1}, {9, 6, 8, 2, 1},
                                       {8, 6, 7, 2, 1}, {10, 8, 9, 3, 1}};
  EXPECT_EQ(gl, expected);
  // GF: found from the node that receives its heat and named in the order of
  // the reference; the one that carries heat both ways once, from its node of
  // lower index.
  EXPECT_EQ(matches(kCodeGF, "(*)", status), (std::vector<Match>{{1, 2, 1, 1, 1}, {2, 12, 3, 1, 1}}));
  EXPECT_EQ(matches(kCodeM, "(*)", status), (std::vector<Match>{{1, 11, 12, 1, 1}}));
  // GV: pairs in list order, each submodel's part of the table on its own.
  EXPECT_EQ(matches(kCodeGV, "(*)", status),
            (std::vector<Match>{{1, 6, 7, 2, 1}, {2, 8, 9, 3, 1}, {3, 8, 10, 3, 1}, {4, 9, 10, 3, 1}}));
  EXPECT_EQ(status, 0);
  // The third value picks the second conductor between nodes 1 and 2, which is GL 3 and not GL 1.
  EXPECT_EQ(matches(kCodeGL, "(1,2,2)", status), (std::vector<Match>{{3, 1, 2, 1, 2}}));
  // Reversing the pair still finds GL 3, but first and second are reported in the order the
  // reference gives them (2, 1).
  EXPECT_EQ(matches(kCodeGL, "(2,1,2)", status), (std::vector<Match>{{3, 2, 1, 1, 2}}));
  // Successful matching prints nothing.
  EXPECT_TRUE(frames(printed()).empty()) << printed();
}

TEST_F(ConductorRefs, EachStatementChangesExactlyTheConductorsItNames) {
  // Each case gives the command, the statement, the expected error number and the arrays with the
  // indices it changes. Cases run in order on one model, so values accumulate, and a failing case
  // must change nothing.
  const std::vector<ChangeCase> cases = {
      {"CHANGE", "GL(1,2)=9", 0, {{"gar_linearconds", {1, 3}}}},
      {"CHANGE", "GL(2,1)=8", 0, {{"gar_linearconds", {1, 3}}}},
      {"CHANGE", "GL(1,2,2)=7", 0, {{"gar_linearconds", {3}}}},
      {"CHANGE", "GL(2,1,2)=6", 0, {{"gar_linearconds", {3}}}},
      {"CHANGE", "GL(1,2,3)=5", 11, {}},
      {"CHANGE", "GL(5,7,2)=4", 0, {{"gar_linearconds", {6}}}},
      {"CHANGE", "GL(HOT,7)=4.5", 0, {{"gar_linearconds", {5, 6}}}},
      {"CHANGE", "GL(3,10)=5", 0, {{"gar_linearconds", {4}}}},
      {"CHANGE", "GL(10,3)=6", 0, {{"gar_linearconds", {4}}}},
      {"CHANGE", "GL(*-ONLY)=1", 0, {{"gar_linearconds", {1, 2, 3, 4, 5, 6, 7}}}},
      {"CHANGE", "GL(*)=2", 0, {{"gar_linearconds", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}},
      {"CHANGE", "GL:PLATE:(1,PANEL:1)=3", 0, {{"gar_linearconds", {9}}}},
      {"CHANGE", "GL(PLATE:1,PLATE:PANEL:1)=3.5", 0, {{"gar_linearconds", {7}}}},
      {"CHANGE", "GL:PLATE:PANEL:(*)=4", 0, {{"gar_linearconds", {10}}}},
      {"CHANGE", "GL:PLATE:(*-ONLY)=5", 0, {{"gar_linearconds", {8, 9}}}},
      {"CHANGE", "GL(1,*)=6", 0, {{"gar_linearconds", {1, 2, 3}}}},
      {"CHANGE", "GL('#1-3','#1-3')=7", 0, {{"gar_linearconds", {1, 2, 3}}}},
      {"OFF", "GL(1,2)", 0, {{"gar_linearcondacts", {1, 3}}}},
      {"ON", "GL(2,1)", 0, {{"gar_linearcondacts", {1, 3}}}},
      {"SCALE", "GL(5,7)*OFF", 0, {{"gar_linearcondacts", {5, 6}}}},
      {"SCALE", "GL(5,7)*2", 0, {{"gar_linearconds", {5, 6}}}},
      {"CHANGE", "GR(2,3)=0.5", 0, {{"gar_radiativeconds", {1}}}},
      {"CHANGE", "GF(11,3)=9", 0, {{"gar_fluidicconds", {2}}}},
      {"CHANGE", "GF(3,11)=9", 11, {}},
      {"CHANGE", "GF(1,2)=8", 0, {{"gar_fluidicconds", {1}}}},
      {"CHANGE", "GF(2,1)=7", 0, {{"gar_fluidicconds", {1}}}},
      {"SCALE", "GF(*)*2", 0, {{"gar_fluidicconds", {1, 2}}}},
      {"CHANGE", "M(10,11)=0.1", 0, {{"gar_massflowlinkflowrates", {1}}}},
      {"CHANGE", "M(11,10)=0.2", 11, {}},
      {"OFF", "M(10,11)", 0, {{"gar_massflowlinkstatuses", {1}}}},
      {"OFF", "GP(10,11)", 10, {}},
      {"CHANGE", "GP(10,11)=3", 0, {{"gar_massflowlinkfittinglosses", {1}}}},
      {"CHANGE", "GV:PLATE:(1,2)=0.5", 0, {{"gar_vfacconds", {1}}}},
      {"CHANGE", "GV:PLATE:(2,1)=0.5", 11, {}},
      {"CHANGE", "GV(*)=0.6", 0, {{"gar_vfacconds", {1, 2, 3, 4}}}},
      {"CHANGE", "GV:PLATE:PANEL:(1,3)=0.7", 0, {{"gar_vfacconds", {3}}}},
      {"CHANGE", "GV:PLATE:PANEL:(1,3,2)=0.7", 11, {}},
      {"OFF", "GV:PLATE:(1,2)", 9, {}},
      {"CHANGE", "GV(*-ONLY)=1", 1, {}},
      {"CHANGE", "GL(1,2,0)=1", 7, {}},
      {"CHANGE", "GL(1,2,x)=1", 6, {}},
      {"CHANGE", "GL(5)=1", 3, {}},
      {"CHANGE", "GL(1,4)=1", 3, {}},
      {"CHANGE", "GL(1,2=1", 2, {}},
      {"CHANGE", "GL:NOPE:(1,2)=1", 2, {}},
      {"CHANGE", "T(1,2)=1", 1, {}},
      {"CHANGE", "GL(1,2)=1+", 1, {}},
  };
  for (const ChangeCase& c : cases) {
    ArrayChanges changed;
    EXPECT_EQ(apply(c.command, c.statement, changed), c.error) << c.statement;
    EXPECT_EQ(changed, c.changed) << c.statement;
  }
  // GF 1 (both ways) and GF 2 were each doubled once.
  EXPECT_EQ(gar_fluidicconds(1), 14.0);
  EXPECT_EQ(gar_fluidicconds(2), 18.0);
  // OFF GL(1,2) then ON GL(2,1) act on the same conductors, so GL 1 ends active.
  EXPECT_EQ(gar_linearcondacts(1).view(), "A");
  // SCALE by OFF switches the status, leaving GL 5 inactive.
  EXPECT_EQ(gar_linearcondacts(5).view(), "I");
  EXPECT_EQ(gar_massflowlinkstatuses(1).view(), "I");
  // GV 3 was set to 0.6 by GV(*) and then to 0.7; the later (1,3,2) failed with 11 and left it
  // unchanged.
  EXPECT_EQ(gar_vfacconds(3), 0.7);
}

// Each bad statement must give exactly one frame, naming the routine that found the error and its
// number.
TEST_F(ConductorRefs, FailuresSayWhatIsWrong) {
  const auto parcnp = [](std::string_view text, std::int32_t status) { return failure(text, status, "PARCNP"); };
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"GL(1,2,0)=1", parcnp("Sequence number not valid@0", 7)},
      {"GL(1,2,x)=1", parcnp("Sequence number not an integer@x", 6)},
      {"GL(1,2,2,2)=1", parcnp("Sequence number not an integer@2,2", 6)},
      {"GL(5)=1", parcnp("Ill-formed node pair reference@(5)", 3)},
      {"GL(1,2=1", parcnp("Node pair not delimited by ()@(1,2", 2)},
      {"GL:NOPE:(1,2)=1", parcnp("Unrecognised submodel name@NOPE:(1,2)", 2)},
      {"T(1,2)=1", failure("Invalid entity type - not a conductor", 1, "PARCND")},
      {"GL(1,2,3)=1", failure("No matching conductors found", 11, "PARCND")},
      {"GV:PLATE:(1,2)=OFF", failure("Cannot change status of GVs", 9, "PARCND")},
      {"GP(10,11)=ON", failure("Cannot change status of GPs", 10, "PARCND")},
      {"GV('#1-3','#1-3')=1", failure("Error searching node pair list@Contact Central Support", 1, "PARGGV")},
  };
  for (const auto& [statement, frame] : cases) {
    ArrayChanges changed;
    std::int32_t error = 0;
    // Every statement is passed with CHANGE, including the =OFF and =ON ones, so the status
    // refusals come from PARCND checking the value.
    par_change("CHANGE", statement, 1, error);
    const auto f = take_frames();
    ASSERT_EQ(f.size(), 1u) << statement;  // the empty range of GVs is said once
    EXPECT_EQ(f[0], frame) << statement;
  }
}

TEST_F(ConductorRefs, UndefinedValuesAreSetByChangeAndLeftByScale) {
  // Writes the undefined marker's bytes over GL 2's value, so SDUNDF reports it undefined.
  std::memcpy(&gar_linearconds(2), &kUndefined, sizeof kUndefined);
  ArrayChanges changed;
  // Returns 2 because GL 2 is refused, yet GL 1 and GL 3 are still scaled: GL 1 goes from 0.5 to
  // 1.0.
  EXPECT_EQ(apply("SCALE", "GL(1,*)*2", changed), 2);
  EXPECT_EQ(changed, (ArrayChanges{{"gar_linearconds", {1, 3}}}));
  EXPECT_EQ(gar_linearconds(1), 1.0);
  EXPECT_TRUE(SDUNDF(gar_linearconds(2)));
  // Nodes 1 and 3 are joined only by GL 2, so this CHANGE reaches the undefined value and sets it,
  // returning 0 and only warning.
  EXPECT_EQ(apply("CHANGE", "GL(1,3)=4", changed), 0);
  EXPECT_EQ(gar_linearconds(2), 4.0);
  const std::string text =
      "Entity undefined - not defined in the model description@A value the execution statements set during the "
      "solution replaces the case's.";
  // The SCALE refusal (number 2) is reported before the CHANGE warning (number 1); both are PARSTR
  // frames with the same text.
  EXPECT_EQ(take_frames(),
            (std::vector<std::vector<std::string>>{failure(text, 2, "PARSTR"), failure(text, 1, "PARSTR")}));
}

TEST_F(ConductorRefs, TheDynamicCoreMustHoldBothNodeListsAndTheResultList) {
  // GL(*): two lists of every node (12 words each) and room for twice the 10
  // linear conductors.
  const std::int64_t size = gar_dynamiccoreint.size();
  // Restored at the end so later tests do not inherit the shrunken core.
  const std::int32_t saved = FLAGS.NextFreeIntCore;
  struct Case {
    std::int64_t free;
    std::int32_t error;
    std::vector<std::string> frame;
  };
  const auto core = [](std::string_view routine, std::int32_t status) {
    return failure("Insufficient dynamic core@Increase DYSTOR", status, routine);
  };
  const std::vector<Case> cases = {
      {11, 4, core("PARCNP", 4)}, {23, 5, core("PARCNP", 5)}, {43, 8, core("PARCND", 8)}, {44, 0, {}}};
  for (const Case& c : cases) {
    // Places the next free index so that exactly c.free words remain up to the end of the array;
    // for 44 words the index is size − 43.
    FLAGS.NextFreeIntCore = static_cast<std::int32_t>(size - c.free + 1);
    ArrayChanges changed;
    // The value written is the free count, so each successful case writes a value of its own.
    EXPECT_EQ(apply("CHANGE", "GL(*)=" + std::to_string(c.free), changed), c.error) << c.free;
    // A core failure changes no conductor; success changes at least one.
    EXPECT_EQ(changed.empty(), c.error != 0) << c.free;
    const auto f = take_frames();
    if (c.frame.empty()) {
      EXPECT_TRUE(f.empty());
    } else {
      EXPECT_EQ(f, std::vector<std::vector<std::string>>{c.frame});
    }
  }
  FLAGS.NextFreeIntCore = saved;
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
