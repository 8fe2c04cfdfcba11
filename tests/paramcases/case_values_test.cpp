// Values of a case file that cannot be right, run through the run loop on
// the REFS model: each is refused with a message that names it (and changes
// nothing), or is taken as what it can only mean, never stored as a value
// that breaks the run later or that it reports as success.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "paramcases/gff.hpp"
#include "paramcases/parwrt.hpp"
#include "paramcases/records.hpp"
#include "paramcases/run_loop.hpp"
#include "store/store_reset.hpp"
#include "tests/paramcases/refs_fixture.hpp"
#include "tools/mdb_writer/mdb_writer.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

bool holds_line_with(const std::vector<std::string>& lines, std::string_view text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class CaseValues : public RefsFixture {
 protected:
  // A file of one case, cases only, whose statement stands on line 3.
  static std::string cases_only_file(const std::string& statement) {
    return "$PARAMETERS,PARMONLY\n!FINAL\n" + statement + "\n";
  }

  // The run loop over the file, cases only, with an execution block that
  // gives one output time; its status.
  std::int32_t run(std::string_view content) {
    open_par(content, "REFS.PAR");
    ModelBlocks blocks;
    blocks.EXECTN = [] { PARWRT("OUTPUTS"); };
    register_model_blocks(blocks);
    std::int32_t status = -99;
    const int end_status = run_end_status([&] { PARAMX(1, "REFS", status, kUnitState, kUnitParameters, kUnitCsv); });
    EXPECT_EQ(end_status, -1) << printed();
    io::unit_close(kUnitParameters);
    return status;
  }
};

struct ValueCase {
  std::string name;
  std::string file;
  std::string format = "*";  // FORMAT before the run
  std::int32_t status = 0;
  // The failure the run reports (none when empty): text, number, routine.
  std::string text = {};
  int number = 0;
  std::string routine = {};
  // What the run must have left; its argument is what the run printed.
  std::function<void(const std::string&)> check = [](const std::string&) {};
};

TEST_F(CaseValues, ValuesThatCannotBeRightAreRefusedOrTakenAsTheyCanOnlyMean) {
  const std::string cases_only = "$PARAMETERS,PARMONLY\n!FINAL\n";
  const std::string gff_on = "$PARAMETERS,PARMONLY,GFF_ENTITIES='NODES'\n!FINAL='F'\n";
  // A SCALE whose product is not finite fails as CHANGE to such a value
  // does, and changes nothing, also where some products would be finite.
  const auto scale = [&](const std::string& statement, int number, const std::string& routine) {
    return ValueCase{statement,
                     cases_only + "SCALE " + statement + "\n",
                     "*",
                     1,
                     "Line 3: SCALE gives a value that is not a finite number@SCALE " + statement,
                     number,
                     routine};
  };
  // A scaled real edit is one the format interpreter writes: T of node 1
  // (10 degrees) in the GFF file as the edit gives it.
  const auto accepted = [&](const std::string& format, const std::string& ten) {
    return ValueCase{"FORMAT " + format, gff_on, format, 0, {}, 0, {}, [ten](const std::string&) {
                       EXPECT_TRUE(holds_line_with(lines_of("REFS_PAR0001_F.GFF"), "\"PANEL A\" " + ten + " "));
                     }};
  };
  // An edit whose width is below its digits and fixed characters can hold no
  // value at all: refused when the options are read, naming the width needed.
  const auto narrow_text = [](const std::string& format, int digits, int width) {
    return "Control constant FORMAT can hold no value@FORMAT = '" + format + "'@Its width is below its " +
           std::to_string(digits) + " digits and fixed characters: it must be at least " + std::to_string(width);
  };
  const auto narrow = [&](const std::string& format, int digits, int width) {
    return ValueCase{"FORMAT '" + format + "'",
                     gff_on,
                     format,
                     9,
                     "Line 1: " + narrow_text(format, digits, width),
                     9,
                     "PARAMX",
                     [](const std::string&) { EXPECT_FALSE(fs::exists("REFS_PAR0001_F.GFF")); }};
  };
  // Any other FORMAT is refused when the options are read, naming it.
  const auto refused = [&](const std::string& format) {
    return ValueCase{"FORMAT '" + format + "'",
                     gff_on,
                     format,
                     9,
                     "Line 1: " + gff_format_refusal(format),
                     9,
                     "PARAMX",
                     [](const std::string&) { EXPECT_FALSE(fs::exists("REFS_PAR0001_F.GFF")); }};
  };
  const std::string a_with_escape = std::string(
                                        "!FINAL='A\x1b"
                                        "B\x07"
                                        "C") +
                                    std::string(1, '\0') + "D'\n";
  const std::string x_and_twelve_umlauts = "X" + [] {
    std::string s;
    for (int k = 0; k < 12; ++k) s += "\xc3\x84";  // U+00C4, two bytes
    return s;
  }();
  const std::vector<ValueCase> cases = {
      [&] {
        ValueCase c = scale("TABS*1E308", 3, "PARCCR");
        c.check = [](const std::string&) { EXPECT_EQ(GLOR.TABS, 273.15); };
        return c;
      }(),
      scale("T1*1E308", 9, "PARNOD"),
      scale("GL(5,7)*1E308", 3, "PARSTR"),
      scale("VEC(*)*1E308", 8, "PARARR"),  // 1E308 itself is finite: nothing changes all the same
      scale("MAT(3,2)*1E308", 8, "PARARR"),
      accepted("1PE12.4", "1.0000E+01"),
      accepted("2PE12.4", "10.000E+00"),
      accepted("1PG14.6", "10.0000"),  // G in its F range takes no scale factor
      refused("D12.4"),
      refused("1PD12.4"),
      refused("6PE12.4"),  // a scale factor E editing cannot use
      refused("E30.20"),   // wider than a field of the file
      refused("F0.3"),     // as wide as the number: 1E300 would not fit
      refused("I10"),
      refused(""),
      // Narrower than its digits and fixed characters: no value fits.
      narrow("F1.3", 3, 4),  // digits and the decimal point
      narrow("E4.4", 4, 9),  // and the exponent (".1234E+05")
      narrow("E8.4", 4, 9),
      narrow("E9.4E3", 4, 10),
      narrow("1PE9.4", 4, 10),  // a digit before the point
      narrow("ES9.4", 4, 10),
      narrow("EN9.4", 4, 10),
      narrow("G8.4", 4, 9),
      {"CHANGE FORMAT to an edit that holds no value", gff_on + "CHANGE FORMAT='E4.4'\n", "*", 1,
       "Line 3: " + narrow_text("E4.4", 4, 9), 3, "PARCCZ",
       [](const std::string&) { EXPECT_EQ(cc_text(GLOC.FORMAT).view(), text_padded("*", 8)); }},
      {"CHANGE FORMAT in a case", "$PARAMETERS,PARMONLY,GFF_ENTITIES='NODES'\n!FINAL\nCHANGE FORMAT='1PD12.4'\n", "*",
       1, "Line 3: " + gff_format_refusal("1PD12.4"), 3, "PARCCZ",
       [](const std::string&) { EXPECT_EQ(cc_text(GLOC.FORMAT).view(), text_padded("*", 8)); }},
      {"blank GFF list",
       "$PARAMETERS,PARMONLY,GFF_ENTITIES=''\n!FINAL='B'\n",
       "*",
       0,
       {},
       0,
       {},
       [](const std::string&) {
         const std::vector<std::string> lines = lines_of("REFS_PAR0001_B.GFF");
         for (const char* block :
              {"Record: Thermal_Node", "Record: Thermal_Conductor", "Record: Fluid_Node", "Record: Fluid_Conductor"})
           EXPECT_TRUE(holds_line_with(lines, block)) << block;
       }},
      {"blank TMD list",
       "$PARAMETERS,PARMONLY,TMD_ENTITIES='',OUTPUT_FROM=VARIABLES2\n!FINAL\n",
       "*",
       0,
       {},
       0,
       {},
       [](const std::string&) {
         EXPECT_EQ(PARNUM(7), 1);
         EXPECT_EQ(text_trim_len(PARCHR.tmd_list().view()), 0u);
       }},
      {"the smallest integer",
       "$PARAMETERS,PARMONLY,CSV_ENTITIES=(ICOUNT(1))\n!FINAL\nCHANGE ICOUNT(1)=-2147483647-1\n",
       "*",
       0,
       {},
       0,
       {},
       [](const std::string&) {
         const std::vector<std::string> lines = lines_of("REFS_PAR.csv");
         ASSERT_EQ(lines.size(), 4u);
         EXPECT_EQ(lines[3], "1,, 0.0000E+00,-2147483648");
       }},
      {"control characters in a title",
       "$PARAMETERS,PARMONLY,CSV_ENTITIES=(TIMEN)\n" + a_with_escape,
       "*",
       0,
       {},
       0,
       {},
       [](const std::string& out) {
         EXPECT_EQ(gcc_getparnam().str(), text_padded("A-B-C-D", 24));
         EXPECT_EQ(PARCHR.file_base().view(), text_padded("REFS_PAR0001_A-B-C-D", 50));
         EXPECT_NE(out.find(" # Title: A-B-C-D" + std::string(17, ' ') + "      #"), std::string::npos) << out;
         const std::vector<std::string> lines = lines_of("REFS_PAR.csv");
         ASSERT_EQ(lines.size(), 4u);
         EXPECT_EQ(lines[3], "1,A-B-C-D, 0.0000E+00, 0.000000E+00");
       }},
      {"a UTF-8 title longer than 24 bytes",
       "$PARAMETERS,PARMONLY\n!FINAL='" + x_and_twelve_umlauts + "'\n",
       "*",
       0,
       {},
       0,
       {},
       [x_and_twelve_umlauts](const std::string&) {
         // 25 bytes: the twelfth character would be split at byte 24.
         const std::string whole = x_and_twelve_umlauts.substr(0, 23);
         EXPECT_EQ(gcc_getparnam().str(), whole + " ");
         EXPECT_EQ(PARCHR.file_base().view(), text_padded("REFS_PAR0001_" + whole, 50));
       }},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(fs::current_path()))
      if (entry.path().filename().string().starts_with("REFS_PAR")) fs::remove(entry.path());
    fresh_refs_run();  // a fresh model for every row
    GLOR.TIMEN = 0.0;  // the output time
    gcc_setformat(c.format);
    const auto before = snapshot();
    take_frames();
    EXPECT_EQ(run(c.file), c.status);
    const std::string out = printed();
    const auto frames = take_frames();
    if (c.text.empty()) {
      EXPECT_TRUE(frames.empty()) << printed();
    } else {
      ASSERT_EQ(frames.size(), 1u) << printed();
      EXPECT_EQ(frames[0], failure(c.text, c.number, c.routine));
      EXPECT_TRUE(changes(before, snapshot()).empty());
    }
    c.check(out);
    par_close_case_files();
  }
}

// A statement that would store a value the model-data writer refuses in a
// description fails, naming its line, the (first) item and the value, and
// changes nothing: a negative C or A, ALP or EPS outside 0..1, a temperature
// below -TABS (thermal and fluid nodes), a negative FL, FLA or FF (wall
// roughness), an FT that names no fluid, a negative GL, GR, GV or GP (fitting
// loss), STEFAN not above 0, DAMPM below 2^-26, a TABS that puts a node below
// absolute zero; the bounds themselves, a negative GF and a negative flow are
// taken.
// The writer, run on REFS's description holding what the statement would
// store, refuses exactly the same rows.
TEST_F(CaseValues, AValueNoModelDescriptionMayHoldIsRefusedAndChangesNothing) {
  using Description = std::function<void(mdb::ModelDescription&)>;
  struct Row {
    std::string statement;
    std::string text;  // the refusal after "Line 3: ", empty when taken
    int number = 0;
    std::string routine;
    Description model = [](mdb::ModelDescription&) {};   // REFS as loaded, before the statement
    Description stored = [](mdb::ModelDescription&) {};  // what the statement would store
  };
  const std::string tail = " (a model description may not give such a value either): the statement changes nothing";
  const auto node = [&](const std::string& entity, const std::string& value, const std::string& where,
                        const std::string& rule, Description model, Description stored, const std::string& more = "") {
    return [=](const std::string& statement) {
      return Row{
          statement,
          entity + " = " + value + " refused at Node " + where + " in main model@" + entity + " " + rule + tail + more,
          10,
          "PARNOD",
          model,
          stored};
    };
  };
  const auto conductor = [&](const std::string& item, const std::string& value, const std::string& more,
                             Description model, Description stored) {
    return [=](const std::string& statement) {
      const std::string kind = item.substr(0, 2);
      return Row{statement, item + " = " + value + " refused@" + kind + " may not be negative" + tail + more,
                 10,        "PARSTR",
                 model,     stored};
    };
  };
  const auto constant = [&](const std::string& name, const std::string& value, const std::string& reason,
                            Description model, Description stored, const std::string& more = "") {
    return [=](const std::string& statement) {
      return Row{statement, name + " = " + value + " refused@" + reason + tail + more, 10, "PARCCR", model, stored};
    };
  };
  const auto control = [](const std::string& name, double value) {
    return [=](mdb::ModelDescription& d) { d.control_constants[name] = {true, value}; };
  };
  const auto taken = [](Description model, Description stored) {
    return [=](const std::string& statement) { return Row{statement, {}, 0, {}, model, stored}; };
  };
  const Description as_loaded = [](mdb::ModelDescription&) {};
  const auto thermal = [](std::size_t k) {
    return [k](mdb::ModelDescription & d) -> auto& { return d.main.nodes[k]; };
  };
  const auto n1 = thermal(0);
  const auto fluid10 = [](mdb::ModelDescription & d) -> auto& { return d.main.fluid_nodes[0]; };
  const std::string negative = "may not be negative", fraction = "must lie within 0..1",
                    zero = "may not lie below absolute zero, -TABS = -273.15",
                    no_fluid =
                        "must be one of \"AMMONIA\", \"WATER\", \"AIR\", \"AIRW\", \"R11\", \"R114\", "
                        "\"R12\", \"R21\", \"R22\", \"R502\" (upper case, no leading blanks)",
                    least_dampm = "DAMPM must be at least 1.4901161193847656e-08";
  // The boundary node 5 ("BOX") at -80 degrees.
  const Description box_at_minus_80 = [](mdb::ModelDescription& d) { d.main.nodes[3].T = -80; };
  const auto fluid_ff = [](double ff) {
    return [ff](mdb::ModelDescription& d) {
      for (auto& n : d.main.fluid_nodes) n.FF = ff;
    };
  };
  const std::vector<Row> rows = {
      // Thermal nodes: node 1 has T 10, C 101 (A, ALP and EPS 0 unless the row's model gives them).
      node("C", "-400", "1", negative, as_loaded, [&](auto& d) { n1(d).C = -400; })("CHANGE C1=-400"),
      node("C", "-101", "1", negative, as_loaded, [&](auto& d) { n1(d).C = -101; })("SCALE C1*-1"),
      taken(as_loaded, [&](auto& d) { n1(d).C = 0; })("CHANGE C1=0"),
      node("A", "-0.5", "1", negative, as_loaded, [&](auto& d) { n1(d).A = -0.5; })("CHANGE A1=-0.5"),
      node(
          "A", "-2", "1", negative, [&](auto& d) { n1(d).A = 2; }, [&](auto& d) { n1(d).A = -2; })("SCALE A1*-1"),
      node("ALP", "1.5", "1", fraction, as_loaded, [&](auto& d) { n1(d).ALP = 1.5; })("CHANGE ALP1=1.5"),
      node(
          "ALP", "1.2", "1", fraction, [&](auto& d) { n1(d).ALP = 0.6; },
          [&](auto& d) { n1(d).ALP = 1.2; })("SCALE ALP1*2"),
      taken(as_loaded, [&](auto& d) { n1(d).ALP = 1; })("CHANGE ALP1=1"),
      node(
          "EPS", "-0.1", "1", fraction, as_loaded,
          [&](auto& d) {
            for (std::size_t k = 0; k < 3; ++k) thermal(k)(d).EPS = -0.1;
          },
          "@3 of the 3 nodes selected would take such a value")("CHANGE EPS:'#1-3'=-0.1"),
      node(
          "EPS", "-0.8", "2", fraction, [&](auto& d) { thermal(1)(d).EPS = 0.8; },
          [&](auto& d) { thermal(1)(d).EPS = -0.8; })("SCALE EPS2*-1"),
      node("T", "-300", "1", zero, as_loaded, [&](auto& d) { n1(d).T = -300; })("CHANGE T1=-300"),
      node("T", "-273.16", "1", zero, as_loaded, [&](auto& d) { n1(d).T = -273.16; })("CHANGE T1=-273.16"),
      taken(as_loaded, [&](auto& d) { n1(d).T = -273.15; })("CHANGE T1=-273.15"),
      // A value just past its bound is written with the digits that tell
      // the two apart (at ten digits both print alike).
      node("T", "-273.1500000001", "1", zero, as_loaded,
           [&](auto& d) { n1(d).T = -273.1500000001; })("CHANGE T1=-273.1500000001"),
      node("ALP", "1.0000000001", "1", fraction, as_loaded,
           [&](auto& d) { n1(d).ALP = 1.0000000001; })("CHANGE ALP1=1.0000000001"),
      node("T", "-300", "1", zero, as_loaded, [&](auto& d) { n1(d).T = -300; })("SCALE T1*-30"),
      // Every node of the model, in its three submodels: node 1 named first,
      // the fluid nodes counted.
      node(
          "T", "-300", "1", zero, as_loaded,
          [&](auto& d) {
            for (auto* sm : {&d.main, &d.main.children[0], &d.main.children[0].children[0]})
              for (auto& n : sm->nodes) n.T = -300;
            for (auto& n : d.main.fluid_nodes) n.T = -300;
          },
          "@12 of the 12 nodes selected would take such a value")("CHANGE T:*=-300"),
      // Fluid nodes: node 10 has T 15, FL 0.2, FLA 7.85E-5.
      node("T", "-274", "10", zero, as_loaded, [&](auto& d) { fluid10(d).T = -274; })("CHANGE T10=-274"),
      node("T", "-300", "10", zero, as_loaded, [&](auto& d) { fluid10(d).T = -300; })("SCALE T10*-20"),
      node("FL", "-0.2", "10", negative, as_loaded, [&](auto& d) { fluid10(d).FL = -0.2; })("SCALE FL10*-1"),
      node("FLA", "-1", "10", negative, as_loaded, [&](auto& d) { fluid10(d).FLA = -1; })("CHANGE FLA10=-1"),
      // Conductors: GL 1 and GL 3 are (1,2), GR 1 (2,3), PLATE's GV 1 (1,2).
      conductor("GL(1,2)", "-5", "@2 of the 2 conductors named would take such a value", as_loaded,
                [](auto& d) { d.main.linear[0].value = d.main.linear[2].value = -5; })("CHANGE GL(1,2)=-5"),
      conductor("GL(1,2)", "-0.5", "@2 of the 2 conductors named would take such a value", as_loaded,
                [](auto& d) {
                  d.main.linear[0].value = -0.5;
                  d.main.linear[2].value = -0.75;
                })("SCALE GL(1,2)*-1"),
      conductor("GR(2,3)", "-0.1", "", as_loaded,
                [](auto& d) { d.main.radiative[0].value = -0.1; })("CHANGE GR(2,3)=-0.1"),
      conductor("GR(2,3)", "-0.01", "", as_loaded,
                [](auto& d) { d.main.radiative[0].value = -0.01; })("SCALE GR(2,3)*-0.1"),
      conductor("GV(PLATE:1,PLATE:2)", "-0.3", "", as_loaded,
                [](auto& d) { d.main.children[0].view_factor[0].value = -0.3; })("SCALE GV:PLATE:(1,2)*-1"),
      taken(as_loaded, [](auto& d) { d.main.linear[0].value = d.main.linear[2].value = 0; })("CHANGE GL(1,2)=0"),
      taken(as_loaded, [](auto& d) { d.main.fluidic[0].value = -0.3; })("SCALE GF(1,2)*-1"),
      taken(as_loaded, [](auto& d) { d.main.mass_flow_links[0].M = -0.05; })("SCALE M(10,11)*-1"),
      // Fitting losses: link 1 has GP 2; GP 0 closes the link.
      conductor("GP(10,11)", "-1", "", as_loaded,
                [](auto& d) { d.main.mass_flow_links[0].GP = -1; })("CHANGE GP(10,11)=-1"),
      conductor("GP(10,11)", "-2", "", as_loaded,
                [](auto& d) { d.main.mass_flow_links[0].GP = -2; })("SCALE GP(10,11)*-1"),
      taken(as_loaded, [](auto& d) { d.main.mass_flow_links[0].GP = 0; })("CHANGE GP(10,11)=0"),
      // Wall roughness of the fluid nodes (0 as loaded: a frictionless wall).
      node("FF", "-0.001", "10", negative, as_loaded, [&](auto& d) { fluid10(d).FF = -1e-3; })("CHANGE FF10=-1E-3"),
      node("FF", "-4.5e-05", "10", negative, fluid_ff(4.5e-5), fluid_ff(-4.5e-5),
           "@2 of the 2 nodes selected would take such a value")("SCALE FF:'LOOP'*-1"),
      taken(fluid_ff(4.5e-5), fluid_ff(0))("CHANGE FF:'LOOP'=0"),
      // Fluid types: one of the property library's fluids, as written.
      node("FT", "'WATR'", "10", no_fluid, as_loaded, [&](auto& d) { fluid10(d).FT = "WATR"; })("CHANGE FT10='WATR'"),
      node(
          "FT", "'water'", "10", no_fluid, as_loaded,
          [](auto& d) {
            for (auto& n : d.main.fluid_nodes) n.FT = "water";
          },
          "@2 of the 12 nodes selected would take such a value")("CHANGE FT:*='water'"),
      taken(as_loaded, [](auto& d) { d.main.fluid_nodes[1].FT = "AIR"; })("CHANGE FT11='AIR'"),
      // STEFAN (undefined in REFS) greater than 0.
      constant("STEFAN", "0", "STEFAN must be greater than 0", as_loaded, control("STEFAN", 0))("CHANGE STEFAN=0"),
      constant("STEFAN", "-5.67e-08", "STEFAN must be greater than 0", as_loaded,
               control("STEFAN", -5.67e-8))("CHANGE STEFAN=-5.67E-8"),
      constant("STEFAN", "-5.6704e-08", "STEFAN must be greater than 0", control("STEFAN", 5.6704e-8),
               control("STEFAN", -5.6704e-8))("SCALE STEFAN*-1"),
      taken(control("STEFAN", 5.6704e-8), control("STEFAN", 5.67e-8))("CHANGE STEFAN=5.67E-8"),
      // DAMPM (undefined in REFS) at least 2^-26 (store/value_rules.hpp,
      // kLeastDampm): the hydraulic passes' first factor, which above 1 they
      // take as 1, and below the bound damps as 0 does.
      constant("DAMPM", "0", least_dampm, as_loaded, control("DAMPM", 0))("CHANGE DAMPM=0"),
      constant("DAMPM", "-1", least_dampm, as_loaded, control("DAMPM", -1))("CHANGE DAMPM=-1"),
      constant("DAMPM", "0", least_dampm, control("DAMPM", 1.3), control("DAMPM", 0))("SCALE DAMPM*0"),
      constant("DAMPM", "-0.5", least_dampm, control("DAMPM", 0.5), control("DAMPM", -0.5))("SCALE DAMPM*-1"),
      constant("DAMPM", "1.490116119e-09", least_dampm, as_loaded,
               control("DAMPM", 1.4901161193847656e-9))("CHANGE DAMPM=1.4901161193847656E-9"),
      constant("DAMPM", "1e-300", least_dampm, as_loaded, control("DAMPM", 1.0e-300))("CHANGE DAMPM=1E-300"),
      constant("DAMPM", "1.490116119e-09", least_dampm, control("DAMPM", 0x1p-26),
               control("DAMPM", 0x1p-26 * 0.1))("SCALE DAMPM*0.1"),
      taken(control("DAMPM", 1.0), control("DAMPM", 1.3))("CHANGE DAMPM=1.3"),
      taken(control("DAMPM", 1.0), control("DAMPM", 0.5))("SCALE DAMPM*0.5"),
      taken(control("DAMPM", 1.0), control("DAMPM", 0x1p-26))("CHANGE DAMPM=1.4901161193847656E-8"),
      // TABS moves absolute zero under the node temperatures (thermal nodes
      // at 10 x their number, BOX here at -80, the fluid nodes at 15).
      constant("TABS", "50", "T = -80 at Node 5 in main model would lie below absolute zero, -TABS = -50",
               box_at_minus_80, control("TABS", 50))("CHANGE TABS=50"),
      constant("TABS", "27.315", "T = -80 at Node 5 in main model would lie below absolute zero, -TABS = -27.315",
               box_at_minus_80, control("TABS", 27.315))("SCALE TABS*0.1"),
      // Nodes 1, 5, PLATE:1 and PANEL:1 lie below 15 degrees; node 1 is named.
      constant("TABS", "-15", "T = 10 at Node 1 in main model would lie below absolute zero, -TABS = 15",
               box_at_minus_80, control("TABS", -15),
               "@4 of the 12 nodes would lie below absolute zero")("CHANGE TABS=-15"),
      taken(box_at_minus_80, control("TABS", 80))("CHANGE TABS=80"),
      // Node 1 at -270.15 and -TABS just above it, both written with the
      // digits that tell them apart.
      constant(
          "TABS", "270.1499999999999",
          "T = -270.15 at Node 1 in main model would lie below absolute zero, -TABS = -270.1499999999999",
          [&](auto& d) { n1(d).T = -270.15; },
          [&](auto& d) {
            n1(d).T = -270.15;
            control("TABS", 270.1499999999999)(d);
          })("CHANGE TABS=270.1499999999999"),
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.statement);
    mdb::ModelDescription d = refs_model();
    row.model(d);
    fresh_refs_run(d);
    const auto before = snapshot();
    const GlorRecord glor_before = GLOR;
    const auto glor_changed = [&glor_before] { return std::memcmp(&glor_before, &GLOR, sizeof GLOR) != 0; };
    take_frames();
    const bool refused = !row.text.empty();
    EXPECT_EQ(run(cases_only_file(row.statement)), refused ? 1 : 0);
    const auto frames = take_frames();
    if (refused) {
      EXPECT_EQ(frames,
                (std::vector<std::vector<std::string>>{failure("Line 3: " + row.text, row.number, row.routine)}));
      EXPECT_TRUE(changes(before, snapshot()).empty());
      EXPECT_FALSE(glor_changed());
    } else {
      EXPECT_TRUE(frames.empty()) << printed();
      EXPECT_TRUE(!changes(before, snapshot()).empty() || glor_changed());
    }
    // The writer refuses a description holding the same values, and only then.
    row.stored(d);
    EXPECT_EQ(mdb::validate(d).empty(), !refused);
    par_close_case_files();
  }
}

// A refused value is written with ten significant digits, and with more
// only where ten would write it as they write the bound it is compared with
// (0, 1, -TABS), up to the 17 that tell any two doubles apart; the bound is
// written with the same digits. The texts are printf's "%.<n>g" of the
// values, worked out by hand: ten digits of -123.4567891234 are
// -123.4567891, and 1.000000000123 needs eleven to differ from 1,
// -273.15000000002 fourteen to differ from -273.15.
TEST_F(CaseValues, ARefusedValueIsWrittenWithTenDigitsAndMoreOnlyWhereTenWriteItAsItsBound) {
  using Description = std::function<void(mdb::ModelDescription&)>;
  struct Row {
    std::string statement;
    std::string text;  // the refusal after "Line 3: "
    std::string routine;
    Description model = [](mdb::ModelDescription&) {};
  };
  const std::string tail = " (a model description may not give such a value either): the statement changes nothing";
  const auto node1 = [&](const std::string& entity, const std::string& value, const std::string& rule) {
    return entity + " = " + value + " refused at Node 1 in main model@" + entity + " " + rule + tail;
  };
  const std::vector<Row> rows = {
      // Ten digits of a value with more, and all ten of one that has them.
      {"CHANGE C1=-123.4567891234", node1("C", "-123.4567891", "may not be negative"), "PARNOD"},
      {"CHANGE C1=-1.234567891", node1("C", "-1.234567891", "may not be negative"), "PARNOD"},
      {"CHANGE A1=-0.00012345678912", node1("A", "-0.0001234567891", "may not be negative"), "PARNOD"},
      // More where ten would write the value as its bound.
      {"CHANGE ALP1=1.000000000123", node1("ALP", "1.0000000001", "must lie within 0..1"), "PARNOD"},
      {"CHANGE T1=-273.15000000002", node1("T", "-273.15000000002", "may not lie below absolute zero, -TABS = -273.15"),
       "PARNOD"},
      {"CHANGE GR(2,3)=-0.12345678912345", "GR(2,3) = -0.1234567891 refused@GR may not be negative" + tail, "PARSTR"},
      {"CHANGE STEFAN=-5.67037441912E-8", "STEFAN = -5.670374419e-08 refused@STEFAN must be greater than 0" + tail,
       "PARCCR"},
      // DAMPM just below its least, 2^-26 = 1.4901161193847656e-08, from
      // which it first differs at the thirteenth digit.
      {"CHANGE DAMPM=1.49011611938E-8",
       "DAMPM = 1.49011611938e-08 refused@DAMPM must be at least 1.4901161193847656e-08" + tail, "PARCCR"},
      // TABS and the node it would put below absolute zero (node 5 at -80),
      // both with ten digits where they differ there.
      {"CHANGE TABS=79.12345678912",
       "TABS = 79.12345679 refused@T = -80 at Node 5 in main model would lie below absolute zero, -TABS = "
       "-79.12345679" +
           tail,
       "PARCCR", [](mdb::ModelDescription& d) { d.main.nodes[3].T = -80; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.statement);
    mdb::ModelDescription d = refs_model();
    row.model(d);
    fresh_refs_run(d);
    take_frames();
    EXPECT_EQ(run(cases_only_file(row.statement)), 1);
    EXPECT_EQ(take_frames(), (std::vector<std::vector<std::string>>{failure("Line 3: " + row.text, 10, row.routine)}));
    par_close_case_files();
  }
}

// A value the edit writes as asterisks (F5.1 for temperatures of 123456.7
// and -100 degrees, "-100.0" one character too wide) stays so in the file, with one warning per file naming
// the case, the entity and the value: two values in the first case's file
// give one warning, the second case's file its own.
TEST_F(CaseValues, AValueWrittenAsAsterisksIsReportedOncePerFile) {
  capture_print();
  load_refs_model();
  par_reset_for_tests();
  GLOI.WIDTH = 132;
  GLOI.LENGTH = 60;
  GLOR.TIMEN = 0.0;
  gcc_setformat("F5.1");
  take_frames();
  EXPECT_EQ(run("$PARAMETERS,PARMONLY,GFF_ENTITIES='NODES'\n!FINAL='HOT'\nCHANGE T1=123456.7\nCHANGE T2=-100\n"
                "!FINAL='COLD'\n"),
            0);
  const auto asterisks = [](const std::string& case_text, const std::string& entity) {
    return warning("A value does not fit the GFF value edit and is written as *****@Parameter case " + case_text +
                       " at time 0: " + entity +
                       "@FORMAT = 'F5.1'; further values of this file that do not fit "
                       "are not reported",
                   1, "GRECDB");
  };
  EXPECT_EQ(take_frames(), (std::vector<std::vector<std::string>>{
                               asterisks("1 (HOT)", "Thermal_Node 1 of REFS, Temperature = 123456.7"),
                               asterisks("2 (COLD)", "Thermal_Node 1 of REFS, Temperature = 123456.7")}));
  for (const char* file : {"REFS_PAR0001_HOT.GFF", "REFS_PAR0002_COLD.GFF"}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(holds_line_with(lines_of(file), "\"PANEL A\" ***** "));
    EXPECT_TRUE(holds_line_with(lines_of(file), "\"PANEL B\" ***** "));
  }
  par_close_case_files();
}

// A node reference that selects no node (a label typo, a node list of a
// number no node has, a label fragment outside the submodel named) fails,
// naming its line and the reference, as a conductor reference that matches
// nothing does: as a statement, which changes nothing, and as a CSV item,
// which stops the run before anything runs and leaves no CSV file.
TEST_F(CaseValues, ANodeReferenceThatSelectsNoNodeFailsAsAStatementAndAsACsvItem) {
  struct Row {
    std::string reference;  // as the message gives it
    std::string statement;
  };
  const std::vector<Row> rows = {
      {"T:'PANLE A'", "CHANGE T:'PANLE A'=30"},  // the label is "PANEL A"
      {"T:'#4'", "CHANGE T:'#4'=30"},            // nodes 1, 2, 3, 5 and 7
      {"C:'XYZ'", "SCALE C:'XYZ'*2"},
      {"T:PLATE:'LOOP'", "CHANGE T:PLATE:'LOOP'=1"},  // the loop's nodes are the top model's
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.statement);
    fresh_refs_run();
    const auto before = snapshot();
    take_frames();
    const std::string selects_none = "No matching nodes found@" + row.reference + " selects no node";
    EXPECT_EQ(run(cases_only_file(row.statement)), 1);
    EXPECT_EQ(take_frames(), (std::vector<std::vector<std::string>>{failure("Line 3: " + selects_none, 11, "PARNOD")}));
    EXPECT_TRUE(changes(before, snapshot()).empty());

    EXPECT_EQ(run("$PARAMETERS,PARMONLY,CSV_ENTITIES=(TIMEN," + row.reference + ")\n!FINAL\n"), 3);
    EXPECT_EQ(take_frames(), (std::vector<std::vector<std::string>>{
                                 failure("Line 1: " + selects_none, 3, "PRHNOD"),
                                 failure("Line 1: Error processing CSV_ENTITIES at @" + row.reference, 3, "PARHDC")}));
    EXPECT_FALSE(fs::exists("REFS_PAR.csv"));
    par_close_case_files();
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
