// COOL1: one node cooling through a linear conductor to a boundary.
#include "tests/e2e/models/model_blocks_support.hpp"

tna::ModelBlocks tna_model_blocks() {
  tna::kit::ModelStatements m;
  m.output = tna::kit_model::output_temperatures;
  m.execution = [] {
    tna::gcc_settimend(1000.0);
    tna::gcc_setoutint(100.0);
    tna::gcc_setdtimei(1.0);
    tna::gcc_setdtmax(1.0);
    tna::gcc_setnloop(100);
    tna::gcc_setrelxca(1e-9);
    tna::SLCRNC();
  };
  return tna::kit::standard_blocks(m);
}
