// The JSON form of a description and the command-line tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "tests/tools/acd_writer/acd_test_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {

using namespace ::tna::acd;  // NOLINT(google-build-using-namespace)
namespace {

using testing::File;
using testing::ScratchDir;

// The JSON form of testing::sample(4).
constexpr const char* kSample4 = R"({
  "modelName": "SAMPLE",
  "model": {
    "caseType": 4,
    "thermalNodes": [[1, 3], 99],
    "mission": {"times": [0, 50, 100], "wavebands": [1e-7, 4e-6, 1e-3]},
    "static": {"nodes": [1, 2, 3], "albedo": [1.5, 2.5, 3.5], "planet": [0.25, 0.5, 0.75],
               "remainder": [0, 0, 1], "solar": [10, 20, 30]},
    "timeDependent": {
      "albedo": {"nodes": [1, 2], "values": [[1, 2], [3, 4], [5, 6]]},
      "solar": {"nodes": [3], "values": [[7], [8], [9]]},
      "remainder": {"nodes": [2], "values": [[0.5], [0.25], [0.125]]},
      "radiativeConductors": {
        "pairs": [{"nodeI": 1, "nodeJ": 2}, {"pathI": "", "nodeI": 2, "pathJ": "SUB1", "nodeJ": 10}],
        "bandValues": [[[0.1, 0.2], [0.3, 0.4]], [[0.5, 0.6], [0.7, 0.8]], [[0.9, 1.0], [1.1, 1.2]]]
      }
    },
    "arrays": [
      {"name": "REAL5", "values": [1, 2, 3, 4, 5]},
      {"name": "TAB34", "type": "table", "points": [[10, 20, 30], [1, 2, 3, 4]],
       "values": [100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111]}
    ],
    "submodels": [
      {"name": "SUB2", "caseType": 1,
       "static": {"nodes": [5], "albedo": [0.1], "planet": [0.2], "remainder": [0.3], "solar": [0.4]}},
      {"name": "SUB1", "thermalNodes": [10, 11],
       "arrays": [
         {"name": "TAB223", "type": "table", "points": [[0, 1], [5, 6], [-1, 0, 1]],
          "values": [0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5]},
         {"name": "PAIRS", "type": "real", "dimensions": [2, 3], "values": [1, 10, 2, 20, 4, 40]}
       ],
       "submodels": [{"name": "INNER"}]}
    ]
  }
})";

// Runs a shell command through popen and reads all its standard output in 4096-byte chunks until
// end of file. It then appends "[status N]" with the raw wait status from pclose; on POSIX that is
// the exit code times 256, so exit 1 shows as 256 and exit 2 as 512. Standard error is caught only
// when the command itself redirects it.
std::string run(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  // A failed popen returns a marker without any status, which no expected output matches.
  if (pipe == nullptr) return "popen failed";
  std::string out;
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  // pclose waits for the command to end; it is called only after all of its output has been read.
  out += "[status " + std::to_string(::pclose(pipe)) + "]";
  return out;
}

// The whole file, data included, as h5dump shows it, run in the file's
// directory so that the dump does not name the directory.
std::string full_dump(const std::filesystem::path& file) {
  // Without -H the dump holds every value, so two files compare equal only when both their data
  // and their layout match.
  return run("cd '" + file.parent_path().string() + "' && h5dump '" + file.filename().string() + "' 2>&1");
}

// The JSON text kSample4 and the structs of testing::sample(4) must give identical full dumps. The
// search for "DATA" makes sure the dump holds data and not just an error, since two equal error
// texts would also compare equal.
TEST(AcdJson, SameFileAsTheDescriptionInMemory) {
  const ScratchDir from_json;
  const ScratchDir from_structs;
  const auto a = testing::write(description_from_json(nlohmann::json::parse(kSample4)), from_json);
  const auto b = testing::write(testing::sample(4), from_structs);
  const std::string dump = full_dump(a);
  EXPECT_NE(dump.find("DATA"), std::string::npos) << dump;
  EXPECT_EQ(dump, full_dump(b));
}

// Only solar is given, so albedo and remainder come back as zeros, one per node: two nodes give
// {0, 0}, and the description still validates.
TEST(AcdJson, StaticQuantitiesLeftOutAreZero) {
  const auto d = description_from_json(
      nlohmann::json::parse(R"({"model": {"caseType": 1, "static": {"nodes": [4, 5], "solar": [7, 8]}}})"));
  EXPECT_EQ(d.root.staticLoads.solar, (std::vector<double>{7, 8}));
  EXPECT_EQ(d.root.staticLoads.albedo, (std::vector<double>{0, 0}));
  EXPECT_EQ(d.root.staticLoads.remainder, (std::vector<double>{0, 0}));
  EXPECT_TRUE(validate(d).empty());
}

// Each fault entry is keyed by its kind and carries its argument in "type", "dims" or "value". A
// JSON integer becomes std::int64_t, a fraction becomes a double, and a string stays text.
TEST(AcdJson, ReadsOptionsAndFaults) {
  const auto d = description_from_json(nlohmann::json::parse(R"({
    "model": {},
    "options": {"allowLongNames": true, "allowUnknownNodes": true, "stringPad": "nullpad",
                "reverseCompoundFields": true, "extraCompoundField": true,
                "faults": [{"omit": "SUB1|Mission/Times"},
                           {"retype": "Mission@period", "type": "integer"},
                           {"reshape": "Mission/Times", "dims": [3, 1]},
                           {"set": "ModelData/NodeList[2]", "value": 4711},
                           {"set": "Mission@period", "value": -2.5},
                           {"set": "ModelData/Arrays/ArrayInformation#arrayName[0]", "value": "LONGNAME"}]}
  })"));
  const Options& o = d.options;
  EXPECT_TRUE(o.allowLongNames && o.allowUnknownNodes && o.reverseCompoundFields && o.extraCompoundField);
  EXPECT_EQ(o.stringPad, StringPad::NullPad);
  // ASSERT ends the test before the indexing below if fewer than six faults were read.
  ASSERT_EQ(o.faults.size(), 6u);
  EXPECT_EQ(o.faults[0].kind, Fault::Kind::Omit);
  EXPECT_EQ(o.faults[0].target.model, "SUB1");
  EXPECT_EQ(o.faults[1].kind, Fault::Kind::Retype);
  EXPECT_EQ(o.faults[1].type, ElementType::Integer);
  EXPECT_EQ(o.faults[2].dims, (std::vector<std::uint64_t>{3, 1}));
  EXPECT_EQ(o.faults[3].target.index, std::optional<std::uint64_t>{2});
  EXPECT_EQ(o.faults[3].value, Value{std::int64_t{4711}});
  EXPECT_EQ(o.faults[4].value, Value{-2.5});
  EXPECT_EQ(o.faults[5].value, Value{std::string("LONGNAME")});
}

// Each message starts with the location of the offending JSON value, as a slash path from the
// document root ("/" for the root itself), followed by the reason. 4294967296 is 2^32, one past
// the largest 32-bit unsigned value.
TEST(AcdJson, RefusesMalformedDescriptionsNamingTheLocation) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {R"({})", "/: missing \"model\""},
      {R"([])", "/: expected an object"},
      {R"({"model": {}, "extra": 1})", "/extra: unknown key"},
      {R"({"model": {"caseTyp": 2}})", "/model/caseTyp: unknown key"},
      {R"({"model": {"caseType": "2"}})", "/model/caseType: expected an integer"},
      {R"({"model": {"caseType": 2.5}})", "/model/caseType: expected an integer"},
      {R"({"model": {"caseType": 4294967296}})", "/model/caseType: the integer 4294967296 is out of range"},
      {R"({"model": {"name": "ROOT"}})", "/model/name: the main model takes its name from \"modelName\""},
      {R"({"model": {"submodels": [{"caseType": 0}]}})", "/model/submodels/0: missing \"name\""},
      {R"({"model": {"mission": {"times": [0, "1"]}}})", "/model/mission/times/1: expected a number"},
      {R"({"model": {"mission": {"arcs": [{"start": 0, "startFirst": 0, "endFirst": 1}]}}})",
       "/model/mission/arcs/0: missing \"endAll\""},
      {R"({"model": {"thermalNodes": [[5, 1]]}})", "/model/thermalNodes/0: the range [5, 1] is empty or too large"},
      {R"({"model": {"thermalNodes": [[1, 2, 3]]}})", "/model/thermalNodes/0: a range is [first, last]"},
      {R"({"model": {"arrays": [{"name": "A", "type": "integer"}]}})",
       "/model/arrays/0/type: expected \"real\" or \"table\""},
      {R"({"model": {"arrays": [{"values": [1]}]}})", "/model/arrays/0: missing \"name\""},
      {R"({"model": {"timeDependent": {"radiativeConductors": {"pairs": [{"nodeI": 1}]}}}})",
       "/model/timeDependent/radiativeConductors/pairs/0: missing \"nodeJ\""},
      {R"({"model": {}, "options": {"stringPad": "zero"}})",
       "/options/stringPad: expected \"space\", \"nullterm\" or \"nullpad\""},
      {R"({"model": {}, "options": {"faults": [{"drop": "Mission"}]}})",
       "/options/faults/0: expected one of \"omit\", \"retype\", \"reshape\", \"set\""},
      {R"({"model": {}, "options": {"faults": [{"retype": "Mission@period", "type": "float"}]}})",
       "/options/faults/0/type: expected \"integer\", \"real\" or \"text\""},
      {R"({"model": {}, "options": {"faults": [{"set": "Mission@x"}]}})", "/options/faults/0: missing \"value\""},
      {R"({"model": {}, "options": {"faults": [{"omit": "A|B@"}]}})",
       "/options/faults/0: object reference \"A|B@\": the attribute name after '@' is empty"},
  };
  // A case passes only if description_from_json throws DescriptionError; its messages are joined
  // with newlines and searched for the expected text. Any other exception escapes the catch and
  // fails the test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      description_from_json(nlohmann::json::parse(c.json));
      // Reached only when the description was accepted.
      ADD_FAILURE() << "accepted";
    } catch (const DescriptionError& e) {
      std::string all;
      for (const auto& m : e.messages()) all += m + "\n";
      EXPECT_NE(all.find(c.message), std::string::npos) << all;
    }
  }
}

// Each pass wraps the model built so far as the only submodel of a new object named "S". After 101
// passes the outermost object sits above a chain of 101 submodel levels, the innermost being the
// empty object.
TEST(AcdJson, RefusesSubmodelsNestedTooDeeply) {
  nlohmann::json model = nlohmann::json::object();
  for (int level = 0; level < 101; ++level) {
    nlohmann::json parent = {{"name", "S"}, {"submodels", nlohmann::json::array({std::move(model)})}};
    model = std::move(parent);
  }
  // The outermost object becomes the main model, which must not carry a name of its own, as the
  // "/model/name" case above shows.
  model.erase("name");
  try {
    description_from_json({{"model", model}});
    ADD_FAILURE() << "accepted";
  } catch (const DescriptionError& e) {
    EXPECT_NE(std::string(e.what()).find("submodels nested deeper than 99 levels"), std::string::npos) << e.what();
  }
}

TEST(AcdJson, ReadDescriptionNamesTheFile) {
  const ScratchDir dir;
  const auto path = dir / "broken.json";
  std::ofstream(path) << R"({"model": {"caseType": 2)";
  try {
    read_description(path);
    ADD_FAILURE() << "accepted";
  } catch (const DescriptionError& e) {
    EXPECT_NE(std::string(e.what()).find(path.string() + ": line 1, column 25: syntax error"), std::string::npos)
        << e.what();
  }
  // A file that cannot be opened is refused with the same exception type.
  EXPECT_THROW(read_description(dir / "missing.json"), DescriptionError);
}

// --- command line -------------------------------------------------------------

struct CliResult {
  // The value run_cli returns, followed by what it wrote to its output and error streams.
  int status;
  std::string out;
  std::string err;
};

// Calls run_cli in this process with string streams in place of standard output and error, so a
// test sees both texts and the status without starting a program.
CliResult cli(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = run_cli(args, out, err);
  return {status, out.str(), err.str()};
}

// Each test gets a fresh scratch folder whose sample.json holds kSample4. dir_ is declared before
// description_, so it already exists when description_ is built from it.
class AcdCli : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(description_) << kSample4; }
  ScratchDir dir_;
  std::filesystem::path description_ = dir_ / "sample.json";
};

// A successful run reports "wrote PATH" on standard output and nothing on standard error, and the
// file carries the sample's case type 4.
TEST_F(AcdCli, WritesTheFile) {
  const auto out = dir_ / "out.acd";
  const auto r = cli({description_.string(), "-o", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "wrote " + out.string() + "\n");
  EXPECT_TRUE(r.err.empty());
  const File f(out);
  EXPECT_EQ(f.attr_int("/Mission", "analysisCaseType"), 4);
}

// --check reports on the description and writes no file, even when -o names one.
TEST_F(AcdCli, CheckWritesNothing) {
  const auto r = cli({"--check", description_.string(), "-o", (dir_ / "none.acd").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("description is sound"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "none.acd"));
}

// Fault options take REF=ARG: a value for --set, a type name for --retype and extents joined by
// "x" for --reshape. --extra-field puts a member named "spare" first in the compound, as the last
// check reads.
TEST_F(AcdCli, FaultOptionsBreakTheFile) {
  const auto out = dir_ / "broken.acd";
  const auto r = cli({description_.string(), "-o", out.string(), "--omit", "Mission/Wavebands", "--set",
                      "ModelData/NodeList@count=-4", "--retype", "SUB2|ModelData/NodeList=real", "--reshape",
                      "Mission/Times=3x1", "--string-pad", "nullpad", "--extra-field"});
  ASSERT_EQ(r.status, 0) << r.err;
  const File f(out);
  EXPECT_FALSE(f.exists("/Mission/Wavebands"));
  EXPECT_EQ(f.attr_int("/ModelData/NodeList", "count"), -4);
  EXPECT_EQ(f.dataset_type("/Submodels/SUB2/ModelData/NodeList").cls, H5T_FLOAT);
  EXPECT_EQ(f.dataset_dims("/Mission/Times"), (std::vector<hsize_t>{3, 1}));
  const std::string np = "/ModelData/TimeDependent/RadiativeConductors/NodePairs";
  EXPECT_EQ(f.member_type(np, "relativeSubmodelPathI").pad, H5T_STR_NULLPAD);
  EXPECT_EQ(f.dataset_type(np).members.front(), "spare");
}

// One refused run reports both problems: an unknown node 4711 in the static node list and a
// 26-character submodel name. It exits with status 1 and leaves no file, and the two --allow
// options then let the same description through.
TEST_F(AcdCli, AllowOptionsLetNamesAndNodesThrough) {
  nlohmann::json j = nlohmann::json::parse(kSample4);
  j["model"]["static"]["nodes"][0] = 4711;
  j["model"]["submodels"][0]["name"] = std::string(26, 'Z');
  std::ofstream(description_) << j.dump();
  const auto out = dir_ / "out.acd";
  const auto refused = cli({description_.string(), "-o", out.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("node 4711 is not a thermal node"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("is longer than 24 characters"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  const auto r = cli({description_.string(), "-o", out.string(), "--allow-unknown-nodes", "--allow-long-names"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(out));
}

// Status 2 marks a command line that cannot be used; status 1 marks a description or output file
// that fails.
TEST_F(AcdCli, ErrorsAndExitStatuses) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::string desc = description_.string();
  // The last case expects the writer to report a temporary name ending in ".partial-" and a
  // process id. run_cli runs in this process, so ::getpid() here gives that same id.
  const Case cases[] = {
      {{}, 2, "no description given"},
      {{desc, "--bogus"}, 2, "unknown option --bogus"},
      {{desc, "-o"}, 2, "-o needs a value"},
      {{desc, desc}, 2, "more than one description given"},
      {{desc, "--reshape", "Mission/Times=3xx"}, 2, "bad dimensions \"3xx\""},
      {{desc, "--retype", "Mission/Times=complex"}, 2, "bad type \"complex\""},
      {{desc, "--set", "Mission/Times"}, 2, "--set needs REF=..."},
      {{desc, "--omit", "Mission@"}, 2, "the attribute name after '@' is empty"},
      {{desc, "--string-pad", "tabs"}, 2, "bad padding \"tabs\""},
      {{(dir_ / "missing.json").string(), "-o", (dir_ / "x.acd").string()}, 1, "cannot open the description"},
      {{desc, "-o", (dir_ / "x.acd").string(), "--omit", "Mission/Nothing"},
       1,
       "faults[0] (omit Mission/Nothing): the model group has no object \"Mission/Nothing\""},
      // The system's reason, which HDF5's message lacks.
      {{desc, "-o", (dir_ / "no-such-dir" / "x.acd").string()},
       1,
       "cannot create file " + (dir_ / "no-such-dir" / "x.acd").string() + ".partial-" + std::to_string(::getpid()) +
           ": No such file or directory\n"},
  };
  // Each case's arguments are joined into one line for the trace.
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const auto r = cli(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // None of the refused runs left the output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x.acd"));
  EXPECT_EQ(cli({"--help"}).status, 0);
}

// With no modelName and no -o the tool has no name for the output file, so it ends with status 2.
TEST_F(AcdCli, ModelNameGivesTheDefaultFileName) {
  std::ofstream(description_) << R"({"model": {}})";
  const auto r = cli({description_.string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("the description has no modelName: give the output file with -o"), std::string::npos);
}

// Runs the built executable through the shell and skips the test when the executable is not there.
// Output and status are compared as one text.
TEST(AcdCliProgram, ExampleDescriptionThroughTheExecutable) {
  const std::filesystem::path exe = std::filesystem::path(TNA_BINARY_DIR) / "tools" / "acd_writer" / "acd_writer";
  if (!std::filesystem::exists(exe)) GTEST_SKIP() << exe << " is not built";
  const ScratchDir dir;
  const std::string json = (std::filesystem::path(TNA_SOURCE_DIR) / "model" / "vorn_sat" / "acase01.acd.json").string();
  // Without -o the file is named after the model, in the current directory.
  const std::string out = run("cd '" + dir.path().string() + "' && '" + exe.string() + "' '" + json + "' 2>&1");
  // Standard error is merged, so this exact text also proves that nothing went to standard error.
  EXPECT_EQ(out, "wrote VORN_SAT_ACASE01.acd\n[status 0]");
  const File f(dir / "VORN_SAT_ACASE01.acd");
  EXPECT_EQ(f.attr_int("/Mission", "analysisCaseType"), 2);
  EXPECT_NE(run("'" + exe.string() + "' 2>&1").find("[status 512]"), std::string::npos);  // exit status 2
}

// Descriptions that the JSON reader refuses end the program with status 1 and
// a message naming the file and the line (a number beyond a double once
// aborted the program).
TEST(AcdCliProgram, BadJsonIsRefusedWithItsFileAndLine) {
  const std::filesystem::path exe = std::filesystem::path(TNA_BINARY_DIR) / "tools" / "acd_writer" / "acd_writer";
  if (!std::filesystem::exists(exe)) GTEST_SKIP() << exe << " is not built";
  const ScratchDir dir;
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {"{\"modelName\": \"M\",\n \"model\": {\"caseType\": 1,\n  \"static\": {\"nodes\": [1], \"solar\": [1e999]}}}",
       "bad.json: line 3, column 38: number overflow parsing '1e999'"},
      {"{\"modelName\": \"M\",\n \"model\": {\"caseType\": 1,\n  \"caseType\": 2}}",
       "bad.json: line 3, column 3: the key \"caseType\" is given twice in its object"},
  };
  for (const Case& c : cases) {
    std::ofstream(dir / "bad.json") << c.json;
    const std::string out = run("cd '" + dir.path().string() + "' && '" + exe.string() + "' bad.json -o bad.acd 2>&1");
    EXPECT_EQ(out, std::string("acd_writer: ") + c.message + "\n[status 256]");
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.acd"));
  }
}

// The run reads <model name>.acd from its own folder, and without -o the
// writer writes that file in the current one. A model name that no model can
// have (the model-data writer refuses it) is refused by this writer too, with
// the same rule, with -o or without, before the name becomes a path: nothing
// is written and no file of the folder is touched; so is a name whose files
// commands would take for options ("-rf.acd"). A name the model-data writer
// takes is taken here as well and names the file.
TEST(AcdCliProgram, ModelNamesTheModelDataWriterRefusesAreRefusedBeforeAnyFileIsWritten) {
  // Needs both executables, since each name is run through this writer and through the model-data
  // writer's --check, and the two verdicts must agree.
  const std::filesystem::path exe = std::filesystem::path(TNA_BINARY_DIR) / "tools" / "acd_writer" / "acd_writer";
  const std::filesystem::path mdb = std::filesystem::path(TNA_BINARY_DIR) / "tools" / "mdb_writer" / "mdb_writer";
  if (!std::filesystem::exists(exe) || !std::filesystem::exists(mdb)) GTEST_SKIP() << "the writers are not built";
  const ScratchDir dir;
  const std::filesystem::path work = dir / "work";
  std::filesystem::create_directories(work / "A");
  const nlohmann::json model = nlohmann::json::parse(
      std::ifstream(std::filesystem::path(TNA_SOURCE_DIR) / "docs" / "model-kit" / "boxrad.json"));
  // Message tails shared by several cases below.
  const std::string rule = "; a model name is at most 24 printable ASCII characters";
  const std::string folder = "; the run names its files by the model name, in the folder it runs in";
  const std::string option =
      " begins with \"-\"; the run names its files by the model name, and commands take a file name that begins "
      "with \"-\" for an option";
  struct Case {
    std::string name;
    const char* output;   // the -o argument, or none
    std::string message;  // what follows "modelName " and "model name: the name "; empty: taken
  };
  const Case cases[] = {
      // The name up to its NUL is a file of the folder.
      {std::string("VICTIM.MDB\0", 11), nullptr,
       R"("VICTIM.MDB\u0000" holds a character that is not printable ASCII ("\u0000"))" + rule},
      {std::string("VICTIM.MDB\0", 11), "OTHER.acd",
       R"("VICTIM.MDB\u0000" holds a character that is not printable ASCII ("\u0000"))" + rule},
      {std::string(25, 'M'), nullptr, "\"" + std::string(25, 'M') + "\" is longer than 24 characters (25)" + rule},
      {"\xC3\x84\xC3\x96\xC3\x9C", nullptr,
       "\"\xC3\x84\xC3\x96\xC3\x9C\" holds a character that is not printable ASCII (\"\xC3\x84\")" + rule},
      {"\xE8\xA1\x9B\xE6\x98\x9F", nullptr,
       "\"\xE8\xA1\x9B\xE6\x98\x9F\" holds a character that is not printable ASCII (\"\xE8\xA1\x9B\")" + rule},
      {"SAT\tONE", nullptr, R"("SAT\tONE" holds a character that is not printable ASCII ("\t"))" + rule},
      {"SAT\nONE", nullptr, R"("SAT\nONE" holds a character that is not printable ASCII ("\n"))" + rule},
      // A long name is shown cut.
      {std::string(250, 'L'), nullptr, "\"" + std::string(32, 'L') + "...\" is longer than 24 characters (250)" + rule},
      {" LEAD", nullptr, "\" LEAD\" begins with a blank"},
      {"SAT ONE", nullptr,
       "\"SAT ONE\" has a blank followed by other characters within its first 8; the run names its files by the first "
       "8 characters up to the first blank and refuses such a name"},
      {"../ESCMOD", nullptr, "\"../ESCMOD\" holds a \"/\"" + folder},       // the parent folder
      {"A/B", nullptr, "\"A/B\" holds a \"/\"" + folder},                   // a subfolder
      {"..\\ESCMOD", nullptr, "\"..\\ESCMOD\" holds a \"\\\"" + folder},    // other systems' separator
      {"/ABS/X", nullptr, "\"/ABS/X\" holds a \"/\"" + folder},             // an absolute path
      {"..", nullptr, "\"..\" names the parent folder" + folder},           // the parent's own name
      {"../ESCMOD", "ESCMOD.acd", "\"../ESCMOD\" holds a \"/\"" + folder},  // the file named with -o
      // Names whose files a command takes for options.
      {"-rf", nullptr, "\"-rf\"" + option},
      {"--help", nullptr, "\"--help\"" + option},
      {"-RF", "RF.acd", "\"-RF\"" + option},
      // Names a model can have.
      {"EBOARD", nullptr, ""},
      {"VORN_SAT_ACASE01", nullptr, ""},
      {std::string(24, 'M'), nullptr, ""},
      {"SAT     ", nullptr, ""},  // trailing blanks are padding
      {"A.B-C_D+E(1)~!", nullptr, ""},
      {"ABCDEFGH IJ", nullptr, ""},  // a blank after the stem ABCDEFGH
  };
  // Before each case the work folder is rebuilt with an empty subfolder A and a VICTIM.MDB of
  // known content. A file written into work or A, or a change to VICTIM.MDB, then shows in the
  // checks below.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work / "A");
    std::ofstream(work / "VICTIM.MDB") << "the model data\n";
    nlohmann::json j = {{"modelName", c.name}, {"model", nlohmann::json::object()}};
    std::ofstream(work / "case.json") << j.dump();
    // The description names its main model: the model name is judged by
    // its own rule alone (a main model without a name takes the model name,
    // which must then be a submodel name as well).
    nlohmann::json m = model;
    // model.json gives the same name to the model-data writer, while the main model's own name
    // stays fixed at BOXRAD.
    m["model_name"] = c.name;
    m["main"]["name"] = "BOXRAD";
    std::ofstream(work / "model.json") << m.dump();
    const std::string out = run("cd '" + work.string() + "' && '" + exe.string() + "' case.json" +
                                (c.output != nullptr ? std::string(" -o ") + c.output : std::string()) + " 2>&1");
    // The model-data writer's --check judges the same name for comparison.
    const std::string checked = run("cd '" + work.string() + "' && '" + mdb.string() + "' model.json --check 2>&1");
    std::set<std::string> files;
    // Collects every regular file below work by its path relative to work; folder A itself is not
    // listed, only files written into it.
    for (const auto& e : std::filesystem::recursive_directory_iterator(work)) {
      if (e.is_regular_file()) files.insert(std::filesystem::relative(e.path(), work).string());
    }
    std::ifstream victim(work / "VICTIM.MDB");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "the model data\n");
    // An accepted name names the file once its trailing blanks are dropped, so "SAT     " gives
    // SAT.acd. The folder must then hold exactly that file beside the three the test wrote.
    if (c.message.empty()) {
      std::string file = c.name;
      while (file.back() == ' ') file.pop_back();
      file += ".acd";
      EXPECT_EQ(out, "wrote " + file + "\n[status 0]");
      EXPECT_EQ(files, (std::set<std::string>{"VICTIM.MDB", "case.json", "model.json", file}));
      EXPECT_EQ(checked, "model.json: the description is valid\n[status 0]");
    } else {
      // A refused name must give the same reason in both tools, exit 1 here, and leave only the
      // three files the test wrote.
      EXPECT_EQ(out, "acd_writer: modelName " + c.message + "\n[status 256]");
      EXPECT_EQ(files, (std::set<std::string>{"VICTIM.MDB", "case.json", "model.json"}));
      EXPECT_NE(checked.find("mdb_writer: model name: the name " + c.message + "\n"), std::string::npos) << checked;
    }
  }
}

// A description with a million wrongly typed values: the first 20 problems,
// then one line that counts the rest; the exit status stays 1. So for the
// problems that the check of a read description finds (--check).
TEST(AcdCliProgram, AMillionProblemsGiveTwentyLinesAndACount) {
  // Each case writes many.json with c.values static node entries, each one c.value, and then
  // checks standard error line by line.
  const std::filesystem::path exe = std::filesystem::path(TNA_BINARY_DIR) / "tools" / "acd_writer" / "acd_writer";
  if (!std::filesystem::exists(exe)) GTEST_SKIP() << exe << " is not built";
  const ScratchDir dir;
  struct Case {
    std::size_t values;
    const char* value;    // each static node's entry
    const char* options;  // of the command
    std::size_t lines;    // of standard error
    const char* first;    // its first line and its last
    const char* last;
  };
  const char* const kTyped = "acd_writer: many.json: /model/static/nodes/0: expected an integer";
  const char* const kUnknown = "acd_writer: main model: static.nodes[0]: node 7 is not a thermal node of the model";
  // With 7 every entry parses but names a node outside thermalNodes [1], so the check of the read
  // description finds the problems; with "x" the JSON reader finds them. 20 problems fit without a
  // count line, while 21 give 20 lines plus one.
  const Case cases[] = {
      {20, "\"x\"", "", 20, kTyped, "acd_writer: many.json: /model/static/nodes/19: expected an integer"},
      {21, "\"x\"", "", 21, kTyped, "acd_writer: \u2026 and 1 more problem"},
      {21, "7", " --check", 21, kUnknown, "acd_writer: \u2026 and 1 more problem"},
      {1000000, "\"x\"", "", 21, kTyped, "acd_writer: \u2026 and 999980 more problems"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.values) + " x " + c.value + c.options);
    {
      std::ofstream json(dir / "many.json");
      json << R"({"modelName": "M", "model": {"caseType": 1, "thermalNodes": [1], "static": {"nodes": [)";
      // Entries are separated by commas, with none before the first.
      for (std::size_t k = 0; k < c.values; ++k) json << (k == 0 ? "" : ",") << c.value;
      json << "]}}}";
    }
    // "2>&1 >/dev/null" in this order sends standard error into the pipe and drops standard
    // output, so out holds only error lines and the status.
    const std::string out = run("cd '" + dir.path().string() + "' && '" + exe.string() + "' many.json" + c.options +
                                " -o many.acd 2>&1 >/dev/null");
    const std::string status = "[status 256]";
    ASSERT_GE(out.size(), status.size());
    EXPECT_EQ(out.substr(out.size() - status.size()), status);
    // Removing the "[status 256]" suffix leaves the error text, and its newline count is its line
    // count. For example, 1000000 bad values give 20 problem lines plus one count line, 21 in all,
    // and the count reads 1000000 - 20 = 999980.
    const std::string err = out.substr(0, out.size() - status.size());
    EXPECT_EQ(static_cast<std::size_t>(std::count(err.begin(), err.end(), '\n')), c.lines) << err.substr(0, 2000);
    EXPECT_EQ(err.substr(0, err.find('\n')), c.first);
    // The search starts two bytes before the end to skip the final newline, so last is the newline
    // that ends the second-to-last line.
    const std::size_t last = err.rfind('\n', err.size() - 2);
    EXPECT_EQ(err.substr(last + 1), std::string(c.last) + "\n");
    // No output file is written when problems are found.
    EXPECT_FALSE(std::filesystem::exists(dir / "many.acd"));
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
