// A later call of a sparse solution on an unchanged model (the next cycle of
// SOLCYC, the final transient after it) takes nothing from the heap: its store
// copy and node arrays are the ones the first call left. Every operator new of
// this executable is counted (the scaling driver's counting allocator).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/scaling/counting_allocator.hpp"
#include "tests/thermal/methods_models.hpp"
#include "tests/thermal/solution_table.hpp"
#include "thermal/kept_state.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class LaterCallAllocations : public ThermalFixture, public ::testing::WithParamInterface<SolutionRow> {};

TEST_P(LaterCallAllocations, ASecondCallOnAnUnchangedModelTakesNothingFromTheHeap) {
  const SolutionRow& row = GetParam();
  const TestModel model = seven_node_network();
  build(model);
  kept_memory::release_idle();  // what the tests before left: the first call takes its memory anew
  const std::vector<double> start = start_temps(model);
  std::uint64_t calls[3] = {};
  for (std::uint64_t& taken : calls) {
    for (std::size_t k = 0; k < start.size(); ++k) gar_thermalnodetemps(static_cast<std::int64_t>(k) + 1) = start[k];
    row.controls(60.0, 1.0, 5.0);
    GLOR.DTPMAX = 1.0e10;  // no limit warning: the printer builds its framed lines on the heap
    const std::uint64_t before = bench::heap_counters().allocations;
    ASSERT_EQ(run_end_status(row.run), -1) << row.name << printed();
    taken = bench::heap_counters().allocations - before;
  }
  EXPECT_GT(calls[0], 0U) << row.name << ": the first call takes its copy and arrays";
  EXPECT_EQ(calls[1], 0U) << row.name << printed();
  EXPECT_EQ(calls[2], 0U) << row.name;
}

INSTANTIATE_TEST_SUITE_P(Solutions, LaterCallAllocations,
                         ::testing::Values(kThermalSolutions[0], kThermalSolutions[1], kThermalSolutions[2],
                                           kThermalSolutions[3], kThermalSolutions[4]),
                         [](const ::testing::TestParamInfo<SolutionRow>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
