// Node numbers and references: internal node index <-> (submodel, user node
// number), the node's full submodel path, and node aliases.
//
// Internal index 1..NumThermalNodes are thermal nodes, NumThermalNodes + 1
// onwards fluid nodes, both in directory order. A user number identifies a
// node within its submodel only.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/text.hpp"

namespace tna {

// Length of the path work text of LNDREF.
inline constexpr std::int32_t kNodeRefPathLength = 256;
inline constexpr std::int32_t kAliasNameLength = 18;

// The user node number of the internal index; 0 after the warning "Invalid
// node number - out of range" for an index outside the nodes.
std::int32_t NODNUM(std::int64_t index);

// The internal index of node number `number` of submodel m (thermal nodes
// first, then fluid nodes); 0 after a warning ("Invalid submodel", or "Node
// not found" naming the node as <submodel path>:<number>).
std::int64_t INTNOD(std::int32_t m, std::int32_t number);

// User number and full submodel path ("ALL") of the node. An index outside the
// nodes is an internal fault: status 10 and a fatal message. Otherwise the
// status and length are those of LSUBMD on a 256-character work text (status 3
// and length 256 when the path is longer).
void LNDREF(std::int64_t index, std::int32_t& length, std::int32_t& number, TextRef path, std::int32_t& status);

// The user node number that the alias stands for in submodel m; 0 (status 0)
// when the submodel has no such alias; status 2 for m outside the submodels.
void LGTALI(std::int32_t m, std::string_view alias, std::int32_t& number, std::int32_t& status);

// Lets the message builder MESBLD name nodes by submodel path and user number
// (the loader registers them once a model is loaded).
void register_store_services();

}  // namespace tna
