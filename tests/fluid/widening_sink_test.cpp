// A sink fed through a smooth widening, from rest (tests/data/fluid/
// widening_sink.json): "J" node 101 at 2 bar, free node 102 of 4 mm pipe and
// free node 103 of 40 mm pipe, 0.5 m each, smooth walls (no friction), links
// 101 -> 102 -> 103 with GP 1E12, water at 20 degrees, a sink of 0.01 kg/s
// on node 103, every link at rest. Both links are low-pressure-drop links
// there, of no slope of their own; the widening's law falls from rest as
// -c m^2. The network's one steady state carries 0.01 kg/s on both links;
// node 102 stays at 2 bar (the first link, of one bore, asks some 3E-10 Pa)
// and node 103 lies above it by what the widening recovers. The drops are
// checked against the links' law written out in tests/fluid/friction_law.hpp
// at each node's water, and the recovery against the same law at IAPWS-IF97
// water at 2 bar and 20 degrees (998.251 kg/m3: 317.152 Pa; the library's
// water is 0.026 % denser there, docs/fluid-properties.md, and recovers that
// much less).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "fluid/hydraulics.hpp"
#include "fluidprops/dispatchers.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/fluid/hydraulic_work.hpp"
#include "tests/fluid/single_phase_models.hpp"
#include "tools/mdb_writer/description_json.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

constexpr double kSink = 0.01;
constexpr double kGp = 1.0e12;
constexpr std::int32_t kWater = 2;
// The widening's recovery at kSink with IAPWS-IF97 water, and the part of it
// the library's denser water takes off, with room for the rounding.
constexpr double kIapwsRecovery = 317.152, kDensityPart = 0.0003;

PipeEnd sink_end(std::int32_t k) {
  const double p = gar_fluidnodepressures(k), t = gar_fluidnodetemps(k);
  const std::int32_t node = FLAGS.NumThermalNodes + k;
  return {gar_fluidnodeflowareas(k),       gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k),
          gar_fluidnodewallroughnesses(k), XRHO(p, t, 0.0, kWater, node),      XVISC(p, t, 0.0, kWater, node)};
}

class WideningSink : public FluidFixture {
 protected:
  void load(double dampm, double source = -kSink) {
    reset_model();
    load_fluid(mdb::load_description(std::string(TNA_TEST_DATA_DIR) + "/fluid/widening_sink.json"));
    single_phase_controls(10.0);
    GLOR.RELXMA = 1.0e-9;
    GLOR.DAMPM = dampm;
    gar_fluidnodemassflowsources(3) = source;
  }
  // The state the network must reach: both links at the sink's flow, each
  // node's drop the law's at that flow.
  void expect_the_state(double flow) {
    for (std::int32_t l = 1; l <= 2; ++l)
      EXPECT_NEAR(gar_massflowlinkflowrates(l), flow, 1.0e-9 * kSink) << "link " << l;
    const auto law = [flow](std::int32_t k) {
      return flow > 0.0 ? link_drop(flow, sink_end(k), sink_end(k + 1), kGp)
                        : -link_drop(-flow, sink_end(k + 1), sink_end(k), kGp);
    };
    EXPECT_NEAR(gar_fluidnodepressures(1) - gar_fluidnodepressures(2), law(1), 1.0e-6);
    EXPECT_NEAR(gar_fluidnodepressures(2) - gar_fluidnodepressures(3), law(2), 1.0e-6);
  }
};

// Every single-phase solution, undamped and damped: ten steps of 1 s, each
// converged, on the state.
TEST_F(WideningSink, ASinkFedThroughASmoothWideningRunsFromRestToItsState) {
  for (const NamedSolution& s : kSinglePhase) {
    for (const double dampm : {1.0, 0.5}) {
      SCOPED_TRACE(std::string(s.name) + " at DAMPM " + std::to_string(dampm));
      load(dampm);
      ASSERT_EQ(run_end_status(s.run), -1) << tail_of(printed());
      EXPECT_FALSE(printed_contains(printed(), "did not converge")) << tail_of(printed());
      EXPECT_LT(GLOR.RELXMC, GLOR.RELXMA);
      expect_the_state(kSink);
      const double recovery = gar_fluidnodepressures(3) - gar_fluidnodepressures(2);
      EXPECT_NEAR(recovery, kIapwsRecovery * (1.0 - kDensityPart), kIapwsRecovery * kDensityPart);
    }
  }
}

// One call of the passes from rest. The sink's: the widening's law is the
// square of its flow, which its secant from rest to the full step's flow
// meets exactly, so the first full step reaches the state and the second
// pass finds nothing to change; a first factor of 0.5 takes half the flow,
// then a Newton pass from it, whose flow the balance sets and whose drop
// the slope at half the flow misses, one that meets the drop and one that
// finds nothing to change. The source's (on node 103, driving the flow back
// through the widening, which rises with its flow that way as a
// contraction's law does) reaches its state too, as it did before any
// secant was taken. At the least DAMPM, 2^-26 (store/value_rules.hpp), the
// first factors double from it to the full step on the 27th pass, as at 0.5
// on the second, and two passes more reach the state, as at 0.5.
TEST_F(WideningSink, ThePassesReachTheStateFromRestEitherWay) {
  struct Run {
    double source, dampm;
    std::int32_t most_passes;  // 0: within NLOOPH
  };
  constexpr Run kRuns[] = {{-kSink, 1.0, 2}, {-kSink, 0.5, 4}, {kSink, 1.0, 0}, {kSink, 0.5, 0}, {-kSink, 0x1p-26, 29}};
  for (const Run& run : kRuns) {
    SCOPED_TRACE("source " + std::to_string(run.source) + " kg/s at DAMPM " + std::to_string(run.dampm));
    load(run.dampm, run.source);
    GLOI.NLOOPH = 500;
    TestHydraulicWork work;
    work.build();
    HydraulicOutcome outcome;
    ASSERT_EQ(run_end_status([&] { outcome = FLHYSL(work.work(), 0, 0.0); }), -1) << tail_of(printed());
    EXPECT_EQ(outcome.converged, 1);
    if (run.most_passes > 0) {
      EXPECT_LE(outcome.passes, run.most_passes);
    }
    expect_the_state(-run.source);
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
