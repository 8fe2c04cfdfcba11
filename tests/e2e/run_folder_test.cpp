#include "tests/support/text_files.hpp"
// A run's folder shared with another run, and outputs that cannot be
// written, run as a user runs the model: a second run of the model in the
// folder is refused and leaves the first one's files alone; a file that
// cannot be written, or a disk that fills, ends the run with exit status 1
// and a message that names the file and the system's reason, and nothing
// else is printed on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/cool1_runs.hpp"
#include "tests/support/file_that_cannot_grow.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

TEST(RunFolder, ASecondRunOfTheModelIsRefusedAndTheFirstOneKeepsItsFiles) {
  const fs::path dir = cool1_folder("two_runs");
  const fs::path alone = cool1_folder("one_run");
  for (const fs::path& d : {dir, alone}) std::ofstream(d / "COOL1.PAR") << many_cases();

  // The first run's printed output goes into a pipe that is not read: the run
  // stops there, holding the folder, until the second run has ended.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::fcntl(pipe_fds[0], F_SETPIPE_SZ, 4096);
  Start first;
  first.output = pipe_fds[1];
  const pid_t a = start_run(dir, first);
  ::close(pipe_fds[1]);
  bool blocked = false;
  for (int k = 0; k < 30000 && !blocked; ++k) {
    blocked = blocked_on_pipe(a);
    if (!blocked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(blocked) << "the first run did not stop at its printed output";
  const auto before = contents_of(dir);
  ASSERT_TRUE(before.count("COOL1.MON") && before.count("COOL1_PAR.csv")) << "the first run has not started its files";

  // The second run, its printed output outside the folder.
  const fs::path elsewhere = cool1_folder("second_output");
  const std::string second = "cd '" + dir.string() + "' && '" + kCool1Program.string() + "' > '" +
                             (elsewhere / "PRINT.TXT").string() + "' 2> '" + (elsewhere / "ERRORS.TXT").string() + "'";
  const int raw = std::system(second.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
  const std::string refusal = "Another run with the file stem COOL1 holds the folder " + dir.string();
  EXPECT_EQ(read_text(elsewhere / "ERRORS.TXT"),
            "COOL1: exit status 1: " + refusal + " (printed output: " + (elsewhere / "PRINT.TXT").string() + ")\n");
  EXPECT_NE(framed_texts(read_text(elsewhere / "PRINT.TXT"))
                .find(without_blanks(refusal + "@Starting the run of model COOL1, files of stem COOL1@")),
            std::string::npos)
      << read_text(elsewhere / "PRINT.TXT");
  EXPECT_TRUE(contents_of(dir) == before) << "the second run changed the first one's files";
  ASSERT_TRUE(blocked_on_pipe(a)) << "the first run did not hold the folder while the second one ran";

  // The first run goes on and ends as it would have alone.
  std::string printed;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    printed.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  EXPECT_EQ(exit_status_of(a), 0) << read_text(dir / "ERRORS.TXT");
  ASSERT_EQ(exit_status_of(start_run(alone, Start{})), 0);
  for (const char* file : {"COOL1_PAR.csv", "RESULTS.TXT", "COOL1_PAR0060_CASE-60.GFF"}) {
    // Only the date and time of the run may differ.
    auto masked = [](std::string text) {
      for (std::size_t at = text.find(':'); at != std::string::npos && at + 5 < text.size();
           at = text.find(':', at + 1))
        if (at >= 2 && text[at + 3] == ':') text.replace(at - 2, 8, "hh:mm:ss");
      return text;
    };
    EXPECT_EQ(masked(read_text(dir / file)), masked(read_text(alone / file))) << file;
  }
  const std::vector<std::string> monitor = lines_of(dir / "COOL1.MON");
  EXPECT_EQ(monitor.size(), lines_of(alone / "COOL1.MON").size());
  ASSERT_FALSE(monitor.empty());
  EXPECT_EQ(monitor.back().substr(8), ",  EXIT");
  for (const fs::path& d : {dir, alone, elsewhere}) fs::remove_all(d);
}

// What an earlier run left in a file that this run writes anew goes at its
// opening, also when this run writes nothing there (the trace file without
// TRACE).
TEST(RunFolder, AnEarlierRunsTraceIsNotLeftInPlace) {
  const fs::path dir = cool1_folder("trace");
  std::ofstream(dir / "COOL1.TRA") << std::string(3000, 'x') << "\nthe earlier run's trace\n";
  ASSERT_EQ(exit_status_of(start_run(dir, Start{})), 0);
  EXPECT_EQ(read_text(dir / "COOL1.TRA"), "");
  fs::remove_all(dir);
}

// Outputs that cannot be written, each in its own folder: the exit status,
// the text of a frame, the line on standard error (the model's name and the
// exit status before it, the printed output's file after it) and what is left
// of an earlier file.
TEST(RunFolder, AnOutputThatCannotBeWrittenEndsTheRunNamingTheFileAndTheReason) {
  struct Case {
    const char* what;
    std::string par;  // empty: no parameter-case file
    std::function<void(const fs::path&)> prepare;
    Start start;
    int exit_status;
    std::string message;          // within one frame
    std::string line;             // on standard error, between "COOL1: " and " (printed output: ..."
    std::string unwritable = {};  // a file the run may not write
  };
  // A file on a full disk: the run's file a link to a regular file that
  // cannot grow (a device such as /dev/full is no regular file: the run
  // refuses it before it writes there, below).
  const FileThatCannotGrow cannot_grow;
  ASSERT_TRUE(cannot_grow.ok());
  const auto full_disk = [&cannot_grow](const char* file) {
    return [file, &cannot_grow](const fs::path& dir) { fs::create_symlink(cannot_grow.path(), dir / file); };
  };
  const auto read_only = [](const char* file) {
    return [file](const fs::path& dir) {
      std::ofstream(dir / file) << "an earlier run's text\n";
      fs::permissions(dir / file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    };
  };
  Start no_override;
  no_override.no_file_override = true;
  Start filling;
  filling.file_size_limit = 15000;
  Start printing_to_a_full_disk;
  printing_to_a_full_disk.output = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  const std::string csv = "$PARAMETERS, CSV_ENTITIES=(T1)\n!INITIAL\n";
  const Case cases[] = {
      {"an earlier monitor file that may not be written", "", read_only("COOL1.MON"), no_override, 1,
       "File COOL1.MON cannot be written: permission denied@Starting the run of model COOL1, files of stem COOL1",
       "exit status 1: File COOL1.MON cannot be written: permission denied", "COOL1.MON"},
      // A device cannot hold the run's lock, nor is it any other file of the
      // run (RunFolder.EveryFileARunOpensIsARegularFileOrIsRefused).
      {"the monitor file a full disk's device", "",
       [](const fs::path& dir) { fs::create_symlink("/dev/full", dir / "COOL1.MON"); }, Start{}, 1,
       "Progress-monitor file COOL1.MON is not a regular file@Starting the run of model COOL1, files of stem COOL1@"
       "File name = \"COOL1.MON\" is a character device",
       "exit status 1: Progress-monitor file COOL1.MON is not a regular file"},
      // A per-case file the case file names is checked with the set-up's.
      {"an earlier CSV file that may not be written", csv, read_only("COOL1_PAR.csv"), no_override, 1,
       "File COOL1_PAR.csv cannot be written: permission denied@Starting the run of model COOL1, files of stem COOL1",
       "exit status 1: File COOL1_PAR.csv cannot be written: permission denied (printed output: PRINT.TXT)",
       "COOL1_PAR.csv"},
      {"the CSV file on a full disk", csv, full_disk("COOL1_PAR.csv"), Start{}, 1,
       "Error writing to csv file COOL1_PAR.csv: operation not permitted",
       "exit status 1: Error writing to csv file COOL1_PAR.csv: operation not permitted"},
      {"the monitor file on a full disk", "", full_disk("COOL1.MON"), Start{}, 1,
       "Cannot write the progress-monitor file COOL1.MON: operation not permitted",
       "exit status 1: Cannot write the progress-monitor file COOL1.MON: operation not permitted"},
      {"an earlier GFF file that may not be written", "$PARAMETERS, GFF_ENTITIES='NODES'\n!INITIAL\n",
       read_only("COOL1_PAR0000_ORIGINAL.GFF"), no_override, 1,
       "File COOL1_PAR0000_ORIGINAL.GFF cannot be written: permission denied@Starting the run of model COOL1, files "
       "of stem COOL1",
       "exit status 1: File COOL1_PAR0000_ORIGINAL.GFF cannot be written: permission denied",
       "COOL1_PAR0000_ORIGINAL.GFF"},
      {"the GFF file on a full disk", "$PARAMETERS, GFF_ENTITIES='NODES'\n!INITIAL\n",
       full_disk("COOL1_PAR0000_ORIGINAL.GFF"), Start{}, 1,
       "Error writing data for TELKAR neutral file COOL1_PAR0000_ORIGINAL.GFF: operation not permitted",
       "exit status 1: Error writing data for TELKAR neutral file COOL1_PAR0000_ORIGINAL.GFF: operation not permitted"},
      {"the per-case results file on a full disk", "$PARAMETERS, TMD_ENTITIES='NODES'\n!INITIAL\n",
       full_disk("COOL1_PAR0000_ORIGINAL.TMD"), Start{}, 1,
       "Failed to open file COOL1_PAR0000_ORIGINAL.TMD: operation not permitted",
       "exit status 1: Failed to open file COOL1_PAR0000_ORIGINAL.TMD: operation not permitted"},
      {"the state file on a full disk", csv, full_disk("COOL1.COM"), Start{}, 1,
       "Cannot write the state file COOL1.COM: operation not permitted",
       "exit status 1: Cannot write the state file COOL1.COM: operation not permitted"},
      // The disk fills while the case's results file grows: the file cannot
      // be completed, and the library that wrote it says nothing at the end.
      {"a disk that fills under the per-case results file",
       "$PARAMETERS, PARMONLY, TMD_ENTITIES='NODES'\n!INITIAL\nCHANGE PRGFBK=0\n", nullptr, filling, 1,
       "COOL1_PAR0001.TMD: file too large", "exit status 1: Failed writing to file COOL1_PAR0001.TMD: file too large"},
      // Printed output that is lost is not a normal end.
      {"the printed output on a full disk", "$PARAMETERS\n!INITIAL\n", nullptr, printing_to_a_full_disk, 1, "",
       "exit status 1 (printed output: standard output; standard output not written in full: no space left on device)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = cool1_folder("output");
    if (!c.par.empty()) std::ofstream(dir / "COOL1.PAR") << c.par;
    if (c.prepare) c.prepare(dir);
    const int status =
        exit_status_of(start_run(dir, c.start, c.unwritable.empty() ? "" : (dir / c.unwritable).string()));
    if (status == kPermissionsNotEnforced) {
      std::cout << "[ SKIPPED  ] " << c.what << ": file permissions are not enforced here\n";
      fs::remove_all(dir);
      continue;
    }
    const std::string printed = read_text(dir / "PRINT.TXT");
    EXPECT_EQ(status, c.exit_status) << printed;
    EXPECT_NE(framed_texts(printed).find(without_blanks(c.message)), std::string::npos) << printed;
    const std::string errors = read_text(dir / "ERRORS.TXT");
    EXPECT_EQ(errors.rfind("COOL1: " + c.line, 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;  // nothing else, from no library
    if (!c.unwritable.empty()) {
      EXPECT_EQ(read_text(dir / c.unwritable), "an earlier run's text\n");
    }
    fs::remove_all(dir);
  }
  ::close(printing_to_a_full_disk.output);
}

// With a listing per case, the line on standard error names the listing that
// holds the failure: here case 2's, whose solution fails to converge at every
// step, while the run goes on to case 3.
TEST(RunFolder, TheLineOnStandardErrorNamesTheListingThatHoldsTheFailure) {
  const fs::path dir = cool1_folder("listings");
  std::ofstream(dir / "COOL1.PAR") << "$PARAMETERS, PARMONLY, OUTPUT=MULTIPLE\n!INITIAL='FIRST'\n"
                                      "!INITIAL='SECOND'\nCHANGE DAMPT=0.001\n!INITIAL='THIRD'\n";
  ASSERT_EQ(exit_status_of(start_run(dir, Start{})), 0);
  const std::string errors = read_text(dir / "ERRORS.TXT");
  EXPECT_EQ(errors.rfind("COOL1: exit status 0 with ", 0), 0u) << errors;
  EXPECT_NE(errors.find(" failure messages (printed output: COOL1_PAR0002_SECOND.out)\n"), std::string::npos) << errors;
  EXPECT_NE(read_text(dir / "COOL1_PAR0002_SECOND.out").find("SLCRNC: Solution failed to converge"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "COOL1_PAR0003_THIRD.out"));
  fs::remove_all(dir);
}

// Frames are numbered as the run counts them, whichever writer prints them,
// and a run that finds neither its model data file nor its analysis-case file
// names the model data file first: without it nothing else matters. The line
// on standard error names the file the run could not open, and why.
TEST(RunFolder, MissingFilesAreReportedInTheOrderTheRunNeedsThem) {
  struct Case {
    const char* what;
    std::vector<const char*> files;
    std::vector<std::string> numbers;  // the frames' numbers in order
    std::string line;
  };
  const Case cases[] = {
      {"an empty folder",
       {},
       {"1"},
       "COOL1: exit status 1: Model data file COOL1.MDB not found in the current folder (printed output: PRINT.TXT)"},
      {"no analysis-case file",
       {"COOL1.MDB"},
       {"1", "2"},
       "COOL1: exit status 1: Cannot open ACD file COOL1.acd: no such file or directory (printed output: PRINT.TXT)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = cool1_folder("missing");
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
    for (const char* file : c.files) fs::copy_file(kCool1 / file, dir / file);
    EXPECT_EQ(exit_status_of(start_run(dir, Start{})), 1);
    std::vector<std::string> numbers;
    for (const std::string& line : lines_of(dir / "PRINT.TXT")) {
      const std::size_t at = line.find("| MESSAGE ");
      if (at != std::string::npos) numbers.push_back(line.substr(at + 10, line.find(" |", at + 10) - at - 10));
    }
    for (std::string& n : numbers) std::erase(n, ' ');
    EXPECT_EQ(numbers, c.numbers) << read_text(dir / "PRINT.TXT");
    EXPECT_EQ(read_text(dir / "ERRORS.TXT").rfind(c.line, 0), 0u) << read_text(dir / "ERRORS.TXT");
    fs::remove_all(dir);
  }
}

// An output name left as a symbolic link to one of the run's inputs, each in
// its own folder: the run ends before it writes there, naming both, and its
// inputs are byte for byte the files it was given.
TEST(RunFolder, AnOutputThatLeadsToOneOfTheRunsInputsIsRefusedAndTheInputKept) {
  struct Case {
    std::string par;     // empty: no parameter-case file
    const char* output;  // made a symbolic link to `input`
    const char* input;
    std::string line;  // on standard error, after "COOL1: exit status 1: "
  };
  const std::string cases_only = "$PARAMETERS\n!INITIAL\n";
  const std::string every_output =
      "$PARAMETERS, CSV_ENTITIES=(T1), GFF_ENTITIES='NODES', TMD_ENTITIES='NODES', OUTPUT=MULTIPLE\n!INITIAL\n";
  const auto refused = [](const char* output, const char* input) {
    return "Output file " + std::string(output) + " is the run's input " + input;
  };
  const Case cases[] = {
      {"", "COOL1.MON", "COOL1.MDB", refused("COOL1.MON", "COOL1.MDB")},
      {"", "COOL1.TRA", "COOL1.acd", refused("COOL1.TRA", "COOL1.acd")},
      {cases_only, "COOL1.MON", "COOL1.PAR", refused("COOL1.MON", "COOL1.PAR")},
      {cases_only, "COOL1.DMP", "COOL1.PAR", refused("COOL1.DMP", "COOL1.PAR")},
      {cases_only, "COOL1.TRA", "COOL1.PAR", refused("COOL1.TRA", "COOL1.PAR")},
      {cases_only, "COOL1.COM", "COOL1.MDB", refused("COOL1.COM", "COOL1.MDB")},
      {every_output, "COOL1_PAR.csv", "COOL1.MDB", refused("COOL1_PAR.csv", "COOL1.MDB")},
      {every_output, "COOL1_PAR0000_ORIGINAL.out", "COOL1.PAR", refused("COOL1_PAR0000_ORIGINAL.out", "COOL1.PAR")},
      {every_output, "COOL1_PAR0000_ORIGINAL.GFF", "COOL1.MDB", refused("COOL1_PAR0000_ORIGINAL.GFF", "COOL1.MDB")},
      {every_output, "COOL1_PAR0000_ORIGINAL.TMD", "COOL1.MDB", refused("COOL1_PAR0000_ORIGINAL.TMD", "COOL1.MDB")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.output) + " -> " + c.input);
    const fs::path dir = cool1_folder("output_is_input");
    if (!c.par.empty()) std::ofstream(dir / "COOL1.PAR") << c.par;
    const std::map<std::string, std::string> given = contents_of(dir);
    fs::create_symlink(c.input, dir / c.output);
    EXPECT_EQ(exit_status_of(start_run(dir, Start{})), 1) << read_text(dir / "PRINT.TXT");
    const std::string errors = read_text(dir / "ERRORS.TXT");
    EXPECT_EQ(errors.rfind("COOL1: exit status 1: " + c.line, 0), 0u) << errors;
    for (const auto& [file, text] : given) EXPECT_TRUE(read_text(dir / file) == text) << file << " was changed";
    fs::remove_all(dir);
  }
}

// A set-up that fails ends the run before it empties a file, with a message
// that says what is wrong: a monitor file that cannot hold the lock (naming
// the stem whose lock it is) or a parameter-case file that is a folder. An
// earlier run's dump and trace stay as they were.
TEST(RunFolder, ASetUpThatFailsEmptiesNoFileAndSaysWhatIsWrong) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;  // the monitor
    Start start;
    std::string message;  // the first two texts of the frame
    std::string unwritable = {};
    std::string line = {};  // the problem on standard error, where the frame's first text is not it
  };
  Start no_override;
  no_override.no_file_override = true;
  const Case cases[] = {
      {"a symbolic link to no file",
       [](const fs::path& dir) { fs::create_symlink("gone/COOL1.MON", dir / "COOL1.MON"); }, Start{},
       "Progress-monitor file COOL1.MON is a symbolic link to no file@Starting the run of model COOL1, files of stem "
       "COOL1"},
      {"a FIFO", [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "COOL1.MON").c_str(), 0644), 0); }, Start{},
       "Progress-monitor file COOL1.MON is not a regular file@Starting the run of model COOL1, files of stem COOL1"},
      {"a folder", [](const fs::path& dir) { fs::create_directory(dir / "COOL1.MON"); }, Start{},
       "Progress-monitor file COOL1.MON is not a regular file@Starting the run of model COOL1, files of stem COOL1"},
      {"a file that may not be written",
       [](const fs::path& dir) {
         std::ofstream(dir / "COOL1.MON") << "an earlier run's monitor\n";
         fs::permissions(dir / "COOL1.MON", fs::perms::owner_read);
       },
       no_override,
       "File COOL1.MON cannot be written: permission denied@Starting the run of model COOL1, files of stem COOL1",
       "COOL1.MON"},
      {"a parameter-case file that is a folder", [](const fs::path& dir) { fs::create_directory(dir / "COOL1.PAR"); },
       Start{},
       "Parameter-case file COOL1.PAR is not a regular file@Starting the run of model COOL1, files of stem COOL1@"
       "File name = \"COOL1.PAR\" is a folder"},
      {"no analysis-case file", [](const fs::path& dir) { fs::remove(dir / "COOL1.acd"); }, Start{},
       "Cannot open ACD file@Initialising ACD Solution Manager", "",
       "Cannot open ACD file COOL1.acd: no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = cool1_folder("monitor");
    std::ofstream(dir / "COOL1.DMP") << "an earlier run's dump\n";
    std::ofstream(dir / "COOL1.TRA") << "an earlier run's trace\n";
    c.make(dir);
    const int status =
        exit_status_of(start_run(dir, c.start, c.unwritable.empty() ? "" : (dir / c.unwritable).string()));
    if (status == kPermissionsNotEnforced) {
      std::cout << "[ SKIPPED  ] " << c.what << ": file permissions are not enforced here\n";
      fs::remove_all(dir);
      continue;
    }
    const std::string printed = read_text(dir / "PRINT.TXT");
    EXPECT_EQ(status, 1) << printed;
    EXPECT_NE(framed_texts(printed).find(without_blanks(c.message)), std::string::npos) << printed;
    const std::string headline = c.line.empty() ? c.message.substr(0, c.message.find('@')) : c.line;
    const std::string errors = read_text(dir / "ERRORS.TXT");
    EXPECT_EQ(errors.rfind("COOL1: exit status 1: " + headline + " (printed output: PRINT.TXT)", 0), 0u) << errors;
    EXPECT_EQ(read_text(dir / "COOL1.DMP"), "an earlier run's dump\n");
    EXPECT_EQ(read_text(dir / "COOL1.TRA"), "an earlier run's trace\n");
    fs::remove_all(dir);
  }
}

// A file of the set-up left as a symbolic link into a folder that takes no
// file (one that is missing, or that the run may not write): the set-up
// refuses it by name before it empties any file, and every file of an
// earlier run stays as it was. A link into a folder that takes the file is
// followed: the run makes its file there.
TEST(RunFolder, ASetUpFileLinkedIntoAFolderThatTakesNoFileIsRefusedBeforeAnyFileIsEmptied) {
  struct Case {
    const char* link;    // made a symbolic link to `target`
    const char* target;  // in the folder "gone" (missing) or "locked" (read-only)
    std::string par;     // empty: no parameter-case file
    const char* role;
    const char* reason;
  };
  const std::string cases_only = "$PARAMETERS\n!INITIAL\n";
  const Case cases[] = {
      {"COOL1.DMP", "gone/COOL1.DMP", "", "Dump file", "no such file or directory"},
      {"COOL1.TRA", "gone/COOL1.TRA", "", "Trace file", "no such file or directory"},
      {"COOL1.COM", "gone/COOL1.COM", cases_only, "State file", "no such file or directory"},
      {"COOL1.TRA", "locked/COOL1.TRA", cases_only, "Trace file", "permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.link) + " -> " + c.target);
    const fs::path dir = cool1_folder("link_out");
    if (!c.par.empty()) std::ofstream(dir / "COOL1.PAR") << c.par;
    for (const char* earlier : {"COOL1.DMP", "COOL1.TRA", "COOL1.MON", "COOL1.COM"}) {
      if (std::string(earlier) != c.link) std::ofstream(dir / earlier) << "an earlier run's " << earlier << "\n";
    }
    fs::create_symlink(c.target, dir / c.link);
    Start start;
    std::string unwritable;
    const bool locked = std::string(c.target).rfind("locked/", 0) == 0;
    if (locked) {
      // A read-only file beside the target shows whether modes hold here.
      fs::create_directory(dir / "locked");
      unwritable = (dir / "locked" / "earlier").string();
      std::ofstream(unwritable) << "kept\n";
      fs::permissions(unwritable, fs::perms::owner_read);
      fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
      start.no_file_override = true;
    }
    std::map<std::string, std::string> before = contents_of(dir);
    const int status = exit_status_of(start_run(dir, start, unwritable));
    if (locked) fs::permissions(dir / "locked", fs::perms::owner_all);
    if (status == kPermissionsNotEnforced) {
      std::cout << "[ SKIPPED  ] " << c.target << ": file permissions are not enforced here\n";
      fs::remove_all(dir);
      continue;
    }
    const std::string printed = read_text(dir / "PRINT.TXT");
    EXPECT_EQ(status, 1) << printed;
    const std::string headline =
        std::string(c.role) + " " + c.link + " is a symbolic link to a file that cannot be made";
    EXPECT_NE(framed_texts(printed).find(without_blanks(
                  headline + "@Starting the run of model COOL1, files of stem COOL1@The link leads to \"" + c.target +
                  "\", whose folder takes no new file: " + c.reason)),
              std::string::npos)
        << printed;
    EXPECT_EQ(read_text(dir / "ERRORS.TXT"), "COOL1: exit status 1: " + headline + " (printed output: PRINT.TXT)\n");
    std::map<std::string, std::string> after = contents_of(dir);
    for (auto* files : {&before, &after})
      for (const char* made : {"PRINT.TXT", "ERRORS.TXT"}) files->erase(made);
    EXPECT_TRUE(after == before) << "a file of the folder was changed";
    EXPECT_FALSE(fs::exists(dir / c.target));
    fs::remove_all(dir);
  }

  const fs::path dir = cool1_folder("link_into");
  fs::create_directory(dir / "traces");
  fs::create_symlink("traces/COOL1.TRA", dir / "COOL1.TRA");
  EXPECT_EQ(exit_status_of(start_run(dir, Start{})), 0) << read_text(dir / "PRINT.TXT");
  EXPECT_TRUE(fs::is_regular_file(dir / "traces" / "COOL1.TRA"));
  fs::remove_all(dir);
}

// A folder whose file system keeps no locks: the run warns that runs of the
// model cannot be kept apart there and then reads its analysis-case file and
// writes every output as in any folder; results equal a run's in a folder
// with locks. An analysis-case file that cannot be opened is reported with
// the HDF5 library's reason.
TEST(RunFolder, AFolderWithoutFileLocksRunsAndAFailedOpenGivesTheLibrarysReason) {
  const std::string par = "$PARAMETERS, CSV_ENTITIES=(T1), GFF_ENTITIES='NODES', TMD_ENTITIES='NODES'\n!INITIAL\n";
  const fs::path dir = cool1_folder("no_locks");
  const fs::path locking = cool1_folder("locks");
  for (const fs::path& d : {dir, locking}) std::ofstream(d / "COOL1.PAR") << par;
  Start no_locks;
  no_locks.no_file_locks = true;
  ASSERT_EQ(exit_status_of(start_run(dir, no_locks)), 0) << read_text(dir / "PRINT.TXT");
  EXPECT_NE(framed_texts(read_text(dir / "PRINT.TXT"))
                .find(without_blanks("Runs of model COOL1 in this folder cannot be kept apart@Starting the run@"
                                     "File name = \"COOL1.MON\": no locks available")),
            std::string::npos)
      << read_text(dir / "PRINT.TXT");
  ASSERT_EQ(exit_status_of(start_run(locking, Start{})), 0);
  for (const char* file : {"COOL1_PAR.csv", "RESULTS.TXT", "COOL1_PAR0001.GFF"}) {
    const auto masked = [](std::string text) {
      for (std::size_t at = text.find(':'); at != std::string::npos && at + 5 < text.size();
           at = text.find(':', at + 1))
        if (at >= 2 && text[at + 3] == ':') text.replace(at - 2, 8, "hh:mm:ss");
      return text;
    };
    EXPECT_EQ(masked(read_text(dir / file)), masked(read_text(locking / file))) << file;
  }
  EXPECT_GT(fs::file_size(dir / "COOL1_PAR0001.TMD"), 0u);

  // Not an HDF5 file at all: the library says why.
  std::ofstream(dir / "COOL1.acd") << "not an analysis-case file\n";
  EXPECT_EQ(exit_status_of(start_run(dir, no_locks)), 1);
  EXPECT_NE(framed_texts(read_text(dir / "PRINT.TXT"))
                .find(without_blanks("Cannot open ACD file@Initialising ACD Solution Manager@ACD file name: "
                                     "COOL1.acd@file signature not found")),
            std::string::npos)
      << read_text(dir / "PRINT.TXT");
  for (const fs::path& d : {dir, locking}) fs::remove_all(d);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
