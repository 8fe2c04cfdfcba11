// The forward-backward thermal transient solution. SLFWBK advances the node
// temperatures by the trapezoidal rule, solved by passes over the nodes of
// status "D" in index order: each takes one damped Newton correction of its
// own balance with its neighbours at their latest values, the passes
// accelerated by extrapolation. Nodes without capacitance are balanced with
// their neighbours at the end of the step. Step control by DTPMAX alone: a
// rejected attempt restarts from the step-start temperatures, first
// variables block included.
//
// Required control constants: NLOOP, DTIMEI, RELXCA (message numbers 3 to 5).
#pragma once

namespace tna {

void SLFWBK();

}  // namespace tna
