// Deterministic generator of large, realistic thermal networks.
//
// A generated model is one submodel of thermal nodes, built from
//  - panels: square conduction grids (linear conductors to the right and lower
//    neighbour), each node with its capacitance, some with internal sources;
//  - enclosures: groups of panel faces that all see each other, one radiative
//    conductor per pair of faces (dense: k faces give k(k-1)/2 conductors);
//  - boundary nodes: one deep-space sink every face radiates to, and one
//    mounting interface per panel, linked to the panel's first node;
//  - arithmetic nodes: insulation blankets without capacitance, each linked
//    to a panel node and radiating to space.
// Sizes are steered by a target node count and a target number of entries of
// the compact conductor store (two per conductor between two thermal nodes).
// Each conductor names its lower node first, each kind listed in ascending
// order of its first node (as the store builders take them). Everything
// follows from the seed through a fixed integer generator, so the same
// options give the same model on every platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mdb_writer/model_description.hpp"

namespace tna::gen {

struct Options {
  std::uint64_t seed = 1;
  std::int32_t nodes = 1000;    // thermal nodes, 1,000 .. 200,000 (at least 16)
  std::int64_t entries = 0;     // compact-store entries wanted; 0: 20 per node
  std::int32_t panel_side = 0;  // grid side of a panel; 0: picked from the size (8 .. 32)
  std::string name = "GENMODEL";
};

struct Node {
  std::int32_t number = 0;
  char status = 'D';  // "D" or "B"
  double T = 0.0;     // initial temperature, degrees Celsius
  double C = 0.0;     // capacitance (0: arithmetic node)
  double QI = 0.0;    // internal source
  double A = 0.0, EPS = 0.0;
};

struct Conductor {
  std::int32_t n1 = 0, n2 = 0;  // user node numbers
  double value = 0.0;
};

struct Model {
  std::string name;
  std::vector<Node> nodes;  // ascending numbers 1..n
  std::vector<Conductor> linear, radiative;
  // What the model is made of.
  std::int32_t panels = 0, panel_side = 0, enclosures = 0, enclosure_faces = 0;
  std::int32_t boundary_nodes = 0, arithmetic_nodes = 0;
  // Entries of the compact conductor store: two per conductor.
  std::int64_t store_entries() const { return 2 * static_cast<std::int64_t>(linear.size() + radiative.size()); }
};

// Throws std::invalid_argument for options outside the supported range.
Model generate(const Options& options);

// The model as a description for the model-data writer: one main submodel
// with the nodes and conductors and the control constants a transient run
// reads (STEFAN, TABS).
mdb::ModelDescription to_description(const Model& model);

}  // namespace tna::gen
