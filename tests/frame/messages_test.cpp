// Message frames: SETERX, ERRNEW, the unrecoverable-error banner, MESBLD and
// the loop guard.
#include "frame/messages.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/run_end.hpp"
#include "frame_fixture.hpp"
#include "runtime/units.hpp"
#include "tests/support/run_end_guard.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

const std::string kBlank = "@" + std::string(26, ' ');

class MessagesTest : public FrameFixture {};

TEST_F(MessagesTest, ExampleMessagesPrintByteForByte) {
  capture_print();
  GLOI.MLEVEL = 0;
  // Starting at 1 means the final check counts only the lines that the two frames add.
  PRTINF.LinesUsed = 1;
  SETERX("SLFRWD: TIMEND is not greater than TIMEO@See Engineering Manual for control constant definitions", 3, 1,
         "SLFRWD");
  // The loader's storage shortage, blank-padded to its 350-character buffer.
  const std::string dystor = text_padded(
      "Insufficient dynamic storage@Reading node pairs for inter-model links@Need at least 1003500 storage "
      "locations.<NL>Set DYSTOR on the $EXECUTION line of the main model:<NL>   $EXECUTION, DYSTOR = 1010000@"
      "Initialising model before solution",
      350);
  // The text is padded to 350 characters with blanks and uses <NL> inside its parts; the expected
  // output in the data file shows how each is printed.
  SETERX(dystor, 3, 1, "LOADI ");
  const std::string expected = read_file(std::string(TNA_TEST_DATA_DIR) + "/frame/seterx_slfrwd.txt") +
                               read_file(std::string(TNA_TEST_DATA_DIR) + "/frame/seterx_dystor.txt");
  EXPECT_EQ(printed(), expected);
  // The first frame adds 13 lines and the second adds 17, so the counter goes from 1 to 31.
  EXPECT_EQ(PRTINF.LinesUsed, 1 + 13 + 17);  // one per printed line
}

// How SETERX and ERRNEW choose where, whether and what to print.
struct RoutingCase {
  // One row of kRoutingCases; the first eight fields set up the call and the rest are what the
  // output must show.
  const char* name;
  bool errnew;
  // Written to GLOI.MLEVEL just before the message is sent; mlevel_after is what it must read
  // afterwards.
  int mlevel;
  int mshort;
  int trace;
  bool trace_open;
  // These are sent at severity 1 while MLEVEL is 3, so they print nothing but still advance the
  // counter; 41 of them make the case's message number 42.
  int prior_messages;  // filtered messages sent before the case
  int severity;        // severity (SETERX) or kind (ERRNEW)
  // expectations
  const char* where;  // "print", "trace" or "none"
  const char* title;
  // The counter exactly as the header shows it, right-aligned in four characters; number 10000 no
  // longer fits and shows as "****".
  const char* counter;
  // 14 for a full frame; 11 when MSHORT 1 keeps only the problem part and drops the other three
  // part rows.
  int rows;
  // Fatal cases end the process with exit status 1, so mlevel_after is not checked for them.
  bool fatal;
  int mlevel_after;
};

// Four @-separated parts; each one lands on its own labelled row of a 14-row frame.
constexpr const char* kFourParts = "First part@Second part@Third part@Fourth part";

// The titles show the mapping under test: SETERX severities 1 to 4 give DIAGNOSTIC, WARNING,
// FAILURE and FATAL ERROR, with 0 and 9 also fatal. ERRNEW kinds 2, 4 and 7 give SYNTAX ERROR,
// WARNING and SYSTEM ERROR, and kind 7 is titled like kind 1.
const RoutingCase kRoutingCases[] = {
    {"diagnostic prints at MLEVEL 0", false, 0, 0, 0, false, 0, 1, "print", "@@@@  DIAGNOSTIC", "1", 14, false, 0},
    {"MLEVEL 1 filters a diagnostic", false, 1, 0, 0, false, 0, 1, "none", "", "", 0, false, 1},
    {"MLEVEL 3 filters a failure", false, 3, 0, 0, false, 0, 3, "none", "", "", 0, false, 3},
    {"MLEVEL 3 prints a fatal error", false, 3, 0, 0, false, 0, 4, "print", "@@@@  FATAL ERROR", "1", 14, true, 3},
    {"MLEVEL 7 is reset to 0", false, 7, 0, 0, false, 0, 1, "print", "@@@@  DIAGNOSTIC", "1", 14, false, 0},
    {"MLEVEL -1 is reset to 0", false, -1, 0, 0, false, 0, 2, "print", "@@@@  WARNING", "1", 14, false, 0},
    {"MSHORT 1 keeps the problem part", false, 0, 1, 0, false, 0, 2, "print", "@@@@  WARNING", "1", 11, false, 0},
    {"severity 0 is fatal", false, 0, 0, 0, false, 0, 0, "print", "@@@@  FATAL ERROR", "1", 14, true, 0},
    {"severity 9 is fatal", false, 0, 0, 0, false, 0, 9, "print", "@@@@  FATAL ERROR", "1", 14, true, 0},
    {"TRACE 1 writes to the trace file", false, 0, 0, 1, true, 0, 3, "trace", "@@@@  FAILURE", "1", 14, false, 0},
    {"TRACE 1 before the trace file is open", false, 0, 0, 1, false, 0, 3, "print", "@@@@  FAILURE", "1", 14, false, 0},
    {"filtered messages are counted", false, 0, 0, 0, false, 41, 3, "print", "@@@@  FAILURE", "42", 14, false, 0},
    {"the 9999th message", false, 0, 0, 0, false, 9998, 3, "print", "@@@@  FAILURE", "9999", 14, false, 0},
    {"the 10000th message", false, 0, 0, 0, false, 9999, 3, "print", "@@@@  FAILURE", "****", 14, false, 0},
    {"ERRNEW ignores MLEVEL, MSHORT and TRACE", true, 3, 1, 1, true, 0, 2, "print", "@@@@  SYNTAX ERROR", "1", 14,
     false, 3},
    {"ERRNEW kind 4", true, 0, 0, 0, false, 0, 4, "print", "@@@@  WARNING", "1", 14, false, 0},
    {"ERRNEW kind 7 counts as 1", true, 0, 0, 0, false, 0, 7, "print", "@@@@  SYSTEM ERROR", "1", 14, false, 0},
    // One sequence of numbers for both writers, as the run counts them.
    {"ERRNEW numbered on from SETERX", true, 0, 0, 0, false, 41, 1, "print", "@@@@  SYSTEM ERROR", "42", 14, false, 0},
};

// Number 12 and routine "ROUTIN" give the reference row "(ROUTIN,  12)" that every printed case
// checks.
void send(const RoutingCase& c) {
  if (c.errnew) {
    ERRNEW(kFourParts, c.severity, 12, "ROUTIN");
  } else {
    SETERX(kFourParts, c.severity, 12, "ROUTIN");
  }
}

TEST_F(MessagesTest, RoutingFilteringAndHeaders) {
  for (const RoutingCase& c : kRoutingCases) {
    SCOPED_TRACE(c.name);
    // Resetting for each case stops the message counter, MLEVEL and open units of one case from
    // leaking into the next.
    frame_reset_for_tests();
    capture_print();
    // The trace unit is opened even for cases that want it closed, and is closed with DELETE
    // below, so in those cases trace.txt holds nothing.
    ASSERT_EQ(io::unit_open(kUnitTrace, (dir() / "trace.txt").string(), io::Form::Formatted, "UNKNOWN"), 0);
    GLOI.MLEVEL = 3;
    for (int k = 0; k < c.prior_messages; ++k) SETERX("filtered", 1, 1, "ROUTIN");
    if (!c.trace_open) io::unit_close(kUnitTrace, "DELETE");
    GLOI.MLEVEL = c.mlevel;
    GLOI.MSHORT = c.mshort;
    GLOI.TRACE = c.trace;

    if (c.fatal) {
      // EXPECT_EXIT runs send in a child process that must end with status 1; the printed frame is
      // still read from the files afterwards.
      EXPECT_EXIT(send(c), ::testing::ExitedWithCode(1), "");
    } else {
      send(c);
      EXPECT_EQ(GLOI.MLEVEL, c.mlevel_after);
    }
    io::unit_flush(kUnitTrace);
    const auto print_lines = split_lines(printed());
    const auto trace_lines = split_lines(read_file(dir() / "trace.txt"));
    const std::string where = c.where;
    // Only the destination named by the case is checked row by row; the two EXPECTs below check
    // that the other destination stayed empty.
    const auto& lines = where == "trace" ? trace_lines : print_lines;
    EXPECT_EQ(print_lines.empty(), where != "print");
    EXPECT_EQ(trace_lines.empty(), where != "trace");
    if (where == "none") continue;

    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.rows));
    // The header row is "@", the dashes, " | MESSAGE " (11), the four-character counter and " |-"
    // (3). For SETERX that is 1+52+11+4+3 = 71 characters; for ERRNEW it is 1+60+11+4+3 = 79.
    const std::size_t rule = c.errnew ? 60 : 52;
    // For counter "1" the padding is 4-1 = 3 blanks; for "****" there is none.
    EXPECT_EQ(lines[1], "@" + std::string(rule, '-') + " | MESSAGE " +
                            text_padded("", 4 - std::string(c.counter).size()) + c.counter + " |-");
    EXPECT_EQ(lines[3], text_padded(c.title, 27));
    // Counting from the end, the closing rule is second to last and the reference row is fourth to
    // last, whatever the number of part rows.
    EXPECT_EQ(lines[c.rows - 2], "@" + std::string(c.errnew ? 78 : 70, '-'));
    EXPECT_EQ(lines[c.rows - 4], "@     Reference..........: (ROUTIN,  12)");
    for (const std::string& line : lines) EXPECT_LE(line.size(), c.errnew ? 79u : 71u) << line;
    EXPECT_EQ(lines[1].size(), c.errnew ? 79u : 71u);
    // In a full frame the parts sit on rows 5 to 8; the problem row and its label are checked only
    // in the MSHORT branch.
    if (c.rows == 14) {
      EXPECT_EQ(lines[6], "@     Current action.....: Second part");
      EXPECT_EQ(lines[7], c.errnew ? "@     Comment............: Third part" : "@     Info...............: Third part");
      EXPECT_EQ(lines[8],
                c.errnew ? "@     Additional info....: Fourth part" : "@     Context............: Fourth part");
    } else {
      EXPECT_EQ(lines[5], "@     Problem............: First part");
      EXPECT_EQ(lines[6], kBlank);  // row 10 follows the problem part directly
    }
  }
}

// The part rows of one frame (rows 6 to 9), for a text.
std::vector<std::string> part_rows(FrameKind kind, std::string_view text) {
  // Drops the five rows before the parts and the five after them, keeping only the part rows.
  auto lines = message_frame_lines(kind, text, 1, 1, "R", 1, false);
  return {lines.begin() + 5, lines.end() - 5};
}

struct WrapCase {
  const char* name;
  FrameKind kind;
  std::string text;
  std::vector<std::string> rows;
};

// Each prefix is 27 characters, the same as kBlank, so labelled rows and continuation rows line
// up.
const std::string P = "@     Problem............: ";
const std::string A = "@     Current action.....: ";
const std::string I = "@     Info...............: ";
const std::string C = "@     Context............: ";

TEST(MessageFrameTest, PartsAndLineBreaking) {
  const std::string x45(45, 'x');
  // 54 characters, blanks in columns 5, 10, ..., 50: the break comes after column 40.
  const std::string words = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk";
  const std::vector<WrapCase> cases = {
      {"no @: the problem part alone, wrapped",
       FrameKind::Seterx,
       words,
       {P + "aaaa bbbb cccc dddd eeee ffff gggg hhhh ", kBlank + "iiii jjjj kkkk"}},
      {"44 characters fit on one line", FrameKind::Seterx, std::string(44, 'y'), {P + std::string(44, 'y')}},
      {"a word longer than 45 is cut after its 45th character",
       FrameKind::Seterx,
       x45 + "zz",
       {P + x45, kBlank + "zz"}},
      {"a blank in column 45 does not count",
       FrameKind::Seterx,
       std::string(44, 'y') + " z",
       {P + std::string(44, 'y') + " ", kBlank + "z"}},
      {"the blank after the break starts the next line",
       FrameKind::Seterx,
       std::string(40, 'y') + " " + "ab  cdefgh",
       {P + std::string(40, 'y') + " ab ", kBlank + " cdefgh"}},
      {"two @: three labelled parts", FrameKind::Seterx, "one@two@three", {P + "one", A + "two", I + "three"}},
      {"one @: the second part continues the first", FrameKind::Seterx, "one@two", {P + "one", kBlank + "two"}},
      {"text after a fourth @ is not printed", FrameKind::Seterx, "1@2@3@4@5", {P + "1", A + "2", I + "3", C + "4"}},
      {"an empty part prints nothing", FrameKind::Seterx, "one@@three", {P + "one", I + "three"}},
      {"<NL> breaks the line", FrameKind::Seterx, "one<NL>two@x@y", {P + "one", kBlank + "two", A + "x", I + "y"}},
      {"<NL> at the start of a part drops its label",
       FrameKind::Seterx,
       "one@<NL>two@y",
       {P + "one", kBlank + "two", I + "y"}},
      {"trailing blanks of the text are not significant",
       FrameKind::Seterx,
       "one@two@three   ",
       {P + "one", A + "two", I + "three"}},
      {"ERRNEW wraps at 53 and labels comment and additional info",
       FrameKind::Errnew,
       std::string(52, 'q') + "@a@b@c",
       {P + std::string(52, 'q'), A + "a", "@     Comment............: b", "@     Additional info....: c"}},
      {"ERRNEW cuts a 60-character word after 53",
       FrameKind::Errnew,
       std::string(60, 'q'),
       {P + std::string(53, 'q'), kBlank + std::string(7, 'q')}},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // part_rows builds each frame with severity 1, number 1 and routine "R"; only the part rows
    // are compared.
    EXPECT_EQ(part_rows(c.kind, c.text), c.rows);
  }
}

TEST(MessageFrameTest, ReferenceFieldsOutOfRange) {
  // Number 1234 does not fit the three-character field and prints as "***". The 14-character
  // routine name is printed with its trailing blanks.
  const auto lines = message_frame_lines(FrameKind::Seterx, "x", 1, 1234, "LONGROUTINE   ", 1, false);
  EXPECT_EQ(lines[lines.size() - 4], "@     Reference..........: (LONGROUTINE   , ***)");
}

TEST(MessageFrameTest, UnrecoverableErrorBanner) {
  const std::vector<std::string> expected = {
      "",
      "",
      "",
      " @@@@ Unrecoverable error condition in module SLCRNC @@@@",
      "",
      "             @@@@ Program will terminate @@@@",
      "",
      "",
      "    @@@@ Check log file for further messages and @@@@",
      "",
      "  @@@@ Consult Telkar Program Central Support if required @@@@ ",
  };
  // The module name is the only varying text: eleven fixed lines with "SLCRNC" placed in the
  // fourth.
  EXPECT_EQ(error_banner_lines("SLCRNC"), expected);
}

TEST_F(MessagesTest, ErrorPrintsBannerKeepsUnitOpenAndExitsWithStatus1) {
  EXPECT_EXIT(
      {
        capture_print();
        frame_seams().acd_close = ([] { io::unit_write_line(6, "close-down still prints"); });
        ERROR("SLCRNC");
      },
      ::testing::ExitedWithCode(1), "");
  // Expected output is the banner first, one line per element, then the close-down's line.
  std::string expected;
  for (const std::string& line : error_banner_lines("SLCRNC")) expected += line + "\n";
  expected += "close-down still prints\n";
  EXPECT_EQ(read_file(dir() / "print.txt"), expected);
}

TEST_F(MessagesTest, LoopGuardEndsTheRunAfterItsLimit) {
  // A limit of 3 allows three passes; the fourth tick ends the run with the unrecoverable-error
  // banner naming SLOOPX.
  LoopGuard guard("SLOOPX", 3);
  guard.tick();
  guard.tick();
  guard.tick();
  EXPECT_EQ(guard.passes(), 3);
  EXPECT_EXIT(
      {
        capture_print();
        guard.tick();
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(read_file(dir() / "print.txt").find("Unrecoverable error condition in module SLOOPX @@@@"),
            std::string::npos);
}

// ---- MESBLD ----

struct MesbldCase {
  const char* name;
  // Index 0 means no node, and the text is left as it is.
  std::int64_t index;
  std::string text;    // the caller's field (its length is the field length)
  std::string name24;  // what the naming service gives for "SUBMODEL"
  std::string path;    // ... and for "ALL"
  std::string expected;
};

// The fatal helpers print what SETERX prints at severity 4 (also when MLEVEL
// 3 counts) and end the run with exit status 1; the node form appends the
// node's location to its padded head.
TEST_F(MessagesTest, TheFatalHelpersPrintTheSeverityFourFrameAndEndTheRun) {
  // Makes the run's end catchable, so run_end_status can return the exit status instead of the
  // process ending.
  make_run_end_throw();
  // The first function names the node's model (here always "MAIN") and the second gives its number
  // as index + 100; index 3 becomes "Node 103 in main model".
  frame_seams().node_location = NodeLocationService(
      {[](std::int64_t, std::string_view) -> std::string { return "MAIN"; }, [](std::int64_t i) { return i + 100; }});
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string text;
    int number;
    const char* routine;
  };
  const Case cases[] = {
      {"plain", [] { fatal_message("X: Bad thing@Doing it", 7, "XROUT"); }, "X: Bad thing@Doing it", 7, "XROUT"},
      {"node", [] { node_fatal_message("X: Too hot@", 3, 2, "XNODE", 40); },
       text_padded("X: Too hot@ Node 103 in main model", 40), 2, "XNODE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_reset_for_tests();
    capture_print();
    // At MLEVEL 3 a severity-3 message would be filtered; the severity-4 frame printed by both
    // helpers still appears.
    GLOI.MLEVEL = 3;
    EXPECT_EQ(run_end_status(c.call), 1);
    std::string expected;
    for (const std::string& line : message_frame_lines(FrameKind::Seterx, c.text, 4, c.number, c.routine, 1, false))
      expected += line + "\n";
    EXPECT_EQ(printed(), expected);
  }
}

TEST_F(MessagesTest, MesbldAppendsTheNodeLocation) {
  // "MAIN:" plus 300 P's is 305 characters, too long for the 300-character field. The last case
  // keeps its first 253 characters, followed by "...)".
  const std::string long_path = "MAIN:" + std::string(300, 'P');
  const std::vector<MesbldCase> cases = {
      {"index 0 leaves the text", 0, text_padded("Text", 40), "MAIN", "MAIN", text_padded("Text", 40)},
      {"node of the main model", 3, text_padded("Bad node", 40), "MAIN", "MAIN",
       text_padded("Bad node Node 103 in main model", 40)},
      {"node of a nested submodel", 3, text_padded("Bad node", 60), "PANEL", "MAIN:BUS:PANEL",
       text_padded("Bad node Node 103 in model PANEL (MAIN:BUS:PANEL)", 60)},
      {"all-blank text starts at position 2", 3, std::string(30, ' '), "MAIN", "MAIN",
       text_padded(" Node 103 in main model", 30)},
      {"what does not fit is cut", 3, text_padded("Bad node", 20), "MAIN", "MAIN", "Bad node Node 103 in"},
      {"a full path ends in ...", 3, std::string(300, ' '), "PPP", long_path,
       text_padded(" Node 103 in model PPP (" + long_path.substr(0, 253) + "...)", 300)},
  };
  for (const MesbldCase& c : cases) {
    SCOPED_TRACE(c.name);
    frame_seams().node_location =
        NodeLocationService({[&c](std::int64_t index, std::string_view attribute) -> std::string {
                               EXPECT_EQ(index, c.index);
                               return attribute == "SUBMODEL" ? c.name24 : c.path;
                             },
                             [](std::int64_t index) -> std::int64_t { return index + 100; }});
    std::string text = c.text;
    MESBLD(c.index, text);
    EXPECT_EQ(text, c.expected);
  }
}

TEST_F(MessagesTest, MesbldWithoutNamingServiceUsesTheNodeNumberArrays) {
  // Indices run over thermal nodes first, then fluid nodes. With two thermal nodes, index 2 is
  // thermal node 2 (number 77) and index 3 is fluid node 1 (number 900).
  FLAGS.NumThermalNodes = 2;
  FLAGS.NumFluidNodes = 1;
  GarCounts counts;
  counts.NumThermalNodes = 2;
  counts.NumFluidNodes = 1;
  gar_allocate(counts);
  gar_thermalnodenums(2) = 77;
  gar_fluidnodenums(1) = 900;
  std::string text(40, ' ');
  // With no naming service set, the number comes from the node-number arrays and the model is
  // always the main model.
  MESBLD(2, text);
  EXPECT_EQ(text, text_padded(" Node 77 in main model", 40));
  text.assign(40, ' ');
  MESBLD(3, text);
  EXPECT_EQ(text, text_padded(" Node 900 in main model", 40));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
