// The writer input record and the writer driven directly: texts and lists as
// the record keeps them, the selected nodes and constant ranges, and the
// writer's statuses.
#include <filesystem>

#include "frame/messages.hpp"
#include "tests/output/tmd_fixture.hpp"
#include "tests/support/run_end_guard.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class TmdRecord : public TmdFixture {
 public:
  void SetUp() override {
    TmdFixture::SetUp();
    ASSERT_TRUE(build_tmd_example());
  }
  std::string printed_text() const { return const_cast<TmdRecord*>(this)->printed(); }
  // The record for the example model with the given selection.
  static void update(std::int32_t submodel, std::int32_t nodes, std::int32_t conductors, std::int32_t constants,
                     std::string_view group = "", std::vector<std::int32_t> flags = std::vector<std::int32_t>(44, 1),
                     std::int32_t slot = 1, double time = 0.0) {
    tmvvariablesupdate(submodel, std::vector<std::int32_t>(6, 1), "Solution number 1", slot, "DMPTMD",
                       std::string_view(JOBINF.RunDate, 17), std::string_view(JOBINF.ModelName, 24),
                       std::string_view(JOBINF.RunTime, 8), FLAGS.NumMassFlowLinks, FLAGS.NumFluidicConds,
                       FLAGS.NumLinearConds, FLAGS.NumRadiativeConds, FLAGS.NumVFacConds, FLAGS.NumSubmodels,
                       FLAGS.NumFluidNodes, FLAGS.NumThermalNodes, flags, SPRNOD.names(), SPRNOD.slots(),
                       SPRNOD.kinds(), time, SPRSIZ(3), SPRSIZ(4), SPRSIZ(5), conductors, constants, nodes, group);
  }
  static std::vector<std::int32_t> selected() {
    const TmvThermalModelVariables& r = tmv_record();
    return {r.selectednodes.begin(), r.selectednodes.begin() + r.numselectednodes};
  }
};

TEST_F(TmdRecord, TextsAreCutOrPaddedAndListsCopied) {
  tmvvariablesupdate(1, std::vector<std::int32_t>{1, 0, 1}, std::string(150, 'd'), 3, "DMPTMD", "date", "job", "time",
                     0, 0, 0, 0, 0, 2, 2, 5, std::vector<std::int32_t>{1, 1}, SPRNOD.names(), 2, 3, 4.0, 0, 0, 0, 0, 0,
                     0, std::string(300, 'g'));
  const TmvThermalModelVariables& r = tmv_record();
  EXPECT_EQ(r.description.view(), std::string(100, 'd'));
  EXPECT_EQ(r.nodegroupspec.view(), std::string(255, 'g'));
  EXPECT_EQ(r.thejobname.view(), text_padded("job", 24));
  EXPECT_EQ(r.conductortypeflags, (std::vector<std::int32_t>{1, 0, 1, 0, 0, 0}));
  // No user entities counted: exactly 41 flags, completed with zeros.
  ASSERT_EQ(r.nodeattributeflags.size(), 41u);
  EXPECT_EQ(r.nodeattributeflags[1], 1);
  EXPECT_EQ(r.nodeattributeflags[2], 0);
  EXPECT_EQ(r.user_name(1, 3), text_padded("COLOUR", 32));
  EXPECT_EQ(r.currenttime, 4.0);
}

TEST_F(TmdRecord, SubmodelReferencesSelectNodesAndConstants) {
  update(1, 1, 0, 1);
  EXPECT_EQ(selected(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7}));
  const TmvThermalModelVariables& r = tmv_record();
  EXPECT_EQ(r.tmv_selectedsubmodelfirstid, 1);
  EXPECT_EQ(r.tmv_selectedsubmodellastid, 2);
  EXPECT_EQ(r.tmv_numselecteduserconstantsreal, 3);
  EXPECT_EQ(r.tmv_numselecteduserconstantsint, 1);
  EXPECT_EQ(r.tmv_numselecteduserconstantschar, 1);
  update(-1, 0, 1, 1);  // conductors alone still build the list
  EXPECT_EQ(selected(), (std::vector<std::int32_t>{1, 2, 3, 6, 7}));
  EXPECT_EQ(r.tmv_selectedsubmodellastid, 1);
  EXPECT_EQ(r.tmv_numselecteduserconstantsreal, 2);
  update(2, 1, 0, 1);
  EXPECT_EQ(selected(), (std::vector<std::int32_t>{4, 5}));
  EXPECT_EQ(r.tmv_selectedsubmodelfirstid, 2);
  EXPECT_EQ(r.tmv_numselecteduserconstantsreal, 1);
  EXPECT_EQ(r.tmv_numselecteduserconstantsint, 0);
  // An invalid reference: no nodes, no constants, reported.
  const std::int64_t before = seterx_message_count();
  update(3, 1, 0, 1);
  EXPECT_TRUE(selected().empty());
  EXPECT_EQ(r.tmv_numselecteduserconstantsreal, 0);
  EXPECT_GE(seterx_message_count() - before, 2);
  EXPECT_NE(printed().find("Invalid submodel reference"), std::string::npos);
}

TEST_F(TmdRecord, ALabelOnlySelectionWritesStatusAndLabelStrings) {
  std::vector<std::int32_t> flags(44, 0);
  flags[0] = 1;  // L
  update(-1, 1, 0, 0, "", flags);
  std::int32_t status = 0;
  tmdcreatefile("LABELS.TMD", 1, status);
  ASSERT_EQ(status, 0);
  tmdcreatedatasets(status);
  ASSERT_EQ(status, 0);
  // Two calls at the same time append two slices: the writer does not compare times.
  tmdwritedata(status);
  EXPECT_EQ(status, 0);
  tmdwritedata(status);
  EXPECT_EQ(status, 0);
  tmd_close_all();
  TmdReader f("LABELS.TMD");
  EXPECT_FALSE(f.exists("/AnalysisSet1/thermalNodesRealAttributes"));
  EXPECT_FALSE(f.exists("/AnalysisSet1/DataGroup1/thermalNodesRealData"));
  EXPECT_FALSE(f.exists("/AnalysisSet1/DataGroup1/thermalNodesIntegerData"));
  EXPECT_EQ(f.dims("/AnalysisSet1/DataGroup1/thermalNodesStringData"), (std::vector<hsize_t>{2, 3, 2}));
  const auto s = f.strings("/AnalysisSet1/DataGroup1/thermalNodesStringData");
  EXPECT_EQ(s[0], text_padded("D", 24));
  EXPECT_EQ(s[1], text_padded("Panel", 24));
  EXPECT_EQ(f.reals("/AnalysisSet1/DataGroup1/times"), (std::vector<double>{0.0, 0.0}));
}

// A slice's values are appended first and its time last, so that "times"
// names the slices written whole (docs/results-file.md): the dataset taken
// away behind the writer's back fails its append; the slice ends there, the
// file is still flushed, and the run ends at the next slice. `values_slices`:
// the slices thermalNodesRealData then holds.
void fail_an_append(const TmdRecord& test, bool take_times, hsize_t values_slices) {
  gcc_settimen(0.0);
  DMPTMD("", kEverything, 1, "");
  const TmdSlot& slot = tmd_slot(1);
  ASSERT_GE(H5Dclose(take_times ? slot.timesdatasetid.get() : slot.thermalnodesrealdatasetid.get()), 0);
  TmdRecord::update(1, 1, 1, 1, "", std::vector<std::int32_t>(44, 1), 1, 1.0);
  std::int32_t status = 0;
  tmdwritedata(status);
  EXPECT_LT(status, 0);
  RunEndThrows guard;
  gcc_settimen(2.0);
  EXPECT_EQ(run_end_status([] { DMPTMD("", kEverything, 1, ""); }), 1);
  EXPECT_NE(test.printed_text().find("Error writing data to MAIN.TMD"), std::string::npos) << test.printed_text();
  EXPECT_EQ(dmptmd_table().lasttimes[0], 0.0);
  tmd_close_all();
  TmdReader f("MAIN.TMD");
  EXPECT_EQ(f.reals("/AnalysisSet1/DataGroup1/times"), (std::vector<double>{0.0}));
  EXPECT_EQ(f.dims("/AnalysisSet1/DataGroup1/thermalNodesRealData")[0], values_slices);
}

// The time's append fails: the values of the two slices are in the file,
// but "times" does not name them.
TEST_F(TmdRecord, AFailedAppendIsReportedAfterTheFlushAndEndsTheRun) { fail_an_append(*this, true, 3); }

// A value's append fails: the slice's time is not written either.
TEST_F(TmdRecord, AFailedAppendOfAValueLeavesTheSliceUnnamedByTimes) { fail_an_append(*this, false, 1); }

TEST_F(TmdRecord, ADamagedSelectedNodeListStopsTheRunWithStatusOne) {
  update(1, 0, 1, 0);
  std::int32_t status = 0;
  tmdcreatefile("DAMAGED.TMD", 1, status);
  ASSERT_EQ(status, 0);
  RunEndThrows guard;
  for (std::int32_t bad : {0, 99}) {
    tmv_record().selectednodes[1] = bad;
    EXPECT_EQ(run_end_status([] {
                std::int32_t s = 0;
                GetConductorInfo(s);
              }),
              1)
        << bad;
  }
}

// Chunk dimensions of a dataset.
std::vector<hsize_t> chunk_of(const std::string& file, const std::string& path) {
  h5::Handle f(H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
  h5::Handle ds(H5Dopen2(f.get(), path.c_str(), H5P_DEFAULT), H5Dclose);
  h5::Handle plist(H5Dget_create_plist(ds.get()), H5Pclose);
  hsize_t dims[3] = {0, 0, 0};
  const int rank = H5Pget_chunk(plist.get(), 3, dims);
  return std::vector<hsize_t>(dims, dims + std::max(rank, 0));
}

TEST_F(TmdRecord, LargeSelectionsAreChunkedByAThousandRowsAndRealAttributesKeepTheirCreationValues) {
  TestModel model;
  TestSubmodel s;
  for (std::int32_t k = 1; k <= 1001; ++k) s.nodes.push_back(test_node(k));
  model.submodels = {s};
  ASSERT_TRUE(build_test_model(model).ok());
  SLDINC();
  gcc_setpabs(5.0);
  gcc_settimen(0.0);
  DMPTMD("", "NODES(T)", 1, "BIG");
  gcc_setpabs(6.0);
  gcc_settimen(1.0);
  DMPTMD("", "NODES(T)", 1, "BIG");
  tmd_close_all();
  EXPECT_EQ(chunk_of("BIG.TMD", "/AnalysisSet1/DataGroup1/thermalNodesRealData"), (std::vector<hsize_t>{10, 1000, 1}));
  EXPECT_EQ(chunk_of("BIG.TMD", "/AnalysisSet1/thermalNodes"), (std::vector<hsize_t>{1000, 2}));
  EXPECT_EQ(TmdReader("BIG.TMD").dims("/AnalysisSet1/DataGroup1/thermalNodesRealData"),
            (std::vector<hsize_t>{2, 1001, 1}));
  int status = 0;
  const std::string dump = command_output("h5dump -a /AnalysisSet1/PAbs BIG.TMD", status);
  EXPECT_NE(dump.find("(0): 5"), std::string::npos) << dump;
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
