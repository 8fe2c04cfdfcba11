// A run stopped while it writes a results file, as docs/running.md ("A run
// that is stopped") and docs/results-file.md ("A run that is killed") say:
// BOXRAD (the walkthrough's model: a base run and two parameter cases, each
// with a results file of its own) is held inside the n-th write to its base
// run's or its first case's results file, then sent SIGTERM or SIGINT, or
// during the case SIGHUP (its terminal closed) - it stops at its next safe
// point, closes every output and says so - or SIGKILL (its files read as the
// docs say). The signals come at the file's first write (its structure,
// before any slice), one in the middle of its slices and its last; the kill
// at every write of a stretch of more than a slice's writes, its flushes
// included. The run and the test take turns by a handshake
// (tests/e2e/signal_hold_shim.c).
// Every results file is read whole by an independent reader and compared with
// the same file of a run that was not stopped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/cool1_runs.hpp"
#include "tests/support/test_folder.hpp"
#include "tests/support/text_files.hpp"
#include "tests/support/tmd_whole_read.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

const fs::path kBoxrad = fs::path(TNA_KIT_MODELS_DIR) / "kit_boxrad";
const fs::path kProgram = kBoxrad / "kit_boxrad";
const char* const kCases =
    "$PARAMETERS, TMD_ENTITIES='NODES, CONDUCTORS'\n"
    "!INITIAL='WARM'\nCHANGE T1=30\n"
    "!INITIAL='COLD'\nCHANGE T1=-30\n";

struct Moment {
  const char* file;  // the results file held in
  int which;         // 0: its first write, 1: one in the middle, 2: its last
};

const Moment kMoments[] = {{"BOXRAD.TMD", 0},
                           {"BOXRAD.TMD", 1},
                           {"BOXRAD.TMD", 2},
                           {"BOXRAD_PAR0001_WARM.TMD", 0},
                           {"BOXRAD_PAR0001_WARM.TMD", 1},
                           {"BOXRAD_PAR0001_WARM.TMD", 2}};

struct AskedStop {
  int signal;
  const char* name;
};

class StoppedRun : public TestFolder {
 protected:
  StoppedRun() : TestFolder("tna_stopped_") {}

  // A fresh folder with BOXRAD's files and its parameter cases.
  fs::path folder(const std::string& tag) const {
    const fs::path dir = dir_ / tag;
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* file : {"BOXRAD.MDB", "BOXRAD.acd"}) fs::copy_file(kBoxrad / file, dir / file);
    std::ofstream(dir / "BOXRAD.PAR") << kCases;
    return dir;
  }

  // A run held at each moment and sent each signal stops as the docs say (below).
  void expect_stopped_at(const std::vector<Moment>& moments, const std::vector<AskedStop>& signals);
};

// Starts BOXRAD (or `program`) in `dir` (printed output in PRINT.TXT,
// standard error in ERRORS.TXT) with the hold loaded and `environment` set.
pid_t start(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& environment,
            const fs::path& program = kProgram) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (::chdir(dir.c_str()) != 0 || !std::freopen("PRINT.TXT", "w", stdout) || !std::freopen("ERRORS.TXT", "w", stderr))
    ::_exit(120);
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string options = std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0";
  if (!environment.empty() &&
      (::setenv("LD_PRELOAD", TNA_SIGNAL_HOLD_SHIM, 1) != 0 || ::setenv("ASAN_OPTIONS", options.c_str(), 1) != 0))
    ::_exit(120);
  for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
  ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
  ::_exit(120);
}

// Waits for the run's end: its wait status (the bound only catches a hang).
int wait_for(pid_t pid) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > give_up) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return wstatus;
}

// Waits until the run holds ("HELD") or has ended: true when it holds.
bool held(pid_t pid, const fs::path& dir, int& wstatus) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!fs::exists(dir / "HELD")) {
    if (::waitpid(pid, &wstatus, WNOHANG) == pid || std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The number of writes a whole run makes to `file`.
long writes_to(const fs::path& dir, const std::string& file) {
  const pid_t pid = start(dir, {{"TNA_HOLD_FILE", file}, {"TNA_COUNT_WRITES", (dir / "COUNT").string()}});
  const int wstatus = wait_for(pid);
  if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) return -1;
  std::ifstream in(dir / "COUNT");
  long n = -1;
  in >> n;
  return n;
}

// The results files of a folder, by name.
std::vector<std::string> results_files(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.find(".TMD") != std::string::npos) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// What is wrong with the results file `name` of `dir` against the same file
// of the run that was not stopped: it must read whole, its time-extendible
// datasets hold `times`'s slices or, after a kill (`killed`), at most one
// more, and every slice holds the values of the complete file. Sets `slices`
// to the number of times.
std::string compare_with_complete(const fs::path& dir, const fs::path& complete_dir, const std::string& name,
                                  bool killed, hsize_t& slices) {
  const WholeFile f = read_every_dataset((dir / name).string());
  if (!f.opened) return name + " does not open: " + f.failure;
  if (const std::string unread = f.unread(); !unread.empty()) return name + " not read whole: " + unread;
  const WholeFile complete = read_every_dataset((complete_dir / name).string());
  if (!complete.opened) return name + " is not a file of the complete run";
  const WholeDataset* times = f.find("/AnalysisSet1/DataGroup1/times");
  if (times == nullptr) return name + " has no times";
  slices = times->slices();
  std::string wrong;
  for (const WholeDataset& c : complete.datasets) {
    const WholeDataset* d = f.find(c.path);
    if (d == nullptr) {
      wrong += name + " lacks " + c.path + "; ";
      continue;
    }
    const bool extendible = c.path.rfind("/AnalysisSet1/DataGroup1/", 0) == 0;
    const hsize_t n = extendible ? d->slices() : c.slices();
    if (extendible && (n < slices || n > slices + (killed ? 1 : 0) || n > c.slices()))
      wrong += name + " " + c.path + " holds " + std::to_string(n) + " slices; ";
    else if (d->bytes.size() != n * c.slice_bytes() ||
             std::memcmp(d->bytes.data(), c.bytes.data(), d->bytes.size()) != 0)
      wrong += name + " " + c.path + " differs from the complete run's; ";
  }
  return wrong;
}

// At each moment, a run held there and sent each signal stops with exit
// status 1, says so on standard error and in its listing, ends its monitor
// with EXIT, and leaves every results file whole, each slice as the run that
// was not stopped wrote it.
void StoppedRun::expect_stopped_at(const std::vector<Moment>& moments, const std::vector<AskedStop>& signals) {
  const fs::path complete = folder("complete");
  ASSERT_EQ(wait_for(start(complete, {})), 0) << read_text(complete / "ERRORS.TXT");
  for (const Moment& m : moments) {
    const long total = writes_to(folder(std::string("count_") + m.file), m.file);
    ASSERT_GT(total, 2) << m.file;
    const long n = m.which == 0 ? 1 : m.which == 1 ? total / 2 : total;
    for (const AskedStop& asked : signals) {
      const int signal = asked.signal;
      const std::string name = asked.name;
      SCOPED_TRACE(std::string(m.file) + ", write " + std::to_string(n) + " of " + std::to_string(total) + ", " + name);
      const fs::path dir = folder(std::string(m.file) + "_" + std::to_string(n) + "_" + name);
      const pid_t pid = start(dir, {{"TNA_HOLD_FILE", m.file}, {"TNA_HOLD_WRITE", std::to_string(n)}});
      int wstatus = 0;
      ASSERT_TRUE(held(pid, dir, wstatus)) << "the run did not reach the write: " << wstatus << "\n"
                                           << read_text(dir / "ERRORS.TXT");
      ::kill(pid, signal);
      wstatus = wait_for(pid);
      ASSERT_TRUE(WIFEXITED(wstatus)) << "ended by a signal: " << wstatus;
      EXPECT_EQ(WEXITSTATUS(wstatus), 1);
      const std::string errors = read_text(dir / "ERRORS.TXT");
      EXPECT_TRUE(std::regex_match(errors, std::regex("BOXRAD: exit status 1: stopped by signal " + name +
                                                      " at time [0-9.E+-]+; outputs closed \\(printed output: "
                                                      "PRINT.TXT\\)\n")))
          << errors;
      EXPECT_NE(read_text(dir / "PRINT.TXT").find("Run stopped by signal " + name), std::string::npos);
      const std::vector<std::string> monitor = lines_of(dir / "BOXRAD.MON");
      ASSERT_FALSE(monitor.empty());
      EXPECT_NE(monitor.back().find("EXIT"), std::string::npos) << monitor.back();
      const std::vector<std::string> files = results_files(dir);
      EXPECT_NE(std::find(files.begin(), files.end(), m.file), files.end());
      for (const std::string& file : files) {
        EXPECT_EQ(file.find(".compressing"), std::string::npos) << file;
        hsize_t slices = 0;
        EXPECT_EQ(compare_with_complete(dir, complete, file, false, slices), "");
        // The file held in holds the slice whose write the signal fell on.
        if (file == m.file) {
          EXPECT_GE(slices, 1u) << file;
        }
      }
    }
  }
}

TEST_F(StoppedRun, ASignalInsideAResultsFileWriteStopsTheRunWithEveryOutputClosedAndWhole) {
  expect_stopped_at({std::begin(kMoments), std::end(kMoments)}, {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}});
}

// The terminal the run was started from closed during the cases: SIGHUP at
// the case's moments stops the run as SIGTERM does.
TEST_F(StoppedRun, AHangUpDuringTheCasesStopsTheRunAsSigtermDoes) {
  expect_stopped_at({kMoments[3], kMoments[4], kMoments[5]}, {{SIGHUP, "SIGHUP"}});
}

// Killed at every write of a stretch of the case's results file that holds
// more than a slice's writes, its flushes included.
TEST_F(StoppedRun, AKillInsideAResultsFileWriteLeavesEveryFileAsTheDocsSay) {
  const fs::path complete = folder("complete");
  ASSERT_EQ(wait_for(start(complete, {})), 0) << read_text(complete / "ERRORS.TXT");
  const std::string held_file = "BOXRAD_PAR0001_WARM.TMD";
  const long total = writes_to(folder("count"), held_file);
  ASSERT_GT(total, 40);
  const long slice = total / 13;  // the file's writes over its thirteen slices
  std::set<hsize_t> slices_seen;
  for (long n = total / 2 - slice; n <= total / 2 + slice; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(total));
    const fs::path dir = folder("SIGKILL_" + std::to_string(n));
    const pid_t pid = start(dir, {{"TNA_HOLD_FILE", held_file}, {"TNA_HOLD_WRITE", std::to_string(n)}});
    int wstatus = 0;
    ASSERT_TRUE(held(pid, dir, wstatus)) << "the run did not reach the write: " << wstatus;
    ::kill(pid, SIGKILL);
    wstatus = wait_for(pid);
    ASSERT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL) << wstatus;
    for (const std::string& file : results_files(dir)) {
      hsize_t slices = 0;
      EXPECT_EQ(compare_with_complete(dir, complete, file, true, slices), "");
      if (file == held_file) slices_seen.insert(slices);
    }
    fs::remove_all(dir);
  }
  // The stretch covers the writes of a whole slice: the kills left files of
  // more than one length, none without a slice.
  EXPECT_GE(slices_seen.size(), 2u);
  EXPECT_GE(*slices_seen.begin(), 1u);
}

// The same files as a user's h5py script reads them, after a stop by each
// signal in the middle of the case's results file, and after a kill at every
// write of a stretch of it (Python checks run in the release test run only).
TEST_F(StoppedRun, EveryResultsFileOfAStoppedOrKilledRunReadsWholeWithH5py) {
  if (std::system("/usr/bin/python3 -c 'import h5py' > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3-h5py is not installed (scripts/setup.sh installs it)";
  }
  const std::string held_file = "BOXRAD_PAR0001_WARM.TMD";
  const long total = writes_to(folder("count"), held_file);
  ASSERT_GT(total, 40);
  struct Stop {
    int signal;
    long write;
  };
  std::vector<Stop> stops = {{SIGTERM, total / 2}, {SIGINT, total / 2}};
  for (long n = total / 2 - total / 13; n <= total / 2 + total / 13; ++n) stops.push_back({SIGKILL, n});
  for (const Stop& stop : stops) {
    SCOPED_TRACE("signal " + std::to_string(stop.signal) + ", write " + std::to_string(stop.write));
    const fs::path dir = folder("h5py_" + std::to_string(stop.signal) + "_" + std::to_string(stop.write));
    const pid_t pid = start(dir, {{"TNA_HOLD_FILE", held_file}, {"TNA_HOLD_WRITE", std::to_string(stop.write)}});
    int wstatus = 0;
    ASSERT_TRUE(held(pid, dir, wstatus));
    ::kill(pid, stop.signal);
    wstatus = wait_for(pid);
    if (stop.signal == SIGKILL) {
      EXPECT_TRUE(WIFSIGNALED(wstatus)) << wstatus;
    } else {
      EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 1) << wstatus;
    }
    std::string names;
    for (const std::string& file : results_files(dir)) names += " '" + file + "'";
    const std::string command = "cd '" + dir.string() + "' && /usr/bin/python3 '" + TNA_SOURCE_DIR +
                                "/tests/e2e/read_every_dataset.py'" + names + " > H5PY.TXT 2>&1";
    const int raw = std::system(command.c_str());
    const std::string out = read_text(dir / "H5PY.TXT");
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << out;
    // Each line: the file, then the slices of each time-extendible dataset;
    // the case's file holds as many in every one of them as in "times", or
    // one more after a kill.
    std::istringstream lines(out);
    std::string line;
    int seen = 0;
    while (std::getline(lines, line)) {
      if (line.rfind(held_file + " ", 0) != 0) continue;
      ++seen;
      static const std::regex times_field(" times=([0-9]+)");
      static const std::regex any_field("=([0-9]+)");
      std::smatch times;
      ASSERT_TRUE(std::regex_search(line, times, times_field)) << line;
      const int t = std::stoi(times[1].str());
      EXPECT_GE(t, 1) << line;
      for (auto it = std::sregex_iterator(line.begin(), line.end(), any_field); it != std::sregex_iterator(); ++it) {
        const int n = std::stoi((*it)[1].str());
        EXPECT_TRUE(n == t || (stop.signal == SIGKILL && n == t + 1)) << line;
      }
    }
    EXPECT_EQ(seen, 1) << out;
    fs::remove_all(dir);
  }
}

// The offset at which the `n`-th page (from 1) of a listing starts: its
// line "1" (carriage control: a new page); the listing's size when it has
// fewer pages.
std::size_t page_start(const std::string& listing, int n) {
  int seen = 0;
  for (std::size_t at = 0; at < listing.size(); at = listing.find('\n', at) + 1) {
    if (listing.compare(at, 2, "1\n") == 0 && ++seen == n) return at;
    if (listing.find('\n', at) == std::string::npos) break;
  }
  return listing.size();
}

// A run killed (SIGKILL) once its third case has begun, its printed output
// redirected to a file, as docs/running.md ("A run that is stopped") says:
// the listing holds what the same run not killed printed up to the end of
// its second case - the pages of the base run and of cases 1 and 2 whole -
// and beyond that at most more of what it printed. COOL1, whose three cases
// print less than the system's buffer of a file holds: a run that flushed
// its listing only when the buffer filled left nothing. The kill comes while
// the third case makes the first write to its results file (the run and the
// test take turns by the hold).
TEST_F(StoppedRun, AKilledRunsListingHoldsWhatWasPrintedUpToItsLastFinishedCase) {
  const std::string cases =
      "$PARAMETERS, CSV_ENTITIES=(T1), GFF_ENTITIES='NODES', TMD_ENTITIES='NODES'\n"
      "!INITIAL='CASE 1'\nCHANGE T1=10\n!INITIAL='CASE 2'\nCHANGE T1=20\n!INITIAL='CASE 3'\nCHANGE T1=30\n";
  const auto cool1 = [this, &cases](const std::string& tag) {
    const fs::path dir = dir_ / tag;
    fs::create_directories(dir);
    for (const char* file : {"COOL1.MDB", "COOL1.acd"}) fs::copy_file(kCool1 / file, dir / file);
    std::ofstream(dir / "COOL1.PAR") << cases;
    return dir;
  };
  const fs::path complete = cool1("complete");
  ASSERT_EQ(wait_for(start(complete, {}, kCool1Program)), 0) << read_text(complete / "ERRORS.TXT");
  const std::string printed = clock_masked(read_text(complete / "PRINT.TXT"));
  // Each case begins a page; the third case's page is the third.
  const std::size_t third_case = page_start(printed, 3);
  ASSERT_NE(printed.find("Parameter Case No.:     3", third_case), std::string::npos);
  ASSERT_EQ(printed.find("Parameter Case No.:     3"), printed.find("Parameter Case No.:     3", third_case));

  const fs::path dir = cool1("killed");
  const pid_t pid = start(dir, {{"TNA_HOLD_FILE", "COOL1_PAR0003_CASE-3.TMD"}, {"TNA_HOLD_WRITE", "1"}}, kCool1Program);
  int wstatus = 0;
  ASSERT_TRUE(held(pid, dir, wstatus)) << "the run did not reach the third case: " << wstatus;
  ::kill(pid, SIGKILL);
  wstatus = wait_for(pid);
  ASSERT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL) << wstatus;
  const std::string listing = clock_masked(read_text(dir / "PRINT.TXT"));
  EXPECT_GE(listing.size(), third_case) << "the listing lacks what cases 1 and 2 printed:\n" << listing;
  EXPECT_EQ(listing, printed.substr(0, listing.size())) << "the listing is no beginning of the complete one";
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
