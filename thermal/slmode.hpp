// The modal thermal transient solution. SLMODE forms, once per solution, the
// linear system C x' = -G x + F of the nodes of status "D" with a capacitance
// (the modal nodes, x absolute temperatures), solves G e = lambda C e with
// E^T C E = I, and advances the modal coordinates exactly over each step for a
// forcing held constant. Everything the fixed decomposition misses (radiation's
// temperature dependence, conductor values and sources changed by the model's
// logic, fluidic conductors) moves into the forcing, rebuilt after every
// accepted step. Nodes without capacitance are balanced by sweeps. Steps are
// rejected only for DTPMAX.
//
// Required control constants: NLOOP, DTIMEI, RELXCA (message numbers 3 to 5);
// DTIMEI is then replaced by 0.95 x CSGMIN of the start.
#pragma once

#include <cstdint>

namespace tna {

void SLMODE();

// Real work-space words of the modal solution for nt thermal nodes: the
// larger of 3 nt (nt + 1) and what the step layout reaches with every node
// modal (2 nt^2 + 8 nt + 1), in 64 bits.
std::int64_t modal_real_words(std::int64_t nt);

}  // namespace tna
