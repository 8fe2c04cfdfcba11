// Statements of a parameter case: the reader's keywords and echo lines, the
// dispatch to the appliers by what a reference names, the count of failed
// statements, and quoted texts.
#include "paramcases/statements.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/control_constants.hpp"
#include "frame/strings.hpp"
#include "paramcases/records.hpp"
#include "runtime/iostat.hpp"
#include "tests/paramcases/par_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class Statements : public ParFixture {
 protected:
  // Applies the case in the file; the status, end flag and record afterwards.
  std::int32_t apply(std::string_view content, std::int32_t* end_out = nullptr, ParRecord* record_out = nullptr) {
    open_par(content);
    par_lines_reset();  // messages name the lines of this file
    std::int32_t status = -1, end = -99;
    ParRecord record;
    PARAMC(kUnitParameters, kUnitPrint, status, end, record);
    if (end_out != nullptr) *end_out = end;
    if (record_out != nullptr) *record_out = record;
    io::unit_close(kUnitParameters);
    return status;
  }
};

struct StatementCase {
  std::string line;
  std::string echo;  // empty: no echo line
  std::vector<std::string> frame;
};

TEST_F(Statements, EachLineIsRecognisedEchoedAndHandedToTheApplierOfWhatItNames) {
  load_constants_model();
  // Each applier is known by a failure only it reports.
  // Every case is a file of one line: its messages begin "Line 1: ".
  const auto failure = [](std::string_view text, int number, std::string_view routine) {
    return ParFixture::failure("Line 1: " + std::string(text), number, routine);
  };
  const auto missing_node = [&](std::int32_t number) {
    return failure("Node does not exist in sub-model@Node Number: " + right_int(number, 10), 3, "PARNDS");
  };
  const auto sequence = [&](std::string_view text) {
    return failure("Sequence number not valid@" + std::string(text), 7, "PARCNP");
  };
  // A reference with "(" that names no conductor and no array: the message
  // says what it could have been, and that names are upper case.
  const auto no_array = [&](std::string_view ref) {
    return failure("Unrecognised entity name@" + std::string(ref) +
                       "@Not a conductor (GL, GR, GF, GV, M, GP) nor an array of the submodel: entity keywords, "
                       "array and submodel names are upper case, as the model description writes them",
                   3, "PARARR");
  };
  // The line as written (cut to fit 150 characters with the head), then what
  // a statement starts with: a lower-case keyword is the likeliest slip.
  const auto unrecognised = [&](std::string_view line) {
    return failure("Unrecognised Parameter Case command@" + std::string(line.substr(0, 150 - 36)) +
                       "@A statement starts with GET, CHANGE, SCALE, ON or OFF (or a leading part of GET, CHANGE or "
                       "SCALE), in upper case and followed by a blank",
                   2, "PARRD");
  };
  const auto entity = [&](std::string_view name) {
    return failure("Unrecognised entity reference@" + text_padded(name, 18), 1, "PARCCT");
  };
  const std::vector<StatementCase> cases = {
      {"C T12 = 300", " CHANGE  T12=300", missing_node(12)},
      {"CHANGE T:PLATE:12=5", " CHANGE  T:PLATE:12=5", missing_node(12)},
      {"SCALE QI12*2", " SCALE   QI12*2", missing_node(12)},
      {"SCALE D1*2", " SCALE   D1*2", failure("Cannot SCALE node status", 8, "PARNOD")},
      {"CHANGE GL(1,2,0)=5", " CHANGE  GL(1,2,0)=5", sequence("0")},
      {"CHANGE GL:PLATE:(*)=5", " CHANGE  GL:PLATE:(*)=5", failure("No matching conductors found", 11, "PARCND")},
      {"CHANGE T(1,2)=5", " CHANGE  T(1,2)=5", failure("Invalid entity type - not a conductor", 1, "PARCND")},
      {"ON GL(1,2,0)", " ON      GL(1,2,0)", sequence("0")},
      {"OF GL(1,2,00)", " OFF     GL(1,2,00)", sequence("00")},
      {"OFF GL:PLATE:(*)", " OFF     GL:PLATE:(*)", failure("No matching conductors found", 11, "PARCND")},
      {"ON T(1,2)", " ON      T(1,2)", failure("Invalid entity type - not a conductor", 1, "PARCND")},
      {"CHANGE MAT(1,2)=5", " CHANGE  MAT(1,2)=5", no_array("MAT(1,2)")},
      {"CHANGE PLATE:XYZ(1)=5", " CHANGE  PLATE:XYZ(1)=5", no_array("PLATE:XYZ(1)")},
      {"CHANGE gl(1,3) = 2", " CHANGE  gl(1,3)=2", no_array("gl(1,3)")},
      {"ON GL", " ON      GL", failure("Invalid conductor reference@GL", 2, "PARAMC")},
      {"CHANGE TIMEND", " CHANGE  TIMEND", failure("Invalid statement@TIMEND", 3, "PARAMC")},
      {"SCALE T12 * 2**2", " SCALE   T12*2**2", entity("T12*2*")},
      {"CHANGE NAME='A=B'", " CHANGE  NAME='A=B'", entity("NAME='A")},
      {"GETS PLATE", "", unrecognised("GETS PLATE")},
      {"CHANGES T1=1", "", unrecognised("CHANGES T1=1")},
      {"\tCHANGE T1=1", "", unrecognised("\tCHANGE T1=1")},
      {"change T1=1", "", unrecognised("change T1=1")},
      {"change GL(2,3) = 2", "", unrecognised("change GL(2,3) = 2")},
      {"off GL(1,2)", "", unrecognised("off GL(1,2)")},
      {"  change T1=" + std::string(200, '1'), "", unrecognised("  change T1=" + std::string(200, '1'))},
      {"ONE GL(1,2)", "", unrecognised("ONE GL(1,2)")},
      {"GET", " GET     ", failure("Unrecognised submodel name@", 1, "PARAMC")},
      // Control characters, NUL among them, are shown as "?" in the echo and
      // the messages.
      {std::string("CHANGE NO\0PE=1", 14), " CHANGE  NO?PE=1", entity("NO?PE")},
      {"CHANGE NO\x1bPE=1", " CHANGE  NO?PE=1", entity("NO?PE")},
      {std::string("CH\0NGE T1=1", 11), "", unrecognised("CH?NGE T1=1")},
  };
  for (const StatementCase& c : cases) {
    SCOPED_TRACE(c.line);
    std::int32_t end = 0;
    EXPECT_EQ(apply(c.line + "\n", &end), 1);
    EXPECT_EQ(end, io::kEnd);
    const std::vector<std::string> lines = split_lines(printed());
    const auto frames = take_frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), c.frame);
    // The frames are all that is printed, after the echo line if there is one.
    std::size_t framed = 0;
    for (const auto& f : frames) framed += f.size();
    EXPECT_EQ(lines.size(), framed + (c.echo.empty() ? 0 : 1));
    if (!c.echo.empty()) {
      EXPECT_EQ(lines[0], c.echo);
    }
  }
}

TEST_F(Statements, AConstantChangeTakesAnExpressionAndAFailedOneChangesNothing) {
  GLOR.TIMEND = 10.0;
  EXPECT_EQ(apply("CHANGE TIMEND=2*3600\n"), 0);
  EXPECT_EQ(GLOR.TIMEND, 7200.0);
  EXPECT_EQ(apply("SCALE TIMEND*2\n"), 0);
  EXPECT_EQ(GLOR.TIMEND, 14400.0);
  // An empty factor must not zero the value; a number cut at column 256 must
  // not be taken in part.
  EXPECT_EQ(apply("SCALE TIMEND*\n"), 1);
  EXPECT_EQ(apply("CHANGE TIMEND=3" + std::string(250, ' ') + "00\n"), 1);
  EXPECT_EQ(apply(std::string(300, ' ') + "CHANGE TIMEND=7\n"), 1);  // not a blank line
  EXPECT_EQ(GLOR.TIMEND, 14400.0);
  const auto frames = take_frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[2], failure("Line 1: Parameter Case file line longer than 256 characters@", 3, "PARRD"));
  EXPECT_EQ(frames[0], failure("Line 1: Assigned value is not recognised as a real@", 3, "PARRVL"));
  EXPECT_EQ(frames[1], failure(("Line 1: " + ("Parameter Case file line longer than 256 characters@CHANGE TIMEND=3" +
                                              std::string(250, ' ') + "0")
                                                 .substr(0, 150)),
                               3, "PARRD"));
  // Text beyond column 256 in a comment is no fault; a closing CR is no part
  // of the line.
  EXPECT_EQ(apply("CHANGE TIMEND=300" + std::string(250, ' ') + "# a remark\r\n"), 0);
  EXPECT_EQ(GLOR.TIMEND, 300.0);
  EXPECT_EQ(apply("CHANGE TIMEND=5\r\n"), 0);
  EXPECT_EQ(GLOR.TIMEND, 5.0);
}

TEST_F(Statements, ACaseCountsItsFailedStatementsAndStopsAtTheNextHeader) {
  std::int32_t end = 0;
  ParRecord record;
  const std::string content =
      "# a comment\n"
      "\n"
      "CHANGE NOSUCH=1\n"
      "   \n"
      "CHANGE TIMEND=1+\n"
      "CHANGE TIMEND=25\n"
      "SCALE TIMEND\n"
      "  !FINAL = 'NEXT  ONE'  # remark\n"
      "CHANGE TIMEND=99\n";
  EXPECT_EQ(apply(content, &end, &record), 3);
  EXPECT_EQ(end, 0);
  EXPECT_EQ(record.text.view().substr(0, static_cast<std::size_t>(record.length)), "!FINAL='NEXT  ONE'");
  EXPECT_EQ(GLOR.TIMEND, 25.0);  // the statement after the header is not read
  const std::vector<std::string> lines = split_lines(printed());
  EXPECT_EQ(lines[0], " CHANGE  NOSUCH=1");
  // A case with nothing but its header runs with no change.
  EXPECT_EQ(apply("", &end), 0);
  EXPECT_EQ(end, io::kEnd);
}

TEST_F(Statements, QuotedTextsLoseTheirQuotesAndRefuseWhatThePoolsCannotHold) {
  struct Case {
    std::string text;
    std::int32_t error;
    std::string value;  // 8 characters
  };
  const std::vector<Case> cases = {
      {"'HOT CASE'", 0, "HOT CASE"}, {"''", 0, "        "},
      {"'A'B'", 0, "A'B     "},      {"'ABCDEFGHIJ'", 0, "ABCDEFGH"},
      {"'A\tB'  ", 0, "A\tB     "},  {"HOT", 1, "previous"},
      {"'", 1, "previous"},          {"'HOT", 1, "previous"},
      {"'A\0B'", 2, "previous"},     {"'A\x7f'", 2, "previous"},
      {"'A\nB'", 2, "previous"},
  };
  for (Case c : cases) {
    if (c.text == "'A\0B'") c.text = std::string("'A\0B'", 5);
    std::string value = "previous";
    std::int32_t error = -1;
    PARZVL(c.text, value, error);
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  const auto frames = take_frames();
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames[0], failure("String is not delimited with single quotes@>>HOT<<", 1, "PARZVL"));
  EXPECT_EQ(frames[3], failure("String holds a control character@>>'A?B'<<", 2, "PARZVL"));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
