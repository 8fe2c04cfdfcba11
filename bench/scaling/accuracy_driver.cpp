// Accuracy driver: what each thermal transient method costs to reach a given
// accuracy over an orbit on generated models, and what RELXCA, DTPMAX and
// ARITH cost or buy.
//
// Per model size (tools/model_gen, built in memory with the loader's store
// builders, as tna_scaling does):
//  - driving (--drive orbit, the default): every panel node absorbs FLUX x A
//    x max(0, sin(2 pi t / PERIOD + phase)), the phase going round the panels
//    (a spacecraft turning in the sun), in eclipse over the last 38 % of the
//    period with linear penumbrae of 30 s, set into the solar heat-source
//    array by the first variables block at TIMEM; the generated internal
//    sources stay. The start state is the generated temperatures run through
//    one period with SLFWBK at 2 s steps, so that every measured run starts
//    from a smooth, orbit-driven state rather than the generated scatter; the
//    measured runs then cover the next period (times 0 to PERIOD again, the
//    driving being periodic);
//  - or (--drive warmup) the generated internal sources only, every node of
//    status "D" starting at 20 degrees;
//  - reference: SLCRNC at a small fixed step with RELXCA 1e-9; with --check
//    the same at twice that step, and SLGRDJ with RELXCA 1e-9, steps of at
//    most 1 s and the loads taken at TIMEN, and the largest differences of
//    both from the reference are printed;
//  - every configuration of the ladder below: the temperatures of every node
//    of status "D" at every output time (every OUTINT, through the output
//    block), err_max the largest absolute difference from the reference over
//    nodes and times; cpu_s the process CPU time of the call; steps the
//    accepted steps; passes the passes of the accepted steps (LOOPCT).
//
// Every method is called once for one output interval before the
// measurements, so that no measured call pays a first call's start. A run
// that ends with a fatal message (a setting that diverges) is reported as
// such and the next one follows.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/scaling/generated_test_model.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "store/store_reset.hpp"
#include "tests/support/run_end_guard.hpp"
#include "tests/support/test_model.hpp"
#include "thermal/slcrnc.hpp"
#include "thermal/slfrwd.hpp"
#include "thermal/slfwbk.hpp"
#include "thermal/slgear.hpp"
#include "thermal/slmode.hpp"
#include "thermal/solution_seams.hpp"
#include "tools/model_gen/model_gen.hpp"

namespace {

constexpr double kNoLimit = 1.0e10;

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Method {
  const char* name;
  void (*run)();
};

const Method kSlcrnc{"SLCRNC", &tna::SLCRNC};
const Method kSlfwbk{"SLFWBK", &tna::SLFWBK};
const Method kSlfrwd{"SLFRWD", &tna::SLFRWD};
const Method kSlgrdj{"SLGRDJ", &tna::SLGRDJ};
const Method kSlgear{"SLGEAR", &tna::SLGEAR};
const Method kSlmode{"SLMODE", &tna::SLMODE};

// One run's settings. dt: DTIMEI; dtmin and dtmax 0 take dt (a fixed step).
struct Config {
  const Method* method;
  const char* study;  // which table the run belongs to
  double dt = 10.0;
  double relxca = 1.0e-3;
  double dtpmax = kNoLimit;
  double arith = 0.0;
  double dtmin = 0.0;
  double dtmax = 0.0;
  std::int32_t nloop = 500;
};

// The ladder of every size. The Gear methods and the explicit methods choose
// their own steps (dt is their first step or unused).
std::vector<Config> ladder(bool dense) {
  std::vector<Config> list;
  for (const double dt : {60.0, 30.0, 20.0, 15.0, 10.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0})
    list.push_back({&kSlcrnc, "step", dt, 1.0e-3});
  for (const double dt : {10.0, 4.0})
    for (const double relxca : {1.0e-1, 1.0e-2, 1.0e-4}) list.push_back({&kSlcrnc, "relxca", dt, relxca});
  for (const double dt : {60.0, 30.0, 10.0})
    for (const double arith : {0.1, 0.3, 1.0}) list.push_back({&kSlcrnc, "arith", dt, 1.0e-3, kNoLimit, arith});
  for (const double dtpmax : {3.0, 1.0, 0.3, 0.1, 0.03})
    list.push_back({&kSlcrnc, "dtpmax", 60.0, 1.0e-3, dtpmax, 0.0, 0.01, 60.0});
  for (const double dt : {10.0, 5.0, 2.0}) list.push_back({&kSlfwbk, "step", dt, 1.0e-3});
  for (const double dtpmax : {0.3, 0.1}) list.push_back({&kSlfwbk, "dtpmax", 60.0, 1.0e-3, dtpmax, 0.0, 0.01, 60.0});
  // The explicit method's own step (0.95 of the smallest time constant), and
  // at most 1 s.
  list.push_back({&kSlfrwd, "own", 1.0, 1.0e-3, kNoLimit, 0.0, 1.0e-9, 60.0});
  list.push_back({&kSlfrwd, "own", 1.0, 1.0e-3, kNoLimit, 0.0, 1.0e-9, 1.0});
  for (const double relxca : {1.0e-3, 1.0e-4, 1.0e-5, 1.0e-6})
    list.push_back({&kSlgrdj, "relxca", 1.0, relxca, kNoLimit, 0.0, 1.0e-6, 600.0, 1000});
  for (const double relxca : {1.0e-3, 1.0e-4, 1.0e-5})
    for (const double dtmax : {30.0, 10.0, 3.0, 1.0})
      list.push_back({&kSlgrdj, "dtmax", 1.0, relxca, kNoLimit, 0.0, 1.0e-6, dtmax, 1000});
  if (dense) {
    // A whole factorisation per pass: one setting each.
    list.push_back({&kSlgear, "relxca", 1.0, 1.0e-4, kNoLimit, 0.0, 1.0e-6, 600.0, 1000});
    list.push_back({&kSlgear, "dtmax", 1.0, 1.0e-3, kNoLimit, 0.0, 1.0e-6, 10.0, 1000});
    list.push_back({&kSlmode, "own", 1.0, 1.0e-3, kNoLimit, 0.0, 1.0e-9, 60.0});
  }
  return list;
}

struct Drive {
  double period = 5400.0;
  double flux = 100.0;          // W/m2 on a panel face at its peak
  double eclipse_start = 0.62;  // fraction of the period
  double penumbra = 30.0;       // s, the ramp into and out of the eclipse
  bool at_timen = false;        // evaluate the driving at TIMEN (a diagnostic)
  // The sunlit fraction of the flux at time t: 1 in the sun, 0 in the
  // eclipse, linear through the penumbrae.
  double sunlit(double t) const {
    const double u = std::fmod(t, period);
    const double in = eclipse_start * period;
    if (u <= in) return 1.0;
    if (u <= in + penumbra) return 1.0 - (u - in) / penumbra;
    if (u <= period - penumbra) return 0.0;
    return (u - (period - penumbra)) / penumbra;
  }
  std::vector<double> peak;   // per node (index from 0): FLUX x A, panel nodes only
  std::vector<double> phase;  // per node
};

tna::testing::TestModel to_test_model(const tna::gen::Model& g, bool dense) {
  return tna::bench::generated_test_model(g, dense, 13);
}

// The temperatures of the nodes of status "D" at every output time.
struct Samples {
  std::vector<double> times;
  std::vector<double> temps;  // times x solved nodes
};

struct RunResult {
  Samples samples;
  double cpu = 0.0;
  std::int64_t steps = 0;
  std::int64_t passes = 0;
  int status = -1;  // the exit status of a run that ended with a fatal message, else -1
};

void set_constants(const Config& c, double period, double outint) {
  using tna::GLOI;
  using tna::GLOR;
  GLOR.TIMEO = 0.0;
  GLOR.TIMEND = period;
  GLOR.OUTINT = outint;
  GLOR.DTIMEI = c.dt;
  GLOR.DTMIN = c.dtmin > 0.0 ? c.dtmin : c.dt;
  GLOR.DTMAX = c.dtmax > 0.0 ? c.dtmax : c.dt;
  GLOR.DTPMAX = c.dtpmax;
  GLOR.DTROCA = kNoLimit;
  GLOR.RELXCA = c.relxca;
  GLOR.DAMPT = 1.0;
  GLOR.ARITH = c.arith;
  GLOR.STEFAN = 5.6704e-8;
  GLOR.TABS = 273.15;
  GLOI.NLOOP = c.nloop;
  GLOI.METHOD = 0;
  GLOI.MLEVEL = 3;  // only failures are printed
}

RunResult run(const Config& c, const Drive& drive, const std::vector<double>& start,
              const std::vector<std::int32_t>& solved, double period, double outint) {
  RunResult r;
  std::copy(start.begin(), start.end(), tna::gar_thermalnodetemps.begin());
  set_constants(c, period, outint);
  tna::ModelBlocks blocks;
  blocks.V10001 = [&drive] {
    const double w = 2.0 * std::numbers::pi / drive.period;
    const double t = drive.at_timen ? tna::GLOR.TIMEN : tna::GLOR.TIMEM;
    const double sun = drive.sunlit(t);
    double* qs = tna::gar_thermalnodeheatsourcessolar.data();
    const auto n = static_cast<std::int64_t>(drive.peak.size());
    for (std::int64_t k = 0; k < n; ++k) {
      const auto u = static_cast<std::size_t>(k);
      qs[k] = drive.peak[u] > 0.0 ? sun * drive.peak[u] * std::max(0.0, std::sin(w * t + drive.phase[u])) : 0.0;
    }
  };
  blocks.V20001 = [&r] {
    ++r.steps;
    r.passes += std::max(1, tna::GLOI.LOOPCT);
  };
  blocks.OUTPUT = [&r, &solved] {
    r.samples.times.push_back(tna::GLOR.TIMEN);
    const double* t = tna::gar_thermalnodetemps.data();
    for (const std::int32_t i : solved) r.samples.temps.push_back(t[i]);
  };
  tna::register_model_blocks(blocks);
  tna::FLAGS.NextFreeIntCore = 1;
  tna::FLAGS.NextFreeRealCore = 1;
  const double t0 = cpu_seconds();
  r.status = tna::testing::run_end_status(c.method->run);
  r.cpu = cpu_seconds() - t0;
  tna::reset_model_blocks();
  // A run that ended with a fatal message leaves nothing kept behind.
  if (r.status != -1) tna::thermal_reset_for_tests();
  return r;
}

// The largest absolute difference over the common output times; a run whose
// output times differ from the reference's gives NaN.
double largest_difference(const Samples& a, const Samples& b) {
  if (a.times.size() != b.times.size() || a.temps.size() != b.temps.size()) return std::nan("");
  for (std::size_t k = 0; k < a.times.size(); ++k)
    if (std::fabs(a.times[k] - b.times[k]) > 1.0e-6) return std::nan("");
  double largest = 0.0;
  for (std::size_t k = 0; k < a.temps.size(); ++k) {
    const double d = std::fabs(a.temps[k] - b.temps[k]);
    if (!(d <= largest)) largest = d;
  }
  return largest;
}

// The largest temperature swing of a node over the period (what the driving
// does to the model), and the range of the temperatures.
void describe(const Samples& s, std::size_t solved, double& swing, double& low, double& high) {
  swing = 0.0;
  low = 1e300;
  high = -1e300;
  const std::size_t times = s.times.size();
  for (std::size_t n = 0; n < solved; ++n) {
    double lo = 1e300, hi = -1e300;
    for (std::size_t k = 0; k < times; ++k) {
      const double t = s.temps[k * solved + n];
      lo = std::min(lo, t);
      hi = std::max(hi, t);
    }
    swing = std::max(swing, hi - lo);
    low = std::min(low, lo);
    high = std::max(high, hi);
  }
}

std::string settings(const Config& c) {
  char text[160];
  const std::string m = c.method->name;
  if (m == "SLCRNC" || m == "SLFWBK") {
    if (c.dtpmax < kNoLimit)
      std::snprintf(text, sizeof text, "DTPMAX %g (DTMAX %g) RELXCA %g ARITH %g", c.dtpmax, c.dtmax, c.relxca, c.arith);
    else
      std::snprintf(text, sizeof text, "step %g RELXCA %g ARITH %g", c.dt, c.relxca, c.arith);
  } else if (m == "SLFRWD" || m == "SLMODE") {
    std::snprintf(text, sizeof text, "own step, DTMAX %g", c.dtmax);
  } else {
    std::snprintf(text, sizeof text, "RELXCA %g (DTMAX %g)", c.relxca, c.dtmax);
  }
  return text;
}

[[noreturn]] void usage(const char* msg) {
  std::fprintf(stderr,
               "tna_accuracy: %s\n"
               "usage: tna_accuracy [--sizes N,N,...] [--per-node E] [--seed S] [--period P] [--outint O]\n"
               "                    [--drive orbit|warmup] [--flux F] [--load-time TIMEM|TIMEN] [--ref-step H] "
               "[--method NAME] [--study NAME]\n"
               "                    [--check] [--dense]\n",
               msg);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::int32_t> sizes = {1000, 3000, 10000};
  std::int64_t per_node = 20;
  std::uint64_t seed = 1;
  double period = 5400.0, outint = 60.0, ref_step = 0.25, flux = 100.0;
  bool at_timen = false, warmup = false;
  std::string only, study;
  bool check = false, dense = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--check") {
      check = true;
      continue;
    }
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
          sizes.push_back(static_cast<std::int32_t>(std::stol(v.substr(at, comma - at))));
          at = comma + 1;
        }
      } else if (a == "--per-node") {
        per_node = std::stoll(v);
      } else if (a == "--seed") {
        seed = std::stoull(v);
      } else if (a == "--period") {
        period = std::stod(v);
      } else if (a == "--outint") {
        outint = std::stod(v);
      } else if (a == "--drive") {
        if (v != "orbit" && v != "warmup") usage("--drive takes orbit or warmup");
        warmup = v == "warmup";
      } else if (a == "--flux") {
        flux = std::stod(v);
      } else if (a == "--load-time") {
        if (v != "TIMEM" && v != "TIMEN") usage("--load-time takes TIMEM or TIMEN");
        at_timen = v == "TIMEN";
      } else if (a == "--ref-step") {
        ref_step = std::stod(v);
      } else if (a == "--method") {
        only = v;
      } else if (a == "--study") {
        study = v;
      } else {
        usage(("unknown option " + a).c_str());
      }
    } catch (const std::logic_error&) {
      usage(("bad value for " + a).c_str());
    }
  }
  if (!(period > 0.0) || !(outint > 0.0) || !(ref_step > 0.0)) usage("period, output interval and step must be > 0");

  for (const std::int32_t nodes : sizes) {
    tna::gen::Options opt;
    opt.seed = seed;
    opt.nodes = nodes;
    opt.entries = per_node * nodes;
    tna::store_reset_for_tests();
    // A fatal message of one run (a diverging setting) ends that run, not the
    // driver (the reset above restores the run end that ends the process).
    tna::testing::make_run_end_throw();
    Drive drive;
    drive.period = period;
    drive.flux = warmup ? 0.0 : flux;
    drive.at_timen = at_timen;
    std::vector<std::int32_t> solved;  // indices from 0 of the nodes of status "D"
    std::int64_t entries = 0;
    {
      const tna::gen::Model g = tna::gen::generate(opt);
      entries = g.store_entries();
      const std::int32_t per_panel = g.panel_side * g.panel_side;
      drive.peak.assign(g.nodes.size(), 0.0);
      drive.phase.assign(g.nodes.size(), 0.0);
      for (std::size_t k = 0; k < g.nodes.size(); ++k) {
        if (g.nodes[k].status == 'D') solved.push_back(static_cast<std::int32_t>(k));
        // Panel nodes come first, panel by panel: those with a capacitance
        // before the first blanket.
        if (g.nodes[k].C <= 0.0 || g.nodes[k].status != 'D') continue;
        const auto panel = static_cast<std::int32_t>(k) / per_panel;
        drive.peak[k] = drive.flux * g.nodes[k].A;
        drive.phase[k] = 2.0 * std::numbers::pi * std::fmod(0.618034 * panel, 1.0);
      }
      const tna::testing::BuildResult built = tna::testing::build_test_model(to_test_model(g, dense));
      if (!built.ok()) {
        std::fprintf(stderr, "tna_accuracy: the store of %d nodes could not be built\n", nodes);
        return 1;
      }
    }
    // The start state: one period from the generated temperatures; or for
    // the warm-up, every node of status "D" at 20 degrees.
    std::vector<double> start(tna::gar_thermalnodetemps.begin(), tna::gar_thermalnodetemps.end());
    if (warmup) {
      for (const std::int32_t i : solved) start[static_cast<std::size_t>(i)] = 20.0;
    } else {
      const Config pre{&kSlfwbk, "pre", 2.0, 1.0e-6};
      run(pre, drive, start, solved, period, period);
      start.assign(tna::gar_thermalnodetemps.begin(), tna::gar_thermalnodetemps.end());
    }
    // Every method once, so that no measured call is a first call.
    for (const Method* m : {&kSlcrnc, &kSlfwbk, &kSlfrwd, &kSlgrdj}) {
      const Config warm{m, "warm", 10.0, 1.0e-3, kNoLimit, 0.0, 1.0e-6, 60.0, 1000};
      run(warm, drive, start, solved, outint, outint);
    }
    const Config ref_config{&kSlcrnc, "ref", ref_step, 1.0e-9, kNoLimit, 0.0, 0.0, 0.0, 1000};
    const RunResult ref = run(ref_config, drive, start, solved, period, outint);
    double swing = 0.0, low = 0.0, high = 0.0;
    describe(ref.samples, solved.size(), swing, low, high);
    std::printf("# %d nodes, %lld store entries, seed %llu, %s, period %g s, output every %g s\n", nodes,
                static_cast<long long>(entries), static_cast<unsigned long long>(seed),
                warmup ? "warm-up from 20 C, constant sources" : "orbit driving", period, outint);
    std::printf(
        "# reference SLCRNC step %g RELXCA 1e-9: %.1f s CPU, %lld steps; temperatures %.1f to %.1f C, "
        "largest swing of a node %.1f K\n",
        ref_step, ref.cpu, static_cast<long long>(ref.steps), low, high, swing);
    if (check) {
      // The same at twice the step: for a second-order scheme the difference
      // is about three times the reference's own error.
      Config twice = ref_config;
      twice.dt = 2.0 * ref_step;
      const RunResult d = run(twice, drive, start, solved, period, outint);
      std::printf("# check: SLCRNC step %g differs from the reference by at most %.3g K (%.1f s CPU)\n", twice.dt,
                  largest_difference(d.samples, ref.samples), d.cpu);
      // Another method: SLGRDJ with a tight tolerance and steps of at most
      // 1 s, the loads taken at the end of each step (TIMEN, as the backward
      // differences assume).
      Drive at_end = drive;
      at_end.at_timen = true;
      const Config gear{&kSlgrdj, "ref", 1.0, 1.0e-9, kNoLimit, 0.0, 1.0e-9, 1.0, 2000};
      const RunResult g = run(gear, at_end, start, solved, period, outint);
      std::printf(
          "# check: SLGRDJ RELXCA 1e-9 DTMAX 1, loads at TIMEN, differs from the reference by at most %.3g K "
          "(%.1f s CPU, %lld steps)\n",
          largest_difference(g.samples, ref.samples), g.cpu, static_cast<long long>(g.steps));
    }
    std::printf("%-6s %7s %-7s %-44s %9s %8s %9s %10s\n", "nodes", "method", "study", "settings", "cpu_s", "steps",
                "passes", "err_max_K");
    std::fflush(stdout);
    for (const Config& c : ladder(dense && nodes <= 1000)) {
      if (!only.empty() && only != c.method->name) continue;
      if (!study.empty() && study != c.study) continue;
      const RunResult r = run(c, drive, start, solved, period, outint);
      if (r.status != -1) {
        std::printf("%-6d %7s %-7s %-44s %9.3f ended with a fatal message (exit status %d)\n", nodes, c.method->name,
                    c.study, settings(c).c_str(), r.cpu, r.status);
        std::fflush(stdout);
        continue;
      }
      std::printf("%-6d %7s %-7s %-44s %9.3f %8lld %9lld %10.3g\n", nodes, c.method->name, c.study, settings(c).c_str(),
                  r.cpu, static_cast<long long>(r.steps), static_cast<long long>(r.passes),
                  largest_difference(r.samples, ref.samples));
      std::fflush(stdout);
    }
  }
  return 0;
}
