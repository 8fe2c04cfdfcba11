// End of run, job records and date texts. The exit paths run in a real child
// process (tests/frame_child) and are judged by its exit status and its files.
#include "frame/run_end.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "frame/files.hpp"
#include "frame_fixture.hpp"
#include "runtime/clock.hpp"
#include "runtime/units.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class RunEndTest : public FrameFixture {
 protected:
  // Clears the clock override a test may have set before the base fixture tears down, so a pinned
  // time is not left for later tests.
  void TearDown() override {
    set_clock_for_tests({});
    FrameFixture::TearDown();
  }
};

// Each case pins the clock to one local date and time and checks both texts. The date is the
// two-digit day, the month name left-justified in ten characters, then the year, so "May" is
// followed by seven blanks and "September" by one. The time is hh:mm:ss with zero padding, so 7,
// 5, 9 gives "07:05:09".
TEST_F(RunEndTest, DateAndTimeTexts) {
  struct Case {
    LocalDateTime when;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {{2026, 5, 5, 7, 5, 9, 0}, "05 May       2026", "07:05:09"},
      {{2027, 3, 1, 23, 59, 58, 0}, "01 March     2027", "23:59:58"},
      {{2026, 9, 30, 0, 0, 0, 0}, "30 September 2026", "00:00:00"},
  };
  for (const Case& c : cases) {
    // The lambda holds c by reference; that is enough because the clock is only read inside this
    // iteration, and TearDown clears it afterwards.
    set_clock_for_tests([&c] { return c.when; });
    EXPECT_EQ(ZDAYDT().view(), c.date);
    EXPECT_EQ(ZDAYTM().view(), c.time);
  }
}

// SLDINA writes the job record as raw characters with no terminator: the 17-character date text,
// the 8-character time text, then the job name cut to fill the rest. The name keeps its first 24
// characters ("VORN_SAT_ACASE01_AND_A_L"), so the whole record is 49 characters.
TEST_F(RunEndTest, JobAndPrintRecords) {
  set_clock_for_tests([] { return LocalDateTime{2026, 5, 5, 7, 5, 9, 0}; });
  SLDINA("VORN_SAT_ACASE01_AND_A_LONGER_TAIL");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&JOBINF), sizeof JOBINF),
            "05 May       202607:05:09VORN_SAT_ACASE01_AND_A_L");
  // Reserved6 is given a nonzero value before SLDINB runs, and the six PRTINF entries are checked
  // afterwards.
  PRTINF.Reserved6 = 9;
  SLDINB();
  EXPECT_EQ(PRTINF(1), 60);
  EXPECT_EQ(PRTINF(2), 1);
  EXPECT_EQ(PRTINF(3), 6);
  EXPECT_EQ(PRTINF(4), 1);
  EXPECT_EQ(PRTINF(5), 0);
  EXPECT_EQ(PRTINF(6), 0);
}

// The dump and state files are opened UNKNOWN, so they are created. The parameter file is opened
// OLD, so it has to exist first. LFIN must delete the first two and keep the third.
TEST_F(RunEndTest, LfinDeletesDumpAndStateAndKeepsParameters) {
  int status = 0;
  SOPSQ("M.DMP", "UNFORMATTED", "UNKNOWN", kUnitDump, status);
  ASSERT_EQ(status, 0);
  { std::ofstream("M.PAR") << "$PARAMETERS\n"; }
  SOPSQ("M.PAR", "FORMATTED", "OLD", kUnitParameters, status);
  ASSERT_EQ(status, 0);
  SOPSQ("M.COM", "UNFORMATTED", "UNKNOWN", kUnitState, status);
  ASSERT_EQ(status, 0);
  // Printed output is captured so that the second LFIN call can be shown to print nothing.
  capture_print();
  LFIN(kUnitDump, kUnitState, kUnitParameters);
  EXPECT_FALSE(io::file_exists("M.DMP"));
  EXPECT_FALSE(io::file_exists("M.COM"));
  EXPECT_TRUE(io::file_exists("M.PAR"));
  LFIN(kUnitDump, kUnitState, kUnitParameters);  // nothing open any more: no error, no message
  EXPECT_EQ(printed(), "");
}

// ---- the line on standard error ----

// The problem of the fatal message wins over earlier failures; a normal end
// counts the failures; an internal stop has written its own line.
TEST_F(RunEndTest, TheLineNamesTheFatalProblemOrCountsTheFailures) {
  // A zero status with nothing noted gives an empty line. A nonzero status with nothing noted
  // names only the status and where printed output went.
  EXPECT_EQ(run_end_line(0, "PLATE", "PLATE.out"), "");
  EXPECT_EQ(run_end_line(1, "PLATE", "PLATE.out"), "PLATE: exit status 1 (printed output: PLATE.out)");
  // Only the text before the first '@' becomes the problem text, with "<NL>" read as a blank, as
  // the expectations below show.
  note_run_failure(RunFailure::Failure, "PARAMC: Unrecognised entity reference@Applying a case<NL>HOT@@");
  // With status 0 the failure is counted, not named, and the trailing blanks of the program name
  // are dropped.
  EXPECT_EQ(run_end_line(0, "PLATE  ", "PLATE.out"),
            "PLATE: exit status 0 with 1 failure message (printed output: PLATE.out)");
  EXPECT_EQ(run_end_line(1, "PLATE", "standard output"),
            "PLATE: exit status 1: PARAMC: Unrecognised entity reference (printed output: standard output)");
  note_run_failure(RunFailure::Failure, "second");
  // A fatal message's problem text is trimmed at both ends. The later fatal message does not
  // replace the first one, so the first is named with status 1.
  note_run_failure(RunFailure::Fatal, "  SLCRNC: Control constant<NL>NLOOP not specified   @See ...");
  note_run_failure(RunFailure::Fatal, "a fatal message during the close-down");
  EXPECT_EQ(run_end_line(1, "PLATE", "PLATE.out"),
            "PLATE: exit status 1: SLCRNC: Control constant NLOOP not specified (printed output: PLATE.out)");
  // With status 0 the count covers only Failure notes: two here, with the fatal ones left out.
  EXPECT_EQ(run_end_line(0, "PLATE", "PLATE.out"),
            "PLATE: exit status 0 with 2 failure messages (printed output: PLATE.out)");
  // A Stop note empties the line, whatever was noted before it.
  note_run_failure(RunFailure::Stop, "internal consistency");
  EXPECT_EQ(run_end_line(1, "PLATE", "PLATE.out"), "");
}

// A noted warning (a run that computed nothing) gives a normal end its line,
// after the failures' count; the first one is named; a fatal problem wins.
TEST_F(RunEndTest, TheLineOfANormalEndNamesANotedWarning) {
  // Only the first warning's problem text is named; the second warning is not mentioned in any
  // line below.
  note_run_failure(RunFailure::Warning, "The execution block ran no solution@No solution routine was called", 6);
  note_run_failure(RunFailure::Warning, "a later warning");
  EXPECT_EQ(run_end_line(0, "PLATE", "PLATE.out"),
            "PLATE: exit status 0; warning: The execution block ran no solution (printed output: PLATE.out)");
  note_run_failure(RunFailure::Failure, "SOLCYC: Failed to converge within MAXCYC iterations@3 cycles run");
  EXPECT_EQ(run_end_line(0, "PLATE", "PLATE.out"),
            "PLATE: exit status 0 with 1 failure message; warning: The execution block ran no solution (printed "
            "output: PLATE.out)");
  // Once a fatal note exists, the status-1 line names only the fatal problem; the warning and the
  // failure count drop out.
  note_run_failure(RunFailure::Fatal, "SLCRNC: Control constant NLOOP not specified@See ...");
  EXPECT_EQ(run_end_line(1, "PLATE", "PLATE.out"),
            "PLATE: exit status 1: SLCRNC: Control constant NLOOP not specified (printed output: PLATE.out)");
}

// ---- exit paths in a child process ----

struct ChildResult {
  // Stays -1 when system() itself fails or the child did not end through exit (for example, when
  // it was stopped by a signal).
  int exit_status = -1;
  std::string out;
  std::string err;
  std::string hooks;
};

class ChildTest : public FrameFixture {
 protected:
  ChildResult run(const std::string& scenario) {
    // The child's path is quoted for the shell. Its standard output and standard error go to files
    // in the working directory and are read back once it has ended.
    const std::string command = std::string("\"") + TNA_FRAME_CHILD + "\" " + scenario + " > out.txt 2> err.txt";
    const int raw = std::system(command.c_str());
    ChildResult r;
    // The raw value from system() is a wait status, so WIFEXITED and WEXITSTATUS are needed to get
    // the child's exit code.
    if (raw != -1 && WIFEXITED(raw)) r.exit_status = WEXITSTATUS(raw);
    r.out = read_file("out.txt");
    r.err = read_file("err.txt");
    // hooks.txt is written by the child and shows, in order, which close-down hooks ran.
    r.hooks = read_file("hooks.txt");
    // Any sanitizer or undefined-behaviour report on the child's standard error fails the test,
    // even when the status and files are as expected.
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    return r;
  }
  // The last line of the monitor file, which must be its EXIT line.
  static std::string monitor_last_line() {
    // An empty string stands for a monitor file with no lines.
    const auto lines = split_lines(read_file("CHILDMOD.MON"));
    return lines.empty() ? std::string() : lines.back();
  }
  // Accepts exactly 15 characters whose tail from index 8 is ",  EXIT" (7 characters). The first 8
  // characters are not checked.
  static bool ends_with_exit_line(const std::string& line) { return line.size() == 15 && line.substr(8) == ",  EXIT"; }
};

TEST_F(ChildTest, SuccessfulEndClosesEverythingInOrderAndExits0) {
  { std::ofstream("CHILDMOD.PAR") << "$PARAMETERS\n"; }
  // The parameter file is created first, since the run must find it and must leave it in place.
  const ChildResult r = run("succes");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_FALSE(io::file_exists("CHILDMOD.DMP"));
  EXPECT_FALSE(io::file_exists("CHILDMOD.COM"));
  EXPECT_TRUE(io::file_exists("CHILDMOD.PAR"));
  EXPECT_TRUE(io::file_exists("CHILDMOD.TRA"));
  EXPECT_TRUE(ends_with_exit_line(monitor_last_line())) << monitor_last_line();
  // The hooks file shows the close-down hook ran with dmp=0 and the monitor already closed, and
  // that the HDF5 close ran after it.
  EXPECT_EQ(r.hooks, "acd dmp=0 mon=closed\nhdf5\n");
}

TEST_F(ChildTest, FatalMessageEndsTheRunWithStatus1AfterTheCloseDown) {
  // A fatal message still goes through the full close-down: the dump file is gone, the monitor
  // file ends with EXIT, and both hooks ran. The status is 1.
  const ChildResult r = run("fatal");
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(r.err, "CHILDMOD: exit status 1: CHILD: the run cannot go on (printed output: out.txt)\n");
  EXPECT_NE(r.out.find("@@@@  FATAL ERROR"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("@     Problem............: CHILD: the run cannot go on"), std::string::npos);
  EXPECT_FALSE(io::file_exists("CHILDMOD.DMP"));
  const auto mon = split_lines(read_file("CHILDMOD.MON"));
  // Three lines in the monitor: the existing comment explains them.
  ASSERT_EQ(mon.size(), 3u);  // header, one row, EXIT
  EXPECT_TRUE(ends_with_exit_line(mon.back())) << mon.back();
  EXPECT_EQ(r.hooks, "acd dmp=0 mon=closed\nhdf5\n");
}

TEST_F(ChildTest, TerminationRequestEndsTheRunWithStatus1AndNoMessage) {
  // A termination request prints nothing, and the standard error line has no problem text. The
  // hook's own line about the request comes before the usual close-down lines.
  const ChildResult r = run("kill");
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "CHILDMOD: exit status 1 (printed output: out.txt)\n");
  EXPECT_EQ(r.hooks, "no termination request seen\nacd dmp=0 mon=closed\nhdf5\n");
  EXPECT_FALSE(io::file_exists("CHILDMOD.DMP"));
  EXPECT_TRUE(ends_with_exit_line(monitor_last_line()));
}

TEST_F(ChildTest, UnrecoverableErrorPrintsItsBannerAndExits1) {
  // The module name from the banner becomes the problem text of the standard error line.
  const ChildResult r = run("error");
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(r.err,
            "CHILDMOD: exit status 1: Unrecoverable error condition in module SLCRNC (printed output: out.txt)\n");
  EXPECT_NE(r.out.find(" @@@@ Unrecoverable error condition in module SLCRNC @@@@\n"), std::string::npos);
  EXPECT_FALSE(io::file_exists("CHILDMOD.DMP"));
  EXPECT_TRUE(ends_with_exit_line(monitor_last_line()));
}

TEST_F(ChildTest, StopTextGoesToTheErrorStreamAndExits1) {
  // A stop writes only its own "STOP" line to standard error. The run-end line is not added,
  // matching the empty run_end_line for a Stop note.
  const ChildResult r = run("stop");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "STOP internal consistency\n");
  EXPECT_FALSE(io::file_exists("CHILDMOD.DMP"));
  EXPECT_TRUE(ends_with_exit_line(monitor_last_line()));
}

TEST_F(ChildTest, FailedMonitorOpenReportsAndExits1) {
  // The monitor could not be opened, so a SYSTEM ERROR naming SOPSQ is printed and no close-down
  // hook runs at all: hooks.txt is read back empty.
  const ChildResult r = run("monitor_fail");
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_NE(r.out.find("@@@@  SYSTEM ERROR"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(SOPSQ ,   1)"), std::string::npos);
  EXPECT_FALSE(io::file_exists("CHILDMOD.DMP"));
  EXPECT_EQ(r.hooks, "");
}

TEST_F(ChildTest, UnknownBlockInTheMonitorIsAnUnrecoverableError) {
  // An unknown block met while updating the monitor is reported as an unrecoverable error in
  // prm_Update, and the monitor still gets its EXIT line.
  const ChildResult r = run("prm_unknown");
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_NE(r.out.find("Unrecoverable error condition in module prm_Update @@@@"), std::string::npos);
  EXPECT_TRUE(ends_with_exit_line(monitor_last_line()));
}

TEST_F(ChildTest, FatalMessageDuringTheCloseDownExitsAtOnceWith1) {
  // A fatal message raised inside the close-down ends the run at once with status 1, after the
  // fatal text was printed.
  const ChildResult r = run("reentry");
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(r.hooks, "acd\n");  // neither the rest of the hook nor the HDF5 close ran
  EXPECT_NE(r.out.find("CHILD: fatal during the close-down"), std::string::npos);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
