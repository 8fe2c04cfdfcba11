// The explicit single-phase solution FLTNTF on small networks: the steady
// states of the heated pipe and of the wall chain against their closed forms,
// the first step from the stability values, runs that start at a negative
// time or end at a large one, its refusals and the time-lag and humid-air
// runs.
#include "fluid/fltntf.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fluidprops/dispatchers.hpp"
#include "frame/array_utils.hpp"
#include "tests/fluid/single_phase_models.hpp"
#include "tests/store/message_frames.hpp"
#include "tests/thermal/thermal_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class Fltntf : public FluidFixture {
 protected:
  // Steps of the solution's choosing (DTMAX 1000, DTMIN 1.0E-6).
  static void controls(double timend) {
    single_phase_controls(timend);
    GLOR.DTMIN = 1.0e-6;
    GLOR.DTMAX = 1.0e3;
  }
  int run() {
    return run_end_status([] { FLTNTF(); });
  }
};

// A fluid node without links (C1) and a thermal node (C2, 30 degrees) joined
// by 1 W/K: the temperature difference decays with C1 C2 / (G (C1 + C2)),
// the heat C1 T1 + C2 T2 stays; the first step is 0.95 CSGMIN (no links:
// DTCOUR starts at 1.0E38 whatever it held) and is cut at the first output.
using FltntfRelaxation = NodePair<Fltntf>;

TEST_F(FltntfRelaxation, ANodePairRelaxesWithItsTimeConstant) {
  controls(2.0 * tau);
  GLOR.DTMAX = tau / 4000.0;
  const double heat = c1 * 20.0 + c2 * 30.0;
  ASSERT_EQ(run(), -1) << printed();
  const double t1 = gar_fluidnodetemps(1), t2 = gar_thermalnodetemps(1);
  // Forward Euler's error at this step is about 2 x 10 e^-2 / 8000.
  EXPECT_NEAR(t2 - t1, 10.0 * std::exp(-2.0), 5e-4);
  EXPECT_NEAR(c1 * t1 + c2 * t2, heat, 1e-3 * c1);
}

TEST_F(FltntfRelaxation, TheFirstStepComesFromTheStabilityValuesAndIsCutAtOutputs) {
  // CSGMIN: the smaller of C2 / G and C1 / G (fluid cp rho V at 20 degrees).
  const double csgmin = std::min(c1, c2) / 1.0;
  struct Case {
    double dtmin, dtmax, outint, first;
  };
  for (const Case c : {Case{1e-6, 1e3, 1e3, 0.95 * csgmin}, Case{1e-6, 0.1, 1e3, 0.1}, Case{20.0, 1e3, 1e3, 20.0},
                       Case{1e-6, 1e3, 0.6 * 0.95 * csgmin, 0.6 * 0.95 * csgmin},
                       Case{1e-6, 1e3, 1.5 * 0.95 * csgmin, 0.75 * 0.95 * csgmin}}) {
    SCOPED_TRACE(c.outint);
    reload();
    controls(3.0 * c.first);
    GLOR.DTMIN = c.dtmin;
    GLOR.DTMAX = c.dtmax;
    GLOR.OUTINT = c.outint;
    GLOR.TIMEND = 3.0 * c.first;
    GLOR.DTCOUR = 1.0e-5;  // left by an earlier solution
    ASSERT_EQ(run(), -1) << printed();
    const BlockCall* first = nullptr;
    for (const BlockCall& b : recorder.calls())
      if (b.block == '2' && first == nullptr) first = &b;
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->timen - first->timeo, c.first, 1e-9 * c.first);
  }
}

// Runs from a negative time, and to TIMEND 1e6 in small steps, end on TIMEND
// with the output there.
TEST_F(FltntfRelaxation, RunsAtNegativeAndLargeTimesEndOnTimendWithTheFinalOutput) {
  struct Case {
    double timeo, timend;
  };
  for (const Case c : {Case{-30.0, -10.0}, Case{1.0e6 - 20.0, 1.0e6}}) {
    SCOPED_TRACE(c.timeo);
    reload();
    controls(c.timend);
    GLOR.TIMEO = c.timeo;
    GLOR.OUTINT = 5.0;
    GLOR.DTMAX = 0.5;
    ASSERT_EQ(run(), -1) << printed();
    EXPECT_EQ(GLOR.TIMEO, c.timend);
    const std::vector<double> outputs = times_of('O');
    ASSERT_EQ(outputs.size(), 5u);
    EXPECT_EQ(outputs.front(), c.timeo);
    EXPECT_EQ(outputs.back(), c.timend);
    for (std::size_t k = 0; k < outputs.size(); ++k)
      EXPECT_NEAR(outputs[k], c.timeo + 5.0 * static_cast<double>(k), 1e-9) << k;
  }
}

TEST_F(Fltntf, RefusesAMasslessSteppedNodeAndMissingOrNonPositiveControls) {
  load_fluid(pipe_model(2));
  struct Case {
    std::function<void()> change;
    std::string text;
    int number;
  };
  const std::string stem = "FLTNTF: Control constant ";
  std::string massless =
      text_padded("FLTNTF: Fluid node volume is zero@FLA x FL must not be zero at a node of status F, J, Q or S:", 255);
  MESBLD(fluid_index(3), massless);
  const std::vector<Case> cases = {
      {[] { set_undefined(GLOR.RLCOUR); },
       stem + "RLCOUR not specified@See User Manual description of FLTNTF for a list of required control constants",
       21},
      {[] { GLOR.DTMIN = 0.0; }, stem + "DTMIN must be greater than zero", 24},
      {[] { GLOR.OUTINT = -1.0; }, stem + "OUTINT must be a finite number greater than zero@OUTINT = -1", 2},
      {[] { GLOI.NLOOP = kUndefined; },
       stem + "NLOOP not specified@See User Manual description of FLTNTF for a list of control connstants", 3},
      {[] { gar_fluidnodelengths(3) = 0.0; }, massless, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    controls(10.0);
    const double length = gar_fluidnodelengths(3);
    c.change();
    capture_print();
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(has_frame(printed(), expected_frame(FrameKind::Seterx, text_padded(c.text, c.number == 27 ? 255 : 170),
                                                    4, c.number, "FLTNTF")))
        << printed();
    gar_fluidnodelengths(3) = length;
  }
}
}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
