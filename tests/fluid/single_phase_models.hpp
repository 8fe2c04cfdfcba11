// What the tests of the single-phase solutions share, on the shared fluid
// fixture: the controls of a plain run, the capacity rate of a link's flow,
// a humid-air duct along "B" walls and a fluid node paired with a thermal
// node.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fluid/fltmts.hpp"
#include "fluid/fltntf.hpp"
#include "fluid/fltnts.hpp"
#include "fluidprops/dispatchers.hpp"
#include "tests/fluid/fluid_fixture.hpp"

namespace tna::testing {

// A solution and its name, for tests that run several.
struct NamedSolution {
  const char* name;
  void (*run)();
};
// The three single-phase solutions.
inline constexpr NamedSolution kSinglePhase[] = {{"FLTNTS", FLTNTS}, {"FLTMTS", FLTMTS}, {"FLTNTF", FLTNTF}};

// The end of a long printed output, where a fatal message stands.
inline std::string tail_of(const std::string& s) { return s.size() > 4000 ? s.substr(s.size() - 4000) : s; }

// Atmospheric pressure (PABS is 0 in the shared models).
inline constexpr double kAtmosphere = 101325.0;

// pipe_model(n) carrying humid air at 1 atm and 20 degrees, m kg/s, with a
// "B" wall per F node (numbers 101.., at t_wall) joined by a linear conductor
// g. The humidity is set after loading (set_duct_humidity).
inline mdb::ModelDescription humid_duct_model(std::int32_t n, double t_wall, double g, double m = 0.01) {
  mdb::ModelDescription d = wall_chain_model(n, t_wall, g);
  d.model_name = d.main.name = "DUCT";
  for (mdb::FluidNode& f : d.main.fluid_nodes) {
    f.FT = "AIRW";
    f.FRG = "VAP";
    f.P = kAtmosphere;
  }
  for (mdb::MassFlowLink& l : d.main.mass_flow_links) l.M = m;
  return d;
}

// Every fluid node of the model at relative humidity phi (x and the vapour
// quality follow through HUMRSP and SFMCON).
inline void set_duct_relative_humidity(double phi) {
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) gar_fluidnoderelhumidities(k) = phi;
}

// The controls of a plain run from 0 to timend: nominal steps dt (DTMAX dt,
// DTMIN dt / 1000, FSTEPS sub-steps in FLTMTS, RLCOUR 0.5 in FLTNTF), no step
// limit by DTPMAX, tight tolerances, NLOOP 200.
inline void single_phase_controls(double timend, double dt = 1.0, std::int32_t fsteps = 2) {
  GLOR.TIMEO = 0.0;
  GLOR.TIMEND = timend;
  GLOR.OUTINT = timend;
  GLOR.DTIMEI = dt;
  GLOR.DTMIN = dt / 1000.0;
  GLOR.DTMAX = dt;
  GLOR.DTPMAX = 1.0e6;
  GLOR.RLCOUR = 0.5;
  GLOI.FSTEPS = fsteps;
  GLOI.NLOOP = 200;
  GLOI.NLOOPT = 0;
  GLOI.NLOOPH = 0;
  GLOR.RELXCA = 1.0e-9;
  GLOR.FRLXCA = 1.0e-9;
  GLOR.RELXMA = 1.0e-10;
  GLOR.DAMPM = 1.0;
  GLOR.DAMPT = 1.0;
  GLOR.MINFLO = 1.0e-9;
  GLOR.MINDP = 1.0e-6;
  GLOR.GRAVX = GLOR.GRAVY = GLOR.GRAVZ = 0.0;
  GLOI.METHOD = 0;
}

// The specific heat of water node k as it is now.
inline double water_cp(std::int32_t k) {
  return XCP(gar_fluidnodepressures(k), gar_fluidnodetemps(k), 0.0, 2, FLAGS.NumThermalNodes + k);
}

// The heat capacity rate of the flow on link l: flow x the mean cp of its ends.
inline double capacity_rate(std::int32_t l) {
  const std::int32_t a = gar_massflowlinkcondnodepairs(2 * l - 1), b = gar_massflowlinkcondnodepairs(2 * l);
  return gar_massflowlinkflowrates(l) * 0.5 * (water_cp(a) + water_cp(b));
}

// A fluid node without links and a thermal node "BLOCK" (C 10 J/K, 30
// degrees) joined by 1 W/K.
inline mdb::ModelDescription node_pair_model() {
  mdb::ModelDescription d = unlinked_model(1);
  mdb::ThermalNode t;
  t.number = 101;
  t.label = "BLOCK";
  t.T = 30.0;
  t.C = 10.0;
  d.main.nodes = {t};
  d.main.linear = {cond(101, 1, 1.0)};
  return d;
}

// The heat capacity of the pair's fluid node at the middle of its range.
inline double node_pair_fluid_capacity() {
  return XRHO(2.0e5, 20.0, 0.0, 2, 2) * kPipeArea * kPipeLength * XCP(2.0e5, 22.0, 0.0, 2, 2);
}

// The node pair loaded for a solution's fixture `Base` (a FluidFixture):
// the block recorder installed, the capacities c1 (fluid) and c2 and the
// pair's time constant tau = c1 c2 / (c1 + c2) (G = 1 W/K).
template <class Base>
class NodePair : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    load();
  }
  void load() {
    this->load_fluid(node_pair_model());
    recorder.install();
    c1 = node_pair_fluid_capacity();
    tau = c1 * c2 / (c1 + c2);
  }
  // Loads the model again (between the cases of a table).
  void reload() {
    this->reset_model();
    recorder.clear();
    load();
  }
  // TIMEN at each call of a block ('1', '2', 'O').
  std::vector<double> times_of(char block) const {
    std::vector<double> t;
    for (const BlockCall& b : recorder.calls())
      if (b.block == block) t.push_back(b.timen);
    return t;
  }
  BlockRecorder recorder;
  double c1 = 0.0, c2 = 10.0, tau = 0.0;
};

}  // namespace tna::testing
