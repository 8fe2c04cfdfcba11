// Nodal tables: the column layout (automatic, or the user's row formats TFORM
// and TFORMF with the heading THEAD), the printing of one table of one
// submodel, and the value routines that fetch an entity's value for a node.
//
// Rows begin with a flag column ("X" for a node of status "X"), one blank and
// the user node number in ten columns; then each entity's four blanks and its
// field. A list too wide for one table continues in one continuation table;
// what does not fit there either is left out with a warning.
//
// User row formats are outside input: they are checked once when the layout is
// built (a broken one is reported and that kind keeps the automatic layout),
// and a row that does not match its format at print time ends the table with a
// message. No user format reaches the output unchecked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/array.hpp"
#include "runtime/text.hpp"

namespace tna {

// Width of the layout texts (row formats and headings).
inline constexpr std::size_t kTableTextLength = 132;

// One table's row formats and heading.
struct TableLayout {
  std::string fluid_row;
  std::string thermal_row;
  std::string heading;
  // Number of leading entities of the table whose values the rows of each kind
  // carry (the whole list for a user format).
  std::int32_t fluid_entities = 0;
  std::int32_t thermal_entities = 0;
};

struct TableFormats {
  TableLayout first;
  TableLayout continuation_table;
  std::int32_t first_count = 0;         // entities of the first table
  std::int32_t continuation_count = 0;  // entities of the continuation table
  std::int32_t continuation = 0;        // 1 when the continuation table is printed
};

// Builds the layout of the entity list codes(1..count) for the page width.
// A decoding status above 2 discards TFORM, TFORMF and THEAD.
void LSTBFM(Vec<std::int32_t> codes, std::int32_t count, std::int32_t width, std::int32_t decoding_status,
            TableFormats& formats);

// Prints one table: the heading, the rows of the listed thermal nodes, an
// empty line, the rows of the listed fluid nodes; the page changes before a
// row that would not fit, and the heading is repeated on the new page.
// codes(1..entities) are the table's entities; nodes(1..node_count) internal
// node indices. Status 0, or the status of a value routine or of a row that
// did not match its format (the table ends there).
void LS1TAB(Vec<std::int32_t> codes, std::int32_t entities, const TableLayout& layout, Vec<std::int32_t> nodes,
            std::int32_t node_count, std::int32_t width, std::int32_t& status);

// Value of the entity code for the node (internal index); fluid_stride is
// max(NumFluidNodes, 1), thermal_count NumThermalNodes. Status 0, or the
// number of the message given for a code of another kind.
void LSNTVR(std::int32_t code, std::int64_t node, std::int32_t fluid_stride, std::int32_t thermal_count,
            std::string_view caller, double& value, std::int32_t& status);
void LSNTVI(std::int32_t code, std::int64_t node, std::int32_t fluid_stride, std::int32_t thermal_count,
            std::string_view caller, std::int32_t& value, std::int32_t& status);
void LSNTVC(std::int32_t code, std::int64_t node, std::int32_t fluid_stride, std::int32_t thermal_count,
            std::string_view caller, TextRef value, std::int32_t& status);

}  // namespace tna
