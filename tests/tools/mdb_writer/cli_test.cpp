// The mdb_writer command: outputs, exit statuses and the fault options.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/tools/mdb_writer/mdb_test_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {

using namespace ::tna::mdb;  // NOLINT(google-build-using-namespace)
namespace {

// The tool is looked up in the build tree; when it has not been built, SetUp skips every Cli test
// instead of failing it.
const std::string kTool = std::string(TNA_BINARY_DIR) + "/tools/mdb_writer/mdb_writer";
const std::string kExample = std::string(TNA_SOURCE_DIR) + "/model/vorn_sat/vorn_sat.json";

// status stays -1 unless the process exited normally, so a command ended by a signal never matches
// an expected 0, 1 or 2.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Reads in binary mode so the bytes come back unchanged; a file that cannot be opened yields an
// empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

// Runs the tool through the shell with args pasted, unescaped, after the quoted tool path, so
// callers quote their own paths. Both streams go to files in dir, read back once the process has
// ended; each call overwrites the previous stdout.txt and stderr.txt.
Outcome run(const TempDir& dir, const std::string& args) {
  const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
  const std::string cmd = "'" + kTool + "' " + args + " > '" + out + "' 2> '" + err + "'";
  // std::system returns a wait status rather than the exit code, hence the WIFEXITED and
  // WEXITSTATUS decoding.
  const int raw = std::system(cmd.c_str());
  Outcome r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

// Each test gets a fresh TempDir; the capture files appear there after the first run, and
// AHeaderThatCannotBeWrittenLeavesNoDataFile counts them among the files left.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kTool)) GTEST_SKIP() << kTool << " is not built";
  }
  TempDir dir_;
};

// One run covers every normal output: the data file, the header in a chosen namespace, the text
// table of entry values, and the record listing on standard output.
TEST_F(Cli, WritesTheFileAndTheEntryValues) {
  const std::string mdb = dir_.file("VORN_SAT.MDB"), hpp = dir_.file("sizes.hpp"), table = dir_.file("sizes.txt");
  const Outcome r = run(dir_, "'" + kExample + "' -o '" + mdb + "' --flags-header '" + hpp +
                                  "' --namespace vs --flags-table '" + table + "' --list-records");
  // ASSERT rather than EXPECT, so a failed run stops before the missing data file is read.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  const std::vector<ReadRecord> recs = read_records(mdb);
  // One line per record on standard output.
  EXPECT_EQ(static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')), recs.size());
  // The listing must start with the header record at offset 0, 73 bytes long.
  EXPECT_NE(r.out.find("0 @ 0: header (73 bytes)"), std::string::npos) << r.out.substr(0, 200);
  const std::string t = slurp(table);
  for (const char* line :
       {"MODEL_NAME VORN_SAT_ACASE01        \n", "FLAGS 1 130\n", "FLAGS 4 1401\n", "FLAGS 24 7030\n",
        "FLAGS 28 1003377\n", "FLAGS 35 22\n", "FLAGS 39 2802\n", "SPRSIZ 1 1\n", "SPRSIZ 2 3\n"}) {
    EXPECT_NE(t.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(t.find("SPRNOD"), std::string::npos);
  const std::string h = slurp(hpp);
  EXPECT_NE(h.find("namespace vs {"), std::string::npos);
  EXPECT_NE(h.find("kFlags"), std::string::npos);
}

// Status 1 means the input was refused (an invalid description or an unreadable file), 0 a
// successful run or check, and 2 a command line that cannot be parsed, which also prints the usage
// text.
TEST_F(Cli, ExitStatuses) {
  const std::string bad = dir_.file("bad.json");
  // Node numbers 2 then 1 are descending, so validation refuses them; the message names node 1 at
  // its 1-based position 2 and the submodel by name and by number.
  std::ofstream(bad) << R"({"model_name": "M", "main": {"thermal_nodes": [{"number": 2}, {"number": 1}]}})";
  const std::string mdb = dir_.file("M.MDB");
  Outcome r = run(dir_, "'" + bad + "' -o '" + mdb + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.err.find(
          "mdb_writer: submodel \"M\" (1), thermal node 1 (position 2): node numbers must be unique and ascending"),
      std::string::npos)
      << r.err;
  // A refused description must leave no output file behind.
  EXPECT_FALSE(std::filesystem::exists(mdb));

  r = run(dir_, "'" + dir_.file("missing.json") + "' -o '" + mdb + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot open the file"), std::string::npos) << r.err;

  // --check needs no -o and reports its verdict on standard output.
  r = run(dir_, "'" + kExample + "' --check");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("the description is valid"), std::string::npos);

  // Usage errors: no input, no output, two inputs, --split without a value or with a non-numeric
  // one, an unknown option, and --drop-values with two fields where FaultOptions passes three.
  for (const char* args : {"", "-o x.MDB", "a.json b.json -o x", "a.json -o x --split", "a.json -o x --split ten",
                           "a.json -o x --frobnicate", "a.json -o x --drop-values 1:2"}) {
    r = run(dir_, args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("usage: mdb_writer"), std::string::npos) << args;
  }
}

// A description the JSON reader refuses ends the program with status 1 and a
// message naming the file and the line; nothing is written.
TEST_F(Cli, BadJsonIsRefusedWithItsFileAndLine) {
  const std::string bad = dir_.file("bad.json"), mdb = dir_.file("M.MDB");
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {"{\"model_name\": \"M\",\n \"main\": {\"thermal_nodes\": [{\"number\": 1, \"T\": 1e999}]}}",
       ": line 2, column 48: number overflow parsing '1e999'"},
      {"{\"model_name\": \"M\",\n \"main\": {\"thermal_nodes\": [{\"number\": 1, \"T\": 5,\n   \"C\": 1, \"T\": 7}]}}",
       ": line 3, column 12: the key \"T\" is given twice in its object"},
  };
  for (const Case& c : cases) {
    std::ofstream(bad) << c.json;
    const Outcome r = run(dir_, "'" + bad + "' -o '" + mdb + "'");
    EXPECT_EQ(r.status, 1) << r.err;
    // The whole of standard error is compared, so the message must be its only line.
    EXPECT_EQ(r.err, "mdb_writer: " + bad + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(mdb));
  }
}

// A description with a million wrongly typed values: the first 20 problems,
// then one line that counts the rest; the exit status stays 1.
TEST_F(Cli, AMillionProblemsGiveTwentyLinesAndACount) {
  const std::string many = dir_.file("many.json"), mdb = dir_.file("M.MDB");
  const std::string first = "mdb_writer: " + many + ": main.arrays[0].values[0]: expected a number";
  struct Case {
    std::size_t values;
    std::size_t lines;  // of standard error
    std::string last;   // its last line
  };
  // Up to 20 problems are all printed. From 21 on, the first 20 lines are followed by a count of
  // the rest: 21 values give "1 more problem", and 1000000 give 1000000 - 20 = 999980 "more
  // problems", plural only above one.
  const Case cases[] = {
      {20, 20, "mdb_writer: " + many + ": main.arrays[0].values[19]: expected a number"},
      {21, 21, "mdb_writer: \u2026 and 1 more problem"},
      {1000000, 21, "mdb_writer: \u2026 and 999980 more problems"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    {
      // The inner block closes the stream, so the file is complete on disk before the tool reads
      // it.
      std::ofstream json(many);
      json << R"({"model_name": "M", "main": {"thermal_nodes": [{"number": 1}], )"
           << R"("arrays": [{"name": "A", "type": "real", "values": [)";
      // Every value is the string "x", a wrong type in a real array; a comma precedes every value
      // but the first.
      for (std::size_t k = 0; k < c.values; ++k) json << (k == 0 ? "" : ",") << R"("x")";
      json << "]}]}}";
    }
    const Outcome r = run(dir_, "'" + many + "' -o '" + mdb + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(static_cast<std::size_t>(std::count(r.err.begin(), r.err.end(), '\n')), c.lines) << r.err.substr(0, 2000);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), first);
    // Searching back from size() - 2 skips the final newline, so last is the newline that ends the
    // second-to-last line.
    const std::size_t last = r.err.rfind('\n', r.err.size() - 2);
    EXPECT_EQ(r.err.substr(last + 1), c.last + "\n");
    EXPECT_FALSE(std::filesystem::exists(mdb));
  }
}

// The data file and the entry program's header are written together or not
// at all: a header that cannot be written leaves no new data file, and an
// existing one as it was.
TEST_F(Cli, AHeaderThatCannotBeWrittenLeavesNoDataFile) {
  const std::string mdb = dir_.file("VORN_SAT.MDB");
  // The header's folder does not exist, so writing the header must fail.
  const std::string header = dir_.file("no-such-folder") + "/sizes.hpp";
  Outcome r = run(dir_, "'" + kExample + "' -o '" + mdb + "' --flags-header '" + header + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("sizes.hpp: cannot write the file"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(mdb));
  // Second case: a data file already there must survive byte for byte, this time with the table as
  // the output that cannot be written.
  std::ofstream(mdb) << "the old file";
  r = run(dir_, "'" + kExample + "' -o '" + mdb + "' --flags-table '" + header + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(slurp(mdb), "the old file");
  std::vector<std::string> left;
  // Listing the folder shows that no other file was left behind: only the old data file and the
  // two capture files.
  for (const auto& e : std::filesystem::directory_iterator(dir_.file(""))) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"VORN_SAT.MDB", "stderr.txt", "stdout.txt"}));
}

// Options that make the tool write deliberately faulty files; each run reads the records back and
// checks the injected fault. The record indexes below depend on the layout of the example
// description.
TEST_F(Cli, FaultOptions) {
  const std::string mdb = dir_.file("F.MDB");
  Outcome r = run(dir_, "'" + kExample + "' -o '" + mdb +
                            "' --version-field 21 --stored-name VORN_SATXACASE01 --unknown-list 1:245");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<ReadRecord> recs = read_records(mdb);
  // The header record holds the version field as a 32-bit integer at byte 69, and the stored name
  // in its first 16 bytes.
  EXPECT_EQ(i32_at(recs[0].bytes, 69), 21);
  EXPECT_EQ(text(recs[0].bytes, 0, 16), "VORN_SATXACASE01");
  // List number 245 shows up in record 7 at integer 2 * 245 - 1 = 489, and as the first integer of
  // the record third from the end.
  EXPECT_EQ(ints(recs[7].bytes).at(2 * 245 - 1), 1);
  EXPECT_EQ(ints(recs[recs.size() - 3].bytes), (std::vector<std::int32_t>{245, 1, 1, 0}));

  r = run(dir_, "'" + kExample + "' -o '" + mdb + "' --bad-frame 9");
  ASSERT_EQ(r.status, 0) << r.err;
  recs = read_records(mdb);
  // With --bad-frame 9, the file still reads as ten records, and the last has a bad trailer.
  EXPECT_EQ(recs.size(), 10u);
  EXPECT_EQ(recs.back().status, io::kBadTrailer);

  r = run(dir_, "'" + kExample + "' -o '" + mdb + "' --truncate-at 1000");
  ASSERT_EQ(r.status, 0) << r.err;
  // --truncate-at cuts the file to exactly that many bytes.
  EXPECT_EQ(std::filesystem::file_size(mdb), 1000u);

  // Here --drop-values takes three fields, which is accepted; --short-record 5:2 leaves record 5
  // with 2 bytes, and --item-id 1:4:9 makes 9 the first integer of record 14.
  r = run(dir_, "'" + kExample + "' -o '" + mdb + "' --drop-values 1:3:1 --item-id 1:4:9 --short-record 5:2");
  ASSERT_EQ(r.status, 0) << r.err;
  recs = read_records(mdb);
  EXPECT_EQ(recs[5].bytes.size(), 2u);
  EXPECT_EQ(ints(recs[12].bytes), (std::vector<std::int32_t>{3, 2, 258, 0}));
  EXPECT_EQ(ints(recs[14].bytes).at(0), 9);

  r = run(dir_, "'" + kExample + "' -o '" + mdb + "' --split 100");
  ASSERT_EQ(r.status, 0) << r.err;
  recs = read_records(mdb);
  // With --split 100, record 6 carries kTypeSplit and record 7 holds a single integer.
  EXPECT_EQ(ints(recs[6].bytes), (std::vector<std::int32_t>{1, kTypeSplit, 580, 0}));
  EXPECT_EQ(ints(recs[7].bytes), (std::vector<std::int32_t>{6}));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
