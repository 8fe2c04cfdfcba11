// FLTNTS on generated pumped networks: a ring of n water nodes (node 1 of
// fixed pressure, a 750 Pa pump head on the link out of it), each joined to its
// own 10 degree wall by 8 W/K, started at 20 degrees. Two runs of FLTNTS, of
// one step and of eleven steps, whose difference is ten steps (hydraulic
// solution with its skyline factorisations, property sweeps, thermal and
// fluid sweeps); the same for FLTMTS (two fluid sub-steps per 5 s step) and
// FLTNTF (steps of its own choosing, about two per 5 s); beside them the
// skyline factorisation alone on the same
// profile (the ring's Laplacian plus the identity), refilled from a copy
// before every factorisation.
//
// Beside the rings, a grid of water pipes whose flows lie across the friction
// law's bend (BM_BendGridSteps): side x side nodes, their bores by row, fed
// from one "J" node along the left column and drained into another along the
// right one, at DAMPM 0.5 with the passes run to RELXMA, so that a step costs
// what its passes need, not a fixed count.
//
// Beside them, chains of rough pipe whose drop lies inside a step of the
// turbulent fit (BM_FitStepChainSteps), where no flow meets the law and the
// passes must settle on the flow at which it jumps over the drop.
//
// TNA_BENCH_DUMP=<file>: each step benchmark also runs once from a fresh
// model and appends the state it leaves (every fluid node's temperature,
// pressure and enthalpy, every link's flow, every wall's temperature, as
// hexadecimal floats) to <file>: two builds that must agree bit for bit are
// compared with cmp on their dumps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fluid/fltmts.hpp"
#include "fluid/fltntf.hpp"
#include "fluid/fltnts.hpp"
#include "fluid/ordering.hpp"
#include "fluid/skyline.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "runtime/text.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/support/test_model.hpp"

namespace {

using tna::testing::TestModel;

// The control constants of the fluid benchmarks' runs, but DAMPM.
void set_fluid_controls(double dampm) {
  using namespace tna;
  GLOR.TABS = 273.15;
  GLOR.STEFAN = 5.6704e-8;
  GLOR.PABS = 0.0;
  GLOR.GRAVX = GLOR.GRAVY = GLOR.GRAVZ = 0.0;
  GLOR.DAMPM = dampm;
  GLOR.DAMPT = 1.0;
  GLOR.MINFLO = 1.0e-9;
  GLOR.MINDP = 1.0e-6;
  GLOR.RELXMA = 1.0e-8;
  GLOR.RELXCA = 1.0e-6;
  GLOR.FRLXCA = 1.0e-6;
  GLOR.DTMIN = 1.0e-3;
  GLOR.DTMAX = 1000.0;
  GLOR.DTPMAX = 1.0e6;
  GLOR.DTIMEI = 5.0;
  GLOI.NLOOP = 100;
  GLOI.METHOD = 0;
  GLOI.MLEVEL = 2;  // the end-of-run warnings (RELXMA, see run_steps) are not printed
  FLAGS.NextFreeIntCore = 1;
  FLAGS.NextFreeRealCore = 1;
}

void build_pumped_ring(std::int32_t n) {
  TestModel model;
  tna::testing::TestSubmodel s;
  s.name = "LOOP";
  for (std::int32_t k = 1; k <= n; ++k) s.nodes.push_back(tna::testing::test_node(k, 'B'));
  for (std::int32_t k = 1; k <= n; ++k) s.fluid_nodes.push_back(n + k);
  for (std::int32_t k = 1; k <= n; ++k) s.linear.push_back(tna::testing::test_conductor(k, n + k, 8.0));
  // The closing link first: the links ascend by their first node.
  s.mass_flow_links.push_back({n + 1, 2 * n, -0.005, 'A'});
  for (std::int32_t k = 1; k < n; ++k) s.mass_flow_links.push_back({n + k, n + k + 1, 0.005, 'A'});
  model.submodels.push_back(s);
  model.dynamic_core = 40 * n + 1000;
  (void)tna::testing::build_test_model(model);
  tna::reset_model_blocks();
  using namespace tna;
  for (std::int32_t k = 1; k <= n; ++k) {
    gar_thermalnodetemps(k) = 10.0;
    text_assign(gar_fluidnodefluidtypes(k), "WATER");
    gar_fluidnodestatuses(k)[0] = k == 1 ? 'J' : 'F';
    gar_fluidnodetemps(k) = 20.0;
    gar_fluidnodepressures(k) = 2.0e5;
    gar_fluidnodehydraulicdiameters(k) = 6.0e-3;
    gar_fluidnodelengths(k) = 0.5;
    gar_fluidnodeflowareas(k) = 2.8274e-5;
    gar_fluidnodevolumes(k) = 2.8274e-5 * 0.5;
    gar_fluidnodewallroughnesses(k) = 1.0e-6;
  }
  for (std::int32_t l = 1; l <= n; ++l) gar_massflowlinkfittinglosses(l) = 1.0e12;
  gar_massflowlinkpressuresources(2) = 750.0;  // on the link out of node 1
  set_fluid_controls(1.0);
}

void run_steps(std::int32_t steps, void (*solution)() = tna::FLTNTS) {
  using namespace tna;
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) gar_fluidnodetemps(k) = 20.0;
  // Five hydraulic passes per step: a ring of absolute pressures near 2 bar
  // carrying drops of a tenth of a pascal per node (10,000 nodes) meets no
  // tight RELXMA in round-off, and a fixed count measures a fixed amount of work.
  GLOI.NLOOPH = 5;
  GLOI.NLOOPT = 0;
  GLOR.TIMEO = 0.0;
  GLOR.TIMEND = 5.0 * steps;
  GLOR.OUTINT = GLOR.TIMEND;
  GLOI.FSTEPS = 2;
  GLOR.RLCOUR = 0.5;
  solution();
}

// Appends the state a run left to the file at `path`.
void write_state(const char* path, const char* name, std::int32_t nodes, std::int32_t steps) {
  using namespace tna;
  std::FILE* f = std::fopen(path, "a");
  if (f == nullptr) return;
  std::fprintf(f, "== %s %d nodes %d steps\n", name, nodes, steps);
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
    std::fprintf(f, "F%d %a %a %a T %a\n", k, gar_fluidnodetemps(k), gar_fluidnodepressures(k),
                 gar_fluidnodespecenthalpies(k), gar_thermalnodetemps(k));
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l)
    std::fprintf(f, "L%d %a\n", l, gar_massflowlinkflowrates(l));
  std::fclose(f);
}

// With TNA_BENCH_DUMP set: one run of `steps` steps from a model built afresh
// (once per benchmark and size)
// (the timed runs start from where the last one left the pressures and flows,
// so their count would show), its state appended to the file it names.
void dump_state(const char* name, void (*solution)(), std::int32_t nodes, std::int32_t steps) {
  using namespace tna;
  const char* path = std::getenv("TNA_BENCH_DUMP");
  if (path == nullptr) return;
  // Once per benchmark and size: the library runs a benchmark several times.
  static std::set<std::string> dumped;
  if (!dumped.insert(std::string(name) + " " + std::to_string(nodes) + " " + std::to_string(steps)).second) return;
  build_pumped_ring(nodes);
  run_steps(steps, solution);
  write_state(path, name, nodes, steps);
}

void run_benchmark(benchmark::State& state, const char* name, void (*solution)()) {
  const auto nodes = static_cast<std::int32_t>(state.range(0));
  build_pumped_ring(nodes);
  const auto steps = static_cast<std::int32_t>(state.range(1));
  for (auto _ : state) {
    run_steps(steps, solution);
    benchmark::DoNotOptimize(tna::gar_fluidnodetemps(1));
  }
  dump_state(name, solution, nodes, steps);
}

// The bend grid: fluid node 1 the inlet ("J", 2 bar + kGridHead), nodes 2 to
// side^2 + 1 the grid in rows, node side^2 + 2 the outlet ("J", 2 bar), each
// joined to its own 10 degree wall by 8 W/K, water at 20 degrees. The grid's
// pipes are 0.5 m long with a drawn tube's roughness (1.5 um), their bores
// 4 mm in the first row to 8 mm in the last, so that the rows' flows (Re
// about 1,700 in the first row to 4,700 in the last, settled) run from
// laminar flow through the bend and the transition line (Re 2,000 to 4,000)
// into turbulent flow; the links between rows carry what the rows' different
// drops push across (laminar, with momentum-flux terms where the bores
// differ). A step's passes follow the walls' cooling of the water (some 4
// passes a step to RELXMA at DAMPM 0.5).
// The inlet and outlet are 40 mm across and 5 cm long. Links ascend by their
// first node: the inlet's to the left column, then each grid node's to its
// right neighbour (or the outlet) and to the node below.
constexpr double kGridHead = 4500.0;

void build_bend_grid(std::int32_t side) {
  const std::int32_t n = side * side + 2;
  TestModel model;
  tna::testing::TestSubmodel s;
  s.name = "GRID";
  for (std::int32_t k = 1; k <= n; ++k) s.nodes.push_back(tna::testing::test_node(k, 'B'));
  for (std::int32_t k = 1; k <= n; ++k) s.fluid_nodes.push_back(n + k);
  for (std::int32_t k = 1; k <= n; ++k) s.linear.push_back(tna::testing::test_conductor(k, n + k, 8.0));
  const auto grid = [n, side](std::int32_t row, std::int32_t column) { return n + 2 + row * side + column; };
  for (std::int32_t row = 0; row < side; ++row) s.mass_flow_links.push_back({n + 1, grid(row, 0), 0.01, 'A'});
  for (std::int32_t row = 0; row < side; ++row) {
    for (std::int32_t column = 0; column < side; ++column) {
      const std::int32_t right = column + 1 < side ? grid(row, column + 1) : 2 * n;
      s.mass_flow_links.push_back({grid(row, column), right, 0.01, 'A'});
      if (row + 1 < side) s.mass_flow_links.push_back({grid(row, column), grid(row + 1, column), 0.0, 'A'});
    }
  }
  const auto links = static_cast<std::int32_t>(s.mass_flow_links.size());
  model.submodels.push_back(s);
  model.dynamic_core = 40 * n + 20 * links + 1000;
  (void)tna::testing::build_test_model(model);
  tna::reset_model_blocks();
  using namespace tna;
  constexpr double kPi = 3.1415926535897931;
  for (std::int32_t k = 1; k <= n; ++k) {
    const bool end = k == 1 || k == n;
    const double bore = end ? 0.04 : 4.0e-3 + 4.0e-3 * ((k - 2) / side) / (side - 1);
    const double length = end ? 0.05 : 0.5;
    gar_thermalnodetemps(k) = 10.0;
    text_assign(gar_fluidnodefluidtypes(k), "WATER");
    gar_fluidnodestatuses(k)[0] = end ? 'J' : 'F';
    gar_fluidnodetemps(k) = 20.0;
    gar_fluidnodepressures(k) = k == 1 ? 2.0e5 + kGridHead : 2.0e5;
    gar_fluidnodehydraulicdiameters(k) = bore;
    gar_fluidnodelengths(k) = length;
    gar_fluidnodeflowareas(k) = kPi * bore * bore / 4.0;
    gar_fluidnodevolumes(k) = kPi * bore * bore / 4.0 * length;
    gar_fluidnodewallroughnesses(k) = 1.5e-6;
  }
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) gar_massflowlinkfittinglosses(l) = 1.0e12;
  set_fluid_controls(0.5);
}

// Hydraulic passes (first variables calls with SOLTYP "FLUID") since the
// last reset.
std::int64_t g_hydraulic_passes = 0;
void count_hydraulic_passes() {
  tna::ModelBlocks b;
  b.V10001 = [] {
    if (tna::text_trimmed(tna::gcc_getsoltyp().view()) == "FLUID") ++g_hydraulic_passes;
  };
  tna::register_model_blocks(b);
}

// FLTNTS over `steps` steps of 5 s with the passes run to RELXMA (NLOOPH
// 200); the pressures and flows go on from where the last run left them.
void run_grid_steps(std::int32_t steps) {
  using namespace tna;
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) gar_fluidnodetemps(k) = 20.0;
  GLOI.NLOOPH = 200;
  GLOI.NLOOPT = 0;
  GLOR.TIMEO = 0.0;
  GLOR.TIMEND = 5.0 * steps;
  GLOR.OUTINT = GLOR.TIMEND;
  FLTNTS();
}

// The fluid nodes' state and the links' flows, kept to start runs from.
struct GridState {
  std::vector<double> pressures, temperatures, enthalpies, qualities, flows;
  void keep() {
    using namespace tna;
    pressures.assign(gar_fluidnodepressures.begin(), gar_fluidnodepressures.end());
    temperatures.assign(gar_fluidnodetemps.begin(), gar_fluidnodetemps.end());
    enthalpies.assign(gar_fluidnodespecenthalpies.begin(), gar_fluidnodespecenthalpies.end());
    qualities.assign(gar_fluidnodevapourqualities.begin(), gar_fluidnodevapourqualities.end());
    flows.assign(gar_massflowlinkflowrates.begin(), gar_massflowlinkflowrates.end());
  }
  void restore() const {
    using namespace tna;
    std::copy(pressures.begin(), pressures.end(), gar_fluidnodepressures.begin());
    std::copy(temperatures.begin(), temperatures.end(), gar_fluidnodetemps.begin());
    std::copy(enthalpies.begin(), enthalpies.end(), gar_fluidnodespecenthalpies.begin());
    std::copy(qualities.begin(), qualities.end(), gar_fluidnodevapourqualities.begin());
    std::copy(flows.begin(), flows.end(), gar_massflowlinkflowrates.begin());
  }
};

// The timed runs, each from the settled state; a function of its own, so
// that callgrind can count its instructions alone
// (--toggle-collect='*timed_grid_runs*', divided by the iterations).
[[gnu::noinline]] std::int64_t timed_grid_runs(benchmark::State& state, const GridState& settled, std::int32_t steps) {
  std::int64_t runs = 0;
  for (auto _ : state) {
    settled.restore();
    run_grid_steps(steps);
    ++runs;
    benchmark::DoNotOptimize(tna::gar_fluidnodetemps(1));
  }
  return runs;
}

// The grid is first run for one step untimed, and every timed run starts
// from the state it left: the passes from the built state are a start, not a
// step's cost, and every run does the same work (so that its instructions
// per run do not depend on how many runs the library makes). Counter
// `passes`: hydraulic passes per timed run.
void BM_BendGridSteps(benchmark::State& state) {
  const auto side = static_cast<std::int32_t>(state.range(0));
  const auto steps = static_cast<std::int32_t>(state.range(1));
  build_bend_grid(side);
  count_hydraulic_passes();
  run_grid_steps(1);
  GridState settled;
  settled.keep();
  g_hydraulic_passes = 0;
  const std::int64_t runs = timed_grid_runs(state, settled, steps);
  state.counters["passes"] = static_cast<double>(g_hydraulic_passes) / static_cast<double>(runs);
  if (const char* path = std::getenv("TNA_BENCH_DUMP")) {
    static std::set<std::string> dumped;
    if (dumped.insert(std::to_string(side) + " " + std::to_string(steps)).second) {
      build_bend_grid(side);
      run_grid_steps(steps);
      write_state(path, "BEND GRID", side * side, steps);
    }
  }
}
BENCHMARK(BM_BendGridSteps)->Args({11, 1})->Args({11, 11})->Unit(benchmark::kMillisecond);

// A chain J - F ... F - J of `pieces` pipe nodes of 6 mm bore, 0.5 m long,
// of 1 mm roughness, water at 20 degrees and 2 bar, each node on its own 20
// degree wall by 8 W/K (so that the water stays where it started), the links
// starting at 0.01 kg/s. The drop across it is set at the middle of the band
// of drops about the flow at which the turbulent fit's constant steps (its
// roughness term B passes 40 near Re 4,100, 0.02 kg/s): the drops the
// chain's law asks just below and just above that flow, written out in
// tests/fluid/friction_law.hpp from the law's definition. No flow meets the
// law there. FLTNTS, steps of 1 s, DAMPM 1, RELXMA 1E-9, NLOOPH 200.
void build_fit_step_chain(std::int32_t pieces) {
  const std::int32_t n = pieces + 2;
  TestModel model;
  tna::testing::TestSubmodel s;
  s.name = "CHAIN";
  for (std::int32_t k = 1; k <= n; ++k) s.nodes.push_back(tna::testing::test_node(k, 'B'));
  for (std::int32_t k = 1; k <= n; ++k) s.fluid_nodes.push_back(n + k);
  for (std::int32_t k = 1; k <= n; ++k) s.linear.push_back(tna::testing::test_conductor(k, n + k, 8.0));
  for (std::int32_t k = 1; k < n; ++k) s.mass_flow_links.push_back({n + k, n + k + 1, 0.01, 'A'});
  model.submodels.push_back(s);
  model.dynamic_core = 40 * n + 1000;
  (void)tna::testing::build_test_model(model);
  tna::reset_model_blocks();
  using namespace tna;
  constexpr double kPi = 3.1415926535897931, kBore = 6.0e-3, kLength = 0.5, kRoughness = 1.0e-3;
  constexpr double kArea = kPi * kBore * kBore / 4.0;
  for (std::int32_t k = 1; k <= n; ++k) {
    gar_thermalnodetemps(k) = 20.0;
    text_assign(gar_fluidnodefluidtypes(k), "WATER");
    gar_fluidnodestatuses(k)[0] = k == 1 || k == n ? 'J' : 'F';
    gar_fluidnodetemps(k) = 20.0;
    gar_fluidnodepressures(k) = 2.0e5;
    gar_fluidnodehydraulicdiameters(k) = kBore;
    gar_fluidnodelengths(k) = kLength;
    gar_fluidnodeflowareas(k) = kArea;
    gar_fluidnodevolumes(k) = kArea * kLength;
    gar_fluidnodewallroughnesses(k) = kRoughness;
  }
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) gar_massflowlinkfittinglosses(l) = 1.0e12;
  set_fluid_controls(1.0);
  GLOR.RELXMA = 1.0e-9;
  // The band: every node alike at 20 degrees and 2 bar, so that one flow
  // steps every link's law; the chain asks n - 1 links' drops.
  const std::int32_t water = FTYPEI("WATER");
  const double rho = XRHO(2.0e5, 20.0, 0.0, water, FLAGS.NumThermalNodes + 1);
  const double mu = XVISC(2.0e5, 20.0, 0.0, water, FLAGS.NumThermalNodes + 1);
  const tna::testing::PipeEnd end{kArea, kBore, kLength, kRoughness, rho, mu};
  const double step = tna::testing::fit_step_reynolds(4000.0, 1.0e6, kRoughness, kBore).front() * kArea * mu / kBore;
  const double below = (n - 1) * tna::testing::link_drop(step * (1.0 - 1.0e-9), end, end, 1.0e12);
  const double above = (n - 1) * tna::testing::link_drop(step * (1.0 + 1.0e-9), end, end, 1.0e12);
  const double drop = 0.5 * (below + above);
  gar_fluidnodepressures(1) = 2.0e5 + drop / 2.0;
  gar_fluidnodepressures(n) = 2.0e5 - drop / 2.0;
}

// FLTNTS over `steps` steps of 1 s with the passes run to RELXMA (NLOOPH
// 200); the pressures and flows go on from where the last run left them.
void run_chain_steps(std::int32_t steps) {
  using namespace tna;
  GLOI.NLOOPH = 200;
  GLOI.NLOOPT = 0;
  GLOR.TIMEO = 0.0;
  GLOR.DTIMEI = 1.0;
  GLOR.TIMEND = 1.0 * steps;
  GLOR.OUTINT = GLOR.TIMEND;
  FLTNTS();
}

// The timed runs, each from the chain as built (flows at 0.01 kg/s); a
// function of its own for callgrind (--toggle-collect='*timed_chain_runs*').
[[gnu::noinline]] std::int64_t timed_chain_runs(benchmark::State& state, const GridState& built, std::int32_t steps) {
  std::int64_t runs = 0;
  for (auto _ : state) {
    built.restore();
    run_chain_steps(steps);
    ++runs;
    benchmark::DoNotOptimize(tna::gar_massflowlinkflowrates(1));
  }
  return runs;
}

// Every timed run starts from the chain as built: a run of one step is the
// first step's work (the passes from the start), a run of eleven less a run
// of one is ten steps that start on the step's flow. Counter `passes`:
// hydraulic passes per timed run.
void BM_FitStepChainSteps(benchmark::State& state) {
  const auto pieces = static_cast<std::int32_t>(state.range(0));
  const auto steps = static_cast<std::int32_t>(state.range(1));
  build_fit_step_chain(pieces);
  count_hydraulic_passes();
  GridState built;
  built.keep();
  g_hydraulic_passes = 0;
  const std::int64_t runs = timed_chain_runs(state, built, steps);
  state.counters["passes"] = static_cast<double>(g_hydraulic_passes) / static_cast<double>(runs);
  if (const char* path = std::getenv("TNA_BENCH_DUMP")) {
    static std::set<std::string> dumped;
    if (dumped.insert(std::to_string(pieces) + " " + std::to_string(steps)).second) {
      build_fit_step_chain(pieces);
      run_chain_steps(steps);
      write_state(path, "FIT STEP CHAIN", pieces, steps);
    }
  }
}
BENCHMARK(BM_FitStepChainSteps)->Args({1, 1})->Args({1, 11})->Args({9, 1})->Args({9, 11})->Unit(benchmark::kMillisecond);

void BM_FltntsSteps(benchmark::State& state) { run_benchmark(state, "FLTNTS", tna::FLTNTS); }
BENCHMARK(BM_FltntsSteps)
    ->Args({100, 1})
    ->Args({100, 11})
    ->Args({1000, 1})
    ->Args({1000, 11})
    ->Args({10000, 1})
    ->Args({10000, 11})
    ->Unit(benchmark::kMillisecond);

void BM_FltmtsSteps(benchmark::State& state) { run_benchmark(state, "FLTMTS", tna::FLTMTS); }
BENCHMARK(BM_FltmtsSteps)
    ->Args({1000, 1})
    ->Args({1000, 11})
    ->Args({10000, 1})
    ->Args({10000, 11})
    ->Unit(benchmark::kMillisecond);

void BM_FltntfSteps(benchmark::State& state) { run_benchmark(state, "FLTNTF", tna::FLTNTF); }
BENCHMARK(BM_FltntfSteps)
    ->Args({1000, 1})
    ->Args({1000, 11})
    ->Args({10000, 1})
    ->Args({10000, 11})
    ->Unit(benchmark::kMillisecond);

void BM_SkylineFactorisation(benchmark::State& state) {
  using namespace tna;
  const auto n = static_cast<std::int32_t>(state.range(0));
  build_pumped_ring(n);
  std::vector<std::int32_t> table(static_cast<std::size_t>(n) * kProfileTableColumns);
  const Mat<std::int32_t> t(table.data(), n, kProfileTableColumns);
  std::int32_t length = 0;
  FPNTRS(n, t.column(kDiagonal), t.column(kNodeToRow), t.column(kRowToNode), t.column(kFirstColumn),
         t.column(kLastColumn), length, gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), gar_thermalnodestatuses.vec());
  std::vector<double> filled(static_cast<std::size_t>(length), 0.0), m(filled.size());
  for (std::int32_t r = 1; r <= n; ++r) filled[static_cast<std::size_t>(t(r, kDiagonal) - 1)] = 3.0;
  for (std::int32_t l = 1; l <= n; ++l) {
    const std::int32_t a = t(gar_massflowlinkcondnodepairs(2 * l - 1), kNodeToRow);
    const std::int32_t b = t(gar_massflowlinkcondnodepairs(2 * l), kNodeToRow);
    filled[static_cast<std::size_t>(t(a, kDiagonal) + (b - a) - 1)] = -1.0;
    filled[static_cast<std::size_t>(t(b, kDiagonal) + (a - b) - 1)] = -1.0;
  }
  const Vec<double> mv(m.data(), length);
  for (auto _ : state) {
    std::memcpy(m.data(), filled.data(), sizeof(double) * filled.size());
    std::int32_t fail = 0;
    FHSFCT(t.column(kDiagonal), t.column(kFirstColumn), n, t.column(kFirstColumn), mv, fail);
    benchmark::DoNotOptimize(fail);
    benchmark::DoNotOptimize(m.data());
  }
  state.counters["profile"] = length;
}
BENCHMARK(BM_SkylineFactorisation)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
