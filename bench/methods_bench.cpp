// Time per step of the forward-backward, explicit forward, Gear (full and
// diagonal corrector) and modal solutions against model size, on square
// plates of side x side nodes (linear conductors to the right and lower
// neighbours, radiative conductors along the diagonals, one boundary corner).
// Every benchmark iteration runs one whole solution of kSteps fixed steps
// (DTMIN = DTMAX), start-up included; the "step" counter is the time per step.
// The counters "nodes" and "entries" give the model size (thermal nodes and
// compact-store entries).
//
// The modal decomposition is timed on its own (one step: the decomposition
// and the start-up dominate), so the cost of the steps that follow it is the
// difference of the two modal rows.
//
// Where the dense methods stop being practical (release build, one core):
// Gear's dense corrector refactorises an n x n matrix at every pass, n^3 / 3
// per pass: 64 nodes 0.07 ms per step, 256 nodes 3.9 ms, 576 nodes 56 ms,
// 1024 nodes 0.42 s, 2025 nodes 3.9 s per step (8 n^2 bytes of matrix).
// Around 1000 nodes it becomes impractical for long transients; the diagonal
// corrector stays linear in the store (100k nodes: 24 ms per step). The modal
// decomposition costs 1.9 ms at 64 nodes, 66 ms at 256, 0.7 s at 576 and
// 4.2 s at 1024 (growing as n^3, with 3 n (n + 1) words of work space each
// for integers and reals); its steps are cheap beside it, so it pays off only
// for long runs and stops being practical beyond roughly 1000 to 2000 nodes.
// The sparse methods per step at 100k nodes: explicit forward 3.7 ms,
// forward-backward 11 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/bench_models.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "thermal/slfrwd.hpp"
#include "thermal/slfwbk.hpp"
#include "thermal/slgear.hpp"
#include "thermal/slmode.hpp"

namespace {

constexpr std::int32_t kSteps = 10;
constexpr double kStep = 1.0;

tna::testing::TestModel method_plate(std::int32_t side) {
  const std::int64_t n = static_cast<std::int64_t>(side) * side;
  // Room for the largest user: the modal blocks, 3 n (n + 1) words each, on
  // the sizes the modal and the dense Gear rows run; 14 n words otherwise.
  const std::int64_t words = n <= 2500 ? std::max<std::int64_t>(3 * n * (n + 1), 14 * n) : 14 * n;
  return tna::bench::plate_model(side, 0.5, words + 1000);
}

std::int64_t prepare(std::int32_t side, std::vector<double>& start) {
  static std::int32_t built = -1;
  if (built != side) {
    (void)tna::testing::build_test_model(method_plate(side));
    built = side;
  }
  start.assign(tna::gar_thermalnodetemps.begin(), tna::gar_thermalnodetemps.end());
  std::int64_t entries = 0;
  for (std::int64_t i = 1; i <= tna::FLAGS.NumThermalNodes; ++i)
    for (int s = 1; s <= 3; ++s) entries += tna::gar_pcsptrsthermal(2 * s, i);
  return entries;
}

void set_constants(std::int32_t steps) {
  using tna::GLOI;
  using tna::GLOR;
  tna::FLAGS.NextFreeIntCore = 1;
  tna::FLAGS.NextFreeRealCore = 1;
  GLOR.TIMEO = 0.0;
  GLOR.TIMEND = kStep * steps;
  GLOR.OUTINT = GLOR.TIMEND;
  GLOR.DTIMEI = GLOR.DTMIN = GLOR.DTMAX = kStep;
  GLOR.DTPMAX = GLOR.DTROCA = 1.0e10;
  GLOR.RELXCA = 1.0e-6;
  GLOR.DAMPT = 1.0;
  GLOR.ARITH = 0.0;
  GLOR.STEFAN = 5.6704e-8;
  GLOR.TABS = 273.15;
  GLOI.NLOOP = 50;
  GLOI.METHOD = 0;
  GLOI.MLEVEL = 3;  // only failures are printed
}

void run_method(benchmark::State& state, void (*method)(), std::int32_t steps) {
  std::vector<double> start;
  const std::int64_t entries = prepare(static_cast<std::int32_t>(state.range(0)), start);
  tna::reset_model_blocks();
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(start.begin(), start.end(), tna::gar_thermalnodetemps.begin());
    set_constants(steps);
    state.ResumeTiming();
    method();
  }
  state.counters["nodes"] = static_cast<double>(tna::FLAGS.NumThermalNodes);
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["step"] = benchmark::Counter(
      static_cast<double>(steps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ForwardBackwardStep(benchmark::State& state) { run_method(state, tna::SLFWBK, kSteps); }
void BM_ExplicitForwardStep(benchmark::State& state) { run_method(state, tna::SLFRWD, kSteps); }
void BM_GearDiagonalStep(benchmark::State& state) { run_method(state, tna::SLGRDJ, kSteps); }
void BM_GearDenseStep(benchmark::State& state) { run_method(state, tna::SLGEAR, kSteps); }
void BM_ModalDecomposition(benchmark::State& state) { run_method(state, tna::SLMODE, 1); }
void BM_ModalSteps(benchmark::State& state) { run_method(state, tna::SLMODE, kSteps); }

BENCHMARK(BM_ForwardBackwardStep)->Arg(16)->Arg(32)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExplicitForwardStep)->Arg(16)->Arg(32)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GearDiagonalStep)->Arg(16)->Arg(32)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);
// Dense corrector: n^2 storage and n^3 / 3 per pass.
BENCHMARK(BM_GearDenseStep)->Arg(8)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
// Modal: n^3 decomposition once, n^2 per step.
BENCHMARK(BM_ModalDecomposition)->Arg(8)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModalSteps)->Arg(8)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
