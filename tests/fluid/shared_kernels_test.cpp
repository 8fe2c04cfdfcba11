// The kernels the hydraulic solutions share: the friction factor against the
// laminar law and the Colebrook equation, the relative flow-change test, the
// net mass inflow of a node, the submodel of a fluid node, and the volume
// updates with the geometry that follows their flags.
#include "fluid/shared_kernels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fluid/volume_update.hpp"
#include "tests/fluid/fluid_fixture.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/support/numbers.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Fanning friction factor by the Colebrook equation, iterated to convergence.
double colebrook(double re, double relative_roughness) {
  double f_darcy = 0.02;
  for (int k = 0; k < 200; ++k)
    f_darcy = std::pow(-2.0 * std::log10(relative_roughness / 3.7 + 2.51 / (re * std::sqrt(f_darcy))), -2.0);
  return f_darcy / 4.0;
}

// A link end of diameter 10 mm, area 1e-4 m2, viscosity 1e-3 Pa s: the mass
// flow of a Reynolds number.
constexpr double kD = 0.01, kA = 1.0e-4, kMu = 1.0e-3;
double flow_of(double re) { return re * kA * kMu / kD; }
double friction(double re, double roughness, double before = -1.0) {
  double f = before;
  FLFRLS(kA, kD, flow_of(re), roughness, kMu, f);
  return f;
}

TEST(Flfrls, LaminarFlowFollows16OverReAndTheTransitionStartsAt0008) {
  EXPECT_DOUBLE_EQ(friction(1999.9, 1e-6 * kD), 16.0 / 1999.9);
  EXPECT_DOUBLE_EQ(friction(100.0, 1e-6 * kD), 16.0 / 100.0);
  EXPECT_DOUBLE_EQ(friction(2000.0, 1e-6 * kD), 0.008);
  // The transition is the straight line between Re 2000 and the value at 4000.
  const double at4000 = friction(4000.0, 1e-6 * kD);
  EXPECT_NEAR(friction(3000.0, 1e-6 * kD), 0.008 + 0.5 * (at4000 - 0.008), 1e-15);
  EXPECT_NEAR(friction(3999.9999, 1e-6 * kD), at4000, 1e-9);
  // Reverse flow: the magnitude counts.
  double f = 0.0;
  FLFRLS(kA, kD, -flow_of(1000.0), 1e-6 * kD, kMu, f);
  EXPECT_DOUBLE_EQ(f, 0.016);
}

// The turbulent fit stays within 2 % of the Colebrook equation from the
// transition to fully rough flow (each case lands in another range of the
// fit's constant).
TEST(Flfrls, TurbulentFlowFollowsTheColebrookEquation) {
  const struct {
    double re, relative_roughness;
  } cases[] = {{4000.0, 1e-6}, {1e4, 1e-6}, {1e5, 1e-6}, {1e6, 1e-6},
               {1e5, 1e-3},    {1e6, 1e-3}, {1e6, 1e-2}, {1e7, 0.05}};
  for (const auto& c : cases) {
    const double expected = colebrook(c.re, c.relative_roughness);
    EXPECT_NEAR(friction(c.re, c.relative_roughness * kD), expected, 0.02 * expected)
        << "Re " << c.re << ", eps/D " << c.relative_roughness;
  }
  // A nearly smooth pipe at Re 1e5.
  EXPECT_NEAR(friction(1e5, 1e-6 * kD), 0.0045, 0.0001);
}

TEST(Flfrls, ZeroRoughnessIsFrictionlessAndZeroFlowKeepsTheCallersValue) {
  EXPECT_EQ(friction(1e5, 0.0), 0.0);
  EXPECT_EQ(friction(100.0, 1e-38), 0.0);
  double f = 0.0123;
  FLFRLS(kA, kD, 0.0, 1e-6, kMu, f);
  EXPECT_EQ(f, 0.0123);
  FLFRLS(kA, kD, 1e-38, 1e-6, kMu, f);
  EXPECT_EQ(f, 0.0123);
}

TEST(Flfrls, TheFitsConstantChangesAfterEachLimit) {
  const struct {
    double b, c;
  } cases[] = {{2.0, 0.057},    {2.0000001, 0.044}, {10.0, 0.044},    {20.0, 0.029},  {40.0, 0.018},
               {100.0, 0.0087}, {1000.0, 0.0013},   {1000.5, 8.0e-5}, {1.0e9, 8.0e-5}};
  for (const auto& c : cases) EXPECT_EQ(friction_fit_constant(c.b), c.c) << c.b;
}

// The flows at which the fit steps, against the steps of B found by
// bisection on its definition (friction_law.hpp): for rough and smooth
// walls each step between Re 4000 and 1e12, to the rounding of the Reynolds
// number, with the fit's band one lower just below it and one higher just
// above; no step for a frictionless wall, beyond the last band, or at a
// limit B passes below Re 4000.
TEST(Flfrls, TheFitStepsAtTheFlowsWhereItsRoughnessTermReachesEachLimit) {
  for (const double relative_roughness : {1.0e-6, 1.0e-4, 1.0e-3, 1.0e-2, 0.05}) {
    SCOPED_TRACE(relative_roughness);
    const double eps = relative_roughness * kD;
    const std::vector<double> steps = fit_step_reynolds(4000.0, 1.0e12, eps, kD);
    ASSERT_FALSE(steps.empty());
    std::size_t found = 0;
    for (std::int32_t limit = 0; limit < 6; ++limit) {
      const double q = friction_fit_step_flow(kA, kD, eps, kMu, limit);
      if (std::isnan(q)) continue;
      ASSERT_LT(found, steps.size()) << "limit " << limit;
      EXPECT_NEAR(q * kD / (kA * kMu), steps[found], 1.0e-12 * steps[found]) << "limit " << limit;
      EXPECT_EQ(friction_fit_band_at(kA, kD, q * (1.0 - 1.0e-9), eps, kMu), limit);
      EXPECT_EQ(friction_fit_band_at(kA, kD, q * (1.0 + 1.0e-9), eps, kMu), limit + 1);
      ++found;
    }
    EXPECT_EQ(found, steps.size());
  }
  EXPECT_TRUE(std::isnan(friction_fit_step_flow(kA, kD, 0.0, kMu, 3)));
  EXPECT_TRUE(std::isnan(friction_fit_step_flow(kA, kD, 1.0e-3 * kD, kMu, 6)));
  EXPECT_TRUE(std::isnan(friction_fit_step_flow(kA, kD, 1.0e-6 * kD, kMu, 0)));  // B(4000) is 2.9
}

// The law's slope Re dF/dRe / F against the law's own central difference in
// ln Re (a relative step of 1e-6, away from the bends at Re 2000 and 4000
// and from the fit's steps: its error is of the order of the step squared,
// and the rounding of F over the step some 1e-10): laminar, the transition
// line of a smooth and of a rough pipe, the turbulent fit in each of its
// ranges; 0 where F does not follow the flow. The factor that comes with
// the slope is FLFRLS's, bit for bit, in both directions.
TEST(Flfrls, TheSlopeOfTheLawIsThatOfItsFrictionFactor) {
  const auto slope_at = [](double m, double eps) { return friction_factor_and_slope(kA, kD, m, eps, kMu, 0.0); };
  const struct {
    double re, relative_roughness;
  } cases[] = {{500.0, 1e-6},  {1999.0, 1e-6}, {2500.0, 1e-6}, {3900.0, 1e-6}, {2500.0, 0.17},
               {5000.0, 1e-6}, {1e5, 1e-6},    {1e5, 1e-3},    {1e6, 1e-2},    {1e7, 0.05}};
  for (const auto& c : cases) {
    const double eps = c.relative_roughness * kD, h = 1.0e-6;
    const double slope = (std::log(friction(c.re * (1.0 + h), eps)) - std::log(friction(c.re * (1.0 - h), eps))) /
                         (std::log1p(h) - std::log1p(-h));
    const FrictionLaw forward = slope_at(flow_of(c.re), eps), reverse = slope_at(-flow_of(c.re), eps);
    EXPECT_NEAR(forward.log_slope, slope, 1e-6) << "Re " << c.re << ", eps/D " << c.relative_roughness;
    EXPECT_EQ(reverse.log_slope, forward.log_slope);
    EXPECT_EQ(forward.factor, friction(c.re, eps));
    EXPECT_EQ(reverse.factor, forward.factor);
  }
  EXPECT_EQ(slope_at(flow_of(1000.0), 1e-6 * kD).log_slope, -1.0);
  EXPECT_EQ(slope_at(flow_of(1e5), 0.0).log_slope, 0.0);
  EXPECT_EQ(slope_at(flow_of(1e5), 0.0).factor, 0.0);
  EXPECT_EQ(slope_at(0.0, 1e-6 * kD).log_slope, 0.0);
  // No flow: the factor the caller had, as FLFRLS leaves it.
  EXPECT_EQ(friction_factor_and_slope(kA, kD, 1e-38, 1e-6, kMu, 0.0123).factor, 0.0123);
}

TEST(Mfchk, TheLargestRelativeChangeAboveTheThresholdWins) {
  struct Step {
    std::int32_t link;
    double new_flow, old_flow;
    std::int32_t worst_link;
    double worst;
  };
  // Threshold 0.1; each step starts from the previous result.
  const Step steps[] = {
      {1, 1.5, 1.0, 1, 0.5},     // |(1.5 - 1) / 1|
      {2, 0.2, 0.05, 2, 0.75},   // old at or below the threshold: relative to the new flow
      {3, 1e-3, 1e-6, 2, 0.75},  // both small: no change however large the ratio
      {4, 1.75, 1.0, 2, 0.75},   // equal change: the first is kept
      {5, -2.0, 1.0, 5, 3.0},    // a reversal
      {6, kNaN, 1.0, 6, kNaN},   // not a number wins ...
      {7, 100.0, 1.0, 6, kNaN},  // ... and stays
  };
  std::int32_t worst_link = 0;
  double worst = 0.0;
  for (const Step& s : steps) {
    MFCHK(s.link, 0.1, s.new_flow, s.old_flow, worst_link, worst);
    EXPECT_EQ(worst_link, s.worst_link) << "link " << s.link;
    if (std::isnan(s.worst)) {
      EXPECT_TRUE(std::isnan(worst));
    } else {
      EXPECT_DOUBLE_EQ(worst, s.worst) << "link " << s.link;
    }
  }
}

class SharedKernels : public FluidFixture {};

// Node 2 of the parallel-links model receives 0.004 + 0.006 kg/s over links 1
// and 2 and passes 0.01 on over link 3.
TEST_F(SharedKernels, TheNetInflowSumsTheActiveLinksAndTheSource) {
  load_fluid(parallel_links_model());
  gar_fluidnodemassflowsources(2) = 0.5;
  auto inflow = [](std::int32_t node, std::int32_t excluded) {
    return MFCONS(gar_massflowlinkstatuses.vec(), gar_fluidnodemassflowsources.vec(),
                  gar_massflowlinkcondnodepairs.vec(), gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), excluded,
                  gar_massflowlinkflowrates.vec(), node, gar_thermalnodestatuses.vec());
  };
  EXPECT_NEAR(inflow(2, 0), 0.5 + 0.004 + 0.006 - 0.01, 1e-15);
  EXPECT_NEAR(inflow(2, 2), 0.5 + 0.004 - 0.01, 1e-15);
  EXPECT_NEAR(inflow(2, 99), 0.5 + 0.004 + 0.006 - 0.01, 1e-15);  // not a link of the node: nothing left out
  EXPECT_NEAR(inflow(1, 0), -0.01, 1e-15);
  gar_massflowlinkstatuses(1)[0] = 'I';
  gar_massflowlinkflowrates(3) = -0.02;  // reversed: into node 2
  EXPECT_NEAR(inflow(2, 0), 0.5 + 0.006 + 0.02, 1e-15);
  EXPECT_NEAR(inflow(3, 0), -0.02, 1e-15);

  reset_model();
  load_fluid(unlinked_model(2));
  gar_fluidnodemassflowsources(2) = -0.25;
  EXPECT_EQ(inflow(2, 0), -0.25);
}

TEST_F(SharedKernels, AFluidNodesSubmodelComesFromItsModelNumber) {
  mdb::ModelDescription d = unlinked_model(2);
  mdb::Submodel sub;
  sub.name = "SUB";
  sub.fluid_nodes = {pipe_node(7), pipe_node(9)};
  d.main.children = {sub};
  load_fluid(d);
  EXPECT_EQ(SMODND(1), 1);
  EXPECT_EQ(SMODND(2), 1);
  EXPECT_EQ(SMODND(3), 2);
  EXPECT_EQ(SMODND(4), 2);
}

// ---- volume updates ----

// Four nodes of volume 2e-5 m3, length 0.5 m, area 4e-5 m2, diameter 7 mm
// with the flags "A", "L", " " and "A" with a vanishing length.
class VolumeUpdate : public FluidFixture {
 protected:
  void SetUp() override {
    FluidFixture::SetUp();
    prepare_nodes();
  }
  void prepare_nodes() {
    load_fluid(unlinked_model(4));
    const char flags[] = {'A', 'L', ' ', 'A'};
    for (std::int32_t k = 1; k <= 4; ++k) {
      gar_fluidnodevolumecontrolflags(k)[0] = flags[k - 1];
      gar_fluidnodevolumes(k) = 2.0e-5;
      gar_fluidnodelengths(k) = 0.5;
      gar_fluidnodeflowareas(k) = 4.0e-5;
      gar_fluidnodehydraulicdiameters(k) = 7.0e-3;
    }
    gar_fluidnodelengths(4) = 9.0e-38;  // below 1.0E-37 in single precision
  }
  static double v(std::int32_t k) { return gar_fluidnodevolumes(k); }
  static double l(std::int32_t k) { return gar_fluidnodelengths(k); }
  static double a(std::int32_t k) { return gar_fluidnodeflowareas(k); }
  static double d(std::int32_t k) { return gar_fluidnodehydraulicdiameters(k); }

  void cvolst(double step, std::vector<double>& copy) {
    copy.assign(4, -1.0);
    CVOLST(4, step, gar_fluidnodevolumechangerates.vec(), gar_fluidnodevolumecontrolflags.vec(),
           gar_fluidnodehydraulicdiameters.vec(), gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(),
           gar_fluidnodevolumes.vec(), Vec<double>(copy.data(), 4));
  }
  void cvolsp(std::vector<double>& p_new, std::vector<double>& p_old, std::int32_t couple, double dt) {
    CVOLSP(gar_fluidnodecompliances.vec(), 4, Vec<double>(p_new.data(), 4), Vec<double>(p_old.data(), 4), couple, dt,
           gar_fluidnodevolumecontrolflags.vec(), gar_fluidnodevolumechangerates.vec(),
           gar_fluidnodehydraulicdiameters.vec(), gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(),
           gar_fluidnodevolumes.vec());
  }
  // Compliance 1E-9 /Pa at every node but node 3 (none), every volume rate 1.
  static void make_compliant() {
    for (std::int32_t k = 1; k <= 4; ++k) {
      gar_fluidnodecompliances(k) = 1.0e-9;
      gar_fluidnodevolumechangerates(k) = 1.0;
    }
    gar_fluidnodecompliances(3) = 0.0;
  }
  // The volume change of a node of 2.0E-5 m3 at 1E-9 /Pa whose pressure
  // rises by 5.0E4 Pa.
  static constexpr double kCompliantChange = 5.0e4 * 1.0e-9 * 2.0e-5;
  // After make_compliant() and a pressure change of dp at nodes 1 to 3 and
  // -dp at node 4 (dp 5.0E4 Pa), coupled at step dt: dV = dp x compliance x
  // V; "A" keeps its length, "L" its area; the rates take dV / dt.
  static void expect_moved_by(double dp, double dt) {
    const double dv = dp * 1.0e-9 * 2.0e-5;
    EXPECT_DOUBLE_EQ(v(1), 2.0e-5 + dv);
    EXPECT_DOUBLE_EQ(a(1), (2.0e-5 + dv) / 0.5);
    EXPECT_DOUBLE_EQ(d(1), 7.0e-3 * std::sqrt((2.0e-5 + dv) / 2.0e-5));
    EXPECT_DOUBLE_EQ(l(2), (2.0e-5 + dv) / 4.0e-5);
    EXPECT_DOUBLE_EQ(gar_fluidnodevolumechangerates(1), 1.0 + dv / dt);
    // Zero compliance: nothing moves, the diameter factor is 1.
    EXPECT_EQ(v(3), 2.0e-5);
    EXPECT_EQ(gar_fluidnodevolumechangerates(3), 1.0);
    EXPECT_DOUBLE_EQ(v(4), 2.0e-5 - dv);
    EXPECT_DOUBLE_EQ(gar_fluidnodevolumechangerates(4), 1.0 - dv / dt);
  }
};

TEST_F(VolumeUpdate, AStepsVolumeChangeMovesTheGeometryByItsFlag) {
  for (std::int32_t k = 1; k <= 4; ++k) gar_fluidnodevolumechangerates(k) = 1.0e-6 * k;
  std::vector<double> copy;
  cvolst(5.0, copy);
  // "A": the length stays, the area follows, the diameter scales with the
  // square root of the volume ratio.
  EXPECT_DOUBLE_EQ(v(1), 2.5e-5);
  EXPECT_DOUBLE_EQ(a(1), 2.5e-5 / 0.5);
  EXPECT_DOUBLE_EQ(d(1), 7.0e-3 * std::sqrt(2.5 / 2.0));
  EXPECT_EQ(l(1), 0.5);
  // "L": the area stays, the length follows.
  EXPECT_DOUBLE_EQ(v(2), 3.0e-5);
  EXPECT_DOUBLE_EQ(l(2), 3.0e-5 / 4.0e-5);
  EXPECT_EQ(a(2), 4.0e-5);
  EXPECT_EQ(d(2), 7.0e-3);
  // Any other flag, and "A" with a vanishing length: the volume only.
  for (std::int32_t k : {3, 4}) {
    EXPECT_DOUBLE_EQ(v(k), 2.0e-5 + 5.0e-6 * k);
    EXPECT_EQ(a(k), 4.0e-5);
    EXPECT_EQ(d(k), 7.0e-3);
  }
  EXPECT_EQ(copy, (std::vector<double>{1e-6, 2e-6, 3e-6, 4e-6}));
  EXPECT_EQ(printed().find("MESSAGE"), std::string::npos) << printed();
}

// Where the geometry cannot follow, the volume still changes, the geometry
// stays and a warning names the node.
TEST_F(VolumeUpdate, AVolumeThatIsNotPositiveOrAZeroAreaKeepsTheGeometry) {
  gar_fluidnodevolumes(1) = 0.0;  // "A" from nothing
  gar_fluidnodevolumechangerates(1) = 1.0e-6;
  gar_fluidnodeflowareas(2) = 0.0;  // "L" without an area
  gar_fluidnodevolumechangerates(2) = 1.0e-6;
  std::vector<double> copy;
  cvolst(1.0, copy);
  EXPECT_EQ(v(1), 1.0e-6);
  EXPECT_EQ(a(1), 4.0e-5);
  EXPECT_EQ(d(1), 7.0e-3);
  EXPECT_DOUBLE_EQ(v(2), 2.1e-5);
  EXPECT_EQ(l(2), 0.5);
  const std::string out = printed();
  std::string a_text = text_padded(
      "Fluid node volume not positive@Volume changed, flow area and hydraulic diameter kept@ Node 1 in main model",
      255);
  EXPECT_TRUE(has_frame(out, expected_frame(FrameKind::Seterx, a_text, 2, 1, "CVOLST"))) << out;
  std::string l_text =
      text_padded("Fluid node flow area is zero@Volume changed, length kept@ Node 2 in main model", 255);
  EXPECT_TRUE(has_frame(out, expected_frame(FrameKind::Seterx, l_text, 2, 2, "CVOLST"))) << out;

  // A volume change that would leave a negative volume.
  reset_model();
  prepare_nodes();
  gar_fluidnodecompliances(1) = 1.0e-5;
  std::vector<double> p_new(4, 0.0), p_old(4, 3.0e5);
  cvolsp(p_new, p_old, 0, 1.0);
  EXPECT_DOUBLE_EQ(v(1), 2.0e-5 * (1.0 - 3.0));
  EXPECT_EQ(d(1), 7.0e-3);
  EXPECT_TRUE(has_frame(printed(), expected_frame(FrameKind::Seterx, a_text, 2, 1, "CVOLSP")));
}

TEST_F(VolumeUpdate, APressureChangeMovesTheVolumeThroughTheCompliance) {
  make_compliant();
  std::vector<double> p_new = {2.5e5, 2.5e5, 2.5e5, 1.5e5}, p_old(4, 2.0e5);
  cvolsp(p_new, p_old, 1, 0.5);
  expect_moved_by(5.0e4, 0.5);
  // Without coupling the rates stay.
  cvolsp(p_old, p_new, 0, 0.5);
  EXPECT_DOUBLE_EQ(gar_fluidnodevolumechangerates(1), 1.0 + kCompliantChange / 0.5);
}

// A hydraulic pass moves its pressures by a factor of their corrections, and
// the volumes follow that change as they follow any other.
TEST_F(VolumeUpdate, APassesPartOfItsCorrectionsMovesTheVolumesAsThatPressureChange) {
  make_compliant();
  std::vector<double> corrections = {2.0e5, 2.0e5, 2.0e5, -2.0e5};
  const auto pass = [&](double factor, std::int32_t couple) {
    compliant_changes(4, factor, Vec<double>(corrections.data(), 4), gar_fluidnodecompliances.vec(), couple, 0.5,
                      gar_fluidnodevolumecontrolflags.vec(), gar_fluidnodevolumechangerates.vec(),
                      gar_fluidnodehydraulicdiameters.vec(), gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(),
                      gar_fluidnodevolumes.vec());
  };
  pass(0.25, 1);  // 5.0E4 Pa at nodes 1 to 3, -5.0E4 Pa at node 4
  expect_moved_by(5.0e4, 0.5);
  // A pass that takes nothing moves nothing; without coupling the rates stay.
  pass(0.0, 1);
  EXPECT_DOUBLE_EQ(v(1), 2.0e-5 + kCompliantChange);
  pass(-0.25, 0);  // the change through the compliance of the volume as it now is
  EXPECT_DOUBLE_EQ(v(1), (2.0e-5 + kCompliantChange) * (1.0 - 5.0e4 * 1.0e-9));
  EXPECT_DOUBLE_EQ(gar_fluidnodevolumechangerates(1), 1.0 + kCompliantChange / 0.5);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
