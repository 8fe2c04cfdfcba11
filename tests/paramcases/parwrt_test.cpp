// Per-case files: their names, which files a run opens, the output dispatch
// of the blocks, and the per-case TMD files.
#include "paramcases/parwrt.hpp"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/control_constants.hpp"
#include "frame/files.hpp"
#include "output/tmd_file.hpp"
#include "paramcases/par_tmd.hpp"
#include "paramcases/records.hpp"
#include "runtime/hdf5_handles.hpp"
#include "runtime/units.hpp"
#include "tests/paramcases/par_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

// Unit number that the tests give PARFIL for the per-case listings; TearDown closes it.
constexpr int kListing = 22;

// The cases show that trailing blanks of the title are dropped, an all-blank title leaves no
// suffix, a leading blank becomes '-', and '/', '\\', tab and DEL become '-' while '.' stays. The
// long stem comes out shortened to VORN_SAT.
TEST(ParFileBase, TheStemTheCaseNumberAndTheTitleMakeTheBase) {
  struct Case {
    const char* stem;
    std::int32_t number;
    const char* title;
    const char* base;
  };
  for (const Case& c : {
           Case{"PLATE", 0, "ORIGINAL", "PLATE_PAR0000_ORIGINAL"},
           Case{"PLATE", 3, "HOT CASE", "PLATE_PAR0003_HOT-CASE"},
           Case{"PLATE", 4, "        ", "PLATE_PAR0004"},
           Case{"PLATE", 9999, " LEAD", "PLATE_PAR9999_-LEAD"},
           Case{"VORN_SAT_ACASE01", 12, "TANK HEATER OFF +11", "VORN_SAT_PAR0012_TANK-HEATER-OFF-+11"},
           // Only in file names: no way out of the run folder.
           Case{"PLATE", 1, "/../../x", "PLATE_PAR0001_-..-..-x"},
           Case{"PLATE", 1, "A\\B\tC\x7f", "PLATE_PAR0001_A-B-C-"},
       }) {
    EXPECT_EQ(par_file_base(c.stem, c.number, c.title), c.base) << c.title;
  }
}

// Loads the constants model, so ALPHA (1.5) is there for the CSV list "(ALPHA)".
class ParFiles : public ParFixture {
 protected:
  void SetUp() override {
    ParFixture::SetUp();
    load_constants_model();
  }
  void TearDown() override {
    io::unit_close(kUnitCsv);
    io::unit_close(kListing);
    tmd_reset_for_tests();
    ParFixture::TearDown();
  }

  // PARFIL for a case; its status.
  static std::int32_t name_files(std::int32_t case_number, std::string_view title, std::int32_t csv_multiple = 0,
                                 std::int32_t parmonly = 0, std::int32_t output_multiple = 0) {
    std::int32_t status = -1;
    // Passes the list "(ALPHA)" padded to 256 and PARCHR's file base, which PARFIL sets; the first
    // test reads it back as CONSTS_PAR0001_HOT.
    PARFIL(parmonly, "CONSTS", csv_multiple, case_number, 1, text_padded("(ALPHA)", 256), PARCHR.file_base(),
           text_padded(title, 24), output_multiple, kListing, kUnitCsv, status);
    return status;
  }
  // Sets the case name and time that a record carries, then calls PARWRT as the OUTPUTS block
  // does.
  static void row(std::string_view title, double t) {
    gcc_setparnam(title);
    gcc_settimen(t);
    PARWRT("OUTPUTS");
  }
};

TEST_F(ParFiles, OneCsvFileForAllRunsIsOpenedByTheFirstRun) {
  // PARNUM(3) = 1 switches the CSV output on; with 0 PARWRT writes nothing, as the dispatch test
  // shows at its end.
  PARNUM(3) = 1;
  text_assign(PARCHR.csv_list(), "(ALPHA)");
  ASSERT_EQ(name_files(0, "ORIGINAL"), 0);
  row("ORIGINAL", 0.0);
  ASSERT_EQ(name_files(1, "HOT"), 0);  // leaves the file open
  // The next record's first column reads 1, the value set here.
  PARNUM(2) = 1;
  row("HOT", 0.0);
  par_close_case_files();
  const auto lines = lines_of("CONSTS_PAR.csv");
  // Three head lines (the column heading is the third), then one record per run.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "Parameter case number,Parameter case name,Time,ALPHA");
  // Case number, name, time with four decimals in E form, then ALPHA with six.
  EXPECT_EQ(lines[3], "0,ORIGINAL, 0.0000E+00, 1.500000E+00");
  EXPECT_EQ(lines[4], "1,HOT, 0.0000E+00, 1.500000E+00");
  // The file base is left naming the last case.
  EXPECT_EQ(std::string(text_trimmed(PARCHR.file_base().view())), "CONSTS_PAR0001_HOT");
}

// The kit's standard blocks call PARWRT at every output time; a model's own
// call at the same time adds nothing, while the next output time and the
// next run's first one are written.
TEST_F(ParFiles, OneRecordPerOutputTimeOfARun) {
  PARNUM(3) = 1;
  text_assign(PARCHR.csv_list(), "(ALPHA)");
  ASSERT_EQ(name_files(0, "ORIGINAL"), 0);
  // Four calls at two times give two records: a repeated time within a run adds none.
  for (const double t : {0.0, 0.0, 600.0, 600.0}) row("ORIGINAL", t);
  ASSERT_EQ(name_files(1, "HOT"), 0);
  PARNUM(2) = 1;
  // A new case writes at 600 even though the last run's record had the same time; the repeat below
  // adds nothing.
  row("HOT", 600.0);
  row("HOT", 600.0);
  par_close_case_files();
  const auto lines = lines_of("CONSTS_PAR.csv");
  // 3 heads + 2 records of the base run + 1 of case 1.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "0,ORIGINAL, 0.0000E+00, 1.500000E+00");
  EXPECT_EQ(lines[4], "0,ORIGINAL, 6.0000E+02, 1.500000E+00");
  EXPECT_EQ(lines[5], "1,HOT, 6.0000E+02, 1.500000E+00");
}

TEST_F(ParFiles, WithParametersOnlyTheSingleFileIsOpenedByCaseOne) {
  // With parmonly 1, case 1 opens the single file and case 2 adds nothing; the 3 lines are only
  // the heads.
  ASSERT_EQ(name_files(1, "HOT", 0, 1), 0);
  ASSERT_EQ(name_files(2, "COLD", 0, 1), 0);
  io::unit_close(kUnitCsv);
  EXPECT_EQ(lines_of("CONSTS_PAR.csv").size(), 3u);
}

TEST_F(ParFiles, OneCsvFilePerRunHasItsOwnHeads) {
  // csv_multiple 1: one file per run, named by the file base plus ".csv", each with its own three
  // heads.
  ASSERT_EQ(name_files(0, "ORIGINAL", 1), 0);
  ASSERT_EQ(name_files(3, "HOT CASE", 1), 0);
  ASSERT_EQ(name_files(4, "/../../x", 1), 0);
  io::unit_close(kUnitCsv);
  for (const char* file :
       {"CONSTS_PAR0000_ORIGINAL.csv", "CONSTS_PAR0003_HOT-CASE.csv", "CONSTS_PAR0004_-..-..-x.csv"}) {
    EXPECT_EQ(lines_of(file).size(), 3u) << file;
  }
  EXPECT_FALSE(fs::exists("CONSTS_PAR.csv"));
}

TEST_F(ParFiles, OneListingPerRunTakesThePrintedOutput) {
  ASSERT_EQ(name_files(0, "ORIGINAL", 0, 0, 1), 0);
  ASSERT_EQ(io::unit_write_line(kListing, " BASE RUN"), 0);
  ASSERT_EQ(name_files(1, "HOT", 0, 0, 1), 0);
  ASSERT_EQ(io::unit_write_line(kListing, " CASE 1"), 0);
  io::unit_close(kListing);
  EXPECT_EQ(lines_of("CONSTS_PAR0000_ORIGINAL.out"), std::vector<std::string>{" BASE RUN"});
  EXPECT_EQ(lines_of("CONSTS_PAR0001_HOT.out"), std::vector<std::string>{" CASE 1"});
}

TEST_F(ParFiles, AFileThatCannotBeOpenedStopsTheRun) {
  // A folder with the CSV file's name makes the open fail, so PARFIL returns a non-zero status.
  fs::create_directory("CONSTS_PAR.csv");
  EXPECT_NE(name_files(0, "ORIGINAL"), 0);
}

// A run's CSV file or listing that cannot be opened (its name leads to one
// of the run's inputs, or a folder has it) stops the run, and the previous
// run's file stays as that run wrote it.
TEST_F(ParFiles, AFileThatCannotBeOpenedLeavesThePreviousRunsFileAsItWas) {
  PARNUM(3) = 1;
  text_assign(PARCHR.csv_list(), "(ALPHA)");
  ASSERT_EQ(name_files(0, "ORIGINAL", 1, 0, 1), 0);
  row("ORIGINAL", 0.0);
  ASSERT_EQ(io::unit_write_line(kListing, " BASE RUN"), 0);
  std::ofstream("INPUT.DAT") << "read by the run\n";
  io::run_input_note("INPUT.DAT");
  // The case-1 CSV name links to a noted run input; the check at the end shows the input left
  // untouched.
  fs::create_symlink("INPUT.DAT", "CONSTS_PAR0001_HOT.csv");
  // Case 1's listing still takes the next line despite the failure, as the last check shows.
  EXPECT_NE(name_files(1, "HOT", 1, 0, 1), 0);
  ASSERT_EQ(io::unit_write_line(kListing, " CASE 1"), 0);
  fs::create_directory("CONSTS_PAR0002_COLD.csv");
  // No per-run listing here; the blocked CSV file alone fails the call.
  EXPECT_NE(name_files(2, "COLD", 1, 0, 0), 0);
  fs::create_directory("CONSTS_PAR0003_WARM.out");
  // This time the listing's .out name is a folder.
  EXPECT_NE(name_files(3, "WARM", 1, 0, 1), 0);
  io::unit_close(kUnitCsv);
  io::unit_close(kListing);
  const auto csv = lines_of("CONSTS_PAR0000_ORIGINAL.csv");
  // Case 0's file holds its heads and its one record; the failed calls added nothing.
  ASSERT_EQ(csv.size(), 4u);
  EXPECT_EQ(csv[3], "0,ORIGINAL, 0.0000E+00, 1.500000E+00");
  EXPECT_EQ(lines_of("INPUT.DAT"), std::vector<std::string>{"read by the run"});
  EXPECT_EQ(lines_of("CONSTS_PAR0000_ORIGINAL.out"), std::vector<std::string>{" BASE RUN"});
  EXPECT_EQ(lines_of("CONSTS_PAR0001_HOT.out"), std::vector<std::string>{" CASE 1"});
}

// OUTPUT_FROM chooses the block whose calls write; any other name writes
// nothing, and nothing is written when no output is switched on.
TEST_F(ParFiles, TheBlockChosenByTheOptionsTriggersTheOutput) {
  PARNUM(3) = 1;
  text_assign(PARCHR.csv_list(), "(ALPHA)");
  ASSERT_EQ(name_files(0, "ORIGINAL"), 0);
  gcc_setparnam("ORIGINAL");
  // Flushes the unit so the file on disk holds every record, then counts lines past the three
  // heads.
  const auto rows = [] {
    io::unit_flush(kUnitCsv);
    return lines_of("CONSTS_PAR.csv").size() - 3;
  };
  struct Case {
    // Stored in PARNUM(5): 0 makes OUTPUTS calls write, 1 makes VARIABLES2 calls write.
    std::int32_t from_variables2;
    const char* block;
    std::size_t rows;
  };
  std::size_t expected = 0;
  for (const Case& c : {Case{0, "OUTPUTS", 1}, Case{0, "VARIABLES2", 0}, Case{1, "OUTPUTS", 0},
                        Case{1, "VARIABLES2", 1}, Case{1, "VARIABLES1", 0}}) {
    PARNUM(5) = c.from_variables2;
    // A new time per call; a repeated time would add no record even from the chosen block.
    gcc_settimen(static_cast<double>(expected));
    PARWRT(c.block);
    expected += c.rows;
    EXPECT_EQ(rows(), expected) << c.block << " " << c.from_variables2;
  }
  // With all output off, even the chosen block writes nothing.
  PARNUM(3) = 0;
  PARWRT("VARIABLES2");
  EXPECT_EQ(rows(), expected);
}

// Reads the Description attribute of /AnalysisSet1/DataGroup1 as a fixed-size string and trims its
// padding; "(no file)" when the file cannot be opened.
std::string description_of(const std::string& file) {
  h5::Handle f(H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
  if (!f.ok()) return "(no file)";
  h5::Handle a(H5Aopen_by_name(f.get(), "/AnalysisSet1/DataGroup1", "Description", H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
  h5::Handle type(H5Aget_type(a.get()), H5Tclose);
  // Sized to the attribute type, so H5Aread fills the whole string.
  std::string text(H5Tget_size(type.get()), '\0');
  H5Aread(a.get(), type.get(), text.data());
  return std::string(text_trimmed(text));
}

// The number of time slices, taken as the length of the times dataset.
std::size_t slices_of(const std::string& file) {
  h5::Handle f(H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
  h5::Handle ds(H5Dopen2(f.get(), "/AnalysisSet1/DataGroup1/times", H5P_DEFAULT), H5Dclose);
  h5::Handle space(H5Dget_space(ds.get()), H5Sclose);
  hsize_t n = 0;
  // Only the first dimension is read into n.
  H5Sget_simple_extent_dims(space.get(), &n, nullptr);
  return n;
}

// The per-case TMD files follow the same rule as the GFF files: one per case,
// the next of the same case when a solution starts again.
TEST_F(ParFiles, PerCaseTmdFilesAreNumberedLikeTheGffFiles) {
  // Sets the case name and time, then ParTmd writes the NODES list for the case to the file named
  // by base plus ".TMD".
  const auto at = [](std::int32_t case_number, std::string_view title, std::string_view base, double t) {
    gcc_setparnam(title);
    gcc_settimen(t);
    ParTmd(text_padded("NODES", 256), text_padded(base, 50), case_number);
  };
  at(0, "ORIGINAL", "B", 0.0);
  at(0, "ORIGINAL", "B", 10.0);
  // An equal time starts a new solution, which goes to B.TMD2.
  at(0, "ORIGINAL", "B", 10.0);  // the same time: a new solution
  // Case 1 with base C gets its own first file, C.TMD.
  at(1, "HOT", "C", 0.0);
  tmd_close_all();
  EXPECT_EQ(slices_of("B.TMD"), 2u);
  EXPECT_EQ(slices_of("B.TMD2"), 1u);
  EXPECT_EQ(slices_of("C.TMD"), 1u);
  EXPECT_FALSE(fs::exists("C.TMD2"));
  // The description is "Parameter case", the case number and the title.
  EXPECT_EQ(description_of("B.TMD"), "Parameter case 0 ORIGINAL");
  EXPECT_EQ(description_of("B.TMD2"), "Parameter case 0 ORIGINAL");
  EXPECT_EQ(description_of("C.TMD"), "Parameter case 1 HOT");
}

TEST_F(ParFiles, ATmdFileThatCannotBeCreatedEndsTheRun) {
  gcc_setparnam("HOT");
  gcc_settimen(0.0);
  // ParTmd cannot create a file in a missing folder, so the run ends with status 1.
  EXPECT_EQ(run_end_status([] { ParTmd(text_padded("NODES", 256), text_padded("no-such-folder/B", 50), 2); }), 1);
  const auto frames = take_frames();
  ASSERT_FALSE(frames.empty());
  std::string text;
  for (const std::string& line : frames.back()) text += line;
  // The failure names the file with ".TMD" added and the case that was running.
  EXPECT_NE(text.find("Failed to open file no-such-folder/B.TMD"), std::string::npos) << text;
  EXPECT_NE(text.find("Running parameter case 2: HOT"), std::string::npos) << text;
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
