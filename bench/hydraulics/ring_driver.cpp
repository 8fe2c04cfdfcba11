// Ring driver: the first hydraulic call of a single-phase solution on a ring
// of pipes, timed on the wall clock, with a time limit so that a call that
// does not end cannot hold a script. Not run by ctest.
//
//   tna_hydraulic_ring [--pipes N] [--head PA] [--head-link L] [--bore M]
//                      [--roughness M] [--gp GP] [--walls 0|1] [--start KG_S]
//                      [--solution FLTNTS|FLTMTS|FLTNTF] [--dampm D]
//                      [--nlooph N] [--relxma R] [--steps N] [--limit S]
//                      [--print FILE]
//
// The ring (defaults): N = 500 water pipe nodes at 20 degC and 2 bar, 6 mm
// across and 0.5 m long, node 1 of status "J" and the others "F", links
// 1 -> 2 -> ... -> N -> 1 (link k from node k; the fluid tests' ring_model),
// each with GP 1E12 (next to no fitting loss), the walls' roughness 0 (FF 0:
// no friction), so that a pipe asks no drop but what its ends' densities
// make of the flow; a pump head of 100 Pa on link L = 1, out of node 1; every
// flow START = 0 kg/s. With --walls 1 (the default) each fluid node is
// joined to a wall node of its own at 20 degC by 8 W/K (the fluid
// benchmark's ring, bench/fluid_bench.cpp, but loss-free). Controls: DAMPM
// 1, NLOOPH 500, RELXMA 1E-9, MINFLO 1E-9, MINDP 1E-6, no gravity, steps of
// 5 s.
//
// The solution is run as a model runs it. Its first hydraulic call is the
// one its set-up makes (no volume change, before the output at the start):
// its passes are counted by the first variables block, which each pass calls
// with SOLTYP "FLUID", and the call ends where a block is next called
// otherwise (the output block at the start, or the first step's first
// variables block). Printed: the wall time and the process's CPU time from
// the solution's call to that end, the call's passes and RELXMC; or, where
// the run ends inside it, the run's end line. With --steps N (default 0) the
// run goes on for N steps and its wall time and the passes after the first
// call are printed too; with 0 it is left once the first call has ended. The
// printed output goes to FILE (default RING.OUT in the working folder).
//
// --limit S (default 600 s; 0: none): where the first call (or, with
// --steps, the run) has not ended after S seconds of wall time, the driver
// prints the passes so far and exits with status 2.
// Exit status: 0 where the first call ended (converged or not), 1 where the
// run ended inside it (its end line printed), 2 at the limit, 3 for a bad
// argument or a failed build.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "fluid/fltmts.hpp"
#include "fluid/fltntf.hpp"
#include "fluid/fltnts.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/run_end.hpp"
#include "frame/seams.hpp"
#include "runtime/text.hpp"
#include "runtime/units.hpp"
#include "tests/support/test_model.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::int32_t pipes = 500;
  double head = 100.0;         // Pa, on link head_link
  std::int32_t head_link = 1;  // 1: the link out of node 1
  double bore = 6.0e-3;        // m
  double roughness = 0.0;      // m (FF)
  double gp = 1.0e12;          // every link's fitting loss
  bool walls = true;           // each fluid node on a wall node of its own
  double start = 0.0;          // kg/s, every link's flow before the call (round the ring from node 1)
  std::string solution = "FLTNTS";
  double dampm = 1.0;
  std::int32_t nlooph = 500;
  double relxma = 1.0e-9;
  std::int32_t steps = 0;
  double limit = 600.0;  // s of wall time; 0: none
  std::string print = "RING.OUT";
};

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr,
               "tna_hydraulic_ring: %s\nusage: tna_hydraulic_ring [--pipes N] [--head PA] [--head-link L] [--bore M] "
               "[--roughness M] [--gp GP] [--walls 0|1] [--start KG_S] [--solution FLTNTS|FLTMTS|FLTNTF] [--dampm D] "
               "[--nlooph N] [--relxma R] [--steps N] [--limit S] [--print FILE]\n",
               why);
  std::exit(3);
}

double number_of(const char* text, const char* option) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0') usage((std::string("not a number after ") + option).c_str());
  return v;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (i + 1 >= argc) usage(("no value after " + std::string(a)).c_str());
    const char* v = argv[++i];
    if (a == "--pipes") {
      o.pipes = static_cast<std::int32_t>(number_of(v, argv[i - 1]));
    } else if (a == "--head") {
      o.head = number_of(v, argv[i - 1]);
    } else if (a == "--head-link") {
      o.head_link = static_cast<std::int32_t>(number_of(v, argv[i - 1]));
    } else if (a == "--bore") {
      o.bore = number_of(v, argv[i - 1]);
    } else if (a == "--roughness") {
      o.roughness = number_of(v, argv[i - 1]);
    } else if (a == "--gp") {
      o.gp = number_of(v, argv[i - 1]);
    } else if (a == "--walls") {
      o.walls = number_of(v, argv[i - 1]) != 0.0;
    } else if (a == "--start") {
      o.start = number_of(v, argv[i - 1]);
    } else if (a == "--solution") {
      o.solution = v;
    } else if (a == "--dampm") {
      o.dampm = number_of(v, argv[i - 1]);
    } else if (a == "--nlooph") {
      o.nlooph = static_cast<std::int32_t>(number_of(v, argv[i - 1]));
    } else if (a == "--relxma") {
      o.relxma = number_of(v, argv[i - 1]);
    } else if (a == "--steps") {
      o.steps = static_cast<std::int32_t>(number_of(v, argv[i - 1]));
    } else if (a == "--limit") {
      o.limit = number_of(v, argv[i - 1]);
    } else if (a == "--print") {
      o.print = v;
    } else {
      usage(("unknown option " + std::string(a)).c_str());
    }
  }
  if (o.pipes < 3 || o.pipes > 1000000) usage("--pipes must be 3 to 1,000,000");
  if (o.head_link < 1 || o.head_link > o.pipes) usage("--head-link must be 1 to the pipes");
  if (o.steps < 0) usage("--steps must be 0 or more");
  if (o.nlooph < 1) usage("--nlooph must be 1 or more");
  if (!(o.limit >= 0.0)) usage("--limit must be 0 or more");
  if (o.solution != "FLTNTS" && o.solution != "FLTMTS" && o.solution != "FLTNTF")
    usage("--solution must be FLTNTS, FLTMTS or FLTNTF");
  return o;
}

// The ring: thermal nodes 1..n (the walls, status "B"), fluid nodes n + 1 ..
// 2n; links k -> k + 1 and n -> 1 (ascending by their first node, as the
// fluid tests' ring_model has them), so that link 1 is the one out of fluid
// node 1 and link n the one into it.
bool build_ring(const Options& o) {
  const std::int32_t n = o.pipes;
  tna::testing::TestModel model;
  model.name = "RING";
  tna::testing::TestSubmodel s;
  s.name = "RING";
  const std::int32_t w = o.walls ? n : 0;  // the fluid nodes' numbers follow the walls'
  for (std::int32_t k = 1; k <= w; ++k) s.nodes.push_back(tna::testing::test_node(k, 'B'));
  for (std::int32_t k = 1; k <= n; ++k) s.fluid_nodes.push_back(w + k);
  for (std::int32_t k = 1; k <= w; ++k) s.linear.push_back(tna::testing::test_conductor(k, w + k, 8.0));
  for (std::int32_t k = 1; k < n; ++k) s.mass_flow_links.push_back({w + k, w + k + 1, o.start, 'A'});
  s.mass_flow_links.push_back({w + n, w + 1, o.start, 'A'});
  model.submodels.push_back(s);
  model.dynamic_core = 40 * n + 1000;
  if (!tna::testing::build_test_model(model).ok()) return false;
  tna::reset_model_blocks();
  using namespace tna;
  constexpr double kPi = 3.1415926535897931;
  const double area = kPi * o.bore * o.bore / 4.0, length = 0.5;
  for (std::int32_t k = 1; k <= w; ++k) gar_thermalnodetemps(k) = 20.0;
  for (std::int32_t k = 1; k <= n; ++k) {
    text_assign(gar_fluidnodefluidtypes(k), "WATER");
    gar_fluidnodestatuses(k)[0] = k == 1 ? 'J' : 'F';
    gar_fluidnodetemps(k) = 20.0;
    gar_fluidnodepressures(k) = 2.0e5;
    gar_fluidnodehydraulicdiameters(k) = o.bore;
    gar_fluidnodelengths(k) = length;
    gar_fluidnodeflowareas(k) = area;
    gar_fluidnodevolumes(k) = area * length;
    gar_fluidnodewallroughnesses(k) = o.roughness;
  }
  for (std::int32_t l = 1; l <= n; ++l) gar_massflowlinkfittinglosses(l) = o.gp;
  gar_massflowlinkpressuresources(o.head_link) = o.head;
  return true;
}

void set_controls(const Options& o) {
  using namespace tna;
  GLOR.TABS = 273.15;
  GLOR.STEFAN = 5.6704e-8;
  GLOR.PABS = 0.0;
  GLOR.GRAVX = GLOR.GRAVY = GLOR.GRAVZ = 0.0;
  GLOR.DAMPM = o.dampm;
  GLOR.DAMPT = 1.0;
  GLOR.MINFLO = 1.0e-9;
  GLOR.MINDP = 1.0e-6;
  GLOR.RELXMA = o.relxma;
  GLOR.RELXCA = 1.0e-6;
  GLOR.FRLXCA = 1.0e-6;
  GLOR.DTMIN = 1.0e-3;
  GLOR.DTMAX = 1000.0;
  GLOR.DTPMAX = 1.0e6;
  GLOR.DTIMEI = 5.0;
  GLOR.TIMEO = 0.0;
  GLOR.TIMEND = 5.0 * (o.steps > 0 ? o.steps : 1);
  GLOR.OUTINT = GLOR.TIMEND;
  GLOR.RLCOUR = 0.5;
  GLOI.FSTEPS = 2;
  GLOI.NLOOP = 100;
  GLOI.NLOOPH = o.nlooph;
  GLOI.NLOOPT = 0;
  GLOI.METHOD = 0;
  GLOI.MLEVEL = 2;
  FLAGS.NextFreeIntCore = 1;
  FLAGS.NextFreeRealCore = 1;
}

// What the blocks saw: the passes of the first hydraulic call and of the
// rest of the run, and when the first call ended.
struct Watch {
  std::atomic<std::int64_t> first_passes{0}, later_passes{0};
  std::atomic<bool> first_ended{false};
  Clock::time_point start, first_end;
  double cpu_start = 0.0, first_cpu = 0.0;  // CPU seconds at the start and at the first call's end
  double first_relxmc = 0.0;
};

// Thrown from a block to leave the run once the first call has ended
// (--steps 0).
struct FirstCallEnded {};

void throw_run_ended(int status) { throw tna::RunEnded{status}; }

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The process's CPU time so far (user and system), s.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tna;
  const Options o = parse(argc, argv);
  frame_seams().run_end = throw_run_ended;
  if (io::unit_reopen_stdout(o.print) != 0) {
    std::fprintf(stderr, "tna_hydraulic_ring: cannot write the printed output to %s\n", o.print.c_str());
    return 3;
  }
  if (!build_ring(o)) {
    std::fprintf(stderr, "tna_hydraulic_ring: the ring was not built\n");
    return 3;
  }
  set_controls(o);
  std::printf(
      "ring of %d water pipes (%.4g mm, FF %g, GP %g), head %g Pa on link %d; %s, DAMPM %g, NLOOPH %d, "
      "RELXMA %g\n",
      o.pipes, 1e3 * o.bore, o.roughness, o.gp, o.head, o.head_link, o.solution.c_str(), o.dampm, o.nlooph, o.relxma);
  std::fflush(stdout);

  Watch watch;
  // Any block but a hydraulic pass's first variables block, once a pass has
  // begun, ends the first call.
  const auto other_block = [&watch, &o] {
    if (watch.first_passes.load() == 0 || watch.first_ended.load()) return;
    watch.first_end = Clock::now();
    watch.first_cpu = cpu_seconds();
    watch.first_relxmc = GLOR.RELXMC;
    watch.first_ended.store(true);
    if (o.steps == 0) throw FirstCallEnded{};
  };
  ModelBlocks blocks;
  blocks.V10001 = [&watch, other_block] {
    if (text_trimmed(gcc_getsoltyp().view()) != "FLUID") {
      other_block();
    } else if (watch.first_ended.load()) {
      ++watch.later_passes;
    } else {
      ++watch.first_passes;
    }
  };
  blocks.V20001 = other_block;
  blocks.OUTPUT = other_block;
  register_model_blocks(blocks);

  // The limit: a watcher that ends the process where the run outlasts it.
  std::mutex m;
  std::condition_variable done_cv;
  bool done = false;
  std::thread watcher([&] {
    if (o.limit <= 0.0) return;
    std::unique_lock<std::mutex> lock(m);
    if (done_cv.wait_for(lock, std::chrono::duration<double>(o.limit), [&done] { return done; })) return;
    if (!watch.first_ended.load())
      std::printf("first call: not ended after %.1f s (the limit; %.1f s of CPU), %lld passes begun\n", o.limit,
                  cpu_seconds() - watch.cpu_start, static_cast<long long>(watch.first_passes.load()));
    else
      std::printf(
          "first call: %.3f s, %lld passes; the run not ended after %.1f s (the limit), %lld passes "
          "begun after the first call\n",
          seconds(watch.start, watch.first_end), static_cast<long long>(watch.first_passes.load()), o.limit,
          static_cast<long long>(watch.later_passes.load()));
    std::fflush(stdout);
    std::_Exit(2);
  });

  void (*solution)() = o.solution == "FLTMTS" ? FLTMTS : o.solution == "FLTNTF" ? FLTNTF : FLTNTS;
  int status = 0;
  std::string ended;
  watch.cpu_start = cpu_seconds();
  watch.start = Clock::now();
  try {
    solution();
  } catch (const FirstCallEnded&) {
  } catch (const RunEnded& e) {
    io::unit_flush(6);
    status = 1;
    ended = run_end_line(e.status, "RING", o.print);
  }
  const Clock::time_point end = Clock::now();
  if (status == 0 && !watch.first_ended.load()) {  // the solution returned with no block after its first call
    watch.first_end = end;
    watch.first_cpu = cpu_seconds();
    watch.first_relxmc = GLOR.RELXMC;
    watch.first_ended.store(true);
  }
  {
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  done_cv.notify_one();
  watcher.join();

  const long long first = watch.first_passes.load();
  if (watch.first_ended.load()) {
    std::printf("first call: %.3f s (%.3f s of CPU), %lld passes, RELXMC %.4E (%s)\n",
                seconds(watch.start, watch.first_end), watch.first_cpu - watch.cpu_start, first, watch.first_relxmc,
                GLOR.RELXMA > watch.first_relxmc ? "converged" : "not converged");
    if (o.steps > 0)
      std::printf("run of %d steps: %.3f s, %lld passes after the first call\n", o.steps, seconds(watch.start, end),
                  static_cast<long long>(watch.later_passes.load()));
  } else {
    std::printf("first call: %.3f s (%.3f s of CPU), %lld passes begun, then the run ended inside it\n",
                seconds(watch.start, end), cpu_seconds() - watch.cpu_start, first);
  }
  if (status != 0) std::printf("run ended: %s\n", ended.c_str());
  return watch.first_ended.load() ? 0 : status;
}
