// Fluid initial state. This build runs no fluid solution: FINITS has nothing
// to do for a model without fluid nodes, and a model with fluid nodes never
// reaches it (the run loop refuses such models before the initial block).
#pragma once

#include <cstdint>
#include <string_view>

namespace tna {

// Initialises the fluid state of the fluid nodes that the node list selects
// (spec -1: the calling submodel alone). Nothing happens without fluid nodes;
// with fluid nodes the run ends with a fatal message.
void FINITS(std::string_view zlabel, std::int32_t spec);

}  // namespace tna
