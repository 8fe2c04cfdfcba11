// The case file is read once, when the run loop is prepared, and the runs
// take their cases from that text: whatever happens to the file while the
// cases run (cut, emptied, overwritten, added to, saved anew by an editor),
// the run is the one of the file as it was judged. Each edit is made by the
// model's execution block of one case, so that the test and the run take
// turns without any timing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/run_end.hpp"
#include "paramcases/case_file.hpp"
#include "paramcases/parwrt.hpp"
#include "paramcases/records.hpp"
#include "paramcases/run_loop.hpp"
#include "store/state_file.hpp"
#include "tests/paramcases/par_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

// What a run did: the blocks it called (with the values its statements
// set), its printed lines and every per-case file it left.
struct RunRecord {
  std::int32_t status = -99;
  std::vector<std::string> calls;
  std::vector<std::string> printed;
  std::vector<std::vector<std::string>> frames;  // the messages among them
  std::map<std::string, std::string> files;
};

class HeldCaseFile : public ParFixture {
 protected:
  void SetUp() override {
    ParFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(load_constants_model_with_state());
    print_state_ = PRTINF;
  }
  void TearDown() override {
    close_state_and_cases();
    ParFixture::TearDown();
  }

  fs::path par_path() const { return dir() / "CONSTS.PAR"; }

  // Runs the file as the set-up and the run loop do: the preparation first,
  // then the runs. `edit` is called by the execution block of case
  // `edit_after` once it has written its output.
  RunRecord run(const std::string& content, std::int32_t edit_after = 0, const std::function<void()>& edit = {}) {
    io::unit_close(kUnitParameters);
    std::ofstream(par_path(), std::ios::binary | std::ios::trunc) << content;
    return run_as_written(edit_after, edit);
  }

  // The same with the file as it stands.
  RunRecord run_as_written(std::int32_t edit_after = 0, const std::function<void()>& edit = {}) {
    for (const auto& entry : fs::directory_iterator(dir()))
      if (entry.path().filename().string().starts_with("CONSTS_PAR")) fs::remove(entry.path());
    par_reset_for_tests();
    std::int32_t restored = -1;
    RSTCOM(kUnitState, restored);  // every run starts from the model as loaded
    EXPECT_EQ(restored, 0);
    PRTINF = print_state_;  // and from its first page
    RunRecord r;
    ModelBlocks b;
    b.IN0001 = [&r] { r.calls.push_back("IN0001 " + std::string(gcc_getparnam().trimmed())); };
    b.EXECTN = [&] {
      std::ostringstream s;
      s << "EXECTN " << PARNUM(2) << " TIMEND " << GLOR.TIMEND;
      r.calls.push_back(s.str());
      PARWRT("OUTPUTS");
      GLOR.TIMEND = -1.0;
      if (edit && PARNUM(2) == edit_after) edit();
    };
    register_model_blocks(b);
    io::unit_close(kUnitParameters);
    capture_print();
    EXPECT_EQ(io::unit_open(kUnitParameters, par_path().string(), io::Form::Formatted, "OLD"), 0);
    std::vector<RunOutputFile> outputs;
    par_prepare_run_loop("CONSTS", kUnitParameters, outputs, r.status);
    if (r.status == 0) PARAMX(1, "CONSTS", r.status, kUnitState, kUnitParameters, kUnitCsv);
    io::unit_close(kUnitParameters);
    const std::string out = printed();
    r.printed = split_lines(out);
    r.frames = printed_frames(out);
    capture_print();
    for (const auto& entry : fs::directory_iterator(dir())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("CONSTS_PAR")) r.files[name] = read_text(entry.path());
    }
    return r;
  }

 private:
  PrtinfRecord print_state_;
};

// Forty cases: each sets TIMEND (which the execution block records) and the
// user constant ALPHA (a column of the CSV file), every third starts from
// the loaded state. `padding`: the characters of a comment line after each
// case's header, to make the file as large as a test needs.
std::string forty_cases(std::size_t padding) {
  std::string par = "$PARAMETERS, CSV_ENTITIES=(ALPHA,TIMEND), GFF_ENTITIES='NODES'\n";
  for (int k = 1; k <= 40; ++k) {
    par += std::string(k % 3 == 0 ? "!INITIAL" : "!FINAL") + "='CASE " + std::to_string(k) + "'\n";
    if (padding > 0) par += "# " + std::string(padding, 'p') + "\n";
    par += "CHANGE TIMEND = " + std::to_string(10 * k) + "\nCHANGE ALPHA = " + std::to_string(k) + ".5\n";
  }
  return par;
}

// The first `count` cases of the file: the text before the header of case
// count + 1.
std::string first_cases(const std::string& par, int count) {
  const std::size_t at = par.find("='CASE " + std::to_string(count + 1) + "'");
  return par.substr(0, par.rfind('\n', at) + 1);
}

// Writes `text` over the file in place: the file keeps its identity (inode),
// as an editor that writes into the file it opened does.
void write_in_place(const fs::path& file, const std::string& text) {
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out << text;
  out.close();
  fs::resize_file(file, text.size());
}

// Five more cases at the end of the file.
std::string five_more_cases() {
  std::string more;
  for (int k = 41; k <= 45; ++k) more += "!FINAL='CASE " + std::to_string(k) + "'\nCHANGE TIMEND = 7\n";
  return more;
}

// The file with one statement more in case 20 (after its header).
std::string with_a_statement_in_case_20(const std::string& par) {
  std::string edited = par;
  const std::size_t header = edited.find("='CASE 20'");
  edited.insert(edited.find('\n', header) + 1, "CHANGE TIMEND = 99999\n");
  return edited;
}

TEST_F(HeldCaseFile, EditsOfTheFileWhileTheCasesRunChangeNothingOfTheRun) {
  struct Size {
    std::string name;
    std::size_t padding;
  };
  // A small file is read in one piece; a large one (64 kB and more, many
  // times what one read of the file takes) is read in many.
  const std::vector<Size> sizes = {{"a small file", 0}, {"a file of 64 kB", 1600}};
  struct Edit {
    std::string name;
    std::function<void(const fs::path&, const std::string&)> apply;  // the file and its text as judged
  };
  const std::vector<Edit> edits = {
      {"cut to its first 10 cases",
       [](const fs::path& f, const std::string& par) { fs::resize_file(f, first_cases(par, 10).size()); }},
      {"emptied", [](const fs::path& f, const std::string&) { fs::resize_file(f, 0); }},
      {"overwritten with random bytes",
       [](const fs::path& f, const std::string& par) {
         std::mt19937 random(70);
         std::string noise(par.size(), ' ');
         for (char& c : noise) c = static_cast<char>(random() & 0xff);
         write_in_place(f, noise);
       }},
      {"5 cases appended",
       [](const fs::path& f, const std::string&) { std::ofstream(f, std::ios::app) << five_more_cases(); }},
      {"a statement added in place",
       [](const fs::path& f, const std::string& par) { write_in_place(f, with_a_statement_in_case_20(par)); }},
      {"a statement added by an editor's save (a new file renamed over the old one)",
       [](const fs::path& f, const std::string& par) {
         const fs::path saved = f.string() + ".saved";
         std::ofstream(saved, std::ios::binary) << with_a_statement_in_case_20(par);
         fs::rename(saved, f);
       }},
  };
  gcc_setformat("F9.3");
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.name);
    const std::string par = forty_cases(size.padding);
    if (size.padding > 0) {
      ASSERT_GT(par.size(), 64u * 1024u);
    }
    const RunRecord judged = run(par);
    // The file as judged: the base run and forty cases, each with its
    // statements, one CSV row and one GFF file each.
    ASSERT_EQ(judged.status, 0);
    ASSERT_EQ(judged.calls.size(), 2u + 40u + 40u / 3u);
    EXPECT_EQ(judged.calls.back(), "EXECTN 40 TIMEND 400");
    ASSERT_EQ(judged.files.size(), 1u + 41u);
    EXPECT_EQ(lines_of(dir() / "CONSTS_PAR.csv").size(), 3u + 41u);
    for (const Edit& edit : edits) {
      SCOPED_TRACE(edit.name);
      const RunRecord edited = run(par, 6, [&] { edit.apply(par_path(), par); });
      EXPECT_EQ(edited.status, judged.status);
      EXPECT_EQ(edited.calls, judged.calls);
      EXPECT_EQ(edited.printed, judged.printed);
      EXPECT_EQ(edited.files.size(), judged.files.size());
      for (const auto& [name, text] : judged.files) {
        const auto found = edited.files.find(name);
        EXPECT_TRUE(found != edited.files.end() && found->second == text) << name;
      }
    }
  }
}

// The text a run holds is bounded: a file of 64 MiB (its lines comments of
// 65536 characters, the longest a line may be, after one case) runs; one
// byte more is refused before anything runs, naming the file and the bound.
TEST_F(HeldCaseFile, AFileLargerThanARunHoldsIsRefusedNamingItAndTheBound) {
  ASSERT_EQ(kParMaxFileBytes, 64 * 1024 * 1024);
  const std::string head = "$PARAMETERS, PARMONLY\n!FINAL='BIG'\nCHANGE TIMEND = 5\n";
  const std::string comment = "#" + std::string(kParMaxLineLength - 1, 'c') + "\n";
  const auto write_file = [&](std::size_t bytes) {
    std::ofstream out(par_path(), std::ios::binary | std::ios::trunc);
    out << head;
    std::size_t left = bytes - head.size();
    for (; left >= comment.size(); left -= comment.size()) out << comment;
    if (left > 0) out << "#" << std::string(left - 1, 'c');
  };
  const std::size_t bound = static_cast<std::size_t>(kParMaxFileBytes);
  write_file(bound);
  ASSERT_EQ(fs::file_size(par_path()), bound);
  const RunRecord at_bound = run_as_written();
  EXPECT_EQ(at_bound.status, 0);
  EXPECT_EQ(at_bound.calls, (std::vector<std::string>{"EXECTN 1 TIMEND 5"}));

  write_file(bound + 1);
  ASSERT_EQ(fs::file_size(par_path()), bound + 1);
  const RunRecord above = run_as_written();
  EXPECT_EQ(above.status, 1);
  EXPECT_TRUE(above.calls.empty());
  EXPECT_EQ(above.frames,
            (std::vector<std::vector<std::string>>{failure(
                "Parameter Case file " + par_path().string() +
                    " is larger than 67108864 bytes@The run reads the whole file before it starts and holds it; "
                    "split its cases over several files and runs",
                1, "PARAMX")}));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
