// FLTNTF, the explicit single-phase fluid-thermal transient solution, called
// without arguments from the execution block (or by name from SOLCYC). It
// steps thermal and fluid nodes together by forward Euler
// (fluid/explicit_step.hpp) from TIMEO to TIMEND, solving the hydraulic
// network (fluid/hydraulics.hpp) at the start of every step; each step's
// length is the smaller of 0.95 CSGMIN and RLCOUR DTCOUR of the step before
// (written to DTIMEI), within DTMIN and DTMAX and cut at output and event
// times. Humid air ("AIRW" nodes) takes one humidity pass per step, and with
// TIMELA "YES" the fluid nodes are plug flow: each sees its inflow one
// residence time late (fluid/time_lag.hpp).
//
// Messages of the driver (MODULE "FLTNTF", SOLVER "TRFL1P" unless the cyclic
// analysis set one beginning with "CY"):
//   1  TIMEND not greater than TIMEO (the run ends)
//   2  OUTINT undefined: TIMEND - TIMEO (a warning)
//   3-6  NLOOP; RELXCA with thermal nodes; RELXMA, FRLXCA with fluid nodes
//        undefined (3 and 4 worded "connstants", as the solution always has)
//   7, 8  integer, real work space short
//   9-15  undefined DAMPM, MINFLO, MINDP, GRAVX, GRAVY, GRAVZ, PABS (with
//         fluid nodes); 16-21 TABS, STEFAN, DTMIN, DTMAX, DTPMAX, RLCOUR
//   22-24  OUTINT, DTMAX, DTMIN of 0 or less
//   29  (with fluid nodes) a DAMPM that is not a finite number of at least
//       kLeastDampm, 2^-26 (store/value_rules.hpp: "must be a finite number
//       of at least 1.4901161193847656e-08", naming its value)
//   25, 26  fluid node geometry, linked groups without fixed pressure
//   27  a stepped fluid node ("F", "J", "Q", "S") of zero volume: the explicit
//       step divides by its mass
//   30  a value of a fluid node or link that breaks a rule of the model data
//       (refuse_fluid_values_breaking_rules, fluid/solution_start.hpp)
//   31  a start state no fluid, or no single-phase solution, can have
//       (vouch_for_fluid_start, fluid/fluid_step_frame.hpp)
//       (both judged before 25-27)
// Every accepted step is checked before it is committed
// (vouch_for_fluid_step, fluid/fluid_step_frame.hpp).
// The time loop FLTFIT warns at its end about the limits exceeded ("FLTNTF:
// <limit> exceeded in up to 10% of time steps", numbers 1-8, "FLTFIT").
// DTCOUR starts at 1.0E38, so that a model without links is limited by
// CSGMIN alone.
#pragma once

namespace tna {

void FLTNTF();

}  // namespace tna
