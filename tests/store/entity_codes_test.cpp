// Entity codes: mnemonic look-up by longest prefix (built-in and user-defined
// entities), value and node kinds, user entity names, node entity
// classification, and the entity-list bookkeeping.
#include "store/entity_codes.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "frame/flags.hpp"
#include "tests/store/node_list_model.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class EntityCodes : public ListFixture {
 protected:
  void SetUp() override {
    ListFixture::SetUp();
    // 5 name slots, 3 kinds: 2 real, 5 integer, 1 character entities.
    SPRSIZ(1) = 5;
    SPRSIZ(2) = 3;
    SPRSIZ(3) = 1;
    SPRSIZ(4) = 5;
    SPRSIZ(5) = 2;
    SPRNOD.resize(5, 3);
    text_assign(SPRNOD(1, 1), "QAXTRA");
    text_assign(SPRNOD(2, 1), "TEMP");
    // Column 2 holds the integer names I1 to I5, so I5 is the fifth integer entity and, after the
    // two real ones, gets code -(2+5) = -7 in ENTFND.
    for (int k = 1; k <= 5; ++k) text_assign(SPRNOD(k, 2), "I" + std::to_string(k));
    text_assign(SPRNOD(1, 3), "LABEL2");
  }
};

TEST_F(EntityCodes, EntfndTakesTheLongestPrefix) {
  struct Case {
    std::string text;
    std::int32_t result;
    std::int32_t length;
    std::string name;
  };
  // Each row gives the text, the code ENTFND should return, the matched length and the matched
  // name. Built-in entities give positive codes and user entities negative ones, numbered through
  // real, then integer, then character names. Lower-case "t" and the empty text match nothing.
  const std::vector<Case> cases = {
      {"QAI(5)", 12, 3, "QAI"},
      {"QA(5)", 4, 2, "QA"},
      {"FRG", 29, 3, "FRG"},
      {"t", 0, 0, ""},
      {"", 0, 0, ""},
      {"G", 48, 1, "G"},
      {"GL(3)", 42, 2, "GL"},
      {"M", 46, 1, "M"},
      {"S ", 58, 1, "S"},
      // User entities: a longer user name beats the built-in prefix.
      {"QAXTRA(7)", -1, 6, "QAXTRA"},
      {"TEMP", -2, 4, "TEMP"},
      {"I5", -7, 2, "I5"},            // integer entities follow the 2 real ones
      {"LABEL2:X", -8, 6, "LABEL2"},  // character entities follow real and integer ones
      {"QAX", 4, 2, "QA"},            // "QAXTRA" is not a prefix of QAX
  };
  for (const Case& c : cases) {
    // The name is preset to "garbage" and both outputs to 99, so each case checks that ENTFND
    // overwrites all three outputs, including when nothing matches.
    FixedText<18> name("garbage");
    std::int32_t result = 99, length = 99;
    ENTFND(c.text, name.ref(), result, length);
    EXPECT_EQ(result, c.result) << c.text;
    EXPECT_EQ(length, c.length) << c.text;
    EXPECT_EQ(name.trimmed(), c.name) << c.text;
  }
}

TEST_F(EntityCodes, BuiltInWinsOverUserNameOfEqualLength) {
  // TEMP in real slot 2 becomes "QA", the same length as the built-in QA, and the built-in code 4
  // still wins.
  text_assign(SPRNOD(2, 1), "QA");
  FixedText<18> name;
  std::int32_t result = 0, length = 0;
  ENTFND("QA", name.ref(), result, length);
  EXPECT_EQ(result, 4);
  // Between user names of equal length the earlier one wins.
  text_assign(SPRNOD(1, 1), "UU");
  text_assign(SPRNOD(1, 2), "UU");
  ENTFND("UU", name.ref(), result, length);
  EXPECT_EQ(result, -1);
}

TEST_F(EntityCodes, UserEntityCountsBeyondTheTableAreNotRead) {
  // More entities declared than SPRNOD holds: only the slots that exist are searched.
  SPRSIZ(4) = 50;
  FixedText<18> name;
  std::int32_t result = 0, length = 0;
  ENTFND("LABEL2", name.ref(), result, length);
  EXPECT_EQ(result, -(2 + 50 + 1));
  // An unknown name still returns 0 when the declared count is larger than the table.
  ENTFND("ZZZZ", name.ref(), result, length);
  EXPECT_EQ(result, 0);
}

TEST_F(EntityCodes, NamesAndKindsOfCodes) {
  // ENTNAM returns a three-character name padded with blanks. Codes 0, 59 and negative codes give
  // all blanks.
  EXPECT_EQ(ENTNAM(0).view(), "   ");
  EXPECT_EQ(ENTNAM(59).view(), "   ");
  EXPECT_EQ(ENTNAM(-3).view(), "   ");
  EXPECT_EQ(ENTNAM(46).view(), "M  ");
  EXPECT_EQ(ENTNAM(11).view(), "EPS");
  EXPECT_EQ(ENTNAM(58).view(), "S  ");

  // The 201 to 299 range maps to kind 2 and 301 to 399 to kind 3. Some built-in codes (1, 24, 29,
  // 36) are also kind 3, and 300, 150 and negative codes fall back to kind 1.
  const std::vector<std::pair<std::int32_t, std::int32_t>> value_kinds = {
      {1, 3}, {24, 3}, {29, 3}, {36, 3}, {301, 3}, {399, 3}, {201, 2}, {299, 2}, {2, 1}, {150, 1}, {300, 1}, {-5, 1}};
  for (const auto& [code, kind] : value_kinds) EXPECT_EQ(ENTRIC(code), kind) << code;

  // ENTYP returns 1, -1 or 0 per code. Zero, negative and out-of-range codes such as INT_MIN all
  // give 0.
  const std::vector<std::pair<std::int32_t, std::int32_t>> node_kinds = {
      {1, 0},   {2, 0},   {9, 0},   {25, 0},   {27, 0},  {3, 1}, {8, 1},  {10, 1},     {14, 1},
      {15, -1}, {24, -1}, {28, -1}, {100, -1}, {101, 0}, {0, 0}, {-2, 0}, {INT_MIN, 0}};
  for (const auto& [code, kind] : node_kinds) EXPECT_EQ(ENTYP(code), kind) << code;
}

TEST_F(EntityCodes, SprnamSplitsUserCodes) {
  struct Case {
    std::int32_t code, kind, item;
    std::string name;
  };
  // SPRNAM splits a user code into its hundreds digit (the kind) and the remainder (the item),
  // then reads the name from SPRNOD. For example, 205 gives integer item 5, "I5". Items beyond the
  // declared counts (206, 302), item 0 and unknown kinds all give zeros and an empty name.
  const std::vector<Case> cases = {{100, 0, 0, ""},       {205, 2, 5, "I5"}, {101, 1, 1, "QAXTRA"},
                                   {301, 3, 1, "LABEL2"}, {302, 0, 0, ""},   {206, 0, 0, ""},
                                   {50, 0, 0, ""},        {401, 0, 0, ""},   {INT_MIN, 0, 0, ""}};
  for (const Case& c : cases) {
    std::int32_t kind = -1, item = -1;
    FixedText<18> name("garbage");
    SPRNAM(c.code, kind, item, name.ref());
    EXPECT_EQ(kind, c.kind) << c.code;
    EXPECT_EQ(item, c.item) << c.code;
    EXPECT_EQ(name.trimmed(), c.name) << c.code;
  }
}

TEST_F(EntityCodes, EntntpClassifiesNodeEntities) {
  struct Case {
    std::string name;
    std::int32_t thermal, fluid;
  };
  // Each name sets a thermal flag and a fluid flag. The user entity QAXTRA counts as both.
  for (const Case& c : std::vector<Case>{{"C", 1, 0}, {"P", 0, 1}, {"T", 1, 1}, {"QAXTRA", 1, 1}, {"FRG", 0, 1}}) {
    std::int32_t thermal = -1, fluid = -1, error = -1;
    ENTNTP(c.name, thermal, fluid, error);
    EXPECT_EQ(thermal, c.thermal) << c.name;
    EXPECT_EQ(fluid, c.fluid) << c.name;
    EXPECT_EQ(error, 0) << c.name;
  }
  expect_no_message();
  std::int32_t thermal = -1, fluid = -1, error = -1;
  // An unknown name sets error to 1, leaves both flags 0 and logs a message with arguments 3 and 1
  // from ENTNTP.
  ENTNTP("xyz", thermal, fluid, error);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(thermal + fluid, 0);
  expect_message("Unrecognised node entity@xyz", 3, 1, "ENTNTP");
  // The message is cut to 100 characters.
  const std::string long_name = "x" + std::string(150, 'y');
  ENTNTP(long_name, thermal, fluid, error);
  expect_message(("Unrecognised node entity@" + long_name).substr(0, 100), 3, 1, "ENTNTP");
}

TEST_F(EntityCodes, LsntidListsEntitiesAndTheConductorGroup) {
  // The list receives the added codes in order, and taken is indexed by code minus one, so code 48
  // is recorded in taken[47].
  std::vector<std::int32_t> list(10, 0), taken(kNumEntityCodes, 0);
  const Vec<std::int32_t> l(list.data(), 10), t(taken.data(), kNumEntityCodes);
  std::int32_t count = 0, status = -1, conductor = 0, node = 0;

  LSNTID(48, 2, "PRNDTB", l, conductor, t, node, count, status);  // T
  EXPECT_EQ(status, 0);
  EXPECT_EQ(node, 1);
  EXPECT_EQ(conductor, 0);
  LSNTID(48, 43, "PRNDTB", l, conductor, t, node, count, status);  // GR
  EXPECT_EQ(status, 0);
  EXPECT_EQ(conductor, 1);
  // Group code 48 covers the six codes 42 to 47. Code 43 is already listed, so only five are
  // added, giving count 2 + 5 = 7, and status is 3.
  LSNTID(48, 48, "PRNDTB", l, conductor, t, node, count, status);  // G: the five others
  EXPECT_EQ(status, 3);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(std::vector<std::int32_t>(list.begin(), list.begin() + count),
            (std::vector<std::int32_t>{2, 43, 42, 44, 45, 46, 47}));
  EXPECT_EQ(taken[47], 1);
  expect_no_message();

  // A repeated entity is a warning and changes nothing.
  LSNTID(48, 2, "PRNDTB", l, conductor, t, node, count, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(count, 7);
  expect_message("PRNDTB: Mistake in ZENTS, repeated entity reference", 2, 1, "LSNTID");
  // Code 44 entered the list through the group, so naming it again is also a repeat.
  LSNTID(48, 44, "PRNDTB", l, conductor, t, node, count, status);
  EXPECT_EQ(status, 1);
  expect_message("PRNDTB: Mistake in ZENTS, repeated entity reference", 2, 1, "LSNTID");
}

TEST_F(EntityCodes, LsntidNeverWritesBeyondItsArrays) {
  std::vector<std::int32_t> list(3, 0), taken(kNumEntityCodes, 0);
  const Vec<std::int32_t> l(list.data(), 3), t(taken.data(), kNumEntityCodes);
  std::int32_t count = 0, status = -1, conductor = 0, node = 0;
  // Codes outside the taken flags.
  for (std::int32_t code : {0, -4, kNumEntityCodes + 1, 205}) {
    LSNTID(48, code, "X", l, conductor, t, node, count, status);
    EXPECT_EQ(status, 2) << code;
    EXPECT_EQ(count, 0);
  }
  // The group needs six places; three do not hold it, and nothing is taken.
  LSNTID(48, 48, "X", l, conductor, t, node, count, status);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(std::count(taken.begin(), taken.end(), 1), 0);
  // Three codes fill the list, so the fourth gets status 2 and is not marked taken.
  for (std::int32_t code : {1, 2, 3}) LSNTID(48, code, "X", l, conductor, t, node, count, status);
  LSNTID(48, 4, "X", l, conductor, t, node, count, status);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(taken[3], 0);
  // A group code so low that its members would lie below code 1.
  std::vector<std::int32_t> list2(10, 0), taken2(kNumEntityCodes, 0);
  std::int32_t c2 = 0;
  // Group code 3 would need members from -3 to 2, so it is rejected.
  LSNTID(3, 3, "X", Vec<std::int32_t>(list2.data(), 10), conductor, Vec<std::int32_t>(taken2.data(), kNumEntityCodes),
         node, c2, status);
  EXPECT_EQ(status, 2);
  // Rejections with status 2 log no message.
  expect_no_message();
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
