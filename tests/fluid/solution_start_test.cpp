// What the fluid solutions share at their start: the humid-air test, the
// derived values, and the refusals of a network no solution can step (values
// the model data may not hold, node geometry, a group of linked nodes without
// a node of fixed pressure), each naming its node or link.
#include "fluid/solution_start.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "frame/messages.hpp"
#include "tests/fluid/fluid_fixture.hpp"
#include "tests/store/message_frames.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class SolutionStart : public FluidFixture {
 protected:
  // The fatal frame of `check` as printed, or an empty list when it passed.
  std::vector<std::string> refusal(const std::function<void()>& check) {
    capture_print();
    const int status = run_end_status(check);
    const auto frames = printed_frames(printed());
    if (status == -1) {
      EXPECT_TRUE(frames.empty()) << printed();
      return {};
    }
    EXPECT_EQ(status, 1);
    if (frames.size() != 1) {
      ADD_FAILURE() << printed();
      return {};
    }
    return frames[0];
  }
  // MESBLD puts the location one blank after the head's last character.
  static std::vector<std::string> expected(const std::string& head, const std::string& location, int number) {
    return frame_of(FrameKind::Seterx, text_padded(head + " " + location, 255), 4, number, "FLTNTS");
  }
};

TEST_F(SolutionStart, HumidAirIsTheFluidTypeAirwWithTrailingBlanksAndInCapitals) {
  const struct {
    std::vector<std::string> types;
    std::int32_t count;
    bool humid;
  } cases[] = {{{"WATER", "AIRW"}, 2, true},  {{"WATER", "AIRW    "}, 2, true},
               {{"WATER", "airw"}, 2, false}, {{"WATER", "AIRW"}, 1, false},
               {{"AIRW"}, 0, false},          {{"AIR"}, 1, false}};
  for (const auto& c : cases) {
    std::vector<FixedText<24>> texts;
    for (const std::string& t : c.types) texts.emplace_back(t);
    std::string flat;
    for (const auto& t : texts) flat += std::string(t.view());
    EXPECT_EQ(FTAIRW(TextVec(flat.data(), static_cast<std::int64_t>(texts.size()), 24), c.count), c.humid)
        << c.types.back() << " " << c.count;
  }
}

TEST_F(SolutionStart, TheDerivedValuesFollowTheModelsSizesAndSwitches) {
  load_fluid(wall_chain_model(2));  // 2 walls, 4 fluid nodes, 3 links
  gcc_settimela("YES");
  FluidSolutionShape s = fluid_solution_shape();
  EXPECT_TRUE(s.thermal_nodes);
  EXPECT_TRUE(s.fluid_nodes);
  EXPECT_FALSE(s.humid);
  EXPECT_EQ(s.history, 100);
  EXPECT_EQ(s.nt1, 2);
  EXPECT_EQ(s.nf1, 4);
  EXPECT_EQ(s.nl1, 3);
  gcc_settimela("NO");
  text_assign(gar_fluidnodefluidtypes(3), "AIRW");
  s = fluid_solution_shape();
  EXPECT_TRUE(s.humid);
  EXPECT_EQ(s.history, 1);

  reset_model();
  load_fluid(thermal_only_model());
  s = fluid_solution_shape();
  EXPECT_TRUE(s.thermal_nodes);
  EXPECT_FALSE(s.fluid_nodes);
  EXPECT_FALSE(s.humid);
  EXPECT_EQ(s.nf1, 1);
  EXPECT_EQ(s.nl1, 1);
}

TEST_F(SolutionStart, ThePassLimitsTakeNloopWhereTheyAreZeroOrUndefined) {
  struct Row {
    std::int32_t nlooph, nloopt, want_h, want_t;
  };
  for (const Row r : {Row{0, 7, 30, 7}, Row{2147483647, 0, 30, 30}, Row{12, 2147483647, 12, 30}}) {
    SCOPED_TRACE(r.nlooph);
    GLOI.SUMFLL = 4;
    GLOI.SUMTHL = 5;
    GLOI.NLOOP = 30;
    GLOI.NLOOPH = r.nlooph;
    GLOI.NLOOPT = r.nloopt;
    start_fluid_counters();
    EXPECT_EQ(GLOI.SUMFLL, 0);
    EXPECT_EQ(GLOI.SUMTHL, 0);
    EXPECT_EQ(GLOI.NLOOPH, r.want_h);
    EXPECT_EQ(GLOI.NLOOPT, r.want_t);
  }
}

// The geometry of a node with links, and the lengths of a link's two nodes.
// The refusal names both values (the pipe's FD 0.006 and FLA pi 0.006^2 / 4,
// as the shortest decimals that read back as them).
TEST_F(SolutionStart, ANodeWithLinksNeedsAPositiveDiameterAndAreaAndALinkALength) {
  const std::string head = "FLTNTS: Fluid node geometry not valid@";
  const std::string area = head + "FD and FLA must be greater than zero at a node with mass-flow links ";
  const std::string length = head + "FL is zero at both nodes of a mass-flow link from:";
  ASSERT_EQ(kPipeDiameter, 0.006);
  ASSERT_EQ(kPipeArea, 2.8274333882308137e-05);
  struct Case {
    const char* name;
    std::function<void()> change;
    std::string text;  // empty: passes
    std::int32_t node;
  };
  const Case cases[] = {
      {"valid", [] {}, "", 0},
      {"FD 0", [] { gar_fluidnodehydraulicdiameters(3) = 0.0; }, area + "(FD = 0, FLA = 2.8274333882308137e-05):", 3},
      {"FLA negative", [] { gar_fluidnodeflowareas(2) = -1.0; }, area + "(FD = 0.006, FLA = -1):", 2},
      {"FLA not a number", [] { gar_fluidnodeflowareas(4) = std::nan(""); }, area + "(FD = 0.006, FLA = nan):", 4},
      {"FD undefined", [] { gar_fluidnodehydraulicdiameters(2) = mdb::undefined_real(); },
       area + "(FD = undefined, FLA = 2.8274333882308137e-05):", 2},
      {"one FL 0", [] { gar_fluidnodelengths(2) = 0.0; }, "", 0},
      {"both FL 0",
       [] {
         gar_fluidnodelengths(2) = 0.0;
         gar_fluidnodelengths(3) = 0.0;
       },
       length, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_model();
    load_fluid(pipe_model(2));  // 1 J, 2-3 F, 4 J
    c.change();
    const auto got = refusal([] { refuse_fluid_node_geometry("FLTNTS", 28); });
    if (c.text.empty()) {
      EXPECT_TRUE(got.empty());
    } else {
      EXPECT_EQ(got, expected(c.text, "Node " + std::to_string(c.node) + " in main model", 28));
    }
  }
  // A node without links may have any geometry.
  reset_model();
  load_fluid(unlinked_model(2));
  gar_fluidnodehydraulicdiameters(1) = 0.0;
  gar_fluidnodeflowareas(2) = 0.0;
  EXPECT_TRUE(refusal([] { refuse_fluid_node_geometry("FLTNTS", 28); }).empty());
  // The two-phase link law takes the first node's height and density where
  // both lengths are 0: FGENFI steps such a link.
  reset_model();
  load_fluid(pipe_model(2));
  gar_fluidnodelengths(2) = 0.0;
  gar_fluidnodelengths(3) = 0.0;
  EXPECT_TRUE(refusal([] { refuse_fluid_node_geometry("FGENFI", 23, ZeroLengthLinks::kAllowed); }).empty());
}

// The values of the fluid nodes and links judged by the rules of the model
// data, which the model-data writer applies to a description: every real of
// a node a finite number or the undefined value, T not below -TABS, FL, FLA
// and FF not negative; M and GP of a link finite numbers, GP not negative.
// The first value that breaks one, in the order of the nodes, then of the
// links, and of their reals (T before FL), is named with its node or link.
TEST_F(SolutionStart, AValueTheModelDataMayNotHoldIsRefusedNamingItsNodeOrLink) {
  const std::string node_head = "FLTNTS: Fluid node value refused@";
  const std::string either = "; a model description may not give it either";
  const std::string link_head = "FLTNTS: Mass-flow link value refused@Link 3, from node 3 to node 4: ";
  const double nan = std::nan(""), inf = HUGE_VAL, undefined = mdb::undefined_real();
  struct Case {
    const char* name;
    std::function<void()> change;
    std::string text;   // empty: passes
    std::int32_t node;  // 0: a link's refusal, without a location
  };
  const Case cases[] = {
      {"valid", [] {}, "", 0},
      {"T not a number", [nan] { gar_fluidnodetemps(3) = nan; }, node_head + "T = nan is not a finite number" + either,
       3},
      {"T infinite", [inf] { gar_fluidnodetemps(2) = -inf; }, node_head + "T = -inf is not a finite number" + either,
       2},
      {"T below absolute zero", [] { gar_fluidnodetemps(3) = -300.0; },
       node_head + "T = -300 may not lie below absolute zero, -TABS = -273.15" + either, 3},
      {"T at absolute zero", [] { gar_fluidnodetemps(3) = -273.15; }, "", 0},
      {"P of 1E308 is a finite number", [] { gar_fluidnodepressures(3) = 1.0e308; }, "", 0},
      {"FF negative", [] { gar_fluidnodewallroughnesses(2) = -1.0e-9; },
       node_head + "FF = -1e-09 may not be negative" + either, 2},
      {"FF a negative zero", [] { gar_fluidnodewallroughnesses(2) = -0.0; }, "", 0},
      {"FL negative", [] { gar_fluidnodelengths(4) = -0.5; }, node_head + "FL = -0.5 may not be negative" + either, 4},
      {"FLA negative", [] { gar_fluidnodeflowareas(1) = -1.0e308; },
       node_head + "FLA = -1e+308 may not be negative" + either, 1},
      {"FD negative has no rule of its own", [] { gar_fluidnodehydraulicdiameters(2) = -1.0; }, "", 0},
      {"VOL infinite", [inf] { gar_fluidnodevolumes(2) = inf; },
       node_head + "VOL = inf is not a finite number" + either, 2},
      {"FE and FM undefined",
       [undefined] {
         gar_fluidnodespecenthalpies(2) = undefined;
         gar_fluidnodemassflowsources(3) = undefined;
       },
       "", 0},
      {"the first node first",
       [nan] {
         gar_fluidnodetemps(3) = nan;
         gar_fluidnodewallroughnesses(2) = -1.0;
       },
       node_head + "FF = -1 may not be negative" + either, 2},
      {"T before FL at one node",
       [nan] {
         gar_fluidnodelengths(2) = -1.0;
         gar_fluidnodetemps(2) = nan;
       },
       node_head + "T = nan is not a finite number" + either, 2},
      {"GP negative", [] { gar_massflowlinkfittinglosses(3) = -1.0; },
       link_head + "GP = -1 may not be negative (0 closes the link)" + either, 0},
      {"GP 0 closes the link", [] { gar_massflowlinkfittinglosses(3) = 0.0; }, "", 0},
      {"GP infinite", [inf] { gar_massflowlinkfittinglosses(3) = inf; },
       link_head + "GP = inf is not a finite number" + either, 0},
      {"GP undefined", [undefined] { gar_massflowlinkfittinglosses(3) = undefined; },
       link_head + "GP = undefined is not a finite number" + either, 0},
      {"M not a number", [nan] { gar_massflowlinkflowrates(3) = nan; },
       link_head + "M = nan is not a finite number" + either, 0},
      {"a node before a link",
       [nan] {
         gar_massflowlinkfittinglosses(1) = nan;
         gar_fluidnodewallroughnesses(4) = -1.0;
       },
       node_head + "FF = -1 may not be negative" + either, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_model();
    load_fluid(pipe_model(2));  // 1 J, 2-3 F, 4 J; links 1-2, 2-3, 3-4
    c.change();
    const auto got = refusal([] { refuse_fluid_values_breaking_rules("FLTNTS", 34); });
    if (c.text.empty()) {
      EXPECT_TRUE(got.empty());
    } else if (c.node == 0) {
      EXPECT_EQ(got, frame_of(FrameKind::Seterx, text_padded(c.text, 255), 4, 34, "FLTNTS"));
    } else {
      EXPECT_EQ(got, expected(c.text + ":", "Node " + std::to_string(c.node) + " in main model", 34));
    }
  }
}

// A stepped node of zero volume: every single-phase step divides by its mass.
TEST_F(SolutionStart, ASteppedFluidNodeNeedsAVolume) {
  const std::string text =
      "FLTNTS: Fluid node volume is zero@FLA x FL must not be zero at a node of status F, J, Q or S:";
  struct Case {
    const char* name;
    std::function<void()> change;
    std::int32_t node;  // 0: passes
  };
  const Case cases[] = {
      {"every volume given", [] {}, 0},
      {"F node of length 0", [] { gar_fluidnodelengths(3) = 0.0; }, 3},
      {"J node of area 0", [] { gar_fluidnodeflowareas(1) = 0.0; }, 1},
      {"held K node of length 0",
       [] {
         gar_fluidnodestatuses(4)[0] = 'K';
         gar_fluidnodelengths(4) = 0.0;
       },
       0},
      {"H node of length 0",
       [] {
         gar_fluidnodestatuses(2)[0] = 'H';
         gar_fluidnodelengths(2) = 0.0;
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_model();
    load_fluid(pipe_model(2));  // 1 J, 2-3 F, 4 J
    c.change();
    const auto got = refusal([] { refuse_massless_nodes("FLTNTS", 30); });
    if (c.node == 0) {
      EXPECT_TRUE(got.empty());
    } else {
      EXPECT_EQ(got, expected(text, "Node " + std::to_string(c.node) + " in main model", 30));
    }
  }
}

// Groups joined by links that carry flow need a "J" or "R" node; a closed
// link (fitting loss 0) or an inactive one joins nothing.
TEST_F(SolutionStart, AGroupOfLinkedNodesNeedsANodeOfFixedPressure) {
  const std::string text =
      "FLTNTS: No node of fixed pressure in a group of linked fluid nodes@Give one node of the group status J or R; "
      "the group's lowest node:";
  struct Case {
    const char* name;
    std::function<void()> change;
    std::int32_t node;  // 0: passes
  };
  const Case cases[] = {
      {"each loop has a J node", [] {}, 0},
      {"second loop's J becomes F", [] { gar_fluidnodestatuses(5)[0] = 'F'; }, 5},
      {"first loop's J becomes R", [] { gar_fluidnodestatuses(1)[0] = 'R'; }, 0},
      {"first loop's J becomes K", [] { gar_fluidnodestatuses(1)[0] = 'K'; }, 1},
      {"the only link to node 1 closed, node 1 the J",
       [] {
         // Links 1-2 and 3-1 closed: nodes 2 and 3 form a group without node 1.
         gar_massflowlinkfittinglosses(1) = 0.0;
         gar_massflowlinkstatuses(3)[0] = 'I';
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_model();
    load_fluid(two_loops_model());
    c.change();
    const auto got = refusal([] { refuse_groups_without_fixed_pressure("FLTNTS", 29); });
    if (c.node == 0) {
      EXPECT_TRUE(got.empty());
    } else {
      EXPECT_EQ(got, expected(text, "Node " + std::to_string(c.node) + " in main model", 29));
    }
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
