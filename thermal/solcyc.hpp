// Cyclic transient analysis: SOLCYC runs one transient solution, chosen by
// name, over [t0, t0 + period] again and again, each cycle from the
// temperatures the previous one left, until the listed nodes' temperatures and
// temperature rates change over a cycle by no more than the two tolerances, or
// MAXCYC cycles have run. LPDTTM gives the temperature rate of a thermal node.
//
// The solutions are called through solution_seams() (solution_seams.hpp), as
// are the fluid-network helpers (SGMCAL, LFDTTM, FTYPEI) and the cycle report
// LPRCYC.
#pragma once

#include <cstdint>
#include <string_view>

namespace tna {

// A rate tolerance of 1.0E10 or more switches the rate comparison off.
void SOLCYC(std::string_view solver_name, double temperature_tolerance, double rate_tolerance, double period,
            std::int32_t maxcyc, std::string_view node_list, std::string_view output_setting);

// Temperature rate of thermal node i from its heat sources and heat flows at
// the current temperatures; 0 unless its status is "D" and its capacitance is
// not below 1.0E-37 in magnitude.
double LPDTTM(std::int32_t node);

}  // namespace tna
