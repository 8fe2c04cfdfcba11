// RAD2: a plate radiating to a boundary at absolute zero.
#include "tests/e2e/models/model_blocks_support.hpp"

tna::ModelBlocks tna_model_blocks() {
  tna::kit::ModelStatements m;
  m.output = tna::kit_model::output_temperatures;
  m.execution = [] {
    tna::gcc_settimend(2000.0);
    tna::gcc_setoutint(200.0);
    tna::gcc_setdtimei(0.5);
    tna::gcc_setdtmax(0.5);
    tna::gcc_setnloop(100);
    tna::gcc_setrelxca(1e-9);
    tna::SLCRNC();
  };
  return tna::kit::standard_blocks(m);
}
