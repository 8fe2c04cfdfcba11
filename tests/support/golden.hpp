// Golden files: a text compared byte for byte with a committed file under the
// tests' data folder; TNA_UPDATE_GOLDEN=1 rewrites the file after a
// deliberate change (review the difference before committing it).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tna::testing {

inline void compare_with_golden_file(const std::string& text, const std::string& folder, const std::string& name) {
  const std::filesystem::path golden = std::filesystem::path(TNA_TEST_DATA_DIR) / folder / name;
  const char* update = std::getenv("TNA_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(golden.parent_path());
    std::ofstream(golden, std::ios::binary) << text;
    GTEST_SKIP() << "rewrote " << golden;
  }
  ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
  std::ifstream in(golden, std::ios::binary);
  std::ostringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(text, expected.str()) << "differs from " << golden;
}

}  // namespace tna::testing
