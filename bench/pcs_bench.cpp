// The thermal conductor store of a 10,000-node model (a 100 x 100 plate with
// linear conductors to its right and lower neighbours and radiative conductors
// along the diagonals): building both stores, and one conductance-weighted
// sweep over all nodes through the compact store and through the chained walk.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "store/pcs_thermal.hpp"
#include "tests/support/test_model.hpp"

namespace {

using tna::testing::TestModel;

// Nodes are numbered row by row from 1, node (r, c) being 1 + r * side + c: with side 100, (1, 2)
// is 103. A side of 100 gives 19,800 linear and 9,801 radiative conductors.
TestModel plate_model(std::int32_t side) {
  TestModel model;
  tna::testing::TestSubmodel s;
  auto number = [side](std::int32_t r, std::int32_t c) { return 1 + r * side + c; };
  for (std::int32_t r = 0; r < side; ++r)
    for (std::int32_t c = 0; c < side; ++c) {
      s.nodes.push_back(tna::testing::test_node(number(r, c)));
      // A gradient across the plate, from 0 at (0, 0) to 1.98 at (99, 99), so that the temperature
      // differences in the sweeps are not all zero.
      s.nodes.back().temperature = 0.01 * (r + c);
      if (c + 1 < side) s.linear.push_back(tna::testing::test_conductor(number(r, c), number(r, c + 1), 0.5));
      if (r + 1 < side) s.linear.push_back(tna::testing::test_conductor(number(r, c), number(r + 1, c), 0.5));
      if (r + 1 < side && c + 1 < side)
        s.radiative.push_back(tna::testing::test_conductor(number(r, c), number(r + 1, c + 1), 1.0e-9));
    }
  model.submodels.push_back(s);
  return model;
}

void BM_BuildStores(benchmark::State& state) {
  // The model is generated outside the loop, so each iteration times only the building of the
  // stores.
  const TestModel model = plate_model(100);
  for (auto _ : state) {
    const auto r = tna::testing::build_test_model(model);
    benchmark::DoNotOptimize(r.chained_words);
  }
}
BENCHMARK(BM_BuildStores)->Unit(benchmark::kMillisecond);

// A conductor number may be stored negative; its magnitude indexes the array. Section 1 reads the
// linear values, 2 the radiative ones, any other section the fluidic ones: section 2 with -7 reads
// radiative conductor 7.
double conductance(std::int32_t section, std::int32_t conductor) {
  const std::int32_t k = conductor < 0 ? -conductor : conductor;
  return section == 1 ? tna::gar_linearconds(k) : section == 2 ? tna::gar_radiativeconds(k) : tna::gar_fluidicconds(k);
}

void BM_SweepCompact(benchmark::State& state) {
  (void)tna::testing::build_test_model(plate_model(100));
  // Read after the build, which sets the node count.
  const std::int32_t nt = tna::FLAGS.NumThermalNodes;
  for (auto _ : state) {
    double sum = 0.0;
    for (std::int32_t i = 1; i <= nt; ++i)
      for (std::int32_t s = 1; s <= 3; ++s) {
        // Each node and section has a start and a count, at rows 2s-1 and 2s: section 2 uses rows
        // 3 and 4. Each entry takes two words, the neighbour and then the signed conductor.
        const std::int32_t start = tna::gar_pcsptrsthermal(2 * s - 1, i);
        const std::int32_t count = tna::gar_pcsptrsthermal(2 * s, i);
        for (std::int32_t e = 0; e < count; ++e) {
          const std::int32_t j = tna::gar_pcsthermal(start + 2 * e);
          sum += conductance(s, tna::gar_pcsthermal(start + 2 * e + 1)) *
                 (tna::gar_thermalnodetemps(j) - tna::gar_thermalnodetemps(i));
        }
      }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_SweepCompact)->Unit(benchmark::kMicrosecond);

void BM_SweepChained(benchmark::State& state) {
  (void)tna::testing::build_test_model(plate_model(100));
  const std::int32_t nt = tna::FLAGS.NumThermalNodes;
  for (auto _ : state) {
    double sum = 0.0;
    for (std::int32_t i = 1; i <= nt; ++i) {
      std::int32_t section = 0, cursor = 0, conductor = 0, neighbour = 0;
      do {
        // Each call advances the walk through the section, cursor, conductor and neighbour passed
        // by reference; the loop counts an entry only while cursor is nonzero and stops at the
        // first call that leaves it zero.
        tna::SUNPAK(0, i, tna::gar_thermalnodestatuses.vec(), tna::gar_pcsthermalold.vec(),
                    tna::gar_pcsptrsthermalold.vec(), section, cursor, conductor, neighbour);
        if (cursor != 0)
          sum +=
              conductance(section, conductor) * (tna::gar_thermalnodetemps(neighbour) - tna::gar_thermalnodetemps(i));
      } while (cursor != 0);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_SweepChained)->Unit(benchmark::kMicrosecond);

}  // namespace
