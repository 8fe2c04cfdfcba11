#include "tests/support/text_files.hpp"
// The files a run opens, run as a user runs the model: each is a regular
// file or is refused by name, and the run never waits on one; the inputs
// are only read; no file the run writes is another file it writes; a run
// that refuses to start leaves no monitor file of its own; and a results
// file can be read while the run writes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <hdf5.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "runtime/hdf5_handles.hpp"
#include "tests/e2e/cool1_runs.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

// The problem of a message (its text up to the first "@").
std::string headline(const std::string& message) { return message.substr(0, message.find('@')); }

// Every file a run opens, input or output, is a regular file: a name of one
// of them taken by a FIFO (which nobody reads or writes) ends the run at
// once with exit status 1 and a message naming the file and what it is,
// and nothing else on standard error. A file of the set-up, and a per-case
// file the case file names, is refused before the set-up empties any file:
// an earlier run's files stay as they were. No run waits on the FIFO: each
// must end within a minute (one whose analysis-case file was a FIFO once
// waited for ever).
TEST(RunFiles, EveryFileARunOpensIsARegularFileOrIsRefused) {
  struct Case {
    const char* fifo;
    std::string par;      // empty: no parameter-case file
    std::string message;  // within one frame; its problem on standard error
    bool at_set_up;       // refused before the set-up empties a file
  };
  const std::string cases_only = "$PARAMETERS\n!INITIAL\n";
  const std::string case_files =
      "$PARAMETERS, CSV_ENTITIES=(T1), GFF_ENTITIES='NODES', TMD_ENTITIES='NODES'\n!INITIAL\n";
  const std::string listings = "$PARAMETERS, OUTPUT=MULTIPLE\n!INITIAL\n";
  const std::string starting = "Starting the run of model COOL1, files of stem COOL1";
  const auto refused = [](const std::string& role, const std::string& file, const std::string& doing) {
    return role + " " + file + " is not a regular file@" + doing + "@File name = \"" + file + "\" is a FIFO";
  };
  const Case cases[] = {
      {"COOL1.MDB", "", refused("Model data file", "COOL1.MDB", "Opening the file on unit 10"), true},
      {"COOL1.acd", "", refused("Analysis-case file", "COOL1.acd", "Initialising ACD Solution Manager"), true},
      {"COOL1.PAR", "", refused("Parameter-case file", "COOL1.PAR", starting), true},
      {"COOL1.MON", "", refused("Progress-monitor file", "COOL1.MON", starting), true},
      {"COOL1.DMP", "", refused("Dump file", "COOL1.DMP", starting), true},
      {"COOL1.TRA", "", refused("Trace file", "COOL1.TRA", starting), true},
      {"COOL1.COM", cases_only, refused("State file", "COOL1.COM", starting), true},
      {"COOL1_PAR.csv", case_files, refused("CSV file", "COOL1_PAR.csv", starting), true},
      {"COOL1_PAR0000_ORIGINAL.GFF", case_files, refused("GFF file", "COOL1_PAR0000_ORIGINAL.GFF", starting), true},
      {"COOL1_PAR0000_ORIGINAL.TMD", case_files, refused("Results file", "COOL1_PAR0000_ORIGINAL.TMD", starting), true},
      {"COOL1_PAR0000_ORIGINAL.out", listings, refused("Listing file", "COOL1_PAR0000_ORIGINAL.out", starting), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fifo);
    const fs::path dir = cool1_folder("fifo");
    if (!c.par.empty()) std::ofstream(dir / "COOL1.PAR") << c.par;
    for (const char* earlier : {"COOL1.DMP", "COOL1.TRA", "COOL1.MON"}) {
      std::ofstream(dir / earlier) << "an earlier run's " << earlier << "\n";
    }
    fs::remove(dir / c.fifo);
    ASSERT_EQ(::mkfifo((dir / c.fifo).c_str(), 0644), 0);
    std::map<std::string, std::string> before = contents_of(dir);
    const int status = exit_status_within(start_run(dir, Start{}), 300);
    const std::string printed = read_text(dir / "PRINT.TXT");
    EXPECT_EQ(status, 1) << printed;
    EXPECT_NE(framed_texts(printed).find(without_blanks(c.message)), std::string::npos) << printed;
    const std::string errors = read_text(dir / "ERRORS.TXT");
    EXPECT_EQ(errors, "COOL1: exit status 1: " + headline(c.message) + " (printed output: PRINT.TXT)\n");
    if (c.at_set_up) {
      std::map<std::string, std::string> after = contents_of(dir);
      for (auto* files : {&before, &after})
        for (const char* made : {"PRINT.TXT", "ERRORS.TXT"}) files->erase(made);
      EXPECT_TRUE(after == before) << "a file of the folder was changed";
    }
    fs::remove_all(dir);
  }
}

// The run only reads its inputs: the model data, analysis-case and
// parameter-case files are each opened for reading alone (the system
// reports every close of a file that was open for writing, whether or not
// anything was written).
TEST(RunFiles, TheRunsInputsAreOpenedForReadingOnly) {
  const fs::path dir = cool1_folder("inputs");
  std::ofstream(dir / "COOL1.PAR") << "$PARAMETERS, CSV_ENTITIES=(T1)\n!INITIAL\n!FINAL\n";
  const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(events, 0);
  std::map<int, std::string> watched;
  for (const char* input : {"COOL1.MDB", "COOL1.acd", "COOL1.PAR"}) {
    const int wd =
        ::inotify_add_watch(events, (dir / input).c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_MODIFY);
    ASSERT_GE(wd, 0) << input;
    watched[wd] = input;
  }
  ASSERT_EQ(exit_status_of(start_run(dir, Start{})), 0) << read_text(dir / "PRINT.TXT");
  struct Seen {
    int opened = 0;
    int closed_after_reading = 0;
    int closed_after_writing = 0;
    int modified = 0;
  };
  std::map<std::string, Seen> seen;
  alignas(inotify_event) char buffer[1 << 16];
  for (ssize_t n; (n = ::read(events, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(at);
      Seen& s = seen[watched[e->wd]];
      if ((e->mask & IN_OPEN) != 0) ++s.opened;
      if ((e->mask & IN_CLOSE_NOWRITE) != 0) ++s.closed_after_reading;
      if ((e->mask & IN_CLOSE_WRITE) != 0) ++s.closed_after_writing;
      if ((e->mask & IN_MODIFY) != 0) ++s.modified;
      at += sizeof(inotify_event) + e->len;
    }
  }
  ::close(events);
  for (const auto& [wd, input] : watched) {
    SCOPED_TRACE(input);
    EXPECT_GT(seen[input].opened, 0);
    EXPECT_GT(seen[input].closed_after_reading, 0);
    EXPECT_EQ(seen[input].closed_after_writing, 0);
    EXPECT_EQ(seen[input].modified, 0);
  }
  fs::remove_all(dir);
}

// A run in a fresh folder with the case file `par` and `link` made a link
// to `target` (a hard link: both are an earlier run's files): it ends with
// exit status 1 before it empties any file, with `line` on standard error
// (after "COOL1: exit status 1: "), and every file of the folder stays as it
// was; no message sends the user to a manual.
void expect_refused_before_any_file_is_emptied(const std::string& par, const char* link, const char* target, bool hard,
                                               const std::string& line) {
  const fs::path dir = cool1_folder("refused_output");
  std::ofstream(dir / "COOL1.PAR") << par;
  if (hard) {
    std::ofstream(dir / target) << "an earlier run's file\n";
    fs::create_hard_link(dir / target, dir / link);
  } else {
    fs::create_symlink(target, dir / link);
  }
  std::map<std::string, std::string> before = contents_of(dir);
  EXPECT_EQ(exit_status_of(start_run(dir, Start{})), 1) << read_text(dir / "PRINT.TXT");
  EXPECT_EQ(read_text(dir / "ERRORS.TXT"), "COOL1: exit status 1: " + line + " (printed output: PRINT.TXT)\n");
  std::map<std::string, std::string> after = contents_of(dir);
  for (auto* files : {&before, &after})
    for (const char* made : {"PRINT.TXT", "ERRORS.TXT"}) files->erase(made);
  EXPECT_TRUE(after == before) << "a file of the folder was changed";
  EXPECT_EQ(read_text(dir / "PRINT.TXT").find("see your"), std::string::npos);
  fs::remove_all(dir);
}

std::string output_is_output(const std::string& later, const std::string& earlier) {
  return "Output file " + later + " is the run's output " + earlier;
}

// One output of a run made a link to another output of the same run (left
// in the folder from an earlier set-up): the run ends before it empties any
// file, naming both, the later in the order of the run's opening first (a
// case's file after the base run's, a results file after its GFF file).
TEST(RunFiles, AnOutputThatLeadsToAnotherOutputOfTheRunIsRefusedBeforeAnyFileIsEmptied) {
  const std::string par =
      "$PARAMETERS, CSV_ENTITIES=(T1), GFF_ENTITIES='NODES', TMD_ENTITIES='NODES', OUTPUT=MULTIPLE, "
      "CSV_OUTPUT=MULTIPLE\n!INITIAL\n";
  struct Case {
    const char* link;    // made a link to `target`
    const char* target;  // (a hard link: both are an earlier run's files)
    bool hard;
    std::string line;  // on standard error, after "COOL1: exit status 1: "
  };
  const std::string base = "COOL1_PAR0000_ORIGINAL";
  const std::string case1 = "COOL1_PAR0001";
  const Case cases[] = {
      {"COOL1_PAR0001.GFF", "COOL1_PAR0000_ORIGINAL.GFF", false, output_is_output(case1 + ".GFF", base + ".GFF")},
      {"COOL1_PAR0001.GFF", "COOL1_PAR0000_ORIGINAL.GFF", true, output_is_output(case1 + ".GFF", base + ".GFF")},
      {"COOL1_PAR0000_ORIGINAL.TMD", "COOL1_PAR0000_ORIGINAL.GFF", false,
       output_is_output(base + ".TMD", base + ".GFF")},
      {"COOL1_PAR0000_ORIGINAL.GFF", "COOL1_PAR0000_ORIGINAL.TMD", false,
       output_is_output(base + ".TMD", base + ".GFF")},
      {"COOL1_PAR0001.TMD", "COOL1_PAR0000_ORIGINAL.TMD", false, output_is_output(case1 + ".TMD", base + ".TMD")},
      {"COOL1_PAR0001.out", "COOL1_PAR0000_ORIGINAL.out", false, output_is_output(case1 + ".out", base + ".out")},
      {"COOL1_PAR0001.csv", "COOL1_PAR0000_ORIGINAL.csv", false, output_is_output(case1 + ".csv", base + ".csv")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.link) + (c.hard ? " = " : " -> ") + c.target);
    expect_refused_before_any_file_is_emptied(par, c.link, c.target, c.hard, c.line);
  }
}

// A per-case output made a link to a file of the run that another of its
// units would hold open (the one CSV file, the trace, state or monitor
// file, a listing), or into a folder that is missing: the run ends before it
// empties any file, and the line on standard error names the file and why -
// both files for a link between two outputs, the file and the system's
// reason for a link into a missing folder.
TEST(RunFiles, APerCaseOutputThatCannotBeOpenedIsRefusedNamingTheFileAndWhy) {
  const std::string par = "$PARAMETERS, CSV_ENTITIES=(T1), GFF_ENTITIES='NODES', OUTPUT=MULTIPLE\n!INITIAL\n";
  struct Case {
    const char* link;  // made a symbolic link to `target`
    const char* target;
    std::string line;  // on standard error, after "COOL1: exit status 1: "
  };
  const std::string gff = "COOL1_PAR0000_ORIGINAL.GFF";
  const std::string listing = "COOL1_PAR0000_ORIGINAL.out";
  const Case cases[] = {
      {"COOL1_PAR0000_ORIGINAL.GFF", "COOL1_PAR.csv", output_is_output(gff, "COOL1_PAR.csv")},
      {"COOL1_PAR0000_ORIGINAL.GFF", "COOL1.TRA", output_is_output(gff, "COOL1.TRA")},
      {"COOL1_PAR0000_ORIGINAL.GFF", "COOL1.COM", output_is_output(gff, "COOL1.COM")},
      // The listing is opened before its run's CSV file.
      {"COOL1_PAR0000_ORIGINAL.out", "COOL1_PAR.csv", output_is_output("COOL1_PAR.csv", listing)},
      {"COOL1_PAR0001.out", "COOL1_PAR.csv", output_is_output("COOL1_PAR0001.out", "COOL1_PAR.csv")},
      {"COOL1_PAR0000_ORIGINAL.out", "COOL1.MON", output_is_output(listing, "COOL1.MON")},
      {"COOL1_PAR.csv", "gone/COOL1_PAR.csv",
       "CSV file COOL1_PAR.csv is a symbolic link to a file that cannot be made"},
      {"COOL1_PAR0000_ORIGINAL.out", "gone/COOL1.out",
       "Listing file COOL1_PAR0000_ORIGINAL.out is a symbolic link to a file that cannot be made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.link) + " -> " + c.target);
    expect_refused_before_any_file_is_emptied(par, c.link, c.target, false, c.line);
  }
}

// A run that refuses to start after it took its lock (here: its
// analysis-case file is missing or is no HDF5 file) leaves no monitor file
// of its own making; a monitor file that an earlier run left stays as it
// was, empty or not. (One that another run holds is that run's:
// RunFolder.ASecondRunOfTheModelIsRefusedAndTheFirstOneKeepsItsFiles.)
TEST(RunFiles, ARunThatRefusesToStartLeavesNoMonitorFileOfItsOwn) {
  struct Case {
    const char* what;
    bool damaged;                 // false: missing
    const char* earlier_monitor;  // nullptr: a fresh folder
    const char* reason;
  };
  const Case cases[] = {
      {"a missing analysis-case file in a fresh folder", false, nullptr, "no such file or directory"},
      {"a damaged analysis-case file in a fresh folder", true, nullptr, "file signature not found"},
      {"a missing analysis-case file after an earlier run", false, "an earlier run's monitor\n",
       "no such file or directory"},
      {"a damaged analysis-case file beside an earlier empty monitor", true, "", "file signature not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = cool1_folder("no_monitor");
    if (c.damaged) {
      std::ofstream(dir / "COOL1.acd", std::ios::trunc) << "not an analysis-case file\n";
    } else {
      fs::remove(dir / "COOL1.acd");
    }
    if (c.earlier_monitor != nullptr) std::ofstream(dir / "COOL1.MON") << c.earlier_monitor;
    EXPECT_EQ(exit_status_of(start_run(dir, Start{})), 1);
    EXPECT_NE(framed_texts(read_text(dir / "PRINT.TXT"))
                  .find(without_blanks("Cannot open ACD file@Initialising ACD Solution Manager@ACD file name: "
                                       "COOL1.acd@" +
                                       std::string(c.reason))),
              std::string::npos)
        << read_text(dir / "PRINT.TXT");
    if (c.earlier_monitor == nullptr) {
      EXPECT_FALSE(fs::exists(dir / "COOL1.MON"));
    } else {
      EXPECT_EQ(read_text(dir / "COOL1.MON"), c.earlier_monitor);
    }
    fs::remove_all(dir);
  }
}

// A results file can be read while the run writes it: the run writes its
// results files without the HDF5 library's file lock (its own lock on the
// monitor keeps runs apart), so a reader that takes the library's lock, as
// the library's tools do, opens a file that the run holds open. The run is
// held at its printed output (a pipe nobody reads) until a results file is
// open in it.
TEST(RunFiles, AResultsFileIsReadWhileTheRunWritesIt) {
  const fs::path dir = cool1_folder("reader");
  std::ofstream(dir / "COOL1.PAR") << many_cases();
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::fcntl(pipe_fds[0], F_SETPIPE_SZ, 4096);
  Start held;
  held.output = pipe_fds[1];
  const pid_t run = start_run(dir, held);
  ::close(pipe_fds[1]);
  // The results file the run holds open, if any, while it is held.
  const auto open_results_file = [run]() -> std::string {
    const fs::path fds = "/proc/" + std::to_string(run) + "/fd";
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator(fds, ec)) {
      const fs::path target = fs::read_symlink(fd.path(), ec);
      if (!ec && target.extension() == ".TMD") return target.string();
    }
    return {};
  };
  std::string results;
  char buffer[4096];
  for (int k = 0; k < 30000 && results.empty(); ++k) {
    if (blocked_on_pipe(run)) {
      results = open_results_file();
      if (results.empty() && ::read(pipe_fds[0], buffer, sizeof buffer) <= 0) break;  // let it go on a little
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_FALSE(results.empty()) << "the run was never held with a results file open";
  {
    const h5::Handle access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    ASSERT_GE(H5Pset_file_locking(access.get(), true, false), 0);
    const h5::Handle file(H5Fopen(results.c_str(), H5F_ACC_RDONLY, access.get()), H5Fclose);
    EXPECT_TRUE(file.ok()) << results << " could not be opened while the run wrote it";
  }
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
  }
  ::close(pipe_fds[0]);
  EXPECT_EQ(exit_status_of(run), 0) << read_text(dir / "ERRORS.TXT");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
