// Hydraulic passes where a link's law makes the plain passes alternate,
// under FLTNTS, FLTMTS and FLTNTF: where the friction law bends out of
// laminar flow (the water loop COOLLOOP of docs/model-kit.md driven by 16
// and 24 kPa, along its transition line; a star of 30 water pipes whose
// widest runs in the transition), where its turbulent fit steps (a rough
// pipe whose drop lies inside a step), and where a fitting loss alone rules
// (a pumped duct).
// Each run is made at DAMPM 1 with NLOOPH 200 and 199, and at DAMPM 0.5: all
// three must give the same flows, and every step's passes must meet RELXMA
// (no "RELXMA exceeded" warning). The flows are checked against the law
// solved here, written from its definition and not taken from the library
// (tests/fluid/friction_law.hpp): COOLLOOP's one flow around its loop
// against the root of its summed drops, the rough pipe's flow against the
// flow at which its fit steps (where no flow meets the law and the passes
// must settle), the duct's against its closed form
// (tests/fluid/two_reservoir_duct.hpp), and every link of water against its
// own law at its drop.
// A second table holds chains whose drop lies inside a step of the fit (two
// links, ten links, and the wide branch of a pumped loop) at a tenth, a
// half and nine tenths of the step's band, at DAMPM 1 and 0.5 and NLOOPH
// 200 and 201: every link settles on the flow at which its path's law
// jumps over the drop; at DAMPM 0.3, 0.7, 1 and 1.3 to one RELXMA of it;
// and where the model's logic moves the drop out of the band or into it
// while the passes run, on the law's root or on that flow.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "fluid/fluid_node_rules.hpp"
#include "fluidprops/dispatchers.hpp"
#include "runtime/text.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/fluid/single_phase_models.hpp"
#include "tests/fluid/star_network.hpp"
#include "tests/fluid/two_reservoir_duct.hpp"
#include "tools/mdb_writer/description_json.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

constexpr double kPi = 3.1415926535897931;

// One pipe node as the law sees it: the friction of its full length costs
// 2 F L m^2 / (rho D A^2) (half of it in each of its two links).
struct Pipe {
  double d, length, eps, rho, mu;
  double area() const { return kPi * d * d / 4.0; }
  double drop(double m) const {
    const double a = area();
    return 2.0 * fanning_factor(m * d / (a * mu), eps, d) * length * m * m / (rho * d * a * a);
  }
};

// The flow at which drop(m) reaches `target`, by bisection (the drop grows
// with the flow).
double root_of(const std::function<double(double)>& drop, double target) {
  double low = 1.0e-7, high = 1.0;
  for (int k = 0; k < 200; ++k) (drop(0.5 * (low + high)) < target ? low : high) = 0.5 * (low + high);
  return 0.5 * (low + high);
}

// The state of every fluid node as the last hydraulic pass saw it (the
// first variables block runs at the start of each pass, tag "FLUID", after
// the pass's properties were taken at these pressures and temperatures).
class LastPass {
 public:
  // `logic`: the model's own logic, run first in each pass's V10001.
  void install(std::function<void()> logic = {}) {
    ModelBlocks b;
    b.V10001 = [this, logic] {
      const auto tag = gcc_getsoltyp();
      if (text_trimmed(tag.view()) != "FLUID") return;
      if (logic) logic();
      pressures.assign(static_cast<std::size_t>(FLAGS.NumFluidNodes), 0.0);
      temperatures = pressures;
      for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
        pressures[static_cast<std::size_t>(k - 1)] = gar_fluidnodepressures(k);
        temperatures[static_cast<std::size_t>(k - 1)] = gar_fluidnodetemps(k);
      }
    };
    b.V20001 = [] {};
    b.OUTPUT = [] {};
    register_model_blocks(b);
  }
  // Density and viscosity of fluid node k (1-based) at that state.
  double rho(std::int32_t k) const {
    return XRHO(pressures[static_cast<std::size_t>(k - 1)], temperatures[static_cast<std::size_t>(k - 1)], 0.0,
                fluid_type_of(k), FLAGS.NumThermalNodes + k);
  }
  double mu(std::int32_t k) const {
    return XVISC(pressures[static_cast<std::size_t>(k - 1)], temperatures[static_cast<std::size_t>(k - 1)], 0.0,
                 fluid_type_of(k), FLAGS.NumThermalNodes + k);
  }
  std::vector<double> pressures, temperatures;
};

// Fluid node k as the law of a link sees it at the state `pass` holds.
PipeEnd end_of(const LastPass& pass, std::int32_t k) {
  return {gar_fluidnodeflowareas(k),
          gar_fluidnodehydraulicdiameters(k),
          gar_fluidnodelengths(k),
          gar_fluidnodewallroughnesses(k),
          pass.rho(k),
          pass.mu(k)};
}

// The fluid nodes as they are now (before a run: as loaded).
LastPass present_state() {
  LastPass s;
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
    s.pressures.push_back(gar_fluidnodepressures(k));
    s.temperatures.push_back(gar_fluidnodetemps(k));
  }
  return s;
}

// Links in series, each run from its first to its second node by a flow
// m > 0, and the drop their laws ask together (friction_law.hpp: both
// ends' friction, the fitting loss, the momentum flux) at the state `pass`.
using Path = std::vector<std::int32_t>;
double path_drop(const LastPass& pass, const Path& path, double m) {
  double sum = 0.0;
  for (const std::int32_t l : path)
    sum += link_drop(m, end_of(pass, gar_massflowlinkcondnodepairs(2 * l - 1)),
                     end_of(pass, gar_massflowlinkcondnodepairs(2 * l)), gar_massflowlinkfittinglosses(l));
  return sum;
}
// Where the path's law meets `drop` (> 0): its root, or the flow at which
// it jumps over the drop.
LawCrossing path_crossing(const LastPass& pass, const Path& path, double drop) {
  const auto g = [&](double m) { return path_drop(pass, path, m); };
  double hi = 1.0e-3;
  for (int k = 0; k < 60 && !(g(hi) > drop); ++k) hi *= 2.0;
  return law_crossing(g, drop, hi);
}

// The drop link l's law asks at flow m (either sign), at the state `pass`.
double link_law_drop(const LastPass& pass, std::int32_t l, double m) {
  const PipeEnd f = end_of(pass, gar_massflowlinkcondnodepairs(2 * l - 1));
  const PipeEnd s = end_of(pass, gar_massflowlinkcondnodepairs(2 * l));
  const double gp = gar_massflowlinkfittinglosses(l);
  return m >= 0.0 ? link_drop(m, f, s, gp) : -link_drop(-m, s, f, gp);
}

// Every link against its own law at the run's end: how far its flow is from
// one at which the law asks the link's drop (its pressures' difference and
// its pump head) at the last pass's state, the law's excess over that drop
// divided by its slope there, to `relxmas` RELXMA of the flow. (A law into
// a wider node may ask less at a larger flow, beyond a hump: the flow the
// passes settle on is the root nearest to it.)
void expect_links_on_their_laws(const LastPass& pass, double relxmas) {
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
    const std::int32_t f = gar_massflowlinkcondnodepairs(2 * l - 1), s = gar_massflowlinkcondnodepairs(2 * l);
    const double drop = gar_fluidnodepressures(f) - gar_fluidnodepressures(s) + gar_massflowlinkpressuresources(l);
    const double m = gar_massflowlinkflowrates(l), h = 1.0e-6 * std::fabs(m);
    const double slope = (link_law_drop(pass, l, m + h) - link_law_drop(pass, l, m - h)) / (2.0 * h);
    const double off = (link_law_drop(pass, l, m) - drop) / slope;
    EXPECT_LE(std::fabs(off), relxmas * GLOR.RELXMA * std::fabs(m))
        << "link " << l << " at " << m << " kg/s, its drop " << drop << " Pa";
  }
}

// ---- the models ----

// COOLLOOP as docs/model-kit/coolloop.json describes it, run as its
// execution statements run it (RELXMA 1E-8, DTIMEI 20 s, NLOOP 100, RELXCA
// and FRLXCA 1E-6) for 200 s, FSTEPS 2 and RLCOUR 0.5 for the solutions
// that read them, and the pump head on its first link.
void set_coolloop_controls(double head) {
  GLOR.TIMEO = 0.0;
  GLOR.TIMEND = 200.0;
  GLOR.OUTINT = 200.0;
  GLOR.DTIMEI = 20.0;
  GLOI.NLOOP = 100;
  GLOR.RELXCA = GLOR.FRLXCA = 1.0e-6;
  GLOR.RELXMA = 1.0e-8;
  GLOI.FSTEPS = 2;
  GLOR.RLCOUR = 0.5;
  gar_massflowlinkpressuresources(1) = head;
}

// COOLLOOP's flow at the last pass's state: the root of its summed drops
// (each node's friction at the flow, and each link's fitting m^2 / (2 GP
// rho A^2) at its upstream first node) at the pump head. Its momentum-flux
// terms add up to nothing around the loop of one bore (each node's
// 1 / (rho A^2) enters once with each sign).
double coolloop_law_flow(const LastPass& pass, double head) {
  std::vector<Pipe> pipes;
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
    pipes.push_back({gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k), gar_fluidnodewallroughnesses(k),
                     pass.rho(k), pass.mu(k)});
  const auto drop = [&](double m) {
    double p = 0.0;
    for (const Pipe& pipe : pipes) p += pipe.drop(m);
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
      const Pipe& up = pipes[static_cast<std::size_t>(gar_massflowlinkcondnodepairs(2 * l - 1) - 1)];
      p += m * m / (2.0 * gar_massflowlinkfittinglosses(l) * up.rho * up.area() * up.area());
    }
    return p;
  };
  return root_of(drop, head);
}

// The rough pipe: two "J" nodes of 6 mm pipe 0.5 m long, roughness 1 mm, at
// one pressure (2 bar, 20 degrees), joined by one link whose pump head is
// the drop. Its law, 2 F L m^2 / (rho D A^2) with both ends' halves, steps
// up where the fit's term B passes 40 (Re about 4,130): the head is set to
// the middle of that step, which no flow meets. The link starts at 0.01 kg/s
// (a law link from the first pass).
constexpr double kRoughEps = 1.0e-3;
Pipe rough_pipe() {
  const double p = 2.0e5, t = 20.0;
  return {kPipeDiameter, kPipeLength, kRoughEps, XRHO(p, t, 0.0, 2, FLAGS.NumThermalNodes + 1),
          XVISC(p, t, 0.0, 2, FLAGS.NumThermalNodes + 1)};
}
// The flow at which the rough pipe's fit steps from C 0.018 to 0.0087.
double rough_step_flow() {
  const Pipe pipe = rough_pipe();
  double low = 4000.0, high = 20000.0;  // Reynolds numbers about B = 40
  for (int k = 0; k < 200; ++k)
    (fit_roughness_term(0.5 * (low + high), pipe.eps, pipe.d) <= 40.0 ? low : high) = 0.5 * (low + high);
  return low * pipe.area() * pipe.mu / pipe.d;
}
mdb::ModelDescription rough_pipe_description() {
  mdb::ModelDescription d = fluid_model("ROUGH");
  for (std::int32_t k = 1; k <= 2; ++k) {
    mdb::FluidNode n = pipe_node(k, 'J');
    n.FF = kRoughEps;
    d.main.fluid_nodes.push_back(n);
  }
  d.main.mass_flow_links.push_back(flow(here(1), here(2), 0.01));
  d.main.mass_flow_links[0].GP = 1.0e12;
  return d;
}
void set_rough_pipe_controls() {
  single_phase_controls(4.0);
  GLOR.RELXMA = 1.0e-9;
  const Pipe pipe = rough_pipe();
  const double m = rough_step_flow();
  const double below = pipe.drop(m * (1.0 - 1.0e-12)), above = pipe.drop(m * (1.0 + 1.0e-12));
  EXPECT_GT(above - below, 1.0e-3 * below);  // a step indeed
  gar_massflowlinkpressuresources(1) = 0.5 * (below + above);
}

class FrictionBend : public FluidFixture {
 protected:
  void load_coolloop(double head) {
    std::ifstream in(std::string(TNA_SOURCE_DIR) + "/docs/model-kit/coolloop.json");
    std::stringstream text;
    text << in.rdbuf();
    load_fluid(mdb::parse_description(text.str(), "coolloop.json"));
    set_coolloop_controls(head);
  }
  void load_star() {
    load_fluid(star_description());
    set_star_controls();
  }
  void load_duct() {
    TwoReservoirDuctSetup duct;
    duct.wall_letter = 'X';
    duct.timend = 2.0;
    load_fluid(two_reservoir_duct_description(duct));
    two_reservoir_duct_controls(duct);
  }
  void load_rough_pipe() {
    load_fluid(rough_pipe_description());
    set_rough_pipe_controls();
  }
};

TEST_F(FrictionBend, FlowsConvergeAcrossTheLawsBendAndStepWhateverDampmAndNlooph) {
  struct Row {
    const char* name;
    std::function<void()> load;
    // The flow of every link at the run's end, where the law gives it, and
    // how close, in RELXMA of that flow.
    std::function<double(const LastPass&)> law;
    double relxmas;
    // Whether each link is checked against its own law as well (to the same
    // RELXMA): every row of water.
    bool each_link;
    // Further checks of the run's end.
    std::function<void(const LastPass&)> check{};
  };
  const Row rows[] = {
      // The law's flow, to 100 RELXMA: the passes stop at a change below
      // RELXMA, within a few such changes of the flow they converge to.
      {"COOLLOOP at 16 kPa", [this] { load_coolloop(16000.0); },
       [](const LastPass& p) { return coolloop_law_flow(p, 16000.0); }, 100.0, true},
      {"COOLLOOP at 24 kPa", [this] { load_coolloop(24000.0); },
       [](const LastPass& p) { return coolloop_law_flow(p, 24000.0); }, 100.0, true},
      // A fitting loss alone (R = m / (2 GP rho A^2)), the two-reservoir
      // duct of humid air pumped by 60 Pa, its wall off: the plain passes at
      // DAMPM 1 alternate between a flow and the law's drop over it.
      {"the duct of fitting losses", [this] { load_duct(); },
       [](const LastPass&) { return duct_law_flow(60.0, gar_fluidnodespechumidities(1)); }, 100.0, false},
      // The widest spoke runs in the transition, where the law bends; the
      // spokes carry flows of their own, each checked against its law.
      {"the star of 30 spokes",
       [this] { load_star(); },
       {},
       100.0,
       true,
       [](const LastPass& p) {
         const std::int32_t widest = kSpokes + 2;
         const double d = gar_fluidnodehydraulicdiameters(widest);
         const double re = gar_massflowlinkflowrates(1 + kSpokes) * d / (kPi * d * d / 4.0 * p.mu(widest));
         EXPECT_GT(re, 2000.0);
         EXPECT_LT(re, 4000.0);
       }},
      // The flow at the step, to 10 RELXMA: the passes close in on it from
      // both sides and stop once their steps are below RELXMA.
      {"the rough pipe inside a step of its fit", [this] { load_rough_pipe(); },
       [](const LastPass&) { return rough_step_flow(); }, 10.0, false},
  };
  struct Variant {
    double dampm;
    std::int32_t nlooph;
  };
  constexpr Variant kVariants[] = {{1.0, 200}, {1.0, 199}, {0.5, 200}};
  for (const Row& row : rows) {
    for (const NamedSolution& s : kSinglePhase) {
      std::vector<std::vector<double>> flows;
      for (const Variant& v : kVariants) {
        SCOPED_TRACE(std::string(row.name) + " under " + s.name + " at DAMPM " + std::to_string(v.dampm) + ", NLOOPH " +
                     std::to_string(v.nlooph));
        reset_model();
        row.load();
        GLOR.DAMPM = v.dampm;
        GLOI.NLOOPH = v.nlooph;
        LastPass pass;
        pass.install();
        ASSERT_EQ(run_end_status(s.run), -1) << tail_of(printed());
        EXPECT_FALSE(printed_contains(printed(), "RELXMA exceeded")) << tail_of(printed());
        flows.emplace_back();
        for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) flows.back().push_back(gar_massflowlinkflowrates(l));
        if (row.law) {
          const double law = row.law(pass);
          for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l)
            EXPECT_NEAR(gar_massflowlinkflowrates(l), law, row.relxmas * GLOR.RELXMA * law) << "link " << l;
        }
        if (row.each_link) expect_links_on_their_laws(pass, row.relxmas);
        if (row.check) row.check(pass);
      }
      // The same flows in all three: each within about two RELXMA of the
      // flows the passes converge to.
      SCOPED_TRACE(std::string(row.name) + " under " + s.name);
      ASSERT_EQ(flows.size(), std::size(kVariants));
      for (std::size_t v = 1; v < flows.size(); ++v)
        for (std::size_t l = 0; l < flows[0].size(); ++l)
          EXPECT_NEAR(flows[v][l], flows[0][l], 4.0 * GLOR.RELXMA * std::fabs(flows[0][l]))
              << "link " << l + 1 << ", variant " << v;
    }
  }
}

// ---- drops inside a step of the fit ----

// A chain J - F ... F - J of 6 mm pipe pieces of roughness eps (pipe_model),
// its links starting at 0.01 kg/s.
mdb::ModelDescription rough_chain(std::int32_t pieces, double eps) {
  mdb::ModelDescription d = pipe_model(pieces);
  for (mdb::FluidNode& n : d.main.fluid_nodes) n.FF = eps;
  for (mdb::MassFlowLink& l : d.main.mass_flow_links) l.GP = 1.0e12;
  return d;
}

// A pumped loop of two branches: a pump link from the "J" node 1 (2 bar)
// into node 2, where the flow splits into a wide branch of three rough
// nodes 3 - 5 (8 mm, roughness a fiftieth of the bore) and a narrow one
// through node 7 (3 mm); they meet at node 6, which returns to node 1. The
// other nodes are the 6 mm pipe pieces of the shared models. Links in the
// order of their first nodes, all starting at 0.01 kg/s.
constexpr double kWideBore = 8.0e-3, kNarrowBore = 3.0e-3;
mdb::ModelDescription two_branch_loop() {
  mdb::ModelDescription d = fluid_model("BRANCHES");
  for (std::int32_t k = 1; k <= 7; ++k) {
    mdb::FluidNode n = pipe_node(k, k == 1 ? 'J' : 'F');
    if (k >= 3 && k <= 5) {
      n.FD = kWideBore;
      n.FF = kWideBore / 50.0;
    } else if (k == 7) {
      n.FD = kNarrowBore;
    }
    n.FLA = kPi * n.FD * n.FD / 4.0;
    d.main.fluid_nodes.push_back(n);
  }
  d.main.mass_flow_links = {flow(here(1), here(2)), flow(here(2), here(3)), flow(here(2), here(7)),
                            flow(here(3), here(4)), flow(here(4), here(5)), flow(here(5), here(6)),
                            flow(here(6), here(1)), flow(here(7), here(6))};
  for (mdb::MassFlowLink& l : d.main.mass_flow_links) l.GP = 1.0e12;
  return d;
}
const Path kWideBranch = {2, 4, 5, 6}, kNarrowBranch = {3, 8}, kPumpPath = {7, 1};

// What a step row runs: the model, where its drop is set, and the paths of
// links in series that carry one flow each, with the drop across each at the
// run's end. The first path is the one whose fit steps.
struct StepModel {
  const char* name;
  std::function<mdb::ModelDescription()> describe;
  double eps, bore;  // the stepping nodes' roughness and bore
  // The drop across the stepping path at the state `pass` from the input
  // `drive` (the chain's end pressures, the loop's pump head), and the
  // drive that puts that path's drop at `drop` with the path at `flow`.
  std::function<void(double drive)> apply;
  std::function<double(const LastPass& pass, double drop, double flow)> drive_for;
  std::vector<Path> paths;
  std::function<double(const LastPass& pass, std::size_t path)> drop_across;
};

// The chains' drops are split evenly about 2 bar at their "J" ends.
StepModel chain_row(const char* name, std::int32_t pieces, double eps) {
  Path all;
  for (std::int32_t l = 1; l <= pieces + 1; ++l) all.push_back(l);
  const std::int32_t last = pieces + 2;
  return {name,
          [=] { return rough_chain(pieces, eps); },
          eps,
          kPipeDiameter,
          [=](double drop) {
            gar_fluidnodepressures(1) = 2.0e5 + drop / 2.0;
            gar_fluidnodepressures(last) = 2.0e5 - drop / 2.0;
          },
          [](const LastPass&, double drop, double) { return drop; },
          {all},
          [=](const LastPass&, std::size_t) { return gar_fluidnodepressures(1) - gar_fluidnodepressures(last); }};
}

StepModel loop_row() {
  return {"the wide branch of a pumped loop",
          two_branch_loop,
          kWideBore / 50.0,
          kWideBore,
          [](double head) { gar_massflowlinkpressuresources(1) = head; },
          [](const LastPass& pass, double drop, double flow) {
            return drop + path_drop(pass, kPumpPath, flow + path_crossing(pass, kNarrowBranch, drop).flow);
          },
          {kWideBranch, kNarrowBranch, kPumpPath},
          [](const LastPass&, std::size_t path) {
            const double branches = gar_fluidnodepressures(2) - gar_fluidnodepressures(6);
            return path < 2 ? branches : gar_massflowlinkpressuresources(1) - branches;
          }};
}

// The three models whose stepping path's drop is set inside or outside its
// band.
std::vector<StepModel> step_models() {
  return {chain_row("J-F-J of 1 mm roughness (B passes 40)", 1, 1.0e-3),
          chain_row("ten commercial-steel links (B passes 10)", 9, 4.5e-5), loop_row()};
}

struct StepVariant {
  double dampm;
  std::int32_t nlooph;
};

std::string variant_name(const StepVariant& v) {
  return "DAMPM " + std::to_string(v.dampm) + ", NLOOPH " + std::to_string(v.nlooph);
}

// The band of drops of a model's stepping path, with its nodes as loaded
// (one state: one flow at which every stepping node's fit steps): the drops
// its law asks just below and just above the flow at which its fit steps.
struct Band {
  double flow, below, above;
  double at(double fraction) const { return below + fraction * (above - below); }
};
Band band_of(const StepModel& model, const LastPass& loaded) {
  const std::vector<double> steps = fit_step_reynolds(4000.0, 1.0e6, model.eps, model.bore);
  EXPECT_FALSE(steps.empty());
  if (steps.empty()) return {};
  const double step_flow = steps.front() * (kPi * model.bore * model.bore / 4.0) * loaded.mu(3) / model.bore;
  const double below = path_drop(loaded, model.paths[0], step_flow * (1.0 - 1.0e-9));
  const double above = path_drop(loaded, model.paths[0], step_flow * (1.0 + 1.0e-9));
  EXPECT_GT(above - below, 1.0e-3 * below) << "a step indeed";
  return {step_flow, below, above};
}

class FitStep : public FluidFixture {
 protected:
  // The state at the run's end meets each link's own law, not only the
  // path's: every link of the stepping path carries the flow at the jump,
  // so the drop across each (its pressures' difference and its head) must
  // lie between the drops its own law asks just below and just above that
  // flow, to RELXMA of the absolute pressures (what the passes resolve of a
  // pressure). The nodes between such links have no flow of their own to
  // settle them: a pass that takes part of its step leaves them short of
  // where the full step puts them.
  static void expect_each_drop_inside_its_jump(const LastPass& pass, const Path& path, double jump) {
    for (const std::int32_t l : path) {
      const std::int32_t f = gar_massflowlinkcondnodepairs(2 * l - 1), s = gar_massflowlinkcondnodepairs(2 * l);
      const double drop =
          gar_fluidnodepressures(f) - gar_fluidnodepressures(s) + gar_massflowlinkpressuresources(l);
      const double below = path_drop(pass, {l}, jump * (1.0 - 1.0e-9));
      const double above = path_drop(pass, {l}, jump * (1.0 + 1.0e-9));
      const double resolved = GLOR.RELXMA * (std::fmax(gar_fluidnodepressures(f), gar_fluidnodepressures(s)) + GLOR.PABS);
      EXPECT_GE(drop, below - resolved) << "link " << l << " below its jump's drops";
      EXPECT_LE(drop, above + resolved) << "link " << l << " above its jump's drops";
    }
  }

  // Loads the model for a run of four steps of 1 s at RELXMA 1E-9 and the
  // variant's DAMPM and NLOOPH.
  void load_step_model(const StepModel& model, const StepVariant& v) {
    reset_model();
    load_fluid(model.describe());
    single_phase_controls(4.0);
    GLOR.RELXMA = 1.0e-9;
    GLOR.DAMPM = v.dampm;
    GLOI.NLOOPH = v.nlooph;
  }

  // Each model with its drop at a tenth, a half and nine tenths of its band,
  // under each single-phase solution and variant: every step's passes meet
  // RELXMA, every link of the stepping path carries the flow at which its
  // law jumps over the drop across it at the run's end to `relxmas` RELXMA,
  // the other paths' links their laws' flows to 100 RELXMA, and every link
  // is within 2 `relxmas` RELXMA of the other variants'.
  void expect_the_steps_flow(std::span<const StepVariant> variants, double relxmas) {
    for (const StepModel& model : step_models()) {
      for (const double fraction : {0.1, 0.5, 0.9}) {
        for (const NamedSolution& s : kSinglePhase) {
          std::vector<std::vector<double>> flows;
          for (const StepVariant& v : variants) {
            SCOPED_TRACE(std::string(model.name) + " at " + std::to_string(fraction) + " of its band under " + s.name +
                         " at " + variant_name(v));
            load_step_model(model, v);
            const LastPass loaded = present_state();
            const Band band = band_of(model, loaded);
            model.apply(model.drive_for(loaded, band.at(fraction), band.flow));
            LastPass pass;
            pass.install();
            ASSERT_EQ(run_end_status(s.run), -1) << tail_of(printed());
            EXPECT_FALSE(printed_contains(printed(), "RELXMA exceeded")) << tail_of(printed());
            for (std::size_t p = 0; p < model.paths.size(); ++p) {
              const LawCrossing law = path_crossing(pass, model.paths[p], model.drop_across(pass, p));
              if (p == 0) {
                EXPECT_FALSE(law.root) << "the drop lies inside the step";
              }
              // (A path whose law meets the drop: to 100 RELXMA, as the law
              // flows of the other table.)
              const double allowed = p == 0 ? relxmas : 100.0;
              for (const std::int32_t l : model.paths[p])
                EXPECT_NEAR(gar_massflowlinkflowrates(l), law.flow, allowed * GLOR.RELXMA * law.flow)
                    << "link " << l << " of path " << p;
            }
            expect_each_drop_inside_its_jump(pass, model.paths[0], path_crossing(pass, model.paths[0],
                                                                                  model.drop_across(pass, 0)).flow);
            flows.emplace_back();
            for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l)
              flows.back().push_back(gar_massflowlinkflowrates(l));
          }
          SCOPED_TRACE(std::string(model.name) + " at " + std::to_string(fraction) + " under " + s.name);
          ASSERT_EQ(flows.size(), variants.size());
          for (std::size_t v = 1; v < flows.size(); ++v)
            for (std::size_t l = 0; l < flows[0].size(); ++l)
              EXPECT_NEAR(flows[v][l], flows[0][l], 2.0 * relxmas * GLOR.RELXMA * std::fabs(flows[0][l]))
                  << "link " << l + 1 << ", variant " << v;
        }
      }
    }
  }
};

// Chains whose drop lies inside a step of the turbulent fit, where no flow
// meets the law: at a tenth, a half and nine tenths of the step's band of
// drops (the drops the chain's law asks just below and just above the flow
// at which its fit steps, with every node as loaded). Each is run under the
// three single-phase solutions at DAMPM 1 and 0.5 and NLOOPH 200 and 201
// (a cycle of the passes would end on a flow that depends on the pass
// count): every step's passes must meet RELXMA, and every link of a path
// must carry the flow at which that path's law, written out here with the
// last pass's properties, meets or jumps over the drop across it at the
// run's end (the stepping path: jumps over it). The passes stop once a
// pass changes no flow by RELXMA; a bisected link's change is half its
// bracket about the step's flow, and it lands within an eighth of its
// bracket of the bracket's middle: each flow of the stepping path within
// two RELXMA of the flow at the jump, the other paths' to 100 RELXMA of
// their laws' as in the table above, and every link within four RELXMA of
// the other runs'.
TEST_F(FitStep, FlowsWhoseDropLiesInsideAStepOfTheFitSettleOnTheStepsFlowWhateverDampmAndNlooph) {
  constexpr StepVariant kVariants[] = {{1.0, 200}, {1.0, 201}, {0.5, 200}, {0.5, 201}};
  expect_the_steps_flow(kVariants, 2.0);
}

// The same chains and loop at any first step factor: DAMPM 0.3 and 0.7
// (passes that each take part of their step), 1, and 1.3 (above 1: taken as
// 1). An iteration whose converged result does not depend on its step
// factor ends, once a pass's step is below RELXMA of every flow, within
// RELXMA of the flow at which the stepping path's law jumps over its drop,
// whatever that factor: each flow of the stepping path within one RELXMA of
// it, and of the other variants' within two.
TEST_F(FitStep, FlowsWhoseDropLiesInsideAStepOfTheFitEndWithinRelxmaOfTheStepsFlowAtAnyDampm) {
  constexpr StepVariant kVariants[] = {{0.3, 200}, {0.7, 200}, {1.0, 200}, {1.3, 200}};
  expect_the_steps_flow(kVariants, 1.0);
}

// A drop that the model's logic moves across the edge of the band while the
// passes run: the pump head of the stepping path (the chains' "J" nodes
// both at 2 bar, the head on their first link; the loop's pump), set by the
// model's V10001 at the start of every pass, moved from its first value to
// its last in equal parts over the first passes of the first step and held
// there after. Promptly (over two passes) from the band's middle to half
// the band's width below or above it, where the law meets the drop again,
// and from there back into the band's middle; and slowly (over 100 passes)
// from a tenth of the band's width inside one edge through the band to a
// tenth of its width beyond the other, after some 90 passes inside it.
// Where the drop ends outside the band the stepping path must carry its
// law's root at the drop across it at the run's end; where inside, the flow
// at which its law jumps over it: each of its flows to RELXMA of that flow
// (written out here with the last pass's properties), the loop's other
// paths to 100 RELXMA of their laws', at DAMPM 0.3, 0.7, 1 and 1.3, and
// every step's passes meeting RELXMA.
TEST_F(FitStep, ADropThatLeavesOrEntersTheBandWhileThePassesRunEndsOnTheLawOrTheStepsFlow) {
  struct Move {
    const char* name;
    double start, end;    // fractions of the band: 0 its lower edge, 1 its upper
    std::int32_t passes;  // over how many passes the head moves
  };
  constexpr Move kMoves[] = {{"out of the band's middle to below it", 0.5, -0.5, 2},
                             {"out of the band's middle to above it", 0.5, 1.5, 2},
                             {"from below the band into its middle", -0.5, 0.5, 2},
                             {"from above the band into its middle", 1.5, 0.5, 2},
                             {"down through the band over 100 passes", 0.9, -0.1, 100},
                             {"up through the band over 100 passes", 0.1, 1.1, 100}};
  constexpr StepVariant kVariants[] = {{0.3, 200}, {0.7, 200}, {1.0, 200}, {1.3, 200}};
  for (const StepModel& model : step_models()) {
    for (const Move& move : kMoves) {
      for (const StepVariant& v : kVariants) {
        for (const NamedSolution& s : kSinglePhase) {
          SCOPED_TRACE(std::string(model.name) + ", " + move.name + ", under " + s.name + " at " + variant_name(v));
          load_step_model(model, v);
          // Long enough for the head to settle whatever passes a step
          // takes (at least two, the volume coupling's).
          GLOR.TIMEND = GLOR.OUTINT = std::fmax(GLOR.TIMEND, 0.5 * move.passes + 2.0);
          const LastPass loaded = present_state();
          const Band band = band_of(model, loaded);
          // The drive (the chain's or the loop's head) that puts the
          // stepping path's drop at a fraction of its band, at the flow its
          // law gives there (or at the jump).
          const auto drive = [&](double fraction) {
            const double drop = band.at(fraction);
            return model.drive_for(loaded, drop, path_crossing(loaded, model.paths[0], drop).flow);
          };
          const double start = drive(move.start), end = drive(move.end);
          // The chains' drop is their head alone.
          const std::int32_t last = FLAGS.NumFluidNodes;
          const bool chain = model.paths.size() == 1;
          if (chain) gar_fluidnodepressures(last) = gar_fluidnodepressures(1);
          std::int32_t passes = 0;
          LastPass pass;
          pass.install([&] {
            const double moved = static_cast<double>(passes++) / move.passes;
            gar_massflowlinkpressuresources(1) = moved < 1.0 ? start + moved * (end - start) : end;
          });
          ASSERT_EQ(run_end_status(s.run), -1) << tail_of(printed());
          EXPECT_FALSE(printed_contains(printed(), "RELXMA exceeded")) << tail_of(printed());
          EXPECT_EQ(gar_massflowlinkpressuresources(1), end) << "the head settled";
          for (std::size_t p = 0; p < model.paths.size(); ++p) {
            const double across =
                chain ? gar_fluidnodepressures(1) - gar_fluidnodepressures(last) + gar_massflowlinkpressuresources(1)
                      : model.drop_across(pass, p);
            const LawCrossing law = path_crossing(pass, model.paths[p], across);
            if (p == 0) {
              const bool inside = move.end > 0.0 && move.end < 1.0;
              EXPECT_EQ(law.root, !inside) << "the drop ends " << (inside ? "inside" : "outside") << " the band";
            }
            const double allowed = p == 0 ? 1.0 : 100.0;
            for (const std::int32_t l : model.paths[p])
              EXPECT_NEAR(gar_massflowlinkflowrates(l), law.flow, allowed * GLOR.RELXMA * law.flow)
                  << "link " << l << " of path " << p;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
