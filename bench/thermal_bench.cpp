// One Crank-Nicolson iteration pass against the size of the compact store, on
// square plates of n x n diffusion nodes (linear conductors to the right and
// lower neighbours, radiative conductors along the diagonals, one boundary
// corner). Each benchmark iteration runs one step of SLCRNC with a fixed number
// of passes (damped corrections against an unreachable tolerance), so the time
// per pass includes the pass's share of the step's set-up and of the core's
// private copy of the store. The floor: a plain Gauss-Seidel sweep over the
// same compact store (section starts and counts, conductor values from the
// global arrays) doing the same absolute-temperature sums and update.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench_models.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "runtime/units.hpp"
#include "store/pcs_view.hpp"
#include "thermal/slcrnc.hpp"

namespace {

constexpr std::int32_t kPasses = 20;

tna::testing::TestModel thermal_plate(std::int32_t side) {
  return tna::bench::plate_model(side, 0.01, 12 * static_cast<std::int64_t>(side) * side + 1000);
}

// Builds the plate once per size; returns the number of store entries.
std::int64_t prepare(std::int32_t side, std::vector<double>& start) {
  static std::int32_t built = -1;
  if (built != side) {
    (void)tna::testing::build_test_model(thermal_plate(side));
    built = side;
  }
  tna::FLAGS.NextFreeIntCore = 1;
  tna::FLAGS.NextFreeRealCore = 1;
  start.assign(tna::gar_thermalnodetemps.begin(), tna::gar_thermalnodetemps.end());
  std::int64_t entries = 0;
  for (std::int64_t i = 1; i <= tna::FLAGS.NumThermalNodes; ++i)
    for (int s = 1; s <= 3; ++s) entries += tna::gar_pcsptrsthermal(2 * s, i);
  return entries;
}

void set_constants() {
  using tna::GLOI;
  using tna::GLOR;
  GLOR.TIMEO = 0.0;
  GLOR.TIMEND = 1.0;
  GLOR.OUTINT = 1.0;
  GLOR.DTIMEI = GLOR.DTMIN = GLOR.DTMAX = 1.0;
  GLOR.DTPMAX = GLOR.DTROCA = 1.0e10;
  GLOR.RELXCA = 1.0e-300;
  GLOR.DAMPT = 0.5;
  GLOR.ARITH = 0.0;
  GLOR.STEFAN = 5.6704e-8;
  GLOR.TABS = 273.15;
  GLOI.NLOOP = kPasses;
  GLOI.METHOD = 0;
  GLOI.MLEVEL = 3;  // only failures are printed
}

void per_pass_counters(benchmark::State& state, std::int64_t entries) {
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["pass"] = benchmark::Counter(
      static_cast<double>(kPasses), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * kPasses * entries);
}

void BM_CrankNicolsonPass(benchmark::State& state) {
  std::vector<double> start;
  const std::int64_t entries = prepare(static_cast<std::int32_t>(state.range(0)), start);
  tna::reset_model_blocks();
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(start.begin(), start.end(), tna::gar_thermalnodetemps.begin());
    set_constants();
    state.ResumeTiming();
    tna::SLCRNC();
  }
  per_pass_counters(state, entries);
}
BENCHMARK(BM_CrankNicolsonPass)->Arg(32)->Arg(100)->Arg(316)->Unit(benchmark::kMicrosecond);

// The floor: kPasses Gauss-Seidel sweeps straight over the compact store.
void BM_PlainCsrSweep(benchmark::State& state) {
  std::vector<double> start;
  const std::int64_t entries = prepare(static_cast<std::int32_t>(state.range(0)), start);
  const std::int32_t nt = tna::FLAGS.NumThermalNodes;
  const double tabs = 273.15, sigma = 5.6704e-8;
  const tna::CompactStoreView store;
  std::vector<double> fourth(static_cast<std::size_t>(nt));
  double* t = tna::gar_thermalnodetemps.data();
  const double* gl = tna::gar_linearconds.data();
  const double* gr = tna::gar_radiativeconds.data();
  const double* gf = tna::gar_fluidicconds.data();
  for (auto _ : state) {
    std::copy(start.begin(), start.end(), t);
    for (std::int32_t i = 0; i < nt; ++i) fourth[static_cast<std::size_t>(i)] = std::pow(t[i] + tabs, 4);
    for (int pass = 0; pass < kPasses; ++pass) {
      for (std::int32_t i = 1; i <= nt; ++i) {
        double a = 0.0, b = 0.0, r = 0.0, r4 = 0.0;
        for (const tna::PcsEntry e : store.section(i, tna::kSectionLinear)) {
          a += gl[e.conductor - 1];
          b += gl[e.conductor - 1] * (t[e.neighbour - 1] + tabs);
        }
        for (const tna::PcsEntry e : store.section(i, tna::kSectionRadiative)) {
          r += gr[e.conductor - 1];
          r4 += gr[e.conductor - 1] * fourth[static_cast<std::size_t>(e.neighbour - 1)];
        }
        for (const tna::PcsEntry e : store.section(i, tna::kSectionFluidic)) {
          if (e.conductor <= 0) continue;
          a += gf[e.conductor - 1];
          b += gf[e.conductor - 1] * (t[e.neighbour - 1] + tabs);
        }
        const double ti = t[i - 1] + tabs;
        const double sq = ti * ti;
        const double c = (b + sigma * r4 - ti * (a + sigma * r * sq * ti)) / (50.0 + a + 4.0 * sigma * r * sq * ti);
        t[i - 1] += 0.5 * c;
        const double tn = t[i - 1] + tabs;
        fourth[static_cast<std::size_t>(i - 1)] = tn * tn * tn * tn;
      }
    }
    benchmark::DoNotOptimize(t[nt - 1]);
  }
  per_pass_counters(state, entries);
}
BENCHMARK(BM_PlainCsrSweep)->Arg(32)->Arg(100)->Arg(316)->Unit(benchmark::kMicrosecond);

}  // namespace
