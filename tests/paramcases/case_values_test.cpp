// Values of a case file that cannot be right, run through the run loop on
// the REFS model: each is refused with a message that names it (and changes
// nothing), or is taken as what it can only mean, never stored as a value
// that breaks the run later or that it reports as success.
#include <gtest/gtest.h>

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
    store_reset_for_tests();  // a fresh model for every row
    capture_print();
    load_refs_model();
    par_reset_for_tests();
    GLOI.WIDTH = 132;  // the case banners' page
    GLOI.LENGTH = 60;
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

// A value the edit writes as asterisks (F5.1 for temperatures of 123456.7
// and -1E6 degrees) stays so in the file, with one warning per file naming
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
  EXPECT_EQ(run("$PARAMETERS,PARMONLY,GFF_ENTITIES='NODES'\n!FINAL='HOT'\nCHANGE T1=123456.7\nCHANGE T2=-1E6\n"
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

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
