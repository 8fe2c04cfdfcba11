// What the small test models' block routines share: an output block's
// statements that append the time and the temperatures of the nodes to
// RESULTS.TXT (one line per output time, "time T1 T2 ... QI1"), and the one
// of the fluid models ("time T1 ... Tn TF1 ... TFm M1 ... Ml F": thermal and
// fluid temperatures, link flows, and F, the laminar friction of the fluid
// nodes, sum of 32 mu L M / (rho A D^2) with M the flow of the link that
// leaves the node, mu and rho from the property routines). The blocks
// themselves are the model kit's standard ones.
#pragma once

#include <cstdint>
#include <cstdio>

#include "fluidprops/dispatchers.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "heaters_acd/heater_manager.hpp"
#include "thermal/slcrnc.hpp"
#include "tools/model_kit/standard_blocks.hpp"

namespace tna::kit_model {

inline void output_temperatures() {
  if (std::FILE* f = std::fopen("RESULTS.TXT", "a")) {
    std::fprintf(f, "%.17g", gcc_gettimen());
    for (std::int64_t i = 1; i <= FLAGS.NumThermalNodes; ++i) std::fprintf(f, " %.17g", gar_thermalnodetemps(i));
    std::fprintf(f, " %.17g\n", gar_thermalnodeheatsourcesinternal(1));
    std::fclose(f);
  }
}

inline void output_fluid_state() {
  if (std::FILE* f = std::fopen("RESULTS.TXT", "a")) {
    std::fprintf(f, "%.17g", gcc_gettimen());
    for (std::int64_t i = 1; i <= FLAGS.NumThermalNodes; ++i) std::fprintf(f, " %.17g", gar_thermalnodetemps(i));
    for (std::int64_t k = 1; k <= FLAGS.NumFluidNodes; ++k) std::fprintf(f, " %.17g", gar_fluidnodetemps(k));
    for (std::int64_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) std::fprintf(f, " %.17g", gar_massflowlinkflowrates(l));
    double friction = 0.0;
    for (std::int64_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
      const std::int32_t k = gar_massflowlinkcondnodepairs(2 * l - 1);
      const double p = gar_fluidnodepressures(k), t = gar_fluidnodetemps(k), x = gar_fluidnodevapourqualities(k);
      const std::int32_t type = FTYPEI(gar_fluidnodefluidtypes(k).view());
      const std::int32_t node = FLAGS.NumThermalNodes + k;
      const double d = gar_fluidnodehydraulicdiameters(k);
      friction += 32.0 * XVISC(p, t, x, type, node) * gar_fluidnodelengths(k) * gar_massflowlinkflowrates(l) /
                  (XRHO(p, t, x, type, node) * gar_fluidnodeflowareas(k) * d * d);
    }
    std::fprintf(f, " %.17g\n", friction);
    std::fclose(f);
  }
}

}  // namespace tna::kit_model
