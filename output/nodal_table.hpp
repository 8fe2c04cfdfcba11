// The nodal table print PRNDTB: model logic asks for a table of chosen node
// entities (ZENTS) for a group of nodes (ZLABEL) of one submodel, or of a
// submodel and all its descendants. This side decodes and checks the entity
// list and its optional sort key, prints the title, walks the submodels,
// selects and sorts each submodel's nodes and prints each submodel's frame;
// the columns and rows are table_rows.hpp.
#pragma once

#include <cstdint>
#include <string_view>

#include "output/table_rows.hpp"
#include "runtime/array.hpp"

namespace tna {

// Longest entity list text once its blanks are removed.
inline constexpr std::int32_t kZentsLength = 132;
// Size of the taken-flag array of an entity list (indexed by code).
inline constexpr std::int32_t kEntityFlagCapacity = 400;
// Highest built-in code an entity list may name ("G").
inline constexpr std::int32_t kHighestListCode = 48;

// Prints the table. submodel > 0: that submodel and its descendants in
// directory order; < 0: the submodel of that number alone. Failures are
// messages; nothing is returned. Every call that prints starts a new page.
void PRNDTB(std::string_view zlabel, std::string_view zents, std::int32_t submodel);

// Decodes the entity list text(1..length) (blank-free): codes(1..count) in the
// user's order, the family flags, the sort key (0 none, +code ascending,
// -code descending) and the number of the last message (0 when none).
void LSDNTT(std::int32_t capacity, std::int32_t flag_capacity, std::int32_t highest_code, std::string_view caller,
            std::string_view text, std::int32_t length, Vec<std::int32_t> codes, std::int32_t& conductor_flag,
            Vec<std::int32_t> taken, std::int32_t& node_flag, std::int32_t& count, std::int32_t& sort_key,
            std::int32_t& status);

// Code of the user-defined node entity named by name(1..length): real, then
// integer, then character names; 0 when there is none.
void SPRENT(std::string_view name, std::int32_t& code, std::int32_t length);

// New page, status header, the two title lines, then the table layout.
void LSTINT(Vec<std::int32_t> codes, std::int32_t count, std::string_view zents, std::int32_t width,
            std::string_view zlabel, std::int32_t decoding_status, TableFormats& formats);

// One submodel's table: node list, sort, frame, first and continuation
// tables. error is set when the walk over submodels must stop.
void LS1NTB(std::int32_t request, std::int32_t submodel, std::int32_t sort_key, std::string_view zlabel,
            std::int32_t width, Vec<std::int32_t> codes, const TableFormats& formats, std::int32_t& error);

// Sort keys of the listed nodes: the value of the key entity per node.
void LSSEQN(std::int32_t code, Vec<std::int32_t> nodes, std::int32_t fluid_stride, std::int32_t thermal_count,
            std::int32_t count, Vec<double> keys, std::int32_t& status, std::string_view caller);
void LSSEQI(std::int32_t code, Vec<std::int32_t> nodes, std::int32_t fluid_stride, std::int32_t thermal_count,
            std::int32_t count, Vec<std::int32_t> keys, std::int32_t& status, std::string_view caller);

}  // namespace tna
