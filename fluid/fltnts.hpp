// FLTNTS, the implicit single-phase fluid-thermal transient solution, called
// without arguments from the execution block (or by name from SOLCYC). It
// steps the thermal and the fluid node temperatures from TIMEO to TIMEND with
// the implicit step of fluid/implicit_step.hpp, solving the hydraulic
// network (fluid/hydraulics.hpp) at the start of every step.
//
// The driver (MODULE "FLTNTS", SOLVER "TRFL1P" unless the cyclic analysis set
// one beginning with "CY"):
//   1  TIMEND not greater than TIMEO (the run ends)
//   2  OUTINT undefined: TIMEND - TIMEO (a warning)
//   3-7  NLOOP, DTIMEI; RELXMA, FRLXCA with fluid nodes; RELXCA with thermal
//        nodes undefined
//   8, 9  integer, real work space short: events, the profile index table
//        (5 NF), convergence flags (NNT + NF), link states (NML); vapour and
//        condensation lists (NF + NNT), the step's lists (rates, densities,
//        viscosities, specific heats, qualities: 5 NF'), what a rejected step
//        puts back (geometry, humidity, condensation rates: 8 NF'; the
//        condensation heats: NNT, humid air only), the
//        time-lag history ((NF + 1) 100 with TIMELA "YES"), the vapour mass
//        fractions (2 NF, humid air only), the hydraulic arrays (profile length +
//        2 NF + 2 NML, with fluid nodes and links), the thermal and fluid
//        start, work and end lists (3 NNT' + 3 NF' + 1)
//   10-23  undefined DAMPM, MINFLO, MINDP, GRAVX, GRAVY, GRAVZ, PABS (with
//          fluid nodes), TABS, STEFAN, DTMIN, DTMAX, DTPMAX, DAMPT, METHOD
//   24-27  OUTINT, DTMAX, DTIMEI, DTMIN of 0 or less ("must be greater than
//          zero"; an OUTINT or DTIMEI that is not a number passes)
//   33  (with fluid nodes) a DAMPM that is not a finite number of at least
//       kLeastDampm, 2^-26 (store/value_rules.hpp: "must be a finite number
//       of at least 1.4901161193847656e-08", naming its value)
//   28, 29  fluid node geometry, linked groups without fixed pressure
//          (fluid/solution_start.hpp)
//   30  a stepped fluid node ("F", "J", "Q", "S") of zero volume
//   34  a value of a fluid node or link that breaks a rule of the model data
//       (refuse_fluid_values_breaking_rules, fluid/solution_start.hpp)
//   35  a start state no fluid, or no single-phase solution, can have
//       (vouch_for_fluid_start, fluid/fluid_step_frame.hpp)
//       (both judged before 28-30)
// then V10001 twice (SOLTYP blank, then "THERMAL"), the link conductances,
// the node copies, the stability values FFCSGM (CSGMIN over thermal and
// fluid nodes, the first hydraulic solution, DTCOUR, flows at or below
// MINFLO set to 0), OUTPUT at TIMEO (TIMEN and TIMEM at TIMEO), and the time
// loop FLTSIT, which warns at its end about the limits exceeded
// ("FLTNTS: <limit> exceeded in up to 10% of time steps", numbers 1-8).
// Every accepted step is checked before it is committed
// (vouch_for_fluid_step, fluid/fluid_step_frame.hpp).
// Humid air ("AIRW" nodes) iterates its vapour balance after every step
// (HMDIPT); a step it does not solve within NLOOPT passes is repeated over
// half its length, and ends the run at DTMIN. With TIMELA "YES" the fluid
// nodes take half their inflow one residence time late (fluid/time_lag.hpp).
#pragma once

namespace tna {

void FLTNTS();

}  // namespace tna
