// Helpers shared by the writer's sources (not part of the public API).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mdb_writer/mdb_writer.hpp"
#include "tools/mdb_writer/model_description.hpp"

namespace tna::mdb::detail {

// A submodel in directory (depth-first) order.
struct FlatSubmodel {
  const Submodel* sm = nullptr;
  int index = 0;     // 1-based directory column
  int level = 0;     // 0 for the main model
  int subtree = 1;   // submodels in its subtree, itself included
  int parent = 0;    // directory index of the parent, 0 for the main model
  std::string name;  // the main model's name defaults to the model name
  std::string definition;
  std::string path;  // names joined by ":"
};

std::vector<FlatSubmodel> flatten(const ModelDescription& desc);

// Directory index of the submodel a path names (full path, path below the main
// model, or empty for the main model); 0 when none matches.
int resolve_submodel(const std::vector<FlatSubmodel>& flat, std::string_view path);

// Position (1-based) of a node number among the submodel's thermal nodes, 0 when absent.
int node_position(const Submodel& sm, std::int32_t number);

// Position (1-based) of a node number among the submodel's fluid nodes, 0 when absent.
int fluid_position(const Submodel& sm, std::int32_t number);

// Directory index of the submodel a link end names (the holding submodel when
// it names none); 0 when its path matches no submodel.
int end_submodel(const std::vector<FlatSubmodel>& flat, int holder, const LinkEnd& end);

// A link end resolved against the description: its submodel's directory index
// and the node's position among that submodel's thermal or fluid nodes.
struct ResolvedEnd {
  int submodel = 0;  // 0: no such submodel
  int thermal = 0;   // position among the thermal nodes, 0 when not one
  int fluid = 0;     // position among the fluid nodes, 0 when not one
};
ResolvedEnd resolve_end(const std::vector<FlatSubmodel>& flat, int holder, const LinkEnd& end);

// A mass-flow link is the submodel's own when both ends lie in it.
bool is_own_link(const std::vector<FlatSubmodel>& flat, int holder, const MassFlowLink& link);

// Per kind (linear, radiative, fluidic): the submodel's own conductors that
// join a thermal node to a fluid node (words 70-72 of its list 66).
std::array<std::int32_t, 3> thermal_to_fluid_counts(const Submodel& sm);

// "submodel NAME (m)"
std::string where(const FlatSubmodel& fs);

// Characters of the user constants' pool for one submodel: each value ended by
// a NUL character, padded with blanks to whole elements of kLenCharValue.
std::string character_pool(const std::vector<CharacterConstant>& constants, std::vector<std::int32_t>* pointers);

// The node-copy list as written (list 35): two words per item.
std::vector<std::int32_t> node_copy_words(const ModelDescription& desc, const std::vector<FlatSubmodel>& flat);

// The array lists of one submodel (52-61, 64-65) as they are written.
struct ArrayLayout {
  std::vector<std::string> names[4];      // lists 52, 53, 54, 64
  std::vector<std::int32_t> pointers[4];  // lists 56, 57, 58, 65
  std::vector<std::int32_t> info;         // list 55
  std::vector<std::int32_t> int_values;   // list 59
  std::vector<double> real_values;        // list 60
  std::string char_pool;                  // list 61, whole elements of kLenCharValue
};

// Group of an array: 0 integer (list 52), 1 real (53), 2 character (54),
// 3 table and event-time arrays (64).
int array_group(ArrayType type);
ArrayLayout array_layout(const Submodel& sm);

// Store sizes of a description whose nodes and conductors passed validation.
StoreSizes store_sizes(const ModelDescription& desc);

inline bool is_printable(std::string_view s) {
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7e) return false;
  }
  return true;
}

std::string quoted(std::string_view s);

}  // namespace tna::mdb::detail
