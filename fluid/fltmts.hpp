// FLTMTS, the sub-stepping single-phase fluid-thermal transient solution,
// called without arguments from the execution block (or by name from
// SOLCYC). The thermal nodes advance in thermal steps DTIMUT (TIMEOT ..
// TIMENT) with the fluid temperatures frozen at the step's start: an explicit
// predictor (FSTSTB), then trapezoidal sweeps with radiation linearised about
// the iterate until RELXCA or NLOOPT passes (SFWBKT). The fluid then follows
// in FSTEPS sub-steps DTIMIF (TIMEO .. TIMEN) against wall temperatures
// interpolated in time between the thermal step's ends (SETTMP, with the
// zero-capacitance nodes balanced on them, FSTARH): the hydraulic network,
// then the fluid temperatures by the same trapezoidal rule (SNEWTF), the
// humidity iteration of humid air (a sub-step it does not solve within
// NLOOPT passes is repeated over half its length, and ends the run at
// DTMIN), and the sub-step's acceptance (fluid/substep_time.hpp). With
// TIMELA "YES" the fluid nodes take half their inflow one residence time
// late (fluid/time_lag.hpp).
//
// Messages of the driver (MODULE "FLTMTS", SOLVER "TRFL1P" unless the cyclic
// analysis set one beginning with "CY"):
//   1  TIMEND not greater than TIMEO: severity 3, the solution is skipped and
//      the run goes on
//   2  OUTINT undefined: TIMEND - TIMEO (a warning, which names SLFRWD)
//   3-8  NLOOP, RELXMA, FRLXCA, FSTEPS, RELXCA, DTIMEI undefined (8 names
//        FLTNTS)
//   9, 10  integer, real work space short
//   11  FSTEPS below 1
//   12-37 only when the solution is not skipped:
//   12-18  undefined DAMPM, MINFLO, MINDP, GRAVX, GRAVY, GRAVZ, PABS (with
//          fluid nodes); 19-25 TABS, STEFAN, DTMIN, DTMAX, DTPMAX, DAMPT,
//          METHOD
//   26-29  OUTINT, DTMAX, DTIMEI, DTMIN of 0 or less
//   35  (with fluid nodes) a DAMPM that is not a finite number of at least
//       kLeastDampm, 2^-26 (store/value_rules.hpp: "must be a finite number
//       of at least 1.4901161193847656e-08", naming its value)
//   30, 31  fluid node geometry, linked groups without fixed pressure
//   32  a stepped fluid node ("F", "J", "Q", "S") of zero volume
//   36  a value of a fluid node or link that breaks a rule of the model data
//       (refuse_fluid_values_breaking_rules, fluid/solution_start.hpp)
//   37  a start state no fluid, or no single-phase solution, can have
//       (vouch_for_fluid_start, fluid/fluid_step_frame.hpp)
//       (both judged before 30-32)
// Every accepted sub-step is checked before it is committed
// (vouch_for_fluid_step, fluid/fluid_step_frame.hpp).
// The time loop FLSITM warns at its end about the limits exceeded ("FLTMTS:
// <limit> exceeded in up to 10% of time steps", numbers 1-8, "FLSITM"); a
// thermal step whose sweeps end above RELXCA counts once.
#pragma once

namespace tna {

void FLTMTS();

}  // namespace tna
