// What the small test models' block routines share: an output block's
// statements that append the time and the temperatures of the nodes to
// RESULTS.TXT (one line per output time, "time T1 T2 ... QI1"). The blocks
// themselves are the model kit's standard ones.
#pragma once

#include <cstdint>
#include <cstdio>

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

}  // namespace tna::kit_model
