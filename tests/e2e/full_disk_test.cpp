#include "tests/support/text_files.hpp"
// A disk that fills in the middle of a run, while a results file is open:
// the run ends as for any output that cannot be written (docs/running.md,
// "Exit status", "The line on standard error"), not by a crash. One that
// fills at the close-down leaves the last results file uncompressed
// (docs/results-file.md), and the run ends as it would have.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/cool1_runs.hpp"
#include "tests/e2e/tmd_results.hpp"
#include "tests/support/kilobyte_disk.hpp"
#include "tests/support/refusing_folders.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

// COOL1 with seven cases, a GFF file and a results file per run and one CSV
// file for all runs.
std::string seven_cases() {
  return numbered_cases("$PARAMETERS, CSV_ENTITIES=(T1), GFF_ENTITIES='NODES', TMD_ENTITIES='NODES'", 7);
}

// The runs that end before the third case begins, by the stem of their files.
const char* const kFinished[] = {"COOL1_PAR0000_ORIGINAL", "COOL1_PAR0001_CASE-1", "COOL1_PAR0002_CASE-2"};

// Fills the file system of `dir` (a file FILL there) until `left` bytes
// are free; false when it cannot.
bool fill_leaving(const fs::path& dir, std::uint64_t left) {
  struct statvfs st {};
  if (::statvfs(dir.c_str(), &st) != 0) return false;
  const std::uint64_t free_bytes = std::uint64_t{st.f_bavail} * st.f_frsize;
  if (free_bytes < left) return false;
  const int fd = ::open((dir / "FILL").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool filled = ::posix_fallocate(fd, 0, static_cast<off_t>(free_bytes - left)) == 0;
  ::close(fd);
  if (!filled || ::statvfs(dir.c_str(), &st) != 0) return false;
  return std::uint64_t{st.f_bavail} * st.f_frsize == left;
}

// Whether every line of a monitor file is whole: its header's fields, or
// the last line "hh:mm:ss,  EXIT"; `exit_line` gets whether it ends so.
bool whole_lines(const std::string& monitor, bool& exit_line) {
  exit_line = false;
  if (monitor.empty() || monitor.back() != '\n') return false;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < monitor.size(); at = monitor.find('\n', at) + 1)
    lines.push_back(monitor.substr(at, monitor.find('\n', at) - at));
  const auto fields = [](const std::string& line) { return std::count(line.begin(), line.end(), ','); };
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const bool last = k + 1 == lines.size();
    if (last && lines[k].size() == 15 && lines[k].substr(8) == ",  EXIT") {
      exit_line = true;
      continue;
    }
    if (fields(lines[k]) != fields(lines[0])) return false;
  }
  return true;
}

// A results file written beside the disk's filling holds the eleven output
// times, nodes and temperatures of the same run written on a disk with room.
void expect_same_results(const fs::path& got_file, const fs::path& want_file) {
  const TmdResults got = read_tmd_results(got_file);
  const TmdResults want = read_tmd_results(want_file);
  ASSERT_EQ(want.times.size(), 11u);
  EXPECT_EQ(got.times, want.times);
  EXPECT_EQ(got.nodes, want.nodes);
  EXPECT_EQ(got.temperatures, want.temperatures);
}

// The seven cases run in a 64 MB tmpfs whose space runs out while the third
// case writes its results file: the run stops itself at a write to that
// file (the hold: the run and the test take turns), the test fills the
// tmpfs until `left` bytes are free and lets the run go on. Whichever
// output then fails first - the progress monitor's row, a CSV row, a GFF
// file, the results file or the copy that compresses it - the run ends with
// exit status 1 and a failure that names the file and "no space left on
// device", in the printed output and on standard error (both kept outside
// the tmpfs); its monitor file ends as for any failure: with whole lines,
// the last "EXIT", or, when it was the monitor's own line that could not be
// written, its last whole row; and every file finished before the disk
// filled - the results files, GFF files and CSV rows of the base run and of
// cases 1 and 2 - is as the same run that no disk stopped wrote it. Each
// write of the 110 to the third case's results file is tried in turn, in
// steps of 15 (the run once crashed at most of them: SIGSEGV in the HDF5
// library as it closed, or in the compression's copy of the file, exit
// 139, no line on standard error, no failure printed, the monitor file cut
// within a line). Skipped where no tmpfs can be mounted.
class FullDisk : public ::testing::TestWithParam<std::uint64_t> {
 protected:
  static void SetUpTestSuite() {
    complete_ = cool1_folder("full_disk_complete");
    std::ofstream(complete_ / "COOL1.PAR") << seven_cases();
    ASSERT_EQ(exit_status_of(start_run(complete_, Start{})), 0) << read_text(complete_ / "ERRORS.TXT");
  }
  static void TearDownTestSuite() { fs::remove_all(complete_); }
  static fs::path complete_;
};
fs::path FullDisk::complete_;

TEST_P(FullDisk, ADiskThatFillsWhileAResultsFileIsOpenEndsTheRunWithTheFailureNamed) {
  const std::uint64_t left = GetParam();
  const std::vector<std::string> complete_csv = lines_of(complete_ / "COOL1_PAR.csv");
  ASSERT_EQ(complete_csv.size(), 3u + 8u * 11u);
  for (int write = 1; write <= 110; write += 15) {
    SCOPED_TRACE("the disk filled at write " + std::to_string(write) + " to the third case's results file");
    TmpfsFolder tmpfs("full_disk", "size=64m,mode=0755");
    if (!tmpfs.why_not().empty()) GTEST_SKIP() << tmpfs.why_not();
    const fs::path dir = tmpfs.path();
    for (const char* file : {"COOL1.MDB", "COOL1.acd"}) fs::copy_file(complete_ / file, dir / file);
    std::ofstream(dir / "COOL1.PAR") << seven_cases();
    const fs::path outside = cool1_folder("full_disk_outputs");
    for (const char* file : {"PRINT.TXT", "ERRORS.TXT"}) fs::create_symlink(outside / file, dir / file);
    Start held;
    held.hold = {{"TNA_HOLD_FILE", "COOL1_PAR0003_CASE-3.TMD"},
                 {"TNA_HOLD_WRITE", std::to_string(write)},
                 {"TNA_HOLD_STOP", "1"}};
    const pid_t pid = start_run(dir, held);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(wstatus)) << "the run did not reach the write: " << wstatus << "\n"
                                     << read_text(outside / "ERRORS.TXT");
    const bool filled = fill_leaving(dir, left);
    ::kill(pid, SIGCONT);
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    ASSERT_TRUE(filled) << "the tmpfs could not be filled";
    const std::string printed = read_text(outside / "PRINT.TXT");
    const std::string errors = read_text(outside / "ERRORS.TXT");
    ASSERT_TRUE(WIFEXITED(wstatus)) << "the run did not end by itself: " << wstatus << "\n" << errors;
    EXPECT_EQ(WEXITSTATUS(wstatus), 1) << errors;
    // The line on standard error: the failure, its file and the reason.
    EXPECT_EQ(errors.rfind("COOL1: exit status 1: ", 0), 0u) << errors;
    const std::size_t reason = errors.find(": no space left on device (printed output: ");
    EXPECT_NE(reason, std::string::npos) << errors;
    const bool monitor_failed = errors.find("COOL1.MON: no space left on device") != std::string::npos;
    EXPECT_TRUE(monitor_failed || errors.find("COOL1_PAR00") < reason) << "no file named: " << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;  // nothing else, from no library
    EXPECT_NE(framed_texts(printed).find("nospaceleftondevice"), std::string::npos) << printed;
    bool exit_line = false;
    EXPECT_TRUE(whole_lines(read_text(dir / "COOL1.MON"), exit_line)) << read_text(dir / "COOL1.MON");
    EXPECT_EQ(exit_line, !monitor_failed) << errors;
    // The runs finished before the disk filled.
    for (const char* run : kFinished) {
      SCOPED_TRACE(run);
      const std::string tmd = std::string(run) + ".TMD";
      expect_same_results(dir / tmd, complete_ / tmd);
      const std::string gff = std::string(run) + ".GFF";
      EXPECT_TRUE(clock_masked(read_text(dir / gff)) == clock_masked(read_text(complete_ / gff))) << gff << " differs";
    }
    const std::vector<std::string> csv = lines_of(dir / "COOL1_PAR.csv");
    ASSERT_GE(csv.size(), 3u + 3u * 11u);
    for (std::size_t k = 2; k < 3u + 3u * 11u; ++k) EXPECT_EQ(csv[k], complete_csv[k]) << "CSV line " << k;
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_NE(entry.path().extension(), ".compressing") << entry.path() << " left";
    fs::remove_all(outside);
  }
}

// Bytes left free: none, one page, four, eight.
INSTANTIATE_TEST_SUITE_P(BytesLeft, FullDisk, ::testing::Values<std::uint64_t>(0, 4096, 16384, 32768),
                         [](const ::testing::TestParamInfo<std::uint64_t>& p) { return std::to_string(p.param); });

// Printed output sent to a file on a full disk (./COOL1 > PRINT.TXT, the
// file on a tmpfs with no room left): the run ends with exit status 1, and
// the line on standard error names that file twice, where the printed output
// went and what was not written in full, with the reason (docs/running.md,
// "The line on standard error"; "standard output" is for a terminal, a pipe
// or a device: RunFolder's printed output to /dev/full). Skipped where no
// tmpfs can be mounted.
TEST(FullDiskUnderThePrintedOutput, TheLineOnStandardErrorNamesTheFileNotWrittenInFull) {
  TmpfsFolder tmpfs("printed_output", "size=1m,mode=0755");
  if (!tmpfs.why_not().empty()) GTEST_SKIP() << tmpfs.why_not();
  const fs::path printed = tmpfs.path() / "PRINT.TXT";
  std::ofstream(printed).flush();
  ASSERT_TRUE(fill_leaving(tmpfs.path(), 0)) << "the tmpfs could not be filled";
  const fs::path dir = cool1_folder("printed_output");
  std::ofstream(dir / "COOL1.PAR") << "$PARAMETERS\n!INITIAL\n";  // the case's banner is printed
  fs::create_symlink(printed, dir / "PRINT.TXT");                 // the run's standard output goes there
  EXPECT_EQ(exit_status_of(start_run(dir, Start{})), 1);
  EXPECT_EQ(read_text(dir / "ERRORS.TXT"), "COOL1: exit status 1 (printed output: " + printed.string() + "; " +
                                               printed.string() + " not written in full: no space left on device)\n");
  fs::remove_all(dir);
}

// COOL1 with one case and a results file per run: the case's is the last
// file the run closes, at its close-down, after the progress monitor's last
// line "EXIT".
std::string one_case() { return numbered_cases("$PARAMETERS, TMD_ENTITIES='NODES'", 1); }
const std::string kLastResults = "COOL1_PAR0001_CASE-1.TMD";
const std::string kLastCopy = kLastResults + ".compressing";

// The number of writes a run of one_case() in `dir` makes to `file` (the
// hold's count, signal_hold_shim.c); 0 when the run fails.
int writes_to(const fs::path& dir, const std::string& file) {
  const fs::path count = dir / "WRITES.TXT";
  Start counted;
  counted.hold = {{"TNA_HOLD_FILE", file}, {"TNA_COUNT_WRITES", count.string()}};
  if (exit_status_of(start_run(dir, counted)) != 0) return 0;
  const std::string text = read_text(count);
  fs::remove(count);
  return text.empty() ? 0 : std::stoi(text);
}

// The disk fills at the close-down, after the monitor's "EXIT": the run ends
// as on a disk with room - exit status 0, nothing on standard error, from no
// library either - but for its last results file, for whose compression's
// copy there is no room: that file is left uncompressed, whole and as
// written, and the printed output warns "Results file
// COOL1_PAR0001_CASE-1.TMD left uncompressed: no space left on device", as
// docs/results-file.md says; the base run's results file is compressed, and
// both read as those of the run that no disk stopped; no copy is left, and
// the monitor ends with "EXIT". The disk fills at the last results file's
// last write (its close, the first write after "EXIT"), at the copy's first
// write (within its create) and halfway through the copy's writes, with 0
// and 1 kB left, on a disk of 1 kB blocks. (The run once ended so with exit
// status 0, but with "HDF5: infinite loop closing library" and a line of
// the library's codes on standard error: the library still held the copy
// whose create had failed, where no identifier led to it, and was ended all
// the same.) Skipped where no such disk can be mounted.
TEST(FullDiskAtTheCloseDown, LeavesTheLastResultsFileUncompressedAndSaysNothingOnStandardError) {
  const fs::path complete = cool1_folder("close_down_complete");
  std::ofstream(complete / "COOL1.PAR") << one_case();
  const int last_writes = writes_to(complete, kLastResults);
  const int copy_writes = writes_to(complete, kLastCopy);
  ASSERT_GT(last_writes, 0) << read_text(complete / "ERRORS.TXT");
  ASSERT_GT(copy_writes, 1) << read_text(complete / "ERRORS.TXT");
  struct Moment {
    std::string what;
    std::string file;  // held at its write number `write`
    int write;
  };
  const Moment moments[] = {{"the last results file's last write, after EXIT", kLastResults, last_writes},
                            {"the copy's first write, within its create", kLastCopy, 1},
                            {"the copy's writes half made", kLastCopy, copy_writes / 2}};
  for (const Moment& moment : moments) {
    for (const std::uint64_t left : {std::uint64_t{0}, KilobyteDisk::kBlock}) {
      SCOPED_TRACE("the disk filled at " + moment.what + ", " + std::to_string(left) + " bytes left");
      const KilobyteDisk disk("close_down", 4);
      if (!disk.why_not().empty()) GTEST_SKIP() << disk.why_not();
      const fs::path dir = disk.path();
      for (const char* file : {"COOL1.MDB", "COOL1.acd", "COOL1.PAR"}) fs::copy_file(complete / file, dir / file);
      const fs::path outside = cool1_folder("close_down_outputs");
      for (const char* file : {"PRINT.TXT", "ERRORS.TXT"}) fs::create_symlink(outside / file, dir / file);
      Start held;
      held.hold = {
          {"TNA_HOLD_FILE", moment.file}, {"TNA_HOLD_WRITE", std::to_string(moment.write)}, {"TNA_HOLD_STOP", "1"}};
      const pid_t pid = start_run(dir, held);
      int wstatus = 0;
      ASSERT_EQ(::waitpid(pid, &wstatus, WUNTRACED), pid);
      ASSERT_TRUE(WIFSTOPPED(wstatus)) << "the run did not reach the write: " << wstatus << "\n"
                                       << read_text(outside / "ERRORS.TXT");
      const std::string monitor_at_the_fill = read_text(dir / "COOL1.MON");
      const bool filled = disk.fill_leaving(left);
      ::kill(pid, SIGCONT);
      ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
      ASSERT_TRUE(filled) << "the disk could not be filled";
      EXPECT_TRUE(monitor_at_the_fill.ends_with(",  EXIT\n")) << "not yet at the close-down";
      const std::string printed = read_text(outside / "PRINT.TXT");
      ASSERT_TRUE(WIFEXITED(wstatus)) << "the run did not end by itself: " << wstatus;
      EXPECT_EQ(WEXITSTATUS(wstatus), 0) << printed;
      EXPECT_EQ(read_text(outside / "ERRORS.TXT"), "");
      EXPECT_NE(framed_texts(printed).find(
                    without_blanks("Results file " + kLastResults + " left uncompressed: no space left on device")),
                std::string::npos)
          << printed;
      bool exit_line = false;
      EXPECT_TRUE(whole_lines(read_text(dir / "COOL1.MON"), exit_line));
      EXPECT_TRUE(exit_line);
      for (const std::string& tmd : {std::string("COOL1_PAR0000_ORIGINAL.TMD"), kLastResults}) {
        SCOPED_TRACE(tmd);
        expect_same_results(dir / tmd, complete / tmd);
        EXPECT_EQ(tmd_first_chunk_mask(dir / tmd), tmd == kLastResults ? 1 : 0);
      }
      EXPECT_FALSE(fs::exists(dir / kLastCopy));
      fs::remove_all(outside);
    }
  }
  fs::remove_all(complete);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
