// A humid-air duct closed at its far end, for the tests of the single-phase
// solutions: a reservoir (fluid node 100, status "J", 30 degrees, 1 bar, PHI
// 0.70) feeds eight duct nodes 101..108 (status "F", the same air) through a
// pump on the link out of the reservoir; a cold wall (thermal node 1, status
// "D", 500 J/K, from 5 degrees) is joined to the last four duct nodes 105..108
// by linear conductors and to its sink (thermal node 2, status "B", 3.0
// degrees) by 20 W/K (linear conductor 1; conductors 2..5 join the wall to
// nodes 105..108). Duct pieces: 50 mm across, 0.25 m long.
//
//   HumidDuctSetup duct;                       // the values below, changed at will
//   duct.wall_letter = 'X';                    // the wall's conductors switched off
//   load_fluid(humid_duct_description(duct));  // a FluidFixture loads it
//   humid_duct_controls(duct);                 // pump head and controls after loading
//
// With the duct closed the pump only raises the duct's pressure by its head:
// no air flows once the pressures have settled (the links are left with the
// round-off of their pressures: MINDP is below it), and the air keeps its
// humidity ratio wherever no wall takes vapour.
#pragma once

#include <cstdint>
#include <string>

#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "tests/fluid/fluid_fixture.hpp"
#include "tools/mdb_writer/model_description.hpp"

namespace tna::testing {

struct HumidDuctSetup {
  std::string fluid = "AIRW";  // "AIR" for dry air
  double phi = 0.70;           // relative humidity of every fluid node ("AIRW")
  double head = 50.0;          // pump head (Pa) on the link out of the reservoir; 0: still air
  double wall_g = 1.0;         // each of the wall's four conductors (W/K)
  char wall_letter = 'A';      // their activity letter
  double wall_t = 5.0;         // the wall's starting temperature (degrees)
  double step = 0.25;          // DTIMEI and DTMAX (s)
  double timend = 10.0;
  double flow = 0.0;       // the links' flow as described (kg/s)
  double mindp = 1.0e-12;  // MINDP (Pa), below what pressures of 1 bar resolve
};

inline constexpr std::int32_t kDuctReservoir = 100;
inline constexpr std::int32_t kDuctFirst = 101;  // duct nodes 101..108
inline constexpr std::int32_t kDuctNodes = 8;
inline constexpr std::int32_t kDuctFirstWalled = 105;  // the wall's nodes 105..108
inline constexpr double kDuctPressure = 1.0e5;
inline constexpr double kDuctTemperature = 30.0;
inline constexpr double kDuctDiameter = 0.05;
inline constexpr double kDuctPieceLength = 0.25;
inline constexpr double kDuctArea = 3.1415926535897931 * kDuctDiameter * kDuctDiameter / 4.0;
inline constexpr double kDuctSinkT = 3.0;
inline constexpr double kDuctSinkG = 20.0;

inline mdb::ModelDescription humid_duct_description(const HumidDuctSetup& duct) {
  mdb::ModelDescription d = fluid_model("HDUCT");
  for (std::int32_t k = kDuctReservoir; k < kDuctFirst + kDuctNodes; ++k) {
    mdb::FluidNode n;
    n.number = k;
    n.label = k == kDuctReservoir ? "RESERVOIR" : "DUCT " + std::to_string(k);
    n.status = k == kDuctReservoir ? 'J' : 'F';
    n.FT = duct.fluid;
    n.FRG = "VAP";
    n.FST = "P&T";
    n.T = kDuctTemperature;
    n.P = kDuctPressure;
    // Humid air takes its humidity from PHI alone; dry air is a vapour.
    n.VQ = duct.fluid == "AIRW" ? 0.0 : 1.0;
    n.PHI = duct.fluid == "AIRW" ? duct.phi : 0.0;
    n.FD = kDuctDiameter;
    n.FL = kDuctPieceLength;
    n.FLA = kDuctArea;
    n.FF = 1.0e-5;
    d.main.fluid_nodes.push_back(n);
  }
  for (std::int32_t k = kDuctReservoir; k < kDuctFirst + kDuctNodes - 1; ++k) {
    mdb::MassFlowLink l;
    l.first = {std::nullopt, k};
    l.second = {std::nullopt, k + 1};
    l.M = duct.flow;
    l.GP = 1.0;
    d.main.mass_flow_links.push_back(l);
  }
  mdb::ThermalNode wall;
  wall.number = 1;
  wall.label = "COLD WALL";
  wall.status = 'D';
  wall.T = duct.wall_t;
  wall.C = 500.0;
  mdb::ThermalNode sink;
  sink.number = 2;
  sink.label = "SINK";
  sink.status = 'B';
  sink.T = kDuctSinkT;
  d.main.nodes = {wall, sink};
  d.main.linear.push_back({1, 2, kDuctSinkG, 'A'});
  for (std::int32_t k = kDuctFirstWalled; k < kDuctFirst + kDuctNodes; ++k)
    d.main.linear.push_back({1, k, duct.wall_g, duct.wall_letter});
  return d;
}

// The activity letter of the wall's four conductors to the duct.
inline void set_duct_wall_letters(char letter) {
  for (std::int32_t c = 2; c <= 5; ++c) gar_linearcondacts(c)[0] = letter;
}

// The duct's fluid-node position of user node number `number`.
inline std::int32_t duct_position(std::int32_t number) { return number - kDuctReservoir + 1; }

// After loading: the pump head (model logic sets it) and the controls of a
// plain run over steps of duct.step (FLTMTS in two sub-steps; RELXMA 1e-8,
// MINFLO 1e-12).
inline void humid_duct_controls(const HumidDuctSetup& duct) {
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
  GLOI.NLOOPT = 0;
  GLOI.NLOOPH = 0;
  GLOR.RELXCA = 1.0e-6;
  GLOR.FRLXCA = 1.0e-6;
  GLOR.RELXMA = 1.0e-8;
  GLOR.DAMPM = 1.0;
  GLOR.DAMPT = 1.0;
  GLOR.MINFLO = 1.0e-12;
  GLOR.MINDP = duct.mindp;
  GLOR.GRAVX = GLOR.GRAVY = GLOR.GRAVZ = 0.0;
  GLOI.METHOD = 0;
}

}  // namespace tna::testing
