// Models made by the model-data writer load, and the loader refuses the file
// values that later look-ups would index with: view-factor conductors in the
// stores, numbers that cannot be negated, array information entries,
// character-constant pointers and alias numbers outside what the submodel has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "store/entity_codes.hpp"
#include "store/mdb_lists.hpp"
#include "store/pcs_thermal.hpp"
#include "store/pcs_view.hpp"
#include "tests/store/load_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();

class WriterModels : public LoadFixture {
 protected:
  // The printed frame of a loader's refusal: the detail message, then the
  // loading-error report of the stage.
  void expect_refusal(const std::string& routine, const std::string& text, const std::string& submodel, int m,
                      const std::string& label, int status) {
    EXPECT_TRUE(has_frame(printed(), expected_frame(FrameKind::Seterx, text, 3, 1, routine))) << printed();
    EXPECT_TRUE(has_frame(
        printed(), expected_frame(FrameKind::Seterx, loading_error_text(submodel, m, label, status), 4, 5, "LOADB ")))
        << printed();
  }
  // A fresh run that loads the description's file with one word of a list's
  // data replaced: SCOMLD's status or kEnded.
  std::int32_t load_with_word(const mdb::ModelDescription& d, int list, std::size_t word, std::int32_t value) {
    store_reset_for_tests();
    make_run_end_throw();
    capture_print();
    prepare(d);
    std::vector<mdb::Record> records = mdb::encode(d);
    mdb::Record* data = list_data(records, 1, list);
    EXPECT_NE(data, nullptr) << "list " << list;
    if (data == nullptr) return -1;
    poke<std::int32_t>(*data, word, value);
    write_encoded((dir() / (stem_of(d.model_name) + ".MDB")).string(), records);
    return load();
  }
  std::string where(int m, const std::string& name, const std::string& model) {
    return "@Loading submodel " + std::to_string(m) + " (" + name + ") of the model data file " + stem_of(model) +
           ".MDB@";
  }
};

// ---- view-factor conductors ----

// Nodes 1..4 with one linear and one radiative conductor and every view-factor
// pair; a child with two nodes, a radiative conductor and its view-factor pair.
mdb::ModelDescription view_factor_model() {
  mdb::ModelDescription d = chain_model("VFMODEL", 4);
  d.main.linear = {conductor(1, 2, 0.5)};
  d.main.radiative = {conductor(1, 4, 0.25)};
  double v = 0.01;
  for (int a = 1; a <= 4; ++a) {
    for (int b = a + 1; b <= 4; ++b) {
      d.main.view_factor.push_back(conductor(a, b, v));
      v += 0.01;
    }
  }
  mdb::Submodel sub;
  sub.name = "PANEL";
  sub.nodes = {node(7), node(9)};
  sub.radiative = {conductor(7, 9, 0.75)};
  sub.view_factor = {conductor(7, 9, 0.5)};
  d.main.children = {sub};
  return d;
}

TEST_F(WriterModels, ViewFactorModelsLoadWithTheirEntriesAmongTheRadiativeOnes) {
  const mdb::ModelDescription d = view_factor_model();
  write_empty_acd(dir(), d.model_name);
  ASSERT_EQ(load_model(d), 0) << printed();
  EXPECT_TRUE(frames(printed()).empty()) << printed();

  // Expected from the description alone: each submodel numbers its radiative
  // conductors first, then its view-factor pairs, behind the radiative
  // conductors of the submodels before it; both ends hold an entry that names
  // the other end.
  std::map<std::int32_t, std::multiset<std::pair<std::int32_t, std::int32_t>>> expected;
  std::map<std::int32_t, double> values;
  std::int32_t before = 0;  // radiative conductors before the submodel
  std::int32_t first_node = 0;
  std::int32_t vf_before = 0;
  for (const mdb::Submodel* sm : {&d.main, &d.main.children[0]}) {
    const auto index = [&](std::int32_t number) {
      for (std::size_t i = 0; i < sm->nodes.size(); ++i) {
        if (sm->nodes[i].number == number) return first_node + static_cast<std::int32_t>(i) + 1;
      }
      return 0;
    };
    std::vector<mdb::Conductor> all = sm->radiative;
    all.insert(all.end(), sm->view_factor.begin(), sm->view_factor.end());
    for (std::size_t k = 0; k < all.size(); ++k) {
      const std::int32_t number = before + static_cast<std::int32_t>(k) + 1;
      const std::int32_t a = index(all[k].n1), b = index(all[k].n2);
      expected[a].insert({b, number});
      expected[b].insert({a, number});
      values[number] = all[k].value;
    }
    for (std::size_t k = 0; k < sm->view_factor.size(); ++k) {
      EXPECT_EQ(gar_vfacconds(vf_before + static_cast<std::int64_t>(k) + 1), sm->view_factor[k].value);
    }
    before += static_cast<std::int32_t>(all.size());
    vf_before += static_cast<std::int32_t>(sm->view_factor.size());
    first_node += static_cast<std::int32_t>(sm->nodes.size());
  }
  EXPECT_EQ(FLAGS.NumRadiativeConds, before);
  EXPECT_EQ(FLAGS.NumVFacConds, vf_before);
  for (const auto& [number, value] : values) {
    EXPECT_EQ(gar_radiativeconds(number), value) << number;
    EXPECT_EQ(gar_radiativecondacts(number).view(), "A") << number;
  }
  // The compact store and the chained store both hold exactly these entries.
  const CompactStoreView store;
  for (std::int32_t i = 1; i <= first_node; ++i) {
    std::multiset<std::pair<std::int32_t, std::int32_t>> got;
    for (const PcsEntry e : store.section(i, kSectionRadiative)) got.insert({e.neighbour, e.conductor});
    EXPECT_EQ(got, expected[i]) << "node " << i;
    std::multiset<std::pair<std::int32_t, std::int32_t>> chained;
    std::int32_t section = 0, cursor = 0, conductor = 0, neighbour = 0;
    do {
      SUNPAK(1, i, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(), gar_pcsptrsthermalold.vec(), section, cursor,
             conductor, neighbour);
      if (cursor != 0 && section == 2) chained.insert({neighbour, conductor});
    } while (cursor != 0);
    EXPECT_EQ(chained, expected[i]) << "node " << i;
  }
}

// ---- the catalogue of lists ----

// Every list the writer writes that the loader reads has the kind and the
// element length of the shared catalogue, and the loader reads it (a model
// with nodes, conductors of all kinds, constants, arrays, aliases, fluid nodes
// and mass-flow links loads).
TEST_F(WriterModels, WrittenListsAreOfTheCataloguesKind) {
  mdb::ModelDescription d = view_factor_model();
  d.main.integer_constants = {{"I1", 5}};
  d.main.real_constants = {{"R1", 1.5}};
  d.main.character_constants = {{"C1", "AB"}};
  d.main.aliases = {{"HOT", 3}};
  mdb::UserArray gain;
  gain.name = "GAIN";
  gain.real_values = {1.5, 2.5};
  d.main.arrays = {gain};
  std::set<int> seen;
  for (const mdb::Record& r : mdb::encode(d)) {
    if (r.info.kind != mdb::RecordKind::ItemHeader || r.info.list < 1) continue;
    const ModelDataList* l = model_data_list(r.info.list);
    if (l == nullptr) continue;
    std::int32_t type = 0, length = 0;
    std::memcpy(&type, r.payload.data() + 4, 4);
    std::memcpy(&length, r.payload.data() + 8, 4);
    const std::int32_t expected = l->kind == ListKind::Integer ? mdb::kTypeInteger
                                  : l->kind == ListKind::Real  ? mdb::kTypeReal
                                                               : mdb::kTypeText;
    EXPECT_EQ(type, expected) << "list " << r.info.list;
    if (l->kind == ListKind::Text) {
      EXPECT_EQ(length % l->element_length, 0) << "list " << r.info.list;
    }
    seen.insert(r.info.list);
  }
  for (int list : {1, 12, 15, 17, 21, 34, 45, 50, 51, 53, 55, 60, 66, 68, 70, 107, 108}) {
    EXPECT_EQ(seen.count(list), 1u) << "list " << list;
  }
  write_empty_acd(dir(), d.model_name);
  EXPECT_EQ(load_model(d), 0) << printed();
}

// ---- numbers that cannot be negated ----

// Words that the store negates to get a node number (the source node of a
// node-copy group, the second node of a fluidic pair stored negative) are
// refused as -2147483648 before any arithmetic: a sanitizer build reports
// nothing.
TEST_F(WriterModels, TheNumberWithoutAMagnitudeIsRefusedWhereANegatedNodeIsRead) {
  struct Case {
    const char* what;
    int list;
    std::size_t word;  // 0-based index in the list's data
    std::string routine;
    std::string text;
    int severity;
    int number;
  };
  const Case cases[] = {
      {"second node of a fluidic pair", 71, 1, "SPCSA",
       "Failed to create PCS for model   1@Fluidic conductor 1: second node number -2147483648 is not a node number", 4,
       2},
      {"source node of a node-copy group", 35, 5, "SREDSP",
       "SREDSP: Node-copy list is not valid@Source item 3 holds 0, -2147483648, which is not a negated submodel "
       "column and node",
       3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mdb::ModelDescription d = chain_model("NEGATE", 4);
    d.main.fluidic = {conductor(1, -3, 0.5)};
    d.node_copy_groups = {{{"", 2}, {{"", 4}}}};
    EXPECT_EQ(load_with_word(d, c.list, c.word, kMinInt), kEnded);
    EXPECT_TRUE(has_frame(printed(), expected_frame(FrameKind::Seterx, c.text, c.severity, c.number, c.routine)))
        << printed();
  }
}

// ---- array entries, character-constant pointers and alias numbers ----

// Words that the array look-ups, the character constants and the alias
// look-ups index with are checked on both sides; a refusal names the list, the
// submodel and the value.
TEST_F(WriterModels, PositionsSizesPointersAndAliasesOutsideTheSubmodelAreRefused) {
  struct Case {
    const char* what;
    int list;
    std::size_t word;  // 0-based index in the list's data
    std::int32_t value;
    const char* routine;
    std::string problem;
    std::string info;
    const char* label;
    int status;
  };
  const std::string array = "Array GAIN is not within the submodel's arrays";
  const Case cases[] = {
      {"first value position below 1", 55, 2, 0, "SAPTUP", array,
       "List 55: its real values from position 0 (word 3), 2 of them, are not within the 2 the submodel holds",
       "ARRAYS", 3},
      {"values past the submodel's", 55, 1, 3, "SAPTUP", array,
       "List 55: its real values from position 1 (word 3), 3 of them, are not within the 2 the submodel holds",
       "ARRAYS", 3},
      {"size below 0", 55, 1, -1, "SAPTUP", array, "List 55: its real values count -1 (word 2) is below 0", "ARRAYS",
       3},
      {"dimension below 0", 55, 4, -1, "SAPTUP", array, "List 55: its dimension 1 is -1", "ARRAYS", 3},
      {"more dimensions than information words", 55, 3, 9, "SAPTUP", array,
       "List 55: its entry of type 2 needs 13 words; the submodel's information words end after 5", "ARRAYS", 3},
      {"number of dimensions below 0", 55, 3, -2, "SAPTUP", array, "List 55: its number of dimensions -2 is below 0",
       "ARRAYS", 3},
      {"information pointer below 1", 57, 0, 0, "SAPTUP", array,
       "List 57: its information pointer 0 names no entry of the submodel's 5 information words", "ARRAYS", 3},
      {"character pointer below 1", 50, 0, 0, "LOADL ", "Character constant C1 points at no character value",
       "List 50: its pointer 0 is not within the 133 characters of the submodel's values (list 51)", "USER CONSTANTS",
       1},
      {"character pointer past the values", 50, 0, 134, "LOADL ", "Character constant C1 points at no character value",
       "List 50: its pointer 134 is not within the 133 characters of the submodel's values (list 51)", "USER CONSTANTS",
       1},
      {"alias number below 1", 108, 0, -5, "LOADNA", "Node alias HOT names no node",
       "List 108: its node number -5 is not a node number", "NODE ALIASES", 1},
      {"alias of a node the submodel lacks", 108, 0, 99, "LOADNA", "Node alias HOT names no node",
       "List 108: its node number 99 is not a node of the submodel", "NODE ALIASES", 1},
  };
  mdb::ModelDescription d = chain_model("CHECKS", 3);
  mdb::UserArray gain;
  gain.name = "GAIN";
  gain.type = mdb::ArrayType::Real;
  gain.real_values = {1.5, 2.5};
  gain.dims = {2};
  d.main.arrays = {gain};
  d.main.character_constants = {{"C1", "AB"}};
  d.main.aliases = {{"HOT", 3}};
  write_empty_acd(dir(), d.model_name);
  // The unchanged file loads.
  ASSERT_EQ(load_model(d), 0) << printed();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(load_with_word(d, c.list, c.word, c.value), kEnded);
    expect_refusal(c.routine, c.problem + where(1, "CHECKS", d.model_name) + c.info, "CHECKS", 1, c.label, c.status);
  }
}

// ---- the order of a function's abscissae ----

// A real array of two rows holds a function of one variable (x1, y1, x2, y2,
// ...): a file whose abscissae descend there is refused at load, naming the
// array, the first pair out of order with the digits that tell the two apart,
// and where its values come from. Equal neighbours (a step) and an undefined
// tail load.
TEST_F(WriterModels, AFunctionWhoseAbscissaeDescendIsRefusedAtItsFirstPairOutOfOrder) {
  const double u = mdb::undefined_real();
  struct Case {
    const char* what;
    std::vector<double> values;  // the array's values in the file
    std::string info;            // the refusal's detail; empty: the file loads
  };
  const std::string rule = "; the abscissae of a real array of dimensions (2, N) (x1, y1, x2, y2, ...) may not descend";
  const Case cases[] = {
      // 4 W from 0 s to 600 s, then down to 0 W at 300 s.
      {"the third time before the second", {0, 4, 600, 4, 300, 0},
       "Pair 3 has x = 300 after x = 600 of pair 2 (its values from list 60)" + rule},
      {"a descent below ten digits", {1.00000000002, 0, 1.00000000001, 1, 5, 2},
       "Pair 2 has x = 1.00000000001 after x = 1.00000000002 of pair 1 (its values from list 60)" + rule},
      {"a step", {0, 0, 95, 0, 95, 10}, ""},
      {"an undefined tail", {0, 1, 10, 2, u, u}, ""},
  };
  mdb::ModelDescription d = chain_model("PAIRS", 2);
  mdb::UserArray power;
  power.name = "POWER";
  power.dims = {2, 3};
  power.real_values = {0, 4, 300, 4, 600, 0};
  d.main.arrays = {power};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store_reset_for_tests();
    make_run_end_throw();
    capture_print();
    prepare(d);
    std::vector<mdb::Record> records = mdb::encode(d);
    mdb::Record* data = list_data(records, 1, 60);
    ASSERT_NE(data, nullptr);
    for (std::size_t k = 0; k < c.values.size(); ++k) poke<double>(*data, k, c.values[k]);
    write_encoded((dir() / "PAIRS.MDB").string(), records);
    if (c.info.empty()) {
      EXPECT_EQ(load(), 0) << printed();
      continue;
    }
    EXPECT_EQ(load(), kEnded);
    expect_refusal("LOADM ", "Array POWER: its abscissae do not ascend" + where(1, "PAIRS", "PAIRS") + c.info, "PAIRS",
                   1, "ARRAYS", 1);
  }
}

// ---- the entry program's entity names ----

// The entry program sets SPRNOD(item, kind) from the writer's rows; the
// store's entity look-up then finds each name under its own kind.
TEST_F(WriterModels, EntityNamesReachSprnodUnderTheirOwnKind) {
  mdb::ModelDescription d = chain_model("ENTITY", 2);
  d.node_entities.real = {"HEATFLOW"};
  d.node_entities.integer = {"COUNT", "MODE"};
  d.node_entities.character = {"TAG"};
  const mdb::EntrySizes e = mdb::compute_entry_sizes(d);
  for (int k = 1; k <= 5; ++k) SPRSIZ(k) = e.sprsiz[static_cast<std::size_t>(k - 1)];
  SPRNOD.resize(SPRSIZ(1), SPRSIZ(2));
  const std::vector<mdb::SprnodName> rows = mdb::sprnod_names(e);
  ASSERT_EQ(rows.size(), 6u);
  for (const mdb::SprnodName& r : rows) text_assign(SPRNOD(r.item, r.kind), r.name);
  struct Expect {
    std::int32_t code;
    std::int32_t kind;
    const char* name;
  };
  for (const Expect x : {Expect{101, kEntityReal, "HEATFLOW"}, Expect{201, kEntityInteger, "COUNT"},
                         Expect{202, kEntityInteger, "MODE"}, Expect{301, kEntityCharacter, "TAG"}}) {
    std::int32_t kind = -1, item = -1;
    std::string name(18, '?');
    SPRNAM(x.code, kind, item, name);
    EXPECT_EQ(kind, x.kind) << x.code;
    EXPECT_EQ(text_trimmed(name), x.name) << x.code;
  }
  // The entry program's table names the kind in every row.
  const std::string table = mdb::flags_table(d, e);
  EXPECT_NE(table.find("SPRNOD 1 1 HEATFLOW"), std::string::npos) << table;
  EXPECT_NE(table.find("SPRNOD 1 3 TAG"), std::string::npos) << table;
  const std::string header = mdb::flags_header(d, e, "sizes");
  EXPECT_NE(header.find("{1, 1, \"HEATFLOW          \"}"), std::string::npos) << header;
  EXPECT_NE(header.find("{2, 2, \"MODE              \"}"), std::string::npos) << header;
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
