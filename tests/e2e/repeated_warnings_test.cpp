// A flood of property warnings, run as a user runs the model: LOOP1 with a
// case that holds its wall at -2 degC, so that the water of the exchanger
// leaves the property tables (they start at 0 degC) for the rest of the case
// and every property call warns. Each kind of warning is printed 20 times in
// the solution and then counted; the count line gives the exact number of the
// others, which the same run without a limit prints in full.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "tests/e2e/kit_model_run.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> kColdWall = {{"LOOP1.PAR",
                                                       "$PARAMETERS\n"
                                                       "!INITIAL='COLD WALL'\n"
                                                       "CHANGE T2=-2\n"}};

// Runs LOOP1 with the cold-wall case and TNA_WARNING_LIMIT set to `limit`
// (nullptr: not set).
ModelRun run_cold_wall(const char* limit, const std::string& tag) {
  if (limit != nullptr) {
    ::setenv("TNA_WARNING_LIMIT", limit, 1);
  } else {
    ::unsetenv("TNA_WARNING_LIMIT");
  }
  ModelRun r = run_model("kit_loop1", "LOOP1", kColdWall, tag);
  ::unsetenv("TNA_WARNING_LIMIT");
  return r;
}

// How many frames of each kind ("PCP01, 1") the printed output holds.
std::map<std::string, std::int64_t> frames_by_kind(const std::string& out) {
  std::map<std::string, std::int64_t> n;
  const std::regex reference(R"(^@     Reference\.\.\.\.\.\.\.\.\.\.: \((\S+) *, *(\d+)\)$)");
  std::istringstream lines(out);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, m, reference)) ++n[m[1].str() + ", " + m[2].str()];
  }
  return n;
}

TEST(RepeatedWarnings, AFloodIsPrintedTwentyTimesPerKindAndCountedExactly) {
  const ModelRun full = run_cold_wall("0", "_full");
  ASSERT_EQ(full.exit_status, 0);
  const std::string all = printed(full);
  const std::map<std::string, std::int64_t> every = frames_by_kind(all);
  // The flood: specific heat, density and viscosity out of their tables.
  for (const char* kind : {"PCP01, 1", "PRHO01, 1", "PVSC01, 1"}) {
    ASSERT_TRUE(every.contains(kind)) << kind;
    EXPECT_GT(every.at(kind), 1000) << kind;
  }
  EXPECT_GT(all.size(), 5'000'000u);
  EXPECT_EQ(all.find("further message"), std::string::npos);

  const ModelRun limited = run_cold_wall(nullptr, "_limited");
  ASSERT_EQ(limited.exit_status, 0);
  const std::string out = printed(limited);
  EXPECT_LT(out.size(), 5'000'000u);
  const std::map<std::string, std::int64_t> printed_frames = frames_by_kind(out);
  for (const auto& [kind, count] : every) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(printed_frames.at(kind), std::min<std::int64_t>(count, 20));
    const std::string line =
        " " + std::to_string(count - 20) + " further messages of this kind (" + kind + ") not printed";
    EXPECT_EQ(out.find("\n" + line + "; last at ") != std::string::npos, count > 21) << out.substr(out.size() - 2000);
  }
  // The node is named where the warning named it.
  EXPECT_NE(out.find("(PCP01, 1) not printed; last at node 108 in main model, time 6000\n"), std::string::npos);
  // Printing less changes no result.
  EXPECT_EQ(limited.rows, full.rows);
  EXPECT_EQ(limited.rows.size(), 22u);
  fs::remove_all(full.dir);
  fs::remove_all(limited.dir);
}

// A limit that is not a whole number stops the executable before it runs, as
// an argument does.
TEST(RepeatedWarnings, ALimitThatIsNotAWholeNumberIsRefusedBeforeTheRun) {
  for (const char* value : {"twenty", "-5", "2.5"}) {
    SCOPED_TRACE(value);
    const ModelRun r = run_cold_wall(value, "_bad");
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(printed(r), "kit_loop1: TNA_WARNING_LIMIT=\"" + std::string(value) +
                              "\" is not a whole number of 0 or more (0: no limit); nothing was run\n");
    EXPECT_FALSE(fs::exists(r.dir / "LOOP1.MON"));
    fs::remove_all(r.dir);
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
