// The example model's base run twice in one process, as a case that starts
// again from the loaded state runs it: the set-up writes the loaded state to
// the state file; the initial and execution blocks run; the state file is
// restored, the case state reset and the two blocks run again. The second run
// prints the same pages as the first (numbered on from them) and writes the
// same results-file data, as the next solution of the same base name.
#include "driver/case_state.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_services.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/run_end.hpp"
#include "model/vorn_sat/vorn_sat_blocks.hpp"
#include "output/print_page.hpp"
#include "runtime/units.hpp"
#include "store/run_setup.hpp"
#include "store/state_file.hpp"
#include "tests/support/run_end_guard.hpp"
#include "tests/support/text_files.hpp"
#include "vorn_sat_sizes.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

const fs::path kExample = TNA_EXAMPLE_DIR;
constexpr const char* kResults = "VORN_SAT_ACASE01.TMD";

// What the command writes on its standard output.
std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// The dump of a results file without its first line, which names the file.
std::string results_dump(const std::string& file) {
  const std::string dump = command_output("h5dump -p '" + file + "'");
  const std::size_t first_line = dump.find('\n');
  return first_line == std::string::npos ? std::string() : dump.substr(first_line + 1);
}

// The page banners of printed output: lines that start with the product name
// and end with the page number in five columns.
bool is_banner(const std::string& line) {
  return line.rfind(" " + std::string(kProductName), 0) == 0 && line.size() > 10 &&
         line.compare(line.size() - 10, 5, "Page ") == 0;
}

// The printed output with every page number lowered by `pages`; the number of
// banners it holds in `banners` and its first page number in `first`.
std::string renumbered(const std::string& text, int pages, int& banners, int& first) {
  banners = 0;
  first = 0;
  std::string out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (is_banner(line)) {
      const int page = std::stoi(line.substr(line.size() - 5));
      if (banners++ == 0) first = page;
      char field[16];
      std::snprintf(field, sizeof field, "%5d", page - pages);
      line.replace(line.size() - 5, 5, field);
    }
    out += line + "\n";
  }
  return out;
}

class CaseState : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("tna_case_state_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const char* file : {"VORN_SAT.MDB", "VORN_SAT_ACASE01.acd"}) fs::copy_file(kExample / file, dir_ / file);
    // With a parameter-case file the set-up writes the loaded state to the
    // state file; it judges the file first, which must hold a case.
    std::ofstream(dir_ / "VORN_SAT.PAR") << "$PARAMETERS\n!INITIAL\n";
    fs::current_path(dir_);
    reset_all_for_tests();
  }
  void TearDown() override {
    reset_all_for_tests();
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }

  // The entry program's part before the run driver.
  static void enter_model() {
    for (int k = 1; k <= kFlagsWords; ++k) FLAGS(k) = tna_model_sizes::kFlags[static_cast<std::size_t>(k - 1)];
    for (int k = 1; k <= 5; ++k) SPRSIZ(k) = tna_model_sizes::kSprsiz[static_cast<std::size_t>(k - 1)];
    SVMNAM(tna_model_sizes::kModelName);
    register_model_blocks(vorn_sat_blocks());
    register_run_services();
    make_run_end_throw();
  }

  fs::path old_cwd_;
  fs::path dir_;
};

TEST_F(CaseState, TheBaseRunRepeatedAfterTheRestoreAndTheCaseResetPrintsAndWritesTheSameResults) {
  ASSERT_EQ(io::unit_reopen_stdout((dir_ / "print.txt").string()), 0);
  enter_model();
  std::int64_t first_run_end = -1;
  std::int32_t restore_status = -1;
  run_setup_hooks().run_loop = [&](std::int32_t, std::string_view, std::int32_t& status) {
    status = 0;
    gcc_setparnam("ORIGINAL");
    model_blocks().IN0001();
    model_blocks().EXECTN();
    io::unit_flush(kUnitPrint);
    first_run_end = static_cast<std::int64_t>(fs::file_size(dir_ / "print.txt"));
    // The "!INITIAL" path: restore, keep the title, reset the case state;
    // the case's page starts with one line used.
    const auto title = gcc_getparnam();
    RSTCOM(kUnitState, restore_status);
    gcc_setparnam(title.view());
    reset_case_state();
    model_blocks().IN0001();
    PRTINF.LinesUsed = 1;
    model_blocks().EXECTN();
  };
  MAINA(tna_model_sizes::kModelName);
  // The close-down finishes the results files.
  EXPECT_EQ(run_end_status([] { SUCCES(); }), 0);
  EXPECT_EQ(restore_status, 0);

  io::unit_flush(kUnitPrint);
  const std::string printed = read_text(dir_ / "print.txt");
  ASSERT_GT(first_run_end, 0);
  const std::string first = printed.substr(0, static_cast<std::size_t>(first_run_end));
  const std::string second = printed.substr(static_cast<std::size_t>(first_run_end));
  int pages = 0, first_page = 0;
  EXPECT_EQ(renumbered(first, 0, pages, first_page), first);
  EXPECT_EQ(first_page, 1);
  EXPECT_GE(pages, 11);  // the final transient's eleven nodal tables at least
  int second_pages = 0, second_first_page = 0;
  const std::string second_as_first = renumbered(second, pages, second_pages, second_first_page);
  EXPECT_EQ(second_pages, pages);
  EXPECT_EQ(second_first_page, pages + 1);  // the page number runs on
  EXPECT_TRUE(second_as_first == first) << "the second run printed other lines than the first";

  // The second run's first slice starts a new solution of the base name.
  ASSERT_TRUE(fs::exists(dir_ / kResults));
  ASSERT_TRUE(fs::exists(dir_ / (std::string(kResults) + "2")));
  EXPECT_FALSE(fs::exists(dir_ / (std::string(kResults) + "3")));
  const std::string dump = results_dump(kResults);
  std::string dump2 = results_dump(std::string(kResults) + "2");
  ASSERT_NE(dump.find("\"Solution number 1"), std::string::npos);
  const std::size_t solution = dump2.find("\"Solution number 2");
  ASSERT_NE(solution, std::string::npos);
  dump2.replace(solution, 18, "\"Solution number 1");
  EXPECT_TRUE(dump2 == dump) << "the second results file differs from the first beyond its solution number";
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
