#include "tests/support/text_files.hpp"
// Analysis-case files whose counts claim far more than their datasets hold,
// run as a user runs the model: refused with the extent the dataset has, and
// without reserving memory for the claimed count (the model runs in a child
// whose address space is limited to 1 GB; a count of 2,000,000,000 node
// numbers would need 8 GB).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

const fs::path kModel = fs::path(TNA_KIT_MODELS_DIR) / "kit_boxrad";
const fs::path kAcdWriter = fs::path(TNA_BINARY_DIR) / "tools" / "acd_writer" / "acd_writer";
const fs::path kAcdDescription = fs::path(TNA_SOURCE_DIR) / "docs" / "model-kit" / "boxrad.acd.json";

// Runs the model in `dir` in a child process; with `limit` its address space
// is limited to 1 GB (not under the sanitizers, whose shadow memory needs
// far more). Its exit status; standard output and error go to PRINT.TXT.
int run_limited(const fs::path& dir, bool limit) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    const int out = ::open("PRINT.TXT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(121);
    if (limit) {
      const rlimit one_gigabyte{1UL << 30, 1UL << 30};
      if (::setrlimit(RLIMIT_AS, &one_gigabyte) != 0) ::_exit(122);
    }
    const std::string program = (kModel / "kit_boxrad").string();
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(123);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HostileFiles, CountsBeyondTheirDatasetsAreRefusedWithoutReservingForThem) {
  const fs::path dir = fs::temp_directory_path() / ("tna_hostile_" + std::to_string(::getpid()));
  struct Case {
    const char* set;
    const char* refusal;
  };
  const Case cases[] = {
      {"ModelData/NodeList@count=2000000000", "/ModelData/NodeList: holds 1 entries, 2000000000 are needed"},
      {"ModelData/TimeDependent/SolarFluxes@count=2147483647",
       "/ModelData/TimeDependent/SolarFluxes/Nodes: holds 1 entries, 2147483647 are needed"},
      {"ModelData/TimeDependent/RadiativeConductors@count=2000000000",
       "/ModelData/TimeDependent/RadiativeConductors/NodePairs: holds 0 records, 2000000000 are needed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(kModel / "BOXRAD.MDB", dir / "BOXRAD.MDB");
    const std::string write = "'" + kAcdWriter.string() + "' '" + kAcdDescription.string() + "' -o '" +
                              (dir / "BOXRAD.acd").string() + "' --set '" + c.set + "' > /dev/null";
    ASSERT_EQ(std::system(write.c_str()), 0);
    EXPECT_EQ(run_limited(dir, TNA_SANITIZE_BUILD == 0), 1);
    // The frame breaks the message into lines: compare the texts of its
    // lines without their labels and blanks.
    std::string flat;
    std::istringstream lines(read_text(dir / "PRINT.TXT"));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("@", 0) == 0 && line.size() > 27) flat += without_blanks(line.substr(27));
    }
    EXPECT_NE(flat.find(without_blanks(c.refusal)), std::string::npos) << read_text(dir / "PRINT.TXT");
    EXPECT_NE(flat.find("ACDfilename:BOXRAD.acd"), std::string::npos) << read_text(dir / "PRINT.TXT");
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
