// The Gear thermal transient solutions: variable-order (1 to 6),
// variable-step backward differentiation over all nodes of status "D", with a
// history of modified divided differences on the actual time points, an
// error test per step, order and step selection at intervals and outputs by
// interpolation in the history.
//
// SLGEAR corrects with a full Newton iteration: the dense Jacobian over the
// solved nodes, factorised by Crout at every pass. SLGRDJ uses only its
// diagonal (point Jacobi) and rejects the step when the corrections grow.
//
// Required control constants: NLOOP, RELXCA (message numbers 3 and 4).
//
// End and output tests are relative to the length of the interval, so that a
// start at a large time integrates the whole interval; the first step after a
// rejection of the very first step is not predicted (the history holds one
// time only); a zero pivot of the corrector matrix ends the run naming the
// node.
#pragma once

namespace tna {

void SLGEAR();
void SLGRDJ();

}  // namespace tna
