// Every thermal solution runs the cyclic analysis by name: a sinusoidally
// loaded node (with a second, unloaded one, so that the modal solution has
// two modes) converges to its periodic solution whichever method steps it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/thermal/methods_models.hpp"
#include "tests/thermal/solution_table.hpp"
#include "thermal/solcyc.hpp"
#include "thermal/solution_seams.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class MethodsSolcyc : public ThermalFixture {};

TEST_F(MethodsSolcyc, EveryMethodConvergesToThePeriodicSolution) {
  constexpr double kC = 100.0, kG = 1.0, kQ0 = 50.0, kPeriod = 200.0, kTol = 0.01;
  const double tau = kC / kG, w = 2.0 * std::numbers::pi / kPeriod;
  const double periodic0 = -kQ0 / kG * w * tau / (1.0 + w * w * tau * tau);
  for (const SolutionRow& row : kThermalSolutions) {
    const char* name = row.name;
    SCOPED_TRACE(name);
    TestModel m;
    TestSubmodel s;
    s.nodes = {method_node(1, 0.0, kC), method_node(2, 0.0, kC), method_node(3, 0.0, 0.0, 'B')};
    s.linear = {test_conductor(1, 3, kG), test_conductor(2, 3, kG)};
    m.submodels = {s};
    build(m);
    fixed_steps(kPeriod, 1.0);
    ModelBlocks blocks;
    blocks.V10001 = [] {
      gar_thermalnodeheatsourcesinternal(1) = kQ0 * std::sin(2.0 * std::numbers::pi * GLOR.TIMEM / kPeriod);
    };
    register_model_blocks(blocks);
    int cycles = 0;
    solution_seams().LPRCYC = [&](double, std::int32_t, std::int32_t, std::int32_t, double) { ++cycles; };
    ASSERT_EQ(run_end_status([&] { SOLCYC(name, kTol, kTol, kPeriod, 50, " ", "NONE"); }), -1) << printed();
    EXPECT_EQ(printed().find("not available"), std::string::npos);
    EXPECT_GT(cycles, 3);
    EXPECT_LT(cycles, 50);
    EXPECT_NEAR(gar_thermalnodetemps(1), periodic0, 0.1);
    EXPECT_NEAR(gar_thermalnodetemps(2), 0.0, 0.05);
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
