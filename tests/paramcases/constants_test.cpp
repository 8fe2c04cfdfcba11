// Constant changes: user constants of the current or a named submodel before
// control constants, the three kinds of target, undefined values, and the
// table of the 90 control-constant names.
#include "paramcases/constants.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/global_arrays.hpp"
#include "paramcases/statements.hpp"
#include "runtime/iostat.hpp"
#include "tests/paramcases/par_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class Constants : public ParFixture {
 protected:
  void SetUp() override {
    ParFixture::SetUp();
    load_constants_model();
  }
  // Applies the case in the file; its failed-statement count. Messages name
  // the lines of the file.
  std::int32_t apply(std::string_view content) {
    open_par(content);
    par_lines_reset();
    std::int32_t status = -1, end = 0;
    ParRecord record;
    PARAMC(kUnitParameters, kUnitPrint, status, end, record);
    io::unit_close(kUnitParameters);
    return status;
  }
  // The character pool as one text up to its last NUL.
  static std::string pool() {
    const TextVec p = gar_userconstvalueschar.vec();
    std::string all(p.data(), static_cast<std::size_t>(p.size() * p.elem_len()));
    return all.substr(0, all.rfind('\0') + 1);
  }
  // The pool with the values of CONSTS in its first 133-character element and
  // those of PLATE in the second, each value ended by NUL.
  static std::string pool_of(std::string_view consts, std::string_view plate) {
    return text_padded(consts, 133) + std::string(plate);
  }
};

// The user constants as the loader lays them out: reals of CONSTS (ALPHA),
// PLATE (ALPHA, TIMEND) and PANEL (BETA); the integer COUNT; LOCI holds NODES
// and NODESM per submodel.
TEST_F(Constants, TheLoadedLayoutIsWhatTheTestsBelowRelyOn) {
  ASSERT_EQ(gar_userconstvaluesreal.size(), 4);
  EXPECT_EQ(gar_userconstvaluesreal(1), 1.5);
  EXPECT_EQ(gar_userconstvaluesreal(2), 2.5);
  EXPECT_EQ(gar_userconstvaluesreal(3), 60.0);
  EXPECT_EQ(gar_userconstvaluesreal(4), 0.5);
  EXPECT_EQ(gar_userconstvaluesint(1), 3);
  EXPECT_EQ(pool(), pool_of(std::string("AB\0HELLO\0", 9), std::string("XYZ\0", 4)));
  EXPECT_EQ(LOCI(1), 4);
  EXPECT_EQ(LOCI(3), 7);
}

TEST_F(Constants, UserConstantsOfTheCurrentSubmodelComeBeforeControlConstants) {
  EXPECT_EQ(apply("CHANGE TIMEND=2*3600\nCHANGE ALPHA=3\n"), 0);
  EXPECT_EQ(GLOR.TIMEND, 7200.0);  // CONSTS has no user constant TIMEND
  EXPECT_EQ(gar_userconstvaluesreal(1), 3.0);
  EXPECT_EQ(apply("GET PLATE\nCHANGE TIMEND=1\nSCALE ALPHA*2\n"), 0);
  EXPECT_EQ(gar_userconstvaluesreal(3), 1.0);  // PLATE's own TIMEND
  EXPECT_EQ(gar_userconstvaluesreal(2), 5.0);
  EXPECT_EQ(GLOR.TIMEND, 7200.0);
  // A path reaches another submodel's constants, or failing them the control
  // constants; GE, G and GET 0 select as GET does.
  EXPECT_EQ(apply("CHANGE PLATE:PANEL:BETA=8\nCHANGE PANEL:TIMEND=9\nGE PLATE\nCHANGE PANEL:BETA=10\n"), 0);
  EXPECT_EQ(gar_userconstvaluesreal(4), 10.0);
  EXPECT_EQ(GLOR.TIMEND, 9.0);
  EXPECT_EQ(apply("G PLATE\nGET 0\nCHANGE ALPHA=4\n"), 0);
  EXPECT_EQ(gar_userconstvaluesreal(1), 4.0);
  EXPECT_EQ(gar_userconstvaluesreal(2), 5.0);
  EXPECT_TRUE(take_frames().empty());
}

TEST_F(Constants, EachKindOfTargetTakesItsOwnKindOfValue) {
  EXPECT_EQ(apply("CHANGE NLOOP=7/2\nCHANGE COUNT=-2**3\nCHANGE TIMELA='LATER'\nCHANGE PARNAM='HOT'\n"), 0);
  EXPECT_EQ(GLOI.NLOOP, 3);
  EXPECT_EQ(gar_userconstvaluesint(1), -8);
  EXPECT_EQ(cc_text(GLOC.TIMELA).view(), "LAT");
  EXPECT_EQ(gcc_getparnam().str(), text_padded("HOT", 24));
  // Character user constants keep their stored length and the NUL after it.
  EXPECT_EQ(apply("CHANGE LABEL='ABCD'\nCHANGE TITLE='X'\n"), 0);
  EXPECT_EQ(pool(), pool_of(std::string("AB\0X    \0", 9), std::string("XYZ\0", 4)));
  EXPECT_EQ(apply("CHANGE PLATE:NAME='QRS'\nCHANGE NAME='Z'\n"), 1);  // CONSTS has no NAME
  EXPECT_EQ(pool(), pool_of(std::string("AB\0X    \0", 9), std::string("QRS\0", 4)));
  EXPECT_EQ(apply("SCALE NLOOP*2\nSCALE SOLVER*2\nSCALE LABEL*2\nCHANGE TIMELA=LATE\nCHANGE NLOOP=2.5\n"), 5);
  EXPECT_EQ(GLOI.NLOOP, 3);
  EXPECT_EQ(cc_text(GLOC.TIMELA).view(), "LAT");
  const auto frames = take_frames();
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames[0], failure("Line 2: Unrecognised entity reference@NAME              ", 1, "PARCCT"));
  EXPECT_EQ(frames[1], failure("Line 1: Cannot SCALE integer constants", 2, "PARCCI"));
  EXPECT_EQ(frames[2], failure("Line 2: String is not delimited with single quotes@>>2<<", 1, "PARZVL"));
  EXPECT_EQ(frames[3], failure("Line 3: String is not delimited with single quotes@>>2<<", 1, "PARZVL"));
  EXPECT_EQ(frames[4], failure("Line 4: String is not delimited with single quotes@>>LATE<<", 1, "PARZVL"));
  EXPECT_EQ(frames[5], failure("Line 5: Assigned value is not recognised as an integer@2.5", 1, "PARIVL"));
}

TEST_F(Constants, NodesAndNodesmAreThoseOfTheSubmodelNamedOrCurrent) {
  EXPECT_EQ(apply("CHANGE NODES=5\nCHANGE PLATE:NODESM=6\nGET PLATE\nCHANGE NODES=8\n"), 0);
  EXPECT_EQ(LOCI(1), 5);
  EXPECT_EQ(LOCI(4), 6);
  EXPECT_EQ(LOCI(3), 8);
}

// The warning says where a model defines the constant: a control constant in
// the description's "control_constants" or the execution statements, a user
// constant in its submodel's "user_constants".
TEST_F(Constants, UndefinedValuesAreSetWithAWarningButNeverScaled) {
  ASSERT_TRUE(SDUNDF(GLOR.DTIMEI));
  ASSERT_TRUE(SDUNDF(GLOI.NRLXCC));
  std::memcpy(&gar_userconstvaluesreal(1), &kUndefined, sizeof kUndefined);  // CONSTS's ALPHA
  EXPECT_EQ(apply("SCALE DTIMEI*2\n"), 1);
  EXPECT_TRUE(SDUNDF(GLOR.DTIMEI));
  EXPECT_EQ(apply("CHANGE DTIMEI=0.5\nCHANGE NRLXCC=4\nCHANGE ALPHA=3\n"), 0);
  EXPECT_EQ(GLOR.DTIMEI, 0.5);
  EXPECT_EQ(GLOI.NRLXCC, 4);
  EXPECT_EQ(gar_userconstvaluesreal(1), 3.0);
  const std::string control =
      " is undefined - not defined in the model description@Give it in the model description "
      "(\"control_constants\") or set it in the execution statements; a value the execution statements set during "
      "the solution replaces the case's";
  const std::string user =
      " is undefined - not defined in the model description@Give it in the model description (the submodel's "
      "\"user_constants\"); a value the execution statements set during the solution replaces the case's";
  const auto frames = take_frames();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0], failure("Line 1: DTIMEI is undefined - cannot scale.", 2, "PARCCR"));
  EXPECT_EQ(frames[1], warning("Line 1: DTIMEI" + control, 1, "PARCCR"));
  EXPECT_EQ(frames[2], warning("Line 2: NRLXCC" + control, 1, "PARCCI"));
  EXPECT_EQ(frames[3], warning("Line 3: ALPHA" + user, 1, "PARCCR"));
}

TEST_F(Constants, ReferencesThatNameNoConstantChangeNothing) {
  const double timend = GLOR.TIMEND;
  EXPECT_EQ(apply("CHANGE ENBNDM=1\nCHANGE NOPE:TIMEND=1\nSCALE TIMEND*2*2\nCHANGE ALPHAXXXXXXXXXXXXXXXXX=1\n"
                  "GET NOPE\nCHANGE ALPHA=7\nGET PLATE(1\n"),
            6);
  EXPECT_EQ(GLOR.TIMEND, timend);
  EXPECT_EQ(gar_userconstvaluesreal(1), 7.0);  // an unresolved GET leaves the top model selected
  const auto frames = take_frames();
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames[0], failure("Line 1: Unrecognised entity reference@ENBNDM            ", 1, "PARCCT"));
  EXPECT_EQ(frames[1], failure("Line 2: Unrecognised submodel name@NOPE:TIMEND", 1, "PARCST"));
  EXPECT_EQ(frames[2], failure("Line 3: Unrecognised entity reference@TIMEND*2          ", 1, "PARCCT"));
  EXPECT_EQ(frames[3], failure("Line 4: Unrecognised entity reference@ALPHAXXXXXXXXXXXXXXXXX", 3, "PARCST"));
  EXPECT_EQ(frames[4], failure("Line 5: Unrecognised submodel name@NOPE", 1, "PARAMC"));
  EXPECT_EQ(frames[5], failure("Line 7: Unrecognised submodel name@PLATE(1", 1, "PARAMC"));
}

// The table written out from the list of names, kinds and widths that
// parameter cases and the CSV output know.
TEST(ControlConstantNames, NinetyNamesInTheirTableOrderWithKindsAndWidths) {
  const std::vector<std::string> reals = {
      "CSGMIN", "DAMPT",  "DTIMEI", "DTIMEU", "DTMAX",  "DTMIN",  "DTPMAX", "ENBALA", "ENBALR", "INBALA",
      "INBALR", "OUTINT", "RELXCA", "RELXCC", "STEFAN", "TIMEM",  "TIMEN",  "TIMEND", "TIMEO",  "TABS",
      "PABS",   "DAMPM",  "GRAVZ",  "PPOWER", "RELXMA", "RELXMB", "RELXMC", "DTCOUR", "RLCOUR", "FRLXCA",
      "FRLXCC", "MINFLO", "DTIMIF", "DTIMUT", "FCSGMN", "TIMENT", "TIMEOT", "DTIST",  "DTPIST", "DTINP",
      "DTPINP", "GRAVX",  "GRAVY",  "MINDP",  "ARITH",  "DTROCA", "DTROCC"};
  const std::vector<std::string> integers = {"LOOPCT", "MODEL",  "NCSGMN", "NLOOP",  "NRLXCC", "LENGTH", "FLLPCT",
                                             "NRLXMC", "SUMFLL", "SUMTHL", "THLPCT", "NFRLXC", "NLOOPH", "NLOOPT",
                                             "WIDTH",  "FSTEPS", "FNCSGM", "PYRO",   "MSHORT", "TRACE",  "MLEVEL",
                                             "METHOD", "NDTROC", "PRGFBK", "STEPCT"};
  const std::vector<std::pair<std::string, int>> texts = {
      {"OPBLOK", 10}, {"FORMAT", 8},   {"LINTYP", 6},   {"MODULE", 6}, {"TFORM", 132}, {"THEAD", 132},
      {"PARNAM", 24}, {"HEADER", 132}, {"TFORMF", 132}, {"SOLTYP", 7}, {"RESULT", 80}, {"MFFB", 3},
      {"TIMELA", 3},  {"OUTIME", 18},  {"SOLVER", 6},   {"QTRSOL", 3}};
  const auto& table = par_control_constants();
  std::size_t k = 0;
  for (const std::string& n : reals) {
    EXPECT_EQ(table[k].name, n);
    EXPECT_EQ(table[k++].kind, ParCcKind::Real) << n;
  }
  for (const std::string& n : integers) {
    EXPECT_EQ(table[k].name, n);
    EXPECT_EQ(table[k++].kind, ParCcKind::Integer) << n;
  }
  for (const auto& [n, width] : texts) {
    EXPECT_EQ(table[k].name, n);
    EXPECT_EQ(table[k].width, width) << n;
    EXPECT_EQ(table[k++].kind, ParCcKind::Text) << n;
  }
  EXPECT_EQ(table[k].name, "NODES");
  EXPECT_EQ(table[k++].kind, ParCcKind::LocalInteger);
  EXPECT_EQ(table[k].name, "NODESM");
  EXPECT_EQ(table[k++].kind, ParCcKind::LocalInteger);
  EXPECT_EQ(k, kNumParControlConstants);

  // Each entry reaches its own field: a distinct value written through the
  // table is read back through the constant's accessor.
  cc_reset_for_tests();
  GLOR.ARITH = 0.25;
  GLOI.PRGFBK = 17;
  EXPECT_EQ(par_cc_real(*find_par_control_constant(text_padded("ARITH", 18))), 0.25);
  EXPECT_EQ(par_cc_int(*find_par_control_constant("PRGFBK")), 17);
  text_assign(par_cc_text(*find_par_control_constant("OUTIME")), "ALL");
  EXPECT_EQ(gcc_getoutime(), "ALL");
  EXPECT_EQ(find_par_control_constant("ENBNDM"), nullptr);
  EXPECT_EQ(find_par_control_constant("TIMEN "), &table[16]);
  cc_reset_for_tests();
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
