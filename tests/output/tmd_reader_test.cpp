// A reader of a results file while the run writes it, as docs/running.md
// tells one to read: open the file afresh for each look, read it whole, and
// try again a moment later when a look fails (a dataset that cannot be read,
// datasets of different lengths). Every slice is flushed when it is written
// whole, so a look sees at least the slices written before it began; once the
// writer has ended, the file reads whole at the first try.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/output/tmd_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using TmdLooks = TmdFixture;

// One look with h5dump, which reads every dataset whole: the number of
// slices of the time-extendible datasets when they all have the same, else -1
// (h5dump failed, or the datasets' lengths differ).
int slices_seen(const std::string& file) {
  int status = 0;
  const std::string dump = command_output("h5dump '" + file + "'", status);
  if (status != 0) return -1;
  static const std::regex extendible(R"(DATASPACE  SIMPLE \{ \( (\d+)[^)]*\) / \( H5S_UNLIMITED)");
  int slices = -1;
  int datasets = 0;
  for (auto it = std::sregex_iterator(dump.begin(), dump.end(), extendible); it != std::sregex_iterator(); ++it) {
    const int n = std::stoi((*it)[1].str());
    if (datasets++ > 0 && n != slices) return -1;
    slices = n;
  }
  return datasets > 1 ? slices : -1;
}

// A look as the docs tell one to take it: up to 10 tries, 20 ms apart.
int look(const std::string& file) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (const int n = slices_seen(file); n >= 0) return n;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

int slices_written() {
  std::ifstream in("progress");
  int n = 0;
  return (in >> n) ? n : 0;
}

TEST_F(TmdLooks, AReaderSeesEverySliceWrittenBeforeItsLookAndTheWholeFileOnceTheWriterEnds) {
  constexpr int kSlices = 12;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(TNA_TMD_CHILD, TNA_TMD_CHILD, std::to_string(kSlices).c_str(), "150", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int wstatus = 0;
  int looks = 0;
  int last = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      FAIL() << "the writer did not end";
    }
    const int written = slices_written();
    if (written == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    const int seen = look("MAIN.TMD");
    if (seen < written) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      FAIL() << "look " << looks << ": " << seen << " slices (-1: no whole file within 10 tries), " << written
             << " written before it";
    }
    EXPECT_GE(seen, last);
    last = seen;
    ++looks;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << wstatus;
  EXPECT_GE(looks, 3) << "the looks did not fall within the writing";
  EXPECT_EQ(slices_seen("MAIN.TMD"), kSlices);
  TmdReader f("MAIN.TMD");
  ASSERT_TRUE(f.ok());
  const std::vector<double> times = f.reals("/AnalysisSet1/DataGroup1/times");
  ASSERT_EQ(times.size(), static_cast<std::size_t>(kSlices));
  for (int k = 0; k < kSlices; ++k) EXPECT_EQ(times[static_cast<std::size_t>(k)], 10.0 * k);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
