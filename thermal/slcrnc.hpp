// The Crank-Nicolson thermal transient solution. SLCRNC steps the thermal node
// temperatures from TIMEO to TIMEND by the trapezoidal rule, node by node in
// index order with a damped Newton correction; nodes whose time constant
// C / sum G is at most ARITH x DTIMEU (and every node without capacitance) are
// arithmetic nodes, brought to their quasi-steady balance by Gauss-Seidel
// sweeps. Step control by DTPMAX and DTROCA under the shared step rule.
//
// Required control constants: NLOOP, DTIMEI, RELXCA (message numbers 3 to 5).
// Read and checked for the undefined value as well: ARITH, DAMPT, DTMIN,
// DTMAX, DTPMAX, DTROCA, STEFAN, TABS, METHOD (numbers 9 to 17). Work space
// from the dynamic core: the event list and four integer masks, nine real
// blocks of NumThermalNodes words (message 6 when short).
//
// A conductor whose two ends are one node (the shared conductor of a node-copy
// group's source and destination, stored as entries of the source naming
// itself) carries no heat: its entries take no part in any sum.
#pragma once

namespace tna {

void SLCRNC();

}  // namespace tna
