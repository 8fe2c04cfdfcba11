#include "tests/support/text_files.hpp"
// A second run of the same cases in a folder that an earlier run of them
// left, run as a user runs the model: what the second run refuses before its
// base run, it refuses before it empties any file, so that the earlier run's
// files - its one CSV file with every row, its monitor file, its per-case
// files - stay byte for byte as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/cool1_runs.hpp"
#include "tests/e2e/tmd_results.hpp"
#include "tests/support/refusing_folders.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

// Eight cases with every per-case file: one CSV file for all runs, and a
// GFF file, a results file and a listing per run.
std::string eight_cases() {
  return numbered_cases("$PARAMETERS, CSV_ENTITIES=(T1), GFF_ENTITIES='NODES', TMD_ENTITIES='NODES', OUTPUT=MULTIPLE",
                        8);
}

// A copy of the folder `from` in a fresh folder.
fs::path copy_of(const fs::path& from, const std::string& tag) {
  const fs::path dir = cool1_folder(tag);
  for (const auto& entry : fs::directory_iterator(from)) {
    fs::copy(entry.path(), dir / entry.path().filename(), fs::copy_options::overwrite_existing);
  }
  return dir;
}

// The earlier run: eight cases with every per-case file, in a fresh folder.
fs::path earlier_run(const std::string& tag) {
  const fs::path earlier = cool1_folder(tag);
  std::ofstream(earlier / "COOL1.PAR") << eight_cases();
  EXPECT_EQ(exit_status_of(start_run(earlier, Start{})), 0) << read_text(earlier / "ERRORS.TXT");
  // The earlier run wrote every row: 11 output times (0 to 1000 s by 100 s,
  // as the model's execution block sets them) of the base run and of each
  // case, after the CSV file's banner, empty line and heads.
  EXPECT_EQ(lines_of(earlier / "COOL1_PAR.csv").size(), 3u + 9u * 11u);
  EXPECT_FALSE(read_text(earlier / "COOL1.MON").empty());
  return earlier;
}

// A second run in a copy of the earlier run's folder, changed.
struct SecondRun {
  std::string what;
  std::function<void(const fs::path&)> change;  // what differs from the earlier run's folder
  Start start;
  std::string unwritable;  // a file beside the link's target that may not be written
  std::string message;     // within one frame
  std::string line;        // on standard error, after "COOL1: exit status 1: "
};

// Each second run ends with exit status 1 before its base run, with its
// message and line, and every file of the folder is as the earlier run left
// it. A run that may not be denied the right to write a read-only file
// (file permissions are not enforced here) skips the test.
void expect_refused_before_the_base_run(const fs::path& earlier, const std::vector<SecondRun>& runs) {
  for (const SecondRun& run : runs) {
    SCOPED_TRACE(run.what);
    const fs::path dir = copy_of(earlier, "second_run");
    run.change(dir);
    std::map<std::string, std::string> before = contents_of(dir);
    const int status =
        exit_status_of(start_run(dir, run.start, run.unwritable.empty() ? "" : (dir / run.unwritable).string()));
    if (fs::exists(dir / "locked")) fs::permissions(dir / "locked", fs::perms::owner_all);
    if (status == kPermissionsNotEnforced) {
      fs::remove_all(dir);
      GTEST_SKIP() << run.what << ": file permissions are not enforced here";
    }
    const std::string printed = read_text(dir / "PRINT.TXT");
    EXPECT_EQ(status, 1) << printed;
    EXPECT_NE(framed_texts(printed).find(without_blanks(run.message)), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Parameter Case No."), std::string::npos) << "a case began:\n" << printed;
    EXPECT_EQ(read_text(dir / "ERRORS.TXT"), "COOL1: exit status 1: " + run.line + " (printed output: PRINT.TXT)\n");
    std::map<std::string, std::string> after = contents_of(dir);
    for (auto* files : {&before, &after})
      for (const char* made : {"PRINT.TXT", "ERRORS.TXT"}) files->erase(made);
    EXPECT_TRUE(after["COOL1_PAR.csv"] == before["COOL1_PAR.csv"]) << "the CSV file was changed";
    EXPECT_TRUE(after["COOL1.MON"] == before["COOL1.MON"]) << "the monitor file was changed";
    for (const auto& [file, text] : before) EXPECT_TRUE(after[file] == text) << file << " was changed";
    EXPECT_EQ(after.size(), before.size()) << "the run left a file of its own";
    fs::remove_all(dir);
  }
}

// Each per-case file of a case the run would reach only after its base run
// and some cases (and the one CSV file, which the base run empties), left
// as a symbolic link into `folder`, which takes no file: the second runs.
// `locked`: the folder is made in the run's folder, may not be written, and
// the run is started without its right to override that.
std::vector<SecondRun> links_into(const std::string& folder, const std::string& reason) {
  struct Kind {
    const char* role;
    const char* file;
  };
  const Kind kinds[] = {
      {"GFF file", "COOL1_PAR0003_CASE-3.GFF"},
      {"Results file", "COOL1_PAR0005_CASE-5.TMD"},
      {"Listing file", "COOL1_PAR0007_CASE-7.out"},
      {"CSV file", "COOL1_PAR.csv"},
  };
  const bool locked = folder == "locked";
  std::vector<SecondRun> runs;
  for (const Kind& kind : kinds) {
    SecondRun run;
    run.what = std::string(kind.file) + " -> " + folder;
    const std::string target = folder + "/" + kind.file;
    run.change = [kind, target, locked](const fs::path& dir) {
      fs::remove(dir / kind.file);
      fs::create_symlink(target, dir / kind.file);
      if (locked) {
        fs::create_directory(dir / "locked");
        std::ofstream(dir / "locked" / "earlier") << "kept\n";
        fs::permissions(dir / "locked" / "earlier", fs::perms::owner_read);
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
      }
    };
    if (locked) {
      run.start.no_file_override = true;
      run.unwritable = "locked/earlier";
    }
    const std::string headline =
        std::string(kind.role) + " " + kind.file + " is a symbolic link to a file that cannot be made";
    run.message = headline + "@Starting the run of model COOL1, files of stem COOL1@The link leads to \"" + target +
                  "\", whose folder takes no new file: " + reason;
    run.line = headline;
    runs.push_back(run);
  }
  return runs;
}

// What the run refuses before its base run, it refuses before it empties
// any file: a per-case file left as a symbolic link into a folder that is
// missing, and a mistake in the case file's last case, leave every file
// of the earlier run as it was.
TEST(EarlierRun, WhatTheRunRefusesBeforeItsBaseRunLeavesTheEarlierRunsFilesAsTheyWere) {
  const fs::path earlier = earlier_run("earlier_run");
  std::vector<SecondRun> runs = links_into("gone", "no such file or directory");
  runs.push_back({"a mistake in the last case",
                  [](const fs::path& dir) { std::ofstream(dir / "COOL1.PAR", std::ios::app) << "CHANGE NOPE=1\n"; },
                  Start{}, "", "Line 18: Unrecognised entity reference", "Line 18: Unrecognised entity reference"});
  expect_refused_before_the_base_run(earlier, runs);
  fs::remove_all(earlier);
}

// So with the links into a folder that may not be written (tried where file
// permissions hold: as root, the run is started without its right to
// override them; skipped elsewhere) ...
TEST(EarlierRun, LinksIntoAFolderThatMayNotBeWrittenLeaveTheEarlierRunsFilesAsTheyWere) {
  const fs::path earlier = earlier_run("earlier_run_locked");
  expect_refused_before_the_base_run(earlier, links_into("locked", "permission denied"));
  fs::remove_all(earlier);
}

// ... into a folder that passes the write check but makes no file: a small
// tmpfs whose every inode is taken (skipped where no tmpfs can be
// mounted) ...
TEST(EarlierRun, LinksIntoAFolderWithNoFreeInodeLeaveTheEarlierRunsFilesAsTheyWere) {
  const NoInodeFolder no_inode("earlier_run");
  if (!no_inode.why_not().empty()) GTEST_SKIP() << no_inode.why_not();
  const fs::path earlier = earlier_run("earlier_run_no_inode");
  expect_refused_before_the_base_run(earlier, links_into(no_inode.path().string(), "no space left on device"));
  fs::remove_all(earlier);
}

// ... and /sys/kernel (skipped where it fails the write check: not as
// root).
TEST(EarlierRun, LinksIntoAFolderOfTheKernelsLeaveTheEarlierRunsFilesAsTheyWere) {
  if (const std::string why_not = kernel_folder_why_not(); !why_not.empty()) GTEST_SKIP() << why_not;
  const fs::path earlier = earlier_run("earlier_run_kernel");
  expect_refused_before_the_base_run(earlier, links_into(kKernelFolder, "permission denied"));
  fs::remove_all(earlier);
}

// A second run in a copy of the earlier run's folder, changed: it ends at
// its set-up (exit status 1, the message within one frame, its first line
// on standard error) before any case began, and every file of the folder is
// as the earlier run left it, byte for byte, with no file of its own.
void expect_refused_leaving_every_file(const fs::path& dir, const std::string& message, const std::string& line) {
  std::map<std::string, std::string> before = contents_of(dir);
  const int status = exit_status_of(start_run(dir, Start{}));
  const std::string printed = read_text(dir / "PRINT.TXT");
  EXPECT_EQ(status, 1) << printed;
  EXPECT_NE(framed_texts(printed).find(without_blanks(message)), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Parameter Case No."), std::string::npos) << "a case began:\n" << printed;
  EXPECT_EQ(read_text(dir / "ERRORS.TXT"), "COOL1: exit status 1: " + line + " (printed output: PRINT.TXT)\n");
  std::map<std::string, std::string> after = contents_of(dir);
  for (auto* files : {&before, &after})
    for (const char* made : {"PRINT.TXT", "ERRORS.TXT"}) files->erase(made);
  for (const auto& [file, text] : before) EXPECT_TRUE(after[file] == text) << file << " was changed";
  EXPECT_EQ(after.size(), before.size()) << "the run left a file of its own";
}

// A folder whose file system has fewer free inodes left than the files the
// run makes at its set-up: every output that is not there yet is made at
// the set-up's check, all of them at once, so the run ends there, naming
// the first file beyond the free inodes, and every file of the earlier run
// stays as it was (before, each file was made alone, passed, and the run
// emptied the earlier monitor file before it found no inode for its state
// file). In the earlier run's folder the run makes its dump and state
// files: one free inode is one too few; with a ninth case added, that
// case's listing, GFF and results file too, so two are too few. Two are too
// few for the same cases as well: the run makes a copy of each results file
// beside it for a while, to compress it (docs/results-file.md), and with
// only two every results file was left uncompressed. Skipped where no tmpfs
// can be mounted.
TEST(EarlierRun, AFolderWithFewerFreeInodesThanTheSetUpMakesFilesIsRefusedAtTheSetUp) {
  const fs::path earlier = earlier_run("earlier_run_few_inodes");
  struct Row {
    std::string what;
    int left;           // free inodes
    std::string added;  // to the case file
    std::string file;   // the first beyond the free inodes
  };
  const Row rows[] = {{"the same cases", 1, "", "COOL1.COM"},
                      {"the same cases", 2, "", "COOL1_PAR0000_ORIGINAL.TMD.compressing"},
                      {"a ninth case", 2, "!INITIAL='CASE 9'\nCHANGE T1=90\n", "COOL1_PAR0009_CASE-9.out"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what + ", " + std::to_string(row.left) + " free inodes");
    TmpfsFolder tmpfs("few_inodes", "size=64m,nr_inodes=256,mode=0755");
    if (!tmpfs.why_not().empty()) GTEST_SKIP() << tmpfs.why_not();
    const fs::path dir = tmpfs.path();
    for (const auto& entry : fs::directory_iterator(earlier)) fs::copy(entry.path(), dir / entry.path().filename());
    std::ofstream(dir / "COOL1.PAR", std::ios::app) << row.added;
    ASSERT_TRUE(tmpfs.leave_inodes(row.left)) << tmpfs.why_not();
    const std::string headline = "File " + row.file + " cannot be written: no space left on device";
    expect_refused_leaving_every_file(dir, headline + "@Starting the run of model COOL1, files of stem COOL1",
                                      headline);
  }
  fs::remove_all(earlier);
}

// With three free inodes the same cases run: one for the dump file, one for
// the state file and one for the copy through which each results file in
// turn is compressed (the copies are made one at a time, and the set-up
// counts one). Every results file is compressed. Skipped where no tmpfs can
// be mounted.
TEST(EarlierRun, AFolderWithFreeInodesForTheFilesAndOneCopyRunsAndCompressesEveryResultsFile) {
  const fs::path earlier = earlier_run("earlier_run_three_inodes");
  TmpfsFolder tmpfs("three_inodes", "size=64m,nr_inodes=256,mode=0755");
  if (!tmpfs.why_not().empty()) GTEST_SKIP() << tmpfs.why_not();
  const fs::path dir = tmpfs.path();
  for (const auto& entry : fs::directory_iterator(earlier)) fs::copy(entry.path(), dir / entry.path().filename());
  ASSERT_TRUE(tmpfs.leave_inodes(3)) << tmpfs.why_not();
  EXPECT_EQ(exit_status_of(start_run(dir, Start{})), 0) << read_text(dir / "ERRORS.TXT");
  EXPECT_EQ(read_text(dir / "ERRORS.TXT"), "");
  int results_files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".TMD") continue;
    ++results_files;
    EXPECT_EQ(tmd_first_chunk_mask(entry.path()), 0) << entry.path() << " left uncompressed";
  }
  EXPECT_EQ(results_files, 9);
  fs::remove_all(earlier);
}

// The three ways an item of CSV_ENTITIES names nothing in COOL1 (a third
// conductor GL(1,2) where there is one, a submodel NOPE, a node 77), after
// an earlier run of the same cases with a list that can be headed, with one
// CSV file for all runs and with one per run: the list is judged with the
// options record (line 3), before any file is emptied, and every file of
// the earlier run - its CSV file(s) with every row, its monitor file, its
// listings - stays as it was.
TEST(EarlierRun, ACsvListThatNamesNothingIsRefusedBeforeAnyFileIsEmptied) {
  struct Mistake {
    std::string item;
    std::string message;  // within one frame
    std::string line;     // on standard error
  };
  const std::vector<Mistake> mistakes = {
      {"GL(1,2,3)", "Line 3: No matching conductors found@GL(1,2,3)", "Line 3: No matching conductors found"},
      {"T:NOPE:1", "Line 3: Unrecognised submodel name@NOPE:1", "Line 3: Unrecognised submodel name"},
      {"T77", "Line 3: Node does not exist in sub-model@Node Number: 77", "Line 3: Node does not exist in sub-model"},
  };
  const auto case_file = [](const std::string& list, const std::string& csv_output) {
    std::string par = eight_cases();
    par.replace(par.find("CSV_ENTITIES=(T1)"), 17, "CSV_ENTITIES=(" + list + ")" + csv_output);
    return "# COOL1's eight cases\n# with every per-case file\n" + par;
  };
  for (const std::string csv_output : {"", ", CSV_OUTPUT=MULTIPLE"}) {
    SCOPED_TRACE(csv_output);
    const fs::path earlier = cool1_folder("earlier_csv_run");
    std::ofstream(earlier / "COOL1.PAR") << case_file("T1", csv_output);
    ASSERT_EQ(exit_status_of(start_run(earlier, Start{})), 0) << read_text(earlier / "ERRORS.TXT");
    // Every row: 11 output times of the base run and of each case.
    if (csv_output.empty()) {
      ASSERT_EQ(lines_of(earlier / "COOL1_PAR.csv").size(), 3u + 9u * 11u);
    } else {
      ASSERT_EQ(lines_of(earlier / "COOL1_PAR0000_ORIGINAL.csv").size(), 3u + 11u);
      ASSERT_EQ(lines_of(earlier / "COOL1_PAR0008_CASE-8.csv").size(), 3u + 11u);
    }
    for (const Mistake& mistake : mistakes) {
      SCOPED_TRACE(mistake.item);
      const fs::path dir = copy_of(earlier, "second_csv_run");
      std::ofstream(dir / "COOL1.PAR", std::ios::trunc) << case_file(mistake.item, csv_output);
      expect_refused_leaving_every_file(dir, mistake.message, mistake.line);
      fs::remove_all(dir);
    }
    fs::remove_all(earlier);
  }
}

// Case 7's header gives no title in quotes after case 6 set the title
// (CHANGE PARNAM): case 7 runs under that title and its files are named by
// it. Each of them left as a symbolic link into a missing folder is refused
// at the set-up, naming it, and every file of the earlier run - the CSV
// file with every row above all - stays as it was.
TEST(EarlierRun, ACaseTitledByTheCaseBeforeItHasItsFilesCheckedBeforeAnyIsEmptied) {
  std::string par = eight_cases();
  par.insert(par.find("!INITIAL='CASE 7'"), "CHANGE PARNAM='RENAMED'\n");
  par.replace(par.find("!INITIAL='CASE 7'"), 17, "!INITIAL=SEVEN");
  const fs::path earlier = cool1_folder("earlier_renamed_run");
  std::ofstream(earlier / "COOL1.PAR") << par;
  ASSERT_EQ(exit_status_of(start_run(earlier, Start{})), 0) << read_text(earlier / "ERRORS.TXT");
  ASSERT_EQ(lines_of(earlier / "COOL1_PAR.csv").size(), 3u + 9u * 11u);
  ASSERT_TRUE(fs::exists(earlier / "COOL1_PAR0007_RENAMED.GFF"));
  struct Kind {
    const char* role;
    const char* file;
  };
  const Kind kinds[] = {{"GFF file", "COOL1_PAR0007_RENAMED.GFF"},
                        {"Results file", "COOL1_PAR0007_RENAMED.TMD"},
                        {"Listing file", "COOL1_PAR0007_RENAMED.out"}};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.file);
    const fs::path dir = copy_of(earlier, "second_renamed_run");
    fs::remove(dir / kind.file);
    fs::create_symlink(std::string("gone/") + kind.file, dir / kind.file);
    const std::string headline =
        std::string(kind.role) + " " + kind.file + " is a symbolic link to a file that cannot be made";
    expect_refused_leaving_every_file(dir,
                                      headline +
                                          "@Starting the run of model COOL1, files of stem COOL1@The link leads "
                                          "to \"gone/" +
                                          kind.file + "\", whose folder takes no new file: no such file or directory",
                                      headline);
    fs::remove_all(dir);
  }
  fs::remove_all(earlier);
}

// "$PARAMETERS, CHECK" reads, applies and reports every case and runs
// nothing: it opens no output (docs/parameter-cases.md, "The options
// record"). So in a folder that an earlier run of the cases left, every file
// stays byte for byte as it was - the monitor and the trace file above all,
// which the set-up of a run empties, the trace given a line of its own here
// so that an emptied one shows - and the check leaves no file of its own
// (its state file it deletes); nor does it in a fresh folder, which it
// leaves without a monitor or trace file. So when its cases pass (exit
// status 0) and when a statement of the last case fails (exit status 1).
TEST(EarlierRun, ACheckOfTheCasesLeavesEveryFileAsItWas) {
  const fs::path earlier = cool1_folder("earlier_checked_run");
  std::ofstream(earlier / "COOL1.PAR") << eight_cases();
  ASSERT_EQ(exit_status_of(start_run(earlier, Start{})), 0) << read_text(earlier / "ERRORS.TXT");
  ASSERT_FALSE(read_text(earlier / "COOL1.MON").empty());
  std::ofstream(earlier / "COOL1.TRA", std::ios::app) << "the earlier run's trace\n";
  std::string checked = eight_cases();
  checked.replace(checked.find("$PARAMETERS,"), 12, "$PARAMETERS, CHECK,");
  struct Row {
    std::string what;
    std::string par;
    int status;
    std::string line;  // on standard error; empty: none
  };
  const Row rows[] = {
      {"cases that pass", checked, 0, ""},
      {"a statement of the last case that fails", checked + "CHANGE NOPE=1\n", 1,
       "COOL1: exit status 1: Line 18: Unrecognised entity reference (printed output: PRINT.TXT)\n"},
  };
  for (const Row& row : rows) {
    for (const bool fresh : {false, true}) {
      SCOPED_TRACE(row.what + (fresh ? ", a fresh folder" : ", the earlier run's folder"));
      const fs::path dir = fresh ? cool1_folder("checked_fresh") : copy_of(earlier, "checked_again");
      std::ofstream(dir / "COOL1.PAR", std::ios::trunc) << row.par;
      std::map<std::string, std::string> before = contents_of(dir);
      const int status = exit_status_of(start_run(dir, Start{}));
      const std::string printed = read_text(dir / "PRINT.TXT");
      EXPECT_EQ(status, row.status) << printed;
      EXPECT_NE(printed.find("Parameter Case No.:     8"), std::string::npos) << "not every case was checked";
      EXPECT_EQ(read_text(dir / "ERRORS.TXT"), row.line);
      std::map<std::string, std::string> after = contents_of(dir);
      for (auto* files : {&before, &after})
        for (const char* made : {"PRINT.TXT", "ERRORS.TXT"}) files->erase(made);
      // Each file there before and after alike, or in neither.
      const auto kept = [&](const std::string& file) {
        const auto a = after.find(file), b = before.find(file);
        return a == after.end() ? b == before.end() : b != before.end() && a->second == b->second;
      };
      EXPECT_TRUE(kept("COOL1.MON")) << "the monitor file was changed or made";
      EXPECT_TRUE(kept("COOL1.TRA")) << "the trace file was changed or made";
      for (const auto* files : {&before, &after})
        for (const auto& entry : *files)
          EXPECT_TRUE(kept(entry.first)) << entry.first << " was changed, made or removed";
      fs::remove_all(dir);
    }
  }
  fs::remove_all(earlier);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
