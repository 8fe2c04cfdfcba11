// The fuzz target's properties (par_fuzz_check.hpp) over a seeded random
// corpus and hostile inputs: binary junk, very long lines, deep parentheses,
// open quotes, NUL and carriage-return bytes. Run under the sanitizers too.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/paramcases/par_fixture.hpp"
#include "tests/paramcases/par_fuzz_check.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Adds to the fixture's fresh state the small fuzz model and its state dumped to PARFUZZ.COM on
// the state unit, so every case-file check can restore the same starting state.
class ParFuzz : public ParFixture {
 protected:
  void SetUp() override {
    ParFixture::SetUp();
    // Runs after the fixture's own set-up, because prepare_par_fuzz resets the frame and
    // parameter-case state itself; the reverse order would wipe the model and the dump.
    prepare_par_fuzz();
  }
  void TearDown() override {
    // Deletes the state dump and closes the case unit, which a check that returns early can leave
    // open.
    io::unit_close(kUnitState, "DELETE");
    io::unit_close(kUnitParameters);
    ParFixture::TearDown();
  }
};

// check_par_input takes the first byte modulo 3, so mode 0 is a value text, 1 a line and 2 a whole
// case file.
std::string with_mode(char mode, std::string_view rest) { return std::string(1, mode) + std::string(rest); }

TEST_F(ParFuzz, HostileInputsBreakNothing) {
  // 20001 characters; at 20 or more, is_expression_text skips the reference comparison, so only
  // the flags and finiteness are checked.
  const std::string deep = std::string(10000, '(') + "1" + std::string(10000, ')');
  // A value of 2^20 nines, far beyond the 256-character line.
  const std::string long_line = "$PARAMETERS\n!INITIAL\nCHANGE TIMEND=" + std::string(1 << 20, '9') + "\n";
  std::string junk;
  // 37 is odd, so (37k + 11) mod 256 visits every byte value once per 256 steps; 4096 bytes hold
  // NUL, control and high bytes 16 times each.
  for (int k = 0; k < 4096; ++k) junk += static_cast<char>((k * 37 + 11) & 0xff);
  // The explicit lengths keep the NUL bytes; deep.substr(9990, 30) is ten '(', the '1' and
  // nineteen ')', unbalanced.
  const std::vector<std::string> inputs = {
      with_mode(0, deep),
      with_mode(0, std::string(500, '-') + "1"),
      with_mode(0, std::string(300, '*')),
      with_mode(0, "'" + std::string(1000, 'A')),
      with_mode(0, std::string("'A\0B'", 5)),
      with_mode(1, "$PARAMETERS,CSV_ENTITIES=(" + std::string(400, '(')),
      with_mode(1, "$PARAMETERS,GFF_ENTITIES='" + std::string(300, ',')),
      with_mode(1, "'" + std::string(255, '#')),
      with_mode(2, long_line),
      with_mode(2, "$PARAMETERS\n!INITIAL='OPEN\nCHANGE PARNAM='abc\n!FINAL='\n"),
      with_mode(2, "$PARAMETERS\r\n!INITIAL\r\nCHANGE TIMEND=" + deep.substr(9990, 30) + "\r\n"),
      with_mode(2, "$PARAMETERS\n!FINAL\nCHANGE WIDTH=5\n!FINAL\n"),  // the next page ends the run
      with_mode(2, "$PARAMETERS\n!FINAL\nGET PLATE\nCHANGE PANEL:NODES=3\nGET " + std::string(300, ':') + "\n"),
      with_mode(2, std::string("$PARAMETERS\n\0\0\0\n!FINAL\n\0CHANGE", 30)),
      with_mode(2, "$PARAMETERS\n!FINAL\nCHANGE T:*=1\nSCALE QI:'#1-9999999999'*2\nCHANGE L:'" + std::string(300, 'L') +
                       "'='X'\nCHANGE D:PLATE:*=F\n"),
      with_mode(2, "$PARAMETERS\n!FINAL\nOFF GL(*)\nCHANGE GV(*,*,99999999999)=1\nCHANGE GF(1,(2)=1\nON M(,)\n"),
      with_mode(2, "$PARAMETERS\n!FINAL\nCHANGE A(1,2,3,4,5)=1\nCHANGE X(*)='" + std::string(200, ',') + "'\n"),
      with_mode(2, "$PARAMETERS\n" + junk),
      with_mode(2, junk),
  };
  for (const std::string& input : inputs) {
    // An empty text means every property held; only 80 characters are printed because an input can
    // run to a megabyte.
    EXPECT_EQ(check_par_input(input), "") << input.substr(0, 80);
  }
}

TEST_F(ParFuzz, ASeededRandomCorpusBreaksNothing) {
  // The fixed seed keeps the corpus the same on every run, so a failure repeats.
  std::mt19937 rng(7);
  const std::vector<std::string> pieces = {
      "$PARAMETERS", ",CHECK",  ",PARMONLY", "\n",     "\r\n",   "!INITIAL", "!FINAL", "='T'",   "'",     "#",
      " ",           "\t",      "CHANGE ",   "SCALE ", "GET ",   "ON ",      "OFF ",   "TIMEND", "NODES", "PLATE:",
      "PANEL",       "GL(1,2)", "T1",        "=",      "*",      "**",       "-",      "+",      "(",     ")",
      "1",           "2.5",     "1E3",       "0",      "/",      "PARNAM",   "'X'",    "WIDTH",  ":",     ",",
      "'#1-2'",      "D1",      "C:*",       "GF(*)",  "M(1,*)", "X(1,*)",   "*-ONLY"};
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> count(1, 60);
  std::uniform_int_distribution<int> byte(0, 255);
  // k % 3 as the first byte gives each of the three modes 1000 inputs.
  for (int k = 0; k < 3000; ++k) {
    std::string input(1, static_cast<char>(k % 3));
    const int n = count(rng);
    for (int j = 0; j < n; ++j)
      input += (j % 17 == 16) ? std::string(1, static_cast<char>(byte(rng))) : pieces[piece(rng)];
    // ASSERT stops at the first failing input and prints it whole.
    ASSERT_EQ(check_par_input(input), "") << input;
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
