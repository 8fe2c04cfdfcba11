// In-memory description of a model for the model-data writer.
//
// A description holds what a model preprocessor would know about a model: its
// name, the tree of submodels with their thermal nodes, conductors, user
// constants, user arrays and node aliases, the node-copy groups, the control
// constants and the sizes the entry program sets. The writer checks it
// (validate.cpp) and turns it into the model data file (mdb_writer.hpp).
//
// Node numbers are the user's numbers; positions (1-based, in list order) are
// what the loader's internal indices are built from. Everything here is plain
// data so that tests can build small models directly in C++.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tna::mdb {

// One thermal node. Field names follow the entity mnemonics of the nodal
// tables: T temperature, C capacitance, QA/QE/QI/QS/QR albedo, planet,
// internal, solar and other heat sources, A surface area, ALP absorptivity,
// EPS emissivity, QAI/QEI/QSI incident albedo, planet and solar fluxes,
// FX/FY/FZ coordinates.
struct ThermalNode {
  std::int32_t number = 0;
  std::string label;  // up to 24 characters
  char status = 'D';  // "D", "B", "X" ("C" only for node-copy destinations)
  double T = 0.0, C = 0.0;
  double QA = 0.0, QE = 0.0, QI = 0.0, QS = 0.0, QR = 0.0;
  double A = 0.0, ALP = 0.0, EPS = 0.0;
  double QAI = 0.0, QEI = 0.0, QSI = 0.0;
  double FX = 0.0, FY = 0.0, FZ = 0.0;
};

// A conductor between two nodes of its submodel, given by user node numbers.
// For fluidic conductors the second number may be negative (see docs).
// One of the nodes may be a fluid node of the submodel.
struct Conductor {
  std::int32_t n1 = 0, n2 = 0;
  double value = 0.0;
  char act = 'A';  // activity letter; "A" takes part
};

// One fluid node. Field names follow the entity mnemonics of fluid nodes:
// T temperature, P pressure, FE specific enthalpy, VQ vapour quality, A
// heat-transfer area, FD hydraulic diameter, FL length, FLA flow area, VOL
// volume, FF wall roughness, FQ heat source, FM mass-flow source, FH and FR
// specific enthalpy and temperature of the mass source, FW its specific
// humidity, PHI relative humidity, CMP compliance, VDT volume change rate,
// FX/FY/FZ coordinates, FT fluid type, FRG flow regime, FST state descriptor.
struct FluidNode {
  std::int32_t number = 0;
  std::string label;        // up to 24 characters
  char status = 'F';        // "F", "J", "Q", "S", "H", "K", "R"
  std::string FT;           // fluid type, up to 24 characters, not blank
  std::string FRG = "LIQ";  // up to 4 characters
  std::string FST = "P&T";  // up to 4 characters
  double T = 0.0, P = 0.0, FE = 0.0, VQ = 0.0;
  double A = 0.0, FD = 0.0, FL = 0.0, FLA = 0.0, VOL = 0.0, FF = 0.0;
  double FQ = 0.0, FM = 0.0, FH = 0.0, FR = 0.0, FW = 0.0, PHI = 0.0, CMP = 0.0, VDT = 0.0;
  double FX = 0.0, FY = 0.0, FZ = 0.0;
};

// One end of a link: a node of the holding submodel (no submodel given) or of
// the submodel a path names ("MAIN:SUB", the path below the main model, or
// empty for the main model).
struct LinkEnd {
  std::optional<std::string> submodel;
  std::int32_t node = 0;
};

// A mass-flow link between two fluid nodes. Held by the submodel whose list it
// is in; when an end lies in another submodel it is a link between submodels.
struct MassFlowLink {
  LinkEnd first, second;
  double M = 0.0;   // mass flow rate, positive from the first node to the second
  double GP = 0.0;  // fitting loss
  char status = 'A';
};

enum class ConductorKind { Linear, Radiative, Fluidic };

// A conductor whose nodes may lie in different submodels, held by the
// submodel whose list it is in and numbered after that submodel's own
// conductors of its kind.
struct InterModelConductor {
  ConductorKind kind = ConductorKind::Linear;
  LinkEnd first, second;
  double value = 0.0;
  char act = 'A';
};

struct RealConstant {
  std::string name;  // up to 18 characters
  double value = 0.0;
};
struct IntegerConstant {
  std::string name;
  std::int32_t value = 0;
};
struct CharacterConstant {
  std::string name;
  std::string value;  // stored NUL-terminated in the character pool
};

enum class ArrayType : std::int32_t {
  Integer = 1,
  Real = 2,
  Character = 3,
  Table = 4,
  EventSteps = 5,    // event times that bound time steps
  EventOutputs = 6,  // event times that bound time steps and output times
};

struct UserArray {
  std::string name;  // up to 18 characters
  ArrayType type = ArrayType::Real;
  std::vector<std::int32_t> dims;        // empty: one dimension of the array's size
  std::vector<std::int32_t> int_values;  // Integer arrays; Table: the integer descriptor
  std::vector<double> real_values;       // Real, EventSteps, EventOutputs; Table: its reals
  std::vector<std::string> text_values;  // Character arrays
  std::int32_t table_variables = 1;      // Table: number of independent variables
  bool from_acd = false;                 // values come from the analysis-case file (Real and Table only)
};

struct NodeAlias {
  std::string name;  // up to 18 characters
  std::int32_t node = 0;
};

// Text lines that follow a submodel block in the file (one block-table column).
struct TextBlock {
  std::int32_t column = 1;  // 1..43
  std::vector<std::string> lines;
};

enum class ItemKind { Integer, Real, Text };

// A list written verbatim, for lists the description has no typed form for
// (skipped lists) and for deliberately unusual files.
struct RawList {
  std::int32_t list = 0;  // 1..244
  ItemKind kind = ItemKind::Integer;
  std::vector<std::int32_t> ints;
  std::vector<double> reals;
  std::vector<std::string> texts;
  std::int32_t element_length = 1;  // Text: characters per element
};

struct Submodel {
  std::string name;        // up to 24 characters; the main model's defaults to the model name
  std::string definition;  // submodel definition name; defaults to the name
  std::vector<ThermalNode> nodes;
  std::vector<FluidNode> fluid_nodes;  // ascending numbers, none shared with a thermal node
  // Conductors between nodes of the submodel: thermal nodes, or a thermal and
  // a fluid node (not view-factor conductors).
  std::vector<Conductor> linear, radiative, fluidic, view_factor;
  std::vector<MassFlowLink> mass_flow_links;
  std::vector<InterModelConductor> inter_model_conductors;
  std::vector<RealConstant> real_constants;
  std::vector<IntegerConstant> integer_constants;
  std::vector<CharacterConstant> character_constants;
  std::vector<UserArray> arrays;
  std::vector<NodeAlias> aliases;
  // Local control constants NODES and NODESM; unset ones are written undefined.
  std::optional<std::int32_t> NODES, NODESM;
  std::vector<TextBlock> text_blocks;
  std::vector<RawList> raw_lists;
  std::vector<Submodel> children;
};

// A node of the model named by its submodel path ("MAIN:SUB"; empty for the
// main model) and its user node number.
struct NodeRef {
  std::string submodel;
  std::int32_t node = 0;
};

struct NodeCopyGroup {
  NodeRef source;
  std::vector<NodeRef> destinations;
};

// A global control-constant value: unset means undefined.
struct ControlValue {
  bool defined = false;
  double value = 0.0;
};

// Sizes the preprocessor fixes rather than derives. Unset ones are computed.
struct Sizes {
  std::optional<std::int32_t> len_pcs_thermal_old;
  std::optional<std::int32_t> len_pcs_fluid;
  std::optional<std::int32_t> len_dynamic_core;
  // FLAGS words set last, by word number (1..41), e.g. reserved words.
  std::map<int, std::int32_t> flag_words;
};

// User-defined node entities (their names go to SPRNOD, counts to SPRSIZ).
struct NodeEntities {
  std::vector<std::string> character, integer, real;  // names up to 18 characters
};

struct ModelDescription {
  std::string model_name;  // up to 24 characters
  Submodel main;
  std::vector<NodeCopyGroup> node_copy_groups;
  // Global real and integer control constants by name (e.g. "TABS", "NLOOP").
  std::map<std::string, ControlValue> control_constants;
  Sizes sizes;
  NodeEntities node_entities;
};

}  // namespace tna::mdb
