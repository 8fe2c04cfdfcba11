// Model data files whose fluid store, conductor links or mass-flow links cannot
// be built end the run in a child process that runs like the model executable:
// exit status 1, the refusal's own message and the loader's report, and no
// report of the sanitizers on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/intermodel_links.hpp"
#include "tests/store/fluid_link_models.hpp"
#include "tests/store/load_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Builds a raw integer list with number `list`, filling only the integer items; the real and text
// vectors stay empty.
mdb::RawList ints(std::int32_t list, std::vector<std::int32_t> v) {
  return {list, mdb::ItemKind::Integer, std::move(v), {}, {}, 1};
}
// Same shape as `ints`, but only the real items are filled.
mdb::RawList reals(std::int32_t list, std::vector<double> v) {
  return {list, mdb::ItemKind::Real, {}, std::move(v), {}, 1};
}
// A text list of `n` items, each the letter "A", matching the 'A' letters the description helpers
// give their links and conductors.
mdb::RawList letters(std::int32_t list, std::size_t n) {
  return {list, mdb::ItemKind::Text, {}, {}, std::vector<std::string>(n, "A"), 1};
}

// One message frame expected in the child's output, turned into lines by `expected_frame` as a
// Seterx frame of this severity, number and routine; "@" in the text separates its lines.
struct Frame {
  int severity;
  int number;
  std::string routine;
  std::string text;
};

// A refused model: `name` labels the trace, `make` builds the description written to disk, and
// every frame in `frames` must appear in the output, in any order relative to the others.
struct RefusedCase {
  const char* name;
  std::function<mdb::ModelDescription()> make;
  std::vector<Frame> frames;
};

// MAIN (thermal 1, 2; fluid 10, 11) with SUB (thermal 3; fluid 20, 21).
mdb::ModelDescription two_submodels() {
  // The two fluid nodes and the child SUB are added on top of this chain, so the thermal numbering
  // of MAIN comes from `chain_model`.
  mdb::ModelDescription d = chain_model("REFUSE", 2);
  d.main.fluid_nodes = {fluid_node(10), fluid_node(11)};
  mdb::Submodel sub;
  sub.name = "SUB";
  sub.nodes = {node(3)};
  sub.fluid_nodes = {fluid_node(20), fluid_node(21)};
  d.main.children = {sub};
  return d;
}

// One linear conductor held by the main model with the given four end words.
mdb::ModelDescription with_linear_link(std::vector<std::int32_t> ends) {
  mdb::ModelDescription d = two_submodels();
  // Lists 22, 26 and 30 give one conductor: value 0.5, letter "A", and four end words read as
  // (submodel, node) pairs relative to the holder. For example, {0, 1, 5, 3} held by submodel 1
  // names node 1 of submodel 1 and node 3 of submodel 1 + 5 = 6, as the first case's message
  // shows.
  d.main.raw_lists = {reals(22, {0.5}), letters(26, 1), ints(30, std::move(ends))};
  d.sizes.flag_words[2] = 2;  // NumLinearConds: the chain's own one and the link
  return d;
}

// One mass-flow link between submodels held by `holder` (1 main, 2 SUB).
mdb::ModelDescription with_flow_link(int holder, std::vector<std::int32_t> ends) {
  mdb::ModelDescription d = two_submodels();
  // Holder 1 is the main model and anything else is SUB; the raw lists go on that submodel, so the
  // relative submodel words in `ends` count from it.
  mdb::Submodel& sm = holder == 1 ? d.main : d.main.children[0];
  // List 224 holds the four end words, 225 the single flow value and 228 the letter; these replace
  // any raw lists of the chosen submodel.
  sm.raw_lists = {ints(224, std::move(ends)), reals(225, {0.1}), letters(228, 1)};
  d.sizes.flag_words[33] = 1;  // NumMassFlowLinks
  d.sizes.len_pcs_fluid = 24;  // four empty blocks and the two ends
  return d;
}

// The loader's report for the link-update step of submodel `m` named `name`, as the second frame
// of each conductor-link refusal expects.
std::string link_report(const char* name, int m) { return loading_error_text(name, m, kUpdateLinksLabel, 1); }

// Cases mostly pair a severity-3 frame from the routine that refuses with a severity-4 frame from
// the loader reporting the failed step. Own-link failures found by SFPCSA give a single severity-4
// frame.
std::vector<RefusedCase> refused_cases() {
  std::vector<RefusedCase> c;
  c.push_back({"conductor end in a submodel beyond the model",
               [] {
                 // Offset 0 keeps submodel 1, and offset 5 from holder 1 names submodel 6 in a
                 // model of 2.
                 return with_linear_link({0, 1, 5, 3});
               },
               {{3, 1, "SLKALL",
                 "The inter-model linear conductor 2 names submodel 6, which the model does not have@Resolving the "
                 "conductors between submodels@Ends are given relative to the holding submodel; the model's "
                 "submodels are 1 to 2"},
                {4, 1, "SLKALL", link_report("REFUSE", 1)}}});
  c.push_back({"conductor end in submodel 0",
               [] {
                 // Offset -1 from holder 1 gives submodel 0, which the message reports even though
                 // the second end is valid.
                 return with_linear_link({-1, 1, 0, 2});
               },
               {{3, 1, "SLKALL",
                 "The inter-model linear conductor 2 names submodel 0, which the model does not have@Resolving the "
                 "conductors between submodels@Ends are given relative to the holding submodel; the model's "
                 "submodels are 1 to 2"},
                {4, 1, "SLKALL", link_report("REFUSE", 1)}}});
  c.push_back({"conductor end at a node its submodel does not have",
               [] {
                 // Submodel 1 + 1 = 2 (SUB) exists but has only thermal node 3 and fluid nodes 20
                 // and 21.
                 return with_linear_link({0, 1, 1, 99});
               },
               {{3, 1, "SLKALL",
                 "The inter-model linear conductor 2 names node 99 of submodel 2, which it does not have@Resolving "
                 "the conductors between submodels@Submodel 2 (SUB) has 1 thermal and 2 fluid nodes"},
                {4, 1, "SLKALL", link_report("SUB", 2)}}});
  c.push_back({"conductor between two fluid nodes",
               [] {
                 // Node 10 of MAIN and node 20 of SUB are both fluid nodes, which a conductor may
                 // not join.
                 return with_linear_link({0, 10, 1, 20});
               },
               {{3, 1, "SLKALL",
                 "The inter-model linear conductor 2 joins two fluid nodes@Resolving the conductors between "
                 "submodels@A conductor joins a thermal node to a thermal or a fluid node"},
                {4, 1, "SLKALL", link_report("REFUSE", 1)}}});
  c.push_back({"mass-flow link end at a node its submodel does not have",
               [] {
                 return with_flow_link(1, {0, 10, 1, 99});
               },
               {{3, 1, "LOADUP",
                 "Inter-model mass-flow link 1 names node 99 of submodel 2 (SUB), which is not one of its fluid "
                 "nodes@Loading the mass-flow links of submodel 2 (SUB)@Submodel 2 has 2 fluid nodes"},
                {4, 5, "LOADB ", loading_error_text("SUB", 2, "Failed updating F nodes", 1)}}});
  c.push_back({"mass-flow link end at a thermal node",
               [] {
                 // Held by SUB (2), offset -1 names submodel 1, and node 1 is a thermal node of
                 // MAIN, not a fluid node.
                 return with_flow_link(2, {-1, 1, 0, 20});
               },
               {{3, 1, "LOADUP",
                 "Inter-model mass-flow link 1 names node 1 of submodel 1 (REFUSE), which is not one of its fluid "
                 "nodes@Loading the mass-flow links of submodel 2 (SUB)@Submodel 1 has 2 fluid nodes"},
                {4, 5, "LOADB ", loading_error_text("SUB", 2, "Failed updating F nodes", 1)}}});
  c.push_back({"mass-flow link end in a submodel beyond the model",
               [] {
                 // Offset 4 from holder 1 names submodel 5 in a model of 2.
                 return with_flow_link(1, {0, 10, 4, 20});
               },
               {{3, 1, "LOADUP",
                 "Inter-model mass-flow link 1 names submodel 5, which the model does not have@Loading the mass-flow "
                 "links of submodel 1 (REFUSE)@Ends are given relative to the holding submodel; the model's "
                 "submodels are 1 to 2"},
                {4, 5, "LOADB ", loading_error_text("REFUSE", 1, "Failed updating F nodes", 1)}}});
  c.push_back({"mass-flow link end in submodel 0",
               [] {
                 return with_flow_link(1, {-1, 10, 1, 20});
               },
               {{3, 1, "LOADUP",
                 "Inter-model mass-flow link 1 names submodel 0, which the model does not have@Loading the mass-flow "
                 "links of submodel 1 (REFUSE)@Ends are given relative to the holding submodel; the model's "
                 "submodels are 1 to 2"},
                {4, 5, "LOADB ", loading_error_text("REFUSE", 1, "Failed updating F nodes", 1)}}});
  c.push_back({"own mass-flow links out of order",
               [] {
                 mdb::ModelDescription d = two_submodels();
                 // List 219 gives links (11, 10) and (10, 11); the second's first node 10 is below
                 // the first's 11, so they are out of ascending order.
                 d.main.raw_lists = {ints(219, {11, 10, 10, 11}), reals(220, {0.1, 0.2})};
                 d.sizes.flag_words[33] = 2;
                 return d;
               },
               {{4, 2, "SFPCSA",
                 "Failed to create FPCS for model   1@Mass-flow link 2 (nodes 10, 11): the links are not in ascending "
                 "order of their first node"}}});
  c.push_back({"own mass-flow link to a node that is not a fluid node",
               [] {
                 mdb::ModelDescription d = two_submodels();
                 // Node 2 exists in MAIN but only as a thermal node.
                 d.main.raw_lists = {ints(219, {10, 2}), reals(220, {0.1})};
                 d.sizes.flag_words[33] = 1;
                 return d;
               },
               {{4, 2, "SFPCSA",
                 "Failed to create FPCS for model   1@Mass-flow link 1 (nodes 10, 2): node 2 is not a fluid node of "
                 "the submodel"}}});
  c.push_back({"own mass-flow link from a node to itself",
               [] {
                 mdb::ModelDescription d = two_submodels();
                 d.main.raw_lists = {ints(219, {11, 11}), reals(220, {0.1})};
                 d.sizes.flag_words[33] = 1;
                 return d;
               },
               {{4, 2, "SFPCSA",
                 "Failed to create FPCS for model   1@Mass-flow link 1 (nodes 11, 11): both ends are the same node"}}});
  c.push_back({"mass-flow link between submodels from a node to itself",
               [] {
                 // Held by SUB with both offsets 0, the two ends are node 21 of SUB, and the
                 // message refuses a link joining a node to itself.
                 return with_flow_link(2, {0, 21, 0, 21});
               },
               {{3, 1, "LOADUP",
                 "Inter-model mass-flow link 1 joins node 21 of submodel 2 (SUB) to itself@Loading the mass-flow "
                 "links of submodel 2 (SUB)@A mass-flow link joins two different fluid nodes"},
                {4, 5, "LOADB ", loading_error_text("SUB", 2, "Failed updating F nodes", 1)}}});
  c.push_back({"fluid store too small for the relocated blocks",
               [] {
                 mdb::ModelDescription d = two_submodels();
                 // Only the store length is shrunk; the model keeps no links at all, so the
                 // relocated blocks alone overflow it.
                 d.sizes.flag_words[35] = 14;  // 20 needed
                 return d;
               },
               {{3, 1, "SFLPCS",
                 "SFLPCS: Fluid conductor store is too small@Model 2 needs more than its 14 words (LenPCSFluid)"},
                {4, 5, "LOADB ", loading_error_text("SUB", 2, "UPDATE PCS", 1)}}});
  c.push_back({"fluid store too small for a conductor link",
               [] {
                 mdb::ModelDescription d = two_submodels();
                 // A single linear conductor from thermal node 1 of MAIN to fluid node 20 of SUB;
                 // it is the conductor link that no longer fits.
                 d.main.inter_model_conductors = {cross(mdb::ConductorKind::Linear, here(1), in("SUB", 20))};
                 d.sizes.flag_words[35] = 21;  // 22 needed
                 return d;
               },
               {{3, 1, "SFLCTR",
                 "SFLCTR: The fluid conductor store is too small for the conductors between submodels@LenPCSFluid is "
                 "21 words"},
                {4, 5, "LOADB ", loading_error_text("SUB", 3, "PCS STORAGE ERROR", 11)}}});
  c.push_back({"thermal store too small for a conductor link",
               [] {
                 mdb::ModelDescription d = two_submodels();
                 // A radiative conductor between thermal nodes of the two submodels, so only the
                 // chained thermal store is affected.
                 d.main.inter_model_conductors = {cross(mdb::ConductorKind::Radiative, here(2), in("SUB", 3))};
                 d.sizes.flag_words[24] = 23;  // 6 x 3 + 4 (own) + 4 (link) + 2 (node-copy list) = 28 needed
                 return d;
               },
               {{3, 1, "SLKCTR",
                 "SLKCTR: The chained conductor store is too small for the conductors between submodels@"
                 "LenPCSThermalOld is 23 words"},
                {4, 5, "LOADB ", loading_error_text("SUB", 3, "PCS STORAGE ERROR", 11)}}});
  return c;
}

// Uses the fixture's scratch directory, child runner and frame helpers.
class LinkRefusalsTest : public LoadFixture {};

TEST_F(LinkRefusalsTest, EachRefusalEndsTheRunWithItsMessagesAndStatusOne) {
  const std::vector<RefusedCase> cases = refused_cases();
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const RefusedCase& c = cases[k];
    SCOPED_TRACE(c.name);
    // Each case writes into its own directory, so the model file, entry table and child_err.txt
    // read back belong to that case alone.
    const std::filesystem::path where = dir() / ("case_" + std::to_string(k));
    std::filesystem::create_directories(where);
    const mdb::ModelDescription d = c.make();
    // The data file is named from the stem of the model name; the entry table written next to it
    // lets the child run the model like the executable would.
    mdb::write_model_file(d, (where / (stem_of(d.model_name) + ".MDB")).string());
    write_entry_table(where, d);
    std::string output;
    // The whole output is printed on failure so a wrong exit status can be traced to its message.
    EXPECT_EQ(run_child(where, "run", output), 1) << output;
    for (const Frame& f : c.frames) {
      const std::vector<std::string> want = expected_frame(FrameKind::Seterx, f.text, f.severity, f.number, f.routine);
      EXPECT_TRUE(has_frame(output, want)) << "missing frame:\n" << join_lines(want) << "in:\n" << output;
    }
    // The child's standard error must hold no sanitizer or undefined-behaviour report even though
    // the run ends in an error.
    const std::string errors = read_file(where / "child_err.txt");
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
