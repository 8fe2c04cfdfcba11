// The analysis-case solution manager's tree: what a file builds, static loads,
// and the refusal of missing, broken and inconsistent files.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "runtime/units.hpp"
#include "store/state_file.hpp"
#include "tests/heaters_acd/acds_test_support.hpp"
#include "tests/tools/acd_writer/acd_test_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Builds a submodel entry with only its name and case type set; everything else keeps acd::Model's
// defaults, so a default call adds a type-0 submodel that carries no data of its own.
acd::Model child(const std::string& name, std::int32_t case_type = 0) {
  acd::Model m;
  m.name = name;
  m.caseType = case_type;
  return m;
}

// Each fault helper builds one acd::Fault aimed at a reference parsed by acd::parse_object_ref and
// is handed to the writer through options.faults. The forms used below are "Group@attribute",
// "Path[index]", "Path#member[index]" and a "SUB1|" prefix for a submodel's objects. Indices are
// zero-based while the messages count from one: Mission/Times[1] is reported as entry 2.
acd::Fault fault_set(const std::string& ref, acd::Value v) {
  acd::Fault f;
  f.kind = acd::Fault::Kind::Set;
  f.target = acd::parse_object_ref(ref);
  f.value = std::move(v);
  return f;
}
// An Omit fault leaves the target object, attribute or compound member out of the written file.
acd::Fault fault_omit(const std::string& ref) {
  acd::Fault f;
  f.kind = acd::Fault::Kind::Omit;
  f.target = acd::parse_object_ref(ref);
  return f;
}
// A Reshape fault writes the target with the given dimensions; for example, {3, 1} on
// Mission/Times turns a one-dimensional array into a two-dimensional one.
acd::Fault fault_reshape(const std::string& ref, std::vector<std::uint64_t> dims) {
  acd::Fault f;
  f.kind = acd::Fault::Kind::Reshape;
  f.target = acd::parse_object_ref(ref);
  f.dims = std::move(dims);
  return f;
}
// A Retype fault writes the target with another element type, so a reader that checks types
// refuses it.
acd::Fault fault_retype(const std::string& ref, acd::ElementType type) {
  acd::Fault f;
  f.kind = acd::Fault::Kind::Retype;
  f.target = acd::parse_object_ref(ref);
  f.type = type;
  return f;
}

// Builds the full text of a SetupModelTree refusal for SAMPLE.acd: the problem, the context and
// the file name, then the object and detail, all joined by '@' as the frame text expects.
std::string refusal(const std::string& object_and_detail) {
  return "Inconsistent ACD file@Initialising ACD Solution Manager@ACD file name: SAMPLE.acd@" + object_and_detail;
}

// Adds a check for the stops that abort the open through a different path than the SetupModelTree
// refusals.
class AcdsTree : public AcdsFixture {
 protected:
  // A stop that a frame on the printed output explains first.
  void expect_stop(const std::string& routine, const std::string& problem, const std::string& object_and_value) {
    ::testing::internal::CaptureStderr();
    // open() reports the exit status the run ended with, or -1 if it did not end; these stops end
    // it with 1.
    EXPECT_EQ(open(), 1);
    // The stop also prints a "STOP <routine>" line on stderr, which is captured and compared
    // exactly.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "STOP " + routine + "\n");
    const auto frames = new_frames();
    ASSERT_FALSE(frames.empty()) << routine;
    // The first new frame is an Errnew of severity 3, number 5, with the routine's own problem
    // text in place of the refusal's.
    EXPECT_EQ(frames.front(),
              frame_of(FrameKind::Errnew,
                       problem + "@Initialising ACD Solution Manager@ACD file name: SAMPLE.acd@" + object_and_value, 3,
                       5, routine));
    // A stopped open leaves no tree behind.
    EXPECT_EQ(acds_main_model(), nullptr);
  }
};

TEST_F(AcdsTree, ATypeZeroFileBuildsTheTreeInNameOrderAndLoadsNothing) {
  load_sample();
  acd::Description d;
  d.modelName = "SAMPLE";
  acd::Model sub1 = child("SUB1");
  sub1.submodels.push_back(child("INNER"));
  // The description lists SUB2 before SUB1, yet the tree comes out in name order. Model numbers
  // count depth first: main 1, SUB1 2, INNER 3, SUB2 4. This matches the directory order that
  // node_index relies on.
  d.root.submodels = {child("SUB2"), sub1};  // written out of name order
  write_acd(d);
  // Distinctive values in the albedo and solar arrays show whether a type-0 static load touched
  // them; the loop after the load expects them unchanged.
  for (std::int64_t i = 1; i <= gar_thermalnodeheatsourcesalbedo.size(); ++i) {
    gar_thermalnodeheatsourcesalbedo(i) = 1.0 + static_cast<double>(i);
    gar_thermalnodeheatsourcessolar(i) = -2.0;
  }
  ASSERT_EQ(open(), -1);
  acds_staticload();
  EXPECT_TRUE(new_frames().empty());
  const AcdsModelNode* root = acds_main_model();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->name, "SAMPLE");
  EXPECT_EQ(root->analysisCaseType, 0);
  EXPECT_EQ(root->modelNumber, 1);
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->children[0]->name, "SUB1");
  EXPECT_EQ(root->children[0]->modelNumber, 2);
  ASSERT_EQ(root->children[0]->children.size(), 1u);
  EXPECT_EQ(root->children[0]->children[0]->name, "INNER");
  EXPECT_EQ(root->children[0]->children[0]->modelNumber, 3);
  EXPECT_EQ(root->children[1]->name, "SUB2");
  EXPECT_EQ(root->children[1]->modelNumber, 4);
  for (std::int64_t i = 1; i <= gar_thermalnodeheatsourcesalbedo.size(); ++i) {
    EXPECT_EQ(gar_thermalnodeheatsourcesalbedo(i), 1.0 + static_cast<double>(i));
    EXPECT_EQ(gar_thermalnodeheatsourcessolar(i), -2.0);
  }
  // The dynamic update of a type-0 tree reads and writes nothing.
  EXPECT_EQ(update(123.0), -1);
  // acds_row_reads counts the time rows read from the file; zero shows the update never read the
  // file.
  EXPECT_EQ(acds_row_reads(), 0);
  acds_close();
  EXPECT_EQ(acds_main_model(), nullptr);
  EXPECT_FALSE(acds_file_is_open());
  // Closing with nothing open must be harmless.
  acds_close();  // a second close does nothing
}

// With the Submodels group omitted, the open still succeeds and the root simply has no children.
TEST_F(AcdsTree, AMissingSubmodelsGroupMeansNoChildren) {
  load_sample();
  acd::Description d;
  d.modelName = "SAMPLE";
  d.options.faults = {fault_omit("Submodels")};
  write_acd(d);
  ASSERT_EQ(open(), -1);
  ASSERT_NE(acds_main_model(), nullptr);
  EXPECT_TRUE(acds_main_model()->children.empty());
}

// The close hook is replaced to record that the close-down ran before the run ended. It still
// calls acds_close, so the file and tree are released.
TEST_F(AcdsTree, AMissingFileEndsTheRunWithItsMessageAfterTheCloseDown) {
  load_sample();
  bool closed = false;
  frame_seams().acd_close = [&closed] {
    closed = true;
    acds_close();
  };
  // The message that ends the run has severity 4, number 2 and comes from OpenFile, carrying the
  // system's "no such file" text.
  EXPECT_EQ(open(), 1);
  EXPECT_TRUE(closed);
  expect_message(
      "Cannot open ACD file@Initialising ACD Solution Manager@ACD file name: SAMPLE.acd@no such file or directory", 4,
      2, "(acds)OpenFile");
  EXPECT_FALSE(acds_file_is_open());
  EXPECT_EQ(acds_main_model(), nullptr);
  acds_close();
}

// Starts from sample(1), a type-1 description, with its arrays reset on the root and on its second
// submodel.
TEST_F(AcdsTree, StaticLoadsSetTheListedNodesOnlyAndLaterEntriesWin) {
  load_sample();
  acd::Description d = sample(1);
  d.modelName = "SAMPLE";
  d.root.arrays.reset();
  d.root.submodels[1].arrays.reset();
  acd::StaticLoads& s = d.root.staticLoads;
  // Node 1 is listed twice. Its second entry (7.5, 0.0, 4, 40) must replace the first (1.5, 0.25,
  // 0, 10) in all four load arrays.
  s.nodes = {1, 2, 3, 1};
  s.albedo = {1.5, 2.5, 3.5, 7.5};
  s.planet = {0.25, 0.5, 0.75, 0.0};
  s.remainder = {0, 0, 1, 4};
  s.solar = {10, 20, 30, 40};
  write_acd(d);
  // Every node starts at -1, so any node the static lists leave out is seen to stay -1: node 99,
  // SUB1's 10 and 11, and INNER's 20.
  const std::int64_t n = gar_thermalnodeheatsourcesalbedo.size();
  for (std::int64_t i = 1; i <= n; ++i) {
    gar_thermalnodeheatsourcesalbedo(i) = -1.0;
    gar_thermalnodeheatsourcesplanet(i) = -1.0;
    gar_thermalnodeheatsourcesother(i) = -1.0;
    gar_thermalnodeheatsourcessolar(i) = -1.0;
  }
  ASSERT_EQ(open(), -1);
  acds_staticload();
  struct Expected {
    std::int32_t submodel, number;
    double qa, qe, qr, qs;
  };
  // The entry of SUB2's node 5 (submodel 4) expects the values that sample(1) gives SUB2; only the
  // root's lists were replaced above.
  const std::vector<Expected> expected = {
      {1, 1, 7.5, 0.0, 4.0, 40.0}, {1, 2, 2.5, 0.5, 0.0, 20.0}, {1, 3, 3.5, 0.75, 1.0, 30.0},
      {1, 99, -1, -1, -1, -1},     {2, 10, -1, -1, -1, -1},     {2, 11, -1, -1, -1, -1},
      {3, 20, -1, -1, -1, -1},     {4, 5, 0.1, 0.2, 0.3, 0.4},
  };
  for (const Expected& e : expected) {
    const std::int32_t i = node_index(e.submodel, e.number);
    EXPECT_EQ(gar_thermalnodeheatsourcesalbedo(i), e.qa) << e.number;
    EXPECT_EQ(gar_thermalnodeheatsourcesplanet(i), e.qe) << e.number;
    EXPECT_EQ(gar_thermalnodeheatsourcesother(i), e.qr) << e.number;
    EXPECT_EQ(gar_thermalnodeheatsourcessolar(i), e.qs) << e.number;
  }
  EXPECT_TRUE(new_frames().empty());

  // The loads are part of the state the set-up dumps; a restore brings them back.
  const std::string state_file = (dir() / "SAMPLE.COM").string();
  // Dumps the common state to unit 2, clears the main model's albedo and restores it from the same
  // file. The restore brings back 7.5 for main node 1 and 0.1 for SUB2's node 5, showing the loads
  // are part of the dumped state.
  ASSERT_EQ(io::unit_open(2, state_file, io::Form::Unformatted, "UNKNOWN"), 0);
  std::int32_t status = -1;
  DMPCOM(2, status);
  ASSERT_EQ(status, 0);
  for (std::int64_t i = 1; i <= n; ++i) gar_thermalnodeheatsourcesalbedo(i) = 0.0;
  ASSERT_EQ(io::unit_rewind(2), 0);
  RSTCOM(2, status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(io::unit_close(2), 0);
  EXPECT_EQ(gar_thermalnodeheatsourcesalbedo(node_index(1, 1)), 7.5);
  EXPECT_EQ(gar_thermalnodeheatsourcesalbedo(node_index(4, 5)), 0.1);
}

TEST_F(AcdsTree, AChildNameThatNamesNoSubmodelStopsTheRun) {
  load_sample();
  acd::Description d;
  d.modelName = "SAMPLE";
  // SUB1 exists but NOSUCH does not. The lookup stops in GetModelReference and quotes the path.
  d.root.submodels = {child("SUB1"), child("NOSUCH")};
  write_acd(d);
  expect_stop("(acds)GetModelReference", "Submodel path names no submodel of the model",
              "/Submodels/NOSUCH: the path \"NOSUCH\" names no single submodel below model SAMPLE");
}

TEST_F(AcdsTree, ACaseTypeOutsideZeroToFourStopsTheRun) {
  load_sample();
  acd::Description d;
  d.modelName = "SAMPLE";
  // The writer would store a valid type; the Set fault overrides the attribute with 5, one past
  // the known range.
  d.options.faults = {fault_set("Mission@analysisCaseType", std::int64_t{5})};
  write_acd(d);
  expect_stop("(acds)SetMissionData", "Unknown analysis case type",
              "/Mission: attribute analysisCaseType is 5, 0 to 4 are known");
}

TEST_F(AcdsTree, ConductorPairsMustNameAGrOfTheHoldingModel) {
  load_sample();
  // Main node 2 and SUB1 node 11 have no GR between them.
  {
    // Record index 1 is the second node pair, reported as "record 2". Setting its J node to 11
    // pairs main node 2 with SUB1 node 11, but the only GR from main node 2 runs to SUB1 node 10.
    acd::Description d = sample(2);
    d.root.arrays.reset();
    d.root.submodels[1].arrays.reset();
    d.options.faults = {
        fault_set("ModelData/TimeDependent/RadiativeConductors/NodePairs#nodeNumberJ[1]", std::int64_t{11})};
    write_acd(d);
    expect_stop("(acds)CreateRadiativeConductorMaps", "No radiative conductor of the model between the nodes",
                "/ModelData/TimeDependent/RadiativeConductors/NodePairs record 2: node 2 of SAMPLE and node 11 of "
                "SUB1 are joined by no GR conductor that model SAMPLE defines");
  }
  // SUB1's node 10 lists INNER's node 20 only through the GR that INNER defines
  // (paths lead to descendants only, so INNER cannot name SUB1's node).
  {
    acd::Description d;
    d.modelName = "SAMPLE";
    // SUB1 is made type 2 with one time and a period so that it holds its own GR table. Its single
    // pair, SUB1 node 10 to INNER node 20, matches only the GR that INNER defines.
    acd::Model sub1 = child("SUB1", 2);
    sub1.times = {0.0};
    sub1.period = 10.0;
    sub1.radiative.pairs = {{"", 10, "INNER", 20}};
    sub1.radiative.values = {{0.5}};
    sub1.submodels.push_back(child("INNER"));
    d.root.submodels = {sub1};
    write_acd(d);
    expect_stop("(acds)CreateRadiativeConductorMaps", "No radiative conductor of the model between the nodes",
                "/Submodels/SUB1/ModelData/TimeDependent/RadiativeConductors/NodePairs record 1: node 10 of SUB1 and "
                "node 20 of INNER are joined by no GR conductor that model SUB1 defines");
  }
}

// Every broken file is refused at open with one fatal message naming the
// file, the object and what is wrong; nothing stays open.
TEST_F(AcdsTree, BrokenFilesAreRefusedWithTheirMessage) {
  load_sample();
  struct Case {
    std::int32_t case_type;
    std::vector<acd::Fault> faults;
    std::string expected;  // message text after the file name, or a full text starting with "Node"
  };
  const std::string td = "/ModelData/TimeDependent/";
  // Each case names the case type of the sample to build, the faults to apply and the expected
  // detail. Required counts derive from the attributes. A numberOfTimes of 5 against 3 stored
  // times is refused. numberOfWavebands n needs n + 1 waveband entries: 3 needs 4, and 2147483646
  // needs 2147483647. The huge counts check that the stored size is compared before anything is
  // allocated from the count.
  const std::vector<Case> cases = {
      {2, {fault_omit("Mission")}, "/Mission: is missing"},
      {2, {fault_omit("Mission@analysisCaseType")}, "/Mission: attribute analysisCaseType is missing"},
      {2,
       {fault_retype("Mission@analysisCaseType", acd::ElementType::Real)},
       "/Mission: attribute analysisCaseType is not an integer"},
      {2,
       {fault_set("Mission@numberOfTimes", std::int64_t{0})},
       "/Mission: attribute numberOfTimes is 0, at least one time is needed"},
      {2, {fault_set("Mission@numberOfTimes", std::int64_t{-3})}, "/Mission: attribute numberOfTimes is -3"},
      {2, {fault_set("Mission@numberOfTimes", std::int64_t{5})}, "/Mission/Times: holds 3 entries, 5 are needed"},
      {2, {fault_reshape("Mission/Times", {3, 1})}, "/Mission/Times: has 2 dimensions, 1 are needed"},
      {2, {fault_retype("Mission/Times", acd::ElementType::Text)}, "/Mission/Times: does not hold reals"},
      {2,
       {fault_set("Mission/Times[1]", std::numeric_limits<double>::infinity())},
       "/Mission/Times: entry 2 is not a finite number"},
      {2, {fault_set("Mission/Times[2]", 20.0)}, "/Mission/Times: entry 3 (20) is not after the entry before it (50)"},
      {2, {fault_set("Mission/Times[2]", 50.0)}, "/Mission/Times: entry 3 (50) is not after the entry before it (50)"},
      {2,
       {fault_set("Mission/Times[0]", 0.0), fault_set("Mission/Times[1]", 0.0), fault_set("Mission/Times[2]", 0.0)},
       "/Mission/Times: entry 2 (0) is not after the entry before it (0)"},
      {2, {fault_set("Mission@period", 0.0)}, "/Mission: attribute period is 0, it must be greater than 0"},
      {2, {fault_set("Mission@period", -5.0)}, "/Mission: attribute period is -5, it must be greater than 0"},
      {2, {fault_omit("Mission@period")}, "/Mission: attribute period is missing"},
      {3,
       {fault_set("Mission@numberOfArcs", std::int64_t{0})},
       "/Mission: attribute numberOfArcs is 0, at least one arc is needed"},
      {3,
       {fault_set("Mission@numberOfArcs", std::int64_t{3})},
       "/Mission/OrbitalArcTimes: holds 2 records, 3 are needed"},
      {3,
       {fault_set("Mission/OrbitalArcTimes#endFirst[1]", 300.0)},
       "/Mission/OrbitalArcTimes: arc 2: its first orbit (300 to 300) has no length"},
      {3, {fault_omit("Mission/OrbitalArcTimes#endAll")}, "/Mission/OrbitalArcTimes: has no member endAll"},
      {4,
       {fault_set("Mission@numberOfWavebands", std::int64_t{3})},
       "/Mission/Wavebands: holds 3 entries, 4 are needed"},
      {4, {fault_set("Mission@numberOfWavebands", std::int64_t{-1})}, "/Mission: attribute numberOfWavebands is -1"},
      {2,
       {fault_set("ModelData/NodeList@count", std::int64_t{10})},
       "/ModelData/NodeList: holds 3 entries, 10 are needed"},
      {2, {fault_set("ModelData/NodeList@count", std::int64_t{-1})}, "/ModelData/NodeList: attribute count is -1"},
      // Counts far beyond the data are refused before anything is sized by them.
      {2,
       {fault_set("ModelData/NodeList@count", std::int64_t{2147483647})},
       "/ModelData/NodeList: holds 3 entries, 2147483647 are needed"},
      {2,
       {fault_set("ModelData/TimeDependent/SolarFluxes@count", std::int64_t{2000000000})},
       td + "SolarFluxes/Nodes: holds 1 entries, 2000000000 are needed"},
      {2,
       {fault_set("ModelData/TimeDependent/RadiativeConductors@count", std::int64_t{2000000000})},
       td + "RadiativeConductors/NodePairs: holds 2 records, 2000000000 are needed"},
      {4,
       {fault_set("Mission@numberOfWavebands", std::int64_t{2147483646})},
       "/Mission/Wavebands: holds 3 entries, 2147483647 are needed"},
      {2,
       {fault_retype("ModelData/NodeList@count", acd::ElementType::Real)},
       "/ModelData/NodeList: attribute count is not an integer"},
      {2,
       {fault_reshape("ModelData/NodeList@count", {2})},
       "/ModelData/NodeList: attribute count does not hold exactly one value"},
      {2, {fault_omit("ModelData/Static/SolarFluxes")}, "/ModelData/Static/SolarFluxes: is missing"},
      {2,
       {fault_reshape("ModelData/Static/PlanetFluxes", {2})},
       "/ModelData/Static/PlanetFluxes: holds 2 entries, 3 are needed"},
      {2,
       {fault_set("ModelData/TimeDependent/SolarFluxes@count", std::int64_t{-1})},
       td + "SolarFluxes: attribute count is -1"},
      {2,
       {fault_set("ModelData/TimeDependent/AlbedoFluxes@count", std::int64_t{3})},
       td + "AlbedoFluxes/Nodes: holds 2 entries, 3 are needed"},
      {2,
       {fault_reshape("ModelData/TimeDependent/AlbedoFluxes/Values", {6})},
       td + "AlbedoFluxes/Values: has 1 dimensions, 2 are needed"},
      {2,
       {fault_reshape("ModelData/TimeDependent/AlbedoFluxes/Values", {2, 2})},
       td + "AlbedoFluxes/Values: holds 2 time rows, 3 are needed"},
      {2,
       {fault_reshape("ModelData/TimeDependent/SolarFluxes/Values", {3, 0})},
       td + "SolarFluxes/Values: holds 0 entries per row, 1 are needed"},
      {2, {fault_omit("ModelData/TimeDependent/RemainderFluxes/Values")}, td + "RemainderFluxes/Values: is missing"},
      {2,
       {fault_retype("ModelData/TimeDependent/RemainderFluxes/Values", acd::ElementType::Integer)},
       td + "RemainderFluxes/Values: does not hold reals"},
      {2,
       {fault_omit("ModelData/TimeDependent/RadiativeConductors/NodePairs#nodeNumberI")},
       td + "RadiativeConductors/NodePairs: has no member nodeNumberI"},
      {2,
       {fault_retype("ModelData/TimeDependent/RadiativeConductors/NodePairs#nodeNumberI", acd::ElementType::Real)},
       td + "RadiativeConductors/NodePairs: member nodeNumberI is not an integer"},
      {2,
       {fault_set("ModelData/TimeDependent/RadiativeConductors@count", std::int64_t{3})},
       td + "RadiativeConductors/NodePairs: holds 2 records, 3 are needed"},
      {4,
       {fault_reshape("ModelData/TimeDependent/RadiativeConductors/Values", {3, 4})},
       td + "RadiativeConductors/Values: has 2 dimensions, 3 are needed"},
      {4,
       {fault_reshape("ModelData/TimeDependent/RadiativeConductors/Values", {3, 2, 1})},
       td + "RadiativeConductors/Values: holds 1 band values per conductor, 2 are needed"},
      {2,
       {fault_omit("SUB2|ModelData/NodeList@count")},
       "/Submodels/SUB2/ModelData/NodeList: attribute count is missing"},
      {2, {fault_omit("SUB1|Mission")}, "/Submodels/SUB1/Mission: is missing"},
  };
  // Every case is rebuilt from a fresh sample and opened on its own. It must end the run with
  // status 1 and a SetupModelTree message of severity 4, number 3, and leave neither a tree nor an
  // open file behind.
  for (const Case& c : cases) {
    acd::Description d = sample(c.case_type);
    d.root.arrays.reset();
    d.root.submodels[1].arrays.reset();
    d.options.faults = c.faults;
    write_acd(d);
    EXPECT_EQ(open(), 1) << c.expected;
    expect_message(refusal(c.expected), 4, 3, "(acds)SetupModelTree");
    EXPECT_EQ(acds_main_model(), nullptr);
    EXPECT_FALSE(acds_file_is_open());
  }
}

TEST_F(AcdsTree, OverLongMemberNamesAreRefused) {
  load_sample();
  acd::Description d;
  d.modelName = "SAMPLE";
  // The name has 25 characters. allowLongNames lets the writer store it, so that the manager's own
  // 24-character limit is what refuses it.
  d.root.submodels = {child("ABCDEFGHIJKLMNOPQRSTUVWXY")};
  d.options.allowLongNames = true;
  write_acd(d);
  EXPECT_EQ(open(), 1);
  expect_message(refusal("/Submodels/ABCDEFGHIJKLMNOPQRSTUVWXY: the submodel name is longer than 24 characters"), 4, 3,
                 "(acds)SetupModelTree");
}

TEST_F(AcdsTree, NodeNumbersThatAreNotThermalNodesOfTheModelAreRefused) {
  load_sample();
  struct Case {
    std::string ref;
    std::int64_t value;
    std::string expected;
  };
  const std::string td = "/ModelData/TimeDependent/";
  // Each case overwrites one node number with a value that belongs to no listed thermal node of
  // the model that must hold it. In the last case the J node of pair 2 belongs to SUB1, so main
  // node 3 is refused as a node of SUB1.
  const std::vector<Case> cases = {
      {"ModelData/NodeList[0]", 4711, "/ModelData/NodeList: entry 1: node 4711 is not a thermal node of model SAMPLE"},
      // Node 10 is a node of SUB1, not of the main model.
      {"ModelData/TimeDependent/SolarFluxes/Nodes[0]", 10,
       td + "SolarFluxes/Nodes: entry 1: node 10 is not a thermal node of model SAMPLE"},
      {"SUB2|ModelData/NodeList[0]", 1,
       "/Submodels/SUB2/ModelData/NodeList: entry 1: node 1 is not a thermal node of model SUB2"},
      {"ModelData/TimeDependent/RadiativeConductors/NodePairs#nodeNumberJ[1]", 3,
       td + "RadiativeConductors/NodePairs (nodeNumberJ): entry 2: node 3 is not a thermal node of model SUB1"},
  };
  for (const Case& c : cases) {
    acd::Description d = sample(2);
    d.root.arrays.reset();
    d.root.submodels[1].arrays.reset();
    d.options.faults = {fault_set(c.ref, c.value)};
    write_acd(d);
    EXPECT_EQ(open(), 1) << c.ref;
    // These are refused by createnodemap with severity 4, number 4 rather than by the tree set-up,
    // and the detail names the entry counted from one.
    expect_message("Node number not in model@Initialising ACD Solution Manager@ACD file name: SAMPLE.acd@" + c.expected,
                   4, 4, "(acds)createnodemap");
    EXPECT_EQ(acds_main_model(), nullptr);
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Uses the bare fixture, since the sample model is extended with a fluid node before loading.
TEST_F(AcdsFixture, AFluidNodeIsRefusedWhereAThermalNodeIsNeeded) {
  mdb::ModelDescription m = acds_sample_model();
  mdb::FluidNode f;
  f.number = 50;
  f.label = "LOOP 50";
  f.FT = "WATER";
  f.T = 20.0;
  f.P = 1.0e5;
  f.FL = 0.2;
  f.FLA = 7.85e-5;
  // children[1] is SUB2, in the order acds_sample_model builds the children; fluid node 50 joins
  // its thermal node 5.
  m.main.children[1].fluid_nodes.push_back(f);
  ASSERT_EQ(load_model(m), 0);
  (void)new_frames();
  acd::Description d;
  d.modelName = "SAMPLE";
  acd::Model sub2;
  sub2.name = "SUB2";
  sub2.caseType = 1;
  // Node 5 is a thermal node and node 50 a fluid node. The second entry of the static list is the
  // one refused, with a detail that says it is a fluid node rather than that it is missing.
  sub2.staticLoads.nodes = {5, 50};
  sub2.staticLoads.albedo = {0.0, 0.0};
  sub2.staticLoads.planet = {0.0, 0.0};
  sub2.staticLoads.remainder = {0.0, 0.0};
  sub2.staticLoads.solar = {1.0, 2.0};
  d.root.submodels = {sub2};
  write_acd(d);
  EXPECT_EQ(open(), 1);
  expect_message(
      "Node number not in model@Initialising ACD Solution Manager@ACD file name: SAMPLE.acd@"
      "/Submodels/SUB2/ModelData/NodeList: entry 2: node 50 is a fluid node of model SUB2",
      4, 4, "(acds)createnodemap");
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
