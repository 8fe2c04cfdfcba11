#include "tests/support/text_files.hpp"
// A case file edited while its run goes on, run as a user runs the model:
// the run is the one of the file as the set-up judged it, whatever is done to
// the file meanwhile, in place or by an editor's save (a new file renamed
// over the old one). The run and the test take turns: the run's printed
// output goes into a pipe that the test does not read until it has made its
// edit, so that the run waits there, past its set-up, for the edit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/cool1_runs.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

// Forty cases of COOL1, each with a comment of 1700 characters: the file
// (some 70 kB) is many times what one read of it takes.
std::string forty_padded_cases() {
  std::string par = "$PARAMETERS, CSV_ENTITIES=(T1), GFF_ENTITIES='NODES', TMD_ENTITIES='NODES'\n";
  for (int k = 1; k <= 40; ++k) {
    par += "!INITIAL='CASE " + std::to_string(k) + "'\n";
    par += "# " + std::string(1700, 'p') + "\n";
    par += "CHANGE T1 = " + std::to_string(2 * k) + "\n";
  }
  return par;
}

// The text before the header of case count + 1.
std::string first_cases(const std::string& par, int count) {
  const std::size_t at = par.find("='CASE " + std::to_string(count + 1) + "'");
  return par.substr(0, par.rfind('\n', at) + 1);
}

// The file with a statement more in case 30 (after its header).
std::string with_a_statement_in_case_30(const std::string& par) {
  std::string edited = par;
  const std::size_t header = edited.find("='CASE 30'");
  edited.insert(edited.find('\n', header) + 1, "CHANGE T1 = 500\n");
  return edited;
}

// Writes `text` into the file it replaces, which keeps its identity.
void write_in_place(const fs::path& file, const std::string& text) {
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out << text;
  out.close();
  fs::resize_file(file, text.size());
}

// What a run left: its exit status, its printed output and every file of
// its folder but its inputs, the text ones with their times of day masked
// (a results file is compared by its name only: it holds the run's clock in
// its own form).
struct RunLeft {
  int status = -1;
  std::string printed;
  std::map<std::string, std::string> files;
};

RunLeft left_in(const fs::path& dir, int status, const std::string& printed) {
  RunLeft r{status, clock_masked(printed), {}};
  for (const auto& [name, text] : contents_of(dir)) {
    if (name == "COOL1.PAR" || name == "COOL1.MDB" || name == "COOL1.acd" || name == "ERRORS.TXT" ||
        name == "PRINT.TXT")
      continue;
    r.files[name] = name.ends_with(".TMD") ? std::string("(results file)") : clock_masked(text);
  }
  return r;
}

// Runs the case file in a fresh folder; `edit` (if any) is applied to the
// file once the run, past its set-up, waits on its printed output.
RunLeft run_with_edit(const std::string& tag, const std::string& par,
                      const std::function<void(const fs::path&)>& edit) {
  const fs::path dir = cool1_folder(tag);
  std::ofstream(dir / "COOL1.PAR", std::ios::binary) << par;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  ::fcntl(pipe_fds[0], F_SETPIPE_SZ, 4096);
  Start start;
  start.output = pipe_fds[1];
  const pid_t run = start_run(dir, start);
  ::close(pipe_fds[1]);
  if (edit) {
    // The run fills the pipe within its first cases; a run that never does
    // is caught by the bound (minutes), not judged by it.
    bool blocked = false;
    for (int k = 0; k < 30000 && !blocked; ++k) {
      blocked = blocked_on_pipe(run);
      if (!blocked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(blocked) << "the run did not wait on its printed output";
    // Past its set-up: the base run has started its CSV file.
    EXPECT_TRUE(fs::exists(dir / "COOL1_PAR.csv")) << "the run waits before its base run";
    edit(dir / "COOL1.PAR");
  }
  std::string printed;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    printed.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  const RunLeft left = left_in(dir, exit_status_of(run), printed);
  fs::remove_all(dir);
  return left;
}

TEST(CaseFileEdits, ACaseFileEditedWhileItsRunGoesOnChangesNothingOfTheRun) {
  const std::string par = forty_padded_cases();
  ASSERT_GT(par.size(), 64u * 1024u);
  const RunLeft judged = run_with_edit("as_judged", par, nullptr);
  // The file as judged: the base run and forty cases, each with a CSV row
  // per output time (11) and its GFF and results files.
  ASSERT_EQ(judged.status, 0);
  ASSERT_EQ(judged.files.count("COOL1_PAR0040_CASE-40.GFF"), 1u);
  ASSERT_EQ(judged.files.count("COOL1_PAR0041_CASE-41.GFF"), 0u);
  ASSERT_EQ(std::count(judged.files.at("COOL1_PAR.csv").begin(), judged.files.at("COOL1_PAR.csv").end(), '\n'),
            3 + 41 * 11);

  struct Edit {
    std::string name;
    std::function<void(const fs::path&)> apply;
  };
  const std::vector<Edit> edits = {
      {"cut to its first 10 cases", [&](const fs::path& f) { fs::resize_file(f, first_cases(par, 10).size()); }},
      {"emptied", [](const fs::path& f) { fs::resize_file(f, 0); }},
      {"overwritten with random bytes",
       [&](const fs::path& f) {
         std::mt19937 random(70);
         std::string noise(par.size(), ' ');
         for (char& c : noise) c = static_cast<char>(random() & 0xff);
         write_in_place(f, noise);
       }},
      {"5 cases appended",
       [](const fs::path& f) {
         std::ofstream out(f, std::ios::app | std::ios::binary);
         for (int k = 41; k <= 45; ++k) out << "!INITIAL='CASE " << k << "'\nCHANGE T1 = 3\n";
       }},
      {"a statement added in place", [&](const fs::path& f) { write_in_place(f, with_a_statement_in_case_30(par)); }},
      {"the same statement added by an editor's save",
       [&](const fs::path& f) {
         const fs::path saved = f.string() + ".saved";
         std::ofstream(saved, std::ios::binary) << with_a_statement_in_case_30(par);
         fs::rename(saved, f);
       }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    const RunLeft edited = run_with_edit("edited", par, edit.apply);
    EXPECT_EQ(edited.status, judged.status);
    EXPECT_TRUE(edited.printed == judged.printed) << "the printed output differs";
    EXPECT_EQ(edited.files.size(), judged.files.size());
    for (const auto& [name, text] : judged.files) {
      const auto found = edited.files.find(name);
      EXPECT_TRUE(found != edited.files.end() && found->second == text) << name;
    }
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
