// A run killed while it writes a time slice, its flushes included, leaves a
// file that reads as docs/results-file.md ("A run that is killed") says:
// every dataset reads whole, "times" holds every slice written before the
// slice the kill fell on (and that slice too when its time was written),
// every other data dataset as many slices as "times" or one more, and every
// slice read holds the values the run wrote (those of a file the same run
// completed, and the temperatures the child sets for that slice).
//
// The child keeps, at every write the HDF5 library makes for the slice,
// what a kill there leaves (tmd_child's "fan": the folder's files as they
// are before that write, in the torn cases with the write made up to a page
// boundary, as a kill that falls inside the system call leaves it), by a
// handshake, never by timing.
// The slices are chosen where the writes differ: the file's first slice (its
// creation), a slice in a chunk's band, the first slice of a new band, a
// band of three chunks of rows, the slices at which the chunk index splits
// its root (641) and then a leaf (1211), the file's close (which compresses
// it), and the end of a band at which the file is compressed on the way and
// the slice after it. Each is a test of its own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>

#include "tests/output/tmd_fixture.hpp"
#include "tests/support/tmd_whole_read.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

int number_in(const fs::path& p) {
  std::ifstream in(p);
  int n = -1;
  return (in >> n) ? n : -1;
}

// Runs the child in `dir` until it has created "ready" (false when it ended
// or hangs instead: the bound only catches a hang), then kills it.
bool run_child(const fs::path& dir, const std::vector<std::string>& args) {
  fs::create_directories(dir);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(TNA_TMD_CHILD)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(TNA_TMD_CHILD, argv.data());
    ::_exit(127);
  }
  bool ready = false, ended = false;
  int wstatus = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!(ready = fs::exists(dir / "ready")) && !(ended = ::waitpid(pid, &wstatus, WNOHANG) == pid) &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &wstatus, 0);
  }
  return ready;
}

bool is_data(const std::string& path) { return path.rfind("/AnalysisSet1/DataGroup1/", 0) == 0; }

// What is wrong with the killed file against the completed one (empty:
// nothing). `before`: the slices written before the kill fell on the
// writing of the next one (or on the close, `closing`). Counts in
// `one_more_shown` whether the killed file shows, in a dataset, the slice
// the kill fell on.
std::string judge(const WholeFile& killed, const WholeFile& complete, hsize_t before, bool closing,
                  int& one_more_shown) {
  if (!killed.opened) {
    // Only a kill before the file's structure was on disk leaves a file
    // that does not open, which holds no slice then.
    return before == 0 ? std::string() : "does not open: " + killed.failure;
  }
  if (const std::string unread = killed.unread(); !unread.empty()) return "not read whole: " + unread;
  const WholeDataset* times = killed.find("/AnalysisSet1/DataGroup1/times");
  const hsize_t most = closing ? before : before + 1;
  if (times == nullptr) return before == 0 ? std::string() : "no times";
  if (times->slices() < before || times->slices() > most)
    return "times holds " + std::to_string(times->slices()) + " slices";
  bool shown = false;
  std::string wrong;
  for (const WholeDataset& c : complete.datasets) {
    const WholeDataset* k = killed.find(c.path);
    if (k == nullptr) {
      wrong += "no " + c.path + "; ";
      continue;
    }
    if (!is_data(c.path)) {
      if (k->bytes != c.bytes) wrong += c.path + " differs; ";
      continue;
    }
    if (k->slices() < times->slices() || k->slices() > most) {
      wrong += c.path + " holds " + std::to_string(k->slices()) + " slices; ";
      continue;
    }
    shown = shown || k->slices() > before;
    const std::size_t n = static_cast<std::size_t>(k->slices()) * c.slice_bytes();
    if (k->bytes.size() != n)
      wrong += c.path + " shape; ";
    else if (std::memcmp(k->bytes.data(), c.bytes.data(), n) != 0)
      wrong += c.path + " values differ; ";
  }
  // The temperatures the child set, independent of the file it completed.
  if (const WholeDataset* real = killed.find("/AnalysisSet1/DataGroup1/thermalNodesRealData")) {
    const std::size_t nodes = real->dims[1], columns = real->dims[2];
    std::vector<double> v(real->bytes.size() / sizeof(double));
    if (!v.empty()) std::memcpy(v.data(), real->bytes.data(), v.size() * sizeof(double));
    for (std::size_t t = 0; t < real->slices(); ++t)
      for (std::size_t i = 0; i < nodes; ++i)
        if (v[(t * nodes + i) * columns] != 1000.0 * static_cast<double>(t) + static_cast<double>(i + 1))
          return wrong + "temperature of slice " + std::to_string(t) + ", node row " + std::to_string(i);
  }
  if (shown) ++one_more_shown;
  return wrong;
}

struct KillCase {
  int slices;    // the kill falls on this slice (counted from 1), or after it on the close
  bool wide;     // three chunks of rows
  bool torn;     // the held write made in part
  bool closing;  // the kill falls on the close, which compresses the file
  bool compact;  // the file is compressed on the way at the end of a band
};

class TmdKilledInsideASlice : public TmdFixture, public ::testing::WithParamInterface<KillCase> {};

std::string case_name(const KillCase& c) {
  return "Slice" + std::to_string(c.slices) + (c.wide ? "Wide" : "") + (c.torn ? "Torn" : "") +
         (c.closing ? "Close" : "") + (c.compact ? "Compact" : "");
}
void PrintTo(const KillCase& c, std::ostream* os) { *os << case_name(c); }

TEST_P(TmdKilledInsideASlice, LeavesEveryDatasetWholeWithEverySliceWrittenBeforeTheKill) {
  const KillCase& c = GetParam();
  const fs::path d = dir() / ("fan" + std::to_string(c.slices) + (c.wide ? "w" : "") + (c.torn ? "t" : "") +
                              (c.closing ? "c" : "") + (c.compact ? "z" : ""));
  std::vector<std::string> args = {std::to_string(c.slices), "fan"};
  if (c.torn) args.push_back("torn");
  if (c.closing) args.push_back("close");
  if (c.wide) args.push_back("wide");
  if (c.compact) args.push_back("compact");
  ASSERT_TRUE(run_child(d, args)) << "the child did not finish its fan";
  const int fanned = number_in(d / "fanned");
  ASSERT_GT(fanned, 0);
  const WholeFile complete = read_every_dataset((d / "MAIN.TMD").string());
  ASSERT_TRUE(complete.opened && complete.unread().empty()) << complete.failure << complete.unread();
  int shown = 0;
  for (int n = 1; n <= fanned; ++n) {
    const fs::path k = d / ("kill" + std::to_string(n));
    const hsize_t before = static_cast<hsize_t>(c.closing ? c.slices : c.slices - 1);
    const std::string wrong = judge(read_every_dataset((k / "MAIN.TMD").string()), complete, before, c.closing, shown);
    EXPECT_EQ(wrong, "") << "killed at write " << n << " (offset, length: " << std::ifstream(k / "held").rdbuf() << ")";
  }
  fs::remove_all(d);
  std::printf("%d kills inside the slice or the close; %d of them left a dataset with the slice the kill fell on\n",
              fanned, shown);
}

// slices, wide, torn, closing, compact
INSTANTIATE_TEST_SUITE_P(
    Kills, TmdKilledInsideASlice,
    ::testing::Values(KillCase{1, false, false, false, false}, KillCase{2, false, false, false, false},
                      KillCase{2, false, true, false, false}, KillCase{10, false, false, false, false},
                      KillCase{11, false, false, false, false}, KillCase{11, false, true, false, false},
                      KillCase{15, false, false, false, false}, KillCase{15, false, true, false, false},
                      KillCase{2, true, false, false, false}, KillCase{11, true, true, false, false},
                      KillCase{641, false, false, false, false}, KillCase{641, false, true, false, false},
                      KillCase{1211, false, false, false, false}, KillCase{1211, false, true, false, false},
                      KillCase{15, false, false, true, false}, KillCase{15, false, true, true, false},
                      KillCase{11, true, false, true, false}, KillCase{10, false, false, false, true},
                      KillCase{10, false, true, false, true}, KillCase{11, false, false, false, true},
                      KillCase{11, true, true, false, true}, KillCase{15, false, false, true, true}),
    [](const ::testing::TestParamInfo<KillCase>& i) { return case_name(i.param); });

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
