// Single loaders and services on hand-made state: the inter-model link tables
// of LOADI, the view-factor pairs of LOADJ, array entries that point beyond
// their submodel, and the naming services on directories the loader would not
// produce (deep trees, broken chains, bad arguments).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/list_loaders.hpp"
#include "store/model_directory.hpp"
#include "store/node_numbers.hpp"
#include "tests/store/load_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class LoaderUnitsTest : public LoadFixture {
 protected:
  // Global arrays for one submodel and a dynamic core of `core` words.
  void allocate(std::int32_t nodes, std::int32_t core, std::int32_t submodels = 1) {
    FLAGS.NumThermalNodes = nodes;
    FLAGS.NumSubmodels = submodels;
    FLAGS.LenDynamicCore = core;
    FLAGS.NumVFacConds = 3;
    gar_allocate(gar_counts_from_flags());
  }
};

TEST_F(LoaderUnitsTest, LinkTableTwoMovesOutOfTheWayOfItsNeighbours) {
  struct Case {
    const char* what;
    std::int32_t ngl, ngr, ngf;
    std::int32_t new_start;  // of table 2
  };
  // Table 2 (five words at 20) between table 1 (from 12) and table 3 (ending at 60).
  const Case cases[] = {
      {"table 1 would reach it: up", 2, 0, 0, 22},
      {"room on both sides: stays", 1, 0, 0, 20},
      {"table 3 reaches it exactly: stays", 0, 0, 7, 20},
      {"table 3 would pass it: down", 0, 1, 7, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frame_reset_for_tests();
    make_run_end_throw();
    allocate(0, 100);
    Vec<std::int32_t> core = loader_core();
    const std::int32_t header[kCoreHeaderWords] = {12, 0, 20, 5, 60, 0, 60, 80, 80, 0, 90};
    for (int k = 1; k <= kCoreHeaderWords; ++k) core(k) = header[k - 1];
    for (int k = 20; k <= 24; ++k) core(k) = 100 + k;
    LoadState s;
    s.m = 1;
    s.nGL = c.ngl;
    s.nGR = c.ngr;
    s.nGF = c.ngf;
    std::vector<std::pair<std::int32_t, std::int64_t>> calls;
    load_seams().sgtlnk = [&calls](std::int32_t, std::int32_t, std::int64_t position, std::int32_t& status,
                                   std::int32_t, std::int32_t, std::int32_t, std::int32_t list, int,
                                   Vec<std::int32_t>) {
      calls.emplace_back(list, position);
      status = 0;
    };
    const std::int32_t counts[3] = {c.ngl, c.ngr, c.ngf};
    for (int list = 30; list <= 32; ++list) s.lists.words[2 * (list - 1) + 1] = counts[list - 30] > 0 ? 1 : 0;
    ASSERT_EQ(LOADI(s), 0) << printed();
    const std::int32_t start = c.new_start;
    EXPECT_EQ(core(kCoreTable2Start), start);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(core(start + k), 120 + k) << k;
    for (int k = 20; k <= 24; ++k) {
      if (k < start || k >= start + 5) {
        EXPECT_EQ(core(k), 0) << "vacated word " << k;
      }
    }
    EXPECT_EQ(core(kCoreTable1Length), 5 * c.ngl);
    EXPECT_EQ(core(kCoreTable2Length), 5 + 5 * c.ngr);
    EXPECT_EQ(core(kCoreTable3Start), 60 - 5 * c.ngf);
    // Table 3 ends just before the identification area.
    if (c.ngf > 0) {
      EXPECT_EQ(calls.back(), std::make_pair(32, static_cast<std::int64_t>(60 - 5 * c.ngf)));
    }
  }
}

TEST_F(LoaderUnitsTest, ViewFactorPairsBecomeInternalIndices) {
  allocate(5, 1000, 2);
  // Submodel 2 owns nodes 3..5 (numbers 10, 20, 30) and view-factor conductors 1..3.
  Mat<std::int32_t> d = model_directory();
  d(kDirThermalNodes, 2) = 2;
  d(kDirThermalNodes, 3) = 5;
  d(kDirVFac, 3) = 3;
  const std::int32_t numbers[] = {1, 2, 10, 20, 30};
  for (int i = 1; i <= 5; ++i) gar_thermalnodenums(i) = numbers[i - 1];
  const std::string path = (dir() / "VF.MDB").string();
  write_records(path, {Payload().i({34, 1, 6, 0}), Payload().i({10, 20, 10, 30, 20, 30}),  //
                       Payload().i({34, 1, 6, 0}), Payload().i({10, 20, 10, 40, 20, 30})});
  ASSERT_EQ(io::unit_open(kUnitModelData, path, io::Form::Unformatted, "OLD"), 0);
  LoadState s;
  s.m = 2;
  s.name = "SUB";
  s.lists.words[2 * 33 + 1] = 1;
  ASSERT_EQ(LOADJ(s), 0) << printed();
  const std::int32_t expected[] = {3, 4, 3, 5, 4, 5};
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(gar_vfaccondnodepairs(k), expected[k - 1]) << k;
  // A number that is not a node of the submodel.
  EXPECT_EQ(LOADJ(s), 1);
  EXPECT_TRUE(
      has_frame(printed(), expected_frame(FrameKind::Seterx,
                                          "View-factor node pair names node 40, which is not a node@Loading "
                                          "submodel 2 (SUB) of the model data file " +
                                              path + "@Node numbers of list 34 must be thermal nodes of the submodel",
                                          3, 1, "LOADJ ")))
      << printed();
}

TEST_F(LoaderUnitsTest, ArrayEntriesPointingBeyondTheirSubmodelAreRefused) {
  // Two submodels with a real array each; the second's entry is made to point
  // past its values, then its pointer past its entries.
  mdb::ModelDescription d = chain_model("ARRAYS", 2);
  mdb::UserArray a;
  a.name = "GAIN";
  a.type = mdb::ArrayType::Real;
  a.real_values = {1, 2};
  d.main.arrays = {a};
  mdb::Submodel sub;
  sub.name = "SUB";
  sub.nodes = {node(1)};
  sub.arrays = {a};
  d.main.children = {sub};
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    frame_reset_for_tests();
    make_run_end_throw();
    capture_print();
    prepare(d);
    std::vector<mdb::Record> records = mdb::encode(d);
    if (variant == 0) poke<std::int32_t>(*list_data(records, 2, 55), 2, 3);  // first value 3 of 2
    if (variant == 1) poke<std::int32_t>(*list_data(records, 2, 57), 0, 9);  // pointer 9 of 5 entry words
    if (variant == 2) poke<std::int32_t>(*list_data(records, 1, 55), 0, 8);  // an unknown type in the main model
    write_encoded((dir() / "ARRAYS.MDB").string(), records);
    EXPECT_EQ(load(), kEnded);
    const bool main_model = variant == 2;
    EXPECT_TRUE(has_frame(
        printed(), expected_frame(FrameKind::Seterx,
                                  loading_error_text(main_model ? "ARRAYS" : "SUB", main_model ? 1 : 2, "ARRAYS", 3), 4,
                                  5, "LOADB ")))
        << printed();
  }
}

TEST_F(LoaderUnitsTest, NamingServicesOnDirectoriesTheLoaderWouldRefuse) {
  // Eleven levels of 24-character names: a path of 274 characters.
  FLAGS.NumSubmodels = 11;
  FLAGS.NumThermalNodes = 1;
  gar_allocate(gar_counts_from_flags());
  Mat<std::int32_t> d = model_directory();
  for (int m = 1; m <= 11; ++m) {
    d(kDirLevel, m) = m - 1;
    d(kDirSubtree, m) = 12 - m;
    text_assign(gar_modelnames(m), "LEVEL_" + std::to_string(m) + std::string(18, 'X'));
  }
  d(kDirThermalNodes, 12) = 1;
  gar_thermalnodenums(1) = 77;
  std::string path(40, ' ');
  std::int32_t length = 0, number = 0, status = -1;
  LNDREF(1, length, number, path, status);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(length, 256);
  EXPECT_EQ(number, 77);
  EXPECT_EQ(path.substr(0, 10), "LEVEL_1XXX");

  // A chain that does not reach the main model, and a submodel number outside it.
  d(kDirLevel, 5) = 7;
  TextArray chain(100, 24);
  std::int32_t count = 0;
  SCCNAM(d, gar_modelnames.vec(), 6, chain.vec(), count, status);
  EXPECT_EQ(status, 3);
  SCCNAM(d, gar_modelnames.vec(), 12, chain.vec(), count, status);
  EXPECT_EQ(status, 2);
  const std::string out = printed();
  EXPECT_TRUE(has_frame(out, expected_frame(FrameKind::Seterx, "Invalid model number", 3, 1, "SCCNAM")));
  EXPECT_TRUE(has_frame(out, expected_frame(FrameKind::Seterx,
                                            "Error in Master model directory@Internal directory error, contact "
                                            "TELKAR support",
                                            3, 2, "SCCNAM")));
  EXPECT_EQ(SUBMDN(1, "ALL"), "SUBMDN: Unexpected error");

  // Fatal misuse: an unknown conductor kind, a node index outside the nodes.
  const auto ends_run = [](auto&& call) {
    try {
      call();
    } catch (const RunEnded&) {
      return true;
    }
    return false;
  };
  EXPECT_TRUE(ends_run([] { CDSSMD(1, 6); }));
  frame_reset_for_tests();
  make_run_end_throw();
  capture_print();
  EXPECT_TRUE(ends_run([&] { LNDREF(0, length, number, path, status); }));
  EXPECT_TRUE(has_frame(printed(), expected_frame(FrameKind::Seterx,
                                                  "LNDREF: Fatal internal routine error@Invalid internal node number "
                                                  "- contact Central Support",
                                                  4, 10, "LNDREF")));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
