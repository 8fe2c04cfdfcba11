// A heater's power under a thermal solution, as docs/model-kit.md
// ("Heaters") describes it: a power that jumps exactly at a step's end.
#include <gtest/gtest.h>

#include <cstdint>

#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/global_arrays.hpp"
#include "heaters_acd/heater_manager.hpp"
#include "tests/heaters_acd/heater_test_support.hpp"
#include "tests/thermal/methods_models.hpp"
#include "tests/thermal/thermal_fixture.hpp"
#include "thermal/slcrnc.hpp"
#include "thermal/solution_seams.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class HeaterSolution : public HeatersFixture {
 protected:
  void SetUp() override {
    HeatersFixture::SetUp();
    thermal_reset_for_tests();
  }
  void TearDown() override {
    thermal_reset_for_tests();
    HeatersFixture::TearDown();
  }
};

// A heater kept on (on below 1000, off above 2000 degrees) on an adiabatic
// block of 100 J/K, its power a cyclic sawtooth: the array (0 s, 0 W),
// (600 s, 10 W) with a period of 600 s, 3000 J a cycle. SLCRNC takes the
// power at each step's start and end (the first variables block, as the
// kit's blocks update the heaters) and integrates the two as a trapezoid,
// exact on the ramp; the step that ends a cycle ends on the next cycle's
// 0 W, not on 10 W, and counts 10 W x dt / 2 less. So three cycles deliver
// 3 (3000 - 10 dt / 2) J: 8985 J at steps of 1 s, 8850 J at steps of 10 s.
TEST_F(HeaterSolution, ACyclicPowerThatJumpsAtAStepsEndCountsHalfOnThatStep) {
  for (const double dt : {1.0, 10.0}) {
    SCOPED_TRACE("steps of " + std::to_string(dt) + " s");
    htr_reset_for_tests();
    TestModel m = one_node_cooling(100.0, 0.0, 0.0, 0.0);
    m.dynamic_core = 20000;
    ASSERT_TRUE(build_test_model(m).ok());
    TestArrays arrays;
    const std::int32_t sawtooth = arrays.real({2, 2}, {0.0, 0.0, 600.0, 10.0});
    arrays.install();
    GLOI.MODEL = 1;
    ModelBlocks b;
    b.IN0001 = [] {};
    b.V10001 = [] {
      gcc_setopblok("VARIABLES1");
      HEATER_UPDATE();
    };
    b.V20001 = [] {
      gcc_setopblok("VARIABLES2");
      HEATER_UPDATE();
    };
    b.OUTPUT = [] {};
    register_model_blocks(b);
    gcc_setopblok("INITIAL");
    HeaterArgs h;
    h.measured = "#1";
    h.power = "#1";
    h.tOn = 1000.0;
    h.tOff = 2000.0;
    h.option = 2;
    h.dependence = sawtooth;
    h.period = 600.0;
    define(h);
    fixed_step_controls(1800.0, dt);
    ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1);
    EXPECT_NEAR(100.0 * gar_thermalnodetemps(1), 3.0 * (3000.0 - 10.0 * dt / 2.0), 1e-6);
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
