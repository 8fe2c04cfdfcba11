// Files written from descriptions, read back with the HDF5 C library: the
// groups, datasets and attributes each case type needs, their element
// types, padding and extents, and the order of their values.
#include <gtest/gtest.h>

#include "tests/tools/acd_writer/acd_test_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {

using namespace ::tna::acd;  // NOLINT(google-build-using-namespace)
namespace {

using testing::File;
using testing::ScratchDir;
using testing::TypeInfo;

// Checks a type against a 4-byte, little-endian, two's-complement integer; `what` goes into each
// failure message so a failure names the attribute, dataset or member it came from.
void expect_int32(const TypeInfo& t, const std::string& what) {
  EXPECT_EQ(t.cls, H5T_INTEGER) << what;
  EXPECT_EQ(t.size, 4u) << what;
  EXPECT_EQ(t.order, H5T_ORDER_LE) << what;
  EXPECT_EQ(t.sign, H5T_SGN_2) << what;
}

// Checks for an 8-byte little-endian float; unlike expect_int32 it has no sign to check.
void expect_real64(const TypeInfo& t, const std::string& what) {
  EXPECT_EQ(t.cls, H5T_FLOAT) << what;
  EXPECT_EQ(t.size, 8u) << what;
  EXPECT_EQ(t.order, H5T_ORDER_LE) << what;
}

// Checks for a fixed-length ASCII string of the caller's size, padded with blanks rather than
// NULs; callers pass kPathLength or kArrayNameLength.
void expect_text(const TypeInfo& t, std::size_t size, const std::string& what) {
  EXPECT_EQ(t.cls, H5T_STRING) << what;
  EXPECT_EQ(t.size, size) << what;
  EXPECT_EQ(t.pad, H5T_STR_SPACEPAD) << what;
  EXPECT_EQ(t.cset, H5T_CSET_ASCII) << what;
}

using Dims = std::vector<hsize_t>;

// For each case type the sample file must hold /Mission and /Submodels and a scalar
// analysisCaseType equal to the type, and exactly the optional attributes and datasets that type
// lists: presence and absence are both checked.
TEST(AcdLayout, MissionCarriesWhatTheCaseTypeNeeds) {
  // Each list names only what this case type must have; any name from the full lists below that is
  // not given here must be absent.
  struct Case {
    int type;
    std::vector<std::string> attributes;  // besides analysisCaseType
    std::vector<std::string> datasets;
  };
  const Case cases[] = {
      {0, {}, {}},
      {1, {}, {}},
      {2, {"numberOfTimes", "period"}, {"Times"}},
      {3, {"numberOfTimes", "numberOfArcs"}, {"Times", "OrbitalArcTimes"}},
      {4, {"numberOfTimes", "numberOfWavebands"}, {"Times", "Wavebands"}},
  };
  // Every optional name, each tested in every case, so an attribute or dataset written for the
  // wrong case type fails as surely as a missing one.
  const std::vector<std::string> all_attributes = {"numberOfTimes", "period", "numberOfArcs", "numberOfWavebands"};
  const std::vector<std::string> all_datasets = {"Times", "OrbitalArcTimes", "Wavebands"};
  for (const auto& c : cases) {
    SCOPED_TRACE("case type " + std::to_string(c.type));
    // A fresh scratch directory for each case, so no case reads a file left by another.
    const ScratchDir dir;
    const File f(testing::write(testing::sample(c.type), dir));
    ASSERT_TRUE(f.is_group("/Mission"));
    ASSERT_TRUE(f.is_group("/Submodels"));
    expect_int32(f.attribute_type("/Mission", "analysisCaseType"), "analysisCaseType");
    // An empty extent list means a scalar dataspace: the attribute must not be a one-element
    // array.
    EXPECT_EQ(f.attribute_dims("/Mission", "analysisCaseType"), Dims{});
    EXPECT_EQ(f.attr_int("/Mission", "analysisCaseType"), c.type);
    for (const auto& a : all_attributes) {
      const bool wanted = std::find(c.attributes.begin(), c.attributes.end(), a) != c.attributes.end();
      EXPECT_EQ(f.has_attribute("/Mission", a), wanted) << a;
    }
    for (const auto& d : all_datasets) {
      const bool wanted = std::find(c.datasets.begin(), c.datasets.end(), d) != c.datasets.end();
      EXPECT_EQ(f.exists("/Mission/" + d), wanted) << d;
    }
    // Case types 2, 3 and 4 share the time axis; the sample has the three times 0, 50 and 100, and
    // numberOfTimes matches the extent of Times.
    if (c.type >= 2) {
      expect_int32(f.attribute_type("/Mission", "numberOfTimes"), "numberOfTimes");
      EXPECT_EQ(f.attr_int("/Mission", "numberOfTimes"), 3);
      expect_real64(f.dataset_type("/Mission/Times"), "Times");
      EXPECT_EQ(f.dataset_dims("/Mission/Times"), Dims{3});
      EXPECT_EQ(f.reals("/Mission/Times"), (std::vector<double>{0, 50, 100}));
    }
    // Only case type 2 carries a period, a scalar double; in the sample it is 100.
    if (c.type == 2) {
      expect_real64(f.attribute_type("/Mission", "period"), "period");
      EXPECT_EQ(f.attribute_dims("/Mission", "period"), Dims{});
      EXPECT_EQ(f.attr_real("/Mission", "period"), 100.0);
    }
    // The arcs are a compound of four doubles in this member order, one record per arc; for
    // example the second arc has 300 <= 300 < 400 <= 700, and it starts where the first one ends
    // at 300.
    if (c.type == 3) {
      EXPECT_EQ(f.attr_int("/Mission", "numberOfArcs"), 2);
      const TypeInfo t = f.dataset_type("/Mission/OrbitalArcTimes");
      EXPECT_EQ(t.cls, H5T_COMPOUND);
      EXPECT_EQ(t.members, (std::vector<std::string>{"start", "startFirst", "endFirst", "endAll"}));
      for (const auto& m : t.members) expect_real64(f.member_type("/Mission/OrbitalArcTimes", m), m);
      EXPECT_EQ(f.dataset_dims("/Mission/OrbitalArcTimes"), Dims{2});
      EXPECT_EQ(f.real_field("/Mission/OrbitalArcTimes", "start"), (std::vector<double>{0, 300}));
      EXPECT_EQ(f.real_field("/Mission/OrbitalArcTimes", "startFirst"), (std::vector<double>{0, 300}));
      EXPECT_EQ(f.real_field("/Mission/OrbitalArcTimes", "endFirst"), (std::vector<double>{100, 400}));
      EXPECT_EQ(f.real_field("/Mission/OrbitalArcTimes", "endAll"), (std::vector<double>{300, 700}));
    }
    // Two wavebands are bounded by three edges, so numberOfWavebands is 2 while Wavebands holds 3
    // values.
    if (c.type == 4) {
      EXPECT_EQ(f.attr_int("/Mission", "numberOfWavebands"), 2);
      expect_real64(f.dataset_type("/Mission/Wavebands"), "Wavebands");
      EXPECT_EQ(f.reals("/Mission/Wavebands"), (std::vector<double>{1e-7, 4e-6, 1e-3}));
    }
  }
}

TEST(AcdLayout, ModelDataCarriesWhatTheCaseTypeNeeds) {
  const std::vector<std::string> quantities = {"AlbedoFluxes", "PlanetFluxes", "RemainderFluxes", "SolarFluxes"};
  for (int type = 0; type <= 4; ++type) {
    SCOPED_TRACE("case type " + std::to_string(type));
    const ScratchDir dir;
    const File f(testing::write(testing::sample(type), dir));
    // Heat loads start at case type 1; the time-dependent parts carry data only from case type 2
    // on.
    const bool loads = type >= 1;
    const bool timed = type >= 2;
    EXPECT_TRUE(f.is_group("/ModelData/Arrays"));  // the sample has arrays in every case type
    EXPECT_EQ(f.exists("/ModelData/NodeList"), loads);
    EXPECT_EQ(f.exists("/ModelData/Static"), loads);
    EXPECT_EQ(f.exists("/ModelData/TimeDependent"), loads);
    // Case type 0 has no loads, so there is nothing more to check.
    if (!loads) continue;

    expect_int32(f.dataset_type("/ModelData/NodeList"), "NodeList");
    // The sample model has nodes 1, 2 and 3; the count attribute repeats the extent of NodeList.
    EXPECT_EQ(f.dataset_dims("/ModelData/NodeList"), Dims{3});
    expect_int32(f.attribute_type("/ModelData/NodeList", "count"), "NodeList count");
    EXPECT_EQ(f.attribute_dims("/ModelData/NodeList", "count"), Dims{});
    EXPECT_EQ(f.attr_int("/ModelData/NodeList", "count"), 3);
    EXPECT_EQ(f.ints("/ModelData/NodeList"), (std::vector<std::int32_t>{1, 2, 3}));
    // Every static quantity holds one value per node of NodeList, in the same order.
    for (const auto& q : quantities) {
      expect_real64(f.dataset_type("/ModelData/Static/" + q), q);
      EXPECT_EQ(f.dataset_dims("/ModelData/Static/" + q), Dims{3}) << q;
    }
    EXPECT_EQ(f.reals("/ModelData/Static/AlbedoFluxes"), (std::vector<double>{1.5, 2.5, 3.5}));
    EXPECT_EQ(f.reals("/ModelData/Static/PlanetFluxes"), (std::vector<double>{0.25, 0.5, 0.75}));
    EXPECT_EQ(f.reals("/ModelData/Static/RemainderFluxes"), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(f.reals("/ModelData/Static/SolarFluxes"), (std::vector<double>{10, 20, 30}));

    // Every time-dependent group carries its count, also for case type 1.
    const std::vector<int> counts = timed ? std::vector<int>{2, 0, 1, 1} : std::vector<int>{0, 0, 0, 0};
    // The counts follow the order of `quantities`: in the timed sample PlanetFluxes has no nodes,
    // yet its Nodes and Values are still written with a zero extent, as the dims check shows.
    for (std::size_t q = 0; q < quantities.size(); ++q) {
      const std::string g = "/ModelData/TimeDependent/" + quantities[q];
      ASSERT_TRUE(f.is_group(g)) << g;
      expect_int32(f.attribute_type(g, "count"), g);
      EXPECT_EQ(f.attr_int(g, "count"), counts[q]) << g;
      EXPECT_EQ(f.exists(g + "/Nodes"), timed) << g;
      EXPECT_EQ(f.exists(g + "/Values"), timed) << g;
      if (timed) {
        expect_int32(f.dataset_type(g + "/Nodes"), g + "/Nodes");
        EXPECT_EQ(f.dataset_dims(g + "/Nodes"), Dims{static_cast<hsize_t>(counts[q])}) << g;
        expect_real64(f.dataset_type(g + "/Values"), g + "/Values");
        // Values is laid out as times by nodes: for AlbedoFluxes that is 3 x 2.
        EXPECT_EQ(f.dataset_dims(g + "/Values"), (Dims{3, static_cast<hsize_t>(counts[q])})) << g;
      }
    }
    // The conductors list node pairs rather than single nodes, so their group has NodePairs in
    // place of Nodes.
    const std::string rc = "/ModelData/TimeDependent/RadiativeConductors";
    ASSERT_TRUE(f.is_group(rc));
    EXPECT_EQ(f.attr_int(rc, "count"), timed ? 2 : 0);
    EXPECT_EQ(f.exists(rc + "/NodePairs"), timed);
    EXPECT_EQ(f.exists(rc + "/Values"), timed);
    if (timed) {
      const TypeInfo t = f.dataset_type(rc + "/NodePairs");
      EXPECT_EQ(t.cls, H5T_COMPOUND);
      EXPECT_EQ(t.members, (std::vector<std::string>{"relativeSubmodelPathI", "relativeSubmodelPathJ", "nodeNumberI",
                                                     "nodeNumberJ"}));
      // Both path members are fixed-length blank-padded strings of kPathLength, and both node
      // numbers are int32.
      expect_text(f.member_type(rc + "/NodePairs", "relativeSubmodelPathI"), kPathLength, "pathI");
      expect_text(f.member_type(rc + "/NodePairs", "relativeSubmodelPathJ"), kPathLength, "pathJ");
      expect_int32(f.member_type(rc + "/NodePairs", "nodeNumberI"), "nodeNumberI");
      expect_int32(f.member_type(rc + "/NodePairs", "nodeNumberJ"), "nodeNumberJ");
      EXPECT_EQ(f.dataset_dims(rc + "/NodePairs"), Dims{2});
      expect_real64(f.dataset_type(rc + "/Values"), "conductor values");
      // Case type 4 adds a band axis: 3 times x 2 conductors x 2 wavebands, the bands coming from
      // three edges.
      EXPECT_EQ(f.dataset_dims(rc + "/Values"), type == 4 ? (Dims{3, 2, 2}) : (Dims{3, 2}));
    }
  }
}

TEST(AcdLayout, ValuesFollowTheNodesAndPairsRowByRow) {
  for (int type : {3, 4}) {
    SCOPED_TRACE("case type " + std::to_string(type));
    const ScratchDir dir;
    const File f(testing::write(testing::sample(type), dir));
    // AlbedoFluxes covers nodes 1 and 2; its six values are 3 times x 2 nodes, with 1 and 2
    // belonging to the first time.
    EXPECT_EQ(f.ints("/ModelData/TimeDependent/AlbedoFluxes/Nodes"), (std::vector<std::int32_t>{1, 2}));
    // [time][node]: the values of one time are contiguous.
    EXPECT_EQ(f.reals("/ModelData/TimeDependent/AlbedoFluxes/Values"), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // SolarFluxes has a single node, so each time row holds one value.
    EXPECT_EQ(f.reals("/ModelData/TimeDependent/SolarFluxes/Values"), (std::vector<double>{7, 8, 9}));

    const std::string np = "/ModelData/TimeDependent/RadiativeConductors/NodePairs";
    const auto paths_i = f.text_field(np, "relativeSubmodelPathI", kPathLength);
    const auto paths_j = f.text_field(np, "relativeSubmodelPathJ", kPathLength);
    ASSERT_EQ(paths_j.size(), 2u);
    EXPECT_EQ(paths_i[0], std::string(kPathLength, ' '));  // blank: this model
    EXPECT_EQ(paths_j[1], testing::blank_padded("SUB1", kPathLength));
    EXPECT_EQ(f.int_field(np, "nodeNumberI"), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(f.int_field(np, "nodeNumberJ"), (std::vector<std::int32_t>{2, 10}));

    // Case type 4: [time][conductor][band], the bands of a conductor contiguous.
    const std::vector<double> expected =
        type == 4 ? std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2}
                  : std::vector<double>{0.01, 0.02, 0.03, 0.04, 0.05, 0.06};
    // Twelve values for case type 4 (3 times x 2 conductors x 2 bands), six for case type 3 (3 x
    // 2).
    EXPECT_EQ(f.reals("/ModelData/TimeDependent/RadiativeConductors/Values"), expected);
  }
}

TEST(AcdLayout, ArrayPartCountsValuesAndDescriptorWords) {
  const ScratchDir dir;
  const File f(testing::write(testing::sample(0), dir));

  // Main model: a real array of 5 values, then a table of 3 x 4 points.
  const std::string a = "/ModelData/Arrays";
  // All three counts are scalar int32 attributes.
  for (const char* name : {"numberOfArrayValues", "numberOfArrayIndexValues", "numberOfArrays"}) {
    expect_int32(f.attribute_type(a, name), name);
    EXPECT_EQ(f.attribute_dims(a, name), Dims{}) << name;
  }
  // REAL5 contributes 5 values; TAB34 contributes 12 dependent values plus 3 points of its first
  // variable and 4 of its second, 19 in all; together 24, the extent of ArrayData.
  EXPECT_EQ(f.attr_int(a, "numberOfArrayValues"), 5 + 12 + 3 + 4);
  // The descriptor-word total is held to a fixed value rather than recomputed, so any change in
  // how it is counted shows here and again at SUB1.
  EXPECT_EQ(f.attr_int(a, "numberOfArrayIndexValues"), 15);
  EXPECT_EQ(f.attr_int(a, "numberOfArrays"), 2);
  expect_real64(f.dataset_type(a + "/ArrayData"), "ArrayData");
  EXPECT_EQ(f.dataset_dims(a + "/ArrayData"), Dims{24});
  // The table's values start at position 6: dependent values, then the
  // points of variable 1, then of variable 2.
  EXPECT_EQ(f.reals(a + "/ArrayData"), (std::vector<double>{1,   2,   3,   4,   5,   100, 101, 102, 103, 104, 105, 106,
                                                            107, 108, 109, 110, 111, 10,  20,  30,  1,   2,   3,   4}));

  const std::string info = a + "/ArrayInformation";
  const TypeInfo t = f.dataset_type(info);
  EXPECT_EQ(t.cls, H5T_COMPOUND);
  EXPECT_EQ(t.members, (std::vector<std::string>{"arrayName", "arrayType", "size", "numberOfDimensions", "dimension1",
                                                 "dimension2", "dimension3"}));
  expect_text(f.member_type(info, "arrayName"), kArrayNameLength, "arrayName");
  // The loop starts at 1 because member 0, arrayName, is the text member checked just above.
  for (std::size_t i = 1; i < t.members.size(); ++i) expect_int32(f.member_type(info, t.members[i]), t.members[i]);
  EXPECT_EQ(f.dataset_dims(info), Dims{2});
  // Names are read back blank-padded to the field length.
  EXPECT_EQ(f.text_field(info, "arrayName", kArrayNameLength),
            (std::vector<std::string>{"REAL5              ", "TAB34              "}));
  EXPECT_EQ(f.int_field(info, "arrayType"), (std::vector<std::int32_t>{2, 4}));
  // A table's size counts its dependent values and its points: 12 + 3 + 4 = 19.
  EXPECT_EQ(f.int_field(info, "size"), (std::vector<std::int32_t>{5, 19}));
  EXPECT_EQ(f.int_field(info, "numberOfDimensions"), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(f.int_field(info, "dimension1"), (std::vector<std::int32_t>{5, 3}));
  // Dimension fields an array does not use are written as 0.
  EXPECT_EQ(f.int_field(info, "dimension2"), (std::vector<std::int32_t>{0, 4}));
  EXPECT_EQ(f.int_field(info, "dimension3"), (std::vector<std::int32_t>{0, 0}));

  // SUB1: a table of 2 x 2 x 3 points (3*2*(2+1) + 7 = 25 words) and a 2 x 3 pair array.
  const std::string s = "/Submodels/SUB1/ModelData/Arrays";
  // SUB1's table has 12 dependent values and 2 + 2 + 3 points, 19 in all; its 2 x 3 pair array
  // adds 6.
  EXPECT_EQ(f.attr_int(s, "numberOfArrayValues"), (12 + 2 + 2 + 3) + 6);
  EXPECT_EQ(f.attr_int(s, "numberOfArrayIndexValues"), 25);
  EXPECT_EQ(f.int_field(s + "/ArrayInformation", "size"), (std::vector<std::int32_t>{19, 6}));
  EXPECT_EQ(f.int_field(s + "/ArrayInformation", "numberOfDimensions"), (std::vector<std::int32_t>{3, 2}));
  EXPECT_EQ(f.int_field(s + "/ArrayInformation", "dimension1"), (std::vector<std::int32_t>{2, 2}));
  EXPECT_EQ(f.int_field(s + "/ArrayInformation", "dimension2"), (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(f.int_field(s + "/ArrayInformation", "dimension3"), (std::vector<std::int32_t>{3, 0}));

  // SUB2 has no arrays: no "Arrays" group, as the loader expects of such a model.
  EXPECT_TRUE(f.is_group("/Submodels/SUB2/ModelData"));
  EXPECT_FALSE(f.exists("/Submodels/SUB2/ModelData/Arrays"));
}

// The root's links, listed in ascending name order, must be exactly the three top-level groups,
// and /Submodels must list SUB1 before SUB2.
TEST(AcdLayout, SubmodelsNestAndAreListedByName) {
  const ScratchDir dir;
  const File f(testing::write(testing::sample(2), dir));
  std::vector<std::string> names;
  // The callback appends each link name to the vector passed through the last argument; returning
  // 0 lets the iteration go on to the next link.
  H5Literate(
      f.id(), H5_INDEX_NAME, H5_ITER_INC, nullptr,
      [](hid_t g, const char* name, const H5L_info_t*, void* out) -> herr_t {
        (void)g;
        static_cast<std::vector<std::string>*>(out)->emplace_back(name);
        return 0;
      },
      &names);
  EXPECT_EQ(names, (std::vector<std::string>{"Mission", "ModelData", "Submodels"}));

  // The inner block closes the /Submodels handle before the File helpers open paths again.
  hsize_t n = 0;
  {
    const testing::Id subs(H5Gopen2(f.id(), "/Submodels", H5P_DEFAULT), H5Gclose);
    H5G_info_t info;
    ASSERT_GE(H5Gget_info(subs.get(), &info), 0);
    n = info.nlinks;
    ASSERT_EQ(n, 2u);
    char name[32];
    // Link 0 and link 1 in ascending name order; the 32-byte buffer holds these short names and
    // their terminators.
    H5Lget_name_by_idx(subs.get(), ".", H5_INDEX_NAME, H5_ITER_INC, 0, name, sizeof name, H5P_DEFAULT);
    EXPECT_STREQ(name, "SUB1");
    H5Lget_name_by_idx(subs.get(), ".", H5_INDEX_NAME, H5_ITER_INC, 1, name, sizeof name, H5P_DEFAULT);
    EXPECT_STREQ(name, "SUB2");
  }
  // SUB1 is case type 0 and so has no NodeList, while SUB2 is case type 1 with the single node 5.
  EXPECT_EQ(f.attr_int("/Submodels/SUB1/Mission", "analysisCaseType"), 0);
  EXPECT_FALSE(f.exists("/Submodels/SUB1/ModelData/NodeList"));
  EXPECT_EQ(f.attr_int("/Submodels/SUB2/Mission", "analysisCaseType"), 1);
  EXPECT_EQ(f.ints("/Submodels/SUB2/ModelData/NodeList"), (std::vector<std::int32_t>{5}));
  // INNER, nested under SUB1 only, has its Mission and Submodels groups but no ModelData.
  EXPECT_TRUE(f.is_group("/Submodels/SUB1/Submodels/INNER/Mission"));
  EXPECT_TRUE(f.is_group("/Submodels/SUB1/Submodels/INNER/Submodels"));
  EXPECT_FALSE(f.exists("/Submodels/SUB1/Submodels/INNER/ModelData"));
  EXPECT_FALSE(f.exists("/Submodels/SUB2/Submodels/INNER"));
}

// A case type 2 model with one time and no nodes, pairs or arrays: each list is written as a
// dataset of zero extent, and each time-indexed Values keeps its time axis of 1.
TEST(AcdLayout, EmptyListsGiveEmptyDatasets) {
  Description d;
  d.root.caseType = 2;
  d.root.times = {5.0};
  d.root.period = 10.0;
  // An array list that is present but empty still produces the Arrays group, with zero counts and
  // zero-extent datasets.
  d.root.arrays = std::vector<UserArray>{};
  const ScratchDir dir;
  const File f(testing::write(d, dir));
  EXPECT_EQ(f.attr_int("/ModelData/NodeList", "count"), 0);
  EXPECT_EQ(f.dataset_dims("/ModelData/NodeList"), Dims{0});
  EXPECT_EQ(f.dataset_dims("/ModelData/Static/SolarFluxes"), Dims{0});
  EXPECT_EQ(f.dataset_dims("/ModelData/TimeDependent/PlanetFluxes/Nodes"), Dims{0});
  EXPECT_EQ(f.dataset_dims("/ModelData/TimeDependent/PlanetFluxes/Values"), (Dims{1, 0}));
  EXPECT_EQ(f.dataset_dims("/ModelData/TimeDependent/RadiativeConductors/NodePairs"), Dims{0});
  EXPECT_EQ(f.dataset_dims("/ModelData/TimeDependent/RadiativeConductors/Values"), (Dims{1, 0}));
  EXPECT_EQ(f.attr_int("/ModelData/Arrays", "numberOfArrays"), 0);
  EXPECT_EQ(f.attr_int("/ModelData/Arrays", "numberOfArrayValues"), 0);
  EXPECT_EQ(f.dataset_dims("/ModelData/Arrays/ArrayData"), Dims{0});
  EXPECT_EQ(f.dataset_dims("/ModelData/Arrays/ArrayInformation"), Dims{0});
}

// The same values are checked as in the plain layout, now read through these layout variants.
TEST(AcdLayout, LayoutVariantsForReaderTests) {
  // Compound members in another order and with a further member, and
  // strings padded with NULs: readers that go by member name and convert
  // the padding see the same values.
  Description d = testing::sample(3);
  d.options.reverseCompoundFields = true;
  d.options.extraCompoundField = true;
  d.options.stringPad = StringPad::NullTerm;
  const ScratchDir dir;
  const File f(testing::write(d, dir));
  // The four members appear in reverse order, followed by the extra member spare.
  EXPECT_EQ(f.dataset_type("/Mission/OrbitalArcTimes").members,
            (std::vector<std::string>{"endAll", "endFirst", "startFirst", "start", "spare"}));
  EXPECT_EQ(f.real_field("/Mission/OrbitalArcTimes", "endFirst"), (std::vector<double>{100, 400}));
  const std::string np = "/ModelData/TimeDependent/RadiativeConductors/NodePairs";
  EXPECT_EQ(f.dataset_type(np).members.front(), "nodeNumberJ");
  EXPECT_EQ(f.int_field(np, "nodeNumberJ"), (std::vector<std::int32_t>{2, 10}));
  // The member is now NUL-padded, yet text_field still returns the blank-padded text, so the
  // checks below match the space-padded layout.
  EXPECT_EQ(f.member_type(np, "relativeSubmodelPathJ").pad, H5T_STR_NULLTERM);
  EXPECT_EQ(f.text_field(np, "relativeSubmodelPathJ", kPathLength)[1], testing::blank_padded("SUB1", kPathLength));
  const std::string info = "/ModelData/Arrays/ArrayInformation";
  // arrayName is also read back blank-padded under the NUL-padding option.
  EXPECT_EQ(f.text_field(info, "arrayName", kArrayNameLength)[1], "TAB34              ");
  EXPECT_EQ(f.int_field(info, "size"), (std::vector<std::int32_t>{5, 19}));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
