// What a run says on standard error: a user who sends the printed output to a
// file and reads only the terminal learns from one line that the run failed
// (its exit status, the first problem and where the printed output went), or
// that it ended normally but printed failures; a run without either says
// nothing there.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/support/test_folder.hpp"
#include "tests/support/text_files.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

class RunEndLine : public TestFolder {
 protected:
  RunEndLine() : TestFolder("tna_run_end_") {}

  // Runs `executable` in the test's folder, its printed output redirected as
  // `redirect` says; the exit status. Standard error goes to ERRORS.TXT.
  int run(const fs::path& executable, const std::string& redirect = "> PRINT.TXT") {
    const std::string command = "cd '" + dir_.string() + "' && '" + executable.string() + "' 2> ERRORS.TXT " + redirect;
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  std::string errors() const { return read_text(dir_ / "ERRORS.TXT"); }
  std::string printed() const { return read_text(dir_ / "PRINT.TXT"); }
};

const fs::path kBoxrad = fs::path(TNA_KIT_MODELS_DIR) / "kit_boxrad";
const fs::path kBoxradProgram = kBoxrad / "kit_boxrad";

// BOXRAD's data files, the description's model data file written again
// without one control constant, or a parameter-case file beside them.
TEST_F(RunEndLine, AFailingRunWritesOneLineWithItsFirstProblem) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> prepare;
    std::string line;
  };
  const auto data_files = [](const fs::path& dir) {
    for (const char* file : {"BOXRAD.MDB", "BOXRAD.acd"}) fs::copy_file(kBoxrad / file, dir / file);
  };
  const Case cases[] = {
      {"no model data file", [](const fs::path& dir) { fs::copy_file(kBoxrad / "BOXRAD.acd", dir / "BOXRAD.acd"); },
       "BOXRAD: exit status 1: Model data file BOXRAD.MDB not found in the current folder (printed output: PRINT.TXT)"},
      {"a control constant the solution needs is missing",
       [](const fs::path& dir) {
         fs::copy_file(kBoxrad / "BOXRAD.acd", dir / "BOXRAD.acd");
         nlohmann::json d =
             nlohmann::json::parse(read_text(fs::path(TNA_SOURCE_DIR) / "docs" / "model-kit" / "boxrad.json"));
         d["control_constants"].erase("DTROCA");
         std::ofstream(dir / "boxrad.json") << d.dump();
         const std::string write = "cd '" + dir.string() + "' && '" + TNA_BINARY_DIR +
                                   "/tools/mdb_writer/mdb_writer' boxrad.json -o BOXRAD.MDB > /dev/null";
         ASSERT_EQ(std::system(write.c_str()), 0);
       },
       "BOXRAD: exit status 1: SLCRNC: Control constant DTROCA not specified (printed output: PRINT.TXT)"},
      {"a parameter case with a statement that fails",
       [&](const fs::path& dir) {
         data_files(dir);
         std::ofstream(dir / "BOXRAD.PAR") << "$PARAMETERS\n!INITIAL='HOTTER'\nCHANGE NO_SUCH_THING=1\n";
       },
       "BOXRAD: exit status 1: Line 3: Unrecognised entity reference (printed output: PRINT.TXT)"},
      {"a parameter case that would store a negative capacitance",
       [&](const fs::path& dir) {
         data_files(dir);
         std::ofstream(dir / "BOXRAD.PAR") << "$PARAMETERS\n!INITIAL\nCHANGE C1=-400\n";
       },
       "BOXRAD: exit status 1: Line 3: C = -400 refused at Node 1 in main model (printed output: PRINT.TXT)"},
      // Refused before the base run: the line names the count.
      {"a parameter-case file of 10000 cases",
       [&](const fs::path& dir) {
         data_files(dir);
         std::string headers = "$PARAMETERS\n";
         for (int k = 0; k < 10000; ++k) headers += "!FINAL\n";
         std::ofstream(dir / "BOXRAD.PAR") << headers;
       },
       "BOXRAD: exit status 1: Line 10001: Too many parameter cases in a single run: the file holds 10000 (printed "
       "output: PRINT.TXT)"},
      {"an empty parameter-case file",
       [&](const fs::path& dir) {
         data_files(dir);
         std::ofstream(dir / "BOXRAD.PAR") << "";
       },
       "BOXRAD: exit status 1: Parameter Case file BOXRAD.PAR holds no $PARAMETERS record (printed output: "
       "PRINT.TXT)"},
      {"a parameter-case file of comments",
       [&](const fs::path& dir) {
         data_files(dir);
         std::ofstream(dir / "BOXRAD.PAR") << "# the cases of BOXRAD, to come\n\n";
       },
       "BOXRAD: exit status 1: Parameter Case file BOXRAD.PAR holds no $PARAMETERS record (printed output: "
       "PRINT.TXT)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    c.prepare(dir_);
    EXPECT_EQ(run(kBoxradProgram), 1);
    EXPECT_EQ(errors(), c.line + "\n");
    // The printed output holds the message, not the line.
    EXPECT_EQ(printed().find(c.line), std::string::npos);
  }
}

// A file of the run that is there but cannot be opened (a symbolic link to
// itself, or into a folder that is missing) is named on the line with the
// system's reason.
TEST_F(RunEndLine, AFileThatCannotBeOpenedIsNamedWithTheSystemsReason) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> prepare;
    std::string problem;
  };
  const auto data_files = [](const fs::path& dir, bool model_data) {
    if (model_data) fs::copy_file(kBoxrad / "BOXRAD.MDB", dir / "BOXRAD.MDB");
    fs::copy_file(kBoxrad / "BOXRAD.acd", dir / "BOXRAD.acd");
  };
  const Case cases[] = {
      {"a parameter-case file linked to itself",
       [&](const fs::path& dir) {
         data_files(dir, true);
         fs::create_symlink("BOXRAD.PAR", dir / "BOXRAD.PAR");
       },
       "Parameter-case file BOXRAD.PAR cannot be opened: too many levels of symbolic links"},
      {"a parameter-case file linked into a missing folder",
       [&](const fs::path& dir) {
         data_files(dir, true);
         fs::create_symlink("gone/BOXRAD.PAR", dir / "BOXRAD.PAR");
       },
       "Parameter-case file BOXRAD.PAR cannot be opened: no such file or directory"},
      {"a model data file linked to itself",
       [&](const fs::path& dir) {
         data_files(dir, false);
         fs::create_symlink("BOXRAD.MDB", dir / "BOXRAD.MDB");
       },
       "Model data file BOXRAD.MDB cannot be opened: too many levels of symbolic links"},
      {"a model data file linked to a missing file",
       [&](const fs::path& dir) {
         data_files(dir, false);
         fs::create_symlink("OLD.MDB", dir / "BOXRAD.MDB");
       },
       "Model data file BOXRAD.MDB cannot be opened: no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    c.prepare(dir_);
    EXPECT_EQ(run(kBoxradProgram), 1);
    EXPECT_EQ(errors(), "BOXRAD: exit status 1: " + c.problem + " (printed output: PRINT.TXT)\n");
  }
}

// Printed output that does not go to a file is named "standard output".
TEST_F(RunEndLine, PrintedOutputThroughAPipeIsStandardOutput) {
  fs::copy_file(kBoxrad / "BOXRAD.acd", dir_ / "BOXRAD.acd");
  EXPECT_EQ(run(kBoxradProgram, "| cat > PRINT.TXT"), 0);  // the pipe's status
  EXPECT_EQ(errors(),
            "BOXRAD: exit status 1: Model data file BOXRAD.MDB not found in the current folder (printed output: "
            "standard output)\n");
}

TEST_F(RunEndLine, ARunThatEndsNormallyWritesNothing) {
  for (const char* file : {"BOXRAD.MDB", "BOXRAD.acd"}) fs::copy_file(kBoxrad / file, dir_ / file);
  EXPECT_EQ(run(kBoxradProgram), 0);
  EXPECT_EQ(errors(), "");
}

// COOLLOOP of the kit's walkthrough with one hydraulic pass per step
// (NLOOPH 1): the flows start away from their law and move for some steps
// by more than the RELXMA of 1e-8 its statements set. The run ends normally
// (exit status 0) with the RELXMA warning in the printed output, and the line
// on standard error says that the flows did not converge, the largest
// change and its link.
TEST_F(RunEndLine, AFluidRunWhoseFlowsDidNotConvergeSaysSo) {
  const fs::path coolloop = fs::path(TNA_KIT_MODELS_DIR) / "kit_coolloop";
  for (const char* file : {"COOLLOOP.MDB", "COOLLOOP.acd"}) fs::copy_file(coolloop / file, dir_ / file);
  std::ofstream(dir_ / "COOLLOOP.PAR") << "$PARAMETERS, PARMONLY\n!INITIAL='ONE PASS'\nCHANGE NLOOPH=1\n";
  EXPECT_EQ(run(coolloop / "kit_coolloop"), 0);
  const std::string line = errors();
  const std::string head = "exit status 0; warning: FLTNTS: Flows did not converge within RELXMA in ";
  EXPECT_NE(line.find(head), std::string::npos) << line;
  EXPECT_NE(line.find(" time steps: largest relative flow change (RELXMC) "), std::string::npos) << line;
  EXPECT_NE(line.find(" on link "), std::string::npos) << line;
  EXPECT_NE(line.find(", from node 10"), std::string::npos) << line;  // the loop's nodes are 101 to 108
  EXPECT_NE(line.find(", at time "), std::string::npos) << line;
  EXPECT_NE(line.find("(printed output: PRINT.TXT)\n"), std::string::npos) << line;
  EXPECT_NE(printed().find("RELXMA exceeded"), std::string::npos);
}

#ifdef TNA_EXAMPLE_DIR
// The example's cyclic analysis limited to one orbit does not converge: a
// failure message, and the run ends normally. The line counts the failures.
TEST_F(RunEndLine, ANormalEndWithPrintedFailuresCountsThem) {
  const fs::path example = TNA_EXAMPLE_DIR;
  for (const char* file : {"VORN_SAT.MDB", "VORN_SAT_ACASE01.acd"}) fs::copy_file(example / file, dir_ / file);
  std::ofstream(dir_ / "VORN_SAT.PAR") << "$PARAMETERS, PARMONLY\n!INITIAL='ONE ORBIT'\nCHANGE MAX_ORBITS=1\n";
  EXPECT_EQ(run(example / "VORN_SAT"), 0);
  EXPECT_EQ(errors(), "VORN_SAT_ACASE01: exit status 0 with 1 failure message (printed output: PRINT.TXT)\n");
  EXPECT_NE(printed().find("SOLCYC: Failed to converge"), std::string::npos);
}
#endif

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
