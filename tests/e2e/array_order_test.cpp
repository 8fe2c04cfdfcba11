// A function of one variable (a real array of dimensions (2, N): x1, y1, x2,
// y2, ...) whose abscissae a parameter case or an analysis-case file would
// make descend, run as a user runs the kit model HTR2, whose PWR_A holds
// 150 W at 0, 300, 600 and 4060 s (from its analysis-case file) and whose
// POWER_STEP (0 W before 95 s, 10 W from 95 s) gives STEP's heater its power.
// The interpolations take the points in the order of x, so such a case is
// refused when the case file is judged, before anything runs and before any
// file of an earlier run is emptied, naming its line, the array and the
// first pair out of order; the analysis-case writer refuses such an array as
// the model-data writer does, and a file written past it is refused at load
// with a line on standard error that names the array and the pair.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/cool1_runs.hpp"
#include "tests/support/test_folder.hpp"
#include "tests/support/text_files.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

const fs::path kHtr2 = fs::path(TNA_KIT_MODELS_DIR) / "kit_htr2";
const fs::path kAcdWriter = fs::path(TNA_BINARY_DIR) / "tools" / "acd_writer" / "acd_writer";
const fs::path kAcdDescription = fs::path(TNA_SOURCE_DIR) / "tests" / "e2e" / "models" / "htr2.acd.json";

class ArrayOrder : public TestFolder {
 protected:
  ArrayOrder() : TestFolder("tna_array_order_") {}

  // A folder `name` in the test's folder with HTR2's data files.
  fs::path folder(const std::string& name) const {
    const fs::path d = dir_ / name;
    fs::create_directories(d);
    for (const char* file : {"HTR2.MDB", "HTR2.acd"}) fs::copy_file(kHtr2 / file, d / file);
    return d;
  }
  // Runs HTR2 in `d` (printed output to PRINT.TXT, standard error to
  // ERRORS.TXT): its exit status.
  static int run(const fs::path& d) {
    const std::string command =
        "cd '" + d.string() + "' && '" + (kHtr2 / "kit_htr2").string() + "' > PRINT.TXT 2> ERRORS.TXT";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The rows HTR2's output block appended to RESULTS.TXT: time, T1, T2, T3,
  // QI1, QI2, QI3.
  static std::vector<std::vector<double>> rows(const fs::path& d) {
    std::vector<std::vector<double>> all;
    for (const std::string& line : lines_of(d / "RESULTS.TXT")) {
      std::istringstream s(line);
      std::vector<double> row;
      for (double x = 0; s >> x;) row.push_back(x);
      all.push_back(row);
    }
    return all;
  }
};

const std::string kOptions = "$PARAMETERS, CSV_ENTITIES=(T1), GFF_ENTITIES='NODES', OUTPUT=MULTIPLE\n";
const std::string kFirstCase = "!INITIAL='HOT'\nCHANGE HTR_POWER = 3\n";
const std::string kRule =
    "@The abscissae of a real array of dimensions (2, N) (x1, y1, x2, y2, ...) may not descend (a model description "
    "may not give them either): the statement changes nothing";

// The three statements refused, in a second case after one that runs, in a
// folder that an earlier run of the first case left: exit status 1, the
// message and the line on standard error name the statement's line, the
// array and the first pair out of order; no case began and every file of
// the earlier run (its CSV file, listings, GFF files, monitor, and the rows
// its output block appended) is as it was. Under CHECK the same statements
// fail the run. An equal neighbour (a step) and a change of the ordinates
// run, and the new ordinate gives STEP's heater its power.
TEST_F(ArrayOrder, ACaseThatMakesTheAbscissaeDescendIsRefusedBeforeAnythingRunsOrIsEmptied) {
  const fs::path earlier = folder("earlier");
  std::ofstream(earlier / "HTR2.PAR") << kOptions << kFirstCase;
  ASSERT_EQ(run(earlier), 0) << read_text(earlier / "ERRORS.TXT");
  ASSERT_EQ(rows(earlier).size(), 42u);  // the base run and the case, 0 to 200 s by 10 s

  struct Refused {
    std::string statement;
    std::string pair;  // "pair i would have x = ... of pair i-1"
  };
  const Refused refused[] = {
      // x: 0, 300, 100, 4060
      {"CHANGE PWR_A(1,3) = 100", "pair 3 would have x = 100 after x = 300 of pair 2"},
      // x2 = 300, y2 = 150, x3 = 200: x 0, 300, 200, 4060
      {"CHANGE PWR_A(1,2) = 300, 150, 200", "pair 3 would have x = 200 after x = 300 of pair 2"},
      // x: -0, -300, -600, -4060 (a zero is written 0, whatever its sign)
      {"SCALE PWR_A(1,*) * -1", "pair 2 would have x = -300 after x = 0 of pair 1"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.statement);
    const fs::path d = dir_ / "second";
    fs::remove_all(d);
    fs::create_directories(d);
    for (const auto& entry : fs::directory_iterator(earlier)) fs::copy(entry.path(), d / entry.path().filename());
    std::ofstream(d / "HTR2.PAR") << kOptions << kFirstCase << "!FINAL='COLD'\n" << r.statement << "\n";
    std::map<std::string, std::string> before = contents_of(d);
    EXPECT_EQ(run(d), 1);
    const std::string printed = read_text(d / "PRINT.TXT");
    const std::string problem = "Line 5: Array PWR_A: " + r.pair;
    EXPECT_NE(framed_texts(printed).find(without_blanks(problem + kRule)), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Parameter Case No."), std::string::npos) << "a case began:\n" << printed;
    EXPECT_EQ(read_text(d / "ERRORS.TXT"), "HTR2: exit status 1: " + problem + " (printed output: PRINT.TXT)\n");
    std::map<std::string, std::string> after = contents_of(d);
    for (auto* files : {&before, &after})
      for (const char* made : {"PRINT.TXT", "ERRORS.TXT"}) files->erase(made);
    for (const auto& [file, text] : before) EXPECT_TRUE(after[file] == text) << file << " was changed";
    EXPECT_EQ(after.size(), before.size()) << "the run left a file of its own";

    const fs::path checked = folder("checked");
    std::ofstream(checked / "HTR2.PAR") << "$PARAMETERS, CHECK\n!INITIAL\n" << r.statement << "\n";
    EXPECT_EQ(run(checked), 1);
    const std::string check_problem = "Line 3: Array PWR_A: " + r.pair;
    EXPECT_NE(framed_texts(read_text(checked / "PRINT.TXT")).find(without_blanks(check_problem + kRule)),
              std::string::npos)
        << read_text(checked / "PRINT.TXT");
    EXPECT_EQ(read_text(checked / "ERRORS.TXT"),
              "HTR2: exit status 1: " + check_problem + " (printed output: PRINT.TXT)\n");
    fs::remove_all(checked);
  }

  struct Runs {
    std::string statement;
    double power_at_100_s;  // QI1 of the case at 100 s: POWER_STEP's second ordinate
  };
  const Runs runs[] = {
      {"CHANGE PWR_A(1,3) = 300", 10.0},      // x: 0, 300, 300, 4060, a step at 300 s
      {"CHANGE POWER_STEP(2,2) = 20", 20.0},  // y: 0, 20, 10
  };
  for (const Runs& r : runs) {
    SCOPED_TRACE(r.statement);
    const fs::path d = folder("runs");
    std::ofstream(d / "HTR2.PAR") << "$PARAMETERS\n!INITIAL\n" << r.statement << "\n";
    EXPECT_EQ(run(d), 0) << read_text(d / "ERRORS.TXT");
    const std::vector<std::vector<double>> all = rows(d);
    ASSERT_EQ(all.size(), 42u) << read_text(d / "PRINT.TXT");
    ASSERT_EQ(all[31][0], 100.0);
    EXPECT_EQ(all[10][4], 10.0);  // the base run
    EXPECT_EQ(all[31][4], r.power_at_100_s);
    fs::remove_all(d);
  }
}

// The analysis-case file's PWR_A with its third abscissa at 100 s: the
// writer refuses the description, naming the array and the pair, and writes
// nothing; a file whose value is set past the writer's check is refused at
// load, and the line on standard error names the array and the pair after
// the report that ends the load.
TEST_F(ArrayOrder, AnAnalysisCaseFileWhoseAbscissaeDescendIsRefusedByItsWriterAndAtLoad) {
  const fs::path d = folder("acd");
  std::string description = read_text(kAcdDescription);
  const std::string ascending = "300.0, 150.0, 600.0";
  ASSERT_NE(description.find(ascending), std::string::npos);
  description.replace(description.find(ascending), ascending.size(), "300.0, 150.0, 100.0");
  std::ofstream(d / "descending.acd.json") << description;
  const std::string refused =
      "cd '" + d.string() + "' && '" + kAcdWriter.string() + "' descending.acd.json -o NEW.acd > WRITER.TXT 2>&1";
  const int status = std::system(refused.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  EXPECT_NE(read_text(d / "WRITER.TXT")
                .find("main model: arrays[0] \"PWR_A\": pair 3 has x = 100 after x = 300 of pair 2; the abscissae "
                      "of a real array of dimensions (2, N) (x1, y1, x2, y2, ...) may not descend"),
            std::string::npos)
      << read_text(d / "WRITER.TXT");
  EXPECT_FALSE(fs::exists(d / "NEW.acd"));

  // ArrayData holds PWR_A's eight values: x3 at index 4.
  const std::string written = "'" + kAcdWriter.string() + "' '" + kAcdDescription.string() + "' -o '" +
                              (d / "HTR2.acd").string() + "' --set 'ModelData/Arrays/ArrayData[4]=100' > /dev/null";
  ASSERT_EQ(std::system(written.c_str()), 0);
  EXPECT_EQ(run(d), 1);
  const std::string detail =
      "Array PWR_A: its abscissae do not ascend@Loading submodel 1 (HTR2) of the model data file HTR2.MDB@Pair 3 has "
      "x = 100 after x = 300 of pair 2 (its values from the analysis-case file); the abscissae of a real array of "
      "dimensions (2, N) (x1, y1, x2, y2, ...) may not descend";
  EXPECT_NE(framed_texts(read_text(d / "PRINT.TXT")).find(without_blanks(detail)), std::string::npos)
      << read_text(d / "PRINT.TXT");
  EXPECT_EQ(read_text(d / "ERRORS.TXT"),
            "HTR2: exit status 1: Error in reading model HTR2 (1): Array PWR_A: its abscissae do not ascend; Loading "
            "submodel 1 (HTR2) of the model data file HTR2.MDB; Pair 3 has x = 100 after x = 300 of pair 2 (its "
            "values from the analysis-case file); the abscissae of a real array of dimensions (2, N) (x1, y1, x2, "
            "y2, ...) may not descend (printed output: PRINT.TXT)\n");
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
