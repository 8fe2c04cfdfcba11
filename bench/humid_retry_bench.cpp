// The humidity iteration's repeated steps: a pumped humid-air duct whose cold
// wall condenses faster than the step, run by FLTNTS and FLTMTS for 600
// simulated seconds at DTMAX (and DTIMEI) 0.25 s and 0.125 s, once each.
//
// The duct: reservoirs ("R", 1 bar, 30 degrees, relative humidity 0.7) at the
// ends of eight "F" nodes (0.1 m bore, 1 m long, frictionless walls), nine
// links with the fitting loss 0.1 and a 60 Pa pump head on the first, started
// at the law's flow (9.6E-3 kg/s); a cold wall (status "D", 500 J/K, from 3
// degrees) along the middle four nodes and on a 3 degree sink, every
// conductor 200 W/K; MINDP 1E-6, MINFLO 1E-12, RELXMA 1E-9, DAMPM 0.5, NLOOPH
// 200, NLOOPT 500, DTMIN DTMAX / 1000. A duct node's vapour condenses with
// the time constant 0.6221 cp M / G = 0.6221 x 1007 x 0.0091 / 200 = 0.03 s:
// the humidity iteration settles at 0.125 s steps and not at 0.25 s ones.
//
// Counters: the CPU seconds per simulated second, the accepted steps, the
// humidity iterations (calls of the iteration: a step repeated for it
// starts another) and the steps repeated for it (iterations less accepted
// steps; DTPMAX rejects nothing here), and the humidity passes. Each row runs
// once (a run is long enough to time, and one run is what callgrind counts):
//
//   taskset -c 3 build/release/bench/tna_bench --benchmark_filter=HumidRetry
//   valgrind --tool=callgrind build/release/bench/tna_bench --benchmark_filter=HumidRetry/solution:0/dtmax_ms:250/
//
// (argument 1: 0 FLTNTS, 1 FLTMTS with one sub-step per thermal step;
// argument 2: DTMAX in milliseconds).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "fluid/fltmts.hpp"
#include "fluid/fltnts.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "runtime/text.hpp"
#include "tests/support/test_model.hpp"

namespace {

constexpr std::int32_t kWall = 1, kSink = 2;
constexpr std::int32_t kFirstFluid = 101, kDuctNodes = 8;
constexpr double kSimulated = 600.0;

struct RetryCounts {
  std::int64_t accepted = 0, iterations = 0, passes = 0;
  bool in_iteration = false;
};
RetryCounts counts;

void build_humid_duct() {
  using namespace tna;
  testing::TestModel model;
  testing::TestSubmodel s;
  s.name = "DUCT";
  testing::TestNode wall = testing::test_node(kWall, 'D');
  wall.capacitance = 500.0;
  wall.temperature = 3.0;
  testing::TestNode sink = testing::test_node(kSink, 'B');
  sink.temperature = 3.0;
  s.nodes = {wall, sink};
  const std::int32_t last = kFirstFluid + kDuctNodes + 1;
  for (std::int32_t k = kFirstFluid; k <= last; ++k) s.fluid_nodes.push_back(k);
  for (std::int32_t k = kFirstFluid; k < last; ++k) s.mass_flow_links.push_back({k, k + 1, 9.6e-3, 'A'});
  s.linear.push_back(testing::test_conductor(kWall, kSink, 200.0));
  for (std::int32_t k = kFirstFluid + 3; k <= kFirstFluid + 6; ++k)
    s.linear.push_back(testing::test_conductor(kWall, k, 200.0));
  model.submodels.push_back(s);
  model.dynamic_core = 4000;
  (void)testing::build_test_model(model);
  reset_model_blocks();
  const double area = 3.1415926535897931 * 0.1 * 0.1 / 4.0;
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
    text_assign(gar_fluidnodefluidtypes(k), "AIRW");
    gar_fluidnodestatuses(k)[0] = k == 1 || k == FLAGS.NumFluidNodes ? 'R' : 'F';
    gar_fluidnodetemps(k) = 30.0;
    gar_fluidnodepressures(k) = 1.0e5;
    gar_fluidnoderelhumidities(k) = 0.7;
    gar_fluidnodehydraulicdiameters(k) = 0.1;
    gar_fluidnodelengths(k) = 1.0;
    gar_fluidnodeflowareas(k) = area;
    gar_fluidnodevolumes(k) = area;
    gar_fluidnodewallroughnesses(k) = 0.0;
  }
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) gar_massflowlinkfittinglosses(l) = 0.1;
  gar_massflowlinkpressuresources(1) = 60.0;
  GLOR.TABS = 273.15;
  GLOR.STEFAN = 5.6704e-8;
  GLOR.PABS = 0.0;
  GLOR.GRAVX = GLOR.GRAVY = GLOR.GRAVZ = 0.0;
  GLOR.DAMPM = 0.5;
  GLOR.DAMPT = 1.0;
  GLOR.MINFLO = 1.0e-12;
  GLOR.MINDP = 1.0e-6;
  GLOR.RELXMA = 1.0e-9;
  GLOR.RELXCA = 1.0e-6;
  GLOR.FRLXCA = 1.0e-6;
  GLOR.DTPMAX = 1.0e6;
  GLOR.RLCOUR = 0.5;
  GLOI.NLOOP = 100;
  GLOI.NLOOPH = 200;
  GLOI.NLOOPT = 500;
  GLOI.FSTEPS = 1;
  GLOI.METHOD = 0;
  GLOI.MLEVEL = 2;  // the end-of-run warnings are not printed
  FLAGS.NextFreeIntCore = 1;
  FLAGS.NextFreeRealCore = 1;
  ModelBlocks b;
  b.V10001 = [] {
    const bool humid = text_equal(cc_text(GLOC.SOLTYP), "HUMID");
    if (humid) {
      ++counts.passes;
      if (!counts.in_iteration) ++counts.iterations;
    }
    counts.in_iteration = humid;
  };
  b.V20001 = [] { ++counts.accepted; };
  register_model_blocks(b);
}

void BM_HumidRetry(benchmark::State& state) {
  using namespace tna;
  void (*const solution)() = state.range(0) == 0 ? FLTNTS : FLTMTS;
  const double dt = static_cast<double>(state.range(1)) / 1000.0;
  for (auto _ : state) {
    state.PauseTiming();
    build_humid_duct();
    counts = {};
    GLOR.TIMEO = 0.0;
    GLOR.TIMEND = kSimulated;
    GLOR.OUTINT = kSimulated;
    GLOR.DTIMEI = dt;
    GLOR.DTMAX = dt;
    GLOR.DTMIN = dt / 1000.0;
    state.ResumeTiming();
    solution();
    benchmark::DoNotOptimize(gar_thermalnodetemps(kWall));
  }
  state.counters["cpu_s_per_sim_s"] =
      benchmark::Counter(kSimulated, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["accepted"] = static_cast<double>(counts.accepted);
  state.counters["repeated"] = static_cast<double>(counts.iterations - counts.accepted);
  state.counters["humid_passes"] = static_cast<double>(counts.passes);
  state.counters["wall_T"] = gar_thermalnodetemps(kWall);
}
BENCHMARK(BM_HumidRetry)
    ->ArgNames({"solution", "dtmax_ms"})
    ->Args({0, 250})
    ->Args({0, 125})
    ->Args({1, 250})
    ->Args({1, 125})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
