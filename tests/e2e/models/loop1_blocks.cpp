// LOOP1: a pumped water loop cooling a 100 W unit through a cold plate and
// giving the heat to a 10 degC wall through a heat exchanger; FLTNTS to 6000 s.
#include "fluid/fltnts.hpp"
#include "tests/e2e/models/model_blocks_support.hpp"

tna::ModelBlocks tna_model_blocks() {
  tna::kit::ModelStatements m;
  m.initial = [] {
    // The pump: a pressure head on the accumulator's outlet link.
    tna::gar_massflowlinkpressuresources(1) = 750.0;
  };
  m.output = tna::kit_model::output_fluid_state;
  m.execution = [] {
    tna::gcc_settimend(6000.0);
    tna::gcc_setoutint(600.0);
    tna::gcc_setdtimei(5.0);
    tna::gcc_setnloop(100);
    tna::gcc_setrelxca(1e-6);
    tna::gcc_setfrlxca(1e-6);
    tna::gcc_setrelxma(1e-8);
    tna::FLTNTS();
  };
  return tna::kit::standard_blocks(m);
}
