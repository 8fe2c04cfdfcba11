// Parameter cases end to end: the kit model COOL1 (one node of 1000 J/K at
// 100 degC cooling through 2 W/K to a boundary at 0 degC, so T = 100
// exp(-(t - t0) / 500 s) from T = 100 at t0) run with a parameter-case file in
// a fresh folder, its printed rows checked against that closed form; and the
// fluid loop LOOP1 (tests/e2e/models/loop1.json) with a case that changes a
// fluid node and a wall conductor, checked by its heat balance.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/kit_model_run.hpp"
#include "tests/support/file_that_cannot_grow.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

ModelRun run_cool1(const std::string& tag, const std::string& par) {
  return run_model("kit_cool1", "COOL1", {{"COOL1.PAR", par}}, "_par_" + tag);
}

TEST(ParameterCases, InitialCasesRestartAndFinalCasesCarryOnFromThePreviousRun) {
  const ModelRun r = run_cool1("cases",
                               "$PARAMETERS\n"
                               "!INITIAL='FROM 500'\n"
                               "CHANGE TIMEO=500\n"
                               "!FINAL='CARRIED ON'\n"
                               "CHANGE TIMEO=0\n"
                               "!INITIAL\n");
  ASSERT_EQ(r.exit_status, 0) << printed(r);
  // Base run 0..1000 (11 rows), case 1 500..1000 (6), case 2 0..1000 (11),
  // case 3 0..1000 (11).
  ASSERT_EQ(r.rows.size(), 39u) << printed(r);
  const auto check = [&r](std::size_t first, std::size_t count, double t0, double start, double t_first) {
    for (std::size_t k = first; k < first + count; ++k) {
      const double t = r.rows[k][0];
      EXPECT_NEAR(t, t_first + 100.0 * static_cast<double>(k - first), 1e-9) << "row " << k;
      EXPECT_NEAR(r.rows[k][1], start * std::exp(-(t - t0) / 500.0), 1e-3) << "row " << k << ", t = " << t;
      EXPECT_EQ(r.rows[k][2], 0.0);
    }
  };
  check(0, 11, 0.0, 100.0, 0.0);
  check(11, 6, 500.0, 100.0, 500.0);
  // Carried on from case 1's last value, 100 exp(-1), with the time set back.
  check(17, 11, 0.0, 100.0 * std::exp(-1.0), 0.0);
  // A bare "!INITIAL" repeats the base run row for row.
  for (std::size_t k = 0; k < 11; ++k) EXPECT_EQ(r.rows[28 + k], r.rows[k]) << "row " << k;

  EXPECT_NE(printed(r).find(" # Parameter Case No.:     2            #\n # Type: !FINAL"), std::string::npos);
  EXPECT_NE(printed(r).find(" # Title: CARRIED ON"), std::string::npos);
  EXPECT_NE(printed(r).find("\n CHANGE  TIMEO=500\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(r.dir / "COOL1.COM"));  // the state file goes with the run
  EXPECT_TRUE(fs::exists(r.dir / "COOL1.PAR"));
  fs::remove_all(r.dir);
}

TEST(ParameterCases, ConductorCapacityAndTemperatureChangesGiveTheirClosedForms) {
  // Doubling the conductor or halving the capacity halves the time constant;
  // halving the start temperature halves every temperature. An "!INITIAL"
  // case after them starts from the model as loaded again.
  const ModelRun r = run_cool1("nodes",
                               "$PARAMETERS\n"
                               "!INITIAL='FAST CONDUCTOR'\n"
                               "SCALE GL(1,2)*2\n"
                               "!INITIAL='SMALL CAPACITY'\n"
                               "CHANGE C1=500\n"
                               "!INITIAL='HALF TEMPERATURE'\n"
                               "CHANGE T1=50\n"
                               "!INITIAL\n");
  ASSERT_EQ(r.exit_status, 0) << printed(r);
  ASSERT_EQ(r.rows.size(), 55u) << printed(r);
  const auto check = [&r](std::size_t first, double start, double tau) {
    for (std::size_t k = first; k < first + 11; ++k) {
      const double t = r.rows[k][0];
      EXPECT_NEAR(t, 100.0 * static_cast<double>(k - first), 1e-9) << "row " << k;
      EXPECT_NEAR(r.rows[k][1], start * std::exp(-t / tau), 1e-3) << "row " << k << ", t = " << t;
    }
  };
  check(0, 100.0, 500.0);
  check(11, 100.0, 250.0);
  check(22, 100.0, 250.0);
  check(33, 50.0, 500.0);
  for (std::size_t k = 0; k < 11; ++k) EXPECT_EQ(r.rows[44 + k], r.rows[k]) << "row " << k;
  EXPECT_NE(printed(r).find("\n SCALE   GL(1,2)*2\n"), std::string::npos);
  fs::remove_all(r.dir);
}

// A mistake anywhere in the case file (a value, a case header, a command, an
// entity, a node reference, a file of options and no case) is found before
// the base run: the run ends with exit status 1, naming the line, and
// nothing runs.
TEST(ParameterCases, AMistakeInTheCaseFileEndsTheRunBeforeTheBaseRun) {
  struct Case {
    const char* tag;
    std::string par;
    const char* message;
  };
  const std::string first = "$PARAMETERS\n!INITIAL\nCHANGE T1=50\n";  // the mistakes on line 4
  const Case cases[] = {
      {"value", "$PARAMETERS\n!INITIAL\nCHANGE TIMEO=\n!FINAL\n", "Line 3: Unable to interpret expression"},
      {"header", first + "!INTIAL\n", "Line 4: Unrecognised Parameter Case type@!INTIAL"},
      {"command", first + "CHNAGE TIMEO=0\n", "Line 4: Unrecognised Parameter Case command@CHNAGE TIMEO=0"},
      {"entity", first + "CHANGE gl(1,2)=4\n", "Line 4: Unrecognised entity name@gl(1,2)"},
      {"nodes", first + "CHANGE T:'#9'=4\n", "Line 4: No matching nodes found@T:'#9' selects no node"},
      {"no case", "$PARAMETERS, CSV_ENTITIES=(T1)\n", "holds no case"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const ModelRun r = run_cool1(std::string("judged_") + c.tag, c.par);
    EXPECT_EQ(r.exit_status, 1) << printed(r);
    EXPECT_EQ(r.rows.size(), 0u) << printed(r);  // not even the base run ran
    std::string expected = without_blanks(c.message);
    std::erase(expected, '@');
    EXPECT_NE(framed_texts(printed(r)).find(expected), std::string::npos) << printed(r);
    EXPECT_NE(printed(r).find(" *** PROGRAM FAILS IN READING PARAMETERS FILE ***"), std::string::npos);
    fs::remove_all(r.dir);
  }
}

// A run whose case file or cases cannot be right says so and ends with exit
// status 1, never 0: a check that finds a fault in any case, a case whose end
// time lies before its start, a case file that is not a file.
TEST(ParameterCases, RunsThatCannotBeRightEndWithExitStatus1) {
  struct Case {
    const char* tag;
    const char* par;  // nullptr: `prepare` makes COOL1.PAR
    void (*prepare)(const fs::path&);
    std::size_t rows;
    const char* message;
  };
  const Case cases[] = {
      {"check", "$PARAMETERS,CHECK\n!INITIAL\nCHANGE NOPE=1\n!INITIAL\nCHANGE TIMEO=0\n", nullptr, 0,
       "Line 3: Unrecognised entity reference@NOPE"},
      {"timeo", "$PARAMETERS\n!INITIAL\nCHANGE TIMEO=1E308\n", nullptr, 11,
       "SLCRNC: Control constant TIMEND is below TIMEO@TIMEND = 1000, TIMEO = 1e+308"},
      {"fifo", nullptr, [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "COOL1.PAR").c_str(), 0600), 0); }, 0,
       "Parameter-case file COOL1.PAR is not a regular file@Starting the run of model COOL1, files of stem COOL1@"
       "File name = \"COOL1.PAR\" is a FIFO"},
      {"link", nullptr, [](const fs::path& dir) { fs::create_symlink(dir / "GONE.PAR", dir / "COOL1.PAR"); }, 0,
       "Parameter-case file cannot be opened@File name = \"COOL1.PAR\": no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    std::map<std::string, std::string> files;
    if (c.par != nullptr) files["COOL1.PAR"] = c.par;
    const ModelRun r = run_model("kit_cool1", "COOL1", files, std::string("_cannot_") + c.tag, c.prepare);
    EXPECT_EQ(r.exit_status, 1) << printed(r);
    EXPECT_EQ(r.rows.size(), c.rows) << printed(r);
    std::string expected = without_blanks(c.message);
    std::erase(expected, '@');
    EXPECT_NE(framed_texts(printed(r)).find(expected), std::string::npos) << printed(r);
    fs::remove_all(r.dir);
  }
}

// LOOP1 with 50 W more in the cold plate's fluid node 103 and the first
// exchanger node's wall conductor doubled: at the end the wall takes both
// heat inputs, sum G_k (T_k - 10) = 150 W with G 16, 8, 8, 8 W/K; the unit
// still passes its 100 W to the cold plate. A bare "!INITIAL" repeats the
// base run.
TEST(ParameterCases, AFluidNodeAndAWallConductorChangeTheLoopsHeatBalance) {
  const ModelRun r = run_model("kit_loop1", "LOOP1",
                               {{"LOOP1.PAR",
                                 "$PARAMETERS\n"
                                 "!INITIAL='HOT CHANNEL'\n"
                                 "CHANGE FQ103=50\n"
                                 "SCALE GL(2,104)*2\n"
                                 "!INITIAL\n"}},
                               "_par");
  ASSERT_EQ(r.exit_status, 0) << printed(r);
  ASSERT_EQ(r.rows.size(), 33u) << printed(r);
  const std::vector<double>& hot = r.rows[21];
  const auto tf = [&](int k) { return hot[static_cast<std::size_t>(3 + k - 101)]; };
  EXPECT_NEAR(hot[0], 6000.0, 1e-9);
  double to_wall = 16.0 * (tf(104) - 10.0);
  for (int k = 105; k <= 107; ++k) to_wall += 8.0 * (tf(k) - 10.0);
  EXPECT_NEAR(to_wall, 150.0, 0.01);
  EXPECT_NEAR(5.0 * (hot[1] - tf(102)) + 5.0 * (hot[1] - tf(103)), 100.0, 0.01);
  EXPECT_GT(tf(103) - tf(102), r.rows[10][5] - r.rows[10][4]);  // the channel's own 50 W
  for (std::size_t k = 0; k < 11; ++k) EXPECT_EQ(r.rows[22 + k], r.rows[k]) << "row " << k;
  EXPECT_NE(printed(r).find("\n CHANGE  FQ103=50\n"), std::string::npos);
  fs::remove_all(r.dir);
}

// The per-case files of COOL1: a CSV row per output time of every run, a
// GFF and a TMD file per run, named from the case titles.
TEST(ParameterCases, EveryRunWritesItsPerCaseFiles) {
  const ModelRun ok =
      run_cool1("files",
                "$PARAMETERS, CSV_ENTITIES=(T1,C1,GL(1,2)), GFF_ENTITIES='NODES', TMD_ENTITIES='NODES'\n"
                "!INITIAL='HOT CASE'\n"
                "CHANGE T1=200\n"
                "!FINAL\n"
                "CHANGE TIMEO=0\n");
  ASSERT_EQ(ok.exit_status, 0) << printed(ok);
  std::ifstream in(ok.dir / "COOL1_PAR.csv");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u + 33u);
  EXPECT_EQ(lines[2], "Parameter case number,Parameter case name,Time,T1,C1,\"GL(1,2)\"");
  EXPECT_EQ(lines[3], "0,ORIGINAL, 0.0000E+00, 1.000000E+02, 1.000000E+03, 2.000000E+00");
  EXPECT_EQ(lines[14], "1,HOT CASE, 0.0000E+00, 2.000000E+02, 1.000000E+03, 2.000000E+00");
  EXPECT_EQ(lines[25].substr(0, 14), "2,, 0.0000E+00");
  for (const char* base : {"COOL1_PAR0000_ORIGINAL", "COOL1_PAR0001_HOT-CASE", "COOL1_PAR0002"}) {
    EXPECT_TRUE(fs::exists(ok.dir / (std::string(base) + ".GFF"))) << base;
    EXPECT_TRUE(fs::exists(ok.dir / (std::string(base) + ".TMD"))) << base;
  }
  fs::remove_all(ok.dir);
}

// docs/parameter-cases.md, "CSV items": with CSV_OUTPUT=MULTIPLE a run's
// files are opened, their columns resolved and their names fixed, before its
// case's restore and statements. So a case whose statements make the item
// T:'BLOCK' select other nodes (node 2 relabelled "BLOCK SINK") keeps its own
// columns; the next run's file, an "!INITIAL" one's too, is headed from the
// state that case left (T1 and T2), though that case runs from the labels as
// loaded, so that the run after it is headed T1 again. A CHANGE PARNAM
// names the case's rows, not its files. A case that makes the item select
// nothing runs whole; the run stops when the next run's file is opened, and
// that file is deleted. The values are checked against the closed form
// T1 = T1(0) exp(-t / 500 s), T1(0) the start each run has; node 2 is the
// sink at 0 degC.
TEST(ParameterCases, ACasesColumnsAndFileNamesAreFixedBeforeItsStatements) {
  const auto lines_of = [](const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  const auto fields_of = [](const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream s(line);
    for (std::string f; std::getline(s, f, ',');) fields.push_back(f);
    return fields;
  };
  const std::string heads = "Parameter case number,Parameter case name,Time,";
  struct File {
    const char* base;
    const char* columns;   // the heads after Time
    const char* row_name;  // the rows' case name
    double start;          // T1 at t = 0
  };
  const ModelRun r = run_cool1("columns",
                               "$PARAMETERS, CSV_OUTPUT=MULTIPLE, CSV_ENTITIES=(T:'BLOCK'), GFF_ENTITIES='NODES'\n"
                               "!INITIAL='HOT CASE'\n"
                               "CHANGE L2='BLOCK SINK'\n"
                               "CHANGE PARNAM='HOT 2'\n"
                               "!INITIAL='AFTER'\n"
                               "!FINAL='LAST'\n"
                               "CHANGE TIMEO=0\n");
  ASSERT_EQ(r.exit_status, 0) << printed(r);
  const File files[] = {
      {"COOL1_PAR0000_ORIGINAL", "T1", "0,ORIGINAL", 100.0},
      {"COOL1_PAR0001_HOT-CASE", "T1", "1,HOT 2", 100.0},              // its own change is not in its columns
      {"COOL1_PAR0002_AFTER", "T1,T2", "2,AFTER", 100.0},              // headed from what case 1 left
      {"COOL1_PAR0003_LAST", "T1", "3,LAST", 100.0 * std::exp(-2.0)},  // case 2 ran from the labels as loaded
  };
  for (const File& f : files) {
    SCOPED_TRACE(f.base);
    EXPECT_TRUE(fs::exists(r.dir / (std::string(f.base) + ".GFF")));
    const std::vector<std::string> lines = lines_of(r.dir / (std::string(f.base) + ".csv"));
    ASSERT_EQ(lines.size(), 3u + 11u);
    EXPECT_EQ(lines[2], heads + f.columns);
    const std::size_t columns = fields_of(lines[2]).size();
    for (std::size_t k = 3; k < lines.size(); ++k) {
      const std::vector<std::string> fields = fields_of(lines[k]);
      ASSERT_EQ(fields.size(), columns) << lines[k];
      EXPECT_EQ(fields[0] + "," + fields[1], f.row_name) << lines[k];
      const double t = std::stod(fields[2]);
      EXPECT_NEAR(t, 100.0 * static_cast<double>(k - 3), 1e-9) << lines[k];
      EXPECT_NEAR(std::stod(fields[3]), f.start * std::exp(-t / 500.0), 1e-3) << lines[k];
      for (std::size_t c = 4; c < columns; ++c) EXPECT_EQ(std::stod(fields[c]), 0.0) << lines[k];  // the sink
    }
  }
  // The title the case set names no file of its own.
  for (const char* ext : {".csv", ".GFF"}) {
    EXPECT_FALSE(fs::exists(r.dir / (std::string("COOL1_PAR0001_HOT-2") + ext)));
  }
  fs::remove_all(r.dir);

  const ModelRun gone = run_cool1("columns_gone",
                                  "$PARAMETERS, CSV_OUTPUT=MULTIPLE, CSV_ENTITIES=(T:'BLOCK')\n"
                                  "!INITIAL='GONE'\n"
                                  "CHANGE L1='SLAB'\n"
                                  "!INITIAL='AFTER'\n");
  EXPECT_EQ(gone.exit_status, 1) << printed(gone);
  EXPECT_EQ(gone.rows.size(), 22u) << printed(gone);  // the base run and case 1 ran, case 2 did not
  const std::vector<std::string> lines = lines_of(gone.dir / "COOL1_PAR0001_GONE.csv");
  ASSERT_EQ(lines.size(), 3u + 11u);
  EXPECT_EQ(lines[2], heads + "T1");
  EXPECT_EQ(lines.back().substr(0, 7), "1,GONE,");
  EXPECT_FALSE(fs::exists(gone.dir / "COOL1_PAR0002_AFTER.csv"));
  EXPECT_NE(
      framed_texts(printed(gone)).find(without_blanks("Line 1: No matching nodes foundT:'BLOCK' selects no node")),
      std::string::npos)
      << printed(gone);
  fs::remove_all(gone.dir);
}

// A CSV file that cannot be written (a full disk) ends the run with exit
// status 1 and a message.
TEST(ParameterCases, ACsvFileOnAFullDiskEndsTheRunWithExitStatus1) {
  const FileThatCannotGrow full;
  ASSERT_TRUE(full.ok());
  const ModelRun r =
      run_model("kit_cool1", "COOL1", {{"COOL1.PAR", "$PARAMETERS, CSV_ENTITIES=(T1)\n!INITIAL\n"}}, "_par_full",
                [&full](const fs::path& dir) { fs::create_symlink(full.path(), dir / "COOL1_PAR.csv"); });
  EXPECT_EQ(r.exit_status, 1) << printed(r);
  EXPECT_NE(printed(r).find("Error writing to csv file"), std::string::npos) << printed(r);
  fs::remove_all(r.dir);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
