// The explicit forward thermal transient solution. SLFRWD advances every node
// of status "D" with a capacitance by one explicit Euler step from the
// step-start temperatures, then balances the nodes without capacitance by
// Gauss-Seidel sweeps. The next step is 0.95 x the smallest time constant
// C / sum G found in the step, bounded by DTMIN, DTMAX, the output and event
// times; no step is rejected.
//
// No control constant is required: without NLOOP the run makes one sweep per
// step (NLOOP := 1, RELXCA := 1.0E10, both left so). DTIMEI is overwritten by
// 0.95 x CSGMIN at the start and after every step.
#pragma once

namespace tna {

void SLFRWD();

}  // namespace tna
