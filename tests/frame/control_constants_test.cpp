// Control constants: records, defaults, accessors, name tables, bulk getters, SCNTRL.
#include "frame/control_constants.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/array_utils.hpp"
#include "frame_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class ControlConstantsTest : public FrameFixture {};

// Splits a blank-separated list and pads each word to six characters, the width cc_name gives the
// names in the tables.
std::vector<std::string> words_of(const std::string& list) {
  std::istringstream in(list);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(text_padded(w, 6));
  return out;
}

template <std::size_t N>
std::vector<std::string> table(const std::array<CcName, N>& names) {
  std::vector<std::string> out;
  for (const CcName& n : names) out.emplace_back(cc_name(n));
  return out;
}

// Each table lists its constants in alphabetical order; the bulk getters further down return
// values in this same order.
TEST(ControlConstantNamesTest, AlphabeticalTables) {
  EXPECT_EQ(table(gcc_ctrl_const_names_real),
            words_of("ARITH CSGMIN DAMPM DAMPT DTCOUR DTIMEI DTIMEU DTIMIF DTIMUT DTINP DTIST DTMAX DTMIN DTPINP "
                     "DTPIST DTPMAX DTROCA DTROCC ENBALA ENBALR ENBNDM FCSGMN FRLXCA FRLXCC GRAVX GRAVY GRAVZ INBALA "
                     "INBALR INBNDM MINDP MINFLO OUTINT PABS PPOWER RELXCA RELXCC RELXMA RELXMB RELXMC RLCOUR STEFAN "
                     "TABS TIMEM TIMEN TIMEND TIMENT TIMEO TIMEOT"));
  EXPECT_EQ(table(gcc_ctrl_const_names_int),
            words_of("FLLPCT FNCSGM FSTEPS LENGTH LOOPCT METHOD MLEVEL MODEL MSHORT NCSGMN NDTROC NFRLXC NLOOP "
                     "NLOOPH NLOOPT NRLXCC NRLXMC PRGFBK PYRO STEPCT SUMFLL SUMTHL THLPCT TRACE WIDTH"));
  EXPECT_EQ(table(gcc_ctrl_const_names_char),
            words_of("FORMAT HEADER LINTYP MFFB MODULE OPBLOK OUTIME PARNAM QTRSOL RESULT SOLTYP SOLVER TFORM "
                     "TFORMF THEAD TIMELA"));
}

// The six counts sum to 92, the number of names. The filled table keeps storage order: NODES and
// NODESM first, then the 25 integers from LOOPCT to STEPCT, then the 49 reals from CSGMIN to
// INBNDM, then the 16 texts from OPBLOK to QTRSOL, each padded to the 18-character element.
TEST_F(ControlConstantsTest, ScntrlFillsTheStorageOrderTable) {
  TextArray names(92, 18);
  std::int32_t status = 0;
  SCNTRL(16, 25, 49, 0, 2, 0, names, status);
  EXPECT_EQ(status, 0);
  const struct {
    int position;
    const char* name;
  } expected[] = {{1, "NODES"},   {2, "NODESM"},  {3, "LOOPCT"},  {27, "STEPCT"}, {28, "CSGMIN"},
                  {76, "INBNDM"}, {77, "OPBLOK"}, {91, "SOLVER"}, {92, "QTRSOL"}};
  for (const auto& e : expected) EXPECT_EQ(names(e.position).view(), text_padded(e.name, 18)) << e.position;

  // A status already set is left as it was.
  status = 5;
  // The call succeeds, yet the status of 5 given on entry is still 5 on return.
  SCNTRL(16, 25, 49, 0, 2, 0, names, status);
  EXPECT_EQ(status, 5);
}

// Each of the six counts is tried one too low and one too high, twelve calls in all. Every one
// must be refused before anything is written: element 3 keeps its marker text and element 4 stays
// blank.
TEST_F(ControlConstantsTest, ScntrlRefusesWrongCountsAndLeavesTheNamesAlone) {
  const std::int32_t good[6] = {16, 25, 49, 0, 2, 0};
  for (int which = 0; which < 6; ++which) {
    for (int delta : {-1, 1}) {
      std::int32_t c[6];
      std::memcpy(c, good, sizeof c);
      c[which] += delta;
      TextArray names(92, 18);
      text_assign(names(3), "UNTOUCHED");
      std::int32_t status = 0;
      SCNTRL(c[0], c[1], c[2], c[3], c[4], c[5], names, status);
      EXPECT_EQ(status, 1) << "count " << which << " off by " << delta;
      EXPECT_EQ(names(3).view(), text_padded("UNTOUCHED", 18));
      EXPECT_EQ(names(4).view(), std::string(18, ' '));
    }
  }
  // A names array too short for the table is refused the same way.
  TextArray short_names(91, 18);
  std::int32_t status = 0;
  SCNTRL(16, 25, 49, 0, 2, 0, short_names, status);
  EXPECT_EQ(status, 1);
  // One element short of the 92 is refused as well, and the whole pool is still blank afterwards.
  EXPECT_EQ(short_names.vec().pool().view(), std::string(91 * 18, ' '));
}

TEST_F(ControlConstantsTest, TextDefaultsFillAll702Characters) {
  // Filling every byte with 'X' first means that any byte SLDINC leaves unwritten would show up as
  // an X in the comparison below.
  std::memset(&GLOC, 'X', sizeof GLOC);
  SLDINC();
  // The storage order and lengths are part of the state file's format.
  const std::string expected = text_padded("", 10) + text_padded("*", 8) + text_padded("SOLID", 6) +
                               text_padded("", 6) + text_padded("*", 132) + text_padded("", 132) +
                               text_padded("ORIGINAL", 24) + text_padded("", 132) + text_padded("*", 132) +
                               text_padded("", 7) + text_padded("", 80) + text_padded("HEM", 3) + text_padded("NO", 3) +
                               text_padded("ALL", 18) + text_padded("", 6) + text_padded("YES", 3);
  ASSERT_EQ(expected.size(), 702u);
  // The lengths add up to 702 and GLOC is compared over its full size, so the record holds the
  // sixteen text fields back to back with no gaps.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&GLOC), sizeof GLOC), expected);
  EXPECT_EQ(gcc_getlintyp().view(), "SOLID ");
  EXPECT_EQ(gcc_getparnam().view(), "ORIGINAL                ");
  EXPECT_EQ(gcc_getoutime().view(), "ALL               ");
}

TEST_F(ControlConstantsTest, AccessorsReachTheRecordFields) {
  gcc_settimend(6050.25);
  EXPECT_EQ(GLOR.TIMEND, 6050.25);
  GLOR.TIMEN = 1.5;
  EXPECT_EQ(gcc_gettimen(), 1.5);
  gcc_setnloop(500);
  EXPECT_EQ(GLOI.NLOOP, 500);
  gcc_setopblok("VARIABLES1");
  EXPECT_EQ(cc_text(GLOC.OPBLOK).view(), "VARIABLES1");
  EXPECT_EQ(gcc_getopblok().view(), "VARIABLES1");
  // A text of another length than the field is cut or padded, never written past it.
  SLDINC();
  // MFFB is three characters wide, so "LIQUID" is cut to "LIQ", and TIMELA keeps its SLDINC
  // default after the write.
  gcc_setmffb("LIQUID");
  EXPECT_EQ(cc_text(GLOC.MFFB).view(), "LIQ");
  EXPECT_EQ(cc_text(GLOC.TIMELA).view(), "NO ");
  gcc_setsolver("SS");
  EXPECT_EQ(cc_text(GLOC.SOLVER).view(), "SS    ");
}

// Each numeric constant's id names it and tests its own field: setting one
// constant undefined makes exactly its id undefined.
TEST_F(ControlConstantsTest, IdsNameTheirConstantsAndTestTheirOwnFieldForTheUndefinedValue) {
  // Ids index the real storage names first and the integer names after them, so ids 0 to 48 are
  // the reals and 49 to 73 the integers.
  std::vector<std::string> storage;
  for (const std::string_view n : cc_detail::kRealStorageNames) storage.emplace_back(n);
  for (const std::string_view n : cc_detail::kIntStorageNames) storage.emplace_back(n);
  ASSERT_EQ(storage.size(), static_cast<std::size_t>(kNumGlobalReal + kNumGlobalInt));
  const auto undefined_ids = [&] {
    std::vector<std::string> out;
    for (std::size_t k = 0; k < storage.size(); ++k)
      if (cc_undefined(static_cast<CcId>(k))) out.emplace_back(cc_id_name(static_cast<CcId>(k)));
    return out;
  };
  for (std::size_t k = 0; k < storage.size(); ++k) EXPECT_EQ(cc_id_name(static_cast<CcId>(k)), storage[k]);
  EXPECT_TRUE(undefined_ids().empty());
  const std::int32_t word = kUndefined;
  // For a real, only the low-order word is set to the mark, as the array utilities test; DTROCA is
  // reset to 1.0 before NLOOP is marked, so exactly one id is undefined at each check.
  std::memcpy(&GLOR.DTROCA, &word, sizeof word);
  EXPECT_EQ(undefined_ids(), std::vector<std::string>{"DTROCA"});
  GLOR.DTROCA = 1.0;
  GLOI.NLOOP = kUndefined;
  EXPECT_EQ(undefined_ids(), std::vector<std::string>{"NLOOP"});
}

TEST_F(ControlConstantsTest, BulkGettersFollowTheAlphabeticalTables) {
  // Every real holds its storage position, every integer 100 + its position.
  double reals[49];
  for (int k = 0; k < 49; ++k) reals[k] = k + 1;
  // The copy fills GLOR in storage order, so the real at storage position k holds k, and the
  // integer at position k holds 100 + k.
  std::memcpy(&GLOR, reals, sizeof GLOR);
  std::int32_t ints[25];
  for (int k = 0; k < 25; ++k) ints[k] = 101 + k;
  std::memcpy(&GLOI, ints, sizeof GLOI);

  std::vector<double> r(49, -1.0);
  // The values come back in alphabetical order: ARITH, first alphabetically, sits at storage
  // position 45, and TIMEN and TIMEND at positions 17 and 18 land at indices 44 and 45.
  gcc_getvaluesreal(r);
  EXPECT_EQ(r.front(), 45);  // ARITH
  EXPECT_EQ(r[1], 1);        // CSGMIN
  EXPECT_EQ(r[44], 17);      // TIMEN before TIMEND
  EXPECT_EQ(r[45], 18);
  EXPECT_EQ(r.back(), 37);  // TIMEOT

  std::vector<std::int32_t> i(25, -1);
  gcc_getvaluesint(i);
  EXPECT_EQ(i.front(), 107);  // FLLPCT
  EXPECT_EQ(i.back(), 115);   // WIDTH

  // Strided destinations; a stride of 0 counts as 1.
  std::vector<double> strided(97, -1.0);
  // At stride 2 the 49 values reach index 96, which is why the destination has 97 places; the
  // places in between stay -1.
  gcc_getvaluesreal(strided, 2);
  EXPECT_EQ(strided[0], 45);
  EXPECT_EQ(strided[1], -1.0);
  EXPECT_EQ(strided[96], 37);
  std::vector<std::int32_t> zero_stride(25, -1);
  gcc_getvaluesint(zero_stride, 0);
  EXPECT_EQ(zero_stride, i);
}

TEST_F(ControlConstantsTest, BulkTextGetterCutsTo8AndPadsTo132) {
  SLDINC();
  gcc_setheader(std::string(132, 'H'));
  TextArray out(16, 132);
  // Elements follow the alphabetical text table, so element 2 is HEADER. Its 132 H's are cut to 8
  // and then padded back out to the 132-character element.
  gcc_getvalueschar(out);
  EXPECT_EQ(out(1).view(), text_padded("*", 132));         // FORMAT
  EXPECT_EQ(out(2).view(), text_padded("HHHHHHHH", 132));  // HEADER, cut to 8
  EXPECT_EQ(out(4).view(), text_padded("HEM", 132));       // MFFB
  EXPECT_EQ(out(8).view(), text_padded("ORIGINAL", 132));  // PARNAM
  EXPECT_EQ(out(16).view(), text_padded("NO", 132));       // TIMELA
}

TEST_F(ControlConstantsTest, BulkGetterIntoTooSmallDestinationIsAnError) {
  // Each destination here is one short: 48 reals instead of 49, 96 places where stride 2 needs 97,
  // and 15 texts instead of 16. Each call ends the process with exit code 1.
  std::vector<double> r(48);
  EXPECT_EXIT(gcc_getvaluesreal(r), ::testing::ExitedWithCode(1), "");
  std::vector<double> strided(96);
  EXPECT_EXIT(gcc_getvaluesreal(strided, 2), ::testing::ExitedWithCode(1), "");
  TextArray text(15, 132);
  EXPECT_EXIT(gcc_getvalueschar(text), ::testing::ExitedWithCode(1), "");
}

// docs/model-kit.md lists every control constant a model's statements can
// get and set, by kind, so that the list keeps up with the records.
TEST(ControlConstantsDocument, ListsEveryConstantByItsKind) {
  std::ifstream in(std::filesystem::path(TNA_SOURCE_DIR) / "docs" / "model-kit.md");
  std::ostringstream text;
  text << in.rdbuf();
  const std::string document = text.str();
  const std::size_t from = document.find("## Control constants from the statements");
  ASSERT_NE(from, std::string::npos);
  // The section runs up to the next second-level heading. If no heading follows, find returns npos
  // and substr takes the rest of the document.
  const std::string section = document.substr(from, document.find("\n## ", from + 1) - from);
  struct Kind {
    const char* row;
    std::vector<std::string_view> names;
  };
  const Kind kinds[] = {
      {"| real |", {cc_detail::kRealStorageNames.begin(), cc_detail::kRealStorageNames.end()}},
      {"| integer |", {cc_detail::kIntStorageNames.begin(), cc_detail::kIntStorageNames.end()}},
      {"| text (its length) |", {cc_detail::kTextStorageNames.begin(), cc_detail::kTextStorageNames.end()}},
  };
  for (const Kind& k : kinds) {
    const std::size_t at = section.find(k.row);
    ASSERT_NE(at, std::string::npos) << k.row;
    const std::string row = section.substr(at, section.find('\n', at) - at);
    // The row for each kind is the single line starting at its marker, and each storage name must
    // appear there enclosed in backquotes.
    for (const std::string_view name : k.names)
      EXPECT_NE(row.find("`" + std::string(name) + "`"), std::string::npos) << name << " is not in the row " << k.row;
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
