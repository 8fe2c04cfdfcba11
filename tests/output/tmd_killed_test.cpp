// A run killed after N time slices leaves a file that other programs read
// with N times: every slice is flushed when it is written.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/output/tmd_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using TmdKilled = TmdFixture;

TEST_F(TmdKilled, ARunKilledAfterNSlicesLeavesAReadableFileWithNTimes) {
  for (int slices : {1, 7, 12}) {
    std::filesystem::remove("ready");
    std::filesystem::remove("MAIN.TMD");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const std::string n = std::to_string(slices);
      ::execl(TNA_TMD_CHILD, TNA_TMD_CHILD, n.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // The child's slices are written once it has created "ready"; a child
    // that ends before is a failure at once, and the bound only catches a
    // hang.
    bool ready = false;
    bool ended = false;
    int wstatus = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!(ready = std::filesystem::exists("ready")) && !(ended = ::waitpid(pid, &wstatus, WNOHANG) == pid) &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
    }
    ASSERT_TRUE(ready) << "the child did not write its slices (" << (ended ? "it ended" : "it hangs") << ", status "
                       << wstatus << ")";
    ASSERT_TRUE(WIFSIGNALED(wstatus));
    int status = 0;
    const std::string dump = command_output("h5dump -d /AnalysisSet1/DataGroup1/times MAIN.TMD", status);
    ASSERT_EQ(status, 0) << dump;
    EXPECT_NE(dump.find("DATASPACE  SIMPLE { ( " + std::to_string(slices) + " ) / ( H5S_UNLIMITED ) }"),
              std::string::npos)
        << dump;
    const std::string data =
        command_output("h5dump -d /AnalysisSet1/DataGroup1/thermalNodesRealData -H MAIN.TMD", status);
    EXPECT_NE(data.find("( " + std::to_string(slices) + ", 5, 17 )"), std::string::npos) << data;
    TmdReader f("MAIN.TMD");
    ASSERT_TRUE(f.ok());
    const std::vector<double> times = f.reals("/AnalysisSet1/DataGroup1/times");
    ASSERT_EQ(times.size(), static_cast<std::size_t>(slices));
    for (int k = 0; k < slices; ++k) EXPECT_EQ(times[static_cast<std::size_t>(k)], 10.0 * k);
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
