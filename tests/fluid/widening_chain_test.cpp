// A chain of water pipes that widens fivefold, started from rest under
// FLTNTS, FLTMTS, FLTNTF and FGENFI: "J" node 1 and free node 2 of 10 mm
// pipe, free node 3 and "J" node 4 of 50 mm pipe, each 0.5 m of drawn tube,
// without fitting losses, water at 2 bar and 20 degrees, the drop across
// split evenly about 2 bar. The link from 2 into 3 recovers pressure as its
// flow grows: its law rises in laminar flow to a hump of some 3 Pa and
// falls beyond it, so that a pass that shares the drop evenly between the
// three links (3.33 Pa each at 10 Pa across) asks that link a drop its law
// does not meet. The chain's law as a whole rises at every flow (the 10 mm
// pipe's friction outweighs what the widening recovers), so that every drop
// has one flow, 3.594 g/s at 10 Pa. Every run must end on it: every link's
// flow within RELXMA of the root of the chain's law written out in
// tests/fluid/friction_law.hpp (the single-phase link's, or the two-phase
// momentum link's under FGENFI) over the drop across, with each node's
// water properties at the pressure the run leaves it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "fluid/fgenfi.hpp"
#include "fluidprops/dispatchers.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/fluid/single_phase_models.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

constexpr double kPi = 3.1415926535897931;
constexpr double kBase = 2.0e5;
constexpr double kGp = 1.0e12;
constexpr double kNarrow = 0.01, kWide = 0.05;
constexpr std::int32_t kWater = 2;

mdb::ModelDescription widening_chain() {
  mdb::ModelDescription d = fluid_model("WIDENS");
  for (std::int32_t k = 1; k <= 4; ++k) {
    mdb::FluidNode n = pipe_node(k, k == 1 || k == 4 ? 'J' : 'F');
    n.FD = k <= 2 ? kNarrow : kWide;
    n.FLA = kPi * n.FD * n.FD / 4.0;
    n.FL = 0.5;
    n.FF = 1.5e-6;
    d.main.fluid_nodes.push_back(n);
  }
  for (std::int32_t k = 1; k <= 3; ++k) {
    d.main.mass_flow_links.push_back(flow(here(k), here(k + 1), 0.0));
    d.main.mass_flow_links.back().GP = kGp;
  }
  return d;
}

PipeEnd chain_end(std::int32_t k) {
  const double p = gar_fluidnodepressures(k), t = gar_fluidnodetemps(k);
  const std::int32_t node = FLAGS.NumThermalNodes + k;
  return {gar_fluidnodeflowareas(k),       gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k),
          gar_fluidnodewallroughnesses(k), XRHO(p, t, 0.0, kWater, node),      XVISC(p, t, 0.0, kWater, node)};
}

using LinkLaw = double (*)(double m, const PipeEnd& f, const PipeEnd& s, double gp);

// The drop the chain's three links ask together at one flow m through them,
// each at its nodes' present states.
double chain_drop(LinkLaw law, double m) {
  double sum = 0.0;
  for (std::int32_t l = 1; l <= 3; ++l) sum += law(m, chain_end(l), chain_end(l + 1), kGp);
  return sum;
}

// Whether the law rises at every flow from 1e-7 to 1 kg/s (in steps of 0.1 %).
bool rises_everywhere(LinkLaw law) {
  double last = 0.0;
  for (double m = 1.0e-7; m < 1.0; m *= 1.001) {
    const double now = chain_drop(law, m);
    if (!(now > last)) return false;
    last = now;
  }
  return true;
}

struct Starter {
  const char* name;
  void (*run)();
  LinkLaw law;
};
const Starter kStarters[] = {{"FLTNTS", FLTNTS, link_drop},
                             {"FLTMTS", FLTMTS, link_drop},
                             {"FLTNTF", FLTNTF, link_drop},
                             {"FGENFI", FGENFI, momentum_link_drop}};

class WideningChain : public FluidFixture {
 protected:
  void load(double across) {
    reset_model();
    load_fluid(widening_chain());
    // A plain run of two steps of 1 s (QTRSOL "YES" for FGENFI: no inertia,
    // as the written-out law has none), undamped passes.
    single_phase_controls(2.0);
    gcc_setqtrsol("YES");
    GLOR.RELXMA = 1.0e-9;
    GLOR.DAMPM = 1.0;
    gar_fluidnodepressures(1) = kBase + across / 2.0;
    gar_fluidnodepressures(4) = kBase - across / 2.0;
  }
};

// From rest, at drops from 10 Pa (laminar) to 10 kPa (turbulent in the
// 10 mm pipe): every run ends normally with every link on the root of the
// chain's law over the drop across, to RELXMA of it (the passes stop once a
// pass changes no flow by RELXMA; an iteration on the law's own slope is
// then far closer than that).
TEST_F(WideningChain, AChainIntoAFiveTimesWiderPipeRunsFromRestOnItsLawAtEveryDrop) {
  // The chain is the one it is meant to be: its law (either) rises at every
  // flow, and carries 3.594 g/s at 10 Pa (the single-phase law; laminar in
  // the 10 mm pipe, Re about 460), as worked out independently of the test;
  // its widening link's law has a hump below the third of 10 Pa that a pass
  // sharing the drop evenly would ask of it.
  load(10.0);
  for (const Starter& s : kStarters) EXPECT_TRUE(rises_everywhere(s.law)) << s.name;
  const LawCrossing at_10_pa = law_crossing([](double m) { return chain_drop(link_drop, m); }, 10.0, 1.0);
  ASSERT_TRUE(at_10_pa.root);
  EXPECT_NEAR(at_10_pa.flow, 3.594e-3, 0.0005e-3);
  double hump = 0.0;
  for (double m = 1.0e-7; m < 1.0; m *= 1.001) hump = std::fmax(hump, link_drop(m, chain_end(2), chain_end(3), kGp));
  EXPECT_LT(hump, 10.0 / 3.0);

  for (const double across : {10.0, 15.0, 20.0, 29.8, 42.8, 100.0, 1.0e3, 1.0e4}) {
    for (const Starter& s : kStarters) {
      SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(across) + " Pa across");
      load(across);
      const int status = run_end_status(s.run);
      EXPECT_EQ(status, -1) << tail_of(printed());
      if (status != -1) continue;
      const double drop = gar_fluidnodepressures(1) - gar_fluidnodepressures(4);
      const LawCrossing root = law_crossing([&s](double m) { return chain_drop(s.law, m); }, drop, 1.0);
      ASSERT_TRUE(root.root);
      for (std::int32_t l = 1; l <= 3; ++l)
        EXPECT_NEAR(gar_massflowlinkflowrates(l), root.flow, GLOR.RELXMA * root.flow) << "link " << l;
    }
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
