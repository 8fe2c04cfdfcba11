// The fluid initial state: every descriptor form completes the node from the
// two variables it names (checked against saturation values of water and the
// property layer's own identities), mass sources, humid air, the geometry of
// undefined flow areas, FGEIND's messages, the node ranges FINITS selects and
// its refusals.
#include "fluid/finits.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fluidprops/dispatchers.hpp"
#include "frame/array_utils.hpp"
#include "store/group_nodes.hpp"
#include "tests/fluid/fluid_fixture.hpp"
#include "tools/mdb_writer/description_json.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

constexpr std::int32_t kWater = 2;

class Finits : public FluidFixture {
 protected:
  void SetUp() override {
    FluidFixture::SetUp();
    // The offsets of the descriptions, for the enthalpies the tests work out
    // before loading.
    GLOR.TABS = 273.15;
    GLOR.PABS = 0.0;
  }
  // Loads the description without completing it.
  void load_plain(const mdb::ModelDescription& d) { ASSERT_EQ(load_description(d), 0) << printed(); }
  static std::string fst(std::int32_t k) { return std::string(gar_fluidnodestatedescriptors(k).view()); }
  static std::string frg(std::int32_t k) { return std::string(text_trimmed(gar_fluidnodeflowregimes(k).view())); }
};

// ---- descriptors ----

TEST(Stchek, CanonicalFormsOfEveryAcceptedSpelling) {
  struct Case {
    const char* given;
    std::size_t length;
    const char* written;
    std::int32_t valid;
  };
  const Case cases[] = {
      {"P&T", 4, "P&T ", 1},
      {"T&P", 4, "P&T ", 1},
      {"P & T", 5, "P&T  ", 1},
      {" FE&P ", 6, "P&FE  ", 1},
      {"P&FE", 4, "P&FE", 1},
      {"VQ&P", 4, "P&VQ", 1},
      {"VQ & T", 6, "T&VQ  ", 1},
      {"VQ&T", 4, "T&VQ", 1},
      {"P&T", 30, "P&T", 1},
      {"T&FE", 4, "T&FE", 0},
      {"p&t", 4, "p&t ", 0},
      {"    ", 4, "    ", 0},
      {"P'&T'", 5, "P'&T'", 0},
      {"P&T&VQ", 6, "P&T&VQ", 0},
      {"PPPPPPPPPPPPPPPPPPPPPPPPPP&T", 28, "PPPPPPPPPPPPPPPPPPPPPPPPPP&T", 0},
  };
  for (const Case& c : cases) {
    std::string text = text_padded(c.given, c.length);
    std::int32_t valid = -1;
    STCHEK(text, valid);
    EXPECT_EQ(valid, c.valid) << c.given;
    EXPECT_EQ(text, text_padded(c.written, c.length)) << c.given;
  }
}

// The stored descriptor keeps its spelling; the state follows its normal form.
TEST_F(Finits, EveryDescriptorFormCompletesTheNodeAsItsNormalForm) {
  struct Case {
    const char* fst;
    double P, T, FE, VQ;
  };
  // Liquid water at 2 bar: 20 C given directly, and 50 C given by its enthalpy.
  const double fe50 = XENTH(2.0e5, 50.0, 0.0, kWater, 0);
  const Case cases[] = {
      {"P&T", 2.0e5, 20.0, 0.0, 0.5},  {"T&P", 2.0e5, 20.0, 0.0, 0.5},  {"P &T", 2.0e5, 20.0, 0.0, 0.5},
      {"P&FE", 2.0e5, 0.0, fe50, 0.0}, {"FE&P", 2.0e5, 0.0, fe50, 0.0}, {"P&VQ", 2.0e5, 0.0, 0.0, 0.3},
      {"VQ&P", 2.0e5, 0.0, 0.0, 0.3},  {"T&VQ", 0.0, 100.0, 0.0, 0.5},  {"VQ&T", 0.0, 100.0, 0.0, 0.5}};
  mdb::ModelDescription d = unlinked_model(static_cast<std::int32_t>(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    mdb::FluidNode& n = d.main.fluid_nodes[i];
    n.FST = cases[i].fst;
    n.P = cases[i].P;
    n.T = cases[i].T;
    n.FE = cases[i].FE;
    n.VQ = cases[i].VQ;
  }
  load_fluid(d);
  for (std::int32_t k = 1; k <= static_cast<std::int32_t>(std::size(cases)); ++k) {
    const Case& c = cases[k - 1];
    SCOPED_TRACE(c.fst);
    EXPECT_EQ(fst(k), text_padded(c.fst, 4));
    const double P = gar_fluidnodepressures(k), T = gar_fluidnodetemps(k), FE = gar_fluidnodespecenthalpies(k),
                 VQ = gar_fluidnodevapourqualities(k);
    const std::string form = std::string(c.fst).find("FE") != std::string::npos   ? "P&FE"
                             : std::string(c.fst).find("VQ") == std::string::npos ? "P&T"
                             : std::string(c.fst).find('P') != std::string::npos  ? "P&VQ"
                                                                                  : "T&VQ";
    // Enthalpies of a two-phase state lie between the saturated ones.
    const double hf = XENTHS(P, T, 0.0, kWater, 0), hg = XENTHS(P, T, 1.0, kWater, 0);
    if (form == "P&T") {
      EXPECT_EQ(VQ, 0.0);
      EXPECT_EQ(P, 2.0e5);
      EXPECT_NEAR(FE - XENTH(2.0e5, 0.0, 0.0, kWater, 0), 20.0 * 4185.0, 20.0 * 4185.0 * 0.01);
      EXPECT_EQ(frg(k), "LIQ");
    } else if (form == "P&FE") {
      EXPECT_EQ(VQ, 0.0);
      EXPECT_NEAR(T, 50.0, 1e-3);
      EXPECT_EQ(FE, fe50);
      EXPECT_EQ(frg(k), "LIQ");
    } else if (form == "P&VQ") {
      EXPECT_NEAR(T, 120.21, 0.1);  // saturation at 2 bar
      EXPECT_EQ(VQ, 0.3);
      EXPECT_NEAR(FE, 0.7 * hf + 0.3 * hg, 1e-6 * hg);
      EXPECT_EQ(frg(k), "HEM");
    } else {
      EXPECT_NEAR(P, 101418.0, 150.0);  // saturation at 100 C
      EXPECT_EQ(T, 100.0);
      EXPECT_NEAR(FE, 0.5 * hf + 0.5 * hg, 1e-6 * hg);
      EXPECT_EQ(frg(k), "HEM");
    }
  }
}

// Volume = FLA x FL always; an undefined FLA (JSON null) becomes pi FD^2 / 4
// with pi = 3.1415927, an absent one stays 0 (at a held node: the writer
// refuses a stepped node without volume).
TEST_F(Finits, UndefinedFlowAreaBecomesTheCircularAreaAndVolumeFollows) {
  const mdb::ModelDescription d = mdb::parse_description(R"({
    "model_name": "GEOMETRY",
    "control_constants": {"TABS": 273.15, "PABS": 0.0, "LENGTH": 60},
    "main": {"fluid_nodes": [
      {"number": 1, "FT": "WATER", "P": 2e5, "T": 20, "FD": 0.006, "FL": 0.5, "FLA": null},
      {"number": 2, "status": "K", "FT": "WATER", "P": 2e5, "T": 20, "FD": 0.006, "FL": 0.5},
      {"number": 3, "FT": "WATER", "P": 2e5, "T": 20, "FD": 0.006, "FL": 0.5, "FLA": 1e-4, "VOL": 7.0}
    ]}})");
  load_fluid(d);
  const double area = 3.1415927 * 0.006 * 0.006 / 4.0;
  EXPECT_EQ(gar_fluidnodeflowareas(1), area);
  EXPECT_EQ(gar_fluidnodevolumes(1), area * 0.5);
  EXPECT_EQ(gar_fluidnodeflowareas(2), 0.0);
  EXPECT_EQ(gar_fluidnodevolumes(2), 0.0);
  EXPECT_EQ(gar_fluidnodeflowareas(3), 1e-4);
  EXPECT_EQ(gar_fluidnodevolumes(3), 1e-4 * 0.5);
}

// ---- mass sources and humid air ----

TEST_F(Finits, MassSourceStateFollowsTheDescriptor) {
  mdb::ModelDescription d = unlinked_model(5);
  auto& f = d.main.fluid_nodes;
  // P&T with a source at 30 C.
  f[0].FM = 0.1;
  f[0].FR = 30.0;
  f[0].FW = 0.7;
  // P&FE: the source's enthalpy gives its temperature.
  f[1].FST = "P&FE";
  f[1].FE = XENTH(2.0e5, 20.0, 0.0, kWater, 0);
  f[1].FM = 0.1;
  f[1].FH = XENTH(2.0e5, 40.0, 0.0, kWater, 0);
  // P&VQ: the source at the node's saturation temperature with quality FW.
  f[2].FST = "P&VQ";
  f[2].VQ = 0.2;
  f[2].FM = 0.1;
  f[2].FW = 1.0;
  // T&VQ: the source's own saturation pressure; the node pressure stays.
  f[3].FST = "T&VQ";
  f[3].T = 100.0;
  f[3].VQ = 0.0;
  f[3].FM = 0.1;
  f[3].FR = 120.0;
  f[3].FW = 0.0;
  // No source: FH, FR and FW untouched.
  f[4].FM = 0.0;
  f[4].FR = 55.0;
  f[4].FH = 1.5;
  f[4].FW = 0.25;
  load_fluid(d);

  EXPECT_NEAR(gar_fluidnodemasssourcespecenthalpies(1) - gar_fluidnodespecenthalpies(1), 10.0 * 4180.0, 10.0 * 42.0);
  EXPECT_EQ(gar_fluidnodemasssourcespechumidities(1), 0.0);
  EXPECT_NEAR(gar_fluidnodemasssourcetemps(2), 40.0, 1e-3);
  EXPECT_EQ(gar_fluidnodemasssourcespechumidities(2), 0.0);
  EXPECT_NEAR(gar_fluidnodemasssourcetemps(3), 120.21, 0.1);
  EXPECT_NEAR(gar_fluidnodemasssourcespecenthalpies(3), XENTHS(2.0e5, 120.21, 1.0, kWater, 0),
              1e-4 * gar_fluidnodemasssourcespecenthalpies(3));
  EXPECT_NEAR(gar_fluidnodepressures(4), 101418.0, 150.0);
  // Saturated liquid at 120 C: hf(120 C) is about 503.8 kJ/kg above hf(0 C).
  EXPECT_NEAR(gar_fluidnodemasssourcespecenthalpies(4) - XENTH(2.0e5, 0.0, 0.0, kWater, 0), 503.8e3, 3e3);
  EXPECT_EQ(gar_fluidnodemasssourcetemps(5), 55.0);
  EXPECT_EQ(gar_fluidnodemasssourcespecenthalpies(5), 1.5);
  EXPECT_EQ(gar_fluidnodemasssourcespechumidities(5), 0.25);
}

// Specific humidity of humid air from its relative humidity: 0.6221 pv /
// (P + PABS - pv) with pv = phi psat(T), stored also as the quality.
TEST_F(Finits, HumidAirTakesItsSpecificHumidityIntoTheQuality) {
  mdb::ModelDescription d = unlinked_model(1);
  mdb::FluidNode& n = d.main.fluid_nodes[0];
  n.FT = "AIRW";
  n.P = 1.0e5;
  n.T = 20.0;
  n.PHI = 0.5;
  n.FM = 0.01;
  n.FR = 25.0;
  n.FW = 0.004;
  load_fluid(d);
  const double pv = 0.5 * 2339.2;  // saturation pressure of water at 20 C
  const double x = 0.6221 * pv / (1.0e5 - pv);
  EXPECT_NEAR(gar_fluidnodespechumidities(1), x, 2e-3 * x);
  EXPECT_EQ(gar_fluidnodevapourqualities(1), gar_fluidnodespechumidities(1));
  EXPECT_EQ(frg(1), "VAP");
  EXPECT_EQ(gar_fluidnodemasssourcespechumidities(1), 0.004);  // humid air keeps its source humidity
}

// PHI sets the humidity of humid air; a humidity that a model data file or
// the model's logic put into the quality slot is replaced, with a warning
// naming the node. What FINITS itself stored there is no given value: a
// second FINITS says nothing.
TEST_F(Finits, AHumidityGivenInTheQualitySlotIsReplacedWithAWarning) {
  mdb::ModelDescription d = unlinked_model(3);
  for (mdb::FluidNode& n : d.main.fluid_nodes) {
    n.FT = "AIRW";
    n.P = 1.0e5;
  }
  d.main.fluid_nodes[1].PHI = 0.5;
  d.main.fluid_nodes[2].FST = "T&P";
  d.main.fluid_nodes[2].PHI = 0.5;
  load_plain(d);
  gar_fluidnodevapourqualities(1) = 0.015;  // PHI 0: dry air
  gar_fluidnodevapourqualities(2) = 0.0;
  gar_fluidnodevapourqualities(3) = 0.02;
  ASSERT_EQ(run_end_status([] { FINITS(" ", 1); }), -1) << printed();
  std::string out = printed();
  EXPECT_TRUE(has_frame(out, expected_frame(FrameKind::Seterx,
                                            "Humidity given in VQ replaced@VQ = 0.015 replaced by the specific "
                                            "humidity 0 of the relative humidity PHI = 0@PHI sets an \"AIRW\" node's "
                                            "humidity: give it as PHI and leave VQ 0@ Node 1 in main model",
                                            2, 9, "FGEIND")))
      << out;
  EXPECT_NE(out.find("VQ = 0.02 replaced by the specific humidity"), std::string::npos) << out;
  EXPECT_EQ(frames(out).size(), 2u) << out;
  EXPECT_EQ(gar_fluidnodevapourqualities(1), 0.0);
  EXPECT_EQ(gar_fluidnodespechumidities(1), 0.0);
  // 0.6221 pv / (P - pv) with pv = 0.5 x 2339.2 Pa (water at 20 C, IAPWS-97).
  const double x = 0.6221 * 1169.6 / (1.0e5 - 1169.6);
  for (const std::int32_t k : {2, 3}) {
    EXPECT_NEAR(gar_fluidnodevapourqualities(k), x, 2e-3 * x) << k;
    EXPECT_EQ(gar_fluidnodevapourqualities(k), gar_fluidnodespechumidities(k)) << k;
  }

  // The humidity FINITS stored, even at a new temperature, is not a given one.
  capture_print();
  gar_fluidnodetemps(2) = 25.0;
  ASSERT_EQ(run_end_status([] { FINITS(" ", 1); }), -1) << printed();
  EXPECT_TRUE(frames(printed()).empty()) << printed();
}

// A descriptor other than P and T asks the humid-air property routines for a
// saturation state (air at 20 C and 1 bar has a "quality" of 0.05 between the
// saturation enthalpies P&FE compares with): the run ends naming the node and
// saying that PHI sets the humidity.
TEST_F(Finits, HumidAirGivenByAnyOtherDescriptorThanPAndTEndsTheRunNamingPhi) {
  for (const char* fst : {"P&VQ", "VQ&T", "P&FE"}) {
    SCOPED_TRACE(fst);
    reset_model();
    mdb::ModelDescription d = unlinked_model(2);
    for (mdb::FluidNode& n : d.main.fluid_nodes) n.P = 1.0e5;
    d.main.fluid_nodes[1].FT = "AIRW";
    d.main.fluid_nodes[1].PHI = 0.5;
    load_plain(d);
    text_assign(gar_fluidnodestatedescriptors(2), fst);
    gar_fluidnodespecenthalpies(2) = XENTH(1.0e5, 20.0, 0.0, FTYPEI("AIRW"), 0);
    EXPECT_EQ(run_end_status([] { FINITS(" ", 1); }), 1);
    const std::string text = std::string("Humid air is given by its pressure and temperature@FST = '") + fst +
                             "' asks for a saturation state, which humid air does not have@PHI sets an \"AIRW\" "
                             "node's humidity: give P and T (FST \"P&T\") and the relative humidity PHI@ Node 2 in "
                             "main model";
    EXPECT_TRUE(has_frame(printed(), expected_frame(FrameKind::Seterx, text, 4, 8, "FGEIND"))) << printed();
  }
}

// ---- messages ----

TEST_F(Finits, IncompleteSourcesAndUnknownDescriptorsAreReported) {
  mdb::ModelDescription d = unlinked_model(6);
  auto& f = d.main.fluid_nodes;
  for (mdb::FluidNode& n : f) n.FM = 0.1;
  f[0].FST = "T&P";  // FR undefined
  f[0].FR = mdb::undefined_real();
  f[1].FST = "P&FE";  // FH undefined
  f[1].FE = XENTH(2.0e5, 20.0, 0.0, kWater, 0);
  f[1].FH = mdb::undefined_real();
  f[2].FST = "P&VQ";  // FW undefined
  f[2].FW = mdb::undefined_real();
  f[3].FST = "T&VQ";  // FR undefined
  f[3].FR = mdb::undefined_real();
  f[4].FST = "P&X";
  f[4].T = 33.0;
  f[4].VQ = 0.4;
  f[4].FLA = mdb::undefined_real();
  f[5].FST = "VQ&T";  // FW undefined
  f[5].FR = 30.0;
  f[5].FW = mdb::undefined_real();
  load_fluid(d);
  const std::string out = printed();
  const struct {
    const char* text;
    int severity, number;
  } expected[] = {
      {"Initialisation of FH and FW failed@Mass-source temperature FR not defined. FST = 'T&P '", 2, 1},
      {"Initialisation of FR and FW failed@Mass-source enthalpy FH not defined. FST = 'P&FE'", 2, 2},
      {"Initialisation of FH failed@Mass-source quality FW not defined. FST = 'P&VQ'", 2, 3},
      {"Initialisation of FH failed@Mass-source temperature FR or quality FW not defined. FST = 'T&VQ'", 2, 4},
      {"Fluid state descriptor not recognised@String given: FST = 'P&X '@ Node 5 in main model", 3, 5},
      {"Initialisation of FH failed@Mass-source temperature FR or quality FW not defined. FST = 'VQ&T'", 2, 4},
  };
  for (const auto& e : expected)
    EXPECT_TRUE(has_frame(out, expected_frame(FrameKind::Seterx, e.text, e.severity, e.number, "FGEIND"))) << e.text;
  // P&VQ sets the source temperature before it finds FW missing.
  EXPECT_EQ(gar_fluidnodemasssourcetemps(3), gar_fluidnodetemps(3));
  // The unknown descriptor: the user's state stays, geometry and regime are set.
  EXPECT_EQ(gar_fluidnodetemps(5), 33.0);
  EXPECT_EQ(gar_fluidnodespecenthalpies(5), 0.0);
  EXPECT_EQ(gar_fluidnodeflowareas(5), 3.1415927 * kPipeDiameter * kPipeDiameter / 4.0);
  EXPECT_EQ(gar_fluidnodevolumes(5), gar_fluidnodeflowareas(5) * kPipeLength);
  EXPECT_EQ(frg(5), "HEM");
}

// ---- ranges and refusals ----

// MAIN (fluid 1, 2) with SUB (fluid 5) and DRY (thermal only).
mdb::ModelDescription nested_model() {
  mdb::ModelDescription d = unlinked_model(2);
  mdb::Submodel sub;
  sub.name = "SUB";
  sub.fluid_nodes = {pipe_node(5)};
  mdb::Submodel dry;
  dry.name = "DRY";
  mdb::ThermalNode t;
  t.number = 1;
  t.label = "T";
  dry.nodes = {t};
  d.main.children = {sub, dry};
  return d;
}

TEST_F(Finits, RangesSelectTheirFluidNodes) {
  struct Case {
    const char* zlabel;
    std::int32_t spec;
    std::vector<bool> completed;  // fluid nodes 1, 2, 3 (SUB's 5)
  };
  const Case cases[] = {{" ", 1, {true, true, true}},         {" ", -1, {true, true, false}},
                        {" ", 2, {false, false, true}},       {"#2", -1, {false, true, false}},
                        {"FLUID 5", 1, {false, false, true}}, {"#1-2", 1, {true, true, false}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zlabel) + " " + std::to_string(c.spec));
    reset_model();
    load_plain(nested_model());
    ASSERT_EQ(run_end_status([&] { FINITS(c.zlabel, c.spec); }), -1) << printed();
    for (std::int32_t k = 1; k <= 3; ++k) EXPECT_EQ(gar_fluidnodespecenthalpies(k) != 0.0, c.completed[k - 1]) << k;
  }
}

// A range without fluid nodes, and a model without any, leave everything as it
// was: no node list is asked for and the dynamic core is not touched.
TEST_F(Finits, RangesWithoutFluidNodesLeaveTheCoreAlone) {
  load_plain(nested_model());
  const std::int32_t free_int = FLAGS.NextFreeIntCore;
  ASSERT_EQ(run_end_status([] { FINITS(" ", 3); }), -1) << printed();
  EXPECT_EQ(FLAGS.NextFreeIntCore, free_int);
  EXPECT_EQ(lschnd_cached_lists(), 0);
  for (std::int32_t k = 1; k <= 3; ++k) EXPECT_EQ(gar_fluidnodespecenthalpies(k), 0.0);

  reset_model();
  load_plain(thermal_only_model());
  FLAGS.NextFreeIntCore = FLAGS.LenDynamicCore + 5;  // would not fit a single word
  ASSERT_EQ(run_end_status([] { FINITS(" ", -1); }), -1) << printed();
  EXPECT_EQ(FLAGS.NextFreeIntCore, FLAGS.LenDynamicCore + 5);
  EXPECT_EQ(lschnd_cached_lists(), 0);
}

TEST_F(Finits, SubmodelsThatDoNotExistEndTheRunWithMessage2) {
  for (const std::int32_t spec : {0, 4, -4, 100000}) {
    SCOPED_TRACE(spec);
    reset_model();
    load_plain(nested_model());
    const std::int32_t free_int = FLAGS.NextFreeIntCore;
    EXPECT_EQ(run_end_status([&] { FINITS(" ", spec); }), 1);
    const std::string out = printed();
    EXPECT_NE(out.find("Invalid submodel reference"), std::string::npos);
    EXPECT_TRUE(has_frame(out, expected_frame(FrameKind::Seterx, "Failed to initialise fluid state", 4, 2, "FINITS")));
    EXPECT_EQ(FLAGS.NextFreeIntCore, free_int);
  }
}

// The node list needs NumFluidNodes words with the free pointer plus that
// count within LenDynamicCore.
TEST_F(Finits, ANodeListThatDoesNotFitTheCoreEndsTheRunWithMessage1) {
  load_plain(nested_model());
  FLAGS.NextFreeIntCore = FLAGS.LenDynamicCore - 3;  // exactly room for 3 words
  ASSERT_EQ(run_end_status([] { FINITS(" ", 1); }), -1) << printed();
  EXPECT_EQ(FLAGS.NextFreeIntCore, FLAGS.LenDynamicCore - 3);
  FLAGS.NextFreeIntCore = FLAGS.LenDynamicCore - 2;
  EXPECT_EQ(run_end_status([] { FINITS(" ", 1); }), 1);
  EXPECT_TRUE(has_frame(printed(), expected_frame(FrameKind::Seterx, "Insufficient dynamic core", 4, 1, "FINITS")));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
