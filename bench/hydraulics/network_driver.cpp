// Hydraulic network driver: the hydraulic passes (FLHYSL) on random water
// networks, judged against each network's own solution. Not run by ctest.
//
//   tna_hydraulic_networks [--kind wide|rows|neighbours] [--count N] [--seed S]
//                          [--list] [--runs FILE] [--show SEED] [--starts K]
//                          [--more K] [--classes]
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
// the runs the passes converge on where it does not. Then the unconverged
// runs by the largest flow they leave over the network's flow scale (below),
// and the fatal messages. --list adds a line for every run that is fatal,
// unconverged, misses by more than 1E-6 or ends without a fatal on a
// network without physical state (and whether the own solve reached its
// state from the run's start).
//
// The second (--kind rows): N row networks and their neighbours
// (tests/fluid/row_networks.hpp, row_network with kRowClasses: rows of 2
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
// verdicts, runs that end after one pass with every flow exactly 0, the
// runs the damped Newton solves from their start, and every refusal "no
// physical state" checked against the laws walked (below).
//
// The rows kind draws three further classes for 15 % of its seeds, from a
// stream of their own (RowMix::classes), every other seed's network as
// before (--kind neighbours draws every seed's so, none of the classes):
// a. junctions (13 %): a splitter and a merger of status "Q" or "S", whose
//    links take the momentum-flux terms, two parallel branches of different
//    bores between them; in 6 of 10 a valve in one branch closed (GP 0),
//    its other links resting on the junctions. Besides the four runs, such
//    a network is solved by a transient that closes the valve (class "v" in
//    the tables): from each start at each DAMPM, a call for each step of its
//    GP (open times 1, 0.1, 0.01, 0.001), then 4 calls closed, each call
//    from the state the last left; converged where every call converged,
//    its passes the sum (the --runs line gives each call's).
// b. loss-free rows whose ends have equal bores (1 %): 1 to 3 free nodes,
//    FF 0 on every node, GP 1E12 on every link, ends 1 to 1E4 Pa apart.
// c. rows at the edge of the pressure range (1 %): a narrow free node (2 or
//    3 mm), the ends' difference set on the loaded network to 1 -+ d (d from
//    1E-6 to 3E-2) times the one at which the row's laws, walked from the
//    upstream end, first take a pressure of the row to 0 (set_edge_ends):
//    just inside the range (a state whose narrow node, or downstream end,
//    stands a few pascals above 0) or just beyond it.
// Where its own starts and the row scan's find no physical state, the own
// solution of these also starts from the crossings of their rows' laws
// walked with each node's water at its own pressure (row_walk_guesses). A table for each class follows the kind's (with the
// networks, and for the transient the calls and those unconverged), and a
// line for each of their runs that fails: not converged where the own
// solution or the damped Newton from the run's start finds a physical
// state, a refusal the walk contradicts, or an unconverged call that leaves
// a flow above 10 flow scales. --classes lists the seeds that draw a class,
// and which (nothing is run).
//
// What both kinds measure besides:
// - An unconverged run (a transient: any unconverged call) leaves flows in
//   the arrays: the largest |flow| it leaves over the network's flow scale,
//   which is found without the code under test: the largest |flow| of the
//   own solution's physical states, else the largest flow at which a link
//   with a loss (a rough wall at an end, or a fitting loss, GP below 1E6)
//   carries the network's drop scale by its law (every other link at rest,
//   water at the loaded pressures), else 1E-3 kg/s; never a loss-free link's
//   law, which asks next to no drop at any flow. Counted above 10.
// - A refusal "no physical state" is checked against the laws walked
//   (check_refusal): the row its message names walked finely from its first
//   node, with each node's water at its own pressure and each pressure found
//   from the one before (check_row_walk: flows 0.58 % apart, 1E-12 to 1E4
//   kg/s either way of each rest flow of the row's links, the range's edges
//   by bisection, the extremes by golden-section search), or the dead end
//   it names walked from its fixed pressure (walk_dead_end). A refusal is a
//   false verdict where the walk finds a flow whose drop meets the ends'
//   difference with every pressure of the row in range; next to the figure
//   the message names goes the walk's extreme, and their relative gap.
//
// --runs FILE writes one line per run (kind, seed, start, DAMPM, outcome
// with a fatal message's first words, or whether a converged state is off
// the law, passes, RELXMC, whether the damped Newton reaches a physical
// state from the run's start: on the first kind it then runs too, and its
// tables stay as they are, and whether the own solution has a physical
// state), then the fields added since (the class, "-" for none; a
// transient's calls, how many ended unconverged and each call's passes; an
// unconverged run's flow left, flow scale and their ratio; a refusal's
// check against the walk), in the order run, for comparing two builds with
// diff (a transient's line is keyed "... DAMPM d closing"). --show SEED
// prints one network of the kind, its own states, its runs, on the rows the
// damped Newton from each start, and where the network is one row between
// two fixed pressures its laws walked against its ends' difference.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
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

#include "bench/hydraulics/load_in_process.hpp"
#include "fluid/finits.hpp"
#include "fluid/fluid_node_rules.hpp"
#include "fluid/hydraulics.hpp"
#include "fluidprops/dispatchers.hpp"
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
constexpr std::int32_t kNlooph = testing::kNetworkNlooph;
constexpr double kMindp = testing::kNetworkMindp;  // Pa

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
  bool rows() const { return std::string_view(name) != "wide"; }
};
const Kind kWide{"wide", "random water\nnetworks of the widened mix", testing::wide_network, {1.0, 0.5, 1.3}, 1.0e-9};
const Kind kRows{"rows", "random row\nnetworks, their neighbours and the further classes", testing::row_class_network,
                 {1.0, 0.5}, 1.0e-10};
// The rows kind without its further classes: every seed's network as the
// rows kind drew it before them (and as the tests draw the neighbours).
const Kind kNeighbours{"neighbours", "random row\nnetworks and their neighbours", testing::row_neighbour_network,
                       {1.0, 0.5}, 1.0e-10};

// What a class of the rows kind is, in the tables' words.
const char* class_name(char drawn) {
  switch (drawn) {
    case 'a': return "junctions (\"Q\", \"S\"), one call";
    case 'v': return "junctions, the valve closing over 8 calls";
    case 'b': return "loss-free rows whose ends have equal bores";
    case 'c': return "rows at the edge of the pressure range";
    default: break;
  }
  return "the rows and their neighbours";
}

// Loads the network in process as the fluid tests do (tests/support/
// load_fixture.hpp, FluidFixture::load_fluid): every state reset, the
// printed output into `print`, the model-data and analysis-case files
// written into the working folder, SCOMLD, FINITS; then the heads and the
// node mass sources, as a model's blocks put them on. False where the load
// or FINITS failed.
bool load(const Network& net, double start, const std::filesystem::path& print) {
  if (!bench::load_in_process(testing::network_description(net, start), print)) return false;
  testing::set_heads(net);
  testing::set_sources(net);
  return true;
}

// The controls of the hydraulic passes.
void set_controls(const Kind& kind, double dampm) {
  testing::set_network_controls(kind.relxma, dampm);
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
  char drawn = 0;                // the network's class (Network::drawn)
  // A transient that closes the network's valve (Network::valve): a call
  // for each step of kValveSteps, then kValveClosedCalls with the valve
  // closed, each from the state the last left; converged where every call
  // converged. Its passes: the sum; each call's too, and how many ended
  // unconverged.
  bool closing = false;
  std::vector<std::int32_t> call_passes;
  std::int32_t unconverged_calls = 0;
  // Where a call ended unconverged (not fatal): the largest |flow| it left
  // (the largest over such calls), and the network's flow scale
  // (flow_scale_of).
  double left = -1.0, scale = 0.0;
  // A refusal "no physical state" checked against the laws walked
  // (check_refusal): what it names, its figure and the walk's.
  enum class Walk { none, unparsed, unwalked, holds, contradicted } walk = Walk::none;
  std::string named;                                       // "at most", "at least", "no range", "pressure"
  double figure = std::numeric_limits<double>::quiet_NaN();  // the figure it names
  double walked = std::numeric_limits<double>::quiet_NaN();  // the walk's (the extreme, or the pressure)
  double gap = -1.0;                                       // |figure - walked| / max(|walked|, MINDP)
  double meets_flow = std::numeric_limits<double>::quiet_NaN();  // a row's, contradicted: a flow at which
                                                                 // the walk meets
  std::string full;     // the fatal message as printed, its parts joined
  double ratio() const { return left >= 0.0 && scale > 0.0 ? left / scale : -1.0; }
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

// The fatal message as the printed output holds it: its frame's lines (a
// line's first character is its carriage control) joined word by word by
// single blanks, from its problem (the run-end line's) to the end.
std::string printed_fatal(const std::filesystem::path& print, const std::string& problem) {
  std::ifstream in(print);
  std::string line, text;
  while (std::getline(in, line)) {
    std::istringstream words(line.empty() ? line : line.substr(1));
    std::string w;
    while (words >> w) text += (text.empty() ? "" : " ") + w;
  }
  std::string head = problem.substr(0, problem.find('@'));
  if (const auto colon = head.find(": "); colon != std::string::npos) head = head.substr(colon + 2);
  const auto at = head.empty() ? std::string::npos : text.rfind(head);
  return at == std::string::npos ? std::string() : text.substr(at);
}

// The largest |flow| the loaded arrays hold.
double largest_flow_held() {
  double big = 0.0;
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) big = std::fmax(big, std::fabs(gar_massflowlinkflowrates(l)));
  return big;
}

// Catches a call's run end into r (fatal, its message, the passes begun).
void take_fatal(Run& r, const std::filesystem::path& print, std::int32_t begun) {
  io::unit_flush(6);
  r.fatal = true;
  r.message = first_words(print.string());
  r.problem = fatal_problem(print.string());
  r.full = printed_fatal(print, r.problem);
  r.passes = begun;
  r.relxmc = GLOR.RELXMC;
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
  r.drawn = net.drawn;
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
    take_fatal(r, print, begun);
    return r;
  }
  if (!r.converged) r.left = largest_flow_held();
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

// The loaded link joining the network's link `i` (from 0)'s nodes in its
// direction (the loader orders the links); 0 where none.
std::int32_t loaded_link(const Network& net, std::size_t i) {
  const testing::NetLink& want = net.links[i];
  for (std::int32_t k = 1; k <= FLAGS.NumMassFlowLinks; ++k)
    if (testing::network_first(k) == want.first && testing::network_second(k) == want.second) return k;
  return 0;
}

// The transient that closes the network's valve (Run::closing), from the
// loaded start: before each call the valve's GP (its GP open times each of
// kValveSteps, then 0), couple 0, each call from the pressures and flows
// the last left. A call that ends the run ends the transient.
Run solve_closing(const Kind& kind, const Network& net, std::uint64_t seed, double start, double dampm,
                  const std::filesystem::path& print) {
  Run r;
  r.seed = seed;
  r.start = start;
  r.dampm = dampm;
  r.drawn = 'v';
  r.closing = true;
  if (!load(net, start, print)) {
    r.fatal = true;
    r.message = "(load failed)";
    return r;
  }
  const std::int32_t valve = loaded_link(net, static_cast<std::size_t>(net.valve - 1));
  set_controls(kind, dampm);
  std::int32_t begun = 0;
  ModelBlocks blocks;
  blocks.V10001 = [&begun] { ++begun; };
  register_model_blocks(blocks);
  testing::TestHydraulicWork work;
  work.build();
  std::vector<double> steps(std::begin(testing::kValveSteps), std::end(testing::kValveSteps));
  steps.insert(steps.end(), testing::kValveClosedCalls, 0.0);
  r.converged = true;
  for (const double step : steps) {
    gar_massflowlinkfittinglosses(valve) = net.valve_open * step;
    begun = 0;
    try {
      const HydraulicOutcome h = FLHYSL(work.work(), 0, 0.0);
      r.call_passes.push_back(h.passes);
      r.passes += h.passes;
      if (h.converged != 1) {
        r.converged = false;
        ++r.unconverged_calls;
        r.left = std::fmax(r.left, largest_flow_held());
      }
    } catch (const RunEnded&) {
      const std::int32_t before = r.passes;
      r.call_passes.push_back(begun);
      take_fatal(r, print, begun);
      r.passes += before;
      r.converged = false;
      return r;
    }
  }
  r.relxmc = GLOR.RELXMC;
  if (r.converged) {
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) r.state.pressures.push_back(gar_fluidnodepressures(k));
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) r.state.flows.push_back(gar_massflowlinkflowrates(l));
    const testing::LawMiss off = testing::law_miss(r.state, GLOR.MINFLO, GLOR.MINDP);
    r.law_off = std::fmax(off.link, off.node);
    r.worst_link = off.worst_link;
  }
  return r;
}

// The network's flow scale, independent of the passes (Run::scale): the
// largest |flow| of the own solution's physical states where it has one;
// else the largest flow, either way, at which a link with a loss (a rough
// wall at an end, FF above 0, or a fitting loss, GP below 1E6) carries the
// network's drop scale (the largest difference of fixed pressures or pump
// head, at least 1 Pa) by its law with water at the loaded pressures, every
// other link at rest (bisection within 1E3 kg/s); else 1E-3 kg/s. Never
// from a link without loss, whose law asks next to no drop at any flow.
// On the loaded network.
double flow_scale_of(const OwnSolution& own) {
  double scale = 0.0;
  for (const testing::NetworkState& st : own.states) {
    if (!st.physical()) continue;
    for (const double m : st.flows) scale = std::fmax(scale, std::fabs(m));
  }
  if (scale > 0.0) return scale;
  scale = testing::lossy_flow_scale();
  return scale > 0.0 ? scale : 1.0e-3;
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
    if (net.nodes[k - 1].status == 'J' || net.nodes[k - 1].status == 'R') {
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
  // Unconverged runs (no fatal) by the largest flow they leave over the
  // network's flow scale: above 10, and the largest ratio. Refusals "no
  // physical state" against the laws walked: checked, contradicted (a
  // false verdict), not checked; the largest gap between a named figure
  // and the walk's. Transients: calls, and calls unconverged.
  std::int64_t wild = 0, refusals = 0, refusals_held = 0, refusals_false = 0, refusals_unchecked = 0, calls = 0,
               calls_unconverged = 0;
  double ratio = 0.0, gap = 0.0;
  std::uint64_t ratio_seed = 0, gap_seed = 0;
  std::set<std::uint64_t> networks;

  void add(const Run& r, const Verdict& v, double off_law_above) {
    const bool physical = v.physical;
    const bool reached = r.start != 0.0 ? v.reached_from_flowing : v.reached_from_rest;
    ++runs;
    networks.insert(r.seed);
    calls += r.closing ? static_cast<std::int64_t>(r.call_passes.size()) : 1;
    calls_unconverged += r.closing ? r.unconverged_calls : !r.fatal && !r.converged ? 1 : 0;
    if (r.ratio() >= 0.0) {
      wild += r.ratio() > 10.0 ? 1 : 0;
      if (r.ratio() > ratio) {
        ratio = r.ratio();
        ratio_seed = r.seed;
      }
    }
    if (says_no_physical_state(r)) {
      ++refusals;
      refusals_held += r.walk == Run::Walk::holds ? 1 : 0;
      refusals_false += r.walk == Run::Walk::contradicted ? 1 : 0;
      refusals_unchecked += r.walk != Run::Walk::holds && r.walk != Run::Walk::contradicted ? 1 : 0;
      if (r.gap > gap) {
        gap = r.gap;
        gap_seed = r.seed;
      }
    }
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
                 const std::map<std::uint64_t, Verdict>& verdicts, char drawn = 0) {
  // The tables of the kind hold its one-call runs; a class's (drawn) its
  // runs alone.
  const auto taken = [dampm, drawn](const Run& r) {
    return (std::isnan(dampm) || r.dampm == dampm) && (drawn == 0 ? !r.closing : r.drawn == drawn);
  };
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
    if (drawn != 0) std::printf("\nThe class: %s", class_name(drawn));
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
  const auto ratio = [](double Column::*field) -> Cell {
    return [field](const Column& k) {
      char b[32];
      std::snprintf(b, sizeof b, "%.2e", k.*field);
      return std::string(b);
    };
  };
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
      {"unconverged leaving a flow above 10 flow scales", count(&Column::wild)},
      {"  the largest flow left over the flow scale", ratio(&Column::ratio)},
      {"  on the network of seed", seed(&Column::ratio_seed)},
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
  const std::vector<std::pair<const char*, Cell>> refusal_rows = {
      {"\"no physical state\", checked against the laws walked", count(&Column::refusals)},
      {"  the walk finds no state (the verdict holds)", count(&Column::refusals_held)},
      {"  the walk finds a state (a false verdict)", count(&Column::refusals_false)},
      {"  not checked (message, row or dead end not walked)", count(&Column::refusals_unchecked)},
      {"  largest gap, figure named to the walk's (relative)", ratio(&Column::gap)},
      {"  on the network of seed", seed(&Column::gap_seed)},
  };
  row_rows.insert(row_rows.end(), refusal_rows.begin(), refusal_rows.end());
  if (drawn != 0) {
    row_rows.insert(row_rows.begin(), {"networks", networks(&Column::networks)});
    if (drawn == 'v') {
      row_rows.insert(row_rows.begin() + 2, {"calls", count(&Column::calls)});
      row_rows.insert(row_rows.begin() + 3, {"  of them unconverged", count(&Column::calls_unconverged)});
    }
  }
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
  std::string calls;
  if (r.closing) {
    calls = "closing (passes by call";
    for (const std::int32_t p : r.call_passes) calls += " " + std::to_string(p);
    calls += ", " + std::to_string(r.unconverged_calls) + " unconverged): ";
  }
  std::string walk;
  if (r.walk != Run::Walk::none) {
    static const char* const words[] = {"", "unparsed", "not walked", "the walk finds no state",
                                        "THE WALK FINDS A STATE"};
    char b[160];
    std::snprintf(b, sizeof b, "; %s (named %s %.5g, walked %.10g%s)", words[static_cast<int>(r.walk)],
                  r.named.c_str(), r.figure, r.walked,
                  r.walk == Run::Walk::contradicted && std::isfinite(r.meets_flow)
                      ? (", meets at " + std::to_string(r.meets_flow) + " kg/s").c_str()
                      : "");
    walk = b;
  }
  if (r.fatal) return calls + "fatal after " + std::to_string(r.passes) + " passes begun: " + r.problem + walk;
  if (r.no_flow) return "unconverged after 1 pass, every flow exactly 0";
  if (!r.converged) {
    char b[96] = "";
    if (r.left >= 0.0) std::snprintf(b, sizeof b, ", leaving %.3g kg/s, %.3g flow scales", r.left, r.ratio());
    return calls + "unconverged after " + std::to_string(r.passes) + " passes, RELXMC " + std::to_string(r.relxmc) + b;
  }
  char miss[64];
  std::snprintf(miss, sizeof miss, "%.3g, law miss %.3g at link %d", r.miss, r.law_off, r.worst_link);
  return calls + "converged in " + std::to_string(r.passes) + " passes, miss " + miss;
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

// A refusal "no physical state" checked against the laws walked, on the
// loaded network (Run::walk): the row its message names ("The links from
// node A to node B ask at most / at least X Pa ..., where their ends hold
// Y Pa", or "... ask pressures no fluid can have at any flow ...") walked
// finely from A (check_row_walk), or the dead end it names ("... ask
// pressure P Pa, which no fluid can have ... node N") walked from its fixed
// pressure (walk_dead_end), or one named relative to a free root ("... a
// pressure that differs from node R's by D Pa ... node N") walked from the
// root at its loaded pressure. Contradicted where the walk finds a flow
// whose drop meets the ends' difference with every pressure of the row in
// range (a dead end: its forced pressures all in range). The walk's extreme
// (the dead end's pressure, or its difference from the root's) goes next to
// the figure named. A message this does not parse, a row or a dead end not
// found as such, is left unchecked. `checked` keeps what each named row or
// dead end gave.
void check_refusal(Run& r, std::map<std::string, Run>& checked) {
  static const std::regex row_bound(
      R"(The links from node (\d+) to node (\d+) ask (at most|at least) (\S+) Pa across them at any flow( that keeps their pressures in range)?, where their ends hold (\S+) Pa)");
  static const std::regex row_none(
      R"(The links from node (\d+) to node (\d+) ask pressures no fluid can have at any flow, where their ends hold (\S+) Pa)");
  static const std::regex dead_end(R"(asks? pressure (\S+) Pa, which no fluid can have.*?[Nn]ode (\d+) in)");
  static const std::regex relative(R"(differs from node (\d+)'s by (\S+) Pa.*?[Nn]ode (\d+) in)");
  static const std::regex sound(
      R"(The passes end with link (\d+), from node (\d+) to node (\d+), at (\S+) kg/s, (\S+) of the flow at which)");
  const auto index_of = [](const std::string& number) {
    const std::int32_t user = std::atoi(number.c_str());
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
      if (gar_fluidnodenums(k) == user) return k;
    return 0;
  };
  std::smatch m;
  std::string key;
  std::int32_t a = 0, b = 0, node = 0, root = 0;
  if (std::regex_search(r.full, m, row_bound)) {
    r.named = m[3].str();
    r.figure = std::strtod(m[4].str().c_str(), nullptr);
    a = index_of(m[1].str());
    b = index_of(m[2].str());
    key = "row " + m[1].str() + " " + m[2].str() + " " + r.named;
  } else if (std::regex_search(r.full, m, row_none)) {
    r.named = "no range";
    a = index_of(m[1].str());
    b = index_of(m[2].str());
    key = "row " + m[1].str() + " " + m[2].str() + " " + r.named;
  } else if (std::regex_search(r.full, m, dead_end)) {
    r.named = "pressure";
    r.figure = std::strtod(m[1].str().c_str(), nullptr);
    node = index_of(m[2].str());
    key = "dead end " + m[2].str();
  } else if (std::regex_search(r.full, m, relative)) {
    r.named = "relative";
    r.figure = std::strtod(m[2].str().c_str(), nullptr);
    root = index_of(m[1].str());
    node = index_of(m[3].str());
    key = "dead end " + m[3].str() + " from " + m[1].str();
  } else if (std::regex_search(r.full, m, sound)) {
    // The named flow over the one at which the upstream node's fluid, at
    // its loaded state, moves through its bore at its speed of sound (the
    // density's change over 1E-4 of the pressure either way); holds at
    // 0.9 of it or beyond.
    r.named = "sound";
    r.figure = std::strtod(m[5].str().c_str(), nullptr);
    const double flow = std::strtod(m[4].str().c_str(), nullptr);
    const std::int32_t u = index_of(flow > 0.0 ? m[2].str() : m[3].str());
    r.walk = Run::Walk::unwalked;
    if (u > 0) {
      const double p = gar_fluidnodepressures(u) + GLOR.PABS, t = gar_fluidnodetemps(u), step = 1.0e-4 * p;
      const double x = gar_fluidnodevapourqualities(u);
      const std::int32_t type = fluid_type_of(u), at_node = FLAGS.NumThermalNodes + u;
      const double k = 1.0 / XRHO(p - step, t, x, type, at_node) - 1.0 / XRHO(p + step, t, x, type, at_node);
      const double sonic = gar_fluidnodeflowareas(u) / std::sqrt(k / (2.0 * step));
      r.walked = std::fabs(flow) / sonic;
      r.walk = r.walked >= 0.9 ? Run::Walk::holds : Run::Walk::contradicted;
    }
    r.gap = std::fabs(r.figure - r.walked) / r.walked;
    return;
  } else {
    r.walk = Run::Walk::unparsed;
    return;
  }
  const double figure = r.figure;
  if (const auto at = checked.find(key); at != checked.end()) {
    r.walk = at->second.walk;
    r.walked = at->second.walked;
    r.meets_flow = at->second.meets_flow;
  } else {
    r.walk = Run::Walk::unwalked;
    if (a > 0 && b > 0) {
      const testing::RowWalkCheck c = testing::check_row_walk(a, b);
      if (c.found) {
        r.walk = c.meets ? Run::Walk::contradicted : Run::Walk::holds;
        r.walked = r.named == "at most" ? c.most : r.named == "at least" ? c.least : r.walked;
        r.meets_flow = c.meets_flow;
      }
    } else if (node > 0 && root == 0) {
      const testing::DeadEndWalk w = testing::walk_dead_end(node);
      if (w.found) {
        r.walk = w.in_range ? Run::Walk::contradicted : Run::Walk::holds;
        r.walked = w.pressure;
      }
    } else if (node > 0 && root > 0) {
      // Relative to a free root: walked from the root at its loaded
      // pressure (the verdict holds here where the walk leaves the range
      // from there).
      const testing::DeadEndWalk w = testing::walk_dead_end(node, root, gar_fluidnodepressures(root));
      if (w.found) {
        r.walk = w.in_range ? Run::Walk::contradicted : Run::Walk::holds;
        r.walked = w.above;
      }
    }
    checked[key] = r;
  }
  // (Relative to the walk's figure, at least MINDP: a row whose laws ask
  // next to nothing walks to an extreme of the pressures' rounding.)
  if (std::isfinite(figure) && std::isfinite(r.walked))
    r.gap = std::fabs(figure - r.walked) / std::fmax(std::fabs(r.walked), kMindp);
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
  // The further classes' rows without a physical state so far: also from
  // the crossings of their laws walked with each node's water at its own
  // pressure (the other seeds' own solutions stay as they were).
  if (net.drawn != 0 && !n.own.physical()) {
    testing::OwnStarts walked;
    walked.own = false;
    walked.guesses = testing::row_walk_guesses();
    if (!walked.guesses.empty()) merge(n.own, testing::own_solution(walked));
  }
  if (newton)
    for (std::size_t s = 0; s < 2; ++s) n.newton[s] = testing::damped_newton(kStarts[s]);
  for (std::size_t s = 0; s < 2; ++s)
    for (const double dampm : kind.dampms) {
      n.runs.push_back(solve_once(kind, net, seed, kStarts[s], dampm, print));
      n.runs.back().newton = n.newton[s].physical() && pressures_determined(net);
    }
  if (net.valve > 0)
    for (std::size_t s = 0; s < 2; ++s)
      for (const double dampm : kind.dampms) n.runs.push_back(solve_closing(kind, net, seed, kStarts[s], dampm, print));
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
  if (!load(net, 0.0, print)) return n;
  const double scale = flow_scale_of(n.own);
  std::map<std::string, Run> checked;
  for (Run& r : n.runs) {
    r.scale = scale;
    if (says_no_physical_state(r)) check_refusal(r, checked);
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
    const double law = testing::network_law_drop(l, m, ends, &g.flows), h = 1.0e-7 * std::fmax(std::fabs(m), 1.0e-9);
    const double slope = (testing::network_law_drop(l, m + h, ends, &g.flows) -
                          testing::network_law_drop(l, m - h, ends, &g.flows)) /
                         (2.0 * h);
    if (std::fabs((law - drop) / slope) > 1.0e-9 * largest)
      std::printf("    link %d (%d -> %d): flow %.10g, drop %.6g Pa, law %.6g Pa, worth %.3g kg/s\n", l, a, b, m, drop,
                  law, (law - drop) / slope);
    // A junction link at rest: its drop against its jump's two sides there.
    if (const testing::RestSides rest = testing::network_rest_sides(l, ends, &g.flows);
        !testing::network_closed(l) && rest.apart() && std::fabs(m) <= GLOR.MINFLO)
      std::printf("    link %d (%d -> %d) at rest (flow %.3g): drop %.10g Pa, its law's sides at rest %.10g and %.10g Pa\n",
                  l, a, b, m, drop, rest.at, rest.above);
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
  if (net.drawn != 0) std::printf("  class %c: %s\n", net.drawn, class_name(net.drawn));
  if (net.valve > 0)
    std::printf("  valve: link %d -> %d, GP %g open, closed in the network\n", net.links[static_cast<std::size_t>(net.valve - 1)].first,
                net.links[static_cast<std::size_t>(net.valve - 1)].second, net.valve_open);
  if (net.edge != 0.0)
    std::printf("  ends' difference %.10g times the one at the range's edge, flowing from node %s\n", std::fabs(net.edge),
                net.edge > 0.0 ? "1" : "the last");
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
  if (!n.runs.empty()) std::printf("flow scale %.6g kg/s\n", n.runs.front().scale);
  // Where it is a row between two fixed pressures: its laws walked
  // (check_row_walk) against its ends' difference.
  std::vector<std::int32_t> held;
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
    if (fixed_pressure(k)) held.push_back(k);
  if (held.size() == 2) {
    const testing::RowWalkCheck c = testing::check_row_walk(held[0], held[1]);
    if (c.found)
      std::printf("the row's laws walked from node %d: drops from %.10g to %.10g Pa with every pressure in range, its "
                  "ends hold %.10g Pa: %s%.10g kg/s)\n",
                  held[0], c.least, c.most, gar_fluidnodepressures(held[0]) - gar_fluidnodepressures(held[1]),
                  c.meets ? "met (near " : "not met (", c.meets ? c.meets_flow : 0.0);
  }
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

// The network of a seed of the kind, its ends set where it is a row at the
// range's edge (set_edge_ends, on it loaded).
Network network_of(const Kind& kind, std::uint64_t seed, const std::filesystem::path& print) {
  Network net = kind.network(seed);
  if (net.edge != 0.0 && load(net, 0.0, print)) testing::set_edge_ends(net);
  return net;
}

// One line for a run (--runs): kind, seed, start, DAMPM, outcome, passes,
// RELXMC, and whether the damped Newton reaches a physical state from the
// run's start.
// Then, added after those: the network's class ("class -": none); a
// transient's calls, how many ended unconverged and each call's passes; an
// unconverged run's largest flow left, the flow scale and their ratio; a
// refusal's check against the walk, the figure named and the walk's, their
// gap, and where contradicted a flow at which the walk meets the ends'
// difference. A transient's line is keyed "... DAMPM d closing".
void print_run(std::FILE* out, const Kind& kind, const Run& r, bool physical) {
  const std::string outcome = r.fatal       ? "fatal \"" + r.message + "\""
                              : r.converged ? std::string(r.law_off > kind.off_law() ? "converged off the law" : "converged")
                              : r.no_flow   ? std::string("unconverged, no flow")
                                            : std::string("unconverged");
  std::fprintf(out, "%s seed %llu start %g DAMPM %g%s: %s; passes %d; RELXMC %.3e; damped Newton %s; own %s", kind.name,
               static_cast<unsigned long long>(r.seed), r.start, r.dampm, r.closing ? " closing" : "", outcome.c_str(),
               r.passes, r.relxmc, r.closing ? "not run" : r.newton ? "reaches a physical state" : "does not",
               physical ? "physical" : "not physical");
  std::fprintf(out, "; class %c", r.drawn != 0 ? r.drawn : '-');
  if (r.closing) {
    std::string each;
    for (const std::int32_t p : r.call_passes) each += (each.empty() ? "" : "/") + std::to_string(p);
    std::fprintf(out, "; calls %zu, unconverged %d, by call %s", r.call_passes.size(), r.unconverged_calls,
                 each.c_str());
  }
  if (r.left >= 0.0) std::fprintf(out, "; left %.3e kg/s, scale %.3e kg/s, ratio %.3e", r.left, r.scale, r.ratio());
  if (r.walk != Run::Walk::none) {
    static const char* const words[] = {"", "unparsed", "unchecked", "holds", "contradicted"};
    std::fprintf(out, "; walk %s", words[static_cast<int>(r.walk)]);
    if (!r.named.empty()) std::fprintf(out, ", named %s %.5e, walked %.10e", r.named.c_str(), r.figure, r.walked);
    if (r.gap >= 0.0) std::fprintf(out, ", gap %.3e", r.gap);
    if (r.walk == Run::Walk::contradicted && std::isfinite(r.meets_flow))
      std::fprintf(out, ", meets at %.10e kg/s", r.meets_flow);
  }
  std::fprintf(out, "\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t count = 4000;
  std::uint64_t seed = 1, shown = 0;
  bool list = false, classes = false;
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
    } else if (a == "--classes") {
      classes = true;
    } else if (a == "--kind" && i + 1 < argc && (argv[i + 1] == std::string_view("wide") ||
                                                 argv[i + 1] == std::string_view("rows") ||
                                                 argv[i + 1] == std::string_view("neighbours"))) {
      const std::string_view k = argv[++i];
      kind = k == "rows" ? &kRows : k == "neighbours" ? &kNeighbours : &kWide;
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
                   "usage: tna_hydraulic_networks [--kind wide|rows|neighbours] [--count N] [--seed S] [--list] [--runs FILE] "
                   "[--show SEED] [--starts K] [--more K] [--classes]\n"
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
  if (classes) {
    // The seeds that draw a further class, and which (nothing is run; a row
    // at the range's edge is loaded for its ends' pressures).
    for (std::int64_t i = 0; i < count; ++i) {
      const std::uint64_t s = seed + static_cast<std::uint64_t>(i);
      const Network net = network_of(*kind, s, print);
      if (net.drawn == 0) continue;
      std::printf("%llu %c%s", static_cast<unsigned long long>(s), net.drawn, net.valve > 0 ? " valve" : "");
      if (net.edge != 0.0)
        std::printf(" ends %.10g and %.10g Pa", net.nodes.front().pressure, net.nodes.back().pressure);
      std::printf("\n");
    }
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);
    return 0;
  }
  if (shown != 0) {
    show(*kind, network_of(*kind, shown, print), shown,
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
    const Network net = network_of(*kind, s, print);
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
  if (kind == &kRows) {
    for (const char drawn : {'a', 'v', 'b', 'c'})
      print_table(*kind, std::numeric_limits<double>::quiet_NaN(), runs, verdicts, drawn);
    // The runs of the further classes on which the passes fail: not
    // converged where the own solution or the damped Newton from the run's
    // start finds a physical state, a refusal the walk contradicts, an
    // unconverged call that leaves a flow above 10 flow scales.
    std::printf("\nRuns of the further classes that fail (a: junctions, v: the valve closing, b: loss-free,\n"
                "c: at the edge of the range):\n");
    std::int64_t failing = 0;
    for (const Run& r : runs) {
      if (r.drawn == 0) continue;
      const bool own_physical = verdicts.at(r.seed).physical;
      std::string why;
      if ((r.fatal || !r.converged) && (own_physical || r.newton))
        why += own_physical ? "not converged, own physical" : "not converged, damped Newton physical";
      if (r.walk == Run::Walk::contradicted) why += std::string(why.empty() ? "" : "; ") + "a false verdict";
      if (r.ratio() > 10.0) why += std::string(why.empty() ? "" : "; ") + "flows above 10 flow scales";
      if (why.empty()) continue;
      ++failing;
      std::printf("  %c seed %llu from %s DAMPM %g: %s: %s\n", r.drawn, static_cast<unsigned long long>(r.seed),
                  r.start != 0.0 ? "0.01 kg/s" : "rest", r.dampm, why.c_str(), describe(r).c_str());
    }
    std::printf("  (%lld runs)\n", static_cast<long long>(failing));
  }
  std::filesystem::current_path(home);
  std::filesystem::remove_all(dir);
  return 0;
}
