// Generated code of model VORN_SAT_ACASE01: the model's block routines and
// its per-model hook. One submodel, 130 thermal nodes, no fluid nodes.
//
// Real literals of assignment statements are single-precision constants
// widened to double; literal arguments of calls are double precision.
#include "model/vorn_sat/vorn_sat_blocks.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "fluid/finits.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/monitor.hpp"
#include "heaters_acd/acddyu.hpp"
#include "heaters_acd/heater_manager.hpp"
#include "output/dmptmd.hpp"
#include "output/nodal_table.hpp"
#include "paramcases/parwrt.hpp"
#include "thermal/node_services.hpp"
#include "thermal/slcrnc.hpp"
#include "thermal/solcyc.hpp"

namespace {

using namespace tna;  // NOLINT(google-build-using-namespace)

// A single-precision literal as the model text gives it.
constexpr double real4(float v) { return static_cast<double>(v); }

void GM0001(std::int32_t& flag) { (void)flag; }

// QI of submodel 1's nodes 25-48 and 73-96 (the equipment dissipation).
void internal_heat_sources() {
  const std::int64_t base = gar_modeldirectory(3, 1);
  auto qi = [base](std::int64_t first, std::int64_t last, double value) {
    for (std::int64_t k = first; k <= last; ++k) gar_thermalnodeheatsourcesinternal(base + k) = value;
  };
  qi(25, 28, 3.90625);
  qi(29, 32, 2.34375);
  qi(33, 36, 3.125);
  qi(37, 40, 2.34375);
  qi(41, 44, 3.125);
  qi(45, 48, 3.90625);
  qi(73, 76, 1.838235);
  qi(77, 92, 2.205882);
  qi(93, 96, 1.838235);
}

void IN0001() {
  gcc_setopblok("INITIAL");
  gcc_setmodel(1);
  std::int32_t flag = 1;
  GM0001(flag);
  FINITS(" ", -1);
  internal_heat_sources();
  gcc_setopblok(" ");
}

void V10001() {
  const auto soltyp = gcc_getsoltyp();
  std::int32_t flag = (soltyp == "THERMAL" || soltyp == "HUMID") ? 1 : 0;
  gcc_setopblok("VARIABLES1");
  gcc_setmodel(1);
  PRMUPD();
  CHKTRM();
  ACDDYU();
  HEATER_UPDATE();
  gcc_setmodel(1);
  internal_heat_sources();
  GM0001(flag);
  gcc_setopblok(" ");
}

void V20001() {
  gcc_setopblok("VARIABLES2");
  gcc_setmodel(1);
  SSNCNT(FLAGS.LenPCSThermalOld, FLAGS.LenNodeCopyList, std::max(FLAGS.NumThermalNodes, 1), gar_pcsthermalold.vec(),
         gar_thermalnodetemps.vec());
  gcc_setstepct(gcc_getstepct() + 1);
  PRMUPD();
  HEATER_UPDATE();
  gcc_setmodel(1);
  gcc_setopblok(" ");
  PARWRT("VARIABLES2");
}

void OUTPUT() {
  if (!(gcc_getoutime() == "ALL")) return;
  gcc_setopblok("OUTPUTS");
  PRNDTB(" ", "L, T, QS, QE, QA, QI, C", 1);
  DMPTMD(" ", "NODES, CONDUCTORS, CONSTANTS", 1, " ");
  gcc_setopblok(" ");
  PARWRT("OUTPUTS");
}

void EXECTN() {
  gcc_settimend(real4(6050.247f));
  gcc_setoutint(real4(605.0247f));
  gcc_setnloop(500);
  gcc_setrelxca(real4(0.01f));
  gcc_setdtimei(real4(10.0f));
  // The cycle limit: the model's integer user constant MAX_ORBITS.
  SOLCYC("SLCRNC", 0.01, 0.01, 6050.2473, gar_userconstvaluesint(gar_modeldirectory(9, 1) + 1), " ", "NONE");
  SLCRNC();
}

}  // namespace

tna::ModelBlocks vorn_sat_blocks() {
  tna::ModelBlocks blocks;
  blocks.IN0001 = IN0001;
  blocks.EXECTN = EXECTN;
  blocks.V10001 = V10001;
  blocks.V20001 = V20001;
  blocks.OUTPUT = OUTPUT;
  blocks.GM0001 = GM0001;
  return blocks;
}
