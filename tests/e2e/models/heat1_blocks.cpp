// HEAT1: two plates losing heat to a cold boundary, each kept between 19 and
// 25 degC by a 100 W on/off thermostat: PLATE (node 1) by a heater of the
// library defined in the initial block, PLATE 2 (node 3) by a rule of the
// model's own in the second variables block (docs/model-kit.md, "A switching
// rule with memory"). The output block appends "time T1 T2 T3 QI1 QI3" to
// RESULTS.TXT at every output time, which is every step (5 s).
#include <cstdint>
#include <cstdio>

#include "tests/e2e/models/model_blocks_support.hpp"

tna::ModelBlocks tna_model_blocks() {
  tna::kit::ModelStatements m;
  m.initial = [] {
    // Measured at node 1, 100 W into node 1, on below 19, off above 25;
    // transient on/off mode, starting off.
    tna::htr_Define("PLATE_HTR", "#1", 19.0, 25.0, 1, "#1", 0, 0, 100.0, 0, 0.0, 1.0, 1, 0, 1, 1.0, 1.0, 0.0);
  };
  m.variables2 = [] {
    // PLATE 2's thermostat, decided once per accepted step: on at or below
    // 19 degC, off at or above 25 degC, and in between as it was. Its state
    // (0 off, 1 on) is the integer user constant HEATER2_ON, so that a
    // parameter case that starts from the loaded model starts it off again.
    const std::int64_t plate2 = tna::gar_modeldirectory(3, 1) + 3;
    std::int32_t& on = tna::gar_userconstvaluesint(tna::gar_modeldirectory(9, 1) + 1);
    const double t = tna::gar_thermalnodetemps(plate2);
    if (on == 0 && t <= 19.0)
      on = 1;
    else if (on != 0 && t >= 25.0)
      on = 0;
    // The heater's power for the steps that follow.
    tna::gar_thermalnodeheatsourcesinternal(plate2) = on != 0 ? 100.0 : 0.0;
  };
  m.output = [] {
    if (std::FILE* f = std::fopen("RESULTS.TXT", "a")) {
      std::fprintf(f, "%.17g", tna::gcc_gettimen());
      for (std::int64_t i = 1; i <= 3; ++i) std::fprintf(f, " %.17g", tna::gar_thermalnodetemps(i));
      std::fprintf(f, " %.17g %.17g\n", tna::gar_thermalnodeheatsourcesinternal(1),
                   tna::gar_thermalnodeheatsourcesinternal(3));
      std::fclose(f);
    }
  };
  m.execution = [] {
    tna::gcc_settimend(40000.0);
    tna::gcc_setoutint(5.0);
    tna::gcc_setdtimei(1.0);
    tna::gcc_setdtmax(5.0);
    tna::gcc_setnloop(100);
    tna::gcc_setrelxca(1e-6);
    tna::SLCRNC();
  };
  return tna::kit::standard_blocks(m);
}
