// The JSON form of a description: everything it can say reaches the file, and
// malformed input is refused with the place of each problem.
#include "tools/mdb_writer/description_json.hpp"

#include <gtest/gtest.h>

#include "tests/tools/mdb_writer/mdb_test_support.hpp"
#include "tools/mdb_writer/mdb_writer.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {

using namespace ::tna::mdb;  // NOLINT(google-build-using-namespace)
namespace {

// Uses both the short array form and the object form for conductors and mass-flow links, null
// control constants, ends in another submodel, and one nested submodel with fluid nodes.
// EveryEntryReachesTheFile encodes it and compares the result with full_struct's.
constexpr const char* kFullJson = R"({
  "comment": "every kind of entry",
  "model_name": "FULL",
  "sizes": {"LenPCSThermalOld": 500, "LenPCSFluid": 30, "LenDynamicCore": 20000},
  "flag_words": {"39": 12},
  "control_constants": {"TABS": 273.15, "NLOOP": 50, "RELXCA": null},
  "node_entities": {"real": ["HEATFLOW"]},
  "node_copy_groups": [{"source": 1, "destinations": [{"submodel": "ARM", "node": 9}]}],
  "main": {
    "name": "BODY",
    "thermal_nodes": [
      {"number": 1, "label": "HOT", "T": 30, "C": 10.5, "QA": 1, "QE": 2, "QI": 3, "QS": 4, "QR": 5,
       "A": 0.5, "ALP": 0.3, "EPS": 0.8, "QAI": 6, "QEI": 7, "QSI": 8, "FX": 0.1, "FY": 0.2, "FZ": 0.3},
      {"number": 2, "label": "COLD", "status": "B", "T": -20}
    ],
    "fluid_nodes": [
      {"number": 50, "label": "LOOP IN", "status": "J", "FT": "WATER", "FRG": "HEM", "FST": "P&VQ", "T": 12, "P": 1.5e5,
       "FE": 4e4, "VQ": 0.2, "A": 0.3, "FD": 0.01, "FL": 2, "FLA": 1e-4, "VOL": 2e-4, "FF": 1e-5, "FQ": 3, "FM": 0.1,
       "FH": 5e4, "FR": 15, "FW": 0.01, "PHI": 0.5, "CMP": 1e-9, "VDT": 0.001, "FX": 1, "FY": 2, "FZ": 3},
      {"number": 51, "FT": "WATER", "FD": 0.01, "FL": 1, "FLA": 1e-4}
    ],
    "linear_conductors": [[1, 2, 0.25], [2, 50, 0.1]],
    "mass_flow_links": [[50, 51, 0.02, 1.5],
                        {"nodes": [51, {"submodel": "ARM", "node": 60}], "M": 0.02, "GP": 2.5, "status": "I"}],
    "inter_model_conductors": [{"kind": "linear", "nodes": [1, {"submodel": "BODY:ARM", "node": 9}], "value": 0.3},
                               {"kind": "fluidic", "nodes": [{"submodel": "ARM", "node": 9}, 2], "value": 2,
                                "act": "I"}],
    "radiative_conductors": [{"nodes": [1, 2], "value": 0.01, "act": "I"}],
    "fluidic_conductors": [[2, -1, 3.0, "A"]],
    "view_factor_conductors": [[1, 2, 0.4]],
    "user_constants": {"real": [{"name": "R", "value": 1.5}], "integer": [{"name": "I", "value": -3}],
                       "character": [{"name": "S", "value": "TEXT"}]},
    "arrays": [{"name": "IA", "type": "integer", "values": [4, 5]},
               {"name": "RA", "type": "real", "dims": [2, 1], "values": [1.0, 2.0]},
               {"name": "CA", "type": "character", "values": ["X"]},
               {"name": "TA", "type": "table", "descriptor": [2, 1], "values": [0.5], "variables": 2},
               {"name": "ACDT", "type": "table", "from_acd": true},
               {"name": "EV", "type": "event_steps", "values": [10.0]}],
    "aliases": [{"name": "HOTSPOT", "node": 1}],
    "local_control_constants": {"NODES": 2, "NODESM": null},
    "text_blocks": [{"column": 5, "lines": ["ONE", "TWO"]}],
    "raw_lists": [{"list": 29, "kind": "real", "values": [1.25]}],
    "submodels": [{"name": "ARM", "definition": "ARMDEF", "thermal_nodes": [{"number": 9}],
                   "fluid_nodes": [{"number": 60, "FT": "WATER", "FD": 0.01, "FL": 1, "FLA": 1e-4}]}]
  }
})";

// Builds by hand the description kFullJson must encode like. Where the JSON leaves a value out,
// this shows the default the reader must supply: status 'D' for thermal nodes, 'A' for conductors
// and links, an empty label, and a variable count of 1 for arrays and raw lists.
ModelDescription full_struct() {
  ModelDescription d;
  d.model_name = "FULL";
  d.sizes.len_pcs_thermal_old = 500;
  d.sizes.len_pcs_fluid = 30;
  d.sizes.len_dynamic_core = 20000;
  d.sizes.flag_words[39] = 12;
  d.control_constants["TABS"] = {true, 273.15};
  d.control_constants["NLOOP"] = {true, 50};
  // A null control constant becomes a false flag with value 0.
  d.control_constants["RELXCA"] = {false, 0};
  d.node_entities.real = {"HEATFLOW"};
  // The JSON names the destination submodel "ARM", while this uses "BODY:ARM" and an empty name
  // for the source in the main model; the test requires both to encode to the same bytes.
  d.node_copy_groups.push_back(copy_group({"", 1}, {{"BODY:ARM", 9}}));
  Submodel& m = d.main;
  m.name = "BODY";
  // Aggregate order is number, label, status, T, C, then the remaining values in the order the
  // JSON lists them.
  ThermalNode hot{1, "HOT", 'D', 30, 10.5, 1, 2, 3, 4, 5, 0.5, 0.3, 0.8, 6, 7, 8, 0.1, 0.2, 0.3};
  // Members left out keep their defaults, like the JSON node that gives only status and T.
  ThermalNode cold{2, "COLD", 'B', -20};
  m.nodes = {hot, cold};
  FluidNode in;
  in.number = 50;
  in.label = "LOOP IN";
  in.status = 'J';
  in.FT = "WATER";
  in.FRG = "HEM";
  in.FST = "P&VQ";
  in.T = 12;
  in.P = 1.5e5;
  in.FE = 4e4;
  in.VQ = 0.2;
  in.A = 0.3;
  in.FD = 0.01;
  in.FL = 2;
  in.FLA = 1e-4;
  in.VOL = 2e-4;
  in.FF = 1e-5;
  in.FQ = 3;
  in.FM = 0.1;
  in.FH = 5e4;
  in.FR = 15;
  in.FW = 0.01;
  in.PHI = 0.5;
  in.CMP = 1e-9;
  in.VDT = 0.001;
  in.FX = 1;
  in.FY = 2;
  in.FZ = 3;
  FluidNode out;
  out.number = 51;
  out.FT = "WATER";
  out.FD = 0.01;
  out.FL = 1;
  out.FLA = 1e-4;
  m.fluid_nodes = {in, out};
  // Conductors given in the short form without a letter come out with 'A'.
  m.linear = {{1, 2, 0.25, 'A'}, {2, 50, 0.1, 'A'}};
  // std::nullopt marks an end in the current submodel, written in the JSON as a bare number.
  m.mass_flow_links = {{{std::nullopt, 50}, {std::nullopt, 51}, 0.02, 1.5, 'A'},
                       {{std::nullopt, 51}, {"ARM", 60}, 0.02, 2.5, 'I'}};
  m.inter_model_conductors = {{ConductorKind::Linear, {std::nullopt, 1}, {"BODY:ARM", 9}, 0.3, 'A'},
                              {ConductorKind::Fluidic, {"ARM", 9}, {std::nullopt, 2}, 2.0, 'I'}};
  m.radiative = {{1, 2, 0.01, 'I'}};
  m.fluidic = {{2, -1, 3.0, 'A'}};
  m.view_factor = {{1, 2, 0.4, 'A'}};
  m.real_constants = {{"R", 1.5}};
  m.integer_constants = {{"I", -3}};
  m.character_constants = {{"S", "TEXT"}};
  // Fields in order: name, type, dims, integer values, real values, text values, variable count,
  // and the from_acd flag. A table's descriptor goes into the integer values; only TA has 2
  // variables, from its "variables" key.
  m.arrays = {{"IA", ArrayType::Integer, {}, {4, 5}, {}, {}, 1, false},
              {"RA", ArrayType::Real, {2, 1}, {}, {1.0, 2.0}, {}, 1, false},
              {"CA", ArrayType::Character, {}, {}, {}, {"X"}, 1, false},
              {"TA", ArrayType::Table, {}, {2, 1}, {0.5}, {}, 2, false},
              {"ACDT", ArrayType::Table, {}, {}, {}, {}, 1, true},
              {"EV", ArrayType::EventSteps, {}, {}, {10.0}, {}, 1, false}};
  m.aliases = {{"HOTSPOT", 1}};
  // Only NODES is assigned; the JSON's null NODESM has no assignment here.
  m.NODES = 2;
  m.text_blocks = {{5, {"ONE", "TWO"}}};
  // Raw list kind "real" maps to ItemKind::Real, with its value in the real vector.
  m.raw_lists = {{29, ItemKind::Real, {}, {1.25}, {}, 1}};
  Submodel arm;
  arm.name = "ARM";
  arm.definition = "ARMDEF";
  // A thermal node given only its number: empty label, other members at their defaults.
  arm.nodes = {{9, ""}};
  FluidNode far;
  far.number = 60;
  far.FT = "WATER";
  far.FD = 0.01;
  far.FL = 1;
  far.FLA = 1e-4;
  arm.fluid_nodes = {far};
  m.children = {arm};
  return d;
}

// Compares the encoded payloads record by record rather than the structs, and describe_record
// names any record that differs.
TEST(DescriptionJson, EveryEntryReachesTheFile) {
  const ModelDescription from_json = parse_description(kFullJson);
  const ModelDescription built = full_struct();
  // Validation comes first, so an encoding difference is not blamed on an invalid description;
  // front() is evaluated only when the assertion fails, that is when the list is not empty.
  ASSERT_TRUE(validate(from_json).empty()) << validate(from_json).front();
  const std::vector<Record> a = encode(from_json), b = encode(built);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].payload, b[i].payload) << describe_record(i, a[i].info);
  const EntrySizes ea = compute_entry_sizes(from_json), eb = compute_entry_sizes(built);
  EXPECT_EQ(ea.flags, eb.flags);
  // compute_entry_sizes indexes flags from 0, so flags[38] is FLAGS word 39, set to 12 by
  // flag_words, and flags[23] is word 24, set to 500 by LenPCSThermalOld.
  EXPECT_EQ(ea.sprsiz, (std::array<std::int32_t, 5>{1, 3, 0, 0, 1}));
  // SPRNOD names are padded to 18 characters; HEATFLOW follows two blank entries.
  EXPECT_EQ(ea.sprnod, (std::vector<std::string>{std::string(18, ' '), std::string(18, ' '), "HEATFLOW          "}));
  EXPECT_EQ(ea.flags[23], 500);
  EXPECT_EQ(ea.flags[34], 30);
  // 3 fluid nodes: two in BODY and one in ARM.
  EXPECT_EQ(ea.flags[31], 3);  // fluid nodes
  EXPECT_EQ(ea.flags[32], 2);  // mass-flow links
  EXPECT_EQ(ea.flags[1], 3);   // linear conductors: 2 own + 1 between submodels
  EXPECT_EQ(ea.flags[27], 20000);
  EXPECT_EQ(ea.flags[38], 12);
}

TEST(DescriptionJson, MalformedInputNamesThePlace) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Failures of the JSON text itself (syntax, number overflow, repeated keys) carry a line and
  // column. Structural ones carry a path of dotted keys and [index] parts, such as
  // main.thermal_nodes[1].T.
  const Case cases[] = {
      {"{", "d.json: line 1, column 2: syntax error while parsing object key"},
      {"[]", "d.json: expected an object"},
      {R"({"main": {}})", "d.json: \"model_name\" is missing"},
      {R"({"model_name": "M"})", "d.json: \"main\" (the main model) is missing"},
      {R"({"model_name": "M", "main": {}, "extra": 1})", "d.json: unknown key \"extra\""},
      {R"({"model_name": 5, "main": {}})", "d.json: model_name: expected a string"},
      {R"({"model_name": "M", "main": {"thermal_nodes": [{"number": 1}, {"number": 2, "T": "hot"}]}})",
       "d.json: main.thermal_nodes[1].T: expected a number"},
      {R"({"model_name": "M", "main": {"thermal_nodes": [{"T": 1}]}})",
       "d.json: main.thermal_nodes[0]: \"number\" is missing"},
      {R"({"model_name": "M", "main": {"thermal_nodes": [{"number": 3000000000}]}})",
       "main.thermal_nodes[0].number: the integer is outside the 32-bit range"},
      {R"({"model_name": "M", "main": {"thermal_nodes": [{"number": 1, "status": "DB"}]}})",
       "main.thermal_nodes[0].status: expected a single letter"},
      {R"({"model_name": "M", "main": {"linear_conductors": [[1, 2]]}})",
       "main.linear_conductors[0]: expected [node, node, value] or [node, node, value, \"letter\"]"},
      {R"({"model_name": "M", "main": {"linear_conductors": [{"nodes": [1], "value": 1}]}})",
       "main.linear_conductors[0].nodes: expected two node numbers"},
      {R"({"model_name": "M", "main": {"arrays": [{"name": "A", "type": "matrix"}]}})",
       "main.arrays[0].type: unknown array type \"matrix\""},
      {R"({"model_name": "M", "main": {"submodels": [{"thermal_nodes": []}]}})",
       "main.submodels[0]: \"name\" is missing"},
      {R"({"model_name": "M", "main": {"fluid_nodes": [{"number": 1}]}})",
       "main.fluid_nodes[0]: \"FT\" (the fluid type) is missing"},
      {R"({"model_name": "M", "main": {"mass_flow_links": [[1, {"node": 2}, 0.1, 1.0]]}})",
       "main.mass_flow_links[0][1]: \"submodel\" is missing"},
      // A link without GP would be closed (GP 0): it must be given.
      {R"({"model_name": "M", "main": {"mass_flow_links": [[1, 2, 0.1]]}})",
       "main.mass_flow_links[0]: expected [node, node, M, GP] (GP, the fitting loss, is required; 0 closes the link)"},
      {R"({"model_name": "M", "main": {"mass_flow_links": [{"nodes": [1, 2], "M": 0.1}]}})",
       "main.mass_flow_links[0]: \"GP\" is missing (the fitting loss is required; 0 closes the link)"},
      // Refusals of the JSON text itself name the line.
      {"{\"model_name\": \"M\",\n \"main\": {\"thermal_nodes\": [{\"number\": 1, \"T\": 1e999}]}}",
       "d.json: line 2, column 48: number overflow parsing '1e999'"},
      {"{\"model_name\": \"M\", \"main\": {},\n\n  \"model_name\": \"N\"}",
       "d.json: line 3, column 3: the key \"model_name\" is given twice in its object"},
      {"{\"model_name\": \"M\", \"main\": {\"thermal_nodes\": [{\"number\": 1, \"T\": 5,\n \"T\": 7}]}}",
       "d.json: line 2, column 2: the key \"T\" is given twice in its object"},
      {R"({"model_name": "M", "main": {"mass_flow_links": [{"nodes": [1, 2, 3]}]}})",
       "main.mass_flow_links[0].nodes: expected two link ends"},
      {R"({"model_name": "M", "main": {"inter_model_conductors": [{"kind": "convective", "nodes": [1, 2], "value": 1}]}})",
       "main.inter_model_conductors[0].kind: expected \"linear\", \"radiative\" or \"fluidic\""},
      {R"({"model_name": "M", "main": {}, "flag_words": {"x": 1}})",
       "flag_words: key \"x\" is not a FLAGS word number"},
      {R"({"model_name": "M", "main": {}, "control_constants": {"TABS": "warm"}})",
       "control_constants.TABS: expected a number"},
      {R"({"model_name": "M", "main": {"raw_lists": [{"list": 25, "kind": "bytes"}]}})",
       "main.raw_lists[0].kind: expected \"integer\", \"real\" or \"text\""},
  };
  for (const Case& c : cases) {
    try {
      // The name passed here becomes the prefix of every message; matching is by substring, so
      // some cases leave the prefix out.
      parse_description(c.json, "d.json");
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const DescriptionError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.json << "\n got: " << e.what();
    }
  }
}

// The three problems (model_name not a string, a number that is not a number, the unknown key
// "bogus") must all arrive in one exception, not stop at the first.
TEST(DescriptionJson, AllProblemsAtOnceAndMissingFiles) {
  try {
    parse_description(R"({"model_name": 1, "main": {"thermal_nodes": [{"number": "x"}], "bogus": 2}})");
    FAIL();
  } catch (const DescriptionError& e) {
    EXPECT_EQ(e.messages().size(), 3u) << e.what();
  }
  // A file that cannot be opened throws the same exception type as bad content.
  EXPECT_THROW(load_description("/nonexistent/dir/model.json"), DescriptionError);
}

TEST(DescriptionJson, DeepNestingIsRefused) {
  std::string json = R"({"model_name": "M", "main": {)";
  // Each step opens an object inside an array, closed in reverse by the loop below. The innermost
  // object ends with a "comment" key, so the comma after "name" is not left dangling.
  for (int i = 0; i < 120; ++i) json += R"("submodels": [{"name": "S", )";
  json += R"("comment": "")";
  for (int i = 0; i < 120; ++i) json += "}]";
  json += "}}";
  try {
    parse_description(json);
    FAIL();
  } catch (const DescriptionError& e) {
    // 120 nested submodels pass the limit, and the message states the 99 levels allowed.
    EXPECT_NE(std::string(e.what()).find("submodels nested deeper than 99 levels"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
