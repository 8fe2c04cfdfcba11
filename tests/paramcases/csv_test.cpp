// The parameter-case CSV file on the reference model REFS: heads and rows of
// every item kind (golden files), refused items, columns fixed when the heads
// are written, quoting, undefined values and write failures.
#include "paramcases/csv.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/files.hpp"
#include "frame/run_end.hpp"
#include "paramcases/parwrt.hpp"
#include "paramcases/records.hpp"
#include "runtime/iostat.hpp"
#include "runtime/units.hpp"
#include "tests/paramcases/refs_fixture.hpp"
#include "tests/support/golden.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

constexpr int kUnit = 21;

std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Fields of a line: commas outside double quotes separate them.
std::size_t field_count(const std::string& line) {
  std::size_t n = 1;
  bool inside = false;
  for (const char c : line) {
    if (c == '"') inside = !inside;
    if (c == ',' && !inside) ++n;
  }
  return n;
}

class Csv : public RefsFixture {
 protected:
  void SetUp() override {
    RefsFixture::SetUp();
    load_refs_model();
    std::memcpy(JOBINF.RunDate, "05 May       2026", 17);
    std::memcpy(JOBINF.RunTime, "10:42:17", 8);
  }
  void TearDown() override {
    io::unit_close(kUnit);
    RefsFixture::TearDown();
  }

  // Opens the file and writes its opening lines; PARHDC's status.
  std::int32_t heads(std::string_view list, const std::string& file = "T.csv") {
    EXPECT_EQ(io::unit_open(kUnit, file, io::Form::Formatted, "UNKNOWN"), 0);
    std::int32_t status = -1;
    PARHDC(text_padded(list, 256), 1, kUnit, status);
    io::unit_flush(kUnit);
    return status;
  }
  // One row at time t of case `case_number`; PARCSV's status.
  static std::int32_t row(std::string_view list, double t = 0.0, std::int32_t case_number = 1,
                          std::string_view title = "HOT") {
    gcc_settimen(t);
    gcc_setparnam(title);
    std::int32_t status = -1;
    PARCSV(text_padded(list, 256), case_number, 1, kUnit, status);
    io::unit_flush(kUnit);
    return status;
  }
  std::string text(const std::string& file = "T.csv") const { return file_text(dir() / file); }
};

// Every kind of item, heads and rows, against files checked by hand.
TEST_F(Csv, HeadsAndRowsOfEveryItemKind) {
  const std::vector<std::string> lists = {
      "(T:*,C:'#1-3',L:PLATE:*,POWER:*,ZONE5,TAG:HOT,P:*,TIMEN,NODES,PLATE:NODES,GROUP,TIMELA)",
      "(MAT(*,2),CMAT(*,*),ICUBE(2,*,1),NAMES(2),PLATE:VEC(*),GL(1,2),GL(*),GF(1,2),GF(11,3),GR(*),GV:PLATE:(*),"
      "M(*),GP(*),GL(5,7,2))",
  };
  std::string all;
  for (std::size_t k = 0; k < lists.size(); ++k) {
    const std::string file = "T" + std::to_string(k) + ".csv";
    ASSERT_EQ(heads(lists[k], file), 0) << printed();
    ASSERT_EQ(row(lists[k], 0.0, 0, "ORIGINAL"), 0);
    gar_thermalnodetemps(1) = -12.5;
    ASSERT_EQ(row(lists[k], 3600.0, 3, "HOT CASE"), 0);
    io::unit_close(kUnit);
    const std::string t = text(file);
    const auto lines = split_lines(t);
    ASSERT_EQ(lines.size(), 5u) << t;
    // As many fields in every row as heads.
    EXPECT_EQ(field_count(lines[3]), field_count(lines[2])) << t;
    EXPECT_EQ(field_count(lines[4]), field_count(lines[2])) << t;
    all += t;
  }
  EXPECT_EQ(take_frames().size(), 0u);
  compare_with_golden_file(all, "paramcases", "refs_heads_and_rows.csv");
}

TEST_F(Csv, RefusedItemsEndTheHeadLineAndAreReported) {
  struct Case {
    std::string list;
    std::int32_t status;
    std::string head_line;                                           // "" when none
    std::vector<std::tuple<std::string, int, std::string>> reports;  // text, number, routine
  };
  const std::string fixed = "Parameter case number,Parameter case name,Time";
  const auto processing = [](const std::string& item) {
    return std::make_tuple("Error processing CSV_ENTITIES at @" + item, 3, std::string("PARHDC"));
  };
  const std::vector<Case> cases = {
      {"T:1", 1, "", {{"Entity list must be enclosed in brackets", 1, "PARHDC"}}},
      {"()", 0, fixed, {}},
      {"(T:5,,C:5,)", 0, fixed + ",T5,C5", {}},
      {"(T5,T)", 3, fixed + ",T5", {{"Unrecognised entity reference@T", 4, "PRHCST"}, processing("T")}},
      {"(T(1,2))", 3, fixed, {{"Invalid entity type - not a conductor", 1, "PRHCND"}, processing("T(1,2)")}},
      {"(GL(1,7))", 3, fixed, {{"No matching conductors found@GL(1,7)", 2, "PRHCND"}, processing("GL(1,7)")}},
      {"(GL(1,2,3))", 3, fixed, {{"No matching conductors found@GL(1,2,3)", 2, "PRHCND"}, processing("GL(1,2,3)")}},
      {"(NOSUCH(1))", 3, fixed, {{"Unrecognised array name@NOSUCH(1)", 3, "PRHARR"}, processing("NOSUCH(1)")}},
      {"(XX:TIMEN)", 3, fixed, {{"Unrecognised submodel name@XX:TIMEN", 1, "PRHCST"}, processing("XX:TIMEN")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    take_frames();
    EXPECT_EQ(heads(c.list), c.status);
    const auto lines = split_lines(text());
    ASSERT_EQ(lines.size(), c.head_line.empty() ? 2u : 3u);
    EXPECT_EQ(lines[0], "TELKAR 2020;  MODEL REFS;  TIME 05 May       2026  10:42:17");
    EXPECT_EQ(lines[1], "");
    if (!c.head_line.empty()) {
      EXPECT_EQ(lines[2], c.head_line);
    }
    const auto frames = take_frames();
    ASSERT_EQ(frames.size(), c.reports.size());
    for (std::size_t k = 0; k < frames.size(); ++k) {
      const auto& [text, number, routine] = c.reports[k];
      EXPECT_EQ(frames[k], failure(text, number, routine));
    }
    io::unit_close(kUnit);
    fs::remove(dir() / "T.csv");
  }
}

// A node item whose entity has no values (a conductor keyword used as a node
// entity) gets heads for the nodes it names, and every row refuses it.
TEST_F(Csv, AnItemWithoutValuesIsRefusedInEveryRow) {
  ASSERT_EQ(heads("(T5,GL:*,C5)"), 0);
  take_frames();
  for (double t : {0.0, 10.0}) {
    EXPECT_EQ(row("(T5,GL:*,C5)", t), 0);
    const auto frames = take_frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], failure("Invalid or unrecognised entity type@GL:*", 2, "PRCNOD"));
  }
  const auto lines = split_lines(text());
  EXPECT_EQ(lines[2], "Parameter case number,Parameter case name,Time,T5,GL10,GL11,C5");
  EXPECT_EQ(lines[3], "1,HOT, 0.0000E+00, 5.000000E+01");
  EXPECT_EQ(lines[4], "1,HOT, 1.0000E+01, 5.000000E+01");
}

// The columns are those of the heads: a case that changes the character
// constant used as a node list, or the labels a label text selects by, does
// not move them.
TEST_F(Csv, ColumnsStayThoseOfTheHeads) {
  const std::string list = "(T:GROUP,T:'PANEL')";
  ASSERT_EQ(heads(list), 0);
  ArrayChanges changed;
  ASSERT_EQ(apply("CHANGE", "GROUP='#5'", changed), 0);
  ASSERT_EQ(apply("CHANGE", "L:'#1-2'='OTHER'", changed), 0);
  ASSERT_EQ(row(list), 0);
  const auto lines = split_lines(text());
  EXPECT_EQ(lines[2],
            "Parameter case number,Parameter case name,Time,T1,T2,T3,T1,T2,T:PLATE:PANEL:1,"
            "T:PLATE:PANEL:2,T:PLATE:PANEL:3");
  EXPECT_EQ(field_count(lines[3]), field_count(lines[2]));
  EXPECT_EQ(lines[3].substr(0, 34), "1,HOT, 0.0000E+00, 1.000000E+01, 2");
}

// Texts are quoted with their double quotes doubled; a title only when it
// needs it. Undefined values are "U".
// What the guide promises a reader of the file: the heads are its third line
// (a table reader skips two lines: the banner and an empty line), and at
// 2.0E5 s rows 4 s apart share their Time (five significant digits) while a
// TIMEN item tells them apart (seven).
TEST_F(Csv, HeadsFollowTwoLinesAndTimenCarriesSevenDigits) {
  ASSERT_EQ(heads("(TIMEN)"), 0);
  ASSERT_EQ(row("(TIMEN)", 200000.0), 0);
  ASSERT_EQ(row("(TIMEN)", 200004.0), 0);
  const auto lines = split_lines(text());
  ASSERT_EQ(lines.size(), 5u) << text();
  EXPECT_NE(lines[0], "");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Parameter case number,Parameter case name,Time,TIMEN");
  EXPECT_EQ(lines[3], "1,HOT, 2.0000E+05, 2.000000E+05");
  EXPECT_EQ(lines[4], "1,HOT, 2.0000E+05, 2.000040E+05");
}

TEST_F(Csv, TextsAreQuotedAndUndefinedValuesAreU) {
  const std::string list = "(L1,L2,T1,ZONE1,T2)";
  ASSERT_EQ(heads(list), 0);
  ArrayChanges changed;
  ASSERT_EQ(apply("CHANGE", "L1='SAY \"HI\"'", changed), 0);
  double undefined = 0.0;
  const std::int32_t word = kUndefined;
  std::memcpy(&undefined, &word, sizeof word);
  gar_thermalnodetemps(1) = undefined;
  gar_thermalnodeuserentityvalsint(1) = kUndefined;
  ASSERT_EQ(row(list, -5.0, 12, "A,B \"C\""), 0);
  ASSERT_EQ(row(list, 0.0, 13, "PLAIN"), 0);
  const auto lines = split_lines(text());
  EXPECT_EQ(lines[3], "12,\"A,B \"\"C\"\"\",-5.0000E+00,\"SAY \"\"HI\"\"\",\"PANEL B\",U,U, 2.000000E+01");
  EXPECT_EQ(lines[4].substr(0, 20), "13,PLAIN, 0.0000E+00");
}

// Integers take the ten columns files have always given them; a value that
// needs eleven (a negative one of ten digits) takes eleven, never asterisks.
TEST_F(Csv, IntegersTakeTenColumnsUnlessTheirValueNeedsEleven) {
  struct Case {
    std::int32_t value;
    const char* field;
  };
  const Case cases[] = {
      {0, "         0"},          {150, "       150"},          {-7, "        -7"},         {-999999999, "-999999999"},
      {2147483646, "2147483646"}, {-1000000000, "-1000000000"}, {INT32_MIN, "-2147483648"},
  };
  ASSERT_EQ(heads("(LOOPCT)"), 0);
  for (const Case& c : cases) {
    GLOI.LOOPCT = c.value;
    ASSERT_EQ(row("(LOOPCT)"), 0);
  }
  const auto lines = split_lines(text());
  ASSERT_EQ(lines.size(), 3 + std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k)
    EXPECT_EQ(lines[3 + k], std::string("1,HOT, 0.0000E+00,") + cases[k].field) << cases[k].value;
}

TEST_F(Csv, AListNotInBracketsGivesNoRow) {
  ASSERT_EQ(heads("(T1)"), 0);
  take_frames();
  EXPECT_EQ(row("T1"), 1);
  EXPECT_EQ(take_frames(),
            std::vector<std::vector<std::string>>{failure("Entity list must be enclosed in brackets@T1", 1, "PARCSV")});
  EXPECT_EQ(split_lines(text()).size(), 3u);
}

// A full disk: the heads report it; a row that cannot be written ends the
// run with exit status 1.
TEST_F(Csv, AFileThatCannotBeWrittenIsReported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(heads("(T1)", "/dev/full"), 2);
  const auto frames = take_frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back(), failure(csv_write_error_text(io::kErrnoBase + ENOSPC), 2, "PARHDC"));
  io::unit_close(kUnit);

  ASSERT_EQ(io::unit_open(kUnitCsv, "/dev/full", io::Form::Formatted, "UNKNOWN"), 0);
  PARNUM(3) = 1;
  text_assign(PARCHR.csv_list(), "(T1)");
  gcc_settimen(0.0);
  EXPECT_EQ(run_end_status([] { PARWRT("OUTPUTS"); }), 1);
  EXPECT_EQ(take_frames().back(), failure(csv_write_error_text(io::kErrnoBase + ENOSPC), 2, "PARCSV"));
  io::unit_close(kUnitCsv);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
