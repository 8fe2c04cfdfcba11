// Node references of parameter cases and per-case CSV columns: the node part
// of an entity reference as a list of internal node indices.
//
// Forms (blanks already removed, entity keyword already cut off), each
// optionally after a submodel prefix "NAME:NAME:" read relative to the
// context submodel:
//   12          node number 12 of the submodel itself (not of its children)
//   *  *-ONLY   every node of the submodel and its subtree / of the submodel
//   '#1-3,7'    a node list (ZLABEL) relative to the submodel
//   'PIPE'      every node of the subtree whose label holds the text
//   HOT         a node alias of the submodel, else a character user constant
//               of the submodel whose value is a node list or label text
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/array.hpp"

namespace tna {

// Longest node reference text looked at.
inline constexpr std::size_t kNodeSpecLength = 256;

// Fills list(1 .. count) with internal node indices in ascending order, each
// once, thermal nodes before fluid nodes. capacity must be at least
// NumThermalNodes + NumFluidNodes (and the list that long). Status 0 done;
// 1 capacity too small; 2 context submodel outside the model; 3 no such node
// number in the submodel; 4 digits followed by anything else; 5 "*" followed by
// anything but "-ONLY"; 6 an opening quote without a closing one; 7 an alias
// whose node is not in the submodel; 8 neither alias nor character constant;
// 9 the same, the submodel having no character constants; otherwise the
// status of the submodel prefix (of the reference, or of a group of its node
// list: "Unrecognised submodel name", reported here) or of the node-list
// reader. Every failure is reported (routine "PARNDS" for its own).
void PARNDS(std::string_view reference, std::int32_t submodel, std::int32_t capacity, Vec<std::int32_t> list,
            std::int32_t& count, std::int32_t& status);

}  // namespace tna
