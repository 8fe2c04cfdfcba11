// Two short reports of the thermal solutions: the per-cycle report of the
// cyclic transient analysis (LPRCYC) and the warning that a node's temperature
// has run away (PRTWAR).
#pragma once

#include <cstdint>

namespace tna {

// Per-cycle report: the cycle number and the largest changes of temperature
// and of temperature rate over the cycle with the nodes (internal indices)
// where they occurred; a node below 1 means the change was not calculated.
// Goes to the trace file when TRACE is 1 (and the trace file is open), else to
// the printed output, where it counts 6 lines whatever it prints.
void LPRCYC(double rate_change, std::int32_t cycle, std::int32_t rate_node, std::int32_t temperature_node,
            double temperature_change);

// Warning that the temperature of the thermal node (internal index) exceeds
// 1.0E10, with its user number and compound submodel name, on the printed
// output (after a new page and the status header when it would not fit).
void PRTWAR(std::int32_t node);

}  // namespace tna
