// The run loop over the base run and the parameter cases, on a loaded model
// whose blocks record what they are called with: the order of runs, restores
// and case titles, banners, and every way the loop stops.
#include "paramcases/run_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frame/array_utils.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "paramcases/parwrt.hpp"
#include "paramcases/records.hpp"
#include "runtime/iostat.hpp"
#include "store/state_file.hpp"
#include "tests/paramcases/par_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

// What an unrecognised case header is told: the two types.
const std::string kCaseTypes =
    "@A case header is !INITIAL or !FINAL, in upper case, optionally followed by its title: !INITIAL='HOT CASE'";

class RunLoop : public ParFixture {
 protected:
  void SetUp() override {
    ParFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(load_constants_model_with_state());
    // The execution block records TIMEND and leaves it at -1: a restore
    // brings the loaded 100 back, a "!FINAL" case sees -1.
    ModelBlocks b;
    b.IN0001 = [this] { calls.emplace_back(text_trimmed("IN0001 " + gcc_getparnam().str())); };
    b.EXECTN = [this] {
      std::ostringstream s;
      s << "EXECTN " << GLOR.TIMEND;
      calls.push_back(s.str());
      GLOR.TIMEND = -1.0;
    };
    register_model_blocks(b);
    paramcase_seams().reset_case_state = [this] { calls.push_back("reset"); };
  }
  void TearDown() override {
    close_state_and_cases();
    ParFixture::TearDown();
  }

  // Runs the loop over the file's content (no file for nullopt-like "-").
  std::int32_t run(std::string_view content, bool present = true) {
    if (present) open_par(content);
    std::int32_t status = -99;
    PARAMX(present ? 1 : 0, "CONSTS", status, kUnitState, kUnitParameters, kUnitCsv);
    return status;
  }

  // The nine lines that start with the banner of the case, from the printed lines.
  static std::vector<std::string> banner_of(const std::vector<std::string>& lines, std::int32_t case_number) {
    const std::string number_line =
        " # Parameter Case No.: " + std::string(4 - std::to_string(case_number).size() + 1, ' ') +
        std::to_string(case_number);
    for (std::size_t k = 2; k + 6 < lines.size(); ++k) {
      if (lines[k].rfind(number_line, 0) == 0)
        return {lines.begin() + static_cast<std::ptrdiff_t>(k - 2), lines.begin() + static_cast<std::ptrdiff_t>(k + 7)};
    }
    return {};
  }

  std::vector<std::string> calls;
};

TEST_F(RunLoop, WithoutAParameterFileOnlyTheBaseRunRuns) {
  EXPECT_EQ(run("", false), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"IN0001 ORIGINAL", "EXECTN 100"}));
}

TEST_F(RunLoop, InitialCasesStartFromTheLoadedStateAndFinalCasesFromThePreviousRun) {
  const std::string content =
      "# the options come first\n"
      "\n"
      "$PARAMETERS\n"
      "!INITIAL = 'HOT CASE'\n"
      "CHANGE TIMEND=2*3600\n"
      "!FINAL\n"
      "!INITIAL\n";
  EXPECT_EQ(run(content), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"IN0001 ORIGINAL", "EXECTN 100", "reset", "IN0001 HOT CASE", "EXECTN 7200",
                                             "EXECTN -1", "reset", "IN0001", "EXECTN 100"}));
  EXPECT_EQ(PARNUM(2), 3);
  const std::vector<std::string> lines = split_lines(printed());
  const std::string hashes = " " + std::string(40, '#');
  const std::string side = " #" + std::string(38, ' ') + "#";
  EXPECT_EQ(banner_of(lines, 1),
            (std::vector<std::string>{hashes, side, " # Parameter Case No.:     1" + std::string(12, ' ') + "#",
                                      " # Type: !INITIAL" + std::string(23, ' ') + "#",
                                      " # Title: HOT CASE" + std::string(22, ' ') + "#", side, hashes, "", ""}));
  EXPECT_EQ(banner_of(lines, 2)[3], " # Type: !FINAL" + std::string(25, ' ') + "#");
  EXPECT_EQ(banner_of(lines, 2)[4], " # Title:" + std::string(31, ' ') + "#");
  // The statement's echo follows its banner.
  const auto echo = std::find(lines.begin(), lines.end(), " CHANGE  TIMEND=2*3600");
  ASSERT_NE(echo, lines.end());
  EXPECT_EQ(*(echo - 1), "");
  EXPECT_EQ(*(echo - 3), hashes);
}

TEST_F(RunLoop, CaseHeadersGiveTheCaseTypeAndTitle) {
  struct Case {
    std::string header;
    std::int32_t status;
    std::string title;   // PARNAM afterwards
    std::size_t blocks;  // blocks run
    std::vector<std::vector<std::string>> frames;
  };
  const std::vector<Case> cases = {
      {"!INITIAL='HOT CASE'", 0, "HOT CASE", 2, {}},
      {"!INITIAL = 'A TITLE LONGER THAN 24 CHARACTERS'", 0, "A TITLE LONGER THAN 24 C", 2, {}},
      {"!FINAL", 0, "", 1, {}},
      {"!INITIALX", 0, "", 2, {}},
      {"!INITIAL=HOT",
       0,
       "ORIGINAL",
       2,
       {failure("Line 2: String is not delimited with single quotes@>>HOT<<", 1, "PARZVL")}},
      // Refused before anything runs: the title stays the base run's.
      {"!FINALLY",
       5,
       "ORIGINAL",
       0,
       {failure("Line 2: Unrecognised Parameter Case type@!FINALLY" + kCaseTypes, 5, "PARAMX")}},
      {"!initial",
       5,
       "ORIGINAL",
       0,
       {failure("Line 2: Unrecognised Parameter Case type@!initial" + kCaseTypes, 5, "PARAMX")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    par_reset_for_tests();
    paramcase_seams().reset_case_state = [] {};
    calls.clear();
    take_frames();
    EXPECT_EQ(run("$PARAMETERS,PARMONLY\n" + c.header + "\n"), c.status);
    io::unit_close(kUnitParameters);
    EXPECT_EQ(gcc_getparnam().trimmed(), c.title);
    EXPECT_EQ(take_frames(), c.frames);
    EXPECT_EQ(calls.size(), c.blocks);
  }
}

TEST_F(RunLoop, TheLoopStopsWithTheStatusOfWhatFailed) {
  // A file that ends where a record is due names itself and what it lacks.
  const std::string file = (dir() / "CONSTS.PAR").string();
  const auto no_options = failure("Parameter Case file " + file +
                                      " holds no $PARAMETERS record@The file is empty or holds only blank and comment "
                                      "lines; its first significant line must be $PARAMETERS, with any options",
                                  1, "PARAMX");
  const auto no_case = failure("Parameter Case file " + file +
                                   " holds no case@Its $PARAMETERS record is followed by no case header: write one or "
                                   "more cases, each starting with !INITIAL or !FINAL",
                               3, "PARAMX");
  const std::string base_run = "IN0001 ORIGINAL|EXECTN 100|";
  struct Case {
    std::string name;
    std::string content;
    std::int32_t status;
    std::string calls;
    std::vector<std::vector<std::string>> frames;
  };
  const std::vector<Case> cases = {
      {"an empty file", "", 1, "", {no_options}},
      {"only comments and blank lines", "# the cases of CONSTS\n\n   # to come\n  \t\n", 1, "", {no_options}},
      {"only the options record", "$PARAMETERS\n# no case follows\n\n", 3, "", {no_case}},
      {"a bad option",
       "$PARAMETERS,FOO\n!FINAL\n",
       7,
       "",
       {failure("Line 1: $PARAMETERS record: Unrecognised option@FOO", 7, "PAROPT")}},
      {"a statement where a header is due",
       "$PARAMETERS\nCHANGE TIMEND=1\n",
       5,
       "",
       {failure("Line 2: Unrecognised Parameter Case type@CHANGETI" + kCaseTypes, 5, "PARAMX")}},
      {"an options record beyond column 256",
       "$PARAMETERS," + std::string(250, ' ') + "CHECK\n",
       1,
       "",
       {failure("Line 1: Parameter Case file line longer than 256 characters@$PARAMETERS,", 1, "PARAMX")}},
      {"an options record that starts beyond column 256",
       std::string(260, ' ') + "$PARAMETERS\n",
       1,
       "",
       {failure("Line 1: Parameter Case file line longer than 256 characters@", 1, "PARAMX")}},
      {"a header beyond column 256",
       "$PARAMETERS,PARMONLY\n!FINAL='" + std::string(260, 'A') + "'\n",
       3,
       "",
       {failure("Line 2: Parameter Case file line longer than 256 characters@!FINAL='" + std::string(90, 'A'), 3,
                "PARAMX")}},
      {"a case with three bad statements",
       "$PARAMETERS\n!INITIAL\nCHANGE NOPE=1\nCHANGE TIMEND=1+\nSCALE TIMEND\n!FINAL\n",
       3,
       "",
       {failure("Line 3: Unrecognised entity reference@NOPE              ", 1, "PARCCT"),
        failure("Line 4: Illegal expression - ends with an operator", 1, "PARRGT"),
        failure("Line 5: Invalid statement@TIMEND", 3, "PARAMC")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    par_reset_for_tests();
    paramcase_seams().reset_case_state = [this] { calls.push_back("reset"); };
    calls.clear();
    take_frames();
    GLOR.TIMEND = 100.0;
    EXPECT_EQ(run(c.content), c.status);
    io::unit_close(kUnitParameters);
    std::string joined;
    for (const std::string& call : calls) joined += call + "|";
    EXPECT_EQ(joined, c.calls);
    EXPECT_EQ(take_frames(), c.frames);
  }
}

TEST_F(RunLoop, CheckReadsEveryCaseAndRunsNone) {
  const std::string content =
      "$PARAMETERS,CHECK\n"
      "!INITIAL='ONE'\n"
      "CHANGE NOPE=1\n"
      "CHANGE NOPE=2\n"
      "!FINAL='TWO'\n"
      "CHANGE TIMEND=5\n";
  EXPECT_EQ(run(content), 2);  // the failures of every case, the last one's none
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(GLOR.TIMEND, 5.0);  // statements are still applied
  const std::vector<std::string> lines = split_lines(printed());
  EXPECT_EQ(banner_of(lines, 1)[4], " # Title: ONE" + std::string(27, ' ') + "#");
  EXPECT_EQ(banner_of(lines, 2)[4], " # Title: TWO" + std::string(27, ' ') + "#");
  EXPECT_EQ(take_frames().size(), 2u);
  // A failing case fails the run wherever it stands; every case is read.
  io::unit_close(kUnitParameters);
  EXPECT_EQ(run("$PARAMETERS,CHECK\n!FINAL\n!FINAL\nCHANGE A=1\nCHANGE B=1\n"), 2);
  io::unit_close(kUnitParameters);
  EXPECT_EQ(run("$PARAMETERS,CHECK\n!FINAL\n!FINAL\nCHANGE A=1\n!FINAL\nCHANGE TIMEND=6\n"), 1);
  EXPECT_EQ(GLOR.TIMEND, 6.0);
}

// The whole file is judged before the base run wherever no block needs to
// run: a mistake in any case (its header, a command, a reference, a value)
// stops the run before anything runs, naming its line, and every such
// mistake of the file is reported. Nothing is applied meanwhile: the first
// case's TIMEND=5 never reaches the model. What the blocks or the cases
// before give is judged in the case: DTIMEI, undefined as loaded, is set by
// the execution block, so a "!FINAL" case may scale it; a label given by a
// case before selects its node.
TEST_F(RunLoop, TheWholeFileIsJudgedBeforeTheBaseRun) {
  const std::string first = "$PARAMETERS\n!INITIAL\nCHANGE TIMEND=5\n!FINAL\n";  // the mistakes on line 5
  const auto line5 = [](const std::string& text, int number, const std::string& routine) {
    return failure("Line 5: " + text, number, routine);
  };
  struct Case {
    std::string name;
    std::string content;
    std::int32_t status;
    std::vector<std::vector<std::string>> frames;
    std::string calls = {};  // the blocks run
  };
  const std::vector<Case> cases = {
      {"a misspelt case type",
       first + "!INTIAL\n",
       5,
       {line5("Unrecognised Parameter Case type@!INTIAL " + kCaseTypes, 5, "PARAMX")}},
      {"a case type in lower case",
       first + "!initial='COLD'\n",
       5,
       {line5("Unrecognised Parameter Case type@!initial" + kCaseTypes, 5, "PARAMX")}},
      {"a misspelt command",
       first + "CHNAGE TIMEND=6\n",
       1,
       {line5("Unrecognised Parameter Case command@CHNAGE TIMEND=6@A statement starts with GET, CHANGE, SCALE, ON or "
              "OFF (or a leading part of GET, CHANGE or SCALE), in upper case and followed by a blank",
              2, "PARRD")}},
      {"an entity in lower case",
       first + "CHANGE gl(1,2)=2\n",
       1,
       {line5("Unrecognised entity name@gl(1,2)@Not a conductor (GL, GR, GF, GV, M, GP) nor an array of the "
              "submodel: entity keywords, array and submodel names are upper case, as the model description writes "
              "them",
              3, "PARARR")}},
      {"a label no node holds",
       first + "CHANGE T:'PBC'=30\n",
       1,
       {line5("No matching nodes found@T:'PBC' selects no node", 11, "PARNOD")}},
      {"no such conductor", first + "SCALE GL(1,1)*2\n", 1, {line5("No matching conductors found", 11, "PARCND")}},
      {"a value that cannot be read",
       first + "CHANGE TIMEND=2+\n",
       1,
       {line5("Illegal expression - ends with an operator", 1, "PARRGT")}},
      {"a value no description may hold",
       first + "CHANGE C1=-400\n",
       1,
       {line5("C = -400 refused at Node 1 in main model@C may not be negative (a model description may not give such "
              "a value either): the statement changes nothing",
              10, "PARNOD")}},
      {"a control constant outside its range",
       first + "CHANGE DAMPM=0\n",
       1,
       {line5("DAMPM = 0 refused@DAMPM must be at least 1.4901161193847656e-08 (a model description may not give "
              "such a value either): the statement changes nothing",
              10, "PARCCR")}},
      {"a mistake in each of two cases",
       "$PARAMETERS\n!INITIAL\nCHANGE NOPE=1\n!FINAL\nCHANGE TIMEND=1+\n",
       2,
       {failure("Line 3: Unrecognised entity reference@NOPE              ", 1, "PARCCT"),
        line5("Illegal expression - ends with an operator", 1, "PARRGT")}},
      // A label that a case before gives is found in the case that uses it.
      {"a label a case before gives",
       "$PARAMETERS\n!INITIAL\nCHANGE L1='PCB'\n!FINAL\nCHANGE T:'PCB'=30\n",
       0,
       {},
       "IN0001 ORIGINAL|EXECTN 100 DTIMEI undefined|reset|IN0001|EXECTN 100 DTIMEI undefined|EXECTN -1 DTIMEI 10|"},
      {"a constant the blocks define",
       first + "SCALE DTIMEI*2\n",
       0,
       {},
       "IN0001 ORIGINAL|EXECTN 100 DTIMEI undefined|reset|IN0001|EXECTN 5 DTIMEI undefined|EXECTN -1 DTIMEI 20|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    par_reset_for_tests();
    calls.clear();
    take_frames();
    GLOR.TIMEND = 100.0;
    std::memcpy(&GLOR.DTIMEI, &kUndefined, sizeof kUndefined);  // as loaded, and as a restore brings back
    ModelBlocks b = model_blocks();
    const auto exectn = b.EXECTN;
    b.EXECTN = [&] {
      const bool undefined = SDUNDF(GLOR.DTIMEI);
      exectn();
      std::ostringstream dtimei;
      if (undefined) {
        dtimei << " DTIMEI undefined";
      } else {
        dtimei << " DTIMEI " << GLOR.DTIMEI;
      }
      calls.back() += dtimei.str();
      GLOR.DTIMEI = 10.0;
    };
    register_model_blocks(b);
    paramcase_seams().reset_case_state = [this] { calls.push_back("reset"); };
    EXPECT_EQ(run(c.content), c.status);
    io::unit_close(kUnitParameters);
    std::string joined;
    for (const std::string& call : calls) joined += call + "|";
    EXPECT_EQ(joined, c.calls);
    EXPECT_EQ(take_frames(), c.frames);
    if (c.status != 0) {
      EXPECT_EQ(GLOR.TIMEND, 100.0);  // nothing was applied
    }
    b.EXECTN = exectn;
    register_model_blocks(b);
  }
}

// CHECK judges an "!INITIAL" case from the loaded state, as it runs from it,
// and a "!FINAL" case from what the case before left: after a case that
// lowers TABS to 100, T1 = -150 lies above absolute zero (-273.15 as loaded)
// in an "!INITIAL" case and below it (-100) in a "!FINAL" one.
TEST_F(RunLoop, CheckJudgesAnInitialCaseFromTheLoadedState) {
  const std::string first = "$PARAMETERS,CHECK\n!INITIAL='A'\nCHANGE TABS=100\n";
  struct Case {
    std::string second;
    std::int32_t status;
    std::vector<std::vector<std::string>> frames;
  };
  const std::vector<Case> cases = {
      {"!INITIAL='B'", 0, {}},
      {"!FINAL='B'",
       1,
       {failure("Line 5: T = -150 refused at Node 1 in main model@T may not lie below absolute zero, -TABS = -100 (a "
                "model description may not give such a value either): the statement changes nothing",
                10, "PARNOD")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    par_reset_for_tests();
    take_frames();
    EXPECT_EQ(run(first + c.second + "\nCHANGE T1=-150\n"), c.status);
    io::unit_close(kUnitParameters);
    EXPECT_EQ(take_frames(), c.frames);
    EXPECT_TRUE(calls.empty());  // nothing ran
    EXPECT_EQ(GLOR.TABS, c.status == 0 ? 273.15 : 100.0);
  }
}

// Under CHECK a title without quotes is a failure like any other: the only
// one of the file fails the run; without CHECK the case still runs.
TEST_F(RunLoop, UnderCheckATitleWithoutQuotesFailsTheRun) {
  const std::string cases = "!FINAL=ONE\nCHANGE TIMEND=7\n!FINAL='TWO'\n";
  EXPECT_EQ(run("$PARAMETERS,CHECK\n" + cases), 1);
  EXPECT_EQ(take_frames(), (std::vector<std::vector<std::string>>{
                               failure("Line 2: String is not delimited with single quotes@>>ONE<<", 1, "PARZVL")}));
  io::unit_close(kUnitParameters);
  EXPECT_EQ(run("$PARAMETERS,PARMONLY\n" + cases), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"EXECTN 7", "EXECTN -1"}));
}

// A file saved with a UTF-8 byte order mark: the mark before the options
// record is skipped; the same bytes anywhere else are text.
TEST_F(RunLoop, AByteOrderMarkAtTheStartOfTheFileIsSkipped) {
  const std::string mark = "\xEF\xBB\xBF";
  EXPECT_EQ(run(mark + "$PARAMETERS,PARMONLY\n!FINAL\nCHANGE TIMEND=3\n"), 0) << printed();
  EXPECT_EQ(calls, (std::vector<std::string>{"EXECTN 3"}));
  EXPECT_TRUE(take_frames().empty());
  io::unit_close(kUnitParameters);
  par_reset_for_tests();
  calls.clear();
  EXPECT_EQ(run("$PARAMETERS,PARMONLY\n" + mark + "!FINAL\n"), 5);
  EXPECT_TRUE(calls.empty());
}

TEST_F(RunLoop, CasesOnlyLeaveTheBaseRunOut) {
  EXPECT_EQ(run("$PARAMETERS,PARMONLY\n!FINAL\nCHANGE TIMEND=3\n"), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"EXECTN 3"}));
}

TEST_F(RunLoop, ThePartlyRestoredStateOfAFailedRestoreIsNotRun) {
  io::unit_close(kUnitState);
  {
    std::ofstream out(dir() / "CONSTS.COM", std::ios::binary | std::ios::trunc);
    out << "not a state file";
  }
  ASSERT_EQ(io::unit_open(kUnitState, (dir() / "CONSTS.COM").string(), io::Form::Unformatted, "OLD"), 0);
  const std::int32_t status = run("$PARAMETERS\n!INITIAL\nCHANGE TIMEND=5\n!FINAL\n");
  EXPECT_NE(status, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"IN0001 ORIGINAL", "EXECTN 100"}));
  EXPECT_EQ(GLOR.TIMEND, -1.0);  // the case's statements were not applied
}

// The state file damaged between cases (cut inside its second record during
// the base run): the "!INITIAL" case that restores it says which file could
// not be read back, where and why, and the case does not run.
TEST_F(RunLoop, AStateFileDamagedBetweenCasesIsReportedNamingTheFileAndTheFault) {
  const std::uintmax_t first_record =
      4 + state_record_parts(1)[0].size() + state_record_parts(1)[1].size() + state_record_parts(1)[2].size() + 4;
  const fs::path state = dir() / "CONSTS.COM";
  ModelBlocks b = model_blocks();
  const auto exectn = b.EXECTN;
  b.EXECTN = [&] {
    exectn();
    io::unit_flush(kUnitState);
    fs::resize_file(state, first_record + 10);  // the second record's frame promises more than is left
  };
  register_model_blocks(b);
  const std::int32_t status = run("$PARAMETERS\n!INITIAL='AFTER'\nCHANGE TIMEND=5\n");
  EXPECT_NE(status, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"IN0001 ORIGINAL", "EXECTN 100"}));
  const auto frames = printed_frames(printed());
  ASSERT_FALSE(frames.empty());
  std::string text;
  for (const std::string& line : frames.back()) text += line.substr(std::min<std::size_t>(line.size(), 27));
  std::erase(text, ' ');
  for (const std::string& part :
       {"Cannot read back the state file " + state.string() + ": record runs past the end of the file",
        std::string("Restoring the model state for parameter case 1"), std::string("Record 2 of 85")}) {
    std::string expected = part;
    std::erase(expected, ' ');
    EXPECT_NE(text.find(expected), std::string::npos) << part << "\n" << printed();
  }
}

TEST_F(RunLoop, ACsvListThatCannotBeHeadedNamesTheOptionsLineAndLeavesNoFile) {
  // The heads are written when the base run starts; the list is line 2's.
  struct Case {
    std::string list;
    std::vector<std::vector<std::string>> frames;
  };
  const std::vector<Case> cases = {
      {"(TIMEN,T)",
       {failure("Line 2: Unrecognised entity reference@T", 4, "PRHCST"),
        failure("Line 2: Error processing CSV_ENTITIES at @T", 3, "PARHDC")}},
      {"(TIMEN,NOSUCH(1))",
       {failure("Line 2: Unrecognised array name@NOSUCH(1)", 3, "PRHARR"),
        failure("Line 2: Error processing CSV_ENTITIES at @NOSUCH(1)", 3, "PARHDC")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    take_frames();
    calls.clear();
    EXPECT_EQ(run("# the CSV file's values\n$PARAMETERS, CSV_ENTITIES=" + c.list + "\n!INITIAL\n"), 3);
    EXPECT_TRUE(calls.empty());  // nothing ran
    EXPECT_EQ(take_frames(), c.frames);
    // No file of heads without rows is left to be taken for a result.
    EXPECT_FALSE(fs::exists(dir() / "CONSTS_PAR.csv"));
    io::unit_close(kUnitParameters);
    par_reset_for_tests();
  }
}

// A node reference whose submodel path names no submodel (none of that name,
// a level below it that is not there, a group of a node list, a CSV item) is
// refused before anything runs, naming the line and the reference, as a
// conductor or constant reference to no submodel is.
TEST_F(RunLoop, ANodeReferenceToNoSubmodelNamesItsLineAndReference) {
  const std::string first = "$PARAMETERS\n!INITIAL\nCHANGE TIMEND=5\n";  // the mistakes on line 4
  const auto no_submodel = [](int line, const std::string& reference) {
    return failure("Line " + std::to_string(line) + ": Unrecognised submodel name@" + reference, 2, "PARNDS");
  };
  struct Case {
    std::string content;
    std::int32_t status;
    std::vector<std::vector<std::string>> frames;
  };
  const std::vector<Case> cases = {
      {first + "CHANGE T:NOPE:1=2\n", 1, {no_submodel(4, "NOPE:1")}},
      {first + "CHANGE T:PLATE:PLATE:*=2\n", 1, {no_submodel(4, "PLATE:PLATE:*")}},  // PLATE holds PANEL only
      {first + "CHANGE T:'#1;NOPE:3'=2\n", 1, {no_submodel(4, "'#1;NOPE:3'")}},
      {first + "GET PLATE\nCHANGE T:'#1;PLATE:1'=2\n", 1, {no_submodel(5, "'#1;PLATE:1'")}},
      {"$PARAMETERS, CSV_ENTITIES=(TIMEN,T:NOPE:1)\n!INITIAL\n",
       3,
       {no_submodel(1, "NOPE:1"), failure("Line 1: Error processing CSV_ENTITIES at @T:NOPE:1", 3, "PARHDC")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    par_reset_for_tests();
    take_frames();
    calls.clear();
    EXPECT_EQ(run(c.content), c.status);
    io::unit_close(kUnitParameters);
    EXPECT_TRUE(calls.empty());  // nothing ran
    EXPECT_EQ(take_frames(), c.frames);
  }
}

// A node list that cannot be read (a range without its upper limit or with
// its second value below its first, consecutive dashes, an item that is
// neither a node number nor an alias or is empty, in a statement, a
// conductor reference or a CSV item) is refused before anything runs, as the
// other mistakes of a node reference are: its line, the reference and what
// is wrong. An empty item is said by where it stands, as the list's syntax
// reads it (node numbers are 1 or more and take no sign, so a dash is always
// a range's): before a dash with no range open the range has no first
// number, after a range's dash a second dash is a doubled dash, a separator
// there leaves the range without its second number; between separators it is
// an empty item. Such an item is no alias, and is not said to be one. The
// lists beside them that are read (a range, blanks, a prefix, a trailing
// comma or an empty group, which select what their items name) still run.
TEST_F(RunLoop, ANodeListThatCannotBeReadNamesItsLineTheReferenceAndWhatIsWrong) {
  const std::string first = "$PARAMETERS\n!INITIAL\nCHANGE TIMEND=5\n";  // the mistakes on line 4
  const auto unreadable = [](const std::string& problem, const std::string& reference, const std::string& detail,
                             int status) {
    return failure("Line 4: " + problem + "@" + reference + "@" + detail, status, "PARNDS");
  };
  const std::string range = "Illegal range construct in ZLABEL";
  const std::string unknown = "Unrecognised sub-model / alias in ZLABEL";
  struct Case {
    std::string statement;
    std::vector<std::string> frame;
  };
  const std::string list = "Illegal list construct in ZLABEL";
  const std::string doubled = "A doubled dash: node numbers take no sign";
  const std::vector<Case> cases = {
      {"CHANGE T:'#1-'=2", unreadable(range, "'#1-'", "No upper limit on range", 4)},
      {"CHANGE T:'#2-1'=2", unreadable(range, "'#2-1'", "Second value less than first", 2)},
      {"SCALE C:'#1-2-3'*2", unreadable(range, "'#1-2-3'", "Consecutive dashes as delimiters", 3)},
      {"CHANGE T:'#1,HOTT'=2", unreadable(unknown, "'#1,HOTT'", "HOTT", 1)},
      {"CHANGE GL('#1-','#2')=1", unreadable(range, "'#1-'", "No upper limit on range", 4)},
      // Empty items, said by where they stand (the list's status stays that
      // of an item that is no alias).
      {"CHANGE T:'#-2'=2", unreadable(range, "'#-2'", "No lower limit on range", 1)},
      {"CHANGE T:'#1,-2'=2", unreadable(range, "'#1,-2'", "No lower limit on range", 1)},
      {"CHANGE T:'#PLATE:-1'=2", unreadable(range, "'#PLATE:-1'", "No lower limit on range", 1)},
      {"CHANGE T:'#1--2'=2", unreadable(range, "'#1--2'", doubled, 1)},
      {"SCALE C:'# 1 - - 2'*2", unreadable(range, "'# 1 - - 2'", doubled, 1)},  // blanks do not count
      {"CHANGE T:'#1-,2'=2", unreadable(range, "'#1-,2'", "No upper limit on range", 1)},
      {"CHANGE T:'#1,,2'=2", unreadable(list, "'#1,,2'", "An empty item", 1)},
      {"CHANGE T:'#,1'=2", unreadable(list, "'#,1'", "An empty item", 1)},
      {"CHANGE GL('#1','#1--2')=1", unreadable(range, "'#1--2'", doubled, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    par_reset_for_tests();
    take_frames();
    calls.clear();
    EXPECT_EQ(run(first + c.statement + "\n"), 1);
    io::unit_close(kUnitParameters);
    EXPECT_TRUE(calls.empty());  // nothing ran
    EXPECT_EQ(take_frames(), std::vector<std::vector<std::string>>{c.frame});
  }
  // A CSV item's node list: the options record's line, as its other mistakes.
  par_reset_for_tests();
  take_frames();
  calls.clear();
  EXPECT_EQ(run("$PARAMETERS, CSV_ENTITIES=(TIMEN,T:'#-2')\n!INITIAL\n"), 3);
  io::unit_close(kUnitParameters);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(take_frames(), (std::vector<std::vector<std::string>>{
                               failure("Line 1: " + range + "@'#-2'@No lower limit on range", 1, "PARNDS"),
                               failure("Line 1: Error processing CSV_ENTITIES at @T:'#-2'", 3, "PARHDC")}));
  // The lists beside them that are read run (the two nodes of the main model,
  // and PLATE's node 1).
  for (const char* statement : {"CHANGE T:'#1-2'=2", "CHANGE T:'# 1 - 2'=2", "CHANGE T:'#1,2,'=2", "CHANGE T:'#1;;2'=2",
                                "CHANGE T:'#2;PLATE:1'=2", "SCALE C:'#1-1,2'*2"}) {
    SCOPED_TRACE(statement);
    par_reset_for_tests();
    take_frames();
    calls.clear();
    EXPECT_EQ(run(first + statement + "\n"), 0);
    io::unit_close(kUnitParameters);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "EXECTN 5");  // the case ran
    EXPECT_TRUE(take_frames().empty());
  }
}

// The cases of a file are counted before anything runs: 9999 run, a file
// of 10000 is refused at the start, naming the count and the line of the
// case too many (a header may stand after blanks, as the statement reader
// finds it). Neither the base run nor any case runs.
TEST_F(RunLoop, AFileOfMoreCasesThanARunTakesIsRefusedBeforeAnythingRuns) {
  struct Case {
    std::string name;
    std::string options;
    int cases;
    std::string header;  // of every case after the first
    std::int32_t status;
    std::size_t calls;
    std::int32_t line;  // of the case too many
  };
  const std::vector<Case> cases = {
      {"9999 cases", "$PARAMETERS", 9999, "!FINAL", 0, 2 + 9999, 0},
      {"10000 cases", "$PARAMETERS", 10000, "!FINAL", 4, 0, 10001},
      {"10000 cases with a statement each", "# cases\n$PARAMETERS,PARMONLY", 10000, "!FINAL\nCHANGE TIMEND=5", 4, 0,
       2 * 10000},
      {"10000 headers after blanks", "$PARAMETERS", 10000, "   !INITIAL='A'", 4, 0, 10001},
      {"10000 cases under CHECK", "$PARAMETERS,CHECK", 10000, "!FINAL", 4, 0, 10001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    par_reset_for_tests();
    paramcase_seams().reset_case_state = [] {};
    calls.clear();
    take_frames();
    std::string content = c.options + "\n!FINAL\n";
    for (int k = 1; k < c.cases; ++k) content += c.header + "\n";
    EXPECT_EQ(run(content), c.status);
    io::unit_close(kUnitParameters);
    EXPECT_EQ(calls.size(), c.calls);
    const auto frames = take_frames();
    if (c.status == 0) {
      EXPECT_TRUE(frames.empty());
      EXPECT_EQ(PARNUM(2), 9999);
      continue;
    }
    EXPECT_EQ(PARNUM(2), 0);
    EXPECT_TRUE(banner_of(split_lines(printed()), 1).empty());
    EXPECT_EQ(frames, (std::vector<std::vector<std::string>>{failure(
                          "Line " + std::to_string(c.line) +
                              ": Too many parameter cases in a single run: the file holds 10000@Only 9999 allowed; "
                              "nothing has run. Split the cases over several files and runs",
                          4, "PARAMX")}));
  }
}

// Before any output is emptied the set-up asks the run loop's preparation
// for the per-case files the runs will open, and checks them with its own.
// The names follow the documented rule, written out here: the stem, "_PAR",
// the case number in four digits and "_" with the title (blanks and "/"
// as "-") when it is not blank; the extensions .out, .csv, .GFF and .TMD by
// the options; the one CSV file <stem>_PAR.csv for the first run only. A
// case whose title has no quotes runs under the title before it (the
// preparation reports nothing of it: the case does). CHECK runs nothing and
// names nothing; a file refused when judged names nothing.
TEST_F(RunLoop, ThePreparationNamesThePerCaseFilesOfEveryRunInTheOrderTheyAreOpened) {
  const auto files = [](const std::string& base, std::initializer_list<const char*> extensions) {
    std::vector<std::string> out;
    for (const char* e : extensions) {
      const std::string ext(e);
      const std::string role = ext == ".out"   ? "Listing file"
                               : ext == ".csv" ? "CSV file"
                               : ext == ".GFF" ? "GFF file"
                                               : "Results file";
      out.push_back(role + " " + base + ext);
    }
    return out;
  };
  const auto joined = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  struct Case {
    std::string name;
    std::string content;
    std::int32_t status;
    std::vector<std::string> files;  // role and name
    std::size_t frames = 0;
  };
  const std::vector<Case> cases = {
      {"every per-case file",
       "$PARAMETERS, CSV_ENTITIES=(T1), GFF_ENTITIES='NODES', TMD_ENTITIES='NODES', OUTPUT=MULTIPLE\n"
       "!INITIAL = 'HOT CASE'\n!FINAL = COLD\n!FINAL\n!INITIAL = 'A/B'\n",
       0,
       joined({files("CONSTS_PAR0000_ORIGINAL", {".out"}),
               {"CSV file CONSTS_PAR.csv"},
               files("CONSTS_PAR0000_ORIGINAL", {".GFF", ".TMD"}),
               files("CONSTS_PAR0001_HOT-CASE", {".out", ".GFF", ".TMD"}),
               files("CONSTS_PAR0002_HOT-CASE", {".out", ".GFF", ".TMD"}),
               files("CONSTS_PAR0003", {".out", ".GFF", ".TMD"}),
               files("CONSTS_PAR0004_A-B", {".out", ".GFF", ".TMD"})})},
      {"a CSV file per run, cases only",
       "$PARAMETERS, PARMONLY, CSV_OUTPUT=MULTIPLE, CSV_ENTITIES=(T1)\n!INITIAL\n!INITIAL='X'\n", 0,
       joined({files("CONSTS_PAR0001", {".csv"}), files("CONSTS_PAR0002_X", {".csv"})})},
      {"one CSV file, cases only",
       "$PARAMETERS, PARMONLY, CSV_ENTITIES=(T1)\n!INITIAL='X'\n!FINAL\n",
       0,
       {"CSV file CONSTS_PAR.csv"}},
      // A title set by a case's statement is the title of every later case
      // whose header gives none in quotes, also across a restore.
      {"titles set by the cases before them",
       "$PARAMETERS, GFF_ENTITIES='NODES'\n!INITIAL='A'\nCHANGE PARNAM='RENAMED'\n!FINAL=NOQUOTES\n"
       "!INITIAL=AGAIN\nCHANGE PARNAM = 'SECOND NAME'\n!FINAL\nCHANGE PARNAM='THIRD'\n!FINAL=KEPT\n!FINAL='QUOTED'\n",
       0,
       joined({files("CONSTS_PAR0000_ORIGINAL", {".GFF"}), files("CONSTS_PAR0001_A", {".GFF"}),
               files("CONSTS_PAR0002_RENAMED", {".GFF"}), files("CONSTS_PAR0003_RENAMED", {".GFF"}),
               files("CONSTS_PAR0004", {".GFF"}), files("CONSTS_PAR0005_THIRD", {".GFF"}),
               files("CONSTS_PAR0006_QUOTED", {".GFF"})})},
      {"no per-case file", "$PARAMETERS\n!INITIAL\n", 0, {}},
      {"CHECK", "$PARAMETERS, CHECK, GFF_ENTITIES='NODES'\n!INITIAL\n", 0, {}},
      {"a file refused when judged", "$PARAMETERS, GFF_ENTITIES='NODES'\n!INITIAL\nCHANGE NOPE=1\n", 1, {}, 1},
      // The CSV file's items are judged with the options record, under CHECK
      // too: an item that selects nothing (no node 77) is refused (a warning
      // that the node is not found, the item's failure and the list's).
      {"a CSV list that cannot be headed",
       "$PARAMETERS, GFF_ENTITIES='NODES', CSV_ENTITIES=(TIMEN,T77)\n!INITIAL\n",
       3,
       {},
       3},
      {"a CSV list that cannot be headed, under CHECK", "$PARAMETERS, CHECK, CSV_ENTITIES=(T77)\n!INITIAL\n", 3, {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    par_reset_for_tests();
    take_frames();
    open_par(c.content);
    std::vector<RunOutputFile> outputs;
    std::int32_t status = -99;
    par_prepare_run_loop("CONSTS", kUnitParameters, outputs, status);
    io::unit_close(kUnitParameters);
    EXPECT_EQ(status, c.status);
    std::vector<std::string> named;
    for (const RunOutputFile& f : outputs) named.push_back(f.role + " " + f.name);
    EXPECT_EQ(named, c.files);
    EXPECT_EQ(take_frames().size(), c.frames);
  }
  par_reset_for_tests();
}

// The names the preparation gives are the files the runs open: for case
// files whose titles come from their headers, from the header before, from
// a statement of a case before (CHANGE PARNAM) or are blank, every per-case
// file the runs leave in the folder was named, and every name was made.
TEST_F(RunLoop, ThePreparedNamesAreTheFilesTheRunsOpen) {
  const std::string options =
      "$PARAMETERS, CSV_OUTPUT=MULTIPLE, CSV_ENTITIES=(TIMEND), GFF_ENTITIES='NODES', TMD_ENTITIES='NODES'\n";
  const std::vector<std::string> files = {
      "!INITIAL='HOT CASE'\n!FINAL=COLD\n!FINAL\n!INITIAL='A/B'\n",
      "!INITIAL='A'\nCHANGE PARNAM='RENAMED'\n!FINAL=NOQUOTES\n!INITIAL=AGAIN\n",
      "!FINAL\nGET PLATE\nCHANGE PARNAM='IN PLATE'\n!FINAL=X\nGET 0\nCHANGE PARNAM='LAST ONE'\nCHANGE "
      "TIMEND=3\n!INITIAL\n"
      "!FINAL=Y\n",
      "!FINAL='ONE'\nCHANGE PARNAM='TWO'\nCHANGE PARNAM='THREE'\n!FINAL=KEPT\n",
  };
  ModelBlocks b = model_blocks();
  const auto exectn = b.EXECTN;
  b.EXECTN = [&] {
    PARWRT("OUTPUTS");
    exectn();
  };
  register_model_blocks(b);
  for (const std::string& cases : files) {
    SCOPED_TRACE(cases);
    for (const auto& entry : fs::directory_iterator(dir()))
      if (entry.path().filename().string().starts_with("CONSTS_PAR")) fs::remove(entry.path());
    par_reset_for_tests();
    paramcase_seams().reset_case_state = [] {};
    GLOR.TIMEND = 100.0;
    open_par(options + cases);
    std::vector<RunOutputFile> outputs;
    std::int32_t status = -99;
    par_prepare_run_loop("CONSTS", kUnitParameters, outputs, status);
    ASSERT_EQ(status, 0) << printed();
    PARAMX(1, "CONSTS", status, kUnitState, kUnitParameters, kUnitCsv);
    io::unit_close(kUnitParameters);
    EXPECT_EQ(status, 0) << printed();
    std::set<std::string> named, made;
    for (const RunOutputFile& f : outputs) named.insert(f.name);
    for (const auto& entry : fs::directory_iterator(dir()))
      if (entry.path().filename().string().starts_with("CONSTS_PAR")) made.insert(entry.path().filename().string());
    EXPECT_EQ(named.size(), outputs.size());
    EXPECT_EQ(made, named);
  }
  par_reset_for_tests();
}

// After the set-up's preparation the loop starts from the base run: the
// file is judged once, a title without quotes is reported once (by its
// case), and the runs are those of a loop that prepares itself.
TEST_F(RunLoop, AfterThePreparationTheLoopRunsAsOneThatPreparesItself) {
  const std::string content = "$PARAMETERS\n!INITIAL='HOT'\nCHANGE TIMEND=5\n!FINAL=COLD\n";
  EXPECT_EQ(run(content), 0);
  io::unit_close(kUnitParameters);
  const std::vector<std::string> alone = calls;
  const std::vector<std::vector<std::string>> frames_alone = take_frames();
  ASSERT_EQ(frames_alone.size(), 1u);  // the title without quotes

  par_reset_for_tests();
  paramcase_seams().reset_case_state = [this] { calls.push_back("reset"); };
  calls.clear();
  open_par(content);
  std::vector<RunOutputFile> outputs;
  std::int32_t status = -99;
  par_prepare_run_loop("CONSTS", kUnitParameters, outputs, status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(take_frames().empty());
  GLOR.TIMEND = 100.0;  // as loaded: the execution block left it at -1
  status = -99;
  PARAMX(1, "CONSTS", status, kUnitState, kUnitParameters, kUnitCsv);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(calls, alone);
  EXPECT_EQ(take_frames(), frames_alone);
}

TEST_F(RunLoop, ModelsWithFluidNodesRunTheirBlocks) {
  FLAGS.NumFluidNodes = 1;
  std::int32_t status = -1;
  open_par("$PARAMETERS\n!FINAL\n");
  EXPECT_EQ(run_end_status([&] { PARAMX(1, "CONSTS", status, kUnitState, kUnitParameters, kUnitCsv); }), -1);
  FLAGS.NumFluidNodes = 0;
  EXPECT_EQ(status, 0);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "IN0001 ORIGINAL");
}

TEST(CaseFileBase, TheBaseNamesTheStemTheCaseNumberAndTheTitle) {
  struct Case {
    std::string stem;
    std::int32_t number;
    std::string title;
    std::string base;
  };
  const std::vector<Case> cases = {{"PLATE", 0, "ORIGINAL", "PLATE_PAR0000_ORIGINAL"},
                                   {"PLATE", 3, "HOT CASE", "PLATE_PAR0003_HOT-CASE"},
                                   {"PLATE", 4, "", "PLATE_PAR0004"},
                                   {"VORN_SAT", 9999, " X  Y", "VORN_SAT_PAR9999_-X--Y"}};
  for (const Case& c : cases) {
    std::string base(50, '?');
    std::int32_t status = -1;
    PARFIL(0, c.stem, 0, c.number, 0, "", base, text_padded(c.title, 24), 0, 6, 11, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(base, text_padded(c.base, 50));
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
