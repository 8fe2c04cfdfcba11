// Models of the humid-air and time-lag tests, on the shared fluid fixture:
// a humid-air duct along "B" walls and a pipe chain whose inlet temperature
// the test steps.
#pragma once

#include <cstdint>
#include <string>

#include "tests/fluid/fluid_fixture.hpp"

namespace tna::testing {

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
    f.VQ = 1.0;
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

}  // namespace tna::testing
