// The header dump (h5dump -H) of a writer-made file of each case type, and
// of the example's first analysis-case file, against committed dumps: any
// change of a group, dataset, attribute, element type, padding or extent
// shows here. Set TNA_UPDATE_GOLDEN=1 to rewrite the committed dumps after a
// deliberate change of the layout.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/tools/acd_writer/acd_test_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {

using namespace ::tna::acd;  // NOLINT(google-build-using-namespace)
namespace {

using testing::ScratchDir;

const std::filesystem::path kGoldenDir = std::filesystem::path(TNA_TEST_DATA_DIR) / "acd";

// Runs h5dump -H on a file inside its directory, so that the dump names the
// file without the scratch path.
std::string header_dump(const std::filesystem::path& file) {
  const std::string command =
      "cd '" + file.parent_path().string() + "' && h5dump -H '" + file.filename().string() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string out;
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  const int status = ::pclose(pipe);
  if (status != 0) out += "\n[h5dump exit status " + std::to_string(status) + "]";
  return out;
}

std::string read_golden(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void compare_with_golden(const std::filesystem::path& file, const std::string& golden_name) {
  const std::string dump = header_dump(file);
  const auto golden = kGoldenDir / golden_name;
  const char* update = std::getenv("TNA_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(kGoldenDir);
    std::ofstream(golden, std::ios::binary) << dump;
    GTEST_SKIP() << "rewrote " << golden;
  }
  ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
  EXPECT_EQ(dump, read_golden(golden)) << "h5dump -H of " << file.filename() << " differs from " << golden;
}

class AcdHeaderDump : public ::testing::TestWithParam<int> {};

TEST_P(AcdHeaderDump, MatchesCommittedDump) {
  const ScratchDir dir;
  const int type = GetParam();
  const auto file = testing::write(testing::sample(type), dir, "case" + std::to_string(type) + ".acd");
  compare_with_golden(file, "case" + std::to_string(type) + ".h5dump.txt");
}

INSTANTIATE_TEST_SUITE_P(CaseTypes, AcdHeaderDump, ::testing::Values(0, 1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<int>& p) { return "CaseType" + std::to_string(p.param); });

TEST(AcdExample, FirstAnalysisCaseFileMatchesCommittedDump) {
  const ScratchDir dir;
  const Description d =
      read_description(std::filesystem::path(TNA_SOURCE_DIR) / "model" / "vorn_sat" / "acase01.acd.json");
  EXPECT_EQ(d.modelName, "VORN_SAT_ACASE01");
  EXPECT_EQ(default_file_name(d), "VORN_SAT_ACASE01.acd");
  const auto file = testing::write(d, dir, default_file_name(d));
  {
    const testing::File f(file);
    // The orbit of the example: a periodic mission over one orbit period,
    // time rows from orbit noon round to orbit noon.
    EXPECT_EQ(f.attr_int("/Mission", "analysisCaseType"), 2);
    EXPECT_EQ(f.attr_real("/Mission", "period"), 6050.2473);
    const std::int64_t rows = f.attr_int("/Mission", "numberOfTimes");
    EXPECT_GE(rows, 24);
    EXPECT_LE(rows, 60);
    EXPECT_EQ(f.dataset_dims("/Mission/Times"), std::vector<hsize_t>{static_cast<hsize_t>(rows)});
    EXPECT_TRUE(f.exists("/ModelData/TimeDependent/SolarFluxes/Values"));
    EXPECT_FALSE(f.exists("/ModelData/Arrays"));  // no user arrays
    EXPECT_TRUE(f.is_group("/Submodels"));
  }
  compare_with_golden(file, "vorn_sat_acase01.h5dump.txt");
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
