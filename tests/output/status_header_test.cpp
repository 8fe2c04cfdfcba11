// The solution status header and its edit-descriptor choice.
#include "output/status_header.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/array_utils.hpp"
#include "tests/output/output_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Builds a double by copying the bytes of the two 32-bit words into it in memory order; memcpy
// keeps the copy well defined. The tests use the result as the undefined real: LFMTR then gives an
// F descriptor with zero decimals, and GLOR.DTCOUR set to it prints as kDtcour.
double undefined_real() {
  const std::int32_t words[2] = {2147483647, 0};
  double v = 0.0;
  std::memcpy(&v, words, sizeof v);
  return v;
}

// One LFMTR call: the field width, the decimals and significant digits it is given, the value, and
// the trimmed descriptor it must return.
struct DescriptorCase {
  int width, decimals, significant;
  double value;
  const char* descriptor;
};

TEST(Lfmtr, FixedFormWithinTheReadableRangeExponentFormOutsideIt) {
  // The fixed form holds while the digits fit. With width 10 and 4 decimals, 0.1 to 99999.9 are
  // fixed, and 0.0999 and 100000.0 switch to exponent form. A minus sign costs one digit, so
  // -9999.9 is fixed and -10000.0 is not. The exponent form keeps significant minus one decimals:
  // 4 gives E10. 3 and 1 gives E 7. 0. Zero always takes the fixed form. Widths below 10 are
  // padded with a blank, as in "F 7. 4".
  const DescriptorCase cases[] = {
      {10, 4, 4, 0.0, "F10. 4"},
      {10, 4, 4, 0.1, "F10. 4"},
      {10, 4, 4, 0.0999, "1P, E10. 3, 0P"},
      {10, 4, 4, 99999.9, "F10. 4"},
      {10, 4, 4, 100000.0, "1P, E10. 3, 0P"},
      {10, 4, 4, -0.1, "F10. 4"},
      {10, 4, 4, -9999.9, "F10. 4"},
      {10, 4, 4, -10000.0, "1P, E10. 3, 0P"},
      {10, 4, 4, -123456.0, "1P, E10. 3, 0P"},
      {10, 2, 2, 0.0, "F10. 2"},
      {10, 2, 2, 0.1, "F10. 2"},
      {10, 2, 2, 0.05, "1P, E10. 1, 0P"},
      {10, 2, 2, 9999999.0, "F10. 2"},
      {10, 2, 2, 1.0e7, "1P, E10. 1, 0P"},
      {10, 2, 2, -999999.0, "F10. 2"},
      {10, 2, 2, -1.0e6, "1P, E10. 1, 0P"},
      {7, 4, 1, 0.0125, "F 7. 4"},
      {7, 4, 1, 2.0e-6, "1P, E 7. 0, 0P"},
      {7, 4, 1, 0.0001, "F 7. 4"},
      {7, 4, 1, 0.00009, "1P, E 7. 0, 0P"},
      {7, 4, 1, 99.9, "F 7. 4"},
      {7, 4, 1, 100.0, "1P, E 7. 0, 0P"},
      {7, 4, 1, -9.9, "F 7. 4"},
      {7, 4, 1, -10.0, "1P, E 7. 0, 0P"},
  };
  for (const DescriptorCase& c : cases) {
    EXPECT_EQ(LFMTR(c.width, c.decimals, c.significant, c.value).trimmed(), c.descriptor)
        << c.width << "," << c.decimals << "," << c.significant << " " << c.value;
  }
  // An undefined value has no digits to place, so the fixed form is kept with zero decimals and no
  // blank before the 0.
  EXPECT_EQ(LFMTR(10, 4, 4, undefined_real()).trimmed(), "F10.0");
  EXPECT_EQ(LFMTR(7, 4, 1, undefined_real()).trimmed(), "F 7.0");
}

// Builds the two-submodel model and sets each printed global to a value whose printed text is one
// of the k constants below. LinesUsed starts at 10, so each test can count the lines one PRHEAD
// call adds.
class StatusHeader : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    ASSERT_TRUE(build_test_model(two_submodel_model()).ok());
    PRTINF.LinesUsed = 10;
    GLOR.TIMEN = 0.0;
    GLOR.DTIMEU = 0.5;
    GLOR.CSGMIN = 2.5;
    // -123456.0 is below the negative fixed limit of width 10 with 4 decimals, so it prints in
    // exponent form; 2.0e-6 and 0.001 are below the fixed ranges of their descriptors.
    GLOR.ENBALA = -123456.0;
    GLOR.ENBALR = 2.0e-6;
    GLOR.RELXMC = 0.001;
    GLOR.DTCOUR = undefined_real();
    GLOR.FCSGMN = 1.25;
    GLOI.LOOPCT = 12;
    GLOI.FSTEPS = 3;
    // With NCSGMN undefined, the CSGMIN line carries no node locator.
    GLOI.NCSGMN = SKUNDF();
    GLOI.FNCSGM = SKUNDF();
  }
};

// Values as their descriptors print them.
const std::string kTimen = "      0.00";
const std::string kDtimeu = "    0.5000";
const std::string kCsgmin = "    2.5000";
const std::string kEnbala = "-1.235E+05";
const std::string kEnbalr = " 2.E-06";
const std::string kRelxmc = " 1.000E-03";
const std::string kDtcour = "        0.";
const std::string kFcsgmn = "    1.2500";

// One solver kind: the solver and module names, the WIDTH at or below which the second group
// wraps, the text after the module name, the second group, and the lines printed after it.
struct KindCase {
  const char* solver;
  const char* module;
  int threshold;  // second group on the first line when WIDTH is above
  std::string first;
  std::string second;
  std::vector<std::string> further;
};

TEST_F(StatusHeader, EachKindPrintsItsGroupsAndWrapsTheSecondGroupAtItsThreshold) {
  const std::string loopct = "  LOOPCT =    12";
  // At WIDTH equal to the threshold the second group goes on its own line after one blank. At the
  // threshold plus one it joins the first line after six blanks. For example, SSTH prints two
  // lines at WIDTH 101 and one at 102.
  const KindCase cases[] = {
      {"SSTH", "SOLVFM", 101, loopct, "ENBALA =" + kEnbala + "      ENBALR =" + kEnbalr, {}},
      {"SSFL",
       "FLSTDY",
       125,
       loopct,
       "ENBALA =" + kEnbala + "      ENBALR =" + kEnbalr + "    DTCOUR = " + kDtcour,
       {}},
      {"TRFL1P",
       "FLTMTS",
       128,
       "  RELXMC =" + kRelxmc,
       "FSTEPS =     3      DTIMEU =" + kDtimeu + "      DTCOUR =" + kDtcour,
       {" CSGMIN =" + kCsgmin, " FCSGMN =" + kFcsgmn}},
      {"CYFL1P",
       "FLTNTS",
       108,
       "  RELXMC =" + kRelxmc,
       "DTIMEU =" + kDtimeu + "      DTCOUR =" + kDtcour,
       {" CSGMIN =" + kCsgmin}},
      {"TRFL2P", "FGENFI", 84, "  DTIMEU =" + kDtimeu, "DTCOUR =" + kDtcour, {""}},
  };
  for (const KindCase& c : cases) {
    for (const int width : {c.threshold, c.threshold + 1}) {
      GLOI.WIDTH = width;
      // Solver and module are set before each PRHEAD call. LinesUsed is reset so the count check
      // starts from 10 on every pass.
      gcc_setsolver(c.solver);
      gcc_setmodule(c.module);
      PRTINF.LinesUsed = 10;
      PRHEAD();
      // Solvers whose names start with "CY" get "-CYC" after the module name. Other solvers get
      // four blanks, so the first group starts in the same column either way.
      const std::string suffix = std::string(c.solver).substr(0, 2) == "CY" ? "-CYC" : "    ";
      const std::string main = " TIMEN =" + kTimen + "      MODULE " + c.module + suffix + c.first;
      // The header opens with one blank line and ends with two blank lines.
      std::vector<std::string> want = {""};
      if (width > c.threshold) {
        want.push_back(main + "      " + c.second);
      } else {
        want.push_back(main);
        want.push_back(" " + c.second);
      }
      want.insert(want.end(), c.further.begin(), c.further.end());
      want.insert(want.end(), {"", ""});
      EXPECT_EQ(new_lines(), want) << c.solver << " at WIDTH " << width;
      // LinesUsed advances by exactly the number of lines printed.
      EXPECT_EQ(PRTINF.LinesUsed, 10 + static_cast<int>(want.size())) << c.solver << " at WIDTH " << width;
    }
  }
}

TEST_F(StatusHeader, ThermalKindsSixCharacterSteadyTestAndCyclicSuffix) {
  struct Case {
    const char* solver;
    std::vector<std::string> want;
  };
  const std::string steady = " TIMEN =" + kTimen + "      MODULE SLCRNC      LOOPCT =    12      ENBALA =" + kEnbala +
                             "      ENBALR =" + kEnbalr;
  // Only SSTH is steady. TRTH, CYTH and SSTHX print DTIMEU and a CSGMIN line. A blank or unknown
  // solver prints the TIMEN line alone.
  const Case cases[] = {
      {"SSTH", {"", steady, "", ""}},
      // Six characters are compared: SSTHX is a transient kind (characters 3-4 "TH").
      {"SSTHX",
       {"", " TIMEN =" + kTimen + "      MODULE SLCRNC      DTIMEU =" + kDtimeu, " CSGMIN =" + kCsgmin, "", ""}},
      {"TRTH",
       {"", " TIMEN =" + kTimen + "      MODULE SLCRNC      DTIMEU =" + kDtimeu, " CSGMIN =" + kCsgmin, "", ""}},
      {"CYTH",
       {"", " TIMEN =" + kTimen + "      MODULE SLCRNC-CYC  DTIMEU =" + kDtimeu, " CSGMIN =" + kCsgmin, "", ""}},
      {"", {"", " TIMEN =" + kTimen, "", ""}},
      {"XYZ", {"", " TIMEN =" + kTimen, "", ""}},
  };
  // The module is set once and shared by every case.
  gcc_setmodule("SLCRNC");
  for (const Case& c : cases) {
    gcc_setsolver(c.solver);
    PRTINF.LinesUsed = 10;
    PRHEAD();
    EXPECT_EQ(new_lines(), c.want) << "SOLVER " << c.solver;
    EXPECT_EQ(PRTINF.LinesUsed, 10 + static_cast<int>(c.want.size())) << "SOLVER " << c.solver;
  }
}

TEST_F(StatusHeader, StabilityNodeIsLocatedByUserNumberAndCompoundSubmodelName) {
  gcc_setsolver("TRTH");
  gcc_setmodule("SLCRNC");
  struct Case {
    std::int32_t reference;
    std::vector<std::string> csgmin_lines;
  };
  // The continuation line starts with "+", then 44 or 45 blanks, so the name lands right after the
  // first line's text. That text is 45 characters long with node 5 and 46 with node 10. The first
  // line's column is taken by the "+".
  const Case cases[] = {
      // Internal thermal index 4: node 5 of PANEL; the name starts right after " IN SUB-MODEL  ".
      {4,
       {" CSGMIN =" + kCsgmin + "  AT NODE 5 IN SUB-MODEL  ",
        "+" + std::string(44, ' ') + text_padded("MAIN:PANEL", 132 - 44)}},
      // Above NumThermalNodes: fluid position 1, node 10 of MAIN.
      {6,
       {" CSGMIN =" + kCsgmin + "  AT NODE 10 IN SUB-MODEL  ",
        "+" + std::string(45, ' ') + text_padded("MAIN", 132 - 45)}},
      // Outside the nodes or undefined: no locator.
      {99, {" CSGMIN =" + kCsgmin}},
      {-3, {" CSGMIN =" + kCsgmin}},
      {SKUNDF(), {" CSGMIN =" + kCsgmin}},
  };
  for (const Case& c : cases) {
    GLOI.NCSGMN = c.reference;
    PRTINF.LinesUsed = 10;
    PRHEAD();
    // Every case prints the TRTH header, so only the CSGMIN lines differ between cases.
    const std::vector<std::string> out = new_lines();
    std::vector<std::string> want = {"", " TIMEN =" + kTimen + "      MODULE SLCRNC      DTIMEU =" + kDtimeu};
    want.insert(want.end(), c.csgmin_lines.begin(), c.csgmin_lines.end());
    want.insert(want.end(), {"", ""});
    EXPECT_EQ(out, want) << "NCSGMN " << c.reference;
    // Five lines of the kind, one more for the name.
    EXPECT_EQ(PRTINF.LinesUsed, 10 + 5 + (c.csgmin_lines.size() > 1 ? 1 : 0)) << "NCSGMN " << c.reference;
  }
}

// LinesUsed of 50 leaves ten lines, so PRHEAD keeps the page. At 51, nine lines are left: the
// header starts with "1" instead of a blank line and NextPage advances.
TEST_F(StatusHeader, StartsANewPageWhenNineLinesOrFewerAreLeft) {
  gcc_setsolver("SSTH");
  PRTINF.LinesUsed = 50;  // ten left
  PRHEAD();
  EXPECT_EQ(new_lines().front(), "");
  EXPECT_EQ(PRTINF.NextPage, 1);
  PRTINF.LinesUsed = 51;  // nine left
  PRHEAD();
  const std::vector<std::string> out = new_lines();
  EXPECT_EQ(out.front(), "1");
  EXPECT_EQ(PRTINF.NextPage, 2);
  // After the new page the counter is 7 plus the four lines of the SSTH header, not 51 plus them.
  EXPECT_EQ(PRTINF.LinesUsed, 7 + 4);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
