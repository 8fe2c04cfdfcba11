// A reader of a results file while the run writes it, as docs/running.md
// tells one to read: open the file afresh for each look, read it whole, and
// try again a moment later when a look fails (a dataset that cannot be read,
// datasets of different lengths). Every slice is flushed when it is written
// whole, so a look sees at least the slices written before it began; once the
// writer has ended, the file reads whole at the first try.
//
// The writer and the reader take turns, so that the verdict does not depend
// on how fast either runs: the writer waits for each look to begin before it
// writes its next slice, which it then writes while the look goes on.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "tests/output/tmd_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using TmdLooks = TmdFixture;

// One try of a look with h5dump, which reads every dataset whole: the number
// of slices of the time-extendible datasets when they all have the same, else
// -1 (h5dump failed, or the datasets' lengths differ).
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

int number_in(const char* name) {
  std::ifstream in(name);
  int n = 0;
  return (in >> n) ? n : 0;
}

void replace_number(const char* name, int n) {
  const std::string fresh = std::string(name) + ".new";
  std::ofstream(fresh) << n << "\n";
  std::rename(fresh.c_str(), name);
}

// The writer, tmd_child taking turns with this reader.
class Writer {
 public:
  explicit Writer(int slices) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(TNA_TMD_CHILD, TNA_TMD_CHILD, std::to_string(slices).c_str(), "turns", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Writer() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &wstatus_, 0);
    }
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  bool started() const { return pid_ > 0; }
  bool ended() {
    if (!ended_ && ::waitpid(pid_, &wstatus_, WNOHANG) == pid_) ended_ = true;
    return ended_;
  }
  int wstatus() const { return wstatus_; }
  // Waits until `done` holds or the writer has ended, whichever comes first;
  // false when neither comes within two minutes, a bound that only catches a
  // hang.
  bool wait_for(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done() && !ended()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int wstatus_ = 0;
};

TEST_F(TmdLooks, AReaderSeesEverySliceWrittenBeforeItsLookAndTheWholeFileOnceTheWriterEnds) {
  constexpr int kSlices = 12;
  Writer writer(kSlices);
  ASSERT_TRUE(writer.started());
  int last = 0;
  int retried = 0;
  for (int written = 1; written <= kSlices; ++written) {
    ASSERT_TRUE(writer.wait_for([&] { return number_in("progress") >= written; })) << "the writer hangs";
    ASSERT_FALSE(writer.ended()) << "the writer ended after " << number_in("progress") << " slices, status "
                                 << writer.wstatus();
    ASSERT_EQ(number_in("progress"), written) << "the writer did not wait for the look";
    // The look begins: the writer goes on with its next slice (or its close).
    replace_number("looking", written);
    int seen = slices_seen("MAIN.TMD");
    if (seen < 0) {
      // The try fell on the writing: a moment later, once that slice is
      // written whole (or the file closed), the file reads whole.
      ++retried;
      ASSERT_TRUE(writer.wait_for([&] { return number_in("progress") > written; })) << "the writer hangs";
      seen = slices_seen("MAIN.TMD");
    }
    ASSERT_GE(seen, written) << "a look at " << written << " slices written (-1: the file did not read whole)";
    EXPECT_GE(seen, last);
    last = seen;
  }
  ASSERT_TRUE(writer.wait_for([] { return false; })) << "the writer did not end";
  ASSERT_TRUE(WIFEXITED(writer.wstatus()) && WEXITSTATUS(writer.wstatus()) == 0) << writer.wstatus();
  std::printf("%d of %d looks read the file again after a try that fell on the writing\n", retried, kSlices);
  EXPECT_EQ(slices_seen("MAIN.TMD"), kSlices);
  TmdReader f("MAIN.TMD");
  ASSERT_TRUE(f.ok());
  const std::vector<double> times = f.reals("/AnalysisSet1/DataGroup1/times");
  ASSERT_EQ(times.size(), static_cast<std::size_t>(kSlices));
  for (int k = 0; k < kSlices; ++k) EXPECT_EQ(times[static_cast<std::size_t>(k)], 10.0 * k);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
