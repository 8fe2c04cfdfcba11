// What the small test models' block routines share: the standard first and
// second variables blocks of a one-submodel model without fluid nodes, and an
// output block that appends the time and the temperatures of the nodes to
// RESULTS.TXT (one line per output time, "time T1 T2 ...").
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/monitor.hpp"
#include "heaters_acd/heater_manager.hpp"
#include "thermal/node_services.hpp"
#include "thermal/slcrnc.hpp"

namespace tna::kit_model {

inline void variables1() {
  gcc_setopblok("VARIABLES1");
  gcc_setmodel(1);
  PRMUPD();
  CHKTRM();
  HEATER_UPDATE();
  gcc_setopblok(" ");
}

inline void variables2() {
  gcc_setopblok("VARIABLES2");
  gcc_setmodel(1);
  SSNCNT(FLAGS.LenPCSThermalOld, FLAGS.LenNodeCopyList, std::max(FLAGS.NumThermalNodes, 1), gar_pcsthermalold.vec(),
         gar_thermalnodetemps.vec());
  gcc_setstepct(gcc_getstepct() + 1);
  PRMUPD();
  HEATER_UPDATE();
  gcc_setopblok(" ");
}

inline void output_temperatures() {
  if (!(gcc_getoutime() == "ALL")) return;
  gcc_setopblok("OUTPUTS");
  if (std::FILE* f = std::fopen("RESULTS.TXT", "a")) {
    std::fprintf(f, "%.17g", gcc_gettimen());
    for (std::int64_t i = 1; i <= FLAGS.NumThermalNodes; ++i) std::fprintf(f, " %.17g", gar_thermalnodetemps(i));
    std::fprintf(f, " %.17g\n", gar_thermalnodeheatsourcesinternal(1));
    std::fclose(f);
  }
  gcc_setopblok(" ");
}

// Blocks with the standard variables and output blocks.
inline ModelBlocks standard_blocks() {
  ModelBlocks b;
  b.V10001 = variables1;
  b.V20001 = variables2;
  b.OUTPUT = output_temperatures;
  return b;
}

}  // namespace tna::kit_model
