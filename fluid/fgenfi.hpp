// The two-phase fluid-thermal transient solution FGENFI: it advances the
// thermal network and the fluid network together from TIMEO to TIMEND. In
// every step it iterates, until converged or NLOOP iterations: the enthalpy
// rows of the fluid nodes (FCNGTK), the link laws (FCMOMK, each law link
// linearised on its law's slope), the pressure rows (FGFIPS, solved for the
// pressures' corrections), the links held at a step of their friction fit
// (fit_step_jump, fluid/two_phase_links.hpp), the new link flows (FMCALC),
// the under-relaxed node state (FGUPDT) and the thermal sweeps (FWBKT3). The
// fluid has converged when no flow and no free node's pressure (relative to
// its absolute pressure, beyond what its balance resolves) changes by
// RELXMA and no enthalpy by FRLXCA. A step that does not converge is
// halved down to DTMIN, where it is accepted with a warning (and the line
// at the end of the run says how many such steps there were); after a halving
// the steps grow by at most 1.5 per step; a step whose iteration reaches
// NLOOP unconverged is halved whatever its length. An iterate no fluid can be
// in (a pressure or enthalpy that is not a finite number, an absolute
// pressure of zero or less or far above the property tables, a flow that is
// not a finite number, a density that falls with pressure at constant
// enthalpy) ends the iteration unconverged, so that the step is halved. A
// node whose iterate crosses the saturated-liquid line keeps the density its
// pressure rows solved for, at the pressure that gives it at its new enthalpy
// (cross_saturated_liquid_line, fluid/two_phase_update.hpp); one for which
// there is no such pressure counts as not physical. A link whose law gives
// no flow for an iteration's drop keeps the flow its nodes' balances give
// it; the run ends ("Mass flow link not started by its pressure drop",
// FMCALC 3) only when the step's iteration ends converged with it so.
// A step accepted at DTMIN without convergence ends the run (FFITST, fatal
// messages 2-4, naming the node and the time) when its state is not
// physical, or when a node's mass residual or the enthalpy correction the
// iteration would still make is more than 100 times RELXMA (relative) or
// FRLXCA (in K). The model's execution block calls
// it without arguments; the cyclic analysis runs it by name ("CYFL2P").
//
// Required: NLOOP, RELXCA (with thermal nodes), FRLXCA, RELXMA; also DTMIN,
// DTMAX, RLCOUR, MINDP, MINFLO, GRAVZ, PABS, TABS, STEFAN and, with thermal
// nodes, DAMPT, which the steps read. DTIMEI is optional (without it the step
// is DTMAX, or RLCOUR x DTCOUR when that is shorter and the model has links);
// OUTINT defaults to the whole interval. OUTINT, DTMIN, DTMAX and a defined
// DTIMEI must be positive, and a fluid node with links needs a positive
// hydraulic diameter and flow area (message 23). Before that geometry the
// values of the fluid nodes and links are judged by the rules of the model
// data (message 24, refuse_fluid_values_breaking_rules,
// fluid/solution_start.hpp) and the pressures and temperatures as an
// accepted step's are (message 25, vouch_for_fluid_start,
// fluid/fluid_step_frame.hpp). A solution with TIMEO at or after TIMEND is
// skipped (severity 3).
//
// Work space: the event list, the ordering table (7 per fluid node) and one
// state per link in the integer core; 5 per thermal node, 17 per fluid node, 6
// per link, one per connected component and the profile store in the real
// core; given back on return. Beside it the solution keeps buffers of its
// own for the call: a pressure correction per fluid node, the ends'
// viscosities and a note of a step of the friction fit per link. On return the model's arrays hold the state at
// TIMEND; DAMPM keeps the relaxation factor of the last iteration.
#pragma once

namespace tna {

void FGENFI();

// The step control of FGENFI. A step that does not converge is repeated with
// kStepHalving of its length (never below DTMIN); after such a repetition
// the steps grow by at most kStepRegrowth per step until the normal step is
// reached. A step within kMinimumStepMargin of DTMIN is at the minimum:
// accepted without convergence, with a warning. The iteration's relaxation
// factors of the enthalpy and the pressure iterates start at
// kRelaxationStart and, away from the minimum step, never fall below
// kRelaxationFloor.
inline constexpr double kStepHalving = 0.5;
inline constexpr double kStepRegrowth = 1.5;
inline constexpr double kMinimumStepMargin = 1.000001;
inline constexpr double kRelaxationStart = 0.5;
inline constexpr double kRelaxationFloor = 0.1;

}  // namespace tna
