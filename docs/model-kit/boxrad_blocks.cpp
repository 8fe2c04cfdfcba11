// BOXRAD's own statements in the model kit's standard blocks: a thermostat
// heater on the electronics box, and a two-hour Crank-Nicolson transient that
// prints a nodal table and the heater's state and writes a results-file slice
// every 10 minutes.
#include <cstdint>
#include <cstdio>

#include "frame/control_constants.hpp"
#include "frame/files.hpp"
#include "heaters_acd/heater_manager.hpp"
#include "output/dmptmd.hpp"
#include "output/nodal_table.hpp"
#include "runtime/units.hpp"
#include "thermal/slcrnc.hpp"
#include "tools/model_kit/standard_blocks.hpp"

tna::ModelBlocks tna_model_blocks() {
  tna::kit::ModelStatements m;
  m.initial = [] {
    // 30 W into the box (node 2), measured at the box: on at or below 11 degC,
    // off at or above 13 degC; on/off mode, off at the start. The heater sets
    // the box's QI at every update, so its own 10 W are given as QR.
    tna::htr_Define("BOX_HEATER", "#2", 11.0, 13.0, 1, "#2", 0, 0, 30.0, 0, 0.0, 1.0, 1, 0, 1, 1.0, 1.0, 0.0);
  };
  m.output = [] {
    tna::PRNDTB(" ", "L, T, QS, QE, QR, QI, C", 1);
    // The heater's state on the printed output: a heater that never switches
    // on would otherwise say nothing.
    double measured = 0.0, power = 0.0, on_time = 0.0, duty_cycle = 0.0;
    std::int32_t on = 0, switch_ons = 0;
    tna::htr_Status("BOX_HEATER", 1, measured, on, power, switch_ons, on_time, duty_cycle);
    char line[132];
    std::snprintf(line, sizeof line,
                  " BOX_HEATER %-3s %6.2f W   measured %7.2f degC   %3d switch-ons   on %7.1f s   duty cycle %5.3f",
                  on != 0 ? "ON" : "OFF", power, measured, switch_ons, on_time, duty_cycle);
    tna::io::unit_write_line(tna::kUnitPrint, line);
    tna::DMPTMD(" ", "NODES, CONDUCTORS", 1, " ");
  };
  m.execution = [] {
    tna::gcc_settimend(7200.0);
    tna::gcc_setoutint(600.0);
    tna::gcc_setdtimei(1.0);
    tna::gcc_setnloop(100);
    tna::gcc_setrelxca(1e-6);
    tna::SLCRNC();
  };
  return tna::kit::standard_blocks(m);
}
