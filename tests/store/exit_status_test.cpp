// End of the run for model data files that cannot be loaded, in a child
// process that runs like the model executable (entry values, MAINA, SUCCES):
// each case ends with exit status 1 and its exact messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "runtime/iostat.hpp"
#include "tests/store/load_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

struct Expected {
  FrameKind kind;
  std::string text;
  int title;
  int number;
  std::string routine;
};

Expected fatal(std::string routine, int number, std::string text) {
  return {FrameKind::Seterx, std::move(text), 4, number, std::move(routine)};
}
Expected failure(std::string routine, std::string text) {
  return {FrameKind::Seterx, std::move(text), 3, 1, std::move(routine)};
}
Expected system_error(std::string routine, int iostat) {
  return {FrameKind::Errnew, record_error_text(routine, "CHAINMOD.MDB", 10, iostat), 1, 1, routine};
}
// The loading-error report after a failing stage of CHAINMOD.
Expected stage(const std::string& label, int status) {
  return fatal("LOADB ", 5, loading_error_text("CHAINMOD", 1, label, status));
}
const std::string kWhere = "@Loading submodel 1 (CHAINMOD) of the model data file CHAINMOD.MDB@";

// What a case starts from: the four-node chain CHAINMOD.
struct Scenario {
  std::filesystem::path dir;
  mdb::ModelDescription desc = chain_model("CHAINMOD", 4);
  mdb::EntrySizes entry;
  bool entry_set = false;

  mdb::EntrySizes& sizes() {
    if (!entry_set) entry = mdb::compute_entry_sizes(desc);
    entry_set = true;
    return entry;
  }
  std::string path() const { return (dir / (stem_of(desc.model_name) + ".MDB")).string(); }
  void write(const mdb::WriteOptions& options = {}) { mdb::write_model_file(desc, path(), options); }
  std::vector<mdb::Record> encoded() { return mdb::encode(desc); }
  void write(const std::vector<mdb::Record>& records) { write_encoded(path(), records); }
  // Index of the first record of a kind (and list) in the file.
  std::int64_t record_index(mdb::RecordKind kind, int list = -1) {
    const auto records = encoded();
    for (std::size_t k = 0; k < records.size(); ++k) {
      if (records[k].info.kind == kind && (list < 0 || records[k].info.list == list))
        return static_cast<std::int64_t>(k);
    }
    return -1;
  }
  // Removes list `list` of submodel 1 from the file and from its list directory.
  void write_without(int list) {
    std::vector<mdb::Record> records = encoded();
    std::erase_if(records, [list](const mdb::Record& r) {
      return r.info.submodel == 1 && r.info.list == list &&
             (r.info.kind == mdb::RecordKind::ItemHeader || r.info.kind == mdb::RecordKind::ItemData);
    });
    mdb::Record* directory = list_data(records, 1, 0);
    poke<std::int32_t>(*directory, static_cast<std::size_t>(2 * (list - 1) + 1), 0);
    write(records);
  }
};

struct ExitCase {
  const char* name;
  std::function<void(Scenario&)> make;
  std::vector<Expected> frames;
  std::vector<std::string> lines = {};  // lines that must be printed as well
};

std::vector<ExitCase> exit_cases() {
  using S = Scenario;
  std::vector<ExitCase> c;
  c.push_back({"missing file",
               [](S&) {},
               {{FrameKind::Errnew,
                 "Model data file not found@Loading the model@File name = \"CHAINMOD.MDB\"@It is looked for in the "
                 "current folder",
                 1, 1, "SCOMLD"}},
               {"", " *** PROGRAM FAILS TO FIND OR LOAD FROM DATABASE ***",
                "       *** CONTACT TELKAR CENTRAL SUPPORT ***", "", ""}});
  c.push_back({"version 19",
               [](S& s) {
                 mdb::WriteOptions o;
                 o.faults.version = 19;
                 s.write(o);
               },
               {fatal("SCOMLD", 3,
                      "Different TELKAR version for MDB file and solution@Repreprocess input file to produce "
                      "consistent  MDB file")}});
  c.push_back({"version 21",
               [](S& s) {
                 mdb::WriteOptions o;
                 o.faults.version = 21;
                 s.write(o);
               },
               {fatal("LOADB ", 4,
                      "Different Telkar version for MDB file and solution@Repreprocess input file to produce "
                      "consistent MDB file")}});
  c.push_back({"name differs within its first 8 characters",
               [](S& s) {
                 mdb::WriteOptions o;
                 o.faults.stored_name = "CHAINMOX";
                 s.write(o);
               },
               {fatal("LOADB ", 2,
                      "Model name stored in MDB file is incorrect@Generated c++ has model name CHAINMOD          "
                      "      , whereas MDB file model name is CHAINMOX                ")}});
  // Names that share their first 8 characters share the file: the data of
  // the other model is refused by its whole name.
  const struct {
    const char* program;
    const char* stored;
    const char* file;
  } same_stem[] = {{"INSTRUMENT_HOT", "INSTRUMENT_COLD", "INSTRUME.MDB"},
                   {"CHAINMOD", "CHAINMOD_COLD", "CHAINMOD.MDB"}};
  for (const auto& n : same_stem) {
    c.push_back({"another model of the same first 8 characters",
                 [n](S& s) {
                   s.desc.model_name = n.program;
                   mdb::WriteOptions o;
                   o.faults.stored_name = n.stored;
                   s.write(o);
                 },
                 {fatal("LOADB ", 10,
                        std::string("The model data file ") + n.file +
                            " holds another model@Checking the model name stored in " + n.file +
                            "@Generated c++ has model name " + n.program + ", whereas the file holds model " +
                            n.stored + "@Both names begin with " + std::string(n.stored, 8) +
                            ", and a model's files are named by the first 8 characters of its name: models run in "
                            "one folder need names that differ within them")}});
  }
  c.push_back({"number of submodels",
               [](S& s) {
                 mdb::WriteOptions o;
                 o.faults.header_submodels = 2;
                 s.write(o);
               },
               {fatal("LOADB ", 3, "Different number of submodels in MDB file and C++")}});
  c.push_back({"header cut short",
               [](S& s) {
                 mdb::WriteOptions o;
                 o.faults.truncate_at = 50;
                 s.write(o);
               },
               {fatal("SCOMLD", 2, "C++ read error - unable to read from MDB file")}});
  c.push_back({"control-constant sets",
               [](S& s) {
                 s.sizes().flags[14] = 15;  // NumCCGlobalChar
                 s.write();
               },
               {fatal("SCOMLD", 4,
                      "Different Telkar version for MDB file and solution@Repreprocess input file to produce "
                      "consistent  MDB file")}});
  c.push_back({"character values of another length",
               [](S& s) {
                 s.desc.main.character_constants = {{"GREETING", "hello"}};
                 s.sizes().flags[26] = 80;  // LenCharValue
                 s.write();
               },
               {fatal("LOADB ", 9,
                      "The model program's character values have another length@Checking the sizes of the model "
                      "program@LenCharValue is 80; character values are stored in elements of 133 characters")}});
  c.push_back({"node-copy list longer than its region",
               [](S& s) {
                 mdb::NodeCopyGroup g;
                 g.source = {"", 1};
                 g.destinations = {{"", 2}};
                 s.desc.node_copy_groups = {g};
                 s.sizes().flags[24] = 2;  // LenNodeCopyList of an empty list: room for 4 words
                 s.write();
               },
               {failure("LOADC1", "List 35 (node-copy list) does not fit its array" + kWhere +
                                      "The item holds 10 values; the model's sizes leave room for 4 in all"),
                stage("SKIP LIST 35", 2)}});
  // A node-copy list whose item header gives no values reads as an empty
  // item: refused, since an absent list would lose the group.
  for (const std::int32_t length : {0, -4, std::numeric_limits<std::int32_t>::min()}) {
    c.push_back({"node-copy list with an item length of 0 or less",
                 [length](S& s) {
                   mdb::NodeCopyGroup g;
                   g.source = {"", 1};
                   g.destinations = {{"", 2}};
                   s.desc.node_copy_groups = {g};
                   mdb::WriteOptions o;
                   mdb::ItemEdit e;
                   e.list = 35;
                   e.length = length;
                   o.faults.item_edits = {e};
                   s.write(o);
                 },
                 {failure("LOADC1", "List 35 (node-copy list) holds 0 values where 4 are expected" + kWhere +
                                        "The list starts with its two header items (twice its item count, the "
                                        "number of groups); an empty list is 4, 0, 0, 0"),
                  stage("SKIP LIST 35", 1)}});
  }
  c.push_back({"list 245",
               [](S& s) {
                 mdb::WriteOptions o;
                 o.faults.extra_lists = {{1, 245}};
                 s.write(o);
               },
               {fatal("LOADB ", 5, "Error in reading model CHAINMOD                (  1)@MARKER BLOCK  Zerror = **")}});
  c.push_back(
      {"file cut inside a record",
       [](S& s) {
         const std::int64_t data3 = s.record_index(mdb::RecordKind::ItemData, 3);
         mdb::WriteOptions o;
         o.faults.truncate_at =
             mdb::write_model_file(s.desc, s.path()).records[static_cast<std::size_t>(data3)].offset + 12;
         s.write(o);
       },
       {{FrameKind::Errnew,
         "File input error has occurred@Reading double precision data from the model data file@Try "
         "pre-processing again@File name = \"CHAINMOD.MDB\",  Unit no.= 10,  C++ I/O error =7011 (record runs past "
         "the end of the file)",
         1, 1, "Dbqrdd"}},
       {" @@@@ Unrecoverable error condition in module Dbqrdd @@@@"}});
  c.push_back({"corrupt frame",
               [](S& s) {
                 mdb::WriteOptions o;
                 o.faults.bad_trailer_record = s.record_index(mdb::RecordKind::ItemHeader, 1);
                 s.write(o);
               },
               {system_error("DBQRII", io::kBadTrailer)},
               {" @@@@ Unrecoverable error condition in module DBQRII @@@@"}});
  c.push_back({"short record",
               [](S& s) {
                 mdb::WriteOptions o;
                 o.faults.short_record = s.record_index(mdb::RecordKind::ItemData, 2);
                 o.faults.short_record_bytes = 8;
                 s.write(o);
               },
               {system_error("Dbqrdd", io::kShortRecord)},
               {" @@@@ Unrecoverable error condition in module Dbqrdd @@@@"}});
  c.push_back({"a list with a value too few",
               [](S& s) {
                 mdb::WriteOptions o;
                 o.faults.item_edits = {{1, 3, 1, {}, {}, {}}};
                 s.write(o);
               },
               {failure("LOADE ", "List 3 (capacitances) holds 3 values where 4 are expected" + kWhere +
                                      "Every node list holds one value per node of list 1"),
                stage("NODAL PROPERTIES", 1)}});
  c.push_back({"an item with another id",
               [](S& s) {
                 mdb::WriteOptions o;
                 o.faults.item_edits = {{1, 14, 0, 99, {}, {}}};
                 s.write(o);
               },
               {failure("LOADF ", "Unexpected item where list 14 (linear conductors) belongs" + kWhere +
                                      "Found the item header (99, 2, 6); the list directory marks the lists present"),
                stage("SIMPLE CONDUCTORS", 1)}});
  c.push_back({"more values than the sizes",
               [](S& s) {
                 s.sizes().flags[1] = 2;  // NumLinearConds
                 s.write();
               },
               {failure("LOADF ", "List 14 (linear conductors) does not fit its array" + kWhere +
                                      "The item holds 3 values; the model's sizes leave room for 2 in all"),
                stage("SIMPLE CONDUCTORS", 2)}});
  c.push_back({"fewer nodes than the sizes",
               [](S& s) {
                 s.sizes().flags[0] = 5;  // NumThermalNodes
                 s.write();
               },
               {fatal("LOADB ", 8,
                      "The model data file does not match the model program@Checking the totals of CHAINMOD.MDB "
                      "against the model's sizes@thermal nodes: 4 in the file, 5 in the model program")}});
  c.push_back({"dynamic core too small to load",
               [](S& s) {
                 s.sizes().flags[27] = 100;  // LenDynamicCore
                 s.write();
               },
               {fatal("LOADB ", 6,
                      "Insufficient dynamic storage@Setting up the work space for loading the model@Need at least 265 "
                      "storage locations.<NL>Set DYSTOR on the $EXECUTION line of the main model:<NL>   $EXECUTION, "
                      "DYSTOR = 10000@Initialising model before solution")}});
  c.push_back({"directory levels",
               [](S& s) {
                 std::vector<mdb::Record> records = s.encoded();
                 poke<std::int32_t>(records[1], 0, 1);
                 s.write(records);
               },
               {fatal("LOADB ", 7,
                      "The submodel directory of the model data file is inconsistent@Reading the submodel directory "
                      "of CHAINMOD.MDB@In the directory record the main model has level 1")}});
  c.push_back({"directory record too long",
               [](S& s) {
                 std::vector<mdb::Record> records = s.encoded();
                 records[1].payload.resize(24);
                 s.write(records);
               },
               {fatal("LOADB ", 7,
                      "The submodel directory record of the model data file has the wrong length@Reading the "
                      "submodel directory of CHAINMOD.MDB@It holds 24 bytes; 1 submodels need 12")}});
  c.push_back({"node numbers out of order",
               [](S& s) {
                 std::vector<mdb::Record> records = s.encoded();
                 mdb::Record* numbers = list_data(records, 1, 1);
                 poke<std::int32_t>(*numbers, 0, 2);
                 poke<std::int32_t>(*numbers, 1, 1);
                 s.write(records);
               },
               {failure("LOADE ", "The thermal node numbers of list 1 are not ascending" + kWhere +
                                      "Node number 1 follows 2; every node number of a submodel must be unique and "
                                      "the list ascending"),
                stage("NODAL PROPERTIES", 1)}});
  c.push_back(
      {"identification record missing",
       [](S& s) { s.write_without(66); },
       {failure("LOADP ", "List 66 (identification record) is missing" + kWhere + "Every submodel block holds it"),
        stage("ID CARD INFO", 1)}});
  c.push_back({"control constants missing",
               [](S& s) { s.write_without(68); },
               {failure("LOADQ ", "List 68 (control constants) is missing" + kWhere + "Every submodel block holds it"),
                stage("CONTROL CONSTANTS", 1)}});
  c.push_back({"main model's control constants one short",
               [](S& s) {
                 mdb::WriteOptions o;
                 o.faults.item_edits = {{1, 68, 1, {}, {}, {}}};
                 s.write(o);
               },
               {failure("LOADQ ", "List 68 (control constants) holds 75 values where 76 are expected" + kWhere +
                                      "The main model's list holds every local and global control constant"),
                stage("CONTROL CONSTANTS", 1)}});
  c.push_back({"character constants without values",
               [](S& s) {
                 s.desc.main.character_constants = {{"GREETING", "hello"}};
                 s.write_without(51);
               },
               {failure("LOADL ", "Character constants without values (list 51)" + kWhere +
                                      "The submodel has 1 character constants and 0 value elements"),
                stage("USER CONSTANTS", 1)}});
  c.push_back({"view-factor pairs that do not fit",
               [](S& s) {
                 s.desc.main.radiative = {conductor(1, 4, 0.1)};
                 s.desc.main.view_factor.clear();
                 for (int a = 1; a <= 4; ++a) {
                   for (int b = a + 1; b <= 4; ++b) s.desc.main.view_factor.push_back(conductor(a, b, 0.01));
                 }
                 // A file whose radiative lists leave the view-factor conductors out.
                 mdb::WriteOptions o;
                 o.faults.item_edits = {{1, 15, 6, {}, {}, {}}, {1, 19, 6, {}, {}, {}}};
                 s.desc.sizes.flag_words[4] = 1;  // NumRadiativeConds: the radiative conductor alone
                 s.write(o);
               },
               {failure("LOADEM", "The view-factor pairs of list 34 do not fit the radiative conductors" + kWhere +
                                      "List 70 holds 7 pairs: 6 view-factor pairs of 4 nodes behind the radiative "
                                      "ones; their entries are numbered among the 1 radiative conductors of list 15, "
                                      "which must hold their values too (list 17 holds 6)"),
                stage("LISTS 69-71", 2)}});
  c.push_back({"inter-model conductor without its node pair",
               [](S& s) {
                 mdb::RawList values{22, mdb::ItemKind::Real, {}, {0.75}, {}, 1};
                 mdb::RawList acts{26, mdb::ItemKind::Text, {}, {}, {"A"}, 1};
                 s.desc.main.raw_lists = {values, acts};
                 s.desc.sizes.flag_words[2] = 4;  // NumLinearConds: 3 own + 1 inter-model
                 s.write();
               },
               {failure("LOADI ", "List 30 (inter-model node pairs) is missing" + kWhere +
                                      "1 inter-model conductors of this kind need their node pairs"),
                stage("INTER-MODEL NODE PAIRS", 1)}});
  c.push_back({"dynamic core too small for the links",
               [](S& s) {
                 mdb::RawList values{22, mdb::ItemKind::Real, {}, {0.75}, {}, 1};
                 mdb::RawList acts{26, mdb::ItemKind::Text, {}, {}, {"A"}, 1};
                 mdb::RawList ends{30, mdb::ItemKind::Integer, {0, 4, 1, 7}, {}, {}, 1};
                 s.desc.main.raw_lists = {values, acts, ends};
                 s.desc.sizes.flag_words[2] = 4;
                 // The loader's layout just fits: the link tables have no room.
                 s.desc.sizes.len_dynamic_core = 266;
                 s.write();
               },
               {fatal("LOADI ", 1,
                      "Insufficient dynamic storage@Reading node pairs for inter-model links@Need at least 271 storage "
                      "locations.<NL>Set DYSTOR on the $EXECUTION line of the main model:<NL>   $EXECUTION, DYSTOR = "
                      "10000@Initialising model before solution")}});
  c.push_back({"text records without their marker",
               [](S& s) {
                 mdb::Submodel sub;
                 sub.name = "SUB";
                 sub.nodes = {node(7)};
                 s.desc.main.children = {sub};
                 s.desc.main.text_blocks = {{2, {"a line of text"}}};
                 std::vector<mdb::Record> records = s.encoded();
                 bool text_seen = false;
                 std::erase_if(records, [&text_seen](const mdb::Record& r) {
                   if (r.info.kind == mdb::RecordKind::Text) text_seen = true;
                   return text_seen && r.info.kind == mdb::RecordKind::Marker && r.info.submodel == 1;
                 });
                 s.write(records);
               },
               {failure("LOADB ",
                        "The text records after submodel 1 do not end with a marker@Loading the model data "
                        "file CHAINMOD.MDB@The block table of list 66 gives their numbers"),
                fatal("LOADB ", 5, "Error in reading model CHAINMOD                (  1)@  Zerror =  5")}});
  return c;
}

class ExitStatusTest : public LoadFixture {};

TEST_F(ExitStatusTest, FilesThatCannotBeLoadedEndTheRunWithTheirMessagesAndStatusOne) {
  for (const ExitCase& c : exit_cases()) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.dir = dir() / ("case_" + std::to_string(&c - &exit_cases()[0]));
    std::filesystem::create_directories(s.dir);
    c.make(s);
    {
      std::ofstream out(s.dir / "entry.txt");
      out << mdb::flags_table(s.desc, s.sizes());
    }
    std::string output;
    EXPECT_EQ(run_child(s.dir, "run", output), 1) << output;
    for (const Expected& e : c.frames) {
      EXPECT_TRUE(has_frame(output, expected_frame(e.kind, e.text, e.title, e.number, e.routine)))
          << "missing frame:\n"
          << join_lines(expected_frame(e.kind, e.text, e.title, e.number, e.routine)) << "in:\n"
          << output;
    }
    if (!c.lines.empty()) {
      const std::vector<std::string> printed_lines = split_lines(output);
      const auto at = std::search(printed_lines.begin(), printed_lines.end(), c.lines.begin(), c.lines.end());
      EXPECT_NE(at, printed_lines.end()) << output;
    }
  }
}

TEST_F(ExitStatusTest, ALoadableModelRunsToItsEndWithStatusZero) {
  Scenario s;
  s.dir = dir() / "good";
  std::filesystem::create_directories(s.dir);
  s.write();
  write_empty_acd(s.dir, s.desc.model_name);
  {
    std::ofstream out(s.dir / "entry.txt");
    out << mdb::flags_table(s.desc, s.sizes());
  }
  std::string output;
  EXPECT_EQ(run_child(s.dir, "run", output), 0) << output;
  EXPECT_TRUE(frames(output).empty()) << output;
  // The set-up went on to the run's files.
  EXPECT_TRUE(std::filesystem::exists(s.dir / "CHAINMOD.MON"));
}

// A model name from a generated entry program that would lead out of the run's
// folder: the model's files lie in the parent folder (stored name and all),
// and the run, started in a folder below, refuses the name before it opens,
// reads or writes any file there. A name with a blank inside its stem names no
// files either, and says so as well.
TEST_F(ExitStatusTest, AModelNameThatNamesNoFilesEndsTheRunNamingIt) {
  struct Case {
    const char* name;
    const char* rule;  // the message's last line
  };
  const Case cases[] = {
      {"../CHAIN", "It holds a \"/\": the run names its files by the model name, in the folder it runs in"},
      {"CH AIN",
       "The run names its files by the name's first 8 characters up to the first blank, and no other "
       "character may follow that blank within them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path parent = dir() / ("names_" + std::to_string(&c - cases));
    Scenario s;
    s.dir = parent;
    s.desc = chain_model("CHAIN", 4);
    std::filesystem::create_directories(parent / "run");
    mdb::WriteOptions o;
    o.faults.stored_name = c.name;
    s.write(o);
    write_empty_acd(parent, "CHAIN");
    std::string entry = mdb::flags_table(s.desc, s.sizes());
    const std::string good = "MODEL_NAME " + text_padded("CHAIN", 24), bad = "MODEL_NAME " + text_padded(c.name, 24);
    ASSERT_NE(entry.find(good), std::string::npos);
    entry.replace(entry.find(good), good.size(), bad);
    std::ofstream(parent / "run" / "entry.txt") << entry;
    std::string output;
    EXPECT_EQ(run_child(parent / "run", "run", output), 1) << output;
    EXPECT_TRUE(has_frame(output, expected_frame(FrameKind::Errnew,
                                                 "Model name gives no file names@Loading the model@Model name = \"" +
                                                     std::string(c.name) + "\"@" + c.rule,
                                                 1, 1, "SCOMLD")))
        << output;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(parent)) {
      files.push_back(std::filesystem::relative(e.path(), parent).string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"CHAIN.MDB", "CHAIN.acd", "run", "run/child_err.txt",
                                               "run/child_out.txt", "run/entry.txt"}));
  }
}

TEST_F(ExitStatusTest, TheExampleModelLoadsInARealRun) {
  const std::filesystem::path run = dir() / "example";
  std::filesystem::create_directories(run);
  std::filesystem::copy_file(TNA_BINARY_DIR "/model/VORN_SAT.MDB", run / "VORN_SAT.MDB");
  std::filesystem::copy_file(TNA_BINARY_DIR "/model/VORN_SAT_ACASE01.acd", run / "VORN_SAT_ACASE01.acd");
  {
    const mdb::ModelDescription d = mdb::load_description(TNA_SOURCE_DIR "/model/vorn_sat/vorn_sat.json");
    std::ofstream out(run / "entry.txt");
    out << mdb::flags_table(d, mdb::compute_entry_sizes(d));
  }
  std::string output;
  EXPECT_EQ(run_child(run, "run", output), 0) << output;
  EXPECT_TRUE(frames(output).empty()) << output;
  EXPECT_TRUE(std::filesystem::exists(run / "VORN_SAT.MON"));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
