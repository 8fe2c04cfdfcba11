// File names, file operations and the termination-request file name.
#include "frame/files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "frame/flags.hpp"
#include "frame_fixture.hpp"
#include "runtime/iostat.hpp"
#include "runtime/units.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class FilesTest : public FrameFixture {};

TEST(FileNamesTest, StemsAndNames) {
  struct Case {
    const char* model_name;
    std::int64_t field_length;
    int n;
    int status;
    const char* name_of_kind_1;  // expected names of kinds 1, 10, 20 and 23 (when built)
    const char* name_of_kind_10;
    const char* name_of_kind_20;
    const char* name_of_kind_23;
  };
  const Case cases[] = {
      {"VORN_SAT_ACASE01        ", 24, 23, 0, "VORN_SAT.MDB", "VORN_SAT.DMP", "VORN_SAT.MON", "VORN_SAT.h"},
      {"SHORT                   ", 24, 23, 0, "SHORT.MDB", "SHORT.DMP", "SHORT.MON", "SHORT.h"},
      {"ABC DEFG", 24, 23, -1, "", "", "", ""},                        // non-blank after the first blank
      {"AB      X", 24, 23, 0, "AB.MDB", "AB.DMP", "AB.MON", "AB.h"},  // ... but only within the first 8
      {"ABCDEFG XTRA", 24, 23, 0, "ABCDEFG.MDB", "ABCDEFG.DMP", "ABCDEFG.MON", "ABCDEFG.h"},
      {"ABCDEFGH XTRA", 24, 23, 0, "ABCDEFGH.MDB", "ABCDEFGH.DMP", "ABCDEFGH.MON", "ABCDEFGH.h"},
      {"ABCDEFG ", 24, 23, 0, "ABCDEFG.MDB", "ABCDEFG.DMP", "ABCDEFG.MON", "ABCDEFG.h"},  // blank 8th: 7-character stem
      {"  LEADING", 24, 23, -1, "", "", "", ""},
      {"                        ", 24, 23, -1, "", "", "", ""},
      {"VORN_SAT_ACASE01", 24, 24, 1, "", "", "", ""},                        // more kinds than there are
      {"SHORT", 9, 23, 0, "SHORT.MDB", "SHORT.DMP", "SHORT.MON", "SHORT.h"},  // stem and extension just fit
      {"SHORT", 8, 23, -1, "", "", "", ""},
      {"VORN_SAT_ACASE01", 12, 23, 0, "VORN_SAT.MDB", "VORN_SAT.DMP", "VORN_SAT.MON", "VORN_SAT.h"},
      {"VORN_SAT_ACASE01", 11, 23, -1, "", "", "", ""},
      // Names that would lead the run's files out of its folder (the analysis-case file takes the whole name).
      {"../ESCMOD", 24, 23, -1, "", "", "", ""},
      {"A/B", 24, 23, -1, "", "", "", ""},
      {"ABCDEFGH/../../X", 24, 23, -1, "", "", "", ""},
      {"..\\ESCMOD", 24, 23, -1, "", "", "", ""},
      {"..      ", 24, 23, -1, "", "", "", ""},
      {"...", 24, 23, 0, "....MDB", "....DMP", "....MON", "....h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model_name) + " / " + std::to_string(c.field_length));
    TextArray names(24, c.field_length);
    int status = 99;
    SFLNAM(c.model_name, c.n, names, status);
    EXPECT_EQ(status, c.status);
    if (c.status != 0) {
      EXPECT_EQ(names.vec().pool().view(), std::string(static_cast<std::size_t>(24 * c.field_length), ' '));
      continue;
    }
    EXPECT_EQ(names(1).view(), text_padded(c.name_of_kind_1, static_cast<std::size_t>(c.field_length)));
    EXPECT_EQ(names(10).view(), text_padded(c.name_of_kind_10, static_cast<std::size_t>(c.field_length)));
    EXPECT_EQ(names(20).view(), text_padded(c.name_of_kind_20, static_cast<std::size_t>(c.field_length)));
    EXPECT_EQ(names(23).view(), text_padded(c.name_of_kind_23, static_cast<std::size_t>(c.field_length)));
    EXPECT_EQ(names(24).view(), std::string(static_cast<std::size_t>(c.field_length), ' '));  // kind 24: none
  }
}

TEST(FileNamesTest, AllKindsOfTheExample) {
  TextArray names(23, 24);
  int status = 0;
  SFLNAM("VORN_SAT_ACASE01", 23, names, status);
  ASSERT_EQ(status, 0);
  const char* expected[] = {".MDB", ".log", ".f",   ".lgf", ".SCA", ".SCB", ".SCC", ".SCD",
                            ".SCE", ".DMP", ".RST", ".PAR", ".COM", ".SCF", ".D0",  ".INP",
                            ".ELM", ".DAT", ".SCR", ".MON", ".UNF", ".TRA", ".h"};
  for (int k = 1; k <= 23; ++k) EXPECT_EQ(names(k).view(), text_padded(std::string("VORN_SAT") + expected[k - 1], 24));
}

TEST_F(FilesTest, TerminationRequestFileName) {
  SVMNAM("VORN_SAT_ACASE01");
  EXPECT_EQ(kill_file_name(), "VORN_SAT.kill");
  SVMNAM("ABC");
  EXPECT_EQ(kill_file_name(), "ABC.kill");
  CHKTRM();  // no such file: returns
}

TEST_F(FilesTest, FailedOpenPrintsTheFileErrorFrame) {
  capture_print();
  int status = 0;
  SOPSQ("missing.dat", "FORMATTED", "OLD", 10, status);
  EXPECT_EQ(status, io::kFileNotFound);
  const std::string b = "@" + std::string(26, ' ');
  const std::vector<std::string> expected = {
      b,
      "@" + std::string(60, '-') + " | MESSAGE    1 |-",
      b,
      "@@@@  SYSTEM ERROR         ",
      b,
      "@     Problem............: Error opening file",
      b + "File name = \"missing.dat\",  Unit no.= 10,  C++ I/O ",
      b + "error =7009 (file not found)",
      b,
      "@     Reference..........: (SOPSQ ,   1)",
      b,
      "@" + std::string(78, '-'),
      b,
  };
  EXPECT_EQ(split_lines(printed()), expected);
  EXPECT_FALSE(io::unit_is_open(10));
  // The frame's problem is its fixed first part; the line at the end of the
  // run names the file and the reason.
  EXPECT_EQ(run_end_line(1, "M", "P"),
            "M: exit status 1: Error opening file missing.dat: file not found (printed output: P)");
}

// A file that another unit holds open under another name (a link left in
// the folder): the frame names both, as for any output that leads to
// another, and the file that unit holds keeps what was written there.
TEST_F(FilesTest, AFileAnotherUnitHoldsUnderAnotherNameIsNamedWithThatName) {
  capture_print();
  int status = 0;
  SOPSQ("held.txt", "FORMATTED", "UNKNOWN", 9, status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(io::unit_write_line(9, "written first"), 0);
  ASSERT_EQ(io::unit_flush(9), 0);
  std::filesystem::create_symlink("held.txt", "link.txt");
  SOPSQ("link.txt", "FORMATTED", "UNKNOWN", 8, status);
  EXPECT_EQ(status, io::kAlreadyOpen);
  EXPECT_NE(printed().find("Output file link.txt is the run's output held.txt"), std::string::npos) << printed();
  EXPECT_EQ(printed().find("Error opening file"), std::string::npos) << printed();
  EXPECT_EQ(read_file("held.txt"), "written first\n");
}

TEST_F(FilesTest, FileErrorTextIs220Characters) {
  const std::string t = file_error_text("Error opening file", "a b", 4, -1);
  EXPECT_EQ(t.size(), 220u);
  EXPECT_EQ(t.substr(0, 71), "Error opening file@File name = \"a\",  Unit no.=  4,  C++ I/O error =  -1");
  // The reason stands beside the status: the operating system's for its
  // errors, ours for the layer's own.
  EXPECT_EQ(file_error_text("Error opening file", "a", 4, io::kErrnoBase + EACCES).substr(52, 39),
            "C++ I/O error =5013 (permission denied)");
  EXPECT_EQ(file_error_text("Error opening file", "a", 4, io::kFileNotFound).substr(52, 36),
            "C++ I/O error =7009 (file not found)");
}

TEST_F(FilesTest, BlankNameAndUnknownOpenStatus) {
  capture_print();
  int status = 0;
  SOPSQ("   ", "FORMATTED", "UNKNOWN", 9, status);
  EXPECT_EQ(status, kBlankFileName);
  EXPECT_TRUE(status < 1 || status > 6);
  EXPECT_EQ(printed(), "");  // no message for a blank name
  SOPSQ("x.txt", "FORMATTED", "SCRATCH", 9, status);
  EXPECT_EQ(status, io::kBadStatus);
  EXPECT_NE(printed().find("Error opening file"), std::string::npos);
}

TEST_F(FilesTest, UnknownOpenStartsAnExistingFileOver) {
  { std::ofstream("old.txt") << "line one\nline two\n"; }
  int status = 0;
  SOPSQ("old.txt", "FORMATTED", "UNKNOWN", 9, status);
  ASSERT_EQ(status, 0);
  io::unit_write_line(9, "new");
  SCLFIL("KEEP", 9, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file("old.txt"), "new\n");
}

TEST_F(FilesTest, ExistenceCloseAndPartialWrites) {
  { std::ofstream("present.PAR") << "x\n"; }
  TextArray names(3, 24);
  text_assign(names(2), "absent.PAR");
  int exists = -1;
  int status = -1;
  SFLXST(names, 3, exists, status);  // blank, absent, blank
  EXPECT_EQ(exists, 0);
  EXPECT_EQ(status, 0);
  text_assign(names(3), "present.PAR");
  SFLXST(names, 3, exists, status);
  EXPECT_EQ(exists, 1);
  SFLXST(names, 2, exists, status);  // only the first two are looked at
  EXPECT_EQ(exists, 0);

  capture_print();
  SCLFIL("DELETE", 4, status);  // never opened: no error, no message
  EXPECT_EQ(status, 0);

  SOPSQ("rows.csv", "FORMATTED", "UNKNOWN", kUnitCsv, status);
  ASSERT_EQ(status, 0);
  WRITEH(kUnitCsv, "a,", status);
  EXPECT_EQ(status, 0);
  WRITEH(kUnitCsv, "b,", status);
  io::unit_write_line(kUnitCsv, "c");
  EFLUSH(kUnitCsv);
  EXPECT_EQ(read_file("rows.csv"), "a,b,c\n");
  SCLFIL("DELETE", kUnitCsv, status);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(io::file_exists("rows.csv"));
  EXPECT_EQ(printed(), "");
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
