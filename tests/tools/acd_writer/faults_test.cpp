// Deliberately broken files: each fault changes its target as asked and
// leaves the rest of the file as the description says.
#include <gtest/gtest.h>

#include <functional>

#include "tests/tools/acd_writer/acd_test_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {

using namespace ::tna::acd;  // NOLINT(google-build-using-namespace)
namespace {

using testing::File;
using testing::ScratchDir;
using Dims = std::vector<hsize_t>;

// Builds an Omit fault whose target is parsed from the text reference, and leaves the other Fault
// fields at their defaults. A malformed reference makes parse_object_ref throw DescriptionError
// while the case table is still being built, before any file is written.
Fault omit(const std::string& ref) {
  Fault f;
  f.kind = Fault::Kind::Omit;
  f.target = parse_object_ref(ref);
  return f;
}

// Builds a Retype fault that gives the target the named element type. The checks below expect the
// old value to be carried over where it can be, as a count of 3 read back as 3.0.
Fault retype(const std::string& ref, ElementType type) {
  Fault f;
  f.kind = Fault::Kind::Retype;
  f.target = parse_object_ref(ref);
  f.type = type;
  return f;
}

// Builds a Reshape fault with new extents. An empty dims vector asks for a scalar, and extents
// longer than the data pad with zeros, as the cases below expect.
Fault reshape(const std::string& ref, std::vector<std::uint64_t> dims) {
  Fault f;
  f.kind = Fault::Kind::Reshape;
  f.target = parse_object_ref(ref);
  f.dims = std::move(dims);
  return f;
}

// Builds a Set fault whose Value holds a std::int64_t, a double or a std::string. An index in the
// reference, such as "[1]", limits the change to one element; a compound member named without an
// index is set in every row.
Fault set(const std::string& ref, Value v) {
  Fault f;
  f.kind = Fault::Kind::Set;
  f.target = parse_object_ref(ref);
  f.value = std::move(v);
  return f;
}

// Paths shared by several checks below: the compound dataset of radiative node pairs and the array
// information table.
const std::string kPairs = "/ModelData/TimeDependent/RadiativeConductors/NodePairs";
const std::string kInfo = "/ModelData/Arrays/ArrayInformation";

// One row of the table. what labels failures, case_type chooses which testing::sample description
// gets the fault, and check inspects the written file.
struct FaultCase {
  const char* what;
  int case_type;
  Fault fault;
  std::function<void(const File&)> check;
};

// Each case writes its own sample with exactly one fault. It then asserts the change to the target
// and, in most cases, that a neighbouring object kept its value.
TEST(AcdFaults, EachFaultBreaksItsTarget) {
  const FaultCase cases[] = {
      // Missing objects and attributes.
      {"missing dataset", 3, omit("Mission/Times"),
       [](const File& f) {
         EXPECT_FALSE(f.exists("/Mission/Times"));
         EXPECT_TRUE(f.exists("/Mission/OrbitalArcTimes"));
       }},
      {"missing attribute", 3, omit("Mission@numberOfTimes"),
       [](const File& f) {
         EXPECT_FALSE(f.has_attribute("/Mission", "numberOfTimes"));
         EXPECT_EQ(f.attr_int("/Mission", "numberOfArcs"), 2);
       }},
      {"missing count", 2, omit("ModelData/TimeDependent/SolarFluxes@count"),
       [](const File& f) {
         EXPECT_FALSE(f.has_attribute("/ModelData/TimeDependent/SolarFluxes", "count"));
         EXPECT_TRUE(f.exists("/ModelData/TimeDependent/SolarFluxes/Values"));
       }},
      {"missing compound member", 2, omit("ModelData/TimeDependent/RadiativeConductors/NodePairs#nodeNumberJ"),
       [](const File& f) {
         // After the omission the compound keeps its other three members in their order, and the
         // I-side node numbers still read 1 and 2.
         EXPECT_EQ(f.dataset_type(kPairs).members,
                   (std::vector<std::string>{"relativeSubmodelPathI", "relativeSubmodelPathJ", "nodeNumberI"}));
         EXPECT_EQ(f.int_field(kPairs, "nodeNumberI"), (std::vector<std::int32_t>{1, 2}));
       }},
      {"missing submodel group", 0, omit("SUB1|"),
       [](const File& f) {
         // "SUB1|" has an empty object, so it names the whole submodel group: only SUB1 goes, and
         // its sibling SUB2 stays.
         EXPECT_FALSE(f.exists("/Submodels/SUB1"));
         EXPECT_TRUE(f.exists("/Submodels/SUB2/Mission"));
       }},
      {"missing nested Submodels group", 0, omit("SUB1:INNER|Submodels"),
       [](const File& f) {
         // Omitting the Submodels group inside the nested submodel INNER keeps INNER's own Mission
         // group.
         EXPECT_TRUE(f.exists("/Submodels/SUB1/Submodels/INNER/Mission"));
         EXPECT_FALSE(f.exists("/Submodels/SUB1/Submodels/INNER/Submodels"));
       }},
      // Wrong types and ranks.
      {"real count", 1, retype("ModelData/NodeList@count", ElementType::Real),
       [](const File& f) {
         EXPECT_EQ(f.attribute_type("/ModelData/NodeList", "count").cls, H5T_FLOAT);
         EXPECT_EQ(f.attr_real("/ModelData/NodeList", "count"), 3.0);
       }},
      {"integer period", 2, retype("Mission@period", ElementType::Integer),
       [](const File& f) { EXPECT_EQ(f.attribute_type("/Mission", "period").cls, H5T_INTEGER); }},
      {"text node list", 1, retype("ModelData/NodeList", ElementType::Text),
       [](const File& f) {
         const auto t = f.dataset_type("/ModelData/NodeList");
         EXPECT_EQ(t.cls, H5T_STRING);
         // A Text retype of the node list gives strings of size 1.
         EXPECT_EQ(t.size, 1u);
       }},
      {"real node numbers in a compound", 4,
       retype("ModelData/TimeDependent/RadiativeConductors/NodePairs#nodeNumberI", ElementType::Real),
       [](const File& f) {
         EXPECT_EQ(f.member_type(kPairs, "nodeNumberI").cls, H5T_FLOAT);
         EXPECT_EQ(f.member_type(kPairs, "nodeNumberJ").cls, H5T_INTEGER);
       }},
      {"two-dimensional time axis", 2, reshape("Mission/Times", {3, 1}),
       [](const File& f) {
         // Reshaping to {3, 1} keeps the three time values 0, 50 and 100, now in a single column.
         EXPECT_EQ(f.dataset_dims("/Mission/Times"), (Dims{3, 1}));
         EXPECT_EQ(f.reals("/Mission/Times"), (std::vector<double>{0, 50, 100}));
       }},
      {"one-dimensional band values", 4, reshape("ModelData/TimeDependent/RadiativeConductors/Values", {12}),
       [](const File& f) {
         EXPECT_EQ(f.dataset_dims("/ModelData/TimeDependent/RadiativeConductors/Values"), Dims{12});
       }},
      {"count attribute of two elements", 1, reshape("ModelData/NodeList@count", {2}),
       [](const File& f) { EXPECT_EQ(f.attribute_dims("/ModelData/NodeList", "count"), Dims{2}); }},
      {"scalar time axis", 2, reshape("Mission/Times", {}),
       [](const File& f) {
         EXPECT_EQ(f.dataset_dims("/Mission/Times"), Dims{});
         // A scalar keeps only the first of the three values, 0.
         EXPECT_EQ(f.reals("/Mission/Times"), (std::vector<double>{0}));
       }},
      {"dataset longer than its count (padded with zeros)", 2, reshape("Mission/Times", {5}),
       [](const File& f) {
         // Extents of {5} exceed the three values, so the two extra rows read 0 while
         // numberOfTimes stays 3.
         EXPECT_EQ(f.reals("/Mission/Times"), (std::vector<double>{0, 50, 100, 0, 0}));
         EXPECT_EQ(f.attr_int("/Mission", "numberOfTimes"), 3);
       }},
      // Counts larger than the data, negative counts.
      {"count larger than the data", 1, set("ModelData/NodeList@count", std::int64_t{10}),
       [](const File& f) {
         EXPECT_EQ(f.attr_int("/ModelData/NodeList", "count"), 10);
         // Set writes only the attribute: count reads 10 while the node list still holds 3
         // elements.
         EXPECT_EQ(f.dataset_dims("/ModelData/NodeList"), Dims{3});
       }},
      {"more times than rows", 2, set("Mission@numberOfTimes", std::int64_t{4}),
       [](const File& f) {
         EXPECT_EQ(f.attr_int("/Mission", "numberOfTimes"), 4);
         // The albedo flux values keep their 3 rows and 2 columns although numberOfTimes now says
         // 4.
         EXPECT_EQ(f.dataset_dims("/ModelData/TimeDependent/AlbedoFluxes/Values"), (Dims{3, 2}));
       }},
      {"negative count", 2, set("ModelData/TimeDependent/AlbedoFluxes@count", std::int64_t{-1}),
       [](const File& f) { EXPECT_EQ(f.attr_int("/ModelData/TimeDependent/AlbedoFluxes", "count"), -1); }},
      {"negative number of arrays", 0, set("ModelData/Arrays@numberOfArrays", std::int64_t{-3}),
       [](const File& f) { EXPECT_EQ(f.attr_int("/ModelData/Arrays", "numberOfArrays"), -3); }},
      {"more array values than data", 0, set("ModelData/Arrays@numberOfArrayValues", std::int64_t{1000}),
       [](const File& f) {
         EXPECT_EQ(f.attr_int("/ModelData/Arrays", "numberOfArrayValues"), 1000);
         EXPECT_EQ(f.dataset_dims("/ModelData/Arrays/ArrayData"), Dims{24});
       }},
      {"array size larger than the data", 0, set("ModelData/Arrays/ArrayInformation#size[1]", std::int64_t{500}),
       [](const File& f) {
         // The index [1] picks the second row of the member, so the first row keeps its size of 5.
         EXPECT_EQ(f.int_field(kInfo, "size"), (std::vector<std::int32_t>{5, 500}));
       }},
      {"table of one variable", 0, set("ModelData/Arrays/ArrayInformation#numberOfDimensions[1]", std::int64_t{1}),
       [](const File& f) {
         EXPECT_EQ(f.int_field(kInfo, "numberOfDimensions"), (std::vector<std::int32_t>{1, 1}));
       }},
      {"case type out of range", 0, set("SUB2|Mission@analysisCaseType", std::int64_t{5}),
       [](const File& f) {
         EXPECT_EQ(f.attr_int("/Submodels/SUB2/Mission", "analysisCaseType"), 5);
         // The "SUB2|" prefix confines the change to that submodel's Mission group, and the main
         // model keeps case type 0.
         EXPECT_EQ(f.attr_int("/Mission", "analysisCaseType"), 0);
       }},
      {"negative period", 2, set("Mission@period", -5.0),
       [](const File& f) { EXPECT_EQ(f.attr_real("/Mission", "period"), -5.0); }},
      // Unknown node numbers.
      {"unknown node in the node list", 1, set("ModelData/NodeList[1]", std::int64_t{4711}),
       [](const File& f) {
         // Only element 1 of the node list changes; elements 0 and 2 keep 1 and 3.
         EXPECT_EQ(f.ints("/ModelData/NodeList"), (std::vector<std::int32_t>{1, 4711, 3}));
       }},
      {"unknown node of a pair", 3,
       set("ModelData/TimeDependent/RadiativeConductors/NodePairs#nodeNumberJ[0]", std::int64_t{-7}),
       [](const File& f) {
         EXPECT_EQ(f.int_field(kPairs, "nodeNumberJ"), (std::vector<std::int32_t>{-7, 10}));
       }},
      // Over-long names.
      {"over-long array name", 0, set("ModelData/Arrays/ArrayInformation#arrayName[0]", std::string(30, 'X')),
       [](const File& f) {
         // A 30-character value widens the string member to 30 bytes for every row. The untouched
         // row 1 therefore reads back as TAB34 padded with blanks to 30.
         EXPECT_EQ(f.member_type(kInfo, "arrayName").size, 30u);
         EXPECT_EQ(f.text_field(kInfo, "arrayName", 30)[1], testing::blank_padded("TAB34", 30));
       }},
      {"path naming an unknown submodel", 2,
       set("ModelData/TimeDependent/RadiativeConductors/NodePairs#relativeSubmodelPathJ", std::string("NOWHERE")),
       [](const File& f) {
         // With no index given, the member is set in both rows.
         EXPECT_EQ(f.text_field(kPairs, "relativeSubmodelPathJ", 7), (std::vector<std::string>{"NOWHERE", "NOWHERE"}));
       }},
  };
  // SCOPED_TRACE tags any failure with the case's label. Each case gets a new ScratchDir, so no
  // case sees another case's file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Description d = testing::sample(c.case_type);
    // The fault list is replaced rather than appended to, so only this case's fault applies.
    d.options.faults = {c.fault};
    const ScratchDir dir;
    const File f(testing::write(d, dir));
    c.check(f);
  }
}

// Faults apply one after another to the same attribute. Set writes 7, retype then turns the
// integer 7 into the real 7.0, and reshape gives it one element; the checks see all three effects.
TEST(AcdFaults, FaultsApplyInOrder) {
  Description d = testing::sample(2);
  d.options.faults = {set("Mission@numberOfTimes", std::int64_t{7}), retype("Mission@numberOfTimes", ElementType::Real),
                      reshape("Mission@numberOfTimes", {1})};
  const ScratchDir dir;
  const File f(testing::write(d, dir));
  EXPECT_EQ(f.attribute_type("/Mission", "numberOfTimes").cls, H5T_FLOAT);
  EXPECT_EQ(f.attribute_dims("/Mission", "numberOfTimes"), Dims{1});
  EXPECT_EQ(f.attr_real("/Mission", "numberOfTimes"), 7.0);
}

// validate reports faults that do not fit the sample. Each must come back as a single message that
// names its place, "faults[0]", and gives the reason.
TEST(AcdFaults, RefusesFaultsThatDoNotFit) {
  struct Case {
    Fault fault;
    const char* message;
  };
  const Case cases[] = {
      {omit("NOPE|Mission"), "the file has no submodel \"NOPE\""},
      {omit("Mission/Nothing"), "the model group has no object \"Mission/Nothing\""},
      {omit("Mission@nothing"), "the object has no attribute \"nothing\""},
      {omit("ModelData/TimeDependent/RadiativeConductors/NodePairs#nothing"),
       "the compound dataset has no member \"nothing\""},
      {omit("ModelData/NodeList[0]"), "an index goes only with set"},
      {omit(""), "cannot be left out"},
      {reshape("Mission", {2}), "a group holds no data of its own"},
      {set("ModelData/NodeList[3]", std::int64_t{1}), "index 3 is outside the 3 elements"},
      {set("ModelData/NodeList", 1.5), "an integer value is needed"},
      {set("ModelData/NodeList@count", std::int64_t{1} << 40), "does not fit a 32-bit integer"},
      {set("ModelData/Static/SolarFluxes", std::string("x")), "a number is needed"},
      {set("ModelData/TimeDependent/RadiativeConductors/NodePairs", std::int64_t{1}),
       "name a member of the compound dataset with #FIELD"},
      {set("ModelData/NodeList#count", std::int64_t{1}), "the dataset is not compound"},
      {retype("ModelData/TimeDependent/RadiativeConductors/NodePairs#relativeSubmodelPathJ", ElementType::Integer),
       "is not a number"},
  };
  for (const auto& c : cases) {
    // to_string turns the target back into text for the trace.
    SCOPED_TRACE(to_string(c.fault.target));
    Description d = testing::sample(2);
    d.options.faults = {c.fault};
    const auto errors = validate(d);
    // ASSERT_EQ returns from the whole test, so a case with a different number of errors stops the
    // later cases from running.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("faults[0]"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
  }
}

// The text form reads MODEL|OBJECT@ATTRIBUTE#FIELD[INDEX], with each part optional. Leading and
// trailing slashes of the object path are dropped, and "SUB2|" names a submodel with an empty
// object.
TEST(AcdFaults, ObjectReferencesInTextForm) {
  struct Case {
    const char* text;
    ObjectRef ref;
  };
  // Each expected ref lists model, object, attribute, field and index in that order, matching the
  // comparisons below.
  const Case cases[] = {
      {"Mission/Times", {"", "Mission/Times", "", "", std::nullopt}},
      {"/Mission/", {"", "Mission", "", "", std::nullopt}},
      {"SUB1:INNER|Mission@analysisCaseType", {"SUB1:INNER", "Mission", "analysisCaseType", "", std::nullopt}},
      {"ModelData/Arrays/ArrayInformation#size[12]", {"", "ModelData/Arrays/ArrayInformation", "", "size", 12}},
      {"ModelData/NodeList[0]", {"", "ModelData/NodeList", "", "", 0}},
      {"SUB2|", {"SUB2", "", "", "", std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ObjectRef r = parse_object_ref(c.text);
    EXPECT_EQ(r.model, c.ref.model);
    EXPECT_EQ(r.object, c.ref.object);
    EXPECT_EQ(r.attribute, c.ref.attribute);
    EXPECT_EQ(r.field, c.ref.field);
    EXPECT_EQ(r.index, c.ref.index);
  }
  // Each of these either leaves a part empty ("|Mission", "Mission@", "NodePairs#") or has a bad
  // index: one that is not a non-negative number, or one missing its opening bracket. Each must
  // throw DescriptionError.
  for (const char* bad : {"|Mission", "Mission@", "NodePairs#", "NodeList[x]", "NodeList[-1]", "NodeList]"}) {
    EXPECT_THROW(parse_object_ref(bad), DescriptionError) << bad;
  }
  // parse_value reads whole numbers as std::int64_t and other numbers as double, so "2.5e3" gives
  // 2500.0. Anything else stays text, including a quoted number and "inf".
  EXPECT_EQ(parse_value("12"), Value{std::int64_t{12}});
  EXPECT_EQ(parse_value("-3"), Value{std::int64_t{-3}});
  EXPECT_EQ(parse_value("2.5e3"), Value{2500.0});
  EXPECT_EQ(parse_value("SUB1"), Value{std::string("SUB1")});
  EXPECT_EQ(parse_value("\"42\""), Value{std::string("42")});
  EXPECT_EQ(parse_value("inf"), Value{std::string("inf")});
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
