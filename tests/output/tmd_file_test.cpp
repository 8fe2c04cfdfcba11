// TMD results files written through DMPTMD on the example-like model: layout,
// values, conductor rows, solutions, close, refusals and failures.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "frame/messages.hpp"
#include "output/gff_entity_list.hpp"
#include "tests/output/tmd_fixture.hpp"
#include "tests/store/message_frames.hpp"
#include "tests/support/file_that_cannot_grow.hpp"
#include "tests/support/run_end_guard.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

const std::string kChecker = std::string(TNA_SOURCE_DIR) + "/tests/output/tmd_layout_check.py";

bool have_h5py() {
  int status = 0;
  command_output("/usr/bin/python3 -c 'import h5py'", status);
  return status == 0;
}

void dump_at(double time, std::string_view entities = kEverything, std::string_view base = "",
             std::int32_t submodel = 1, std::string_view group = "") {
  gcc_settimen(time);
  DMPTMD(group, entities, submodel, base);
}

std::string pad(std::string_view s, std::size_t n) { return text_padded(s, n); }

class TmdFile : public TmdFixture {
 protected:
  void SetUp() override {
    TmdFixture::SetUp();
    ASSERT_TRUE(build_tmd_example());
  }
};

TEST_F(TmdFile, ExampleFileHasTheLayoutAndPassesTheChecker) {
  for (double t : {0.0, 10.0, 20.0}) dump_at(t);
  tmd_close_all();
  ASSERT_TRUE(std::filesystem::exists("MAIN.TMD"));
  int status = 0;
  const std::string dump = command_output("h5dump -p -A MAIN.TMD", status);
  ASSERT_EQ(status, 0) << dump;
  for (const char* expected :
       {"GROUP \"AnalysisSet1\"", "GROUP \"DataGroup1\"", "\"2020                \"", "\"01.00\"",
        "DEFLATE { LEVEL 1 }", "H5D_FILL_TIME_ALLOC", "H5T_STR_SPACEPAD", "STRSIZE 2474;", "STRSIZE 132;",
        "CHUNKED ( 10, 5, 17 )", "CHUNKED ( 10, 49 )", "H5T_STD_I32LE \"parentId\";", "SIZE 134217728"}) {
    if (std::string(expected) == "SIZE 134217728") continue;  // the chunk cache is not a file property
    EXPECT_NE(dump.find(expected), std::string::npos) << expected;
  }
  EXPECT_EQ(dump.find("H5T_STR_NULLTERM"), std::string::npos);
  if (!have_h5py()) {
    std::printf("NOTICE: python3-h5py is not installed; the layout checker was skipped\n");
    GTEST_SKIP() << "python3-h5py not installed";
  }
  const std::string out = command_output("/usr/bin/python3 " + kChecker + " MAIN.TMD 3", status);
  EXPECT_EQ(status, 0) << out;
}

TEST_F(TmdFile, NodeValuesNamesAndConstantsAreWrittenPerSlice) {
  dump_at(0.0);
  gar_thermalnodetemps(1) = 30.0;
  dump_at(5.0);
  tmd_close_all();
  TmdReader f("MAIN.TMD");
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f.reals("/AnalysisSet1/DataGroup1/times"), (std::vector<double>{0.0, 5.0}));
  EXPECT_EQ(f.ints("/AnalysisSet1/thermalNodes"), (std::vector<std::int32_t>{1, 1, 2, 1, 3, 1, 1, 2, 2, 2}));
  EXPECT_EQ(f.ints("/AnalysisSet1/fluidNodes"), (std::vector<std::int32_t>{10, 1, 11, 1}));
  const auto real_names = f.strings("/AnalysisSet1/thermalNodesRealAttributes");
  ASSERT_EQ(real_names.size(), 17u);
  EXPECT_EQ(real_names[0], pad("Temperature", 32));
  EXPECT_EQ(real_names[13], pad("X_Coordinate", 32));
  EXPECT_EQ(real_names[16], pad("HEATFLUX", 32));
  const auto fluid_names = f.strings("/AnalysisSet1/fluidNodesRealAttributes");
  ASSERT_EQ(fluid_names.size(), 22u);
  EXPECT_EQ(fluid_names[20], pad("Partial_Derivative_@V/@t", 32));
  EXPECT_EQ(f.strings("/AnalysisSet1/fluidNodesStringAttributes"),
            (std::vector<std::string>{pad("Type", 32), pad("Label", 32), pad("Fluid_Type", 32), pad("Flow_Regime", 32),
                                      pad("Fluid_State_Descriptor", 32), pad("COLOUR", 32)}));
  EXPECT_EQ(f.dims("/AnalysisSet1/DataGroup1/thermalNodesRealData"), (std::vector<hsize_t>{2, 5, 17}));
  const auto real = f.reals("/AnalysisSet1/DataGroup1/thermalNodesRealData");
  EXPECT_EQ(real[0 * 17 + 0], 21.5);       // slice 0, node 1, Temperature
  EXPECT_EQ(real[85 + 0 * 17 + 0], 30.0);  // slice 1, node 1
  EXPECT_EQ(real[1 * 17 + 16], 102.0);     // node 2, HEATFLUX
  EXPECT_EQ(real[2 * 17 + 0], -270.0);
  const auto strings = f.strings("/AnalysisSet1/DataGroup1/thermalNodesStringData");
  ASSERT_EQ(strings.size(), 2u * 5u * 3u);
  EXPECT_EQ(strings[0], pad("D", 24));
  EXPECT_EQ(strings[1], pad("Panel", 24));
  EXPECT_EQ(strings[2], pad("red1", 24));
  EXPECT_EQ(strings[2 * 3], pad("B", 24));
  EXPECT_EQ(f.ints("/AnalysisSet1/DataGroup1/thermalNodesIntegerData"),
            (std::vector<std::int32_t>{10, 20, 30, 40, 50, 10, 20, 30, 40, 50}));
  const auto fluid_strings = f.strings("/AnalysisSet1/DataGroup1/fluidNodesStringData");
  EXPECT_EQ(std::vector<std::string>(fluid_strings.begin(), fluid_strings.begin() + 6),
            (std::vector<std::string>{pad("J", 24), pad("", 24), pad("WATER", 24), pad("LIQ", 24), pad("", 24),
                                      pad("green1", 24)}));
  const auto fluid_real = f.reals("/AnalysisSet1/DataGroup1/fluidNodesRealData");
  EXPECT_EQ(fluid_real[0], 301.0);
  EXPECT_EQ(fluid_real[22 + 0], 302.0);
  EXPECT_EQ(fluid_real[4], 1.0e5);  // Static_Pressure of fluid node 1
  // User constants: MAIN's and SUB's, names with their submodels.
  EXPECT_EQ(f.reals("/AnalysisSet1/DataGroup1/userConstantsRealData"),
            (std::vector<double>{1.5, 2.5, 3.5, 1.5, 2.5, 3.5}));
  EXPECT_EQ(f.ints("/AnalysisSet1/DataGroup1/userConstantsIntegerData"), (std::vector<std::int32_t>{7, 7}));
  EXPECT_EQ(f.strings("/AnalysisSet1/DataGroup1/userConstantsStringData")[0], pad("blue", 132));
  EXPECT_EQ(f.dims("/AnalysisSet1/userConstantsReal"), (std::vector<hsize_t>{3}));
  // Control constants in alphabetical order; texts cut to 8 characters.
  EXPECT_EQ(f.strings("/AnalysisSet1/controlConstantsReal")[0], "ARITH ");
  const auto cc_real = f.reals("/AnalysisSet1/DataGroup1/controlConstantsRealData");
  ASSERT_EQ(cc_real.size(), 98u);
  EXPECT_EQ(cc_real[33], 101325.0);  // PABS, the 34th name
  EXPECT_EQ(cc_real[49 + 44], 5.0);  // TIMEN (the 45th name) of the second slice
  const auto cc_names = f.strings("/AnalysisSet1/controlConstantsString");
  const auto cc_text = f.strings("/AnalysisSet1/DataGroup1/controlConstantsStringData");
  for (std::size_t k = 0; k < cc_names.size(); ++k) {
    EXPECT_EQ(cc_text[k].substr(8), std::string(124, ' ')) << cc_names[k];
  }
}

// User-defined node entities are held entity by entity, all nodes of one
// entity together (the nodal table and the parameter cases read them so):
// with two entities of each kind the two layouts give different values.
TEST_F(TmdFile, UserEntityValuesAreReadNodeByNodeWithinEachEntity) {
  const std::int64_t nt = FLAGS.NumThermalNodes, nf = FLAGS.NumFluidNodes;
  SPRSIZ(3) = 2;
  SPRSIZ(4) = 2;
  SPRSIZ(5) = 2;
  text_assign(SPRNOD(2, 1), "HEATFLUX2");
  text_assign(SPRNOD(2, 2), "COUNTER2");
  text_assign(SPRNOD(2, 3), "COLOUR2");
  const auto fill = [](Array<double>& r, Array<std::int32_t>& i, TextArray& c, std::int64_t rows, int base) {
    r.allocate(2 * rows);
    i.allocate(2 * rows);
    c.allocate(2 * rows, 24);
    for (std::int64_t k = 1; k <= 2; ++k) {
      for (std::int64_t n = 1; n <= rows; ++n) {
        r((k - 1) * rows + n) = base + 1000.0 * static_cast<double>(k) + static_cast<double>(n);
        i((k - 1) * rows + n) = base + 100 * static_cast<std::int32_t>(k) + static_cast<std::int32_t>(n);
        text_assign(c((k - 1) * rows + n), "e" + std::to_string(k) + "n" + std::to_string(n));
      }
    }
  };
  fill(gar_thermalnodeuserentityvalsreal, gar_thermalnodeuserentityvalsint, gar_thermalnodeuserentityvalschar, nt, 0);
  fill(gar_fluidnodeuserentityvalsreal, gar_fluidnodeuserentityvalsint, gar_fluidnodeuserentityvalschar, nf, 50000);
  dump_at(0.0, "NODES(HEATFLUX, HEATFLUX2, COUNTER, COUNTER2, COLOUR, COLOUR2)");
  tmd_close_all();
  TmdReader f("MAIN.TMD");
  ASSERT_TRUE(f.ok());
  ASSERT_EQ(f.dims("/AnalysisSet1/DataGroup1/thermalNodesRealData"), (std::vector<hsize_t>{1, 5, 2}));
  EXPECT_EQ(f.reals("/AnalysisSet1/DataGroup1/thermalNodesRealData"),
            (std::vector<double>{1001, 2001, 1002, 2002, 1003, 2003, 1004, 2004, 1005, 2005}));
  EXPECT_EQ(f.ints("/AnalysisSet1/DataGroup1/thermalNodesIntegerData"),
            (std::vector<std::int32_t>{101, 201, 102, 202, 103, 203, 104, 204, 105, 205}));
  const auto strings = f.strings("/AnalysisSet1/DataGroup1/thermalNodesStringData");
  ASSERT_EQ(strings.size(), 5u * 3u);  // Type, then the two texts
  EXPECT_EQ(strings[3 + 1], pad("e1n2", 24));
  EXPECT_EQ(strings[3 + 2], pad("e2n2", 24));
  EXPECT_EQ(f.reals("/AnalysisSet1/DataGroup1/fluidNodesRealData"), (std::vector<double>{51001, 52001, 51002, 52002}));
  EXPECT_EQ(f.ints("/AnalysisSet1/DataGroup1/fluidNodesIntegerData"),
            (std::vector<std::int32_t>{50101, 50201, 50102, 50202}));
}

// Hand-worked conductor rows of the example model: MAIN's two parallel
// linear conductors 1-2, the inactive 2-3, the radiative 1-3, the fluidic
// 1-10 listed from the fluid node, the link 10-11 from its first node; SUB's
// conductor is not listed because its lower-index node has status "C".
TEST_F(TmdFile, ConductorRowsAndValuesFollowTheStoreWalk) {
  dump_at(0.0);
  tmd_close_all();
  TmdReader f("MAIN.TMD");
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f.ints("/AnalysisSet1/conductorsGL"), (std::vector<std::int32_t>{1, 2, 1, 1, 1, 2, 2, 1, 2, 3, 1, 1}));
  EXPECT_EQ(f.reals("/AnalysisSet1/DataGroup1/conductorDataGL"), (std::vector<double>{0.5, 1.0, 0.7, 1.0, 0.9, -2.0}));
  EXPECT_EQ(f.ints("/AnalysisSet1/conductorsGR"), (std::vector<std::int32_t>{1, 3, 1, 1}));
  EXPECT_EQ(f.reals("/AnalysisSet1/DataGroup1/conductorDataGR"), (std::vector<double>{0.04, 1.0}));
  EXPECT_EQ(f.ints("/AnalysisSet1/conductorsGF"), (std::vector<std::int32_t>{-1, 1, 1, 1}));
  EXPECT_EQ(f.reals("/AnalysisSet1/DataGroup1/conductorDataGF"), (std::vector<double>{3.0, 1.0}));
  EXPECT_EQ(f.ints("/AnalysisSet1/conductorsM_GP"), (std::vector<std::int32_t>{-1, -2, 1, 1}));
  EXPECT_EQ(f.reals("/AnalysisSet1/DataGroup1/conductorDataM"), (std::vector<double>{0.3, 1.0}));
  EXPECT_EQ(f.reals("/AnalysisSet1/DataGroup1/conductorDataGP"), (std::vector<double>{0.125, 1.0}));
  EXPECT_FALSE(f.exists("/AnalysisSet1/conductorsGV"));
  EXPECT_FALSE(f.exists("/AnalysisSet1/DataGroup1/conductorDataGV"));
}

TEST_F(TmdFile, WithoutNodesConductorRowsReferenceListPositions) {
  dump_at(0.0, "CONDUCTORS(GF, M)", "ROWS");
  tmd_close_all();
  TmdReader f("ROWS.TMD");
  ASSERT_TRUE(f.ok());
  EXPECT_FALSE(f.exists("/AnalysisSet1/thermalNodes"));
  EXPECT_FALSE(f.exists("/AnalysisSet1/conductorsGL"));
  EXPECT_EQ(f.ints("/AnalysisSet1/conductorsGF"), (std::vector<std::int32_t>{-6, 1, 1, 1}));
  EXPECT_EQ(f.ints("/AnalysisSet1/conductorsM_GP"), (std::vector<std::int32_t>{-6, -7, 1, 1}));
  EXPECT_TRUE(f.exists("/AnalysisSet1/DataGroup1/conductorDataM"));
  EXPECT_FALSE(f.exists("/AnalysisSet1/DataGroup1/conductorDataGP"));
  EXPECT_FALSE(f.exists("/AnalysisSet1/controlConstantsReal"));
}

TEST_F(TmdFile, ATimeNotAfterTheLastStartsTheNextSolutionAndLeavesTheFirstFile) {
  dump_at(0.0);
  dump_at(10.0);
  dump_at(10.0);  // equal time: solution 2
  ASSERT_TRUE(std::filesystem::exists("MAIN.TMD2"));
  const std::string first = read_file("MAIN.TMD");
  dump_at(20.0);
  dump_at(5.0);  // earlier time: solution 3
  dump_at(6.0);
  tmd_close_all();
  EXPECT_EQ(read_file("MAIN.TMD"), first);
  EXPECT_EQ(dmptmd_table().suffixes[0], 3);
  EXPECT_EQ(dmptmd_table().numbasenames, 1);
  EXPECT_EQ(TmdReader("MAIN.TMD").reals("/AnalysisSet1/DataGroup1/times"), (std::vector<double>{0.0, 10.0}));
  EXPECT_EQ(TmdReader("MAIN.TMD2").reals("/AnalysisSet1/DataGroup1/times"), (std::vector<double>{10.0, 20.0}));
  EXPECT_EQ(TmdReader("MAIN.TMD3").reals("/AnalysisSet1/DataGroup1/times"), (std::vector<double>{5.0, 6.0}));
  int status = 0;
  const std::string dump = command_output("h5dump -a /AnalysisSet1/DataGroup1/Description MAIN.TMD2", status);
  EXPECT_NE(dump.find("\"Solution number 2"), std::string::npos) << dump;
}

TEST_F(TmdFile, CloseLeavesNoOpenObjectOfTheFile) {
  dump_at(0.0);
  ASSERT_TRUE(tmd_slot(1).fileid.ok());
  EXPECT_GT(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), 1);
  std::int32_t status = 99;
  tmdclosefile(1, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), 0);
  EXPECT_FALSE(tmd_slot(1).fileid.ok());
  EXPECT_FALSE(tmd_slot(1).timesdatasetid.ok());
  EXPECT_EQ(tmd_slot(1).countgl, 0);
  // A free slot is left alone, its status untouched.
  status = 99;
  tmdclosefile(1, status);
  EXPECT_EQ(status, 99);
  // The closed file is complete: another process reads it.
  int rc = 0;
  command_output("h5dump -H MAIN.TMD", rc);
  EXPECT_EQ(rc, 0);
}

// The texts of the printed frames, their lines joined without labels.
std::string framed_text(const std::string& printed) {
  std::string text;
  for (const std::string& line : split_lines(printed))
    if (line.rfind("@", 0) == 0 && line.size() > 27) text += line.substr(27);
  return text;
}

TEST_F(TmdFile, AnUnwritableDirectoryIsFatalWithExitStatusOne) {
  RunEndThrows guard;
  const int status = run_end_status([] { dump_at(0.0, kEverything, "no_such_dir/X"); });
  EXPECT_EQ(status, 1);
  EXPECT_NE(framed_text(printed()).find("Failed to open file no_such_dir/X.TMD: no such file or directory"),
            std::string::npos)
      << printed();
  EXPECT_FALSE(std::filesystem::exists("no_such_dir"));
}

// A file on a full disk: the message gives the system's reason, not only that
// the HDF5 library failed, and the library's failure is noted
// (h5::call_failed: the run's close-down then leaves the library alone). In a child process: the library
// keeps what it could not finish until the process ends.
TEST_F(TmdFile, AFileOnAFullDiskIsFatalWithTheSystemsReason) {
  const FileThatCannotGrow full;
  ASSERT_TRUE(full.ok());
  std::filesystem::create_symlink(full.path(), "FULL.TMD");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    RunEndThrows guard;
    // (The flag is the process's and never cleared: an earlier test of this
    // binary may have set it. The child starts it clear.)
    h5::call_failed() = false;
    const int status = run_end_status([] { dump_at(0.0, kEverything, "FULL"); });
    io::unit_flush(6);
    ::_exit(status == 1 && h5::call_failed() ? 0 : 1);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << printed();
  EXPECT_NE(framed_text(printed()).find("Failed to open file FULL.TMD: operation not permitted"), std::string::npos)
      << printed();
}

// A results file whose name a FIFO, a folder or a device has taken is
// refused by name before the library opens it, and the run ends with exit
// status 1: a FIFO or a device holds no file, a folder no data.
TEST_F(TmdFile, AResultsFileNameThatIsNoRegularFileIsRefused) {
  ASSERT_EQ(::mkfifo("PIPE.TMD", 0644), 0);
  std::filesystem::create_directory("DIR.TMD");
  std::filesystem::create_symlink("/dev/null", "NULL.TMD");
  const std::pair<const char*, const char*> cases[] = {
      {"PIPE", "a FIFO"}, {"DIR", "a folder"}, {"NULL", "a character device"}};
  for (const auto& [base, kind] : cases) {
    SCOPED_TRACE(base);
    RunEndThrows guard;
    const std::string b = base;
    EXPECT_EQ(run_end_status([&b] { dump_at(0.0, kEverything, b); }), 1);
    const std::string file = b + ".TMD";
    EXPECT_NE(framed_text(printed()).find("Failed to open file " + file + ": not a regular file (" + file + " is " +
                                          kind + ")"),
              std::string::npos)
        << printed();
  }
}

// A results file whose name leads to another results file of the run (a
// symbolic or a hard link left in the folder) is refused, naming both, and
// the file the run wrote first keeps its bytes. The same name made again is
// the writer's own new file.
TEST_F(TmdFile, AResultsFileThatIsAnotherOfTheRunsOutputsIsRefusedAndTheOtherKept) {
  dump_at(0.0, kEverything, "FIRST");
  dump_at(1.0, kEverything, "FIRST");
  tmd_close_all();
  const std::string first = read_file("FIRST.TMD");
  ASSERT_FALSE(first.empty());
  std::filesystem::create_symlink("FIRST.TMD", "SECOND.TMD");
  std::filesystem::create_hard_link("FIRST.TMD", "THIRD.TMD");
  for (const std::string base : {"SECOND", "THIRD"}) {
    SCOPED_TRACE(base);
    RunEndThrows guard;
    EXPECT_EQ(run_end_status([&base] { dump_at(0.0, kEverything, base); }), 1);
    EXPECT_NE(framed_text(printed()).find("Failed to open file " + base +
                                          ".TMD: the same file as the run's output FIRST.TMD, which the run leaves "
                                          "as it is"),
              std::string::npos)
        << printed();
    EXPECT_EQ(read_file("FIRST.TMD"), first);
  }
  std::int32_t status = 99;
  tmdcreatefile("FIRST.TMD", 1, status);
  EXPECT_EQ(status, 0);
  tmd_close_all();
}

TEST_F(TmdFile, ABaseNameTooLongForItsSuffixIsRefused) {
  const std::string too_long(252, 'a');
  dump_at(0.0, kEverything, too_long);
  EXPECT_EQ(dmptmd_table().numbasenames, 0);
  EXPECT_NE(printed().find("File name too long"), std::string::npos);
  // 251 characters keep ".TMD", but not ".TMD2": the second solution is refused
  // and the first file stays as it was.
  const std::string longest(251, 'b');
  dump_at(0.0, "CONSTANTS", longest);
  dump_at(1.0, "CONSTANTS", longest);
  ASSERT_TRUE(std::filesystem::exists(longest + ".TMD"));
  dump_at(0.5, "CONSTANTS", longest);
  EXPECT_EQ(dmptmd_table().suffixes[0], 1);
  tmd_close_all();
  EXPECT_EQ(TmdReader(longest + ".TMD").reals("/AnalysisSet1/DataGroup1/times"), (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(seterx_message_count(), 2);
}

TEST_F(TmdFile, TheHundredthBaseNameIsRefusedAndTheOthersGoOn) {
  for (int k = 1; k <= 99; ++k) dump_at(0.0, "CONSTANTS", "B" + std::to_string(k));
  EXPECT_EQ(dmptmd_table().numbasenames, 99);
  dump_at(0.0, "CONSTANTS", "B100");
  EXPECT_FALSE(std::filesystem::exists("B100.TMD"));
  const auto frames = printed_frames(printed());
  ASSERT_EQ(frames.size(), 1u) << printed();
  EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx,
                                "Too many file basenames@Preparing to write TMD file@Maximum number of TMD file "
                                "basenames is 99.<NL>Request denied: B100@DMPTMD called in MAIN",
                                3, 2, "DmptmdReal"));
  dump_at(1.0, "CONSTANTS", "B1  ");  // trailing blanks: the same entry
  tmd_close_all();
  EXPECT_EQ(TmdReader("B1.TMD").reals("/AnalysisSet1/DataGroup1/times"), (std::vector<double>{0.0, 1.0}));
}

TEST_F(TmdFile, ALaterSelectionIsWrittenWithinTheCapturedShapesAndWarnedOnce) {
  dump_at(0.0, "NODES(T)", "SEL");
  dump_at(1.0, "NODES(T, C), CONDUCTORS", "SEL", -2);
  dump_at(2.0, "NODES", "SEL");
  tmd_close_all();
  const std::string out = printed();
  const auto first = out.find("Selection differs");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(out.find("Selection differs", first + 1), std::string::npos);
  TmdReader f("SEL.TMD");
  EXPECT_EQ(f.dims("/AnalysisSet1/DataGroup1/thermalNodesRealData"), (std::vector<hsize_t>{3, 5, 1}));
  EXPECT_FALSE(f.exists("/AnalysisSet1/DataGroup1/conductorDataGL"));
  const auto t = f.reals("/AnalysisSet1/DataGroup1/thermalNodesRealData");
  EXPECT_EQ(t[5], 21.5);  // slice 1, node 1: still the temperature of the first node
}

TEST_F(TmdFile, ASubmodelReferenceSelectsNodesAndConstants) {
  dump_at(0.0, kEverything, "ONLYSUB", -2);
  tmd_close_all();
  TmdReader f("ONLYSUB.TMD");
  EXPECT_EQ(f.ints("/AnalysisSet1/thermalNodes"), (std::vector<std::int32_t>{1, 2, 2, 2}));
  EXPECT_FALSE(f.exists("/AnalysisSet1/fluidNodes"));
  EXPECT_EQ(f.reals("/AnalysisSet1/DataGroup1/userConstantsRealData"), (std::vector<double>{3.5}));
  EXPECT_FALSE(f.exists("/AnalysisSet1/userConstantsInteger"));
  // Node 4 has status "C": the conductor it lists gives no row.
  EXPECT_FALSE(f.exists("/AnalysisSet1/conductorsGL"));
}

TEST_F(TmdFile, TheWriterReportsAFreeSlotAsAFailure) {
  tmvvariablesupdate(1, std::vector<std::int32_t>(6, 1), "d", 7, "TEST", "date", "job", "time", 0, 0, 0, 0, 0, 2, 0, 0,
                     std::vector<std::int32_t>(41, 1), TextVec(), 0, 0, 0.0, 0, 0, 0, 0, 0, 0, "");
  std::int32_t status = 0;
  tmdwritedata(status);
  EXPECT_LT(status, 0);
  status = 0;
  tmdcreatedatasets(status);
  EXPECT_LT(status, 0);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
