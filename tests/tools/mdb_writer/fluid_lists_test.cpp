// Fluid nodes, mass-flow links and conductors between submodels: the lists the
// writer makes of them, the sizes it derives, and the descriptions it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/tools/mdb_writer/mdb_test_support.hpp"
#include "tools/mdb_writer/mdb_writer.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {

using namespace ::tna::mdb;  // NOLINT(google-build-using-namespace)
namespace {

// Geometry is set so the node passes the validation rules below. FD and FLA are above 0, as linked
// nodes need, and FL x FLA is non-zero, as stepped nodes need. FRG and FST keep whatever defaults
// the struct gives them.
FluidNode fluid(std::int32_t number, double t = 15.0) {
  FluidNode n;
  n.number = number;
  n.label = "F" + std::to_string(number);
  n.FT = "AMMONIA";
  n.T = t;
  n.P = 2.0e5;
  n.FD = 0.01;
  n.FL = 0.2;
  n.FLA = 7.85e-5;
  return n;
}
// An unset submodel means the link end lies in the submodel that owns the link.
LinkEnd own(std::int32_t node) { return {std::nullopt, node}; }
// The end is named by submodel name and node number.
LinkEnd at(std::string submodel, std::int32_t node) { return {std::move(submodel), node}; }

// SMALL (thermal 10..40) with fluid nodes 50, 51, a linear conductor from
// thermal node 10 to fluid node 50 and a fluidic one from fluid node 51 to
// thermal node 20; own link 50 -> 51; a link 51 -> SUB:60; a fluidic conductor
// 20 -> SUB:5. SUB holds thermal node 5 and fluid node 60, and a radiative
// conductor SUB:5 -> SMALL:30.
ModelDescription fluid_model() {
  // Per the comment above, chain_model(4) provides thermal nodes 10 to 40.
  ModelDescription d = chain_model(4);
  d.main.fluid_nodes = {fluid(50, 12.0), fluid(51, 13.0)};
  d.main.fluid_nodes[1].FRG = "VAP";
  d.main.fluid_nodes[1].FST = "T&VQ";
  d.main.fluid_nodes[1].status = 'K';
  // Inserted as the second linear conductor, joining thermal node 10 to fluid node 50.
  d.main.linear.insert(d.main.linear.begin() + 1, {10, 50, 0.7, 'A'});
  d.main.fluidic = {{51, 20, 1.5, 'I'}};
  // The second link has a negative M and leads into child SUB, so it is written to the
  // between-submodel link lists.
  d.main.mass_flow_links = {{own(50), own(51), 0.02, 1.5, 'A'}, {own(51), at("SUB", 60), -0.03, 2.5, 'I'}};
  d.main.inter_model_conductors = {{ConductorKind::Fluidic, own(20), at("SUB", 5), 3.0, 'A'}};
  Submodel sub;
  sub.name = "SUB";
  sub.nodes = {ThermalNode{5, "S5"}};
  sub.fluid_nodes = {fluid(60)};
  // The child's radiative conductor points back up to the parent's node 30.
  sub.inter_model_conductors = {{ConductorKind::Radiative, own(5), at("", 30), 0.01, 'A'}};
  d.main.children = {sub};
  return d;
}

TEST(FluidLists, FluidNodesLinksAndConductorsBetweenSubmodelsReachTheirLists) {
  TempDir dir;
  const std::string path = dir.file("SMALL.MDB");
  // The returned entry sizes are checked after the lists.
  const WriteResult w = write_model_file(fluid_model(), path);
  const ParsedFile pf = parse_file(path);
  ASSERT_EQ(pf.blocks.size(), 2u);
  const ParsedBlock& main = pf.blocks[0];
  const ParsedBlock& sub = pf.blocks[1];

  // List 201 holds the fluid node numbers in order, and 205 and 207 hold P and T per node.
  EXPECT_EQ(list_ints(main, 201), (std::vector<std::int32_t>{50, 51}));
  EXPECT_EQ(list_reals(main, 205), (std::vector<double>{2.0e5, 2.0e5}));  // P
  EXPECT_EQ(list_reals(main, 207), (std::vector<double>{12.0, 13.0}));    // T
  EXPECT_EQ(list_text(main, 216), text_padded("AMMONIA", 24) + text_padded("AMMONIA", 24));
  EXPECT_EQ(list_text(main, 217), text_padded("F50", 24) + text_padded("F51", 24));
  // One status letter per node: F for node 50 and K for node 51.
  EXPECT_EQ(list_text(main, 218), "FK");
  // Four characters per node, blank-padded. Node 50 gets LIQ and node 51 the VAP set above.
  EXPECT_EQ(list_text(main, 232), "LIQ VAP ");
  // Four characters per node; node 50 carries P&T.
  EXPECT_EQ(list_text(main, 239), "P&T T&VQ");
  // Every fluid list from 202 to 239 must be written, except the link lists 219 to 230, which are
  // checked one by one below.
  for (int list = 202; list <= 239; ++list) {
    if (list >= 219 && list <= 230) continue;
    EXPECT_TRUE(main.lists.count(list)) << "list " << list;
  }
  // Own links, then the link to SUB with relative submodel words.
  EXPECT_EQ(list_ints(main, 219), (std::vector<std::int32_t>{50, 51}));
  EXPECT_EQ(list_reals(main, 220), (std::vector<double>{0.02}));
  EXPECT_EQ(list_reals(main, 222), (std::vector<double>{1.5}));
  // Each end is a pair: a relative submodel word (0 for the own submodel, 1 for the first child)
  // and a node number.
  EXPECT_EQ(list_ints(main, 224), (std::vector<std::int32_t>{0, 51, 1, 60}));
  EXPECT_EQ(list_reals(main, 225), (std::vector<double>{-0.03}));
  EXPECT_EQ(list_reals(main, 227), (std::vector<double>{2.5}));
  EXPECT_EQ(list_text(main, 228), "I");
  // Lists 221 and 226 are not written for this model.
  EXPECT_FALSE(main.lists.count(221) || main.lists.count(226));
  // The fluidic conductor to SUB: value, letter and ends.
  EXPECT_EQ(list_reals(main, 24), (std::vector<double>{3.0}));
  EXPECT_EQ(list_text(main, 28), "A");
  // The own end is (0, 20) and the far end is (1, 5), child SUB's node 5.
  EXPECT_EQ(list_ints(main, 32), (std::vector<std::int32_t>{0, 20, 1, 5}));
  EXPECT_FALSE(main.lists.count(22) || main.lists.count(30));
  // From the child, -1 points to the parent, so the radiative link reads (0, 5) to (-1, 30).
  EXPECT_EQ(list_ints(sub, 31), (std::vector<std::int32_t>{0, 5, -1, 30}));
  EXPECT_EQ(list_reals(sub, 23), (std::vector<double>{0.01}));
  // The child owns no mass-flow links, so its link lists are absent.
  EXPECT_FALSE(sub.lists.count(219) || sub.lists.count(224));
  // Identification record words 70-72: conductors joining thermal and fluid nodes.
  const std::vector<std::int32_t> id = list_ints(main, 66);
  // The vector is 0-based, so words 70 to 72 are indices 69 to 71.
  EXPECT_EQ((std::vector<std::int32_t>{id[69], id[70], id[71]}), (std::vector<std::int32_t>{1, 0, 1}));
  EXPECT_EQ(list_ints(sub, 66)[69], 0);

  // Sizes: thermal entries 2 x 3 own linear + ... ; fluid store: 5 per fluid
  // node, 2 per end (2 own conductor ends, 2 + 2 link ends).
  const Flags& f = w.entry.flags;
  EXPECT_EQ(f[31], 3);  // fluid nodes
  EXPECT_EQ(f[32], 2);  // mass-flow links
  EXPECT_EQ(f[1], 4);   // linear: 3 + 1 own
  EXPECT_EQ(f[2], 2);   // fluidic: 1 own + 1 between submodels
  EXPECT_EQ(f[3], 1);   // radiative: 1 between submodels
  // 5 x 3 + 2 x (2 + 4) = 15 + 12 = 27, the same 27 words the "fluid store too small" case
  // demands.
  EXPECT_EQ(f[34], 5 * 3 + 2 * (2 + 4));
  // Thermal: 6 per node (5 nodes); ends at thermal nodes: 3 x 2 (chain) + 1 + 1
  // (own to fluid nodes) + 2 (fluidic link) + 2 (radiative link); node-copy list 2.
  EXPECT_EQ(f[23], 6 * 5 + 2 * (6 + 2 + 4) + 2);
}

// A refusal case: its name, the change applied to fluid_model(), and a text that must appear
// within one of the validation messages.
struct Case {
  const char* name;
  std::function<void(ModelDescription&)> change;
  const char* message;
};

// Messages are matched as substrings, so several entries give only the part that identifies the
// fault.
const Case kRefused[] = {
    {"fluid node with a thermal node's number", [](ModelDescription& d) { d.main.fluid_nodes[0].number = 40; },
     "submodel \"SMALL\" (1), fluid node 40 (position 1): a thermal node of the submodel has this number"},
    {"fluid nodes out of order", [](ModelDescription& d) { std::swap(d.main.fluid_nodes[0], d.main.fluid_nodes[1]); },
     "fluid node 50 (position 2): fluid node numbers must be unique and ascending (follows node 51)"},
    {"fluid status", [](ModelDescription& d) { d.main.fluid_nodes[0].status = 'D'; },
     "fluid node 50 (position 1): status \"D\" is not one of \"F\", \"J\", \"Q\", \"S\", \"H\", \"K\", \"R\""},
    {"blank fluid type", [](ModelDescription& d) { d.main.fluid_nodes[1].FT = " "; },
     "fluid node 51 (position 2): the fluid type FT is blank"},
    // The run knows ten fluid types, spelt exactly.
    {"misspelt fluid type", [](ModelDescription& d) { d.main.fluid_nodes[1].FT = "WATR"; },
     "fluid node 51 (position 2): the fluid type FT \"WATR\" is not one of \"AMMONIA\", \"WATER\", \"AIR\", "
     "\"AIRW\", \"R11\", \"R114\", \"R12\", \"R21\", \"R22\", \"R502\" (upper case, no leading blanks)"},
    {"lower-case fluid type", [](ModelDescription& d) { d.main.children[0].fluid_nodes[0].FT = "water"; },
     "submodel \"SMALL:SUB\" (2), fluid node 60 (position 1): the fluid type FT \"water\" is not one of"},
    {"fluid type after a blank", [](ModelDescription& d) { d.main.fluid_nodes[0].FT = " AIR"; },
     "fluid node 50 (position 1): the fluid type FT \" AIR\" is not one of"},
    // PHI sets the humidity of humid air: a quality given there is refused.
    {"humid air with a humidity in VQ",
     [](ModelDescription& d) {
       d.main.fluid_nodes[0].FT = "AIRW";
       d.main.fluid_nodes[0].VQ = 0.015;
     },
     "fluid node 50 (position 1): VQ = 0.015 is given for humid air (FT \"AIRW\"); PHI sets an \"AIRW\" node's "
     "humidity (FINITS puts its specific humidity into VQ): give the relative humidity PHI and leave VQ 0"},
    {"humid air with VQ 1",
     [](ModelDescription& d) {
       d.main.fluid_nodes[0].FT = "AIRW";
       d.main.fluid_nodes[0].VQ = 1.0;
     },
     "fluid node 50 (position 1): VQ = 1 is given for humid air (FT \"AIRW\")"},
    {"humid air at a pressure and a quality",
     [](ModelDescription& d) {
       // The trailing blanks still count as humid air, as the message naming FT "AIRW" shows.
       d.main.fluid_nodes[0].FT = "AIRW  ";
       d.main.fluid_nodes[0].FST = "VQ&P";
     },
     "fluid node 50 (position 1): FST \"VQ&P\" does not describe humid air (FT \"AIRW\"), which has no "
     "saturation state to take a quality or an enthalpy from; PHI sets an \"AIRW\" node's humidity: give P and T "
     "(FST \"P&T\") and the relative humidity PHI"},
    {"humid air at a temperature and a quality", [](ModelDescription& d) { d.main.fluid_nodes[1].FT = "AIRW"; },
     "fluid node 51 (position 2): FST \"T&VQ\" does not describe humid air"},
    {"humid air at a pressure and an enthalpy",
     [](ModelDescription& d) {
       d.main.fluid_nodes[0].FT = "AIRW";
       d.main.fluid_nodes[0].FST = "FE&P";
     },
     "fluid node 50 (position 1): FST \"FE&P\" does not describe humid air"},
    {"long flow regime", [](ModelDescription& d) { d.main.fluid_nodes[1].FRG = "LIQUID"; },
     "fluid node 51 (position 2): FRG \"LIQUID\" is longer than 4 characters"},
    {"pressure not finite", [](ModelDescription& d) { d.main.fluid_nodes[0].P = std::nan(""); },
     "fluid node 50 (position 1): P is not a finite number"},
    {"conductor between two fluid nodes",
     [](ModelDescription& d) {
       d.main.radiative = {{50, 51, 0.1, 'A'}};
     },
     "radiative conductor 1 (nodes 50, 51): both ends are fluid nodes"},
    {"view factor to a fluid node",
     [](ModelDescription& d) {
       // Only nodes 10 and 20 remain, with one linear conductor between them, so the view factor
       // to fluid node 50 is the fault at issue.
       d.main.nodes.resize(2);
       d.main.linear = {{10, 20, 1.0, 'A'}};
       d.main.view_factor = {{10, 50, 0.1, 'A'}};
     },
     "view-factor conductor 1 (nodes 10, 50): node 50 is not a thermal node of the submodel"},
    {"link to a thermal node", [](ModelDescription& d) { d.main.mass_flow_links[0].second = own(10); },
     "mass-flow link 1 (nodes 50, 10): node 10 is not a fluid node of submodel \"SMALL\" (1)"},
    {"own links out of order",
     [](ModelDescription& d) {
       // Ordered 51 then 50, so the second link is the one out of order.
       d.main.mass_flow_links = {{own(51), own(50), 0.1, 0.0, 'A'}, {own(50), own(51), 0.1, 0.0, 'A'}};
     },
     "mass-flow link 2 (nodes 50, 51): the submodel's own links must be in ascending order of their first node"},
    {"link to an unknown submodel", [](ModelDescription& d) { d.main.mass_flow_links[1].second = at("NOPE", 60); },
     "mass-flow link 2 (nodes 51, 60): no submodel \"NOPE\""},
    {"link joining a node to itself", [](ModelDescription& d) { d.main.mass_flow_links[0].second = own(50); },
     "mass-flow link 1 (nodes 50, 50): both ends are the same node"},
    {"link status", [](ModelDescription& d) { d.main.mass_flow_links[0].status = '-'; },
     "mass-flow link 1 (nodes 50, 51): status \"-\" is not A..Z"},
    {"link flow rate", [](ModelDescription& d) { d.main.mass_flow_links[0].M = INFINITY; },
     "mass-flow link 1 (nodes 50, 51): M is not a finite number"},
    // A sign slip: a negative fitting loss (0 closes the link) or wall
    // roughness, on an own link, a link to another submodel and at a node
    // of either.
    {"negative fitting loss", [](ModelDescription& d) { d.main.mass_flow_links[0].GP = -1.5; },
     "mass-flow link 1 (nodes 50, 51): the fitting loss GP is negative (-1.5); 0 closes the link"},
    {"negative fitting loss of a link to another submodel",
     [](ModelDescription& d) { d.main.mass_flow_links[1].GP = -1e-12; },
     "mass-flow link 2 (nodes 51, 60): the fitting loss GP is negative (-1e-12); 0 closes the link"},
    {"negative wall roughness", [](ModelDescription& d) { d.main.fluid_nodes[0].FF = -1e-3; },
     "fluid node 50 (position 1): the wall roughness FF is negative (-0.001)"},
    {"negative wall roughness in a child", [](ModelDescription& d) { d.main.children[0].fluid_nodes[0].FF = -4.5e-5; },
     "submodel \"SMALL:SUB\" (2), fluid node 60 (position 1): the wall roughness FF is negative (-4.5e-05)"},
    {"link conductor to a missing node",
     [](ModelDescription& d) { d.main.inter_model_conductors[0].second = at("SUB", 6); },
     "inter-model conductor 1 (nodes 20, 6): node 6 is not a node of submodel \"SMALL:SUB\" (2)"},
    {"link conductor between fluid nodes",
     [](ModelDescription& d) {
       d.main.inter_model_conductors[0].first = own(50);
       d.main.inter_model_conductors[0].second = at("SUB", 60);
     },
     "inter-model conductor 1 (nodes 50, 60): both ends are fluid nodes"},
    {"link conductor joining a node to itself",
     [](ModelDescription& d) { d.main.inter_model_conductors[0].second = at("", 20); },
     "inter-model conductor 1 (nodes 20, 20): both ends are the same node"},
    {"negative linear link conductor",
     [](ModelDescription& d) {
       d.main.inter_model_conductors[0].kind = ConductorKind::Linear;
       d.main.inter_model_conductors[0].value = -1.0;
     },
     "inter-model conductor 1 (nodes 20, 5): the value is negative"},
    {"raw list over a typed fluid list",
     [](ModelDescription& d) {
       // List 205 is one the writer fills from the fluid nodes, so a raw list of the same number
       // is refused.
       d.main.raw_lists = {{205, ItemKind::Real, {}, {1.0, 2.0}, {}, 1}};
     },
     "raw list 205: this list is written from the description's own entries"},
    {"fluid store too small", [](ModelDescription& d) { d.sizes.len_pcs_fluid = 26; },
     "sizes: LenPCSFluid 26 is too small; the fluid store needs 27 words"},
    // The geometry the fluid solutions need: a node with links (own or to
    // another submodel) names its FD and FLA; no node has a negative FL or FLA.
    {"linked node without FD", [](ModelDescription& d) { d.main.fluid_nodes[0].FD = 0.0; },
     "fluid node 50 (position 1): a node with mass-flow links needs a hydraulic diameter FD above 0 (FD = 0)"},
    {"linked node with a negative FD", [](ModelDescription& d) { d.main.fluid_nodes[1].FD = -0.01; },
     "fluid node 51 (position 2): a node with mass-flow links needs a hydraulic diameter FD above 0 (FD = -0.01)"},
    {"linked node with an undefined FD", [](ModelDescription& d) { d.main.fluid_nodes[1].FD = undefined_real(); },
     "fluid node 51 (position 2): a node with mass-flow links needs a hydraulic diameter FD above 0 (FD = null)"},
    {"linked node without FLA", [](ModelDescription& d) { d.main.fluid_nodes[0].FLA = 0.0; },
     "fluid node 50 (position 1): a node with mass-flow links needs a flow area FLA above 0, or FLA null to take "
     "the circular area of FD (FLA = 0)"},
    {"node linked from another submodel without FD",
     [](ModelDescription& d) { d.main.children[0].fluid_nodes[0].FD = 0.0; },
     "submodel \"SMALL:SUB\" (2), fluid node 60 (position 1): a node with mass-flow links needs a hydraulic "
     "diameter FD above 0 (FD = 0)"},
    {"negative FL", [](ModelDescription& d) { d.main.fluid_nodes[1].FL = -0.2; },
     "fluid node 51 (position 2): the length FL is negative (-0.2)"},
    {"negative FLA on a node without links",
     [](ModelDescription& d) {
       // With the links cleared, node 51 falls under the plain negative-FLA rule instead of the
       // linked-node geometry rule.
       d.main.mass_flow_links.clear();
       d.main.fluid_nodes[1].FLA = -1e-4;
     },
     "fluid node 51 (position 2): the flow area FLA is negative (-0.0001)"},
    // A node the solutions step has a volume, with or without links.
    {"stepped node with FL 0", [](ModelDescription& d) { d.main.fluid_nodes[0].FL = 0.0; },
     "fluid node 50 (position 1): the volume FLA x FL of a node of status F, J, Q or S must not be zero (FL = 0, "
     "FLA = 7.85e-05)"},
    {"unlinked stepped node without FLA",
     [](ModelDescription& d) {
       // The links are cleared, but status J still makes the node stepped, so a zero FLA gives a
       // zero volume.
       d.main.mass_flow_links.clear();
       d.main.fluid_nodes[0].status = 'J';
       d.main.fluid_nodes[0].FLA = 0.0;
     },
     "fluid node 50 (position 1): the volume FLA x FL of a node of status F, J, Q or S must not be zero (FL = 0.2, "
     "FLA = 0)"},
    {"unlinked stepped node whose FLA takes the area of no FD",
     [](ModelDescription& d) {
       // An undefined FLA would take the circular area of FD, but FD is 0, so the volume is still
       // zero.
       d.main.mass_flow_links.clear();
       d.main.children[0].fluid_nodes[0].FLA = undefined_real();
       d.main.children[0].fluid_nodes[0].FD = 0.0;
       d.main.children[0].fluid_nodes[0].status = 'S';
     },
     "submodel \"SMALL:SUB\" (2), fluid node 60 (position 1): the volume FLA x FL of a node of status F, J, Q or S "
     "must not be zero (FL = 0.2, FLA = null)"},
    {"stepped node with an undefined FL", [](ModelDescription& d) { d.main.fluid_nodes[0].FL = undefined_real(); },
     "fluid node 50 (position 1): the volume FLA x FL of a node of status F, J, Q or S must not be zero (FL = null, "
     "FLA = 7.85e-05)"},
};

// What the solutions can use passes: an undefined FLA beside a usable FD
// (FINITS takes the circular area), and any geometry at a held node ("H",
// "K", "R") without links.
TEST(FluidLists, UsableGeometryPasses) {
  // An undefined FLA beside FD 0.01 passes, since the circular area of FD stands in for it.
  ModelDescription d = fluid_model();
  d.main.fluid_nodes[0].FLA = undefined_real();
  // Dropping the link to SUB:60 leaves the child's node unlinked, so the held statuses tested
  // below need no geometry.
  d.main.mass_flow_links.pop_back();
  for (const char held : {'H', 'K', 'R'}) {
    d.main.children[0].fluid_nodes[0].status = held;
    d.main.children[0].fluid_nodes[0].FD = 0.0;
    d.main.children[0].fluid_nodes[0].FLA = 0.0;
    d.main.children[0].fluid_nodes[0].FL = 0.0;
    const std::vector<std::string> errors = validate(d);
    EXPECT_TRUE(errors.empty()) << held << ": " << errors.front();
  }
  // Status F with FL 1e-9 and FLA 1e-4 gives a tiny but non-zero volume, and that passes.
  d.main.children[0].fluid_nodes[0].status = 'F';
  d.main.children[0].fluid_nodes[0].FLA = 1e-4;
  d.main.children[0].fluid_nodes[0].FL = 1e-9;
  const std::vector<std::string> errors = validate(d);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Humid air given as the run takes it: its state by P and T, its humidity by
// PHI, VQ 0 or null; a fluid type with trailing blanks is the type; an
// unrecognised descriptor is left to FINITS, which reports it.
TEST(FluidLists, HumidAirGivenByItsRelativeHumidityPasses) {
  ModelDescription d = fluid_model();
  for (FluidNode& n : d.main.fluid_nodes) {
    n.FT = "AIRW";
    n.FST = "T& P";
    n.PHI = 0.7;
  }
  // VQ may be null, and the unrecognised FST "P&X" is accepted here.
  d.main.fluid_nodes[1].VQ = undefined_real();
  d.main.fluid_nodes[1].FST = "P&X";
  // "WATER " with a trailing blank is taken as WATER, and a quality VQ with VQ&T is allowed for
  // it.
  d.main.children[0].fluid_nodes[0].FT = "WATER ";
  d.main.children[0].fluid_nodes[0].FST = "VQ&T";
  d.main.children[0].fluid_nodes[0].VQ = 0.3;
  const std::vector<std::string> errors = validate(d);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST(FluidLists, RefusedDescriptionsSayWhatAndWhere) {
  // The unchanged model must validate cleanly first, so each expected message can come only from
  // the case's own change.
  ASSERT_TRUE(validate(fluid_model()).empty()) << validate(fluid_model()).front();
  for (const Case& c : kRefused) {
    ModelDescription d = fluid_model();
    c.change(d);
    const std::vector<std::string> errors = validate(d);
    bool found = false;
    std::string all;
    for (const std::string& e : errors) {
      // Searches every message, not just the first, and collects all of them so a failure can show
      // the full list.
      found = found || e.find(c.message) != std::string::npos;
      all += "\n  " + e;
    }
    EXPECT_TRUE(found) << c.name << ": expected \"" << c.message << "\" among:" << all;
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
