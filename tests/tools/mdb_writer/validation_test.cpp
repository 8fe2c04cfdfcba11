// Descriptions the writer refuses, each with the message that says what and where.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/tools/mdb_writer/mdb_test_support.hpp"
#include "tools/mdb_writer/mdb_writer.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {

using namespace ::tna::mdb;  // NOLINT(google-build-using-namespace)
namespace {

// Each case starts from a fresh chain_model(4), applies its change and passes when its message
// appears as a substring of any error validate returns, so other errors the same change provokes
// do not fail it.
struct ValidationCase {
  const char* name;
  // Mutates the four-node chain so that it breaks one rule; the model is built anew for each case,
  // so changes never add up.
  std::function<void(ModelDescription&)> change;
  // Matched by substring, so a fragment such as "is longer than 18 characters" is enough where the
  // location is not under test.
  const char* message;  // a part of the expected message, location included
};

// chain_model(4): nodes 10, 20, 30, 40 with linear conductors 10-20, 20-30, 30-40.
const ValidationCase kCases[] = {
    {"blank model name", [](ModelDescription& d) { d.model_name = ""; }, "model name: the name is blank"},
    {"long model name", [](ModelDescription& d) { d.model_name = std::string(25, 'M'); },
     "model name: the name \"MMMMMMMMMMMMMMMMMMMMMMMMM\" is longer than 24 characters"},
    {"blank within the file stem", [](ModelDescription& d) { d.model_name = "SAT ONE"; },
     "model name: the name \"SAT ONE\" has a blank followed by other characters within its first 8; the run names "
     "its files by the first 8 characters up to the first blank and refuses such a name"},
    // The run's files are named by the model name: none of these may lead out of the run's folder.
    {"model name into the parent folder", [](ModelDescription& d) { d.model_name = "../ESCMOD"; },
     "model name: the name \"../ESCMOD\" holds a \"/\"; the run names its files by the model name, in the folder it "
     "runs in"},
    {"model name into a subfolder", [](ModelDescription& d) { d.model_name = "A/B"; },
     "model name: the name \"A/B\" holds a \"/\""},
    {"model name with a backslash", [](ModelDescription& d) { d.model_name = "..\\ESCMOD"; },
     "model name: the name \"..\\ESCMOD\" holds a \"\\\""},
    {"absolute model name", [](ModelDescription& d) { d.model_name = "/tmp/ESCMOD"; },
     "model name: the name \"/tmp/ESCMOD\" holds a \"/\""},
    {"model name of the parent folder", [](ModelDescription& d) { d.model_name = ".."; },
     "model name: the name \"..\" names the parent folder"},
    // A name no model can have, shown so that the message stays one line of
    // text: control characters as their JSON escapes, a byte that begins no
    // UTF-8 character as "\x..", a long name cut.
    {"model name with a NUL", [](ModelDescription& d) { d.model_name = std::string("SAT\0X", 5); },
     "model name: the name \"SAT\\u0000X\" holds a character that is not printable ASCII (\"\\u0000\"); a model "
     "name is at most 24 printable ASCII characters"},
    {"model name with a cut UTF-8 character", [](ModelDescription& d) { d.model_name = "SAT\xC3"; },
     "model name: the name \"SAT\\xc3\" holds a character that is not printable ASCII (\"\\xc3\")"},
    {"model name with a delete character", [](ModelDescription& d) { d.model_name = "SAT\x7f"; },
     "model name: the name \"SAT\\u007f\" holds a character that is not printable ASCII"},
    {"model name of 100 characters", [](ModelDescription& d) { d.model_name = std::string(100, 'L'); },
     "model name: the name \"LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL...\" is longer than 24 characters (100)"},
    {"node order", [](ModelDescription& d) { std::swap(d.main.nodes[1].number, d.main.nodes[2].number); },
     "submodel \"SMALL\" (1), thermal node 20 (position 3): node numbers must be unique and ascending (follows node "
     "30)"},
    {"duplicate node", [](ModelDescription& d) { d.main.nodes[1].number = 10; },
     "thermal node 10 (position 2): node numbers must be unique and ascending"},
    {"node number 0", [](ModelDescription& d) { d.main.nodes[0].number = 0; },
     "thermal node 0 (position 1): node numbers must be 1 or more"},
    {"status letter", [](ModelDescription& d) { d.main.nodes[0].status = 'Q'; },
     "thermal node 10 (position 1): status \"Q\" is not one of \"D\", \"B\", \"X\""},
    {"status C", [](ModelDescription& d) { d.main.nodes[0].status = 'C'; },
     "status \"C\" is for destinations of node-copy groups only"},
    {"long label", [](ModelDescription& d) { d.main.nodes[3].label = std::string(25, 'L'); },
     "thermal node 40 (position 4): the label is longer than 24 characters"},
    {"negative capacitance", [](ModelDescription& d) { d.main.nodes[2].C = -1.0; },
     "thermal node 30 (position 3): the capacitance C is negative"},
    {"NaN temperature", [](ModelDescription& d) { d.main.nodes[2].T = std::nan(""); },
     "thermal node 30 (position 3): T is not a finite number"},
    {"emissivity", [](ModelDescription& d) { d.main.nodes[0].EPS = 1.5; }, "the emissivity EPS is outside 0..1"},
    {"temperature below absolute zero",
     [](ModelDescription& d) {
       // T = -273.2 is 0.05 below -TABS = -273.15, so the check compares against the TABS given
       // here and not a fixed absolute zero.
       d.control_constants["TABS"] = {true, 273.15};
       d.main.nodes[1].T = -273.2;
     },
     "thermal node 20 (position 2): T = -273.2 lies below absolute zero (-TABS = -273.15)"},
    // Both values with the digits that tell them apart: at ten they print alike.
    {"temperature just below absolute zero",
     [](ModelDescription& d) {
       // -270.15 is a hair below -270.1499999999999; printed to ten significant digits both read
       // -270.15, so the message must carry enough digits to show why the node is refused.
       d.control_constants["TABS"] = {true, 270.1499999999999};
       d.main.nodes[1].T = -270.15;
     },
     "thermal node 20 (position 2): T = -270.15 lies below absolute zero (-TABS = -270.1499999999999)"},
    {"Stefan-Boltzmann constant of 0",
     [](ModelDescription& d) {
       // Zero is refused along with negatives: the constant must be strictly greater than 0.
       d.control_constants["STEFAN"] = {true, 0.0};
     },
     "control constant \"STEFAN\": the Stefan-Boltzmann constant must be greater than 0"},
    {"negative Stefan-Boltzmann constant",
     [](ModelDescription& d) {
       d.control_constants["STEFAN"] = {true, -5.6704e-8};
     },
     "control constant \"STEFAN\": the Stefan-Boltzmann constant must be greater than 0"},
    // The hydraulic passes' first factor: at 0 no flow ever leaves its start,
    // below 0 the passes step away from the solution (above 1 is taken as 1);
    // below 2^-26 (store/value_rules.hpp: kLeastDampm) it damps as 0 does.
    {"DAMPM of 0",
     [](ModelDescription& d) {
       // The least value in the message is 2^-26 printed in full, 1.4901161193847656e-08; zero
       // lies below it.
       d.control_constants["DAMPM"] = {true, 0.0};
     },
     "control constant \"DAMPM\": the value must be at least 1.4901161193847656e-08"},
    {"negative DAMPM",
     [](ModelDescription& d) {
       d.control_constants["DAMPM"] = {true, -1.0};
     },
     "control constant \"DAMPM\": the value must be at least 1.4901161193847656e-08"},
    {"DAMPM ten times below its least",
     [](ModelDescription& d) {
       // One tenth of the least value, about 1.49e-09: positive, yet still below the floor.
       d.control_constants["DAMPM"] = {true, 0x1p-26 / 10};
     },
     "control constant \"DAMPM\": the value must be at least 1.4901161193847656e-08"},
    {"DAMPM of 1E-300",
     [](ModelDescription& d) {
       // A positive value many orders below the floor is refused with the same message as zero.
       d.control_constants["DAMPM"] = {true, 1.0e-300};
     },
     "control constant \"DAMPM\": the value must be at least 1.4901161193847656e-08"},
    {"DAMPM not a number",
     [](ModelDescription& d) {
       // NaN compares false against any bound, so it gets its own "not a finite number" message
       // instead of the minimum one.
       d.control_constants["DAMPM"] = {true, std::nan("")};
     },
     "control constant \"DAMPM\": the value is not a finite number"},
    {"missing node", [](ModelDescription& d) { d.main.linear[1].n2 = 99; },
     "submodel \"SMALL\" (1), linear conductor 2 (nodes 20, 99): node 99 is not a thermal node of the submodel"},
    {"reversed pair",
     [](ModelDescription& d) {
       // Node 30 is at position 3 and node 20 at position 2, so this linear pair runs against the
       // node order.
       d.main.linear[1] = {30, 20, 1.0, 'A'};
     },
     "linear conductor 2 (nodes 30, 20): the first node must come before the second in the submodel's node order"},
    {"pairs out of order", [](ModelDescription& d) { std::swap(d.main.linear[0], d.main.linear[1]); },
     "linear conductor 2 (nodes 10, 20): conductors must be in ascending order of their first node (this one follows a "
     "conductor of node 20)"},
    {"radiative reversed",
     [](ModelDescription& d) {
       // The same first-before-second rule holds for radiative conductors; only fluidic ones are
       // exempt (see the accepted test below).
       d.main.radiative = {{40, 10, 0.1, 'A'}};
     },
     "radiative conductor 1 (nodes 40, 10): the first node must come before the second"},
    {"same node", [](ModelDescription& d) { d.main.linear[0].n2 = 10; },
     "linear conductor 1 (nodes 10, 10): both ends are the same node"},
    {"negative second node", [](ModelDescription& d) { d.main.linear[0].n2 = -20; },
     "a negative second node is allowed for fluidic conductors only"},
    {"fluidic missing node",
     [](ModelDescription& d) {
       // A fluidic second node may be negative; its absolute value, 50, is what is looked up, and
       // the message names 50.
       d.main.fluidic = {{20, -50, 1.0, 'A'}};
     },
     "fluidic conductor 1 (nodes 20, -50): node 50 is not a thermal node"},
    {"activity letter", [](ModelDescription& d) { d.main.linear[2].act = 'a'; },
     "linear conductor 3 (nodes 30, 40): activity letter \"a\" is not A..Z"},
    {"negative conductance", [](ModelDescription& d) { d.main.linear[0].value = -0.5; },
     "linear conductor 1 (nodes 10, 20): the value is negative"},
    {"infinite conductance", [](ModelDescription& d) { d.main.linear[0].value = INFINITY; },
     "the value is not a finite number"},
    {"view factors incomplete",
     [](ModelDescription& d) {
       // Four nodes form 4 * 3 / 2 = 6 pairs, and exactly one view-factor conductor per pair is
       // required; here one is given.
       d.main.view_factor = {{10, 20, 0.1, 'A'}};
     },
     "submodel \"SMALL\" (1): 1 view-factor conductors; a submodel with 4 nodes needs one for every pair of its nodes "
     "(6)"},
    {"constants out of order",
     [](ModelDescription& d) {
       // "B" then "A" breaks ascending name order; the error is reported at the second constant.
       d.main.real_constants = {{"B", 1}, {"A", 2}};
     },
     "real user constant \"A\": the real constants must be in ascending name order (follows \"B\")"},
    {"constant name twice",
     [](ModelDescription& d) {
       d.main.real_constants = {{"X", 1}};
       // The same name in the real and the integer list is a clash, so names are unique across
       // constant kinds within a submodel; the later one, the integer, is named.
       d.main.integer_constants = {{"X", 1}};
     },
     "integer user constant \"X\": the name is used twice in the submodel"},
    {"long constant name",
     [](ModelDescription& d) {
       // Nineteen characters, one past the 18 allowed for a user constant name.
       d.main.real_constants = {{std::string(19, 'N'), 1}};
     },
     "is longer than 18 characters"},
    {"NUL in a character constant",
     [](ModelDescription& d) {
       // The length argument keeps the embedded NUL; built from the literal alone the string would
       // end at "A".
       d.main.character_constants = {{"S", std::string("A\0B", 3)}};
     },
     "character user constant \"S\": the value holds a NUL character"},
    {"aliases out of order",
     [](ModelDescription& d) {
       // "COLD" sorts before "HOT", so listing HOT first breaks ascending order.
       d.main.aliases = {{"HOT", 10}, {"COLD", 20}};
     },
     "node alias \"COLD\": aliases must be unique and in ascending name order (follows \"HOT\")"},
    {"alias of a missing node",
     [](ModelDescription& d) {
       // 11 is not one of 10, 20, 30, 40.
       d.main.aliases = {{"HOT", 11}};
     },
     "node alias \"HOT\": node 11 is not a node of the submodel"},
    {"arrays out of group order",
     [](ModelDescription& d) {
       // A real array listed before an integer one breaks the required group order integer, real,
       // character, table and event-time.
       d.main.arrays = {{"R", ArrayType::Real, {}, {}, {1.0}, {}, 1, false},
                        {"I", ArrayType::Integer, {}, {1}, {}, {}, 1, false}};
     },
     "array \"I\": arrays must be listed integer, real, character, then table and event-time arrays"},
    {"array dimensions",
     [](ModelDescription& d) {
       // Dimensions (2, 3) call for 2 * 3 = 6 values but five are given.
       d.main.arrays = {{"R", ArrayType::Real, {2, 3}, {}, {1, 2, 3, 4, 5}, {}, 1, false}};
     },
     "array \"R\": the dimensions hold 6 elements but the array has 5 values"},
    {"array values of the wrong kind",
     [](ModelDescription& d) {
       // The only value sits in the integer slot of a real array.
       d.main.arrays = {{"R", ArrayType::Real, {}, {1}, {2.0}, {}, 1, false}};
     },
     "array \"R\": this array takes real values only"},
    {"character array from ACD",
     [](ModelDescription& d) {
       // Only real and table arrays may have the trailing flag set here; a character array with it
       // is refused.
       d.main.arrays = {{"C", ArrayType::Character, {}, {}, {}, {}, 1, true}};
     },
     "array \"C\": only real and table arrays can come from the analysis-case file"},
    {"text block in the last submodel",
     [](ModelDescription& d) {
       // chain_model has no children, so the main submodel is last and may not carry a text block.
       d.main.text_blocks = {{1, {"X"}}};
     },
     "submodel \"SMALL\" (1): text blocks follow a submodel block only when another submodel follows"},
    {"text block column",
     [](ModelDescription& d) {
       // Column 44 is one past the 43 allowed.
       d.main.text_blocks = {{44, {"X"}}};
       // The child makes the main submodel not the last one, so the last-submodel rule does not
       // fire and the column check is the one under test.
       d.main.children.push_back(Submodel{});
       d.main.children.back().name = "SUB";
     },
     "submodel \"SMALL\" (1), text block 44: the column must be 1..43"},
    {"raw list with a typed form",
     [](ModelDescription& d) {
       // List 2 is filled from the description's typed fields, so a raw list may not replace it.
       d.main.raw_lists = {{2, ItemKind::Real, {}, {1.0}, {}, 1}};
     },
     "raw list 2: this list is written from the description's own entries"},
    {"raw unknown list",
     [](ModelDescription& d) {
       // 245 is one past the raw list range 1..244.
       d.main.raw_lists = {{245, ItemKind::Integer, {1}, {}, {}, 1}};
     },
     "raw list 245: raw lists are numbered 1..244"},
    {"raw text element length",
     [](ModelDescription& d) {
       // An element length of 0 falls outside 1..1024.
       d.main.raw_lists = {{25, ItemKind::Text, {}, {}, {"A"}, 0}};
     },
     "raw list 25: the element length must be 1..1024"},
    {"raw list kind",
     [](ModelDescription& d) {
       // An integer list given real values.
       d.main.raw_lists = {{25, ItemKind::Integer, {}, {1.0}, {}, 1}};
     },
     "raw list 25: values of another kind than the list's"},
    {"copy group without destinations",
     [](ModelDescription& d) {
       // An empty destination list is refused at once.
       d.node_copy_groups.push_back(copy_group({"", 10}, {}));
     },
     "node-copy group 1: a group needs at least one destination node"},
    {"copy group repeats a node",
     [](ModelDescription& d) {
       d.node_copy_groups.push_back(copy_group({"", 10}, {{"", 20}}));
       // Node 20 is already a destination in group 1; the clash is reported against group 2, the
       // later group.
       d.node_copy_groups.push_back(copy_group({"", 30}, {{"", 20}}));
     },
     "node-copy group 2, destination node 20: the node already belongs to a node-copy group"},
    {"copy group submodel",
     [](ModelDescription& d) {
       // The source names a submodel that does not exist.
       d.node_copy_groups.push_back(copy_group({"NOPE", 10}, {{"", 20}}));
     },
     "node-copy group 1, source node 10: no submodel \"NOPE\""},
    {"copy group node",
     [](ModelDescription& d) {
       // 25 lies between 20 and 30 and is no node of the chain.
       d.node_copy_groups.push_back(copy_group({"", 10}, {{"", 25}}));
     },
     "node-copy group 1, destination node 25: not a thermal node of submodel \"SMALL\" (1)"},
    {"unknown control constant",
     [](ModelDescription& d) {
       // A name that is not among the known control constants.
       d.control_constants["TIMEX"] = {true, 1.0};
     },
     "control constant \"TIMEX\": no control constant of that name"},
    {"character control constant",
     [](ModelDescription& d) {
       // OUTIME with a false first field is refused as a character control constant, which the
       // model data file does not store.
       d.control_constants["OUTIME"] = {false, 0.0};
     },
     "control constant \"OUTIME\": character control constants are not stored in the model data file"},
    {"integer control constant",
     [](ModelDescription& d) {
       // 2.5 has no exact 32-bit integer value.
       d.control_constants["NLOOP"] = {true, 2.5};
     },
     "control constant \"NLOOP\": an integer control constant needs a 32-bit integer value"},
    {"local control constant",
     [](ModelDescription& d) {
       // NODES is a local control constant and belongs with a submodel, not the global set.
       d.control_constants["NODES"] = {true, 2.0};
     },
     "control constant \"NODES\": a local control constant; give it with the submodel"},
    {"chained store too small", [](ModelDescription& d) { d.sizes.len_pcs_thermal_old = 24 + 12 + 1; },
     "sizes: LenPCSThermalOld 37 is too small; the chained store and the node-copy list need 38 words"},
    {"dynamic core too small", [](ModelDescription& d) { d.sizes.len_dynamic_core = 100; },
     "sizes: LenDynamicCore 100 is too small; loading the model needs at least"},
    {"FLAGS word", [](ModelDescription& d) { d.sizes.flag_words[42] = 1; },
     "sizes: FLAGS word 42 does not exist (1..41)"},
    {"lower-case submodel",
     [](ModelDescription& d) {
       d.main.children.push_back(Submodel{});
       // Child names are shown with their path, "SMALL:Sub", and numbered 2 after the main
       // submodel's 1.
       d.main.children.back().name = "Sub";
     },
     "submodel \"SMALL:Sub\" (2): the name \"Sub\" holds lower-case letters"},
    {"colon in a submodel name",
     [](ModelDescription& d) {
       d.main.children.push_back(Submodel{});
       // A colon is refused like a blank, since the path shown above joins names with ":".
       d.main.children.back().name = "A:B";
     },
     "holds a blank or a \":\""},
    {"twin children",
     [](ModelDescription& d) {
       d.main.children.resize(2);
       // Both children get the same name; the duplicate is reported on the parent, submodel 1.
       d.main.children[0].name = d.main.children[1].name = "TWIN";
     },
     "submodel \"SMALL\" (1): two children are named \"TWIN\""},
    {"nameless child", [](ModelDescription& d) { d.main.children.resize(1); },
     "submodel \"SMALL:\" (2): the name is blank"},
    {"node entity name", [](ModelDescription& d) { d.node_entities.real = {""}; },
     "real node entity: the name is blank"},
};

// One test runs every case and reports each failing case separately, with its name, the expected
// fragment and the full error list.
TEST(Validation, RefusedDescriptionsSayWhatAndWhere) {
  for (const ValidationCase& c : kCases) {
    ModelDescription d = chain_model(4);
    c.change(d);
    const std::vector<std::string> errors = validate(d);
    bool found = false;
    // A substring match anywhere in the list, so errors are not expected in any particular order.
    for (const std::string& e : errors) found = found || e.find(c.message) != std::string::npos;
    std::string all;
    for (const std::string& e : errors) all += "\n  " + e;
    EXPECT_TRUE(found) << c.name << ": expected \"" << c.message << "\" among:" << all;
  }
}

// The other side of the rules: forms the refusals above must let through.
TEST(Validation, AcceptsWhatTheStoreBuildersHandle) {
  // Fluidic pairs may run against the node order and carry a negative second
  // node; pairs sharing a first node may come in any order of their second.
  ModelDescription d = chain_model(4);
  // The first pair runs against the node order (20 to 10) and the second has a negative second
  // node; both are allowed for fluidic conductors only.
  d.main.fluidic = {{20, 10, 1.0, 'A'}, {30, -40, 2.0, 'A'}};
  // First nodes ascend (10, 10, 30) while the two pairs of node 10 give their second nodes as 40
  // then 20, which is allowed.
  d.main.radiative = {{10, 40, 0.1, 'A'}, {10, 20, 0.1, 'A'}, {30, 40, 0.1, 'A'}};
  d.main.nodes[3].status = 'B';
  // B and X are accepted statuses, where Q and C were refused above.
  d.main.nodes[2].status = 'X';
  EXPECT_TRUE(validate(d).empty());
  // A blank that only other blanks follow within the first 8 characters ends
  // the file stem ("SATELLI").
  d.model_name = "SATELLI TWO";
  d.main.name = "SATELLI";
  // The blank is the eighth character and nothing but blanks follows it within the first eight, so
  // the stem is "SATELLI" and the name is accepted.
  EXPECT_TRUE(validate(d).empty());
  // DAMPM at its least, 2^-26 (store/value_rules.hpp).
  d.control_constants["DAMPM"] = {true, 0x1p-26};
  // The least value is inclusive: exactly 2^-26 passes.
  EXPECT_TRUE(validate(d).empty());
}

// A real array of two rows holds a function of one variable (x1, y1, x2,
// y2, ...) that the interpolations and the heaters take in the order of x:
// abscissae that descend are refused, naming the array and the first pair
// out of order with the digits that tell the two apart. Equal neighbours (a
// step), an undefined tail and arrays of other shapes are taken as they are.
TEST(Validation, AFunctionOfOneVariableWhoseAbscissaeDescendIsRefusedAtItsFirstPairOutOfOrder) {
  // An undefined value for the tail case below, where values that are not set must not count as
  // descents.
  const double u = undefined_real();
  const double nan = std::nan("");
  struct Case {
    const char* what;
    std::vector<std::int32_t> dims;
    std::vector<double> values;
    // Empty for a case that must be accepted; otherwise the single full message expected.
    std::string refusal;  // empty: accepted
  };
  // Every refusal is the location, then the pair detail, then this fixed rule text.
  const std::string rule = "; the abscissae of a real array of dimensions (2, N) (x1, y1, x2, y2, ...) may not descend";
  const std::string at = "submodel \"SMALL\" (1), array \"POWER\": ";
  // The x values sit at even positions: {0, 4, 600, 4, 300, 0} gives x = 0, 600, 300, so pair 3
  // (300) falls after pair 2 (600); where two descents occur, only the first is reported.
  const Case cases[] = {
      // 4 W from 0 s to 600 s, then down to 0 W at 300 s.
      {"the third time before the second", {2, 3}, {0, 4, 600, 4, 300, 0},
       at + "pair 3 has x = 300 after x = 600 of pair 2" + rule},
      {"the first of two descents", {2, 4}, {5, 1, 1, 2, 0, 3, -1, 4}, at + "pair 2 has x = 1 after x = 5 of pair 1" + rule},
      {"a descent below ten digits", {2, 2}, {1.00000000002, 0, 1.00000000001, 1},
       at + "pair 2 has x = 1.00000000001 after x = 1.00000000002 of pair 1" + rule},
      {"an abscissa that is not a number", {2, 3}, {0, 1, nan, 2, 5, 3}, at + "pair 2 has x = nan after x = 0 of pair 1" + rule},
      {"a step", {2, 4}, {0, 0, 95, 0, 95, 10, 1e6, 10}, ""},
      {"an undefined tail", {2, 4}, {0, 1, 10, 2, u, u, u, u}, ""},
      {"a single pair", {2, 1}, {7, 1}, ""},
      {"three rows", {3, 2}, {5, 4, 3, 2, 1, 0}, ""},
      {"one dimension", {6}, {5, 4, 3, 2, 1, 0}, ""},
  };
  // Each case gets its own two-node model holding only the POWER array, so its errors come from
  // that array alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelDescription d = chain_model(2);
    d.main.arrays = {{"POWER", ArrayType::Real, c.dims, {}, c.values, {}, 1, false}};
    const std::vector<std::string> errors = validate(d);
    if (c.refusal.empty()) {
      // The streamed front() runs only when the expectation fails, that is when errors is not
      // empty.
      EXPECT_TRUE(errors.empty()) << errors.front();
    } else {
      // An exact comparison: the descent must give exactly one message, with nothing else
      // reported.
      EXPECT_EQ(errors, std::vector<std::string>{c.refusal});
    }
  }
}

// Three independent problems, a bad status, a missing node and an unknown control constant, must
// all come back in one exception.
TEST(Validation, EveryProblemIsReportedAndNothingIsWritten) {
  TempDir dir;
  ModelDescription d = chain_model(3);
  d.main.nodes[0].status = 'Q';
  d.main.linear[1].n2 = 77;
  d.control_constants["BOGUS"] = {true, 1.0};
  const std::string path = dir.file("BAD.MDB");
  // write_model_file must throw before it creates anything at the path.
  try {
    write_model_file(d, path);
    FAIL() << "an invalid description was written";
  } catch (const DescriptionError& e) {
    // All three messages are collected; validation does not stop at the first.
    EXPECT_EQ(e.messages().size(), 3u) << e.what();
  }
  // Nothing may be written when the description is refused.
  EXPECT_FALSE(std::filesystem::exists(path));
  // The size computation and the encoder refuse the same description too.
  EXPECT_THROW(compute_entry_sizes(d), DescriptionError);
  EXPECT_THROW(encode(d), DescriptionError);
}

// Builds a single chain of kMaxNestingLevel + 1 children under the main submodel, one level past
// the limit.
TEST(Validation, DeepTreesAreRefusedWithoutRunningAway) {
  ModelDescription d = chain_model(1);
  Submodel* at = &d.main;
  for (int level = 1; level <= kMaxNestingLevel + 1; ++level) {
    // Each vector is resized once, before the pointer to its element is taken, and never touched
    // again, so the pointer into it stays valid.
    at->children.resize(1);
    at = &at->children[0];
    at->name = "L" + std::to_string(level);
  }
  const std::vector<std::string> errors = validate(d);
  ASSERT_FALSE(errors.empty());
  // The depth refusal is expected as the first error; the literal text expects the deepest child
  // at level 100 against a limit of 99.
  EXPECT_NE(errors[0].find("nested 100 levels deep; at most 99 levels are supported"), std::string::npos) << errors[0];
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
