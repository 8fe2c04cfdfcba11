// Scaling driver: the thermal transient methods on generated models of 1,000
// to 200,000 nodes and up to 10 million compact-store entries, against the
// bandwidth floor of a plain sweep over the same store.
//
// Columns: model_MB heap the built model holds; floor_ms and pass_ms time per
// floor sweep and per method pass; ratio pass over floor (same entries);
// csr_ms and /csr the same sweep over a compressed-row copy with the values
// beside the neighbours, and the pass over it; start_ms and its /pass the
// start of a later call on the same model (a call that takes one step, minus
// that step), cold_ms the same for the first call after the solutions let go
// of everything they keep between calls (a reset, after the methods before it
// ran), c_flt the page faults of that whole call, fresh_ms and f_flt the same
// for the first call of the method in a process of its own (the driver runs
// itself again for it, with the model built and nothing else done), f_MB the
// resident memory that call added; allin/csr a whole call of 20 steps
// per pass it made, over the csr sweep; sol_MB extra heap at the solution's peak; steps, pass/st, step_ms accepted
// steps, passes and time per accepted step of the converging run; allocs heap
// allocations inside the converging run's steps; allocs* the same in the
// timed run, whose every step ends in the "NLOOP exceeded" message for the
// fixed-pass methods; c_alloc the allocations of a whole later call (one
// step); rss_MB the process's peak resident size so far.
//
// Per model (built in memory with the loader's store builders):
//  - floor: a plain Gauss-Seidel sweep that reads every entry of the compact
//    store once (section starts and counts from the store, conductor values
//    from the global arrays), best of three timings of several sweeps;
//  - per method, a timed run of steps of 1 s: the iterating methods with an
//    unreachable tolerance, NLOOP passes per step; the explicit one with
//    NLOOP 1, so that a step is one explicit pass (and one sweep of the
//    arithmetic nodes); the Gear methods, which end the run when NLOOP passes
//    do not converge, converging to RELXCA 1e-3. Time per pass from the steps
//    after the first, and its ratio to the floor per store entry; the heap
//    allocations made inside steps (between the ends of the first and the
//    last accepted step) and the extra heap the solution holds at its peak;
//  - per method, one-step calls of the timed kind: the first in a process of
//    its own (this program run again with --first-call NAME and one size; it
//    builds the model, makes that call and prints its start and page faults),
//    cold after a reset, then three warm (start_ms the median), and three warm
//    calls of 20 steps (allin/csr the best);
//  - per method, a converging run (RELXCA 1e-3): accepted steps, passes per
//    accepted step and time per accepted step.
// With --dense the methods with node-by-node matrices (SLGEAR, SLMODE) run
// too, on models of at most 3,000 nodes, whose work space then holds them.
// With --vary K every first-variables call of the timed runs (not the
// converging one) changes K radiative conductor values.
// With --dump FILE the time and the temperatures after every accepted step of
// every converging run are written (raw doubles), to check that two builds
// give bit-identical results.
// Before the table, the cost of first touching a page of fresh memory on this
// machine (a plain loop over a fresh anonymous mapping).
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/scaling/counting_allocator.hpp"
#include "bench/scaling/generated_test_model.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "store/pcs_view.hpp"
#include "store/store_reset.hpp"
#include "tests/support/test_model.hpp"
#include "thermal/slcrnc.hpp"
#include "thermal/slfrwd.hpp"
#include "thermal/slfwbk.hpp"
#include "thermal/slgear.hpp"
#include "thermal/slmode.hpp"
#include "thermal/solution_seams.hpp"
#include "tools/model_gen/model_gen.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Page faults of the process so far that needed no read from a file (first
// touches of fresh memory).
long minor_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// The process's resident memory in MiB (/proc/self/statm), 0 where unknown.
double resident_mb() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// How the timed run of a method is set up.
enum class Timing {
  kFixedPasses,  // unreachable tolerance: NLOOP passes per step
  kOnePass,      // NLOOP 1: a step is one explicit pass and one arithmetic sweep
  kConverging,   // RELXCA 1e-3 (the method ends the run when NLOOP passes do not converge)
};

struct Method {
  const char* name;
  void (*run)();
  Timing timing;
  std::int32_t max_nodes;  // larger models are skipped (dense matrices)
};

const std::vector<Method>& methods() {
  static const std::vector<Method> list = {
      {"SLCRNC", &tna::SLCRNC, Timing::kFixedPasses, 1000000}, {"SLFWBK", &tna::SLFWBK, Timing::kFixedPasses, 1000000},
      {"SLFRWD", &tna::SLFRWD, Timing::kOnePass, 1000000},     {"SLGRDJ", &tna::SLGRDJ, Timing::kConverging, 1000000},
      {"SLGEAR", &tna::SLGEAR, Timing::kConverging, 3000},   // with --dense
      {"SLMODE", &tna::SLMODE, Timing::kFixedPasses, 3000},  // with --dense
  };
  return list;
}

struct Size {
  std::int32_t nodes;
  std::int64_t entries;
};

tna::testing::TestModel to_test_model(const tna::gen::Model& g, bool dense) {
  return tna::bench::generated_test_model(g, dense, 12);
}

std::int64_t store_entries() {
  std::int64_t entries = 0;
  for (std::int64_t i = 1; i <= tna::FLAGS.NumThermalNodes; ++i)
    for (int s = 1; s <= 3; ++s) entries += tna::gar_pcsptrsthermal(2 * s, i);
  return entries;
}

// One plain sweep: every store entry read once, absolute-temperature sums and
// a damped update, fourth powers kept per node.
void floor_sweep(const tna::CompactStoreView& store, double* t, std::vector<double>& fourth, const double* cap) {
  const std::int32_t nt = tna::FLAGS.NumThermalNodes;
  const double tabs = 273.15, sigma = 5.6704e-8;
  const double* gl = tna::gar_linearconds.data();
  const double* gr = tna::gar_radiativeconds.data();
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
    const double ti = t[i - 1] + tabs;
    const double sq = ti * ti;
    const double c =
        (b + sigma * r4 - ti * (a + sigma * r * sq * ti)) / (cap[i - 1] + 1.0 + a + 4.0 * sigma * r * sq * ti);
    t[i - 1] += 0.5 * c;
    const double tn = t[i - 1] + tabs;
    fourth[static_cast<std::size_t>(i - 1)] = tn * tn * tn * tn;
  }
}

// Best of three timings of ten sweeps from the start temperatures.
template <class Sweep>
double best_seconds_per_sweep(const std::vector<double>& start, Sweep sweep) {
  const std::int32_t nt = tna::FLAGS.NumThermalNodes;
  std::vector<double> t(start), fourth(static_cast<std::size_t>(nt));
  const double* cap = tna::gar_thermalnodecapacitances.data();
  const int sweeps = 10;
  double best = 1e300;
  for (int round = 0; round < 3; ++round) {
    t = start;
    for (std::int32_t i = 0; i < nt; ++i)
      fourth[static_cast<std::size_t>(i)] = std::pow(t[static_cast<std::size_t>(i)] + 273.15, 4);
    const auto t0 = Clock::now();
    for (int k = 0; k < sweeps; ++k) sweep(t.data(), fourth, cap);
    best = std::min(best, seconds_since(t0) / sweeps);
    volatile double sink = t[static_cast<std::size_t>(nt - 1)];
    (void)sink;
  }
  return best;
}

double floor_seconds_per_sweep(const std::vector<double>& start) {
  const tna::CompactStoreView store;
  return best_seconds_per_sweep(
      start, [&](double* t, std::vector<double>& fourth, const double* cap) { floor_sweep(store, t, fourth, cap); });
}

// The same sweep over a compressed-row copy of the store that carries each
// entry's value beside its neighbour (the layout the solutions copy the store
// into): the streaming floor with no gathers of conductor values.
struct InlineRows {
  std::vector<std::int64_t> lin_start, rad_start;
  std::vector<std::int32_t> lin_neighbour, rad_neighbour;
  std::vector<double> lin_value, rad_value;
};

InlineRows inline_rows() {
  const tna::CompactStoreView store;
  const std::int32_t nt = tna::FLAGS.NumThermalNodes;
  InlineRows rows;
  rows.lin_start.assign(static_cast<std::size_t>(nt) + 1, 0);
  rows.rad_start.assign(static_cast<std::size_t>(nt) + 1, 0);
  for (std::int32_t i = 1; i <= nt; ++i) {
    for (const tna::PcsEntry e : store.section(i, tna::kSectionLinear)) {
      rows.lin_neighbour.push_back(e.neighbour - 1);
      rows.lin_value.push_back(tna::gar_linearconds(e.conductor));
    }
    for (const tna::PcsEntry e : store.section(i, tna::kSectionRadiative)) {
      rows.rad_neighbour.push_back(e.neighbour - 1);
      rows.rad_value.push_back(tna::gar_radiativeconds(e.conductor));
    }
    rows.lin_start[static_cast<std::size_t>(i)] = static_cast<std::int64_t>(rows.lin_neighbour.size());
    rows.rad_start[static_cast<std::size_t>(i)] = static_cast<std::int64_t>(rows.rad_neighbour.size());
  }
  return rows;
}

void inline_sweep(const InlineRows& rows, double* t, std::vector<double>& fourth, const double* cap) {
  const std::int32_t nt = tna::FLAGS.NumThermalNodes;
  const double tabs = 273.15, sigma = 5.6704e-8;
  for (std::int32_t i = 0; i < nt; ++i) {
    const auto k = static_cast<std::size_t>(i);
    double a = 0.0, b = 0.0, r = 0.0, r4 = 0.0;
    for (std::int64_t e = rows.lin_start[k]; e < rows.lin_start[k + 1]; ++e) {
      const auto u = static_cast<std::size_t>(e);
      a += rows.lin_value[u];
      b += rows.lin_value[u] * (t[rows.lin_neighbour[u]] + tabs);
    }
    for (std::int64_t e = rows.rad_start[k]; e < rows.rad_start[k + 1]; ++e) {
      const auto u = static_cast<std::size_t>(e);
      r += rows.rad_value[u];
      r4 += rows.rad_value[u] * fourth[static_cast<std::size_t>(rows.rad_neighbour[u])];
    }
    const double ti = t[i] + tabs;
    const double sq = ti * ti;
    const double c = (b + sigma * r4 - ti * (a + sigma * r * sq * ti)) / (cap[i] + 1.0 + a + 4.0 * sigma * r * sq * ti);
    t[i] += 0.5 * c;
    const double tn = t[i] + tabs;
    fourth[k] = tn * tn * tn * tn;
  }
}

double inline_seconds_per_sweep(const std::vector<double>& start) {
  const InlineRows rows = inline_rows();
  return best_seconds_per_sweep(
      start, [&](double* t, std::vector<double>& fourth, const double* cap) { inline_sweep(rows, t, fourth, cap); });
}

void set_constants(double dt, std::int32_t steps, std::int32_t nloop, double relxca) {
  using tna::GLOI;
  using tna::GLOR;
  GLOR.TIMEO = 0.0;
  GLOR.TIMEND = dt * steps;
  GLOR.OUTINT = GLOR.TIMEND;
  GLOR.DTIMEI = GLOR.DTMIN = GLOR.DTMAX = dt;
  GLOR.DTPMAX = GLOR.DTROCA = 1.0e10;
  GLOR.RELXCA = relxca;
  GLOR.DAMPT = 1.0;
  GLOR.ARITH = 0.0;
  GLOR.STEFAN = 5.6704e-8;
  GLOR.TABS = 273.15;
  GLOI.NLOOP = nloop;
  GLOI.METHOD = 0;
  GLOI.MLEVEL = 3;  // only failures are printed
}

// The explicit method takes 0.95 of the smallest time constant, at most
// DTMAX: a DTMIN at the step asked for would force it past its stability
// limit.
void explicit_steps() { tna::GLOR.DTMIN = 1.0e-9; }

// The start temperatures and the constants of the timed runs of a method.
void timed_constants(const Method& m, const std::vector<double>& start, std::int32_t step_count, std::int32_t passes) {
  std::copy(start.begin(), start.end(), tna::gar_thermalnodetemps.begin());
  switch (m.timing) {
    case Timing::kFixedPasses: set_constants(1.0, step_count, passes, 0.0); break;
    case Timing::kOnePass:
      set_constants(1.0, step_count, 1, 1.0e10);
      explicit_steps();
      break;
    case Timing::kConverging: set_constants(1.0, step_count, 500, 1.0e-3); break;
  }
}

// What the second variables block sees after every accepted step, and when
// the first variables block is called for the second time (the first step's
// call in every method: the first is the solution's start-time call).
struct StepLog {
  std::vector<double> at;                  // seconds since the solution started
  std::vector<std::uint64_t> allocations;  // allocations so far
  std::vector<std::int32_t> passes;        // LOOPCT of the accepted attempt
  Clock::time_point t0;
  std::int64_t v1_calls = 0;
  double second_v1 = 0.0;  // seconds since the solution started
  double total = 0.0;      // seconds the solution call took
  std::uint64_t call_allocations = 0;
  long faults = 0;  // minor page faults of the whole call

  // Everything of a one-step call but its step: from the call to the step's
  // first V10001 and from its V20001 to the return.
  double start_seconds() const { return at.empty() ? total : total - (at.front() - second_v1); }
  // Passes of the accepted steps (LOOPCT, at least 1 each).
  double pass_count() const {
    double n = 0.0;
    for (const std::int32_t p : passes) n += std::max(1, p);
    return n;
  }
};

// With `dump` the time and the temperatures of every accepted step are
// written to it as well.
// With `vary` above 0 every first-variables call changes that many radiative
// conductor values, spread over the array (as time-dependent analysis-case
// conductors do), up and down by turns.
StepLog run_logged(const Method& m, std::int64_t& peak_extra, std::ofstream* dump = nullptr, std::int32_t vary = 0) {
  StepLog log;
  tna::ModelBlocks blocks;
  blocks.V10001 = [&log, vary] {
    if (++log.v1_calls == 2) log.second_v1 = seconds_since(log.t0);
    const std::int64_t nr = tna::FLAGS.NumRadiativeConds;
    if (vary <= 0 || nr <= 0) return;
    const double factor = log.v1_calls % 2 == 0 ? 1.001 : 1.0 / 1.001;
    for (std::int64_t j = 0; j < vary; ++j) tna::gar_radiativeconds(1 + j * nr / vary % nr) *= factor;
  };
  blocks.V20001 = [&log, dump] {
    log.at.push_back(seconds_since(log.t0));
    log.allocations.push_back(tna::bench::heap_counters().allocations);
    log.passes.push_back(tna::GLOI.LOOPCT);
    if (dump != nullptr) {
      dump->write(reinterpret_cast<const char*>(&tna::GLOR.TIMEN), sizeof(double));
      dump->write(reinterpret_cast<const char*>(tna::gar_thermalnodetemps.data()),
                  static_cast<std::streamsize>(sizeof(double) * static_cast<std::size_t>(tna::FLAGS.NumThermalNodes)));
    }
  };
  log.at.reserve(10000);
  log.allocations.reserve(10000);
  log.passes.reserve(10000);
  tna::register_model_blocks(blocks);
  tna::FLAGS.NextFreeIntCore = 1;
  tna::FLAGS.NextFreeRealCore = 1;
  const std::int64_t before = tna::bench::heap_counters().bytes;
  const std::uint64_t allocations_before = tna::bench::heap_counters().allocations;
  tna::bench::reset_peak();
  const long faults_before = minor_faults();
  log.t0 = Clock::now();
  m.run();
  log.total = seconds_since(log.t0);
  log.faults = minor_faults() - faults_before;
  log.call_allocations = tna::bench::heap_counters().allocations - allocations_before;
  peak_extra = tna::bench::heap_counters().peak - before;
  tna::reset_model_blocks();
  return log;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double max_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Microseconds per 4 KiB page to first touch fresh anonymous memory (the
// kernel's fault, the page's clearing), over 32 MiB; the faults counted.
double first_touch_us_per_page(long& faults) {
  const std::size_t bytes = std::size_t{32} << 20, page = 4096;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return 0.0;
  auto* c = static_cast<volatile char*>(p);
  const long before = minor_faults();
  const auto t0 = Clock::now();
  for (std::size_t at = 0; at < bytes; at += page) c[at] = 1;
  const double s = seconds_since(t0);
  faults = minor_faults() - before;
  munmap(p, bytes);
  return s * 1e6 / static_cast<double>(bytes / page);
}

// The first call of a method in a process of its own: this program run again
// with --first-call, its report read from a pipe. False when that failed.
bool fresh_first_call(const char* self, const std::vector<std::string>& args, double& start_ms, long& faults,
                      double& grown_mb) {
  int fd[2];
  if (pipe(fd) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fd[0]);
    close(fd[1]);
    return false;
  }
  if (pid == 0) {
    dup2(fd[1], STDOUT_FILENO);
    close(fd[0]);
    close(fd[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(self));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  close(fd[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  return std::sscanf(out.c_str(), "first-call %lf %ld %lf", &start_ms, &faults, &grown_mb) == 3;
}

[[noreturn]] void usage(const char* msg) {
  std::fprintf(stderr,
               "tna_scaling: %s\n"
               "usage: tna_scaling [--sizes N:E,N:E,...] [--seed S] [--passes P] [--steps K] [--method NAME]\n"
               "                   [--dump FILE] [--dense] [--vary K] [--first-call NAME]\n",
               msg);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Size> sizes = {{1000, 10000},    {1000, 50000},     {10000, 100000},   {10000, 1000000},
                             {50000, 2500000}, {100000, 5000000}, {200000, 10000000}};
  std::uint64_t seed = 1;
  std::int32_t passes = 10, steps = 6, vary = 0;
  std::string only, dump, first_call;
  bool dense = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dense") {
      dense = true;
      continue;
    }
    if (i + 1 >= argc) usage(("missing value after " + a).c_str());
    const std::string v = argv[++i];
    try {
      if (a == "--sizes") {
        sizes.clear();
        std::size_t at = 0;
        while (at < v.size()) {
          const std::size_t comma = std::min(v.find(',', at), v.size());
          const std::string item = v.substr(at, comma - at);
          const std::size_t colon = item.find(':');
          if (colon == std::string::npos) usage("a size is NODES:ENTRIES");
          sizes.push_back(
              {static_cast<std::int32_t>(std::stol(item.substr(0, colon))), std::stoll(item.substr(colon + 1))});
          at = comma + 1;
        }
      } else if (a == "--seed") {
        seed = std::stoull(v);
      } else if (a == "--passes") {
        passes = static_cast<std::int32_t>(std::clamp(std::stol(v), 1L, 1000L));
      } else if (a == "--steps") {
        steps = static_cast<std::int32_t>(std::clamp(std::stol(v), 3L, 1000L));
      } else if (a == "--method") {
        only = v;
      } else if (a == "--vary") {
        vary = static_cast<std::int32_t>(std::clamp(std::stol(v), 0L, 1000000L));
      } else if (a == "--dump") {
        dump = v;
      } else if (a == "--first-call") {
        first_call = v;
      } else {
        usage(("unknown option " + a).c_str());
      }
    } catch (const std::logic_error&) {
      usage(("bad value for " + a).c_str());
    }
  }
  if (!first_call.empty() && sizes.size() != 1) usage("--first-call takes one size");
  std::ofstream dump_out;
  if (!dump.empty()) {
    dump_out.open(dump, std::ios::binary | std::ios::trunc);
    if (!dump_out) usage("cannot write the dump file");
  }

  if (first_call.empty()) {
    long faults = 0;
    const double us = first_touch_us_per_page(faults);
    std::printf("# first touch of fresh memory: %.2f us per 4 KiB page (%ld faults for 8192 pages)\n", us, faults);
  }
  const char* self = argc > 0 ? argv[0] : "tna_scaling";
  if (first_call.empty())
    std::printf(
        "%-8s %7s %9s %9s %8s %9s %9s %6s %8s %6s %9s %7s %8s %8s %7s %8s %8s %7s %6s %8s %7s %7s %7s %7s %8s %7s %7s "
        "%8s\n",
        "method", "nodes", "entries", "model_MB", "floor_ms", "pass_ms", "ns/entry", "ratio", "csr_ms", "/csr",
        "start_ms", "/pass", "cold_ms", "/pass", "c_flt", "fresh_ms", "/pass", "f_flt", "f_MB", "allin/csr", "sol_MB",
        "steps", "pass/st", "step_ms", "allocs", "allocs*", "c_alloc", "rss_MB");
  for (const Size& size : sizes) {
    tna::gen::Options opt;
    opt.seed = seed;
    opt.nodes = size.nodes;
    opt.entries = size.entries;
    // The previous model's arrays are released first, so that the heap taken
    // by the build is this model's alone.
    tna::store_reset_for_tests();
    const auto heap0 = tna::bench::heap_counters().bytes;
    std::vector<double> start;
    {
      const tna::testing::TestModel model = to_test_model(tna::gen::generate(opt), dense);
      const tna::testing::BuildResult built = tna::testing::build_test_model(model);
      if (!built.ok()) {
        std::fprintf(stderr, "tna_scaling: the store of %d nodes could not be built\n", size.nodes);
        return 1;
      }
    }
    const double model_mb = static_cast<double>(tna::bench::heap_counters().bytes - heap0) / 1048576.0;
    start.assign(tna::gar_thermalnodetemps.begin(), tna::gar_thermalnodetemps.end());
    if (!first_call.empty()) {
      // The first call of one method in this process, on the model just built.
      for (const Method& m : methods()) {
        if (first_call != m.name) continue;
        timed_constants(m, start, 1, passes);
        std::int64_t unused = 0;
        const double resident_before = resident_mb();
        const StepLog one = run_logged(m, unused);
        std::printf("first-call %.6f %ld %.3f\n", one.start_seconds() * 1e3, one.faults,
                    resident_mb() - resident_before);
        return 0;
      }
      usage(("unknown method " + first_call).c_str());
    }
    const std::int64_t entries = store_entries();
    const double floor = floor_seconds_per_sweep(start);
    const double csr = inline_seconds_per_sweep(start);
    for (const Method& m : methods()) {
      if (!only.empty() && only != m.name) continue;
      if (tna::FLAGS.NumThermalNodes > m.max_nodes || (m.max_nodes < 1000000 && !dense)) continue;
      auto timed_constants = [&](std::int32_t step_count) { ::timed_constants(m, start, step_count, passes); };
      std::int64_t peak_extra = 0, unused = 0;
      // The first call of the method in a process of its own: what a user's
      // first call costs.
      std::vector<std::string> child = {"--sizes",      std::to_string(size.nodes) + ":" + std::to_string(size.entries),
                                        "--seed",       std::to_string(seed),
                                        "--passes",     std::to_string(passes),
                                        "--first-call", m.name};
      if (dense) child.emplace_back("--dense");
      double fresh = -1.0, fresh_mb = -1.0;
      long fresh_faults = -1;
      if (!fresh_first_call(self, child, fresh, fresh_faults, fresh_mb)) fresh = -1.0, fresh_faults = -1;
      // The first call of the method after everything a solution keeps was
      // let go: a cold start.
      tna::thermal_reset_for_tests();
      timed_constants(1);
      const StepLog cold_call = run_logged(m, unused);
      const double cold = cold_call.start_seconds();
      // Fixed passes per step: time per pass and allocations inside steps.
      timed_constants(steps);
      const StepLog fixed = run_logged(m, peak_extra, nullptr, vary);
      std::vector<double> per_pass;
      for (std::size_t k = 1; k < fixed.at.size(); ++k)
        per_pass.push_back((fixed.at[k] - fixed.at[k - 1]) / std::max(1, fixed.passes[k]));
      const double pass = median(per_pass);
      const std::uint64_t in_steps =
          fixed.allocations.size() >= 2 ? fixed.allocations.back() - fixed.allocations.front() : 0;
      // Later calls on the same model (as the cycles of SOLCYC make them):
      // the start of a one-step call, and the allocations of the whole call.
      std::vector<double> warm_starts;
      std::uint64_t call_allocations = 0;
      for (int k = 0; k < 3; ++k) {
        timed_constants(1);
        const StepLog one = run_logged(m, unused, nullptr, vary);
        warm_starts.push_back(one.start_seconds());
        call_allocations = std::max(call_allocations, one.call_allocations);
      }
      const double start_s = median(warm_starts);
      // Everything a call costs per pass: 20 steps of the timed kind, the
      // whole call over its passes, best of three calls (as the floors).
      double allin = 0.0;
      for (int k = 0; k < 3; ++k) {
        timed_constants(20);
        const StepLog all = run_logged(m, unused, nullptr, vary);
        const double call_per_pass = all.total / std::max(1.0, all.pass_count());
        allin = k == 0 ? call_per_pass : std::min(allin, call_per_pass);
      }
      // Converging run: passes and time per accepted step.
      std::copy(start.begin(), start.end(), tna::gar_thermalnodetemps.begin());
      set_constants(10.0, steps, 500, 1.0e-3);
      if (m.timing == Timing::kOnePass) explicit_steps();
      const StepLog conv = run_logged(m, unused, dump_out.is_open() ? &dump_out : nullptr);
      const std::uint64_t conv_in_steps =
          conv.allocations.size() >= 2 ? conv.allocations.back() - conv.allocations.front() : 0;
      std::vector<double> step_times;
      for (std::size_t k = 0; k < conv.at.size(); ++k)
        step_times.push_back(conv.at[k] - (k == 0 ? 0.0 : conv.at[k - 1]));
      std::printf(
          "%-8s %7d %9lld %9.1f %8.3f %9.3f %9.2f %6.2f %8.3f %6.2f %9.3f %7.2f %8.3f %8.2f %7ld %8.3f %8.2f %7ld "
          "%6.1f "
          "%8.2f %7.1f %7zu %7.1f %7.2f %8llu %7llu %7llu %8.0f\n",
          m.name, tna::FLAGS.NumThermalNodes, static_cast<long long>(entries), model_mb, floor * 1e3, pass * 1e3,
          pass * 1e9 / static_cast<double>(entries), pass / floor, csr * 1e3, pass / csr, start_s * 1e3, start_s / pass,
          cold * 1e3, cold / pass, cold_call.faults, fresh, fresh / 1e3 / pass, fresh_faults, fresh_mb, allin / csr,
          static_cast<double>(peak_extra) / 1048576.0, conv.at.size(),
          conv.at.empty() ? 0.0 : conv.pass_count() / static_cast<double>(conv.at.size()), median(step_times) * 1e3,
          static_cast<unsigned long long>(conv_in_steps), static_cast<unsigned long long>(in_steps),
          static_cast<unsigned long long>(call_allocations), max_rss_mb());
      std::fflush(stdout);
    }
  }
  return 0;
}
