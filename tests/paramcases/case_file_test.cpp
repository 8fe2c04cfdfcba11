// The parameter-case file: lines as read (carriage returns, text beyond
// column 256), squeezing, and the options record.
#include "paramcases/case_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "frame/control_constants.hpp"
#include "frame/files.hpp"
#include "paramcases/records.hpp"
#include "paramcases/run_loop.hpp"
#include "paramcases/statements.hpp"
#include "runtime/iostat.hpp"
#include "tests/paramcases/par_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class CaseFile : public ParFixture {};

TEST_F(CaseFile, SqueezingDropsBlanksAndTabsOutsideQuotesAndStopsAtAComment) {
  struct Case {
    std::string text;
    std::int32_t quote_in;
    std::string squeezed;
    std::int32_t length;
    std::int32_t quote_out;
  };
  const std::vector<Case> cases = {
      {"  CHANGE  T12 = 300  ", 0, "CHANGET12=300", 13, 0},
      {"A 'B C' D", 0, "A'B C'D", 7, 0},
      {"A\t'B\tC'\tD", 0, "A'B\tC'D", 7, 0},
      {"A # B", 0, "A", 1, 0},
      {"'#' X # Y", 0, "'#'X", 4, 0},
      {"   # only a comment", 0, "", 0, 0},
      {"", 0, "", 0, 0},
      {"ABC' D", 1, "ABC'D", 5, 0},  // a quote opened on an earlier line
  };
  for (const Case& c : cases) {
    std::string text = text_padded(c.text, 256);
    std::int32_t quote = c.quote_in;
    std::string squeezed(256, 'x');
    std::int32_t length = -1;
    SDBLKH(text, quote, squeezed, length);
    EXPECT_EQ(length, c.length) << c.text;
    EXPECT_EQ(squeezed, text_padded(c.squeezed, 256)) << c.text;
    EXPECT_EQ(quote, c.quote_out) << c.text;
  }
  // A quote left open: the whole line counts, trailing blanks and all.
  std::string open = text_padded("X = 'OPEN  ", 256);
  std::int32_t quote = 0;
  std::string squeezed(256, ' ');
  std::int32_t length = 0;
  SDBLKH(open, quote, squeezed, length);
  EXPECT_EQ(quote, 1);
  EXPECT_EQ(length, 256);
  EXPECT_EQ(squeezed.substr(0, 10), "X='OPEN   ");
}

TEST_F(CaseFile, LinesLoseAClosingCarriageReturnAndTextBeyondColumn256IsFlagged) {
  const std::string pad(250, ' ');
  const std::string content = "ONE\r\n" +  // CR LF
                              std::string("X") + pad + "     # beyond, in a comment\n" + "CHANGE TIMEND=3" + pad +
                              "00\n" +                                                // "300" cut at column 256
                              "A'" + pad + "    '\n" +                                // a quote closing beyond
                              std::string(300, ' ') + "\n" +                          // blanks only
                              "A" + std::string(255, ' ') + "\tB" + "\n" + "LAST\r";  // no newline at the end
  open_par(content);
  struct Expected {
    std::string first;
    bool overlong;
  };
  const std::vector<Expected> expected = {
      {"ONE", false}, {"X", false}, {"CHANGE TIMEND=3", true}, {"A'", true}, {"", false}, {"A", true}, {"LAST", false}};
  for (const Expected& e : expected) {
    ParLine line;
    ASSERT_EQ(read_par_line(kUnitParameters, 0, line), 0) << e.first;
    EXPECT_EQ(text_trimmed(line.text.view().substr(0, 20)), e.first);
    EXPECT_EQ(line.overlong, e.overlong) << e.first;
  }
  ParLine line;
  EXPECT_EQ(read_par_line(kUnitParameters, 0, line), io::kEnd);
}

// A case file that is one endless line (/dev/zero) is refused once the line
// is past its limit, without the rest being read: in a child process whose
// address space is limited to 512 MB (not under the sanitizers, whose shadow
// memory needs far more), with an alarm that ends a child which never
// stops reading.
TEST_F(CaseFile, AnEndlessLineIsRefusedWithoutBeingReadToItsEnd) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
#if !defined(__SANITIZE_ADDRESS__)
    const rlimit limit{512UL << 20, 512UL << 20};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
#endif
    ::alarm(60);
    if (io::unit_open(kUnitParameters, "/dev/zero", io::Form::Formatted, "OLD") != 0) ::_exit(4);
    std::int32_t status = -1;
    try {
      PARAMX(1, "ZERO", status, kUnitState, kUnitParameters, kUnitCsv);
    } catch (...) {
      ::_exit(5);
    }
    const bool named = printed().find("65536 characters") != std::string::npos;
    ::_exit(status == 1 && named ? 0 : 6);
  }
  int wait_status = 0;
  ASSERT_EQ(::waitpid(pid, &wait_status, 0), pid);
  ASSERT_TRUE(WIFEXITED(wait_status)) << "the child ended by signal " << WTERMSIG(wait_status);
  EXPECT_EQ(WEXITSTATUS(wait_status), 0);
}

// The bound on a line's length is exact wherever its end falls among the
// pieces it is read in: a comment line of 65536 characters is read, one of
// 65537 to 69631 (whose end lies in the piece that passes the bound) is
// refused as one of 69632 and more is.
TEST_F(CaseFile, ALineIsRefusedFromItsFirstCharacterPastTheBound) {
  for (const std::size_t n : {65535u, 65536u, 65537u, 66000u, 69631u, 69632u, 69633u}) {
    SCOPED_TRACE(n);
    io::unit_close(kUnitParameters);
    par_lines_reset();
    open_par("#" + std::string(n - 1, 'c') + "\nNEXT\n");
    ParLine line;
    EXPECT_EQ(read_par_line(kUnitParameters, 0, line), n <= kParMaxLineLength ? io::kOk : io::kRecordTooLong);
    if (n <= kParMaxLineLength) {
      ASSERT_EQ(read_par_line(kUnitParameters, 0, line), io::kOk);
      EXPECT_EQ(text_trimmed(line.text.view()), "NEXT");
    }
  }
}

// A statement line past the limit ends the case and the file's reading there,
// after its message.
TEST_F(CaseFile, AStatementLinePastTheLimitEndsTheCase) {
  open_par("CHANGE TIMEND=1\nCHANGE TIMEND=" + std::string(70000, '9') + "\nCHANGE TIMEND=3\n");
  std::int32_t status = -1, end = 0;
  ParRecord record;
  PARAMC(kUnitParameters, kUnitPrint, status, end, record);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(end, io::kRecordTooLong);
  EXPECT_EQ(GLOR.TIMEND, 1.0);
  const auto frames = take_frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx,
                                ("Line 2: " + ("Parameter Case file line longer than 65536 characters@CHANGE TIMEND=" +
                                               std::string(242, '9'))
                                                  .substr(0, 150)),
                                3, 3, "PARRD"));
}

struct OptionCase {
  std::string record;
  std::int32_t status;
  std::int32_t check;
  std::int32_t parmonly;
  std::vector<std::pair<int, std::string>> messages;  // number, text
  // OUTPUT=MULTIPLE, CSV on, CSV_OUTPUT=MULTIPLE, GFF on, TMD on, OUTPUT_FROM=VARIABLES2
  std::array<std::int32_t, 6> flags{};
  std::string csv{}, gff{}, tmd{};  // the lists stored
};

TEST_F(CaseFile, TheOptionsRecordSetsItsFlagsOrReportsEachBadOption) {
  const std::string tmd_format =
      "Invalid TMD_ENTITIES format@Parsing parameter-case options@Input is:<NL>  TMD_ENTITIES=NODES<NL>Correct "
      "format is:<NL>  TMD_ENTITIES = '...'@$PARAMETERS line in parameter-case file";
  const std::string first_line =
      "@The first line of the file other than comments must be $PARAMETERS, in upper case, optionally followed by "
      "options after commas: $PARAMETERS, CHECK";
  const std::vector<OptionCase> cases = {
      {"$PARAMETERS", 0, 0, 0, {}},
      {"$PARAMETERS,CHECK,PARMONLY", 0, 1, 1, {}},
      {"$PARAMETERS,OUTPUT=SINGLE,OUTPUT_FROM=OUTPUTS", 0, 0, 0, {}},
      {"$PARAMETERS,", 7, 0, 0, {{7, "$PARAMETERS record: Unrecognised option@"}}},
      {"$PARAMETERS,CHECK,", 7, 1, 0, {{7, "$PARAMETERS record: Unrecognised option@"}}},
      {"$PARAMETERS,FOO,CHECK", 7, 1, 0, {{7, "$PARAMETERS record: Unrecognised option@FOO"}}},
      // Not the options record: the message says what the first line must be.
      {"$parameters", 8, 0, 0, {{8, "$PARAMETERS record: Unrecognised statement@$parameters" + first_line}}},
      {"$PARAMETER", 8, 0, 0, {{8, "$PARAMETERS record: Unrecognised statement@$PARAMETER" + first_line}}},
      {"$PARAMETERSX", 8, 0, 0, {{8, "$PARAMETERS record: Unrecognised statement@$PARAMETERSX" + first_line}}},
      {"$PARAMETERS,OUTPUT_FROM=OUTPUT",
       1,
       0,
       0,
       {{1,
         "$PARAMETERS record: Unrecognised OUTPUT_FROM option value@Should be either OUTPUTS or VARIABLES2 "
         "(without quotes)"}}},
      {"$PARAMETERS,OUTPUT_FROM=VARIABLES2", 0, 0, 0, {}, {0, 0, 0, 0, 0, 1}},
      {"$PARAMETERS,OUTPUT=multiple",
       2,
       0,
       0,
       {{2,
         "$PARAMETERS record: Unrecognised OUTPUT option value@Should be either SINGLE or MULTIPLE (without "
         "quotes)"}}},
      {"$PARAMETERS,OUTPUT=MULTIPLE,CHECK", 0, 1, 0, {}, {1, 0, 0, 0, 0, 0}},
      // The comma inside the quotes does not split the options.
      {"$PARAMETERS,GFF_ENTITIES='NODES,CONSTANTS',CSV_OUTPUT=MULTIPLE",
       0,
       0,
       0,
       {},
       {0, 0, 1, 1, 0, 0},
       "",
       "NODES,CONSTANTS"},
      {"$PARAMETERS,GFF_ENTITIES='",
       3,
       0,
       0,
       {{3, "$PARAMETERS record: Unrecognised GFF_ENTITIES option format@GFF_ENTITIES='"}}},
      // A comma left out after a quoted list must not let it swallow the next
      // option.
      {"$PARAMETERS,GFF_ENTITIES='NODES'TMD_ENTITIES='NODES'",
       3,
       0,
       0,
       {{3,
         "$PARAMETERS record: Text after the closing quote of GFF_ENTITIES@GFF_ENTITIES='NODES'TMD_ENTITIES='NODES'"}}},
      {"$PARAMETERS,TMD_ENTITIES='NODES'CHECK",
       6,
       0,
       0,
       {{6, "$PARAMETERS record: Text after the closing quote of TMD_ENTITIES@TMD_ENTITIES='NODES'CHECK"}}},
      {"$PARAMETERS,CSV_OUTPUT=MULTIPLE,CSV_OUTPUT=SINGLE", 0, 0, 0, {}},
      {"$PARAMETERS,CSV_OUTPUT=BOTH",
       4,
       0,
       0,
       {{4,
         "$PARAMETERS record: Unrecognised CSV_OUTPUT option value@Should be either SINGLE or MULTIPLE (without "
         "quotes)"}}},
      {"$PARAMETERS,CSV_ENTITIES=(T1,GR(201,999))", 0, 0, 0, {}, {0, 1, 0, 0, 0, 0}, "(T1,GR(201,999))"},
      {"$PARAMETERS,CSV_ENTITIES=T1",
       5,
       0,
       0,
       {{5, "$PARAMETERS record: Unrecognised CSV_ENTITIES option format@CSV_ENTITIES=T1"}}},
      {"$PARAMETERS,TMD_ENTITIES=NODES", 6, 0, 0, {{6, tmd_format}}},
      {"$PARAMETERS,TMD_ENTITIES='NODES (T) '", 0, 0, 0, {}, {0, 0, 0, 0, 1, 0}, "", "", "NODES (T) "},
      // An option in error changes nothing; the others stand.
      {"$PARAMETERS,TMD_ENTITIES='NODES',CSV_ENTITIES=T1",
       5,
       0,
       0,
       {{5, "$PARAMETERS record: Unrecognised CSV_ENTITIES option format@CSV_ENTITIES=T1"}},
       {0, 0, 0, 0, 1, 0},
       "",
       "",
       "NODES"},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.record);
    std::int32_t check = 9, parmonly = 9, status = -1;
    std::int32_t output_multiple = 0, csv_on = 0, csv_multiple = 0, gff_on = 0, tmd_on = 0, output_from = 0;
    std::string csv(256, ' '), gff(256, ' '), tmd(256, ' ');
    PAROPT(text_padded(c.record, 256), check, parmonly, output_multiple, csv_on, csv_multiple, gff_on, tmd_on,
           output_from, csv, gff, tmd, status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(check, c.check);
    EXPECT_EQ(parmonly, c.parmonly);
    EXPECT_EQ((std::array<std::int32_t, 6>{output_multiple, csv_on, csv_multiple, gff_on, tmd_on, output_from}),
              c.flags);
    EXPECT_EQ(csv, text_padded(c.csv, 256));
    EXPECT_EQ(gff, text_padded(c.gff, 256));
    EXPECT_EQ(tmd, text_padded(c.tmd, 256));
    const auto frames = take_frames();
    ASSERT_EQ(frames.size(), c.messages.size());
    for (std::size_t k = 0; k < frames.size(); ++k) {
      EXPECT_EQ(frames[k],
                frame_of(FrameKind::Seterx, c.messages[k].second.substr(0, 350), 3, c.messages[k].first, "PAROPT"));
    }
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
