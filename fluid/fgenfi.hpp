// The two-phase fluid-thermal transient solution FGENFI: it advances the
// thermal network and the fluid network together from TIMEO to TIMEND. In
// every step it iterates, until converged or NLOOP iterations: the enthalpy
// rows of the fluid nodes (FCNGTK), the link laws (FCMOMK), the pressure rows
// (FGFIPS), the new link flows (FMCALC), the under-relaxed node state
// (FGUPDT) and the thermal sweeps (FWBKT3). A step that does not converge is
// halved down to DTMIN, where it is accepted with a warning; after a halving
// the steps grow by at most 1.5 per step. The model's execution block calls
// it without arguments; the cyclic analysis runs it by name ("CYFL2P").
//
// Required: NLOOP, RELXCA (with thermal nodes), FRLXCA, RELXMA; also DTMIN,
// DTMAX, RLCOUR, MINDP, MINFLO, GRAVZ, PABS, TABS, STEFAN and, with thermal
// nodes, DAMPT, which the steps read. DTIMEI is optional (without it the step
// is DTMAX, or RLCOUR x DTCOUR when that is shorter and the model has links);
// OUTINT defaults to the whole interval. OUTINT, DTMIN, DTMAX and a defined
// DTIMEI must be positive, and a fluid node with links needs a positive
// hydraulic diameter and flow area. A solution with TIMEO at or after TIMEND
// is skipped (severity 3).
//
// Work space: the event list, the ordering table (7 per fluid node) and one
// state per link in the integer core; 5 per thermal node, 17 per fluid node, 6
// per link, one per connected component and the profile store in the real
// core; given back on return. On return the model's arrays hold the state at
// TIMEND; DAMPM keeps the relaxation factor of the last iteration.
#pragma once

namespace tna {

void FGENFI();

}  // namespace tna
