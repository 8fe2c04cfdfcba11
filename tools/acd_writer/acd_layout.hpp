// In-memory layout of an analysis-case file: the groups, datasets and
// attributes about to be written, with their element types, dimensions and
// values. The description is turned into a layout, the faults edit the
// layout, and the emitter writes it with HDF5 as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/acd_writer/acd_writer.hpp"

namespace tna::acd::layout {

enum class Elem { Int32, Real64, Text };

struct Member {
  std::string name;  // compound member name; unused for a plain type
  Elem elem = Elem::Int32;
  std::size_t textSize = 0;  // Text only
};

// The values of one dataset or attribute: one record per element, one cell
// per member (a plain type has exactly one member).
struct Data {
  bool compound = false;
  std::vector<Member> members;
  std::vector<std::uint64_t> dims;  // empty: scalar dataspace
  std::vector<std::vector<Value>> records;

  std::uint64_t elements() const;
};

struct Attribute {
  std::string name;
  Data data;
};

struct Object {
  enum class Kind { Group, Dataset };
  Kind kind = Kind::Group;
  std::string name;
  std::vector<Attribute> attributes;
  Data data;                     // datasets
  std::vector<Object> children;  // groups, in creation order

  Object* child(const std::string& child_name);
  Attribute* attribute(const std::string& attribute_name);
};

// Builds the layout of the whole file (the root group), collecting the
// problems of the description instead of stopping at the first.
Object build(const Description& description, std::vector<std::string>& errors);

// Applies the description's faults in order; problems go to errors.
void apply_faults(Object& root, const std::vector<Fault>& faults, std::vector<std::string>& errors);

// Writes the layout as an HDF5 file. Throws WriteError.
void emit(const Object& root, StringPad pad, const std::filesystem::path& file);

std::size_t element_size(const Member& member);

}  // namespace tna::acd::layout
