// HEAT1: a plate losing heat to a cold boundary, kept between 19 and 25 degC by
// a 100 W on/off thermostat heater defined in the initial block.
#include "tests/e2e/models/model_blocks_support.hpp"

tna::ModelBlocks tna_model_blocks() {
  tna::kit::ModelStatements m;
  m.initial = [] {
    // Measured at node 1, 100 W into node 1, on below 19, off above 25;
    // transient on/off mode, starting off.
    tna::htr_Define("PLATE_HTR", "#1", 19.0, 25.0, 1, "#1", 0, 0, 100.0, 0, 0.0, 1.0, 1, 0, 1, 1.0, 1.0, 0.0);
  };
  m.output = tna::kit_model::output_temperatures;
  m.execution = [] {
    tna::gcc_settimend(40000.0);
    tna::gcc_setoutint(20.0);
    tna::gcc_setdtimei(1.0);
    tna::gcc_setdtmax(5.0);
    tna::gcc_setnloop(100);
    tna::gcc_setrelxca(1e-6);
    tna::SLCRNC();
  };
  return tna::kit::standard_blocks(m);
}
