// Helpers shared by the writer's sources (not part of the public API).
#pragma once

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
  int index = 0;    // 1-based directory column
  int level = 0;    // 0 for the main model
  int subtree = 1;  // submodels in its subtree, itself included
  int parent = 0;   // directory index of the parent, 0 for the main model
  std::string name; // the main model's name defaults to the model name
  std::string definition;
  std::string path;  // names joined by ":"
};

std::vector<FlatSubmodel> flatten(const ModelDescription& desc);

// Directory index of the submodel a path names (full path, path below the main
// model, or empty for the main model); 0 when none matches.
int resolve_submodel(const std::vector<FlatSubmodel>& flat, std::string_view path);

// Position (1-based) of a node number among the submodel's thermal nodes, 0 when absent.
int node_position(const Submodel& sm, std::int32_t number);

// "submodel NAME (m)"
std::string where(const FlatSubmodel& fs);

// Characters of the user constants' pool for one submodel: each value ended by
// a NUL character, padded with blanks to whole elements of kLenCharValue.
std::string character_pool(const std::vector<CharacterConstant>& constants,
                           std::vector<std::int32_t>* pointers);

// The node-copy list as written (list 35): two words per item.
std::vector<std::int32_t> node_copy_words(const ModelDescription& desc, const std::vector<FlatSubmodel>& flat);

// The array lists of one submodel (52-61, 64-65) as they are written.
struct ArrayLayout {
  std::vector<std::string> names[4];             // lists 52, 53, 54, 64
  std::vector<std::int32_t> pointers[4];         // lists 56, 57, 58, 65
  std::vector<std::int32_t> info;                // list 55
  std::vector<std::int32_t> int_values;          // list 59
  std::vector<double> real_values;               // list 60
  std::string char_pool;                         // list 61, whole elements of kLenCharValue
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
