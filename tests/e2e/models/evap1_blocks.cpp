// EVAP1: a pumped water evaporator run to steady state by the two-phase
// solution. Each output appends one row to RESULTS.TXT: the time, the flows
// of links 1-7, then per fluid node 101-108 the specific enthalpy, vapour
// quality, pressure and temperature (four groups of eight), the wall and sink
// temperatures (thermal nodes 1-4, 10) and the quality XGXPH gives for the
// state of the evaporator's last node (105).
#include <cstdint>
#include <cstdio>

#include "fluid/fgenfi.hpp"
#include "fluidprops/dispatchers.hpp"
#include "tests/e2e/models/model_blocks_support.hpp"

namespace {

void output_state() {
  using namespace tna;
  std::FILE* f = std::fopen("RESULTS.TXT", "a");
  if (f == nullptr) return;
  std::fprintf(f, "%.17g", gcc_gettimen());
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) std::fprintf(f, " %.17g", gar_massflowlinkflowrates(l));
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) std::fprintf(f, " %.17g", gar_fluidnodespecenthalpies(k));
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) std::fprintf(f, " %.17g", gar_fluidnodevapourqualities(k));
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) std::fprintf(f, " %.17g", gar_fluidnodepressures(k));
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) std::fprintf(f, " %.17g", gar_fluidnodetemps(k));
  for (std::int32_t i = 1; i <= FLAGS.NumThermalNodes; ++i) std::fprintf(f, " %.17g", gar_thermalnodetemps(i));
  const std::int32_t exit_node = 5;
  std::fprintf(f, " %.17g\n",
               XGXPH(gar_fluidnodepressures(exit_node), gar_fluidnodespecenthalpies(exit_node),
                     FTYPEI(gar_fluidnodefluidtypes(exit_node).view()), FLAGS.NumThermalNodes + exit_node));
  std::fclose(f);
}

}  // namespace

tna::ModelBlocks tna_model_blocks() {
  tna::kit::ModelStatements m;
  m.initial = [] { tna::gar_massflowlinkpressuresources(1) = 2.5e3; };  // the pump
  m.output = output_state;
  m.execution = [] {
    tna::gcc_settimend(900.0);
    tna::gcc_setoutint(60.0);
    tna::gcc_setdtimei(2.0);
    tna::gcc_setdtmax(2.0);
    tna::gcc_setnloop(100);
    tna::gcc_setrelxca(1.0e-6);
    tna::gcc_setfrlxca(1.0e-6);
    tna::gcc_setrelxma(1.0e-6);
    tna::gcc_setrlcour(1.0);
    tna::gcc_setmindp(0.0);
    tna::gcc_setminflo(1.0e-9);
    tna::gcc_setgravz(0.0);
    tna::FGENFI();
  };
  return tna::kit::standard_blocks(m);
}
