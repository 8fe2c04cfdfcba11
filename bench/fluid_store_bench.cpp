// The fluid conductor store of a pipe loop: n fluid nodes in a ring of
// mass-flow links, each fluid node coupled to its own wall node by a linear
// conductor. Building both stores (the fluid builder scans the link and pair
// lists once per fluid node), and one heat-flow sweep over every fluid node
// through the iterator.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "store/pcs_fluid.hpp"
#include "tests/support/test_model.hpp"

namespace {

using tna::testing::TestModel;

TestModel pipe_loop(std::int32_t n) {
  TestModel model;
  tna::testing::TestSubmodel s;
  s.name = "PIPE";
  for (std::int32_t k = 1; k <= n; ++k) s.nodes.push_back(tna::testing::test_node(k));
  for (std::int32_t k = 1; k <= n; ++k) s.fluid_nodes.push_back(n + k);
  for (std::int32_t k = 1; k <= n; ++k) s.linear.push_back(tna::testing::test_conductor(k, n + k, 0.5));
  for (std::int32_t k = 1; k <= n; ++k) s.mass_flow_links.push_back({n + k, k < n ? n + k + 1 : n + 1, 0.01, 'A'});
  model.submodels.push_back(s);
  return model;
}

void BM_BuildPipeLoop(benchmark::State& state) {
  const TestModel model = pipe_loop(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    const auto r = tna::testing::build_test_model(model);
    benchmark::DoNotOptimize(r.fluid_words);
  }
}
BENCHMARK(BM_BuildPipeLoop)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SweepFluidStore(benchmark::State& state) {
  (void)tna::testing::build_test_model(pipe_loop(static_cast<std::int32_t>(state.range(0))));
  const std::int32_t nf = tna::FLAGS.NumFluidNodes;
  for (auto _ : state) {
    double sum = 0.0;
    for (std::int32_t f = 1; f <= nf; ++f) {
      std::int32_t section = 0, cursor = 0, number = 0, neighbour = 0;
      do {
        tna::SFUNPK(0, f, tna::gar_thermalnodestatuses.vec(), tna::gar_pcsfluid.vec(), tna::gar_pcsptrsfluid.vec(),
                    section, cursor, number, neighbour);
        if (cursor != 0 && section == 2) sum += tna::gar_linearconds(number) * tna::gar_thermalnodetemps(neighbour);
        if (cursor != 0 && section == 1) sum += tna::gar_massflowlinkflowrates(number);
      } while (cursor != 0);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_SweepFluidStore)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
