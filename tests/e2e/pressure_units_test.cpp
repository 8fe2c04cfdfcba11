// A fluid model whose pressures were given in bar instead of pascals, run as
// a user runs it: LOOP1's description with "P": 2.0 for every fluid node
// (2 bar meant, 2 Pa read). The properties' first range warning must show
// the unit's mistake: the absolute pressure it was asked at beside the range
// of the table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/e2e/kit_model_run.hpp"
#include "tests/support/text_files.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

// The text of the first message frame of a printed output, its labels and
// blanks left out.
std::string first_frame_text(const std::string& out) {
  std::istringstream lines(out);
  std::string text;
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("@     Problem", 0) == 0) inside = true;
    if (line.rfind("@     Reference", 0) == 0) break;
    if (inside && line.size() > 27) text += line.substr(27) + "@";
  }
  return without_blanks(text);
}

TEST(PressureUnits, APressureGivenInBarIsShownAgainstTheTablesRangeByTheFirstWarning) {
  const auto bar = [](const fs::path& dir) {
    nlohmann::json model =
        nlohmann::json::parse(read_text(fs::path(TNA_SOURCE_DIR) / "tests" / "e2e" / "models" / "loop1.json"));
    for (auto& node : model["main"]["fluid_nodes"]) node["P"] = 2.0;
    std::ofstream(dir / "loop1_bar.json") << model.dump();
    const fs::path writer = fs::path(TNA_BINARY_DIR) / "tools" / "mdb_writer" / "mdb_writer";
    const std::string command =
        "cd '" + dir.string() + "' && '" + writer.string() + "' loop1_bar.json -o LOOP1.MDB > WRITER.TXT 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_text(dir / "WRITER.TXT");
  };
  const ModelRun r = run_model("kit_loop1", "LOOP1", {}, "_bar", bar);
  EXPECT_EQ(first_frame_text(printed(r)),
            without_blanks("Pressure out of range for saturation temperature function Node 101 in main model P + PABS "
                           "= 2 Pa; the table runs from 610 to 20090810 Pa: its first value is used"))
      << printed(r).substr(0, 2000);
  fs::remove_all(r.dir);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
