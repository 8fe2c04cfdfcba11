// Water pipes of a few millimetres started from rest under FLTNTS, FLTMTS,
// FLTNTF and FGENFI, at drops where friction bends from laminar flow into
// its transition line and where the turbulent fit's constant steps: every
// link must leave rest on the first step and carry its law's flow, checked
// against the law written out in the test (friction_law.hpp: the
// single-phase link's, or the two-phase momentum link's under FGENFI) with
// each node's water properties at the pressure the run leaves it; where the
// law jumps over the drop, a flow within the jump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fluid/fgenfi.hpp"
#include "fluidprops/dispatchers.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/fluid/single_phase_models.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

constexpr double kBase = 2.0e5;
constexpr double kGp = 1.0e12;
constexpr std::int32_t kWater = 2;

// J - n x F - J of 6 mm pipe pieces (pipe_model) with roughness eps, all
// links at rest, the drop split evenly about 2 bar at the two "J" ends.
mdb::ModelDescription still_pipe(std::int32_t n, double eps) {
  mdb::ModelDescription d = pipe_model(n, 0.0);
  for (mdb::FluidNode& f : d.main.fluid_nodes) f.FF = eps;
  for (mdb::MassFlowLink& l : d.main.mass_flow_links) l.GP = kGp;
  return d;
}

PipeEnd pipe_end(std::int32_t k) {
  const double p = gar_fluidnodepressures(k), t = gar_fluidnodetemps(k);
  const std::int32_t node = FLAGS.NumThermalNodes + k;
  return {gar_fluidnodeflowareas(k),       gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k),
          gar_fluidnodewallroughnesses(k), XRHO(p, t, 0.0, kWater, node),      XVISC(p, t, 0.0, kWater, node)};
}

// A solution that starts links from rest, with the drop its links' law asks
// at a flow m from end f to end s.
using LinkLaw = double (*)(double m, const PipeEnd& f, const PipeEnd& s, double gp);
struct Starter {
  NamedSolution solution;
  LinkLaw law;
};
const Starter kStarters[] = {{kSinglePhase[0], link_drop},
                             {kSinglePhase[1], link_drop},
                             {kSinglePhase[2], link_drop},
                             {{"FGENFI", FGENFI}, momentum_link_drop}};

// The controls of a 2 s run of steps of 1 s under any of them: the plain
// single-phase run's, with QTRSOL "YES" for FGENFI (no inertia, as the
// written-out law has none).
void start_controls() {
  single_phase_controls(2.0);
  gcc_setqtrsol("YES");
}

// The drop from the first to the last node that the pipe's links ask at one
// flow m through them all, each link at its nodes' states.
double pipe_drop(LinkLaw law, double m) {
  double sum = 0.0;
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) sum += law(m, pipe_end(l), pipe_end(l + 1), kGp);
  return sum;
}

class LawStart : public FluidFixture {};

TEST_F(LawStart, PipesAtRestLeaveRestOnTheirLawsFlowAtTheBendAndAtTheFitsSteps) {
  struct Row {
    const char* name;
    std::int32_t pieces;  // F nodes between the two J nodes
    double eps, drop;
  };
  const Row rows[] = {
      {"J-J, rough, in the transition", 0, 1.0e-3, 2.0 * 300.838},
      {"J-F-J, rough, in the transition", 1, 1.0e-3, 2.0 * 300.838},
      {"ten commercial-steel links, turbulent", 9, 4.5e-5, 110.0e3},
      {"ten commercial-steel links, where the fit steps", 9, 4.5e-5, 116.2e3},
  };
  for (const Row& row : rows) {
    for (const Starter& starter : kStarters) {
      const NamedSolution& s = starter.solution;
      SCOPED_TRACE(std::string(row.name) + " under " + s.name);
      const auto pipe_law = [&starter](double m) { return pipe_drop(starter.law, m); };
      reset_model();
      load_fluid(still_pipe(row.pieces, row.eps));
      start_controls();
      // Damped passes: their convergence where the law bends is not what
      // this test holds, the start is.
      GLOR.DAMPM = 0.5;
      GLOI.NLOOPH = 200;
      const std::int32_t last_node = row.pieces + 2;
      gar_fluidnodepressures(1) = kBase + row.drop / 2.0;
      gar_fluidnodepressures(last_node) = kBase - row.drop / 2.0;
      const int status = run_end_status(s.run);
      ASSERT_EQ(status, -1) << tail_of(printed());
      const double drop = gar_fluidnodepressures(1) - gar_fluidnodepressures(last_node);
      const LawCrossing law = law_crossing(pipe_law, drop, 1.0);
      for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
        const double m = gar_massflowlinkflowrates(l);
        ASSERT_GT(m, 0.0) << "link " << l << " left at rest";
        if (law.root) {
          // As close as the passes stop (RELXMA 1e-10 of the flow's change,
          // with DAMPM 0.5 about as much again).
          EXPECT_NEAR(m, law.flow, 1.0e-8 * law.flow) << "link " << l;
        } else {
          // Within the jump, which the nodes' viscosities spread over the
          // flows at which each node's Reynolds number reaches the fit's
          // step: between the flows the drop gives with the law's
          // resistance just above all of them and just below all of them
          // (the passes, linearised on either side, go no further).
          const double re = law.flow * kPipeDiameter / (kPipeArea * pipe_end(1).viscosity);
          double step = 0.0;
          for (const double r : fit_step_reynolds(4000.0, 1.0e6, row.eps, kPipeDiameter))
            if (step == 0.0 || std::fabs(r - re) < std::fabs(step - re)) step = r;
          double first = 1.0e30, last = 0.0;
          for (std::int32_t k = 1; k <= last_node; ++k) {
            const double at = step * kPipeArea * pipe_end(k).viscosity / kPipeDiameter;
            first = std::fmin(first, at);
            last = std::fmax(last, at);
          }
          const double below = first * (1.0 - 1.0e-9), above = last * (1.0 + 1.0e-9);
          const double resistance_below = pipe_law(below) / below, resistance_above = pipe_law(above) / above;
          EXPECT_GT(resistance_above, resistance_below * (1.0 + 1.0e-6)) << "a jump indeed";
          EXPECT_GE(m, drop / resistance_above) << "link " << l;
          EXPECT_LE(m, drop / resistance_below) << "link " << l;
        }
      }
    }
  }
}

// A link from a 4 mm pipe into a 40 mm one recovers pressure as it flows
// (its momentum-flux terms outweigh the friction of its halves at large
// flows): the drop its law asks rises in laminar flow to a hump of some
// 120 Pa (the two-phase link starts on a law whose flux is three times
// that, with a hump of some 40 Pa), and its resistance is negative at the
// fitting loss's flow. Started from rest under 23 Pa it takes the laminar
// flow below the hump, checked against the law written out in the test.
TEST_F(LawStart, ALinkIntoAWiderPipeStartsOnItsLaminarFlowBelowTheLawsHump) {
  constexpr double kNarrow = 4.0e-3, kWide = 0.04, kDrop = 23.0;
  for (const Starter& starter : kStarters) {
    const NamedSolution& s = starter.solution;
    SCOPED_TRACE(s.name);
    reset_model();
    mdb::ModelDescription d = still_pipe(0, 1.5e-6);
    d.main.fluid_nodes[0].FD = kNarrow;
    d.main.fluid_nodes[0].FLA = kPipeArea * (kNarrow / kPipeDiameter) * (kNarrow / kPipeDiameter);
    d.main.fluid_nodes[1].FD = kWide;
    d.main.fluid_nodes[1].FLA = kPipeArea * (kWide / kPipeDiameter) * (kWide / kPipeDiameter);
    load_fluid(d);
    start_controls();
    gar_fluidnodepressures(1) = kBase + kDrop / 2.0;
    gar_fluidnodepressures(2) = kBase - kDrop / 2.0;
    ASSERT_EQ(run_end_status(s.run), -1) << tail_of(printed());
    const double m = gar_massflowlinkflowrates(1);
    const PipeEnd narrow = pipe_end(1);
    ASSERT_GT(m, 0.0) << "left at rest";
    EXPECT_LT(m * narrow.diameter / (narrow.area * narrow.viscosity), 2000.0) << "laminar";
    const double drop = gar_fluidnodepressures(1) - gar_fluidnodepressures(2);
    EXPECT_NEAR(starter.law(m, narrow, pipe_end(2), kGp), drop, 1.0e-8 * drop);
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
