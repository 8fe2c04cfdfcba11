// The thermal side of the two-phase solution and its fluid time limit.
//
// SNGSUM: the sums of one thermal node over its conductors taking part (the
// solution's entry copy, folded with the SLOGST2 masks): conductance to fluid
// nodes Gf and to thermal nodes Gt (linear conductors and fluidic ones held
// with a positive number), each with its sum of G x absolute neighbour
// temperature (Hf, Ht); STEFAN x radiative conductance Rr and STEFAN x sum of
// GR x the neighbours' fourth powers Hr (thermal neighbours from the
// fourth-power array, fluid neighbours from their temperatures).
//
// TSTAB2 predicts the thermal network over the step from the last accepted
// state (explicitly for nodes with capacitance, by their balance for
// arithmetic nodes), keeps each node's net flow for the sweeps and renews
// CSGMIN. FWBKT3 then corrects the temperatures in sweeps of a linearised,
// Crank-Nicolson-weighted balance (FBTCL3) until the largest correction is
// within RELXCA or NLOOPT sweeps are made, calling the first variables block
// ("THERMAL") before each sweep.
//
// SFICOU gives DTCOUR, the shortest transit time of the flowing links.
#pragma once

#include <cstdint>
#include <vector>

#include "fluid/two_phase_work.hpp"
#include "thermal/entry_copy.hpp"

namespace tna {

struct ThermalNodeSums {
  double gf = 0.0, hf = 0.0;  // to fluid nodes
  double gt = 0.0, ht = 0.0;  // to thermal nodes
  double rr = 0.0, hr = 0.0;  // radiative, STEFAN applied
};

// Sums of thermal node n: thermal temperatures t, their fourth powers
// (T + TABS)^4 t4, fluid temperatures tf (all 1-based).
ThermalNodeSums SNGSUM(const EntryCopy& copy, std::int32_t n, Vec<double> t, Vec<double> t4, Vec<double> tf,
                       double stefan, double tabs);

// The conductors of the thermal nodes and of the fluid nodes as the solution
// sums them, with the masks they were folded with and the powers of the
// thermal temperatures. Built once per solution (heap buffers for the
// duration of the call); the masks are rebuilt from the letters (SLOGST2)
// after every call of the first variables block and the copies folded again
// when they changed.
class TwoPhaseConductors {
 public:
  void build();
  // Masks from the current letters; the copies folded again when they
  // changed, their values taken again when the model changed a value.
  void refresh();
  // t3 and t4 of thermal node i (all nodes when i is 0) from the temperatures.
  void renew_powers(std::int32_t i = 0);

  const EntryCopy& thermal() const { return thermal_; }
  const FluidEntryCopy& fluid() const { return fluid_; }
  Vec<double> t3() { return {t3_.data(), static_cast<std::int64_t>(t3_.size())}; }
  Vec<double> t4() { return {t4_.data(), static_cast<std::int64_t>(t4_.size())}; }

 private:
  void fold();

  EntryCopy thermal_;
  FluidEntryCopy fluid_;
  // Masks in use and as the letters give them now: node "D", fluidic,
  // linear, radiative, node "D" or "B".
  std::vector<std::int32_t> masks_, fresh_;
  std::vector<double> t3_, t4_;
};

// Thermal predictor over DTIMEU: temperatures from the last accepted ones
// (thermal.t0) and the fluid temperatures of the last accepted step (tf0);
// the net flows into thermal.d0; CSGMIN and NCSGMN renewed. A negative
// fourth-power argument of an arithmetic node ends the run.
void TSTAB2(TwoPhaseConductors& conductors, const TwoPhaseThermal& thermal, Vec<double> tf0);

// The result of the thermal sweeps of one iteration.
struct ThermalSweeps {
  std::int32_t converged = 0;
  std::int32_t sweeps = 0;
};

// Sweeps of FBTCL3 over the thermal nodes of status "D" (see above). `coupling`
// is 0 in the first iteration of a step, else the fluid converged flag; it
// applies to the first sweep, later sweeps use 1. Sets RELXCC and NRLXCC. A
// temperature above 1.0E10 (or not a number) or a negative fourth-power
// argument ends the run.
ThermalSweeps FWBKT3(TwoPhaseConductors& conductors, const TwoPhaseThermal& thermal, std::int32_t coupling);

// One correction of thermal node i (status "D") with its sums s; `coupling`
// set: the change of the fluid sums since the previous sweep adds to the
// derivative. Returns the correction dT (before DAMPT).
double FBTCL3(std::int32_t i, const ThermalNodeSums& s, const TwoPhaseThermal& thermal, double t,
              std::int32_t coupling);

// DTCOUR: the smallest transit time over the links with a flow not below
// 1.0E-37 in magnitude, (mean length) (mean density) (mean flow area) / |flow|,
// densities by XRHO at each node's state; 1.0E38 when no link flows.
double SFICOU();

}  // namespace tna
