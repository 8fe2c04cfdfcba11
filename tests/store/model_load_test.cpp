// Loading writer-made models: nested submodels with constants, arrays and
// aliases in each, split items, text blocks between submodel blocks, node-copy
// groups; then the directory, naming and node-number services on the result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "store/model_directory.hpp"
#include "store/node_numbers.hpp"
#include "tests/store/load_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// MAIN (nodes 1-3) with children SUB1 (10, 20; its child SUBSUB: 5) and SUB2
// (1, 2: the main model's numbers again).
mdb::ModelDescription nested_model() {
  mdb::ModelDescription d;
  d.model_name = "NESTED_MODEL";
  mdb::Submodel& main = d.main;
  main.name = "MAIN";
  main.nodes = {node(1), node(2), node(3, 'B', -270.0, 0.0)};
  main.linear = {conductor(1, 2, 1.5), conductor(2, 3, 2.5)};
  main.real_constants = {{"R_A", 1.25}, {"R_B", -4.0}};
  main.integer_constants = {{"I_A", 42}};
  main.character_constants = {{"C_A", "hello"}};
  main.NODES = 5;
  mdb::UserArray table;
  table.name = "POWER";
  table.type = mdb::ArrayType::Real;
  table.real_values = {1.0, 2.0, 3.0};
  main.arrays = {table};

  mdb::Submodel sub1;
  sub1.name = "SUB1";
  sub1.nodes = {node(10), node(20)};
  sub1.radiative = {conductor(10, 20, 0.01)};
  sub1.real_constants = {{"X1", 1.0}, {"X2", 2.0}, {"X3", 3.0}};
  sub1.integer_constants = {{"N1", 11}, {"N2", 12}};
  sub1.aliases = {{"COLD", 20}, {"HOT", 10}};
  sub1.text_blocks = {{3, {"first line", "second line"}}, {40, std::vector<std::string>(30, "x")}};
  mdb::UserArray ints;
  ints.name = "COUNTS";
  ints.type = mdb::ArrayType::Integer;
  ints.int_values = {7, 8};
  mdb::UserArray reals;
  reals.name = "GAINS";
  reals.type = mdb::ArrayType::Real;
  reals.real_values = {0.5, 0.25};
  sub1.arrays = {ints, reals};

  mdb::Submodel subsub;
  subsub.name = "SUBSUB";
  subsub.nodes = {node(5)};
  subsub.integer_constants = {{"K", 3}};
  subsub.NODES = 7;
  subsub.text_blocks = {{1, {"between SUBSUB and SUB2"}}};
  sub1.children = {subsub};

  mdb::Submodel sub2;
  sub2.name = "SUB2";
  sub2.nodes = {node(1), node(2)};
  sub2.linear = {conductor(1, 2, 3.5)};
  sub2.real_constants = {{"Z", 9.0}};
  main.children = {sub1, sub2};
  d.control_constants["TABS"] = {true, 273.15};
  d.control_constants["LENGTH"] = {true, 55};
  d.control_constants["NLOOP"] = {true, 100};
  return d;
}

std::string text(TextRef t) { return std::string(text_trimmed(t.view())); }

class NestedLoadTest : public LoadFixture {
 protected:
  void load_nested(std::int32_t split) {
    mdb::WriteOptions options;
    options.max_values_per_record = split;
    ASSERT_EQ(load_model(nested_model(), options), 0) << printed();
  }
};

TEST_F(NestedLoadTest, DirectoryConstantsAndArraysOfEverySubmodel) {
  // Split items of at most two values, and text blocks after SUB1 and SUBSUB.
  load_nested(2);
  // Column m: level, subtree, thermal nodes, GL, GF, GR, GV, real, int, char
  // constants, name positions (3), array names, char elements, fluid, links, aliases.
  const std::int32_t expected[5][18] = {{0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 0, 0, 0, 0, 0},
                                        {1, 2, 3, 2, 0, 0, 0, 2, 1, 1, 4, 7, 9, 1, 1, 0, 0, 0},
                                        {2, 1, 5, 2, 0, 1, 0, 5, 3, 1, 9, 9, 10, 3, 1, 0, 0, 2},
                                        {1, 1, 6, 2, 0, 1, 0, 5, 4, 1, 10, 11, 11, 3, 1, 0, 0, 2},
                                        {0, 0, 8, 3, 0, 1, 0, 6, 4, 1, 11, 11, 11, 3, 1, 0, 0, 2}};
  for (int m = 1; m <= 5; ++m) {
    for (int k = 1; k <= 18; ++k) EXPECT_EQ(gar_modeldirectory(k, m), expected[m - 1][k - 1]) << k << ", " << m;
  }
  // Names: per submodel its real, then integer, then character constants.
  const char* names[] = {"R_A", "R_B", "I_A", "C_A", "X1", "X2", "X3", "N1", "N2", "K", "Z"};
  for (int k = 1; k <= 11; ++k) EXPECT_EQ(text(gar_userconstnames(k)), names[k - 1]) << k;
  const double reals[] = {1.25, -4.0, 1.0, 2.0, 3.0, 9.0};
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(gar_userconstvaluesreal(k), reals[k - 1]);
  const std::int32_t ints[] = {42, 11, 12, 3};
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(gar_userconstvaluesint(k), ints[k - 1]);
  // Nodes of every submodel in directory order; conductors likewise.
  const std::int32_t numbers[] = {1, 2, 3, 10, 20, 5, 1, 2};
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(gar_thermalnodenums(i), numbers[i - 1]);
  EXPECT_EQ(gar_linearconds(3), 3.5);
  EXPECT_EQ(gar_radiativeconds(1), 0.01);
  // Local control constants per submodel; unset ones stay undefined.
  EXPECT_EQ(LOCI(1), 5);
  EXPECT_EQ(LOCI(2), kUndefined);
  EXPECT_EQ(LOCI(5), 7);
  EXPECT_EQ(GLOI.NLOOP, 100);
  EXPECT_EQ(GLOI.LENGTH, 55);
  EXPECT_EQ(PRTINF.LinesPerPage, 55);
  // Array entries of SUB1 follow those of MAIN: its value positions are absolute.
  EXPECT_EQ(text(gar_arraynames(2)), "COUNTS");
  EXPECT_EQ(text(gar_arraynames(3)), "GAINS");
  const std::int32_t e_counts = gar_arrayinfopointers(2);
  const std::int32_t e_gains = gar_arrayinfopointers(3);
  EXPECT_GT(e_counts, gar_arrayinfopointers(1));
  EXPECT_EQ(gar_arrayinfolist(e_counts), 1);
  EXPECT_EQ(gar_arrayvaluesint(gar_arrayinfolist(e_counts + 2)), 7);
  EXPECT_EQ(gar_arrayinfolist(e_gains), 2);
  EXPECT_EQ(gar_arrayinfolist(e_gains + 2), 4);  // after MAIN's three real values
  EXPECT_EQ(gar_arrayvaluesreal(gar_arrayinfolist(e_gains + 2)), 0.5);
}

TEST_F(NestedLoadTest, SplitAndUnsplitFilesLoadTheSame) {
  load_nested(0);
  const std::vector<std::int32_t> dir_whole(gar_modeldirectory.data(),
                                            gar_modeldirectory.data() + gar_modeldirectory.size());
  const std::vector<std::int32_t> store_whole(gar_pcsthermalold.begin(), gar_pcsthermalold.end());
  frame_reset_for_tests();
  make_run_end_throw();
  capture_print();
  load_nested(1);
  EXPECT_EQ(dir_whole, std::vector<std::int32_t>(gar_modeldirectory.data(),
                                                 gar_modeldirectory.data() + gar_modeldirectory.size()));
  EXPECT_EQ(store_whole, std::vector<std::int32_t>(gar_pcsthermalold.begin(), gar_pcsthermalold.end()));
}

TEST_F(NestedLoadTest, NamingAndNodeNumbers) {
  load_nested(0);
  EXPECT_EQ(GetParentModelNumber(1), 0);
  EXPECT_EQ(GetParentModelNumber(2), 1);
  EXPECT_EQ(GetParentModelNumber(3), 2);
  EXPECT_EQ(GetParentModelNumber(4), 1);
  EXPECT_EQ(GetParentModelNumber(9), 0);

  struct PathCase {
    const char* attribute;
    std::int32_t m;
    std::size_t field;
    const char* path;
    std::int32_t status;
  };
  const PathCase paths[] = {
      {"", 3, 40, "MAIN:SUB1:SUBSUB", 0}, {"ALL", 4, 40, "MAIN:SUB2", 0}, {"SUBMODEL", 3, 40, "SUBSUB", 0},
      {"ROOT", 3, 40, "MAIN:SUB1", 0},    {"ROOT", 1, 40, "MAIN", 0},     {"all", 1, 40, "", 1},
      {"ALL", 4, 9, "MAIN:SUB2", 3},  // the last name fits, its ":" does not
      {"ALL", 4, 6, "MAIN:S", 3},         {"ALL", 0, 40, "", 2},
  };
  for (const PathCase& c : paths) {
    std::string field(c.field, ' ');
    std::int32_t length = -1, status = -1;
    LSUBMD(c.attribute, c.m, length, field, status);
    EXPECT_EQ(status, c.status) << c.attribute << " " << c.m;
    if (c.status == 0 || c.status == 3) {
      EXPECT_EQ(field.substr(0, static_cast<std::size_t>(length)), c.path) << c.attribute << " " << c.m;
    }
  }
  EXPECT_EQ(SUBMDN(6, "ALL"), "MAIN:SUB1:SUBSUB");
  EXPECT_EQ(SUBMDN(0, "ALL"), "SUBMDN: Invalid node number");
  EXPECT_EQ(SUBMDN(9, "ALL"), "SUBMDN: Invalid node number");
  EXPECT_EQ(SUBMDN(1, "XYZ"), "SUBMDN: Invalid argument ATTRIB");

  std::int32_t m = -1;
  SUBMDE(0, kDirThermalNodes, m);
  EXPECT_EQ(m, 0);
  SUBMDE(5, kDirThermalNodes, m);
  EXPECT_EQ(m, 2);
  SUBMDE(3, kDirLinear, m);
  EXPECT_EQ(m, 4);
  EXPECT_EQ(NDSSMD(6), 3);
  EXPECT_EQ(NDSSMD(8), 4);
  // Submodels without conductors of a kind are stepped over.
  EXPECT_EQ(CDSSMD(1, kKindGR), 2);
  EXPECT_EQ(CDSSMD(3, kKindGL), 4);

  EXPECT_EQ(NODNUM(4), 10);
  EXPECT_EQ(INTNOD(4, 2), 8);
  EXPECT_EQ(INTNOD(1, 2), 2);
  const auto warnings = seterx_message_count();
  EXPECT_EQ(INTNOD(1, 10), 0);  // only in SUB1
  EXPECT_EQ(NODNUM(0), 0);
  EXPECT_EQ(NODNUM(9), 0);
  EXPECT_EQ(INTNOD(5, 1), 0);
  EXPECT_EQ(seterx_message_count(), warnings + 4);
  const std::string out = printed();
  // The warning names the node it did not find: node 10 of the main model.
  EXPECT_TRUE(has_frame(out, expected_frame(FrameKind::Seterx,
                                            text_padded("Node not found@Node MAIN:10 is not a node of its sub-model", 100),
                                            2, 1, "INTNOD")));
  EXPECT_TRUE(has_frame(out, expected_frame(FrameKind::Seterx, "Invalid node number - out of range", 2, 1, "NODNUM")));
  EXPECT_TRUE(has_frame(out, expected_frame(FrameKind::Seterx, text_padded("Invalid submodel", 100), 2, 2, "INTNOD")));

  std::string path(30, ' ');
  std::int32_t length = 0, number = 0, status = -1;
  LNDREF(5, length, number, path, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(number, 20);
  EXPECT_EQ(path.substr(0, static_cast<std::size_t>(length)), "MAIN:SUB1");

  LGTALI(2, "HOT", number, status);
  EXPECT_EQ(number, 10);
  EXPECT_EQ(status, 0);
  LGTALI(2, "COLD              ", number, status);
  EXPECT_EQ(number, 20);
  LGTALI(1, "HOT", number, status);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(status, 0);
  LGTALI(0, "HOT", number, status);
  EXPECT_EQ(status, 2);

  // Messages about a node name its submodel.
  std::string message = text_padded("Too hot", 80);
  MESBLD(6, message);
  EXPECT_EQ(text_trimmed(message), "Too hot Node 5 in model SUBSUB (MAIN:SUB1:SUBSUB)");
}

TEST_F(NestedLoadTest, NodeCopyGroupOfTheExample) {
  // Source 10, destinations 11 and 12, all in the main model.
  mdb::ModelDescription d = chain_model("COPIES", 14);
  for (auto& n : d.main.nodes) n.number += 0;  // nodes 1..14
  mdb::NodeCopyGroup g;
  g.source = {"", 10};
  g.destinations = {{"", 11}, {"", 12}};
  d.node_copy_groups = {g};
  ASSERT_EQ(load_model(d), 0) << printed();
  EXPECT_EQ(FLAGS.LenNodeCopyList, 6);
  const std::int64_t l0 = FLAGS.LenPCSThermalOld - 6 + 1;
  const std::vector<std::int32_t> tail(gar_pcsthermalold.begin() + (l0 - 1), gar_pcsthermalold.end());
  EXPECT_EQ(tail, (std::vector<std::int32_t>{6, 1, 10, 2, 11, 12}));
  EXPECT_EQ(text(gar_thermalnodestatuses(11)), "C");
  EXPECT_EQ(text(gar_thermalnodestatusescopy(12)), "C");
  for (int w = 1; w <= 6; ++w) EXPECT_EQ(gar_pcsptrsthermal(w, 11), 0);
  // Node 13's linear section names the source instead of node 12.
  const std::int64_t start = gar_pcsptrsthermal(1, 13);
  EXPECT_EQ(gar_pcsthermal(start), 10);
}

// Both names give the file VORN_SAT.MDB: the data of the other model is
// refused before anything is loaded (the message: exit_status_test.cpp).
TEST_F(LoadFixture, NameThatDiffersAfterItsEighthCharacterIsAnotherModelsAndRefused) {
  mdb::ModelDescription d = chain_model("VORN_SAT_ACASE02", 3);
  prepare(d);
  SVMNAM("VORN_SAT_ACASE01");
  SLDINA(gfl_getmodelname());
  write(d);
  EXPECT_EQ(load(), kEnded) << printed();
  const auto frames = printed_frames(printed());
  ASSERT_EQ(frames.size(), 1u) << printed();
  EXPECT_NE(join_lines(frames[0]).find("VORN_SAT_ACASE02"), std::string::npos) << printed();
  EXPECT_EQ(std::string(JOBINF.ModelName, 24), text_padded("VORN_SAT_ACASE01", 24));
}

TEST_F(LoadFixture, ControlConstantsArriveAsRealsAndAreConvertedWithChecks) {
  mdb::ModelDescription d = chain_model("CONSTS", 2);
  prepare(d);
  std::vector<mdb::Record> records = mdb::encode(d);
  mdb::Record* cc = list_data(records, 1, 68);
  ASSERT_NE(cc, nullptr);
  // Order: NODES, NODESM, the 25 GLOI values, the 49 GLOR values.
  poke<double>(*cc, 0, 12.9);                // NODES
  poke<double>(*cc, 1, -12.9);               // NODESM
  poke<double>(*cc, 2 + 3, std::nan(""));    // NLOOP
  poke<double>(*cc, 2 + 14, 3.0e9);          // WIDTH
  poke<double>(*cc, 2 + 20, -2147483648.0);  // MLEVEL: the smallest 32-bit integer
  write_encoded((dir() / "CONSTS.MDB").string(), records);
  ASSERT_EQ(load(), 0) << printed();
  EXPECT_EQ(LOCI(1), 12);
  EXPECT_EQ(LOCI(2), -12);
  EXPECT_EQ(GLOI.NLOOP, kUndefined);
  EXPECT_EQ(GLOI.WIDTH, kUndefined);
  const std::string out = printed();
  EXPECT_NE(out.find("NLOOP = NAN"), std::string::npos) << out;
  EXPECT_NE(out.find("WIDTH ="), std::string::npos) << out;
  EXPECT_NE(out.find("3E+09 is not a 32-bit integer"), std::string::npos) << out;
  EXPECT_TRUE(SDUNDF(GLOR.DTMIN));  // not in the description: undefined
}

// A table entry is six words whose last is the number of independent
// variables. In a submodel after the first only its descriptor and real
// positions move, and the entry after it is left as it was.
TEST_F(LoadFixture, TableEntriesInALaterSubmodelMoveOnlyTheirValuePositions) {
  mdb::ModelDescription d;
  d.model_name = "TABLES";
  d.main.name = "MAIN";
  d.main.nodes = {node(1)};
  mdb::UserArray first;
  first.name = "FIRST";
  first.type = mdb::ArrayType::Real;
  first.real_values = {1.0, 2.0};
  d.main.arrays = {first};
  mdb::Submodel sub;
  sub.name = "SUB";
  sub.nodes = {node(2)};
  mdb::UserArray ints;
  ints.name = "COUNTS";
  ints.type = mdb::ArrayType::Integer;
  ints.int_values = {5};
  mdb::UserArray table;
  table.name = "CURVE";
  table.type = mdb::ArrayType::Table;
  table.table_variables = 2;
  table.int_values = {2, 1, 2, 5, 1, 2, 1, 3, 1};
  table.real_values = {10.0, 20.0, 0.0, 1.0};
  mdb::UserArray after;
  after.name = "AFTER";
  after.type = mdb::ArrayType::EventSteps;
  after.real_values = {0.5, 1.5};
  sub.arrays = {ints, table, after};
  d.main.children = {sub};
  ASSERT_EQ(load_model(d), 0) << printed();

  const std::int32_t e = gar_arrayinfopointers(3);
  EXPECT_EQ(std::string(text_trimmed(gar_arraynames(3).view())), "CURVE");
  EXPECT_EQ(gar_arrayinfolist(e), 4);
  EXPECT_EQ(gar_arrayinfolist(e + 1), 9);  // descriptor length
  EXPECT_EQ(gar_arrayinfolist(e + 2), 2);  // after COUNTS' one integer
  EXPECT_EQ(gar_arrayinfolist(e + 3), 4);  // number of reals
  EXPECT_EQ(gar_arrayinfolist(e + 4), 3);  // after FIRST's two reals
  EXPECT_EQ(gar_arrayinfolist(e + 5), 2);  // independent variables, untouched
  EXPECT_EQ(gar_arrayvaluesint(gar_arrayinfolist(e + 2)), 2);
  EXPECT_EQ(gar_arrayvaluesreal(gar_arrayinfolist(e + 4)), 10.0);
  const std::int32_t a = gar_arrayinfopointers(4);
  EXPECT_EQ(a, e + 6);
  EXPECT_EQ(gar_arrayinfolist(a), 5);
  EXPECT_EQ(gar_arrayvaluesreal(gar_arrayinfolist(a + 2)), 0.5);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
