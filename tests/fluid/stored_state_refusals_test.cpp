// Stored states that no solution can start from are refused where they are
// read, naming the node: node values that are not finite numbers when the
// model data file is loaded; an absolute pressure of 0 or less, a fluid type
// that names no fluid (with the names that do), a state descriptor that is not
// recognised, and humid air given by a quality, when FINITS completes the
// state. The files are written by the model-data writer,
// which refuses such values itself: the bad values go in as raw lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fluid/finits.hpp"
#include "runtime/units.hpp"
#include "tests/fluid/fluid_fixture.hpp"
#include "tests/support/numbers.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Wall node 1 on the middle one of the fluid nodes 11 (J) -> 12 (F) -> 13 (J).
mdb::ModelDescription stored_model() {
  mdb::ModelDescription d = fluid_model("STATE");
  mdb::ThermalNode wall;
  wall.number = 1;
  wall.label = "WALL";
  wall.T = 20.0;
  wall.C = 100.0;
  d.main.nodes = {wall};
  d.main.fluid_nodes = {pipe_node(11, 'J'), pipe_node(12), pipe_node(13, 'J')};
  d.main.mass_flow_links = {flow(here(11), here(12)), flow(here(12), here(13))};
  d.main.linear = {cond(1, 12, 5.0)};
  return d;
}

// One value of a real list of submodel 1 replaced in the written file: the
// writer refuses to write it.
struct Patch {
  std::int32_t list = 0;  // 0: none
  std::int32_t position = 0;
  double value = 0.0;
};

// One text element of a character list of submodel 1 replaced in the
// written file (elements of `width` characters).
struct TextPatch {
  std::int32_t list = 0;  // 0: none
  std::int32_t position = 0;
  std::int32_t width = 0;
  const char* text = "";
};

struct Frame {
  int severity;
  int number;
  std::string routine;
  std::string text;
};

struct StoredCase {
  const char* name;
  Patch patch;
  std::function<void(mdb::ModelDescription&)> change;
  bool refused_at_load;       // else FINITS runs
  int finits_status;          // -1: FINITS returns; 1: the run ends in it
  std::vector<Frame> frames;  // all printed, in any order
  TextPatch text_patch = {};
};

// The refusal of a node value read from the file, and the loader's report.
std::vector<Frame> value_refusal(const char* routine, const std::string& problem, const char* stage,
                                 bool undefined_passes = true) {
  const std::string file = "STATE.MDB";
  return {{3, 1, routine,
           problem + "@Loading submodel 1 (STATE) of the model data file " + file + "@" +
               (undefined_passes
                    ? "A node value is a finite number or the undefined value; the model-data writer refuses others"
                    : "A node value is a finite number; the model-data writer refuses others")},
          {4, 5, "LOADB ", loading_error_text("STATE", 1, stage, 1)}};
}

std::vector<StoredCase> stored_cases() {
  std::vector<StoredCase> c;
  c.push_back(
      {"a fluid pressure that is not a number",
       {205, 2, kNaN},
       {},
       true,
       -1,
       value_refusal("LOADEF", "The pressure P of fluid node 12 is not a finite number: NaN", "FLUID NODE PROPS")});
  c.push_back(
      {"a fluid temperature that is not a number",
       {207, 2, kNaN},
       {},
       true,
       -1,
       value_refusal("LOADEF", "The temperature T of fluid node 12 is not a finite number: NaN", "FLUID NODE PROPS")});
  c.push_back({"a hydraulic diameter of minus infinity",
               {203, 2, -kInf},
               {},
               true,
               -1,
               value_refusal("LOADEF", "The hydraulic diameter FD of fluid node 12 is not a finite number: -Infinity",
                             "FLUID NODE PROPS")});
  c.push_back({"a vapour quality that is not a number",
               {231, 2, kNaN},
               {},
               true,
               -1,
               value_refusal("LOADFN", "The vapour quality VQ of fluid node 12 is not a finite number: NaN",
                             "NEW FLUID NODE ENTITIES")});
  c.push_back({"an infinite fluid volume",
               {234, 2, kInf},
               {},
               true,
               -1,
               value_refusal("LOADFN", "The volume VOL of fluid node 12 is not a finite number: Infinity",
                             "NEW FLUID NODE ENTITIES")});
  c.push_back({"a thermal temperature that is not a number",
               {2, 1, kNaN},
               {},
               true,
               -1,
               value_refusal("LOADE ", "The temperature T of thermal node 1 is not a finite number: NaN",
                             "NODAL PROPERTIES", false)});
  c.push_back({"an undefined fluid enthalpy is what FINITS completes",
               {},
               [](mdb::ModelDescription& d) { d.main.fluid_nodes[1].FE = mdb::undefined_real(); },
               false,
               -1,
               {}});
  c.push_back({"a negative pressure at PABS 0",
               {},
               [](mdb::ModelDescription& d) { d.main.fluid_nodes[1].P = -1.0e5; },
               false,
               1,
               {{4, 6, "FGEIND",
                 "Absolute pressure P + PABS not above zero@P = -100000, PABS = 0; a fluid state needs a positive "
                 "absolute pressure@ Node 12 in main model"}}});
  c.push_back({"a pressure that PABS takes below zero",
               {},
               [](mdb::ModelDescription& d) {
                 d.control_constants["PABS"] = {true, -2.5e5};
                 for (mdb::FluidNode& n : d.main.fluid_nodes) n.P = 3.0e5;
                 d.main.fluid_nodes[1].P = 2.0e5;
               },
               false,
               1,
               {{4, 6, "FGEIND",
                 "Absolute pressure P + PABS not above zero@P = 200000, PABS = -250000; a fluid state needs a "
                 "positive absolute pressure@ Node 12 in main model"}}});
  c.push_back({"a negative gauge pressure with a positive absolute one",
               {},
               [](mdb::ModelDescription& d) {
                 d.control_constants["PABS"] = {true, 1.0e5};
                 d.main.fluid_nodes[1].P = -5.0e4;
               },
               false,
               -1,
               {}});
  c.push_back({"a fluid type that names no fluid",
               {},
               {},
               false,
               1,
               {{4, 1, "FTYPEI",
                 "Unrecognised fluid type.@Fluid specified: 'WATR'@The fluid types are \"AMMONIA\", \"WATER\", "
                 "\"AIR\", \"AIRW\", \"R11\", \"R114\", \"R12\", \"R21\", \"R22\", \"R502\", in upper case@ Node "
                 "12 in main model"}},
               {216, 2, 24, "WATR"}});
  // PHI sets the humidity of humid air; a quality in the file is replaced
  // with a warning, and a descriptor other than P&T ends the run.
  const auto humid = [](mdb::ModelDescription& d) {
    d.main.fluid_nodes[1].FT = "AIRW";
    d.main.fluid_nodes[1].FRG = "VAP";
    d.main.fluid_nodes[1].P = 101325.0;
  };
  c.push_back({"humid air with a humidity in its quality",
               {231, 2, 0.015},
               humid,
               false,
               -1,
               {{2, 9, "FGEIND",
                 "Humidity given in VQ replaced@VQ = 0.015 replaced by the specific humidity 0 of the relative "
                 "humidity PHI = 0@PHI sets an \"AIRW\" node's humidity: give it as PHI and leave VQ 0@ Node 12 in "
                 "main model"}}});
  c.push_back({"humid air at a pressure and a quality",
               {},
               humid,
               false,
               1,
               {{4, 8, "FGEIND",
                 "Humid air is given by its pressure and temperature@FST = 'P&VQ' asks for a saturation state, which "
                 "humid air does not have@PHI sets an \"AIRW\" node's humidity: give P and T (FST \"P&T\") and the "
                 "relative humidity PHI@ Node 12 in main model"}},
               {239, 2, 4, "P&VQ"}});
  c.push_back({"humid air of relative humidity 1.2",
               {},
               [](mdb::ModelDescription& d) {
                 d.main.fluid_nodes[1].FT = "AIRW";
                 d.main.fluid_nodes[1].FRG = "VAP";
                 d.main.fluid_nodes[1].P = 101325.0;
                 d.main.fluid_nodes[1].PHI = 1.2;
               },
               false,
               1,
               {{4, 7, "FGEIND",
                 "Relative humidity PHI outside 0 to 1@PHI = 1.2; humid air holds at most the vapour of "
                 "saturation@ Node 12 in main model"}}});
  // Printed with the digits that show why it is refused.
  c.push_back({"humid air of relative humidity a millionth above 1",
               {},
               [](mdb::ModelDescription& d) {
                 d.main.fluid_nodes[1].FT = "AIRW";
                 d.main.fluid_nodes[1].FRG = "VAP";
                 d.main.fluid_nodes[1].P = 101325.0;
                 d.main.fluid_nodes[1].PHI = 1.000001;
               },
               false,
               1,
               {{4, 7, "FGEIND",
                 "Relative humidity PHI outside 0 to 1@PHI = 1.000001; humid air holds at most the vapour of "
                 "saturation@ Node 12 in main model"}}});
  c.push_back(
      {"a state descriptor that is not recognised",
       {},
       [](mdb::ModelDescription& d) { d.main.fluid_nodes[1].FST = "P&X"; },
       false,
       -1,
       {{3, 5, "FGEIND", "Fluid state descriptor not recognised@String given: FST = 'P&X '@ Node 12 in main model"}}});
  return c;
}

class StoredStateRefusals : public FluidFixture {
 protected:
  // Writes the patch's value over the one the writer wrote.
  static void patch_value(const std::string& path, const mdb::ModelDescription& d, const Patch& patch) {
    for (const mdb::Record& r : mdb::encode(d)) {
      if (r.info.kind != mdb::RecordKind::ItemData || r.info.submodel != 1 || r.info.list != patch.list) continue;
      ASSERT_LE(8 * static_cast<std::int64_t>(patch.position), r.info.length);
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(r.info.offset + 4 + 8 * static_cast<std::int64_t>(patch.position - 1));
      file.write(reinterpret_cast<const char*>(&patch.value), sizeof patch.value);
      ASSERT_TRUE(file.good());
      return;
    }
    FAIL() << "no data record of list " << patch.list;
  }
  // Writes the patch's text, blank-padded to its width, over the element.
  static void patch_text(const std::string& path, const mdb::ModelDescription& d, const TextPatch& patch) {
    for (const mdb::Record& r : mdb::encode(d)) {
      if (r.info.kind != mdb::RecordKind::ItemData || r.info.submodel != 1 || r.info.list != patch.list) continue;
      ASSERT_LE(static_cast<std::int64_t>(patch.width) * patch.position, r.info.length);
      const std::string text = text_padded(patch.text, static_cast<std::size_t>(patch.width));
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(r.info.offset + 4 + static_cast<std::int64_t>(patch.width) * (patch.position - 1));
      file.write(text.data(), static_cast<std::streamsize>(text.size()));
      ASSERT_TRUE(file.good());
      return;
    }
    FAIL() << "no data record of list " << patch.list;
  }
};

TEST_F(StoredStateRefusals, EachIsRefusedWhereItIsReadNamingTheNode) {
  for (const StoredCase& c : stored_cases()) {
    SCOPED_TRACE(c.name);
    reset_model();
    mdb::ModelDescription d = stored_model();
    if (c.change) c.change(d);
    prepare(d);
    write_empty_acd(dir(), d.model_name);
    const std::string path = write(d);
    if (c.patch.list != 0) patch_value(path, d, c.patch);
    if (c.text_patch.list != 0) patch_text(path, d, c.text_patch);
    const std::int32_t status = load();
    if (c.refused_at_load) {
      EXPECT_EQ(status, kEnded) << printed();
    } else {
      ASSERT_EQ(status, 0) << printed();
      EXPECT_EQ(run_end_status([] { FINITS(" ", 1); }), c.finits_status) << printed();
    }
    const std::string out = printed();
    for (const Frame& f : c.frames) {
      const std::vector<std::string> want = expected_frame(FrameKind::Seterx, f.text, f.severity, f.number, f.routine);
      EXPECT_TRUE(has_frame(out, want)) << "missing frame:\n" << join_lines(want) << "in:\n" << out;
    }
    if (c.frames.empty()) {
      EXPECT_TRUE(frames(out).empty()) << out;
    }
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
