// A humid-air duct open at both ends, for the tests of the single-phase
// solutions' hydraulics: two reservoirs (fluid nodes 100 and 109, status
// "R", 30 degrees, 1 bar, PHI 0.70) at the ends of eight duct nodes 101..108
// (status "F", the same air), nine links 100 -> 101 -> ... -> 109 at rest
// (fitting loss GP 0.1, walls without friction: FF 0), a pump head on the
// first link; a cold wall (thermal node 1, status "D", 500 J/K, from 5
// degrees) joined to the middle four duct nodes 103..106 by linear conductors
// 2..5 and to its sink (thermal node 2, status "B", 3 degrees) by 20 W/K
// (linear conductor 1). Duct pieces: 0.1 m across, 1 m long.
//
//   TwoReservoirDuctSetup duct;                        // the values below, changed at will
//   duct.wall_letter = 'X';                            // the wall's conductors switched off
//   load_fluid(two_reservoir_duct_description(duct));  // a FluidFixture loads it
//   two_reservoir_duct_controls(duct);                 // pump head and controls after loading
//
// MINDP is 1e-6 Pa, well above what pressures of 1 bar resolve, so that the
// links start in the low-pressure-drop state and cross into their law as
// they take up flow.
//
// Pumped, every link carries the same flow m once the duct has settled; its
// law (frictionless, equal areas) asks a drop m^2 / (2 GP rho_u A^2) of each
// link, rho_u the density of its upstream node, and the momentum-flux terms
// m^2 / A^2 (1 / rho_first - 1 / rho_second) of the nine links add up to
// nothing between reservoirs of one state; so the head is
//   H = m^2 / (2 GP A^2) x (sum over the links of 1 / rho_u)
// (duct_law_flow below solves it with the densities at the pressures it
// implies).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "fluidprops/dispatchers.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "tests/fluid/fluid_fixture.hpp"
#include "tools/mdb_writer/model_description.hpp"

namespace tna::testing {

struct TwoReservoirDuctSetup {
  double head = 60.0;      // pump head (Pa) on the first link; 0: still air
  double wall_g = 1.0;     // each of the wall's four conductors (W/K)
  char wall_letter = 'A';  // their activity letter
  double step = 0.25;      // DTIMEI and DTMAX (s)
  double timend = 15.0;
  double mindp = 1.0e-6;  // MINDP (Pa)
};

inline constexpr std::int32_t kOpenDuctInlet = 100;   // reservoir at the pump's side
inline constexpr std::int32_t kOpenDuctFirst = 101;   // duct nodes 101..108
inline constexpr std::int32_t kOpenDuctNodes = 8;
inline constexpr std::int32_t kOpenDuctOutlet = 109;  // reservoir at the far end
inline constexpr std::int32_t kOpenDuctLinks = 9;
inline constexpr std::int32_t kOpenDuctFirstWalled = 103;  // the wall's nodes 103..106
inline constexpr std::int32_t kOpenDuctWalledNodes = 4;
inline constexpr double kOpenDuctPressure = 1.0e5;
inline constexpr double kOpenDuctTemperature = 30.0;
inline constexpr double kOpenDuctPhi = 0.70;
inline constexpr double kOpenDuctDiameter = 0.1;
inline constexpr double kOpenDuctPieceLength = 1.0;
inline constexpr double kOpenDuctArea = 3.1415926535897931 * kOpenDuctDiameter * kOpenDuctDiameter / 4.0;
inline constexpr double kOpenDuctFittingLoss = 0.1;

inline mdb::ModelDescription two_reservoir_duct_description(const TwoReservoirDuctSetup& duct) {
  mdb::ModelDescription d = fluid_model("ODUCT");
  for (std::int32_t k = kOpenDuctInlet; k <= kOpenDuctOutlet; ++k) {
    const bool reservoir = k == kOpenDuctInlet || k == kOpenDuctOutlet;
    mdb::FluidNode n;
    n.number = k;
    n.label = reservoir ? "RESERVOIR " + std::to_string(k) : "DUCT " + std::to_string(k);
    n.status = reservoir ? 'R' : 'F';
    n.FT = "AIRW";
    n.FRG = "VAP";
    n.FST = "P&T";
    n.T = kOpenDuctTemperature;
    n.P = kOpenDuctPressure;
    n.PHI = kOpenDuctPhi;
    n.FD = kOpenDuctDiameter;
    n.FL = kOpenDuctPieceLength;
    n.FLA = kOpenDuctArea;
    n.FF = 0.0;
    d.main.fluid_nodes.push_back(n);
  }
  for (std::int32_t k = kOpenDuctInlet; k < kOpenDuctOutlet; ++k) {
    mdb::MassFlowLink l;
    l.first = {std::nullopt, k};
    l.second = {std::nullopt, k + 1};
    l.M = 0.0;
    l.GP = kOpenDuctFittingLoss;
    d.main.mass_flow_links.push_back(l);
  }
  mdb::ThermalNode wall;
  wall.number = 1;
  wall.label = "COLD WALL";
  wall.status = 'D';
  wall.T = 5.0;
  wall.C = 500.0;
  mdb::ThermalNode sink;
  sink.number = 2;
  sink.label = "SINK";
  sink.status = 'B';
  sink.T = 3.0;
  d.main.nodes = {wall, sink};
  d.main.linear.push_back({1, 2, 20.0, 'A'});
  for (std::int32_t k = kOpenDuctFirstWalled; k < kOpenDuctFirstWalled + kOpenDuctWalledNodes; ++k)
    d.main.linear.push_back({1, k, duct.wall_g, duct.wall_letter});
  return d;
}

// The duct's fluid-node position of user node number `number`.
inline std::int32_t open_duct_position(std::int32_t number) { return number - kOpenDuctInlet + 1; }

// After loading: the pump head (model logic sets it) and the controls of a
// plain run over steps of duct.step (FLTMTS in two sub-steps).
inline void two_reservoir_duct_controls(const TwoReservoirDuctSetup& duct) {
  gar_massflowlinkpressuresources(1) = duct.head;
  GLOR.TIMEO = 0.0;
  GLOR.TIMEND = duct.timend;
  GLOR.OUTINT = duct.timend;
  GLOR.DTIMEI = duct.step;
  GLOR.DTMAX = duct.step;
  GLOR.DTMIN = duct.step / 1000.0;
  GLOR.DTPMAX = 1.0e6;
  GLOR.RLCOUR = 0.5;
  GLOI.FSTEPS = 2;
  GLOI.NLOOP = 100;
  GLOI.NLOOPH = 200;
  GLOI.NLOOPT = 500;
  GLOR.RELXCA = 1.0e-6;
  GLOR.FRLXCA = 1.0e-6;
  GLOR.RELXMA = 1.0e-9;
  GLOR.DAMPM = 0.5;
  GLOR.DAMPT = 1.0;
  GLOR.MINFLO = 1.0e-12;
  GLOR.MINDP = duct.mindp;
  GLOR.GRAVX = GLOR.GRAVY = GLOR.GRAVZ = 0.0;
  GLOI.METHOD = 0;
}

// The flow of the pumped duct as its links' law has it, from the head alone
// (a duct of one state from reservoir to reservoir): the densities are those
// of the air at the pressures the law gives its nodes, found by repeating
// the march from the first reservoir until the flow settles. `x` is the
// air's humidity ratio; the duct must be loaded (the property calls name
// its nodes).
inline double duct_law_flow(double head, double x) {
  constexpr std::int32_t kAirw = 4;
  const double c = 2.0 * kOpenDuctFittingLoss * kOpenDuctArea * kOpenDuctArea;  // 2 GP A^2
  double rho[kOpenDuctLinks + 1];
  for (double& r : rho) r = XRHO(kOpenDuctPressure, kOpenDuctTemperature, x, kAirw, FLAGS.NumThermalNodes + 1);
  double m = 0.0;
  for (int round = 0; round < 20; ++round) {
    double inverse = 0.0;  // sum over the links of 1 / rho_u
    for (std::int32_t l = 0; l < kOpenDuctLinks; ++l) inverse += 1.0 / rho[l];
    m = std::sqrt(head * c / inverse);
    // Node k + 1 lies below node k by the link's drop, less its momentum
    // flux term m^2 / A^2 (1 / rho_k - 1 / rho_k+1); the pump lifts the first.
    double p = kOpenDuctPressure;
    for (std::int32_t k = 1; k <= kOpenDuctLinks; ++k) {
      const double drop = m * m / (c * rho[k - 1]) - m * m / (kOpenDuctArea * kOpenDuctArea) * (1.0 / rho[k - 1] - 1.0 / rho[k]);
      p += (k == 1 ? head : 0.0) - drop;
      if (k < kOpenDuctLinks) rho[k] = XRHO(p, kOpenDuctTemperature, x, kAirw, FLAGS.NumThermalNodes + k + 1);
    }
  }
  return m;
}

}  // namespace tna::testing
