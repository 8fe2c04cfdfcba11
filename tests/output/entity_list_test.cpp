// Decoding of the nodal table's entity list (ZENTS) and its sort key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/nodal_table.hpp"
#include "tests/output/output_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

struct Decoded {
  std::vector<std::int32_t> codes;
  std::int32_t key = 0;
  std::int32_t status = 0;
  std::int32_t node_flag = 0;
  std::int32_t conductor_flag = 0;
};

class EntityList : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    ASSERT_TRUE(build_test_model(two_submodel_model()).ok());
    fill_two_submodel_values();
  }
  Decoded decode(const std::string& text) {
    Array<std::int32_t> codes(kHighestListCode + 3);
    Array<std::int32_t> taken(kEntityFlagCapacity);
    Decoded d;
    std::int32_t count = 0;
    LSDNTT(kHighestListCode + 3, kEntityFlagCapacity, kHighestListCode, "PRNDTB", text,
           static_cast<std::int32_t>(text.size()), codes.vec(), d.conductor_flag, taken.vec(), d.node_flag, count,
           d.key, d.status);
    d.codes.assign(codes.data(), codes.data() + count);
    return d;
  }
};

struct DecodeCase {
  const char* text;
  std::vector<std::int32_t> codes;
  std::int32_t key;
  std::int32_t status;  // the number of the last message
};

TEST_F(EntityList, ItemsDecodeToCodesInTheUsersOrderWithTheirSortKeyAndLastMessage) {
  const DecodeCase cases[] = {
      {"L,T,QS,QE,QA,QI,C", {1, 2, 8, 5, 4, 6, 3}, 0, 0},
      {"T,T", {2}, 0, 1},      // repeated entity: listed once
      {"T,,C", {2, 3}, 0, 6},  // empty item
      {"T,", {2}, 0, 0},       // a trailing comma ends the list
      {"T-INC", {}, 2, 0},     // a sort key is not listed
      {"T,C-DEC", {2}, -3, 0},
      {"T-INC,C-DEC", {}, -3, 0},  // the last key wins
      {"T-INCX", {}, 2, 0},        // text after -INC is ignored
      {"T-IN", {}, 0, 5},
      {"XYZ", {}, 0, 5},
      {"TE", {}, 0, 5},
      {"ZX", {}, 0, 2},
      {"L-INC", {}, 0, 4},
      {"FT-INC", {}, 0, 4},
      {"FRG-DEC", {}, 0, 4},
      {"OWNER-INC", {}, 0, 4},  // a user character entity
      {"T,GL", {2}, 0, 1},      // mixed families: GL refused
      {"GL,T", {42}, 0, 1},     // T refused
      {"G", {42, 43, 44, 45, 46, 47}, 0, 0},
      {"HEATERPOWER,ZONE,OWNER", {101, 201, 301}, 0, 0},
      {"T,ZONE-DEC", {2}, -201, 0},
      {"T-INC,GL,GR-DEC", {42}, 0, 3},  // node key while conductors are listed: cleared
  };
  for (const DecodeCase& c : cases) {
    const Decoded d = decode(c.text);
    EXPECT_EQ(d.codes, c.codes) << c.text;
    EXPECT_EQ(d.key, c.key) << c.text;
    EXPECT_EQ(d.status, c.status) << c.text;
  }
}

TEST_F(EntityList, MessagesNameTheCallerAndTheItem) {
  decode("T,T");
  EXPECT_TRUE(printed_message(text_padded("PRNDTB: Mistake in ZENTS, repeated entity reference", 60), 2, 1, "LSNTID"));
  decode("T,,C");
  EXPECT_TRUE(printed_message("PRNDTB: Mistake in ZENTS, invalid entity reference@Entity=", 3, 6, "LSDNTT"));
  decode("XYZ");
  EXPECT_TRUE(printed_message("PRNDTB: Mistake in ZENTS, invalid entity reference@Entity=XYZ", 3, 5, "LSDNTT"));
  decode("ZX");
  EXPECT_TRUE(
      printed_message("Mistake in ZENTS, invalid entity reference@PRNDTB: Decoding ZENTS@Entity = ZX", 3, 2, "LSDNTT"));
  decode("T,GL");
  EXPECT_TRUE(printed_message("PRNDTB: Mistake in ZENTS, mixed node & conductor entities", 3, 1, "LSDNTT"));
  decode("FRG-DEC");
  EXPECT_TRUE(printed_message("PRNDTB: Mistake in ZENTS, invalid sequence identifier@Entity=FRG-DEC", 3, 4, "LSDNTT"));
  decode("T-INC,GL,GR-DEC");
  EXPECT_TRUE(printed_message("PRNDTB: Mistake in ZENTS, mixed node & conductor entities", 3, 3, "LSDNTT"));
  // Every message is cut to 100 characters.
  const std::string long_item(120, 'Q');
  decode(long_item);
  EXPECT_TRUE(printed_message(("PRNDTB: Mistake in ZENTS, invalid entity reference@Entity=" + long_item).substr(0, 100),
                              3, 5, "LSDNTT"));
}

TEST_F(EntityList, UserEntityNamesAreFoundRealThenIntegerThenCharacter) {
  std::int32_t code = -1;
  SPRENT("HEATERPOWER", code, 11);
  EXPECT_EQ(code, 101);
  SPRENT("ZONE", code, 4);
  EXPECT_EQ(code, 201);
  SPRENT("OWNERSHIP", code, 5);  // the first five characters
  EXPECT_EQ(code, 301);
  SPRENT("HEATER", code, 6);
  EXPECT_EQ(code, 0);
  // The same name as a real and a character entity: the real one is found.
  text_assign(SPRNOD(2, 3), "HEATERPOWER");
  SPRSIZ(3) = 2;
  SPRENT("HEATERPOWER", code, 11);
  EXPECT_EQ(code, 101);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
