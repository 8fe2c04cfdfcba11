// Connecting units to files: open statuses, close dispositions, one file per
// unit, statuses of operations on bad or closed units.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/iostat.hpp"
#include "runtime/units.hpp"
#include "tests/runtime/units_fixture.hpp"
#include "tests/support/file_override.hpp"
#include "tests/support/refusing_folders.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using io::Form;

using UnitsOpen = UnitsTest;

TEST_F(UnitsOpen, OldNeedsTheFileUnknownCreatesIt) {
  const std::string missing = dir_.file("missing.txt");
  EXPECT_EQ(io::unit_open(10, missing, Form::Unformatted, "OLD"), io::kFileNotFound);
  EXPECT_FALSE(io::unit_is_open(10));
  EXPECT_FALSE(io::file_exists(missing));

  EXPECT_EQ(io::unit_open(10, missing, Form::Unformatted, "UNKNOWN"), io::kOk);
  EXPECT_TRUE(io::unit_is_open(10));
  EXPECT_EQ(io::unit_path(10), missing);
  EXPECT_TRUE(io::file_exists(missing));
  EXPECT_EQ(io::unit_close(10), io::kOk);
  EXPECT_FALSE(io::unit_is_open(10));
  EXPECT_EQ(io::unit_path(10), "");

  EXPECT_EQ(io::unit_open(10, missing, Form::Unformatted, "OLD"), io::kOk);
}

// Each connection of a unit has a number of its own: a file opened again on
// the same unit, under the same name, is a new connection; another unit's
// connection has another number; a unit that is not open has none (0).
TEST_F(UnitsOpen, EachConnectionHasANumberOfItsOwn) {
  const std::string name = dir_.file("c.txt");
  EXPECT_EQ(io::unit_connection(10), 0u);
  EXPECT_EQ(io::unit_connection(-1), 0u);
  ASSERT_EQ(io::unit_open(10, name, Form::Formatted, "UNKNOWN"), io::kOk);
  const std::uint64_t first = io::unit_connection(10);
  EXPECT_NE(first, 0u);
  EXPECT_EQ(io::unit_rewind(10), io::kOk);
  EXPECT_EQ(io::unit_connection(10), first);  // a rewind is no new connection
  ASSERT_EQ(io::unit_open(11, dir_.file("d.txt"), Form::Formatted, "UNKNOWN"), io::kOk);
  EXPECT_NE(io::unit_connection(11), first);
  EXPECT_EQ(io::unit_close(10), io::kOk);
  EXPECT_EQ(io::unit_connection(10), 0u);
  ASSERT_EQ(io::unit_open(10, name, Form::Formatted, "OLD"), io::kOk);
  EXPECT_NE(io::unit_connection(10), first);
  EXPECT_NE(io::unit_connection(10), io::unit_connection(11));
  EXPECT_NE(io::unit_connection(io::kStdoutUnit), 0u);
}

TEST_F(UnitsOpen, WordsAreBlankPaddedAndCaseInsensitive) {
  const std::string name = dir_.file("a.txt");
  EXPECT_EQ(io::unit_open(3, name + "   ", Form::Formatted, "unknown   "), io::kOk);
  EXPECT_EQ(io::unit_path(3), name);  // trailing blanks of the name dropped
  EXPECT_EQ(io::unit_close(3, "keep    "), io::kOk);
  EXPECT_EQ(io::unit_open(3, name, Form::Formatted, "Old"), io::kOk);
  EXPECT_EQ(io::unit_close(3, "delete"), io::kOk);
  EXPECT_FALSE(io::file_exists(name));
}

TEST_F(UnitsOpen, BadArgumentsAreStatuses) {
  const std::string name = dir_.file("b.txt");
  struct Case {
    const char* what;
    int status;
    int expected;
  };
  const Case cases[] = {
      {"unit below range", io::unit_open(-1, name, Form::Formatted, "UNKNOWN"), io::kBadUnit},
      {"unit above range", io::unit_open(io::kMaxUnit + 1, name, Form::Formatted, "UNKNOWN"), io::kBadUnit},
      {"open status NEW", io::unit_open(7, name, Form::Formatted, "NEW"), io::kBadStatus},
      {"open status blank", io::unit_open(7, name, Form::Formatted, "   "), io::kBadStatus},
      {"blank name", io::unit_open(7, "    ", Form::Formatted, "UNKNOWN"), io::kFileNotFound},
      {"name with NUL", io::unit_open(7, std::string("x\0y", 3), Form::Formatted, "UNKNOWN"), io::kFileNotFound},
      {"close status", io::unit_close(7, "SCRATCH"), io::kBadStatus},
      {"close bad unit", io::unit_close(io::kMaxUnit + 1), io::kBadUnit},
      {"flush closed unit", io::unit_flush(7), io::kNotOpen},
      {"rewind closed unit", io::unit_rewind(7), io::kNotOpen},
      {"write closed unit", io::unit_write_line(7, "x"), io::kNotOpen},
      {"flush bad unit", io::unit_flush(-3), io::kBadUnit},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
  EXPECT_FALSE(io::file_exists(name));
  EXPECT_FALSE(io::file_exists(dir_.file("x")));
}

TEST_F(UnitsOpen, ClosingAUnitThatIsNotOpenIsNoError) {
  EXPECT_EQ(io::unit_close(42), io::kOk);
  EXPECT_EQ(io::unit_close(42, "DELETE"), io::kOk);
}

TEST_F(UnitsOpen, FailedOpenKeepsThePresentConnection) {
  const std::string a = dir_.file("a.txt");
  ASSERT_EQ(io::unit_open(7, a, Form::Formatted, "UNKNOWN"), io::kOk);
  ASSERT_EQ(io::unit_write_line(7, "kept"), io::kOk);
  EXPECT_EQ(io::unit_open(7, dir_.file("nope.txt"), Form::Formatted, "OLD"), io::kFileNotFound);
  EXPECT_EQ(io::unit_open(7, a, Form::Formatted, "FRESH"), io::kBadStatus);
  EXPECT_EQ(io::unit_path(7), a);
  EXPECT_EQ(io::unit_write_line(7, "still"), io::kOk);
  EXPECT_EQ(io::unit_close(7), io::kOk);
  EXPECT_EQ(slurp(a), "kept\nstill\n");
}

TEST_F(UnitsOpen, OpeningAnOpenUnitClosesItFirst) {
  const std::string a = dir_.file("a.txt");
  const std::string b = dir_.file("b.txt");
  ASSERT_EQ(io::unit_open(7, a, Form::Formatted, "UNKNOWN"), io::kOk);
  ASSERT_EQ(io::unit_write_line(7, "part", false), io::kOk);
  ASSERT_EQ(io::unit_open(7, b, Form::Formatted, "UNKNOWN"), io::kOk);
  EXPECT_EQ(slurp(a), "part\n");  // flushed and its record ended
  EXPECT_EQ(io::unit_path(7), b);
}

TEST_F(UnitsOpen, AFileIsConnectedToOneUnitAtATime) {
  const std::string a = dir_.file("a.txt");
  ASSERT_EQ(io::unit_open(7, a, Form::Formatted, "UNKNOWN"), io::kOk);
  EXPECT_EQ(io::unit_open(8, a, Form::Formatted, "UNKNOWN"), io::kAlreadyOpen);
  // The same file under another spelling is still the same file.
  const std::string other_spelling = (dir_.path() / "." / "a.txt").string();
  EXPECT_EQ(io::unit_open(8, other_spelling, Form::Formatted, "OLD"), io::kAlreadyOpen);
  EXPECT_EQ(io::unit_reopen_stdout(a), io::kAlreadyOpen);
  EXPECT_FALSE(io::unit_is_open(8));
  // Reopening on its own unit is allowed.
  EXPECT_EQ(io::unit_open(7, other_spelling, Form::Formatted, "OLD"), io::kOk);
  EXPECT_EQ(io::unit_close(7), io::kOk);
  EXPECT_EQ(io::unit_open(8, a, Form::Formatted, "OLD"), io::kOk);
}

TEST_F(UnitsOpen, ExistsAndDelete) {
  const std::string a = dir_.file("a.txt");
  EXPECT_FALSE(io::file_exists(a));
  EXPECT_FALSE(io::file_exists("   "));
  spit(a, "x");
  EXPECT_TRUE(io::file_exists(a + "  "));
  EXPECT_EQ(io::file_delete(a), io::kOk);
  EXPECT_FALSE(io::file_exists(a));
  EXPECT_EQ(io::file_delete(a), io::kErrnoBase + ENOENT);
  EXPECT_EQ(io::file_delete(""), io::kFileNotFound);
}

TEST_F(UnitsOpen, OpenFailureOfTheSystemIsAnErrnoStatus) {
  // A directory cannot be opened as a sequential file.
  const int status = io::unit_open(7, dir_.path().string(), Form::Formatted, "OLD");
  EXPECT_GT(status, io::kErrnoBase);
  EXPECT_LT(status, io::kErrnoBase + 1000);
  EXPECT_FALSE(io::unit_is_open(7));
}

TEST_F(UnitsOpen, DeviceFilesNeedNoCutting) {
  // An existing file that is not a regular file is written without truncation.
  ASSERT_EQ(io::unit_open(7, "/dev/null", Form::Formatted, "UNKNOWN"), io::kOk);
  EXPECT_EQ(io::unit_write_line(7, "into the void"), io::kOk);
  EXPECT_EQ(io::unit_close(7), io::kOk);
  EXPECT_TRUE(io::file_exists("/dev/null"));
}

TEST_F(UnitsOpen, ReadOnlyFileIsReadableButWritesFail) {
  const std::string a = dir_.file("ro.txt");
  spit(a, "line 1\nline 2\n");
  ASSERT_EQ(::chmod(a.c_str(), 0444), 0);
  const NoFileOverride no_override;
  if (can_write(a)) GTEST_SKIP() << "file permissions are not enforced here";
  ASSERT_EQ(io::unit_open(7, a, Form::Formatted, "UNKNOWN"), io::kOk);
  std::string line;
  EXPECT_EQ(io::unit_read_line(7, line), io::kOk);
  EXPECT_EQ(line, "line 1");
  const int status = io::unit_write_line(7, "overwrite");
  EXPECT_NE(status, io::kOk);
  io::unit_close(7);
  EXPECT_EQ(slurp(a), "line 1\nline 2\n");
}

// A file the run writes anew: nothing of the old contents outlives the
// open, also when nothing is written (an old run's trace is not left in
// place as this run's) and when the writer is still positioned in the file;
// one that may not be written is refused at the open with the system's
// reason, and keeps its contents.
TEST_F(UnitsOpen, ReplaceEmptiesAnOldFileAtTheOpenOrRefusesOneThatMayNotBeWritten) {
  const std::string a = dir_.file("old.txt");
  spit(a, std::string(5000, 'x') + "\nold run's last line\n");
  ASSERT_EQ(io::unit_open(7, a, Form::Formatted, "REPLACE"), io::kOk);
  EXPECT_EQ(slurp(a), "");
  ASSERT_EQ(io::unit_close(7), io::kOk);
  EXPECT_EQ(slurp(a), "");

  spit(a, std::string(5000, 'x'));
  ASSERT_EQ(io::unit_open(7, a, Form::Formatted, "replace "), io::kOk);
  ASSERT_EQ(io::unit_rewind(7), io::kOk);
  ASSERT_EQ(io::unit_write_line(7, "new"), io::kOk);
  ASSERT_EQ(io::unit_close(7), io::kOk);
  EXPECT_EQ(slurp(a), "new\n");

  const std::string missing = dir_.file("new.bin");
  ASSERT_EQ(io::unit_open(8, missing, Form::Unformatted, "REPLACE"), io::kOk);
  EXPECT_TRUE(io::file_exists(missing));
  ASSERT_EQ(io::unit_close(8), io::kOk);

  const std::string ro = dir_.file("ro.txt");
  spit(ro, "kept\n");
  ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
  const NoFileOverride no_override;
  if (can_write(ro)) GTEST_SKIP() << "file permissions are not enforced here";
  EXPECT_EQ(io::unit_open(7, ro, Form::Formatted, "REPLACE"), io::kErrnoBase + EACCES);
  EXPECT_FALSE(io::unit_is_open(7));
  EXPECT_EQ(slurp(ro), "kept\n");
  EXPECT_EQ(io::status_reason(io::kErrnoBase + EACCES), "permission denied");
  // "UNKNOWN" still reads it.
  ASSERT_EQ(io::unit_open(7, ro, Form::Formatted, "UNKNOWN"), io::kOk);
  std::string line;
  EXPECT_EQ(io::unit_read_line(7, line), io::kOk);
  EXPECT_EQ(line, "kept");
}

// An input of the run, under its own name or through a link, is never
// emptied by a "REPLACE"; it is still read, and other files are replaced.
TEST_F(UnitsOpen, ReplaceRefusesOneOfTheRunsInputsUnderAnyName) {
  const std::string input = dir_.file("MODEL.MDB");
  const std::string link = dir_.file("MODEL.MON");
  spit(input, "the model's data\n");
  ASSERT_EQ(::symlink("MODEL.MDB", link.c_str()), 0);
  io::run_input_note(input);
  io::run_input_note(dir_.file("missing.PAR"));  // nothing to note
  EXPECT_EQ(io::run_input_behind(link), input);
  EXPECT_EQ(io::run_input_behind(dir_.file("missing.PAR")), "");
  for (const std::string& name : {input, link}) {
    EXPECT_EQ(io::unit_open(7, name, Form::Formatted, "REPLACE"), io::kSameAsInput) << name;
    EXPECT_FALSE(io::unit_is_open(7));
  }
  EXPECT_EQ(slurp(input), "the model's data\n");
  EXPECT_EQ(io::output_probe(link), io::kOk);  // it could be written: refused as an input, not as a file
  ASSERT_EQ(io::unit_open(7, link, Form::Formatted, "OLD"), io::kOk);
  std::string line;
  EXPECT_EQ(io::unit_read_line(7, line), io::kOk);
  EXPECT_EQ(line, "the model's data");
  ASSERT_EQ(io::unit_close(7), io::kOk);

  const std::string other = dir_.file("MODEL.TRA");
  spit(other, "an earlier trace\n");
  ASSERT_EQ(io::unit_open(7, other, Form::Formatted, "REPLACE"), io::kOk);
  EXPECT_EQ(slurp(other), "");
  io::units_reset();  // forgets the inputs with the units
  EXPECT_EQ(io::run_input_behind(link), "");
}

// A file the run made or emptied is never emptied again under another name
// that leads to it (a symbolic or hard link, another spelling of its path):
// it keeps what was written. Under its own name it is made anew; opened to
// be read it is read. A name that no longer leads to the file it was noted
// for stands for nothing.
TEST_F(UnitsOpen, ReplaceRefusesAnotherOfTheRunsOutputsUnderAnyOtherName) {
  const std::string first = dir_.file("BASE.GFF");
  ASSERT_EQ(io::unit_open(14, first, Form::Formatted, "REPLACE"), io::kOk);
  ASSERT_EQ(io::unit_write_line(14, "the base run's data"), io::kOk);
  ASSERT_EQ(io::unit_close(14), io::kOk);
  const std::string symbolic = dir_.file("CASE1.GFF");
  const std::string hard = dir_.file("CASE2.GFF");
  const std::string spelled = (dir_.path() / "." / "BASE.GFF").string();
  ASSERT_EQ(::symlink("BASE.GFF", symbolic.c_str()), 0);
  ASSERT_EQ(::link(first.c_str(), hard.c_str()), 0);
  for (const std::string& name : {symbolic, hard, spelled}) {
    EXPECT_EQ(io::unit_open(14, name, Form::Formatted, "REPLACE"), io::kSameAsOutput) << name;
    EXPECT_FALSE(io::unit_is_open(14));
    EXPECT_EQ(io::run_output_behind(name), first) << name;
  }
  EXPECT_EQ(io::unit_reopen_stdout(symbolic), io::kSameAsOutput);
  EXPECT_EQ(slurp(first), "the base run's data\n");
  EXPECT_EQ(io::run_output_behind(first), "");  // its own name
  ASSERT_EQ(io::unit_open(14, symbolic, Form::Formatted, "OLD", io::Access::Read), io::kOk);
  std::string line;
  EXPECT_EQ(io::unit_read_line(14, line), io::kOk);
  EXPECT_EQ(line, "the base run's data");
  ASSERT_EQ(io::unit_open(14, first, Form::Formatted, "REPLACE"), io::kOk);  // made anew under its name
  EXPECT_EQ(slurp(first), "");
  ASSERT_EQ(io::unit_close(14), io::kOk);

  // Moved away: BASE.GFF no longer leads to it (the system may give its
  // number to a file made later), so its new name is a file of its own.
  const std::string moved = dir_.file("MOVED.GFF");
  ASSERT_EQ(::rename(first.c_str(), moved.c_str()), 0);
  EXPECT_EQ(io::unit_open(14, moved, Form::Formatted, "REPLACE"), io::kOk);
  ASSERT_EQ(io::unit_close(14), io::kOk);

  // A file its writer made (an HDF5 results file) is noted the same way.
  const std::string results = dir_.file("BASE.TMD");
  const std::string results_link = dir_.file("CASE1.TMD");
  spit(results, "results");
  io::run_output_note(results);
  ASSERT_EQ(::symlink("BASE.TMD", results_link.c_str()), 0);
  EXPECT_EQ(io::run_output_behind(results_link), results);
  EXPECT_EQ(io::unit_open(11, results_link, Form::Formatted, "REPLACE"), io::kSameAsOutput);
  EXPECT_EQ(slurp(results), "results");
  io::units_reset();  // forgets the outputs with the units
  EXPECT_EQ(io::run_output_behind(results_link), "");
}

// A file another unit holds open, reached under another name that leads to
// it: a "REPLACE" of it is refused as that output, whose unit keeps it and
// what was written there.
TEST_F(UnitsOpen, ReplaceRefusesAFileAnotherUnitHoldsAsThatUnitsOutput) {
  const std::string csv = dir_.file("RUN_PAR.csv");
  const std::string link = dir_.file("RUN_PAR0000.GFF");
  ASSERT_EQ(io::unit_open(11, csv, Form::Formatted, "REPLACE"), io::kOk);
  ASSERT_EQ(io::unit_write_line(11, "heads"), io::kOk);
  ASSERT_EQ(io::unit_flush(11), io::kOk);
  ASSERT_EQ(::symlink("RUN_PAR.csv", link.c_str()), 0);
  EXPECT_EQ(io::unit_holding(link, 14), csv);
  EXPECT_EQ(io::unit_holding(link, 11), "");  // its own unit
  EXPECT_EQ(io::unit_open(14, link, Form::Formatted, "REPLACE"), io::kSameAsOutput);
  EXPECT_EQ(io::unit_reopen_stdout(link), io::kSameAsOutput);
  EXPECT_EQ(io::run_output_behind(link), csv);
  EXPECT_FALSE(io::unit_is_open(14));
  EXPECT_EQ(io::unit_path(11), csv);
  ASSERT_EQ(io::unit_write_line(11, "row"), io::kOk);
  ASSERT_EQ(io::unit_close(11), io::kOk);
  EXPECT_EQ(slurp(csv), "heads\nrow\n");
}

// An output that is not there can be made when the folder it would be made
// in takes a new file; for a symbolic link to no file that is the folder of
// the file at the end of its links, which the open would create. A link
// into a folder that is missing, is no folder or may not be written is
// found before anything is opened, with the file the open would have made.
// The probe leaves no file behind.
TEST_F(UnitsOpen, AnOutputThatIsNotThereIsProbedWhereTheOpenWouldMakeIt) {
  const std::filesystem::path d = dir_.path();
  std::filesystem::create_directory(d / "sub");
  spit(dir_.file("plain"), "a file\n");
  std::filesystem::create_directory(d / "ro");
  ASSERT_EQ(::chmod((d / "ro").c_str(), 0555), 0);
  struct Case {
    const char* name;
    std::string target;  // the link's text; empty: no link
    int status;
    std::string made;  // the file the open would create through the link
  };
  const std::string absolute_gone = (d / "gone" / "X.TRA").string();
  std::vector<Case> cases = {
      {"X.MON", "", io::kOk, ""},
      {"X.DMP", "sub/X.DMP", io::kOk, dir_.file("sub/X.DMP")},
      {"X.TRA", "gone/X.TRA", io::kErrnoBase + ENOENT, dir_.file("gone/X.TRA")},
      {"Y.TRA", absolute_gone, io::kErrnoBase + ENOENT, absolute_gone},
      {"Z.TRA", "X.TRA", io::kErrnoBase + ENOENT, dir_.file("gone/X.TRA")},  // through a second link
      {"sub/X.COM", "../gone/X.COM", io::kErrnoBase + ENOENT, dir_.file("sub/../gone/X.COM")},
      {"X.COM", "plain/X.COM", io::kErrnoBase + ENOTDIR, dir_.file("plain/X.COM")},
      {"R.TRA", "ro/R.TRA", io::kErrnoBase + EACCES, dir_.file("ro/R.TRA")},
  };
  const NoFileOverride no_override;
  // Whether the folder's mode holds here: a file made there says it does not.
  const int made_in_ro = ::open(dir_.file("ro/probe").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const bool enforced = made_in_ro < 0;
  if (!enforced) {
    ::close(made_in_ro);
    ::unlink(dir_.file("ro/probe").c_str());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = dir_.file(c.name);
    if (!c.target.empty()) {
      ASSERT_EQ(::symlink(c.target.c_str(), name.c_str()), 0);
    }
    if (c.target.rfind("ro/", 0) == 0 && !enforced) continue;
    std::string made = "left over";
    EXPECT_EQ(io::output_probe(name, &made), c.status);
    EXPECT_EQ(made, c.made);
  }
  for (const char* missing : {"gone", "ro/R.TRA", "sub/X.DMP", "X.MON"})
    EXPECT_FALSE(std::filesystem::exists(d / missing)) << missing;
}

// A link into a folder that passes the write check but makes no file is
// found by the probe with the create's reason and the file the open would
// have made, and leaves no file behind.
void expect_link_into_folder_refused(const std::string& link, const std::string& folder, int status) {
  const std::string target = folder + "/I.GFF";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  std::string made = "left over";
  EXPECT_EQ(io::output_probe(link, &made), status);
  EXPECT_EQ(made, target);
  EXPECT_FALSE(std::filesystem::exists(target));
}

// The folder: a tmpfs with no free inode (skipped where none can be
// mounted) ...
TEST_F(UnitsOpen, ALinkIntoAFolderWithNoFreeInodeIsFoundByTheProbe) {
  const NoInodeFolder no_inode("probe");
  if (!no_inode.why_not().empty()) GTEST_SKIP() << no_inode.why_not();
  expect_link_into_folder_refused(dir_.file("I.GFF"), no_inode.path().string(), io::kErrnoBase + ENOSPC);
}

// ... and /sys/kernel (skipped where it fails the write check: not as root).
TEST_F(UnitsOpen, ALinkIntoAFolderOfTheKernelsIsFoundByTheProbe) {
  if (const std::string why_not = kernel_folder_why_not(); !why_not.empty()) GTEST_SKIP() << why_not;
  expect_link_into_folder_refused(dir_.file("K.GFF"), kKernelFolder, io::kErrnoBase + EACCES);
}

// Outputs that are not there yet, probed together (io::OutputProbes) on a
// file system with one or two free inodes, one output more than it has
// inodes left: each of them alone passes the probe, as it did when each
// probe removed its file at once; together each holds a file of its own,
// so the first beyond the free inodes fails with "no space left on device".
// An output that is there takes no inode and is left as it was. When the
// probes end their files are gone and the inodes free again.
TEST_F(UnitsOpen, OutputsProbedTogetherEachHoldAFileOfTheirOwn) {
  for (const int left : {1, 2}) {
    SCOPED_TRACE(std::to_string(left) + " free inodes");
    TmpfsFolder folder("probes_" + std::to_string(left), "size=1m,nr_inodes=16,mode=0755");
    if (!folder.why_not().empty()) GTEST_SKIP() << folder.why_not();
    const std::filesystem::path d = folder.path();
    spit((d / "RUN.MON").string(), "earlier\n");
    ASSERT_TRUE(folder.leave_inodes(left)) << folder.why_not();
    std::vector<std::string> missing;
    for (int k = 0; k <= left; ++k) missing.push_back((d / ("RUN" + std::to_string(k) + ".GFF")).string());
    for (const std::string& name : missing) EXPECT_EQ(io::output_probe(name), io::kOk) << name << " alone";
    {
      io::OutputProbes probes;
      EXPECT_EQ(probes.probe((d / "RUN.MON").string()), io::kOk);
      for (int k = 0; k < left; ++k) EXPECT_EQ(probes.probe(missing[static_cast<std::size_t>(k)]), io::kOk) << k;
      std::string made = "left over";
      EXPECT_EQ(probes.probe(missing.back(), &made), io::kErrnoBase + ENOSPC);
      EXPECT_EQ(made, "");
    }
    for (const std::string& name : missing) EXPECT_FALSE(std::filesystem::exists(name)) << name;
    EXPECT_EQ(slurp((d / "RUN.MON").string()), "earlier\n");
    // The inodes are free again: as many new files can be made as before.
    for (int k = 0; k < left; ++k) {
      const int fd = ::open(missing[static_cast<std::size_t>(k)].c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      EXPECT_GE(fd, 0) << k;
      if (fd >= 0) ::close(fd);
    }
  }
}

// The run's inputs are opened for reading only, and no open waits on a
// FIFO: a FIFO that nobody writes is connected at once.
TEST_F(UnitsOpen, AReadOnlyOpenTakesNoWriteAccessAndNoOpenWaitsOnAFifo) {
  const std::string input = dir_.file("MODEL.MDB");
  spit(input, "data\n");
  ASSERT_EQ(io::unit_open(10, input, Form::Formatted, "OLD", io::Access::Read), io::kOk);
  EXPECT_NE(io::unit_write_line(10, "overwrite"), io::kOk);
  ASSERT_EQ(io::unit_close(10), io::kOk);
  EXPECT_EQ(slurp(input), "data\n");

  const std::string fifo = dir_.file("PIPE");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::alarm(10);  // a hanging open ends the child with SIGALRM
    const bool ok = io::unit_open(10, fifo, Form::Formatted, "OLD", io::Access::Read) == io::kOk &&
                    io::unit_open(11, fifo, Form::Formatted, "UNKNOWN") == io::kAlreadyOpen;
    ::_exit(ok ? 0 : 1);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << wstatus;
}

TEST_F(UnitsOpen, FlushMakesWrittenLinesVisible) {
  const std::string a = dir_.file("a.txt");
  ASSERT_EQ(io::unit_open(9, a, Form::Formatted, "UNKNOWN"), io::kOk);
  ASSERT_EQ(io::unit_write_line(9, "monitor line"), io::kOk);
  EXPECT_EQ(io::unit_flush(9), io::kOk);
  EXPECT_EQ(slurp(a), "monitor line\n");
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
