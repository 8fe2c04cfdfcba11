// FLAGS, the model name, SPRSIZ/SPRNOD and the solution-state flags.
#include "frame/flags.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "frame/control_constants.hpp"
#include "frame_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Each test starts from a reset frame state inside its own temporary working directory, which
// FrameFixture sets up and removes.
class FlagsTest : public FrameFixture {};

// Writes 1000 + k into every word through FLAGS(k) and then reads the record back as raw 32-bit
// integers. Word k must sit at raw position k - 1, and each named field must hold its word's
// value; for example, NumAllControlConstants reads 1017 as word 17.
TEST_F(FlagsTest, WordsByNumberAndRawLayoutAgree) {
  // A few named words against their numbers in the record.
  const struct {
    int word;
    // A pointer to a data member lets one loop check many different named fields of FlagsRecord.
    std::int32_t FlagsRecord::*field;
  } words[] = {{1, &FlagsRecord::NumThermalNodes},   {17, &FlagsRecord::NumAllControlConstants},
               {24, &FlagsRecord::LenPCSThermalOld}, {28, &FlagsRecord::LenDynamicCore},
               {29, &FlagsRecord::NextFreeRealCore}, {32, &FlagsRecord::NumFluidNodes},
               {35, &FlagsRecord::LenPCSFluid},      {36, &FlagsRecord::NextFreeIntCore},
               {40, &FlagsRecord::NumNodeAliases}};
  for (int k = 1; k <= kFlagsWords; ++k) FLAGS(k) = 1000 + k;
  std::int32_t raw[kFlagsWords];
  std::memcpy(raw, &FLAGS, sizeof raw);
  for (int k = 1; k <= kFlagsWords; ++k) EXPECT_EQ(raw[k - 1], 1000 + k);
  for (const auto& w : words) EXPECT_EQ(FLAGS.*w.field, 1000 + w.word) << "word " << w.word;
}

TEST_F(FlagsTest, ComputedValuesOfTheExampleModel) {
  FLAGS.NumLinearConds = 156;
  FLAGS.NumFluidicConds = 0;
  FLAGS.NumRadiativeConds = 1401;
  FLAGS.LenPCSThermalOld = 7030;
  // 6228 is 4 × (156 + 1401), four entries per linear and radiative conductor. The old length is
  // simply the stored word.
  EXPECT_EQ(gfl_getlenpcsthermal(), 6228);
  EXPECT_EQ(gfl_getlenpcsthermalold(), 7030);
  EXPECT_EQ(gfl_getnumnodalentities(), 41);
  // Large counts do not wrap.
  FLAGS.NumLinearConds = 2000000000;
  FLAGS.NumRadiativeConds = 2000000000;
  // 4 × (2e9 + 2e9) = 1.6e10 lies far beyond 32 bits, so the result must be formed in 64 bits.
  EXPECT_EQ(gfl_getlenpcsthermal(), 16000000000LL);
}

TEST_F(FlagsTest, ArrayElementSetters) {
  gfl_setnumrealarrayelements(12);
  gfl_setnumintegerarrayelements(34);
  EXPECT_EQ(FLAGS(20), 12);
  EXPECT_EQ(FLAGS(21), 34);
}

TEST_F(FlagsTest, ModelName) {
  SVMNAM("VORN_SAT_ACASE01");
  EXPECT_EQ(gfl_getmodelname(), "VORN_SAT_ACASE01        ");
  EXPECT_EQ(gfl_gettruncatedmodelname(), "VORN_SAT");
  // A name longer than 24 characters is cut at 24. The truncated form is still the first 8
  // characters.
  gfl_setmodelname("A MODEL NAME LONGER THAN TWENTY-FOUR");
  EXPECT_EQ(gfl_getmodelname(), "A MODEL NAME LONGER THAN");
  EXPECT_EQ(gfl_gettruncatedmodelname(), "A MODEL ");  // blanks within the first 8 are kept
}

TEST_F(FlagsTest, SolutionTypeAndStatusFlag) {
  // The solution type is held in 7 characters, so shorter text is blank-padded and longer text is
  // cut.
  STSOLT("FLUID");
  EXPECT_EQ(cc_text(GLOC.SOLTYP).view(), "FLUID  ");
  STSOLT("THERMALLY");
  EXPECT_EQ(cc_text(GLOC.SOLTYP).view(), "THERMAL");
  EXPECT_EQ(stat_getstatst(), 0);
  stat_setstatst(1);
  EXPECT_EQ(status_changed, 1);
}

TEST_F(FlagsTest, UserEntityNames) {
  // The first two SPRSIZ words give the extents of SPRNOD, here a 2 × 3 table of 18-character
  // names.
  SPRSIZ(1) = 2;
  SPRSIZ(2) = 3;
  SPRNOD.resize(SPRSIZ(1), SPRSIZ(2));
  text_assign(SPRNOD(2, 1), "REAL_TWO");
  text_assign(SPRNOD(1, 3), "CHAR_ONE");
  // Column-major: item fastest.
  EXPECT_EQ(SPRNOD.names().pool().view(), text_padded("", 18) + text_padded("REAL_TWO", 18) + text_padded("", 36) +
                                              text_padded("CHAR_ONE", 18) + text_padded("", 18));
}

TEST_F(FlagsTest, WordOutsideTheRecordIsAnUnrecoverableError) {
  // EXPECT_EXIT runs each statement in a child process. Word 42 lies past the record, and SPRNOD
  // was never resized, so both must end that process with status 1.
  EXPECT_EXIT(FLAGS(42) = 1, ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(SPRNOD(1, 1), ::testing::ExitedWithCode(1), "");  // empty table
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
