// Row derivation: the reference states of the row fixtures
// (tests/data/fluid/rows/README.md), derived from the links' law as the
// tests write it out (tests/fluid/friction_law.hpp, network_law_drop and
// own_solution in tests/fluid/random_networks.hpp, the row walk in
// tests/fluid/row_walk.hpp) with the library's water (XRHO, XVISC) at each
// node's own pressure. The hydraulic passes are not called. Run by hand:
//
//   tna_row_derivation [row4213|narrow|equal|pump|all] [--starts K] [--heads FROM TO STEP] [--flows]
//
// Each fixture is loaded in process as the fluid tests load it (model-data
// file written by the model-data writer, the loader, FINITS) in a folder of
// its own under the system's temporary folder; then:
//
// - row4213: ROW4213's states (the crossings of its walk), each node's
//   pressure and water, the law's miss at the walked state (law_miss), and
//   the same with 2-bar water in every node (the README's earlier table);
// - narrow: ROW4213 with node 102's bore halved to 2 mm (FLA pi FD^2 / 4)
//   and P(103) = P(101) - 36.78 Pa: the row's drop P(101) - P(103) walked
//   against its flow from rest to the edge of the pressure range (node
//   102's pressure at 0 Pa) either way, whether it rises all the way, and
//   its states;
// - equal: ROWEQUAL ("J" 10 mm -> 30 mm <- "J" 10 mm, no loss) with its ends
//   1, 10, 100 and 1000 Pa apart either way about 2 bar: the states, the
//   drop with one density, and the edge of the range (the middle node's
//   pressure at 1E9 Pa);
// - pump: ROW5040 with its sources and a head S on link 107 -> 106, S from
//   0 to 30 Pa in steps of 0.5 Pa (--heads): every state the independent solve finds
//   (own_solution with every own start and K random ones, default 100,
//   then the states of the neighbouring heads and the row scan's starts as
//   guesses, and the damped Newton from rest and from 0.01 kg/s), swept up
//   and down the heads; with --flows, every state's flows and pressures.
//
// Tables in Markdown on standard output; the printed output of the loads
// goes to a file in the folder.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/hydraulics/load_in_process.hpp"
#include "fluid/finits.hpp"
#include "fluid/fluid_node_rules.hpp"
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
#include "tests/fluid/random_networks.hpp"
#include "tests/fluid/row_networks.hpp"
#include "tests/fluid/row_walk.hpp"
#include "thermal/solution_seams.hpp"
#include "tools/acd_writer/acd_writer.hpp"
#include "tools/mdb_writer/description_json.hpp"
#include "tools/mdb_writer/mdb_writer.hpp"

namespace {

using namespace tna;
using namespace tna::testing;

constexpr double kPi = 3.1415926535897931;

std::filesystem::path g_print;

// Loads the description in process (as the network benchmark and the fluid
// tests do), then puts the node sources on (fluid node user number, kg/s,
// at the node's temperature). False where the load or FINITS failed.
bool load(const mdb::ModelDescription& d, const std::vector<std::pair<std::int32_t, double>>& sources = {}) {
  if (!bench::load_in_process(d, g_print)) return false;
  for (const auto& [number, source] : sources) {
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
      if (gar_fluidnodenums(k) != number) continue;
      gar_fluidnodemassflowsources(k) = source;
      gar_fluidnodemasssourcetemps(k) = gar_fluidnodetemps(k);
    }
  }
  return true;
}

mdb::ModelDescription fixture(const std::string& stem) {
  return mdb::load_description(std::string(TNA_ROWS_DIR) + "/" + stem + ".json");
}

mdb::FluidNode& node_of(mdb::ModelDescription& d, std::int32_t number) {
  for (mdb::FluidNode& n : d.main.fluid_nodes)
    if (n.number == number) return n;
  std::fprintf(stderr, "no fluid node %d\n", number);
  std::exit(2);
}

std::int32_t index_of(std::int32_t number) {
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
    if (gar_fluidnodenums(k) == number) return k;
  std::fprintf(stderr, "no fluid node %d\n", number);
  std::exit(2);
}

std::int32_t link_of(std::int32_t first, std::int32_t second) {
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l)
    if (gar_fluidnodenums(network_first(l)) == first && gar_fluidnodenums(network_second(l)) == second) return l;
  std::fprintf(stderr, "no link %d -> %d\n", first, second);
  std::exit(2);
}

double water_density(std::int32_t k, double p) { return chain_pipe_end(k, p).density; }

// The law's miss at a walked state (law_miss: flow terms over the largest
// flow).
LawMiss miss_of(const ChainWalk& w) {
  NetworkGuess state;
  state.pressures = w.pressures;
  state.flows = w.flows;
  return law_miss(state);
}

// The row's drop, its first held pressure less the walk's last one, over
// 20,000 flows from rest to `edge` and flows approaching the edge by powers
// of 10: how often it rises and falls between neighbours by more than the
// rounding of the pressures walked (8 units in the last place of the
// largest), and its largest and least values.
void rise_report(const ChainRow& row, double edge) {
  const double p_first = gar_fluidnodepressures(row.nodes.front());
  const std::int32_t last = row.nodes.back();
  double largest_pressure = 0.0;
  const auto drop = [&](double q) {
    const ChainWalk w = walk_chain(row, q);
    for (const double p : w.pressures) largest_pressure = std::fmax(largest_pressure, std::fabs(p));
    return p_first - (w.miss + gar_fluidnodepressures(last));
  };
  std::vector<double> qs;
  for (int i = 0; i <= 20000; ++i) qs.push_back(edge * i / 20000.0);
  for (int k = 1; k <= 15; ++k) qs.push_back(edge * (1.0 - std::pow(10.0, -k)));
  std::sort(qs.begin(), qs.end(), [&](double a, double b) { return std::fabs(a) < std::fabs(b); });
  qs.erase(std::unique(qs.begin(), qs.end()), qs.end());
  double before = drop(qs[0]), most = before, most_at = 0.0, least = before, least_at = 0.0;
  std::int32_t rises = 0, falls = 0;
  double last_rise = 0.0, last_fall = 0.0, deepest_fall = 0.0;
  for (std::size_t i = 1; i < qs.size(); ++i) {
    largest_pressure = 0.0;
    const double v = drop(qs[i]);
    const double rounding = 8.0 * std::numeric_limits<double>::epsilon() * largest_pressure;
    if (v > before + rounding) {
      ++rises;
      last_rise = qs[i];
    }
    if (v < before - rounding) {
      ++falls;
      last_fall = qs[i];
      deepest_fall = std::fmax(deepest_fall, before - v);
    }
    if (v > most) {
      most = v;
      most_at = qs[i];
    }
    if (v < least) {
      least = v;
      least_at = qs[i];
    }
    before = v;
  }
  std::printf(
      "Over %zu flows from rest to the edge (%.15g kg/s): the drop rises between neighbours beyond rounding "
      "%d times (the last at %.6g kg/s) and falls %d times (the last at %.6g kg/s, the most by %.3g Pa); its largest "
      "%.10g Pa at "
      "%.12g kg/s, its least %.10g Pa at %.12g kg/s.\n\n",
      qs.size(), edge, rises, last_rise, falls, last_fall, deepest_fall, most, most_at, least, least_at);
}

// ---- ROW4213 ----

void row4213() {
  if (!load(fixture("row4213"))) std::exit(3);
  const ChainRow row = loaded_chain();
  const std::int32_t n101 = index_of(101), n102 = index_of(102), n103 = index_of(103);
  std::printf("## ROW4213\n\nEnds: P(101) %.10f Pa, P(103) %.10f Pa, %.10f Pa apart.\n\n", gar_fluidnodepressures(n101),
              gar_fluidnodepressures(n103), gar_fluidnodepressures(n101) - gar_fluidnodepressures(n103));
  for (const double water_at : {0.0, 2.0e5}) {
    std::printf("%s\n\n", water_at > 0.0 ? "Water at 2 bar in every node:" : "Water at each node's own pressure:");
    std::printf(
        "| state | row flow, kg/s | P(102), Pa | rho(101) | rho(102) | rho(103) | law miss (links, nodes) | rounds "
        "|\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    int n = 0;
    for (const double q : chain_crossings(row, water_at)) {
      const ChainWalk w = walk_chain(row, q, water_at);
      const auto rho = [&](std::int32_t k) {
        return water_density(k, water_at > 0.0 ? water_at : w.pressures[static_cast<std::size_t>(k - 1)]);
      };
      const LawMiss m = water_at > 0.0 ? LawMiss{} : miss_of(w);
      std::printf("| %d | %.12g | %.6f | %.9f | %.9f | %.9f | %.1e, %.1e | %d |\n", ++n, q,
                  w.pressures[static_cast<std::size_t>(n102 - 1)], rho(n101), rho(n102), rho(n103), m.link, m.node,
                  w.rounds);
    }
    std::printf("\n");
  }
}

// ---- ROW4213 with node 102 at 2 mm ----

void narrow() {
  mdb::ModelDescription d = fixture("row4213");
  mdb::FluidNode& n102d = node_of(d, 102);
  n102d.FD = 0.002;
  n102d.FLA = kPi * n102d.FD * n102d.FD / 4.0;
  node_of(d, 103).P = node_of(d, 101).P - 36.78;
  if (!load(d)) std::exit(3);
  const ChainRow row = loaded_chain();
  const std::int32_t n101 = index_of(101), n102 = index_of(102), n103 = index_of(103);
  const double p1 = gar_fluidnodepressures(n101), ends = p1 - gar_fluidnodepressures(n103);
  std::printf("## ROW4213 with node 102 at 2 mm, P(103) = P(101) - 36.78 Pa\n\n");
  std::printf("FLA(102) = %.17g m2; the ends %.10f Pa apart.\n\n", gar_fluidnodeflowareas(n102), ends);
  const auto drop = [&](double q) { return ends - walk_chain(row, q).miss; };
  const auto p102 = [&](double q) { return walk_chain(row, q).pressures[static_cast<std::size_t>(n102 - 1)]; };
  for (const double sign : {1.0, -1.0}) {
    // The edge: the largest |q| at which the walk stays in the range.
    const double in = chain_edge(row, 0.01 * sign, 1.0 * sign);
    const double out = std::nextafter(in, 2.0 * in);
    const ChainWalk edge = walk_chain(row, in), past = walk_chain(row, out);
    std::printf("### %s flow (from %s)\n\n", sign > 0.0 ? "Positive" : "Negative", sign > 0.0 ? "101" : "103");
    std::printf(
        "Edge of the range: the walk stays in it up to %.15g kg/s (P(102) %.6g Pa, drop %.10f Pa); at "
        "%.15g kg/s node %d leaves it.\n\n",
        in, edge.pressures[static_cast<std::size_t>(n102 - 1)], ends - edge.miss, out,
        past.left == 0 ? 0 : gar_fluidnodenums(past.left));
    rise_report(row, in);
    std::printf("| flow, kg/s | drop P(101) - P(103), Pa | P(102), Pa |\n|---|---|---|\n");
    std::vector<double> table;
    for (const double q : {0.001, 0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.062, 0.0625, 0.0626, 0.0627, 0.062733})
      if (std::fabs(q) < std::fabs(in)) table.push_back(q * sign);
    for (const double f : {0.999, 0.9999, 0.99999, 0.999999, 1.0}) table.push_back(in * f);
    for (const double q : table) std::printf("| %.12g | %.10f | %.6f |\n", q, drop(q), p102(q));
    std::printf("\n");
  }
  std::printf("States (crossings of the walk with the ends' %.2f Pa):\n\n", ends);
  std::printf("| row flow, kg/s | P(102), Pa | law miss (links, nodes) |\n|---|---|---|\n");
  for (const double q : chain_crossings(row)) {
    const ChainWalk w = walk_chain(row, q);
    const LawMiss m = miss_of(w);
    std::printf("| %.12g | %.6f | %.1e, %.1e |\n", q, w.pressures[static_cast<std::size_t>(n102 - 1)], m.link, m.node);
  }
  std::printf("\n");
}

// ---- ROWEQUAL ----

void equal() {
  std::printf("## ROWEQUAL: \"J\" 101 (10 mm) -> 102 (30 mm) <- \"J\" 103 (10 mm), no loss\n\n");
  std::printf(
      "| ends, P(101) - P(103), Pa | row flow, kg/s (101 -> 102 -> 103) | P(101), Pa | P(102), Pa | P(103), Pa | law "
      "miss "
      "(links, nodes) | states | one density: drop at that flow, Pa |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (const double apart : {1.0, 10.0, 100.0, 1000.0, -1.0, -10.0, -100.0, -1000.0}) {
    mdb::ModelDescription d = fixture("rowequal");
    node_of(d, 101).P = 2.0e5 + 0.5 * apart;
    node_of(d, 103).P = 2.0e5 - 0.5 * apart;
    if (!load(d)) std::exit(3);
    const ChainRow row = loaded_chain();
    const std::vector<double> states = chain_crossings(row);
    if (states.empty()) std::printf("| %g | none | | | | | 0 | |\n", apart);
    for (const double q : states) {
      const ChainWalk w = walk_chain(row, q);
      // With one density the laws ask nothing across the row: its drop at
      // the state's flow.
      const double flat = apart - walk_chain(row, q, 2.0e5).miss;
      const LawMiss m = miss_of(w);
      std::printf("| %g | %.12g | %.3f | %.3f | %.3f | %.1e, %.1e | %zu | %.3g |\n", apart, q, w.pressures[0],
                  w.pressures[1], w.pressures[2], m.link, m.node, states.size(), flat);
    }
  }
  std::printf("\n");
  // The walk at a few flows, ends 10 Pa apart, and the edge of the range.
  mdb::ModelDescription d = fixture("rowequal");
  if (!load(d)) std::exit(3);
  const ChainRow row = loaded_chain();
  const double ends = gar_fluidnodepressures(index_of(101)) - gar_fluidnodepressures(index_of(103));
  std::printf(
      "The walk, ends %.3f Pa apart:\n\n| flow, kg/s | drop P(101) - P(103), Pa | P(102), Pa |\n|---|---|---|\n", ends);
  for (const double q : {0.1, 0.3, 1.0, 1.3, 1.5, 2.0, 3.0, 10.0, 30.0, 100.0, -1.0, -1.3, -1.5}) {
    const ChainWalk w = walk_chain(row, q);
    if (w.in_range())
      std::printf("| %g | %.10g | %.6g |\n", q, ends - w.miss, w.pressures[1]);
    else
      std::printf("| %g | (node %d leaves the range) | |\n", q, gar_fluidnodenums(w.left));
  }
  std::printf("\n");
  for (const double sign : {1.0, -1.0}) {
    const double in = chain_edge(row, 1.0 * sign, 1.0e4 * sign);
    const double out = std::nextafter(in, 2.0 * in);
    const ChainWalk edge = walk_chain(row, in), past = walk_chain(row, out);
    std::printf(
        "Edge of the range, %s flow: the walk from 101 stays in it up to %.15g kg/s (drop %.10g Pa, P(102) "
        "%.10g Pa, P(103) walked %.10g Pa); at %.15g kg/s node %d leaves it.\n\n",
        sign > 0.0 ? "positive" : "negative", in, ends - edge.miss, edge.pressures[1], edge.pressures[2], out,
        past.left == 0 ? 0 : gar_fluidnodenums(past.left));
    rise_report(row, in);
  }
}

// ---- ROW5040 with a head on 107 -> 106 ----

struct Found {
  NetworkState state;
  std::vector<std::string> by;  // what found it
};

void keep(std::vector<Found>& all, const NetworkState& s, const std::string& by) {
  double big = 0.0;
  for (const double m : s.flows) big = std::fmax(big, std::fabs(m));
  for (Found& f : all) {
    double apart = 0.0;
    for (std::size_t i = 0; i < s.flows.size(); ++i) apart = std::fmax(apart, std::fabs(f.state.flows[i] - s.flows[i]));
    if (apart <= 1.0e-6 * big) {
      if (std::find(f.by.begin(), f.by.end(), by) == f.by.end()) f.by.push_back(by);
      return;
    }
  }
  all.push_back({s, {by}});
}

std::string start_name(std::int32_t start) {
  if (start == kStartRest) return "rest";
  if (start == kStartFlowing) return "0.01";
  if (start == kStartLaminar) return "laminar";
  if (start == kStartContinued) return "continuation";
  if (start == kStartRowScan) return "row scan";
  if (start == kStartGuess) return "neighbour";
  return "random";
}

void pump(int starts, double from, double to, double step, bool flows) {
  const std::vector<std::pair<std::int32_t, double>> sources = {{104, 1.0e-8}, {106, -1.0e-4}};
  if (!load(fixture("row5040"), sources)) std::exit(3);
  const std::int32_t head_link = link_of(107, 106);
  std::printf("## ROW5040, a head S on link %d (107 -> 106)\n\n", head_link);
  std::vector<double> heads;
  const int count = static_cast<int>(std::lround((to - from) / step));
  for (int i = 0; i <= count; ++i) heads.push_back(from + step * i);
  std::map<int, std::vector<Found>> found;  // by head, in steps
  const auto solve = [&](double s, const std::vector<Found>* neighbour) {
    std::vector<Found>& here = found[static_cast<int>(std::lround((s - from) / step))];
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) gar_massflowlinkpressuresources(l) = 0.0;
    gar_massflowlinkpressuresources(head_link) = s;
    if (here.empty()) {
      OwnStarts own;
      own.random = starts;
      own.every = true;
      for (const NetworkState& st : own_solution(own).states) keep(here, st, start_name(st.start));
      for (const double start : {0.0, 0.01})
        for (const NetworkState& st : damped_newton(start).states)
          keep(here, st, start == 0.0 ? "damped Newton from rest" : "damped Newton from 0.01");
    }
    // Each guess by itself, so that every state a guess reaches is kept
    // under its name.
    std::vector<NetworkGuess> tries = row_scan_guesses();
    if (neighbour != nullptr)
      for (const Found& f : *neighbour) {
        NetworkGuess g;
        g.pressures = f.state.pressures;
        g.flows = f.state.flows;
        g.start = kStartGuess;
        tries.push_back(g);
      }
    for (const NetworkGuess& g : tries) {
      OwnStarts guess;
      guess.own = false;
      guess.guesses = {g};
      for (const NetworkState& st : own_solution(guess).states) keep(here, st, start_name(st.start));
    }
  };
  for (std::size_t i = 0; i < heads.size(); ++i)
    solve(heads[i], i == 0 ? nullptr : &found[static_cast<int>(std::lround((heads[i - 1] - from) / step))]);
  for (std::size_t i = heads.size(); i-- > 0;)
    solve(heads[i],
          i + 1 == heads.size() ? nullptr : &found[static_cast<int>(std::lround((heads[i + 1] - from) / step))]);

  std::printf(
      "| S, Pa | state | link 1 (102 -> 101), kg/s | largest flow, kg/s (link) | least pressure, Pa (node) | "
      "physical | found from |\n|---|---|---|---|---|---|---|\n");
  for (const double s : heads) {
    std::vector<Found>& here = found[static_cast<int>(std::lround((s - from) / step))];
    std::sort(here.begin(), here.end(),
              [](const Found& a, const Found& b) { return a.state.flows[0] < b.state.flows[0]; });
    if (here.empty()) std::printf("| %g | none | | | | | |\n", s);
    int n = 0;
    for (const Found& f : here) {
      double big = 0.0, least = std::numeric_limits<double>::infinity();
      std::int32_t big_link = 0, least_node = 0;
      for (std::size_t l = 0; l < f.state.flows.size(); ++l)
        if (std::fabs(f.state.flows[l]) > big) {
          big = std::fabs(f.state.flows[l]);
          big_link = static_cast<std::int32_t>(l + 1);
        }
      for (std::size_t k = 0; k < f.state.pressures.size(); ++k)
        if (f.state.pressures[k] < least) {
          least = f.state.pressures[k];
          least_node = gar_fluidnodenums(static_cast<std::int32_t>(k + 1));
        }
      std::string by;
      for (const std::string& b : f.by) by += (by.empty() ? "" : ", ") + b;
      std::printf("| %g | %d | %.10g | %.10g (%d) | %.6g (%d) | %s | %s |\n", s, ++n, f.state.flows[0],
                  f.state.flows[static_cast<std::size_t>(big_link - 1)], big_link, least, least_node,
                  f.state.physical() ? "yes" : "no", by.c_str());
      if (flows) {
        std::printf("|   | flows:");
        for (const double m : f.state.flows) std::printf(" %.10g", m);
        std::printf("; pressures:");
        for (const double p : f.state.pressures) std::printf(" %.3f", p);
        std::printf(" | | | | | |\n");
      }
    }
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string what = "all";
  int starts = 100;
  double from = 0.0, to = 30.0, step = 0.5;
  bool flows = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--starts" && i + 1 < argc) {
      starts = std::atoi(argv[++i]);
    } else if (a == "--flows") {
      flows = true;
    } else if (a == "--heads" && i + 3 < argc) {
      from = std::atof(argv[++i]);
      to = std::atof(argv[++i]);
      step = std::atof(argv[++i]);
    } else {
      what = a;
    }
  }
  char folder[] = "/tmp/row_derivation.XXXXXX";
  if (mkdtemp(folder) == nullptr) return 2;
  std::filesystem::current_path(folder);
  g_print = std::filesystem::path(folder) / "printed.txt";
  try {
    if (what == "row4213" || what == "all") row4213();
    if (what == "narrow" || what == "all") narrow();
    if (what == "equal" || what == "all") equal();
    if (what == "pump" || what == "all") pump(starts, from, to, step, flows);
  } catch (const RunEnded& e) {
    std::fprintf(stderr, "the run ended (status %d): see %s\n", e.status, g_print.c_str());
    return 1;
  }
  std::fflush(stdout);
  return 0;
}
