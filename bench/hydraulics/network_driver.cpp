// Hydraulic network driver: the hydraulic passes (FLHYSL) on random water
// networks, judged against each network's own solution. Not run by ctest.
//
//   tna_hydraulic_networks [--kind wide|rows] [--count N] [--seed S] [--list]
//                          [--runs FILE] [--show SEED] [--starts K] [--more K]
//
// Two kinds of network. The first (--kind wide, the default):
// N (default 4000) of the widened mix of the tests' generator
// (tests/fluid/random_networks.hpp: rough pipes, links without fitting loss,
// heads 100 Pa to 32 kPa), seeds S (default 1) to S + N - 1, one network a
// seed. Each is loaded in process as the fluid tests load it (model-data
// file, loader, FINITS), solved by its own solution (own_solution: Newton's
// method with a trust region from seven starts), and then, loaded afresh
// each time, solved by one FLHYSL call from every link at 0.01 kg/s and from
// rest, at DAMPM 1, 0.5 and 1.3, NLOOPH 500, RELXMA 1E-9: the call a
// solution's set-up makes (couple 0, no volume change), under the name
// FLTNTS. A call that ends the run is caught in process (the run end
// throws, as the tests' run_end_status catches it) and counted by the
// first words of its message.
//
// Per DAMPM a table, by start and for both: fatal exits (and those on
// networks with a physical own solution), runs unconverged at NLOOPH
// (RELXMC >= RELXMA), passes median and 99th percentile of the converged
// runs, the largest miss of a converged run's flows against the own
// solution (its nearest state), relative to that state's largest flow, and
// the runs that end without a fatal where the own solution finds no
// physical state (converged or not). The own solution's Newton method is
// also judged from the run's own start by itself: the runs whose start it
// takes to a physical state, the share of them the passes converge on, and
// the runs the passes converge on where it does not. Then the fatal
// messages. --list adds a line for every run that is fatal, unconverged,
// misses by more than 1E-6 or ends without a fatal on a network without
// physical state (and whether the own solve reached its state from the
// run's start).
//
// The second (--kind rows): N row networks and their neighbours
// (tests/fluid/row_networks.hpp, row_network with kRowNeighbours: rows of 2
// to 6 links between two "J" nodes 1 Pa to 1E4 Pa apart about 2 bar,
// dead-end branches, some with loops, some rejoining the row, smooth walls
// among rough ones, rows without any loss, widenings and contractions,
// meshes of 3 to 5 "J" nodes, closed links, node mass sources of 1E-8 to
// 5E-2 kg/s either way), each solved by its own solution with the row scan's starts
// besides its own, and by one FLHYSL call from 0.01 kg/s and from rest at
// DAMPM 1 and 0.5, NLOOPH 500, RELXMA 1E-10, the sources put on the loaded
// nodes after loading. Each run is also judged by a damped Newton
// (random_networks.hpp's damped_newton: Newton's method with a backtracking
// line search on the own solution's equations) from the run's own start:
// whether it reaches a physical state. Per DAMPM, and over both, a table in
// the first kind's layout with what the rows add: false "no physical state"
// verdicts, runs that end after one pass with every flow exactly 0, and the
// runs the damped Newton solves from their start.
//
// --runs FILE writes one line per run (kind, seed, start, DAMPM, outcome
// with a fatal message's first words, or whether a converged state is off
// the law, passes, RELXMC, whether the damped Newton reaches a physical
// state from the run's start: on the first kind it then runs too, and its
// tables stay as they are, and whether the own solution has a physical
// state), in the order run, for comparing two builds with diff. --show SEED prints one network of the
// kind, its own states, its runs and, on the rows, the damped Newton from
// each start.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <stdexcept>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fluid/finits.hpp"
#include "fluid/fluid_node_rules.hpp"
#include "fluid/hydraulics.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/run_end.hpp"
#include "frame/seams.hpp"
#include "runtime/units.hpp"
#include "store/model_load.hpp"
#include "store/store_reset.hpp"
#include "tests/fluid/hydraulic_work.hpp"
#include "tests/fluid/random_networks.hpp"
#include "tests/fluid/row_networks.hpp"
#include "thermal/solution_seams.hpp"
#include "tools/acd_writer/acd_writer.hpp"
#include "tools/mdb_writer/description_json.hpp"
#include "tools/mdb_writer/mdb_writer.hpp"

namespace {

using namespace tna;
using tna::testing::Network;
using tna::testing::OwnSolution;

constexpr double kStarts[] = {0.01, 0.0};
constexpr std::int32_t kNlooph = 500;

// A kind of network: its generator and the controls of its runs.
struct Kind {
  const char* name;
  const char* networks;  // what its networks are, in the summary's words
  Network (*network)(std::uint64_t seed);
  std::vector<double> dampms;
  double relxma;
  // A converged state whose law miss (law_miss, flow terms over the largest
  // flow, at least MINFLO; still fluid and drops below MINDP as the passes
  // judge them) exceeds this is counted off the law: ten RELXMA, about what
  // a flow's last change of RELXMA leaves where several links meet.
  double off_law() const { return 10.0 * relxma; }
  bool rows() const { return std::string_view(name) == "rows"; }
};
const Kind kWide{"wide", "random water\nnetworks of the widened mix", testing::wide_network, {1.0, 0.5, 1.3}, 1.0e-9};
const Kind kRows{"rows", "random row\nnetworks and their neighbours", testing::row_neighbour_network, {1.0, 0.5}, 1.0e-10};

void throw_run_ended(int status) { throw RunEnded{status}; }

// Loads the network in process as the fluid tests do (tests/support/
// load_fixture.hpp, FluidFixture::load_fluid): every state reset, the
// printed output into `print`, the model-data and analysis-case files
// written into the working folder, SCOMLD, FINITS; then the heads and the
// node mass sources, as a model's blocks put them on. False where the load
// or FINITS failed.
bool load(const Network& net, double start, const std::filesystem::path& print) {
  store_reset_for_tests();
  thermal_reset_for_tests();
  reset_model_blocks();
  frame_seams().run_end = throw_run_ended;
  if (io::unit_reopen_stdout(print.string()) != 0) return false;
  const mdb::ModelDescription d = testing::network_description(net, start);
  const mdb::EntrySizes e = mdb::compute_entry_sizes(d);
  for (int k = 1; k <= kFlagsWords; ++k) FLAGS(k) = e.flags[static_cast<std::size_t>(k - 1)];
  for (int k = 1; k <= 5; ++k) SPRSIZ(k) = e.sprsiz[static_cast<std::size_t>(k - 1)];
  SVMNAM(d.model_name);
  SLDINA(gfl_getmodelname());
  SLDINB();
  gar_allocate(gar_counts_from_flags());
  acd::Description a;
  a.modelName = d.model_name;
  acd::write_acd(a, acd::default_file_name(a));
  mdb::write_model_file(d, d.model_name + ".MDB");
  try {
    std::int32_t status = -1;
    SCOMLD(kUnitModelData, status);
    if (status != 0) return false;
    FINITS(" ", 1);
  } catch (const RunEnded&) {
    return false;
  }
  testing::set_heads(net);
  testing::set_sources(net);
  return true;
}

// The controls of the hydraulic passes.
void set_controls(const Kind& kind, double dampm) {
  GLOR.MINDP = 1.0e-6;
  GLOR.MINFLO = 1.0e-9;
  GLOR.RELXMA = kind.relxma;
  GLOR.DAMPM = dampm;
  GLOI.NLOOPH = kNlooph;
  GLOR.GRAVX = GLOR.GRAVY = GLOR.GRAVZ = 0.0;
  gcc_setmodule("FLTNTS");
}

struct Run {
  std::uint64_t seed = 0;
  double start = 0.0, dampm = 0.0;
  bool fatal = false, converged = false;
  std::string message;  // the fatal message's first words
  std::string problem;  // and the whole problem it names
  std::int32_t passes = 0;  // a fatal's: the passes begun
  double relxmc = 0.0;      // a fatal's: as the passes left it
  bool no_flow = false;     // not fatal, ended after one pass with every flow exactly 0
  bool newton = false;      // the damped Newton reaches a physical state from the run's start
  double miss = -1.0;            // miss_of
  double law_off = -1.0;         // where converged: how far its state is off the law (law_miss, the larger)
  std::int32_t worst_link = 0;   // and the link furthest off
  testing::NetworkGuess state;  // where converged: the pressures and flows it ended with
};

// The first words of a fatal message: its problem as the run-end line gives
// it, up to its first "@" or its eighth word.
// The problem a fatal message names, as the run-end line gives it.
std::string fatal_problem(const std::string& printed_file) {
  std::string line = run_end_line(1, "NET", printed_file);
  const std::string lead = "NET: exit status 1: ";
  if (line.rfind(lead, 0) == 0) line = line.substr(lead.size());
  if (const auto at = line.find(" (printed output"); at != std::string::npos) line = line.substr(0, at);
  return line;
}

std::string first_words(const std::string& printed_file) {
  std::string line = fatal_problem(printed_file);
  if (const auto at = line.find('@'); at != std::string::npos) line = line.substr(0, at);
  std::istringstream words(line);
  std::string w, out;
  for (int k = 0; k < 8 && words >> w; ++k) out += (out.empty() ? "" : " ") + w;
  return out.empty() ? std::string("(no message)") : out;
}

// Whether a fatal message is a verdict that the network has no physical
// state.
bool says_no_physical_state(const Run& r) {
  return r.fatal && r.message.find("no physical state") != std::string::npos;
}

// One FLHYSL call from the loaded state; a converged call keeps the state
// it ended with. The passes are counted by the first variables block, which
// each pass calls.
Run solve_once(const Kind& kind, const Network& net, std::uint64_t seed, double start, double dampm,
               const std::filesystem::path& print) {
  Run r;
  r.seed = seed;
  r.start = start;
  r.dampm = dampm;
  if (!load(net, start, print)) {
    r.fatal = true;
    r.message = "(load failed)";
    return r;
  }
  set_controls(kind, dampm);
  std::int32_t begun = 0;
  ModelBlocks blocks;
  blocks.V10001 = [&begun] { ++begun; };
  register_model_blocks(blocks);
  testing::TestHydraulicWork work;
  work.build();
  try {
    const HydraulicOutcome h = FLHYSL(work.work(), 0, 0.0);
    r.passes = h.passes;
    r.converged = h.converged == 1;
  } catch (const RunEnded&) {
    io::unit_flush(6);
    r.fatal = true;
    r.message = first_words(print.string());
    r.problem = fatal_problem(print.string());
    r.passes = begun;
    r.relxmc = GLOR.RELXMC;
    return r;
  }
  r.relxmc = GLOR.RELXMC;
  r.no_flow = r.passes == 1;
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks && r.no_flow; ++l)
    r.no_flow = gar_massflowlinkflowrates(l) == 0.0;
  if (r.converged) {
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) r.state.pressures.push_back(gar_fluidnodepressures(k));
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) r.state.flows.push_back(gar_massflowlinkflowrates(l));
    const testing::LawMiss off = testing::law_miss(r.state, GLOR.MINFLO, GLOR.MINDP);
    r.law_off = std::fmax(off.link, off.node);
    r.worst_link = off.worst_link;
  }
  return r;
}

// The largest difference of a converged run's flows from the own
// solution's nearest state, over that state's largest flow; -1 where the
// run did not converge or the own solution has no state.
double miss_of(const Run& r, const OwnSolution& own) {
  if (!r.converged) return -1.0;
  const testing::NetworkState* s = own.nearest(r.state.flows);
  if (s == nullptr) return -1.0;
  double largest = 0.0, miss = 0.0;
  for (std::size_t i = 0; i < r.state.flows.size(); ++i) {
    largest = std::fmax(largest, std::fabs(s->flows[i]));
    miss = std::fmax(miss, std::fabs(r.state.flows[i] - s->flows[i]));
  }
  return largest > 0.0 ? miss / largest : miss;
}

std::int32_t percentile(std::vector<std::int32_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
  return v[std::max<std::size_t>(rank, 1) - 1];
}

// Whether every free node of the network reaches a fixed pressure over
// links that are not closed (GP 0). Where a group of free nodes reaches
// none, its pressures have no value to settle on: the passes end the run
// naming a node of it ("Zero divide in matrix solution for pressure ...
// Check boundary node definitions"), and such a network counts as one
// without a physical state, whatever the own solution finds.
bool pressures_determined(const Network& net) {
  const std::size_t n = net.nodes.size();
  std::vector<bool> reached(n + 1, false);
  std::vector<std::int32_t> queue;
  for (std::size_t k = 1; k <= n; ++k)
    if (net.nodes[k - 1].status != 'F') {
      reached[k] = true;
      queue.push_back(static_cast<std::int32_t>(k));
    }
  for (std::size_t at = 0; at < queue.size(); ++at)
    for (const testing::NetLink& l : net.links) {
      if (l.gp == 0.0 || (l.first != queue[at] && l.second != queue[at])) continue;
      const std::int32_t other = l.first == queue[at] ? l.second : l.first;
      if (reached[static_cast<std::size_t>(other)]) continue;
      reached[static_cast<std::size_t>(other)] = true;
      queue.push_back(other);
    }
  return std::all_of(reached.begin() + 1, reached.end(), [](bool r) { return r; });
}

struct Verdict {
  bool physical = false;
  // The own solution's Newton method with its trust region from the run's
  // own start (rest, 0.01 kg/s) ended on a physical state by itself.
  bool reached_from_rest = false, reached_from_flowing = false;
};

// What one column of a table counts: the runs of one start, or of both.
struct Column {
  std::int64_t runs = 0, fatal = 0, fatal_physical = 0, unconverged = 0, converged = 0, off_law = 0,
               exit0_unphysical = 0, exit0_unphysical_converged = 0, runs_physical = 0, converged_physical = 0,
               runs_reached = 0, converged_reached = 0, converged_unreached = 0;
  // The rows' additions: false verdicts; one pass with every flow 0 (on a
  // network with a physical own solution; the damped Newton reaching a
  // physical state from its start); the runs the damped Newton solves and
  // how they end; the runs not converged (fatal or not) on networks with a
  // physical own solution.
  std::int64_t false_verdicts = 0, no_flow = 0, no_flow_physical = 0, no_flow_newton = 0, newton = 0,
               newton_converged = 0, newton_unconverged = 0, newton_no_flow = 0, newton_fatal = 0,
               failed_physical = 0, failed_physical_newton = 0;
  std::set<std::uint64_t> fatal_networks, fatal_physical_networks;
  std::vector<std::int32_t> passes;
  double miss = 0.0, law_off = 0.0;
  std::uint64_t miss_seed = 0, law_off_seed = 0;

  void add(const Run& r, const Verdict& v, double off_law_above) {
    const bool physical = v.physical;
    const bool reached = r.start != 0.0 ? v.reached_from_flowing : v.reached_from_rest;
    ++runs;
    runs_physical += physical ? 1 : 0;
    converged_physical += physical && r.converged ? 1 : 0;
    runs_reached += reached ? 1 : 0;
    converged_reached += reached && r.converged && !r.fatal ? 1 : 0;
    converged_unreached += physical && !reached && r.converged && !r.fatal ? 1 : 0;
    false_verdicts += physical && says_no_physical_state(r) ? 1 : 0;
    no_flow += r.no_flow ? 1 : 0;
    no_flow_physical += r.no_flow && physical ? 1 : 0;
    no_flow_newton += r.no_flow && r.newton ? 1 : 0;
    if (r.newton) {
      ++newton;
      newton_converged += r.converged && !r.fatal ? 1 : 0;
      newton_unconverged += !r.converged && !r.fatal ? 1 : 0;
      newton_no_flow += r.no_flow ? 1 : 0;
      newton_fatal += r.fatal ? 1 : 0;
    }
    if (physical && (r.fatal || !r.converged)) {
      ++failed_physical;
      failed_physical_newton += r.newton ? 1 : 0;
    }
    if (r.fatal) {
      ++fatal;
      fatal_physical += physical ? 1 : 0;
      fatal_networks.insert(r.seed);
      if (physical) fatal_physical_networks.insert(r.seed);
      return;
    }
    if (!physical) {
      ++exit0_unphysical;
      exit0_unphysical_converged += r.converged ? 1 : 0;
    }
    if (!r.converged) {
      ++unconverged;
      return;
    }
    ++converged;
    off_law += r.law_off > off_law_above ? 1 : 0;
    if (r.law_off > law_off) {
      law_off = r.law_off;
      law_off_seed = r.seed;
    }
    passes.push_back(r.passes);
    if (physical && r.miss > miss) {
      miss = r.miss;
      miss_seed = r.seed;
    }
  }
};

// A table of the runs at one DAMPM (all of the kind's where `dampm` is
// NaN): a column for each start and one for both, then the fatal messages
// by their first words.
void print_table(const Kind& kind, double dampm, const std::vector<Run>& runs,
                 const std::map<std::uint64_t, Verdict>& verdicts) {
  const auto taken = [dampm](const Run& r) { return std::isnan(dampm) || r.dampm == dampm; };
  Column columns[3];
  for (const Run& r : runs) {
    if (!taken(r)) continue;
    for (const int c : {r.start != 0.0 ? 0 : 1, 2}) columns[c].add(r, verdicts.at(r.seed), kind.off_law());
  }
  if (std::isnan(dampm)) {
    std::string all;
    for (const double d : kind.dampms) {
      char b[32];
      std::snprintf(b, sizeof b, "%s%g", all.empty() ? "" : " and ", d);
      all += b;
    }
    std::printf("\nDAMPM %s, NLOOPH %d, RELXMA %g\n", all.c_str(), kNlooph, kind.relxma);
  } else {
    std::printf("\nDAMPM %g, NLOOPH %d, RELXMA %g\n", dampm, kNlooph, kind.relxma);
  }
  std::printf("%-52s %14s %14s %14s\n", "", "from 0.01 kg/s", "from rest", "both");
  using Cell = std::function<std::string(const Column&)>;
  const auto count = [](std::int64_t Column::*field) -> Cell {
    return [field](const Column& k) { return std::to_string(k.*field); };
  };
  const auto networks = [](std::set<std::uint64_t> Column::*field) -> Cell {
    return [field](const Column& k) { return std::to_string((k.*field).size()); };
  };
  const auto percent = [](std::int64_t Column::*part, std::int64_t Column::*whole) -> Cell {
    return [part, whole](const Column& k) {
      char b[32];
      std::snprintf(b, sizeof b, "%.2f",
                    k.*whole > 0 ? 100.0 * static_cast<double>(k.*part) / static_cast<double>(k.*whole) : 0.0);
      return std::string(b);
    };
  };
  const auto scientific = [](double Column::*field) -> Cell {
    return [field](const Column& k) {
      char b[32];
      std::snprintf(b, sizeof b, "%.2e", k.*field);
      return std::string(b);
    };
  };
  const auto seed = [](std::uint64_t Column::*field) -> Cell {
    return [field](const Column& k) { return std::to_string(static_cast<std::int64_t>(k.*field)); };
  };
  const Cell median = [](const Column& k) { return std::to_string(percentile(k.passes, 50.0)); };
  const Cell p99 = [](const Column& k) { return std::to_string(percentile(k.passes, 99.0)); };
  const std::vector<std::pair<const char*, Cell>> wide_rows = {
      {"runs", count(&Column::runs)},
      {"fatal exits", count(&Column::fatal)},
      {"  of them on networks with a physical own solution", count(&Column::fatal_physical)},
      {"unconverged at NLOOPH (RELXMC >= RELXMA)", count(&Column::unconverged)},
      {"converged", count(&Column::converged)},
      {"  of runs with a physical own solution (%)", percent(&Column::converged_physical, &Column::runs_physical)},
      {"own solve reaches a physical state from this start", count(&Column::runs_reached)},
      {"  of them converged (%)", percent(&Column::converged_reached, &Column::runs_reached)},
      {"converged where it does not (physical state)", count(&Column::converged_unreached)},
      {"passes median (converged)", median},
      {"passes p99 (converged)", p99},
      {"largest miss of converged flows (of the largest)", scientific(&Column::miss)},
      {"  on the network of seed", seed(&Column::miss_seed)},
      {"largest law miss of converged states (flow terms)", scientific(&Column::law_off)},
      {"  on the network of seed", seed(&Column::law_off_seed)},
      {"converged off the law by more than 10 RELXMA", count(&Column::off_law)},
      {"no fatal where the own solution has no physical state", count(&Column::exit0_unphysical)},
      {"  of them converged", count(&Column::exit0_unphysical_converged)},
  };
  // The rows': what they add, then the first kind's from the own solve's
  // reach on.
  std::vector<std::pair<const char*, Cell>> row_rows = {
      {"runs", count(&Column::runs)},
      {"  on networks with a physical own solution", count(&Column::runs_physical)},
      {"converged", count(&Column::converged)},
      {"  of runs with a physical own solution (%)", percent(&Column::converged_physical, &Column::runs_physical)},
      {"unconverged, no fatal (RELXMC >= RELXMA)", count(&Column::unconverged)},
      {"  one pass, every flow exactly 0", count(&Column::no_flow)},
      {"    of them on networks with a physical own solution", count(&Column::no_flow_physical)},
      {"    of them the damped Newton solves from this start", count(&Column::no_flow_newton)},
      {"fatal exits", count(&Column::fatal)},
      {"  of them on networks with a physical own solution", count(&Column::fatal_physical)},
      {"  networks with a fatal exit", networks(&Column::fatal_networks)},
      {"    of them with a physical own solution", networks(&Column::fatal_physical_networks)},
      {"  false \"no physical state\" (own solution physical)", count(&Column::false_verdicts)},
      {"not converged (physical own solution)", count(&Column::failed_physical)},
      {"  of them the damped Newton solves from this start", count(&Column::failed_physical_newton)},
      {"damped Newton from this start: a physical state", count(&Column::newton)},
      {"  of them converged (%)", percent(&Column::newton_converged, &Column::newton)},
      {"  of them unconverged, no fatal", count(&Column::newton_unconverged)},
      {"    of them one pass, every flow exactly 0", count(&Column::newton_no_flow)},
      {"  of them fatal", count(&Column::newton_fatal)},
  };
  row_rows.insert(row_rows.end(), wide_rows.begin() + 6, wide_rows.end());
  for (const auto& [name, cell] : kind.rows() ? row_rows : wide_rows) {
    std::printf("%-52s", name);
    for (const Column& k : columns) std::printf(" %14s", cell(k).c_str());
    std::printf("\n");
  }
  std::map<std::string, std::int64_t> messages;
  for (const Run& r : runs)
    if (taken(r) && r.fatal) ++messages[r.message];
  for (const auto& [text, n] : messages) std::printf("  fatal %6lld x %s\n", static_cast<long long>(n), text.c_str());
}

// What one run ended with, in words.
std::string describe(const Run& r) {
  if (r.fatal) return "fatal after " + std::to_string(r.passes) + " passes begun: " + r.problem;
  if (r.no_flow) return "unconverged after 1 pass, every flow exactly 0";
  if (!r.converged)
    return "unconverged after " + std::to_string(r.passes) + " passes, RELXMC " + std::to_string(r.relxmc);
  char miss[64];
  std::snprintf(miss, sizeof miss, "%.3g, law miss %.3g at link %d", r.miss, r.law_off, r.worst_link);
  return "converged in " + std::to_string(r.passes) + " passes, miss " + miss;
}

// Adds the states of `from` that `into` lacks (flows apart by more than
// 1E-6 of the largest), and takes its first physical state where it had none.
void merge(OwnSolution& into, const OwnSolution& from) {
  for (const testing::NetworkState& st : from.states) {
    const testing::NetworkState* near = into.nearest(st.flows);
    double largest = 0.0, apart = std::numeric_limits<double>::infinity();
    if (near != nullptr) {
      apart = 0.0;
      for (std::size_t i = 0; i < st.flows.size(); ++i) {
        largest = std::fmax(largest, std::fabs(st.flows[i]));
        apart = std::fmax(apart, std::fabs(st.flows[i] - near->flows[i]));
      }
    }
    if (apart <= 1.0e-6 * largest) continue;
    into.states.push_back(st);
    into.solved = true;
    if (!into.physical_state && st.physical()) {
      into.physical_state = true;
      into.pressures = st.pressures;
      into.flows = st.flows;
      into.conductances = st.conductances;
    }
  }
}

// One network: its own solution and its runs. A converged run that
// misses every state of the own solution by more than 1E-6 of the largest
// flow gives the own solution a start: from the run's state alone (its own
// Newton's method, to its own tolerances) it may find a state its own
// starts missed, which then joins its states (`other_states`; `guessed`
// counts those that were the network's first physical one). A row network's
// own solution takes the row scan's starts too (row_scan_guesses). With
// `newton`, the damped Newton from each start (by kStarts), and each run
// whether it reaches a physical state from the run's.
struct NetworkResult {
  bool loaded = false;
  std::int32_t guessed = 0, other_states = 0;
  OwnSolution own;
  OwnSolution newton[2];
  std::vector<Run> runs;
};
NetworkResult run_network(const Kind& kind, const Network& net, std::uint64_t seed, testing::OwnStarts starts,
                          const std::filesystem::path& print, bool newton, bool keep_states = false) {
  NetworkResult n;
  if (!load(net, 0.0, print)) return n;
  n.loaded = true;
  if (kind.rows()) starts.guesses = testing::row_scan_guesses();
  n.own = testing::own_solution(starts);
  if (newton)
    for (std::size_t s = 0; s < 2; ++s) n.newton[s] = testing::damped_newton(kStarts[s]);
  for (std::size_t s = 0; s < 2; ++s)
    for (const double dampm : kind.dampms) {
      n.runs.push_back(solve_once(kind, net, seed, kStarts[s], dampm, print));
      n.runs.back().newton = n.newton[s].physical() && pressures_determined(net);
    }
  for (Run& r : n.runs) {
    r.miss = miss_of(r, n.own);
    if (!r.converged || (r.miss >= 0.0 && r.miss <= 1.0e-6)) continue;
    if (!load(net, 0.0, print)) continue;
    testing::OwnStarts alone;
    alone.own = false;
    alone.guesses = {r.state};
    const OwnSolution from_run = testing::own_solution(alone);
    const bool had_physical = n.own.physical();
    merge(n.own, from_run);
    const double miss = miss_of(r, n.own);
    if (miss >= 0.0 && miss <= 1.0e-6) {
      ++n.other_states;
      n.guessed += !had_physical && n.own.physical() ? 1 : 0;
    }
  }
  for (Run& r : n.runs) {
    r.miss = miss_of(r, n.own);
    if (!keep_states) r.state = {};
  }
  return n;
}

// How far a state is off the network's law (the loaded network's, water at
// each node's pressure): per link its drop residual law(m) - drop and the
// flow that residual is worth (over the law's slope), per free node its
// balance with its source; printed where above 1E-9 of the largest flow.
void print_misses(const testing::NetworkGuess& g) {
  const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
  std::vector<testing::PipeEnd> ends;
  for (std::int32_t k = 1; k <= nf; ++k) {
    const double p = g.pressures[static_cast<std::size_t>(k - 1)], t = gar_fluidnodetemps(k);
    ends.push_back({gar_fluidnodeflowareas(k), gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k),
                    gar_fluidnodewallroughnesses(k), XRHO(p, t, 0.0, 2, FLAGS.NumThermalNodes + k),
                    XVISC(p, t, 0.0, 2, FLAGS.NumThermalNodes + k)});
  }
  double largest = 0.0;
  for (const double m : g.flows) largest = std::fmax(largest, std::fabs(m));
  std::vector<double> balance(static_cast<std::size_t>(nf) + 1, 0.0);
  for (std::int32_t k = 1; k <= nf; ++k) balance[static_cast<std::size_t>(k)] = gar_fluidnodemassflowsources(k);
  for (std::int32_t l = 1; l <= nl; ++l) {
    const std::int32_t a = testing::network_first(l), b = testing::network_second(l);
    const double m = g.flows[static_cast<std::size_t>(l - 1)];
    balance[static_cast<std::size_t>(a)] -= m;
    balance[static_cast<std::size_t>(b)] += m;
    const double drop = g.pressures[static_cast<std::size_t>(a - 1)] - g.pressures[static_cast<std::size_t>(b - 1)] +
                        gar_massflowlinkpressuresources(l);
    const double law = testing::network_law_drop(l, m, ends), h = 1.0e-7 * std::fmax(std::fabs(m), 1.0e-9);
    const double slope =
        (testing::network_law_drop(l, m + h, ends) - testing::network_law_drop(l, m - h, ends)) / (2.0 * h);
    if (std::fabs((law - drop) / slope) > 1.0e-9 * largest)
      std::printf("    link %d (%d -> %d): flow %.10g, drop %.6g Pa, law %.6g Pa, worth %.3g kg/s\n", l, a, b, m, drop,
                  law, (law - drop) / slope);
  }
  for (std::int32_t k = 1; k <= nf; ++k)
    if (!fixed_pressure(k) && std::fabs(balance[static_cast<std::size_t>(k)]) > 1.0e-9 * largest)
      std::printf("    node %d: balance %.3g kg/s\n", k, balance[static_cast<std::size_t>(k)]);
}

// The name of an own solution's start.
std::string start_name(std::int32_t start, const testing::OwnStarts& starts) {
  switch (start) {
    case testing::kStartGuess: return "a run's state";
    case testing::kStartRowScan: return "the row scan";
    case testing::kStartRest: return "rest";
    case testing::kStartFlowing: return "0.01 kg/s";
    case testing::kStartLaminar: return "laminar";
    case testing::kStartContinued: return "continuation";
    default: break;
  }
  return (start < testing::kStartRandom + starts.random ? "random " : "further random ") +
         std::to_string(start - testing::kStartRandom + 1);
}

// The network of one seed, its own solution's states, its runs, and how
// far each converged run's state is off the law (--show); where the damped
// Newton ran (the rows), where it ends from each start.
void show(const Kind& kind, const Network& net, std::uint64_t seed, const std::string& label,
          const testing::OwnStarts& starts, const std::filesystem::path& print) {
  std::printf("%s: %zu nodes, %zu links\n", label.c_str(), net.nodes.size(), net.links.size());
  for (std::size_t k = 0; k < net.nodes.size(); ++k) {
    const testing::NetNode& d = net.nodes[k];
    std::printf("  node %zu %c bore %.4g mm, %.3g m, roughness %.3g mm", k + 1, d.status, d.bore * 1e3, d.length,
                d.roughness * 1e3);
    if (d.pressure != testing::kRowBase) std::printf(", %.10g Pa", d.pressure);
    if (d.source != 0.0) std::printf(", source %.6g kg/s", d.source);
    std::printf("\n");
  }
  const NetworkResult n = run_network(kind, net, seed, starts, print, kind.rows(), true);
  if (!n.loaded || !load(net, 0.0, print)) {
    std::printf("not loaded\n");
    return;
  }
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l)
    std::printf("  link %d: %d -> %d, GP %g, head %g Pa\n", l, testing::network_first(l), testing::network_second(l),
                gar_massflowlinkfittinglosses(l), gar_massflowlinkpressuresources(l));
  for (std::size_t i = 0; i < n.own.states.size(); ++i) {
    const testing::NetworkState& st = n.own.states[i];
    std::printf("own state %zu from %s (%s):\n", i + 1, start_name(st.start, starts).c_str(),
                st.physical() ? "physical" : "not physical");
    for (std::size_t k = 0; k < st.pressures.size(); ++k) std::printf("  P%zu %.10g\n", k + 1, st.pressures[k]);
    for (std::size_t l = 0; l < st.flows.size(); ++l) std::printf("  m%zu %.10g\n", l + 1, st.flows[l]);
  }
  if (n.own.states.empty()) std::printf("own solution: no state found\n");
  for (std::size_t s = 0; s < 2 && kind.rows(); ++s) {
    std::printf("damped Newton from %s: ", kStarts[s] != 0.0 ? "0.01 kg/s" : "rest");
    if (n.newton[s].states.empty()) {
      std::printf("no state\n");
      continue;
    }
    const testing::NetworkState& st = n.newton[s].states.front();
    const testing::NetworkState* near = n.own.nearest(st.flows);
    std::printf("a %s state, own state %td's\n", st.physical() ? "physical" : "not physical",
                near != nullptr ? near - n.own.states.data() + 1 : 0);
  }
  for (const Run& r : n.runs) {
    std::printf("from %s at DAMPM %g: %s\n", r.start != 0.0 ? "0.01 kg/s" : "rest", r.dampm, describe(r).c_str());
    if (r.converged && !r.state.flows.empty()) print_misses(r.state);
  }
}

// A network written as a model description (--fixture: the rows of
// tests/data/fluid/rows/, say): its fluid nodes in order as the network's
// nodes 1, 2, ..., its links as listed, and the node mass sources given as
// (node number, kg/s), which the descriptions leave to a model's blocks.
// The description's start flows are not taken: the runs start from both
// starts.
Network fixture_network(const std::string& path, const std::vector<std::pair<std::int32_t, double>>& sources) {
  const mdb::ModelDescription d = mdb::load_description(path);
  Network net;
  std::map<std::int32_t, std::int32_t> index;
  for (const mdb::FluidNode& n : d.main.fluid_nodes) {
    testing::NetNode node{n.status, n.FD, n.FL};
    node.roughness = n.FF;
    node.pressure = n.P;
    net.nodes.push_back(node);
    index[n.number] = static_cast<std::int32_t>(net.nodes.size());
  }
  for (const auto& [number, source] : sources) {
    if (index.count(number) == 0) throw std::runtime_error("no fluid node " + std::to_string(number));
    net.nodes[static_cast<std::size_t>(index[number] - 1)].source = source;
  }
  for (const mdb::MassFlowLink& l : d.main.mass_flow_links)
    net.links.push_back({index.at(l.first.node), index.at(l.second.node), l.GP, 0.0});
  return net;
}

// One line for a run (--runs): kind, seed, start, DAMPM, outcome, passes,
// RELXMC, and whether the damped Newton reaches a physical state from the
// run's start.
void print_run(std::FILE* out, const Kind& kind, const Run& r, bool physical) {
  const std::string outcome = r.fatal       ? "fatal \"" + r.message + "\""
                              : r.converged ? std::string(r.law_off > kind.off_law() ? "converged off the law" : "converged")
                              : r.no_flow   ? std::string("unconverged, no flow")
                                            : std::string("unconverged");
  std::fprintf(out, "%s seed %llu start %g DAMPM %g: %s; passes %d; RELXMC %.3e; damped Newton %s; own %s\n", kind.name,
               static_cast<unsigned long long>(r.seed), r.start, r.dampm, outcome.c_str(), r.passes, r.relxmc,
               r.newton ? "reaches a physical state" : "does not", physical ? "physical" : "not physical");
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t count = 4000;
  std::uint64_t seed = 1, shown = 0;
  bool list = false;
  const Kind* kind = &kWide;
  std::string runs_file, fixture;
  std::vector<std::pair<std::int32_t, double>> sources;
  testing::OwnStarts starts;
  starts.every = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--count" && i + 1 < argc) {
      count = std::atoll(argv[++i]);
    } else if (a == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--show" && i + 1 < argc) {
      shown = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--starts" && i + 1 < argc) {
      starts.random = std::atoi(argv[++i]);
    } else if (a == "--more" && i + 1 < argc) {
      starts.more = std::atoi(argv[++i]);
    } else if (a == "--list") {
      list = true;
    } else if (a == "--kind" && i + 1 < argc && (argv[i + 1] == std::string_view("wide") ||
                                                 argv[i + 1] == std::string_view("rows"))) {
      kind = argv[++i] == std::string_view("rows") ? &kRows : &kWide;
    } else if (a == "--runs" && i + 1 < argc) {
      runs_file = argv[++i];
    } else if (a == "--fixture" && i + 1 < argc) {
      fixture = std::filesystem::absolute(argv[++i]).string();
    } else if (a == "--source" && i + 1 < argc && std::string_view(argv[i + 1]).find('=') != std::string_view::npos) {
      const std::string_view v = argv[++i];
      sources.emplace_back(std::atoi(std::string(v.substr(0, v.find('='))).c_str()),
                           std::strtod(std::string(v.substr(v.find('=') + 1)).c_str(), nullptr));
    } else {
      std::fprintf(stderr,
                   "usage: tna_hydraulic_networks [--kind wide|rows] [--count N] [--seed S] [--list] [--runs FILE] "
                   "[--show SEED] [--starts K] [--more K]\n"
                   "       tna_hydraulic_networks --fixture FILE [--source NODE=KG/S]... [--starts K] [--more K]\n");
      return 2;
    }
  }
  const std::filesystem::path home = std::filesystem::current_path();
  std::FILE* runs_out = nullptr;
  if (!runs_file.empty()) {
    runs_out = std::fopen(std::filesystem::absolute(runs_file).c_str(), "w");
    if (runs_out == nullptr) {
      std::fprintf(stderr, "tna_hydraulic_networks: cannot write %s\n", runs_file.c_str());
      return 2;
    }
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tna_hydraulic_networks_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  const std::filesystem::path print = dir / "print.txt";
  if (!fixture.empty()) {
    show(kRows, fixture_network(fixture, sources), 0, fixture, starts, print);
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);
    return 0;
  }
  if (shown != 0) {
    show(*kind, kind->network(shown), shown,
         std::string(kind->name) + " network of seed " + std::to_string(shown), starts, print);
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);
    return 0;
  }

  // The damped Newton runs on the rows, and on the first kind for --runs.
  const bool newton = kind->rows() || runs_out != nullptr;
  const auto began = std::chrono::steady_clock::now();
  std::vector<Run> runs;
  std::map<std::uint64_t, Verdict> verdicts;
  std::int64_t physical = 0, unphysical = 0, unsolved = 0, several = 0, unloaded = 0, guessed = 0, other = 0,
               undetermined = 0;
  // Networks by the start from which their first physical state was found:
  // rest, 0.01 kg/s, laminar, continuation, the first random starts, the
  // further ones, a run's state, the row scan.
  std::int64_t found_from[8] = {};
  for (std::int64_t i = 0; i < count; ++i) {
    const std::uint64_t s = seed + static_cast<std::uint64_t>(i);
    const Network net = kind->network(s);
    const NetworkResult n = run_network(*kind, net, s, starts, print, newton);
    if (!n.loaded) {
      ++unloaded;
      continue;
    }
    const OwnSolution& own = n.own;
    const bool determined = pressures_determined(net);
    undetermined += determined ? 0 : 1;
    verdicts[s].physical = own.physical() && determined;
    verdicts[s].reached_from_rest = own.reached_from_rest;
    verdicts[s].reached_from_flowing = own.reached_from_flowing;
    physical += own.physical() && determined ? 1 : 0;
    unphysical += own.solved && !(own.physical() && determined) ? 1 : 0;
    unsolved += own.solved ? 0 : 1;
    several += own.states.size() > 1 ? 1 : 0;
    guessed += n.guessed;
    other += n.other_states;
    for (const testing::NetworkState& st : own.states) {
      if (!st.physical()) continue;
      const std::int32_t from = st.start;
      ++found_from[from == testing::kStartRowScan                ? 7
                   : from == testing::kStartGuess                ? 6
                   : from < testing::kStartRandom                ? from
                   : from < testing::kStartRandom + starts.random ? 4
                                                                  : 5];
      break;
    }
    for (const Run& r : n.runs) {
      runs.push_back(r);
      if (runs_out != nullptr) print_run(runs_out, *kind, r, verdicts[s].physical);
      const bool notable =
          r.fatal || !r.converged || r.miss > 1.0e-6 || r.law_off > kind->off_law() || !verdicts[s].physical;
      if (!list || !notable) continue;
      const bool reached = r.start != 0.0 ? own.reached_from_flowing : own.reached_from_rest;
      std::printf("seed %llu from %s DAMPM %g: own %s%s; %s%s\n", static_cast<unsigned long long>(s),
                  r.start != 0.0 ? "0.01 kg/s" : "rest", r.dampm,
                  verdicts[s].physical ? "physical"
                  : !determined        ? "pressures undetermined"
                  : own.solved         ? "not physical"
                                       : "no state found",
                  verdicts[s].physical && !reached ? " (not from this start)" : "", describe(r).c_str(),
                  r.law_off > kind->off_law() ? " (off the law)" : "");
      std::fflush(stdout);
    }
  }
  if (runs_out != nullptr) std::fclose(runs_out);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const auto ll = [](std::int64_t v) { return static_cast<long long>(v); };
  std::printf("\nHydraulic passes (one FLHYSL call from the start, couple 0, as FLTNTS) on %lld %s, seeds %llu to "
              "%llu (%.0f s)\n",
              ll(count), kind->networks, static_cast<unsigned long long>(seed),
              static_cast<unsigned long long>(seed + static_cast<std::uint64_t>(count) - 1), seconds);
  std::printf("own solution: %lld physical, %lld with states only out of range (or pressures no fixed one\n"
              "determines: %lld), %lld without any state found, %lld with more than one state; %lld not loaded\n",
              ll(physical), ll(unphysical), ll(undetermined), ll(unsolved), ll(several), ll(unloaded));
  std::printf("first physical state from: rest %lld, 0.01 kg/s %lld, laminar %lld, continuation %lld,\n"
              "the first %d random starts %lld, further random starts %lld, a converged run's state %lld%s\n",
              ll(found_from[0]), ll(found_from[1]), ll(found_from[2]), ll(found_from[3]), starts.random,
              ll(found_from[4]), ll(found_from[5]), ll(found_from[6]),
              kind->rows() ? (", the row scan " + std::to_string(found_from[7])).c_str() : "");
  std::printf("states of the law found from a converged run's state, missed by the own starts: %lld (%lld\n"
              "networks' first physical state)\n",
              ll(other), ll(guessed));
  for (const double dampm : kind->dampms) print_table(*kind, dampm, runs, verdicts);
  if (kind->rows()) print_table(*kind, std::numeric_limits<double>::quiet_NaN(), runs, verdicts);
  std::filesystem::current_path(home);
  std::filesystem::remove_all(dir);
  return 0;
}
