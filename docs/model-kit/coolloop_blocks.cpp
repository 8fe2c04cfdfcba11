// COOLLOOP's own statements in the model kit's standard blocks: the pump head
// from the user constant PUMP_HEAD, and a 12-hour FLTNTS transient from a cold
// start that prints the loop and writes a results-file slice every 30 minutes.
#include <cstdio>

#include "fluid/fltnts.hpp"
#include "frame/control_constants.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "output/dmptmd.hpp"
#include "output/nodal_table.hpp"
#include "runtime/units.hpp"
#include "tools/model_kit/standard_blocks.hpp"

tna::ModelBlocks tna_model_blocks() {
  tna::kit::ModelStatements m;
  m.output = [] {
    tna::PRNDTB(" ", "L, T, P", 1);
    // The flow of every link, on the printed output.
    for (std::int32_t l = 1; l <= tna::FLAGS.NumMassFlowLinks; ++l) {
      const std::int32_t from = tna::gar_massflowlinkcondnodepairs(2 * l - 1);
      const std::int32_t to = tna::gar_massflowlinkcondnodepairs(2 * l);
      char line[96];
      std::snprintf(line, sizeof line, " LINK %3d  FLUID NODE %4d TO %4d   FLOW %12.5E KG/S", l,
                    tna::gar_fluidnodenums(from), tna::gar_fluidnodenums(to), tna::gar_massflowlinkflowrates(l));
      tna::io::unit_write_line(tna::kUnitPrint, line);
    }
    tna::DMPTMD(" ", "NODES, CONDUCTORS", 1, " ");
  };
  m.execution = [] {
    // The pump: a pressure head [Pa] on the main model's first link (fluid
    // node 101 to 102), positive from its first node to its second. The
    // head is the main model's first real user constant, PUMP_HEAD, read
    // here, after a parameter case's statements have changed it (the
    // initial statements run before them).
    const double head = tna::gar_userconstvaluesreal(tna::gar_modeldirectory(8, 1) + 1);
    tna::gar_massflowlinkpressuresources(tna::gar_modeldirectory(17, 1) + 1) = head;
    tna::gcc_settimend(43200.0);
    tna::gcc_setoutint(1800.0);
    tna::gcc_setdtimei(20.0);
    tna::gcc_setnloop(100);
    tna::gcc_setrelxca(1e-6);
    tna::gcc_setfrlxca(1e-6);
    tna::gcc_setrelxma(1e-8);
    tna::FLTNTS();
  };
  return tna::kit::standard_blocks(m);
}
