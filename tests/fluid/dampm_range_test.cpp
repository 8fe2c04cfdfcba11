// DAMPM, the first factor of the hydraulic passes (and the damping of humid
// air's condensation), must be a finite number of at least kLeastDampm,
// 2^-26 = 1.4901161193847656e-08 (store/value_rules.hpp, where the bound is
// derived): at 0 the passes take no part of their step and no flow moves
// towards its law, a negative factor steps away from the solution, one that
// is not a number gives no factor at all, and one below the bound damps as 0
// does (at 1E-16 with NLOOPH 20 a 0.01 kg/s sink drew on a node whose flows
// stayed within 1E-11 kg/s of rest). Each single-phase solution refuses such
// a value at its start, before a block runs or a flow moves, with
// "<solution>: Control constant DAMPM must be a finite number of at least
// 1.4901161193847656e-08@DAMPM = <value>" (severity 4, its own number),
// whether the model data file holds it (the model-data writer refuses to
// write it: the value goes into the written file) or the execution
// statements set it before the call: on a water loop driven round by a 5
// kPa pump, and on an air duct between two rooms at one pressure driven by a
// 20 Pa fan from still air.
// At the bound itself, at 0.5 and at 1.3 (above 1 the passes take 1) each
// solution runs to its end on both, every link carrying the flow at which
// the links' law (written out in tests/fluid/friction_law.hpp, each node's
// fluid at its state at the end) asks the head over the loop or the duct,
// found here by bisection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/fluid_step_frame.hpp"
#include "fluidprops/dispatchers.hpp"
#include "store/value_rules.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/fluid/humid_duct.hpp"
#include "tests/fluid/single_phase_models.hpp"
#include "tools/mdb_writer/control_constant_names.hpp"
#include "tools/mdb_writer/description_json.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// The water loop: fluid nodes 1 (J) to 4 in a ring of 6 mm pipe pieces,
// water at 2 bar and 20 degrees flowing at 0.01 kg/s; the pump on link 1
// (1 -> 2).
mdb::ModelDescription water_loop() {
  mdb::ModelDescription d = ring_model(4);
  d.model_name = d.main.name = "WLOOP";
  return d;
}

// The air duct: a room (node 1, "J"), three pieces of 20 mm duct 0.5 m long
// (2-4) and a second room (node 5, "J"), dry air at 1 atm and 20 degrees,
// drawn-tube roughness, no fitting losses, still; the fan on link 1 (1 -> 2).
mdb::ModelDescription air_duct() {
  mdb::ModelDescription d = fluid_model("ADUCT");
  for (std::int32_t k = 1; k <= 5; ++k) {
    mdb::FluidNode n = pipe_node(k, k == 1 || k == 5 ? 'J' : 'F');
    n.FT = "AIR";
    n.FRG = "VAP";
    n.FST = "P&T";
    n.P = kAtmosphere;
    n.VQ = 1.0;
    n.FD = 0.02;
    n.FLA = 3.1415926535897931 * 0.02 * 0.02 / 4.0;
    n.FF = 1.5e-6;
    d.main.fluid_nodes.push_back(n);
  }
  for (std::int32_t k = 1; k <= 4; ++k) d.main.mass_flow_links.push_back(flow(here(k), here(k + 1), 0.0));
  for (mdb::MassFlowLink& l : d.main.mass_flow_links) l.GP = 1.0e12;
  return d;
}

struct Input {
  const char* name;
  mdb::ModelDescription (*description)();
  double head;  // Pa, on link 1
};
const Input kInputs[] = {{"a water loop under a 5 kPa pump", water_loop, 5000.0},
                         {"an air duct under a 20 Pa fan", air_duct, 20.0}};

// Where the value comes from.
enum class Source { Description, Execution };
const char* source_name(Source s) { return s == Source::Description ? "the model data file" : "the execution block"; }

// The number of each solution's message.
int message_number(const std::string& solution) {
  if (solution == "FLTNTS") return 33;
  if (solution == "FLTMTS") return 35;
  return 29;  // FLTNTF
}

std::int32_t first_node(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * l - 1); }
std::int32_t second_node(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * l); }

// Every fluid node as a link's end sees it at its state now.
std::vector<PipeEnd> ends_now() {
  std::vector<PipeEnd> out;
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
    const double p = gar_fluidnodepressures(k) + GLOR.PABS, t = gar_fluidnodetemps(k);
    const double x = gar_fluidnodevapourqualities(k);
    const std::int32_t type = fluid_type_of(k), node = FLAGS.NumThermalNodes + k;
    out.push_back({gar_fluidnodeflowareas(k), gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k),
                   gar_fluidnodewallroughnesses(k), XRHO(p, t, x, type, node), XVISC(p, t, x, type, node)});
  }
  return out;
}

// The flow at which the links, all in one series path, ask the head
// together: the drops of a loop (or of a duct between two equal
// pressures) add up to the pump's head. Bisection on the rising sum.
double own_flow(double head) {
  const std::vector<PipeEnd> ends = ends_now();
  const auto total = [&](double m) {
    double sum = 0.0;
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l)
      sum += link_drop(m, ends[static_cast<std::size_t>(first_node(l) - 1)],
                       ends[static_cast<std::size_t>(second_node(l) - 1)], gar_massflowlinkfittinglosses(l));
    return sum;
  };
  double a = 0.0, b = 1.0;
  for (int i = 0; i < 200 && b - a > 1.0e-15 * b; ++i) {
    const double mid = 0.5 * (a + b);
    (total(mid) < head ? a : b) = mid;
  }
  return 0.5 * (a + b);
}

class DampmRange : public FluidFixture {
 protected:
  // Loads the input with DAMPM `dampm` from `source`, the controls of a
  // plain run to 20 s in steps of 1 s and the head on link 1. From the
  // model data file: the description holds DAMPM 1, and `dampm` is written
  // over it in the file (list 68, the control constants: the two local
  // integers, the global integers and the global reals in storage order).
  void load_input(const Input& input, Source source, double dampm) {
    reset_model();
    const mdb::ModelDescription d = input.description();
    prepare(d);
    write_empty_acd(dir(), d.model_name);
    const std::string path = write(d);
    if (source == Source::Description) patch_dampm(path, d, dampm);
    ASSERT_EQ(LoadFixture::load(), 0) << printed();
    ASSERT_EQ(run_end_status([] { FINITS(" ", 1); }), -1) << printed();
    const double stored = GLOR.DAMPM;
    single_phase_controls(20.0);
    GLOR.DAMPM = source == Source::Description ? stored : dampm;
    const double want = dampm;
    ASSERT_EQ(std::memcmp(&GLOR.DAMPM, &want, sizeof want), 0) << GLOR.DAMPM;
    gar_massflowlinkpressuresources(1) = input.head;
    recorder.install();
    recorder.clear();
  }

  static void patch_dampm(const std::string& path, const mdb::ModelDescription& d, double dampm) {
    const auto& reals = mdb::kGlobalRealControlConstants;
    const std::int64_t position = static_cast<std::int64_t>(mdb::kLocalIntegerControlConstants.size() +
                                                            mdb::kGlobalIntegerControlConstants.size()) +
                                  (std::find(reals.begin(), reals.end(), "DAMPM") - reals.begin()) + 1;
    for (const mdb::Record& r : mdb::encode(d)) {
      if (r.info.kind != mdb::RecordKind::ItemData || r.info.submodel != 1 || r.info.list != 68) continue;
      ASSERT_LE(8 * position, r.info.length);
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(r.info.offset + 4 + 8 * (position - 1));
      file.write(reinterpret_cast<const char*>(&dampm), sizeof dampm);
      ASSERT_TRUE(file.good());
      return;
    }
    FAIL() << "no data record of list 68";
  }

  std::vector<double> flows() const {
    std::vector<double> m;
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) m.push_back(gar_massflowlinkflowrates(l));
    return m;
  }

  BlockRecorder recorder;
};

TEST_F(DampmRange, ADampmThatIsNotAFiniteNumberOfAtLeastItsBoundIsRefusedAtTheStartOfEverySolution) {
  struct Value {
    double dampm;
    const char* shown;
  };
  // Ten times below the bound, far below it (1E-16 still moved a sink's
  // flows at NLOOPH 50, and 1E-300 was taken everywhere), 0, below 0 and
  // not a number.
  const Value values[] = {{kLeastDampm / 10.0, "1.4901161193847657e-09"},
                          {1.0e-16, "1e-16"},
                          {1.0e-300, "1e-300"},
                          {0.0, "0"},
                          {-1.0, "-1"},
                          {std::numeric_limits<double>::quiet_NaN(), "nan"}};
  for (const Input& input : kInputs) {
    for (const Source source : {Source::Description, Source::Execution}) {
      for (const Value& v : values) {
        for (const NamedSolution& s : kSinglePhase) {
          SCOPED_TRACE(std::string(s.name) + " on " + input.name + ", DAMPM " + v.shown + " from " +
                       source_name(source));
          load_input(input, source, v.dampm);
          if (HasFatalFailure()) return;
          const std::vector<double> before = flows();
          capture_print();
          EXPECT_EQ(run_end_status(s.run), 1) << tail_of(printed());
          const std::string text =
              std::string(s.name) +
              ": Control constant DAMPM must be a finite number of at least 1.4901161193847656e-08@DAMPM = " + v.shown;
          EXPECT_EQ(frames(printed()),
                    (std::vector<std::vector<std::string>>{
                        expected_frame(FrameKind::Seterx, text_padded(text, 170), 4, message_number(s.name), s.name)}))
              << printed();
          // Refused before it is used: no block ran, no flow moved, no time passed.
          EXPECT_TRUE(recorder.calls().empty());
          EXPECT_EQ(flows(), before);
          EXPECT_EQ(GLOR.TIMEO, 0.0);
        }
      }
    }
  }
}

TEST_F(DampmRange, ADampmAtItsBoundBelowAndAboveOneRunsToTheFlowTheLawGivesTheHead) {
  for (const Input& input : kInputs) {
    for (const Source source : {Source::Description, Source::Execution}) {
      for (const double dampm : {kLeastDampm, 0.5, 1.3}) {
        for (const NamedSolution& s : kSinglePhase) {
          SCOPED_TRACE(std::string(s.name) + " on " + input.name + ", DAMPM " + std::to_string(dampm) + " from " +
                       source_name(source));
          load_input(input, source, dampm);
          if (HasFatalFailure()) return;
          ASSERT_EQ(run_end_status(s.run), -1) << tail_of(printed());
          EXPECT_EQ(GLOR.TIMEO, 20.0);
          const double own = own_flow(input.head);
          ASSERT_GT(own, 1.0e-3);
          for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l)
            EXPECT_NEAR(gar_massflowlinkflowrates(l), own, 1.0e-6 * own) << "link " << l;
        }
      }
    }
  }
}

// A DAMPM the first variables block sets during the run is refused where
// the step takes it, as the start refuses it: the hydraulic passes read it
// after each of their V10001 calls, the humidity iteration of FLTNTS and
// FLTMTS after each of its own. The block sets it from the third step on
// (the steps are 1 s long, 0.25 s in the humid duct), only in the calls of
// the one iteration (SOLTYP "FLUID" or "HUMID"), and 1 in every other call,
// so that the iteration that reads it is the one that must refuse it. The
// values: ten times below the bound, far below it, 0 and below 0. Before,
// nothing was refused: the passes took no step from then on while the sink
// of 0.01 kg/s drew on its node (or, at -1, the humidity iteration damped
// by DAMPM^2 = 1), and every run ended with exit 0. The refusal names the
// time of the step the block set it in, noted here by the block.
struct SetInRun {
  double dampm;
  const char* shown;
};
const SetInRun kSetInRun[] = {
    {kLeastDampm / 10.0, "1.4901161193847657e-09"}, {1.0e-300, "1e-300"}, {0.0, "0"}, {-1.0, "-1"}};

class DampmSetInRun : public FluidFixture {
 protected:
  // The blocks: DAMPM := `bad` in the V10001 calls of SOLTYP `soltyp` from
  // TIMEN `from` on (the first such call's TIMEN into set_at), 1 elsewhere.
  void install(const std::string& soltyp, double from, double bad) {
    set_at = -1.0;
    recorder.install([this, soltyp, from, bad] {
      const bool iteration = text_trimmed(gcc_getsoltyp().view()) == soltyp;
      if (iteration && GLOR.TIMEN > from) {
        if (set_at < 0.0) set_at = GLOR.TIMEN;
        GLOR.DAMPM = bad;
      } else {
        GLOR.DAMPM = 1.0;
      }
    });
  }
  void expect_refused(const std::string& solution, const SetInRun& v, std::int32_t number, const std::string& routine) {
    ASSERT_GT(set_at, 0.0);
    const std::string text = solution +
                             ": Control constant DAMPM must be a finite number of at least "
                             "1.4901161193847656e-08@DAMPM = " +
                             v.shown + "@Set by the first variables block (V10001) during the step to time " +
                             scientific(set_at);
    EXPECT_EQ(frames(printed()), (std::vector<std::vector<std::string>>{
                                     expected_frame(FrameKind::Seterx, text_padded(text, 255), 4, number, routine)}))
        << tail_of(printed());
    EXPECT_EQ(GLOR.TIMEN, set_at);  // the step it was set in, not accepted
  }
  BlockRecorder recorder;
  double set_at = -1.0;
};

TEST_F(DampmSetInRun, TheHydraulicPassesRefuseADampmTheBlocksSetBelowItsBound) {
  for (const SetInRun& v : kSetInRun) {
    for (const NamedSolution& s : kSinglePhase) {
      SCOPED_TRACE(std::string(s.name) + ", DAMPM " + v.shown);
      reset_model();
      load_fluid(mdb::load_description(std::string(TNA_TEST_DATA_DIR) + "/fluid/widening_sink.json"));
      single_phase_controls(10.0);
      GLOR.RELXMA = 1.0e-9;
      gar_fluidnodemassflowsources(3) = -0.01;
      install("FLUID", 2.5, v.dampm);
      capture_print();
      EXPECT_EQ(run_end_status(s.run), 1) << tail_of(printed());
      expect_refused(s.name, v, 4, "FLHYAS");
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(DampmSetInRun, TheHumidityIterationRefusesADampmTheBlocksSetBelowItsBound) {
  for (const SetInRun& v : kSetInRun) {
    for (const NamedSolution& s : kSinglePhase) {
      SCOPED_TRACE(std::string(s.name) + ", DAMPM " + v.shown);
      reset_model();
      HumidDuctSetup duct;
      load_fluid(humid_duct_description(duct));
      humid_duct_controls(duct);
      install("HUMID", 0.6, v.dampm);
      capture_print();
      if (std::string(s.name) == "FLTNTF") {
        // Its one explicit humidity pass a step takes no DAMPM: the run
        // goes on to its end.
        EXPECT_EQ(run_end_status(s.run), -1) << tail_of(printed());
        EXPECT_GT(set_at, 0.0);
        EXPECT_EQ(GLOR.TIMEO, duct.timend);
        continue;
      }
      EXPECT_EQ(run_end_status(s.run), 1) << tail_of(printed());
      expect_refused(s.name, v, 2, "HMDIPT");
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
