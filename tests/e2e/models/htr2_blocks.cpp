// HTR2: three adiabatic blocks heated by heaters of the library
// (docs/model-kit.md, "Heaters"). STEP's heater takes its power stepwise
// against time from the (2 x N) real array POWER_STEP; EXEC_SET's and
// INIT_SET's heaters both give the real user constant HTR_POWER, the first
// defined in the execution statements, the second in the initial ones. The
// output block appends "time T1 T2 T3 QI1 QI2 QI3" to RESULTS.TXT at every
// output time (every 10 s). The (2 x N) real array PWR_A, whose values the
// analysis-case file gives, is data only.
#include <cstdint>
#include <cstdio>

#include "tests/e2e/models/model_blocks_support.hpp"

namespace {

double htr_power() { return tna::gar_userconstvaluesreal(tna::gar_modeldirectory(8, 1) + 1); }

// A heater of constant power `power` on node `node` of the main model,
// measuring it there; its set points (on below 1000, off above 2000 degC)
// keep it on.
void constant_heater(const char* name, const char* node, double power) {
  tna::htr_Define(name, node, 1000.0, 2000.0, 1, node, 0, 0, power, 0, 0.0, 1.0, 1, 1, 1, 1.0, 1.0, 0.0);
}

}  // namespace

tna::ModelBlocks tna_model_blocks() {
  tna::kit::ModelStatements m;
  m.initial = [] {
    // Option 5: stepwise against time from array 1, POWER_STEP.
    tna::htr_Define("STEP_HTR", "#1", 1000.0, 2000.0, 1, "#1", 0, 5, 0.0, 1, 0.0, 1.0, 1, 1, 1, 1.0, 1.0, 0.0);
    constant_heater("INIT_HTR", "#3", htr_power());
  };
  m.output = [] {
    if (std::FILE* f = std::fopen("RESULTS.TXT", "a")) {
      std::fprintf(f, "%.17g", tna::gcc_gettimen());
      for (std::int64_t i = 1; i <= 3; ++i) std::fprintf(f, " %.17g", tna::gar_thermalnodetemps(i));
      for (std::int64_t i = 1; i <= 3; ++i) std::fprintf(f, " %.17g", tna::gar_thermalnodeheatsourcesinternal(i));
      std::fprintf(f, "\n");
      std::fclose(f);
    }
  };
  m.execution = [] {
    constant_heater("EXEC_HTR", "#2", htr_power());
    tna::gcc_settimend(200.0);
    tna::gcc_setoutint(10.0);
    tna::gcc_setdtimei(10.0);
    tna::gcc_setdtmax(10.0);
    tna::gcc_setnloop(100);
    tna::gcc_setrelxca(1e-9);
    tna::SLCRNC();
  };
  return tna::kit::standard_blocks(m);
}
