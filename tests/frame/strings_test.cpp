/*
 * Tests the frame's text helpers: significant length, blank removal that carries quote state from
 * line to line, compression up to a comment sign, integer texts, tokens, searches outside quotes
 * and brackets, upper-casing, and the packed text pool with its cursors. Most tests are tables of
 * cases run through one loop. Two compare against a brute-force scan on texts from a fixed-seed
 * generator, so a failure repeats the same way each run. Death tests check that an overfull
 * destination ends the process with status 1. Positions in and out are 1-based, and 0 stands for
 * not found.
 */
#include "frame/strings.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using namespace std::string_literals;

// --- Significant length ----------------------------------------------------

TEST(TextLength, Cases) {
  struct Case {
    std::string text;
    std::int32_t length;
  };
  // Only blanks are trimmed; a tab counts as significant, so "AB\t" has length 3 and "\t    " has
  // length 1.
  const std::vector<Case> cases = {
      {"", 0},
      {"     ", 0},
      {"A", 1},
      {"A    ", 1},
      {"AB\t", 3},
      {"  X  ", 3},
      {"\t    ", 1},
      {"A" + std::string(40, ' '), 1},
      {std::string(39, ' ') + "Z", 40},
      {std::string(100, 'Q'), 100},
  };
  for (const auto& c : cases) {
    // Preset to -1 so that a call which never writes the length fails the check instead of passing
    // on a leftover value.
    std::int32_t length = -1;
    SLNLEN(c.text, length);
    EXPECT_EQ(length, c.length) << '"' << c.text << '"';
    EXPECT_EQ(STRLNA(c.text), c.length);
  }
}

TEST(TextLength, MatchesBackwardScanOnRandomTexts) {
  std::mt19937 rng(12345);
  for (int trial = 0; trial < 3000; ++trial) {
    const std::size_t len = rng() % 200;
    // Mostly blanks so that the last non-blank character lands anywhere.
    std::string text(len, ' ');
    // Density is 0 to 3 out of 16 draws, so most characters stay blank; at density 0 the text is
    // all blanks and the expected length is 0. At density 3, r of 1 gives 'x' and r of 0 or 2
    // gives a tab.
    const unsigned density = rng() % 4;
    for (auto& ch : text) {
      const unsigned r = rng() % 16;
      if (r < density) ch = (r % 2) ? 'x' : '\t';
    }
    // The reference scan strips only ' ', so tabs stop it just as they count in STRLNA.
    std::size_t expected = len;
    while (expected > 0 && text[expected - 1] == ' ') --expected;
    EXPECT_EQ(STRLNA(text), static_cast<std::int32_t>(expected)) << '"' << text << '"';
  }
}

TEST(TextLength, LTrim) {
  // Leading blanks and tabs both go; trailing blanks stay.
  EXPECT_EQ(LTrim("  \tAB C  "), "AB C  ");
  EXPECT_EQ(LTrim("ABC"), "ABC");
  EXPECT_EQ(LTrim(" \t \t"), "");
  EXPECT_EQ(LTrim(""), "");
}

// --- Blank removal ---------------------------------------------------------

TEST(BlankRemoval, Cases) {
  struct Case {
    std::string source;
    std::int32_t quote_in;
    std::size_t dest_len;
    std::string dest;
    std::int32_t length;
    std::int32_t quote_out;
  };
  // A nonzero quote_in means the line starts inside a quote, and any nonzero value is treated as
  // open: 7 comes out as 1. For "A B' C D" with quote 1, "A B" is copied as it is, the quote
  // closes, and the blanks after it are dropped, giving "A B'CD" of length 6 with quote 0. The
  // destination is filled with blanks past the length.
  const std::vector<Case> cases = {
      {"A B 'C D'", 0, 12, "AB'C D'     ", 7, 0},
      {"A\tB  C   ", 0, 5, "ABC  ", 3, 0},
      // Inside an open quote blanks and tabs stay, and so do the trailing
      // blanks of the line.
      {"X 'A\tB  ", 0, 10, "X'A\tB     ", 7, 1},
      // A quote state carried in from the previous line.
      {"A B' C D", 1, 10, "A B'CD    ", 6, 0},
      {"A B", 7, 6, "A B   ", 3, 1},
      {"    ", 1, 6, "      ", 4, 1},
      {"", 0, 3, "   ", 0, 0},
      // Exactly full.
      {"AB CD", 0, 4, "ABCD", 4, 0},
  };
  for (const auto& c : cases) {
    // Filled with '*' so that any position the call leaves unwritten shows in the comparison.
    std::string dest(c.dest_len, '*');
    std::int32_t quote = c.quote_in;
    std::int32_t length = -1;
    Sdblkx(c.source, quote, dest, length);
    EXPECT_EQ(dest, c.dest) << c.source;
    EXPECT_EQ(length, c.length) << c.source;
    EXPECT_EQ(quote, c.quote_out) << c.source;

    // Sdblnk must give the same text and quote state as Sdblkx, without reporting a length.
    std::string dest2(c.dest_len, '*');
    std::int32_t quote2 = c.quote_in;
    Sdblnk(c.source, quote2, dest2);
    EXPECT_EQ(dest2, c.dest);
    EXPECT_EQ(quote2, c.quote_out);
  }
}

TEST(BlankRemovalDeathTest, ShortDestinationStopsTheRun) {
  // The threadsafe style runs the death-test body in a freshly started copy of the test binary,
  // not in a plain fork of the current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto too_many_characters = [] {
    std::string dest(3, ' ');
    std::int32_t quote = 0;
    std::int32_t length = 0;
    Sdblkx("A B C D", quote, dest, length);
  };
  // "A B C D" compresses to 4 characters for a field of 3: stop code 1, too many characters.
  EXPECT_EXIT(too_many_characters(), ::testing::ExitedWithCode(1), "STOP Sdblkx 1");
  auto open_quote_blanks = [] {
    std::string dest(4, ' ');
    std::int32_t quote = 0;
    std::int32_t length = 0;
    Sdblkx("'AB      ", quote, dest, length);  // 3 copied + 6 trailing blanks
  };
  // Here the open quote keeps the 6 trailing blanks, so 9 characters are needed for a field of 4:
  // stop code 2.
  EXPECT_EXIT(open_quote_blanks(), ::testing::ExitedWithCode(1), "STOP Sdblkx 2");
}

// --- Compression with a comment sign -----------------------------------------

TEST(Compression, Cases) {
  struct Case {
    std::string source;
    std::int32_t count;
    std::size_t dest_len;
    std::string dest;
  };
  // count caps the characters written, not the ones read: " a\tb c d" with 3 gives "abc". Blanks
  // and tabs are skipped, and a '#' after kept text ends the copy. The cases show a '#' at the
  // very start copied as text ("#comment" with 3 gives "#co"). With count 0 or nothing to copy,
  // the field stays all blanks.
  const std::vector<Case> cases = {
      {" 12 #x", 10, 10, "12        "},
      {"#comment", 1, 1, "#"},
      {"#comment", 3, 5, "#co  "},
      {" a\tb c d", 3, 6, "abc   "},
      {"abc", 10, 2, "ab"},  // never beyond the destination
      {"ab#", 0, 3, "   "},
      {"   ", 5, 3, "   "},
      {"", 5, 3, "   "},
      {"x#y#z", 5, 5, "x    "},
  };
  for (const auto& c : cases) {
    std::string dest(c.dest_len, '*');
    CCHAR(dest, c.source, c.count);
    EXPECT_EQ(dest, c.dest) << c.source << " count " << c.count;
  }
}

// --- Integer texts ---------------------------------------------------------

TEST(IntegerText, Conversions) {
  struct Case {
    std::int32_t value;
    std::string text;
    std::int32_t digits;
  };
  // LENDGT counts digits without the sign. The most negative value, whose negation does not fit in
  // 32 bits, still gives "-2147483648" and 10 digits.
  const std::vector<Case> cases = {
      {0, "0", 1},
      {7, "7", 1},
      {-42, "-42", 2},
      {-123, "-123", 3},
      {-9, "-9", 1},
      {99, "99", 2},
      {-999999999, "-999999999", 9},
      {-1000000000, "-1000000000", 10},
      {2147483647, "2147483647", 10},
      {-2147483647 - 1, "-2147483648", 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IToC(c.value), c.text);
    std::int32_t length = -1;
    EXPECT_EQ(ILCHAR(c.value, length), c.text);
    EXPECT_EQ(length, static_cast<std::int32_t>(c.text.size()));
    EXPECT_EQ(LENDGT(c.value), c.digits) << c.value;
  }
  // Assigned into a short field the text is cut on the right.
  std::string field(2, ' ');
  // text_assign cuts on the right into the 2-character field, so the sign and one digit remain.
  text_assign(field, IToC(-123));
  EXPECT_EQ(field, "-1");
}

TEST(IntegerText, NonNegativeOnly) {
  struct Case {
    std::int32_t value;
    std::string text;
    std::int32_t length;
    std::int32_t status;
  };
  // A negative value, the most negative one included, gives "0" with status 1; zero and positive
  // values give their digits with status 0.
  const std::vector<Case> cases = {
      {-5, "0", 1, 1},  {-2147483647 - 1, "0", 1, 1},      {0, "0", 1, 0},
      {42, "42", 2, 0}, {2147483647, "2147483647", 10, 0},
  };
  for (const auto& c : cases) {
    std::int32_t length = -1;
    std::int32_t status = -1;
    EXPECT_EQ(SCHNUM(c.value, length, status), c.text);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(status, c.status);
  }
}

TEST(IntegerText, DigitTestsAndConversion) {
  struct Case {
    std::string text;
    std::int32_t n;
    std::int32_t digits;
    std::int32_t ok;
    std::int32_t value;
  };
  // IINTCH gives 1 only when the first n characters are all digits: a blank, a sign, n of 0 or an
  // n past the text's end gives 0. IINTC2 also refuses anything above 2147483647, while leading
  // zeros add no magnitude, so a 14-character "…012" converts to 12.
  const std::vector<Case> cases = {
      {"12a", 3, 0, 0, 0},
      {"12a", 2, 1, 1, 12},
      {"007", 3, 1, 1, 7},
      {" 7", 2, 0, 0, 0},
      {"-7", 2, 0, 0, 0},
      {"2147483647", 10, 1, 1, 2147483647},
      {"2147483648", 10, 1, 0, 0},  // too large: not converted
      {"99999999999", 11, 1, 0, 0},
      {"00000000000012", 14, 1, 1, 12},  // leading zeros never overflow
      {"5", 0, 0, 0, 0},
      {"5", 2, 0, 0, 0},  // n beyond the text
  };
  for (const auto& c : cases) {
    std::int32_t flag = -1;
    IINTCH(c.text, c.n, flag);
    EXPECT_EQ(flag, c.digits) << c.text << " n " << c.n;
    std::int32_t ok = -1;
    std::int32_t value = -1;
    IINTC2(c.text, c.n, ok, value);
    EXPECT_EQ(ok, c.ok) << c.text << " n " << c.n;
    // The value is checked only when conversion succeeded, since the cases do not fix what it
    // holds otherwise.
    if (c.ok == 1) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// --- Tokens ----------------------------------------------------------------

TEST(Tokens, WalksEmptyAndFinalTokens) {
  // The position out is the 1-based index of the delimiter that ended the token, or the text
  // length plus 1 when the token ran to the end. The next call starts just after it. For "A,,B"
  // that gives 2, 3 and 5.
  const std::string text = "A,,B";
  // The token field is 3 characters, so each token is padded with blanks or cut to fit.
  std::string token(3, '*');
  std::int32_t position = 0;
  std::int32_t length = -1;
  GetToken(text, ",", position, token, length);
  EXPECT_EQ(token, "A  ");
  EXPECT_EQ(length, 1);
  EXPECT_EQ(position, 2);
  GetToken(text, ",", position, token, length);
  EXPECT_EQ(token, "   ");
  EXPECT_EQ(length, 0);
  EXPECT_EQ(position, 3);
  GetToken(text, ",", position, token, length);
  EXPECT_EQ(token, "B  ");
  EXPECT_EQ(length, 1);
  EXPECT_EQ(position, 5);
  // Past the end: empty token, position stays at L + 1.
  GetToken(text, ",", position, token, length);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(position, 5);
}

TEST(Tokens, EveryDelimiterCharacterCountsAndLongTokensAreCut) {
  struct Case {
    std::string text;
    std::string delimiters;
    std::int32_t position_in;
    std::string token;  // as assigned into a 4-character field
    std::int32_t length;
    std::int32_t position_out;
  };
  // Any character of the delimiter string ends a token, a blank included. The length reports the
  // whole token even when the field holds fewer characters ("VALUE" gives 5 but stores "VALU"). A
  // start position of 0 or a negative one reads from the first character; empty text gives
  // position 1.
  const std::vector<Case> cases = {
      {"KEY=VALUE;X", "=;", 0, "KEY ", 3, 4},
      {"KEY=VALUE;X", "=;", 4, "VALU", 5, 10},  // length counts the whole token
      {"KEY=VALUE;X", "=;", 10, "X   ", 1, 12},
      {"AB CD", ", ", 0, "AB  ", 2, 3},  // a blank in the delimiters counts
      {"ABCD", "", 0, "ABCD", 4, 5},
      {"ABCD", ",", -3, "ABCD", 4, 5},
      {"", ",", 0, "    ", 0, 1},
  };
  for (const auto& c : cases) {
    std::string token(4, '*');
    std::int32_t position = c.position_in;
    std::int32_t length = -1;
    GetToken(c.text, c.delimiters, position, token, length);
    EXPECT_EQ(token, c.token) << c.text << " from " << c.position_in;
    EXPECT_EQ(length, c.length) << c.text << " from " << c.position_in;
    EXPECT_EQ(position, c.position_out) << c.text << " from " << c.position_in;
  }
}

// --- Searches outside quotes and brackets -----------------------------------

TEST(GuardedSearch, OutsideQuotes) {
  struct Case {
    std::string text;
    std::string pattern;
    std::int32_t position;
  };
  // Quotes pair up, and a match inside a quoted stretch does not count. An unclosed quote hides
  // the rest of the text, so "'A=B" gives 0. An empty pattern or empty text gives 0.
  const std::vector<Case> cases = {
      {"A'=B'=C", "=", 6}, {"A=B", "=", 2},        {"'A=B'", "=", 0}, {"'A=B", "=", 0},  // no closing quote
      {"X'Y'=", "=", 5},                            // closing quote one before the end
      {"AB'=", "=", 0},                             // opening quote one before the end: stops
      {"X'Y'Z=", "=", 6},  {"A'B'C'D'=E", "=", 9},  // two quoted stretches
      {"AB'", "'", 3},                              // the quote itself is in the searched stretch
      {"ABC", "", 0},      {"", "=", 0},           {"A==B", "==", 2},
  };
  for (const auto& c : cases) {
    std::int32_t position = -1;
    SQNDEX(c.text, c.pattern, position);
    EXPECT_EQ(position, c.position) << c.text << " / " << c.pattern;
  }
}

TEST(GuardedSearch, OutsideQuotesAndBrackets) {
  struct Case {
    std::string text;
    std::string pattern;
    std::int32_t position;
  };
  // Brackets nest and quotes hide brackets, but inside brackets a quote is ordinary. The search
  // reaches the text's last character, and trailing blanks do not shift the result.
  const std::vector<Case> cases = {
      {"F(X=1)=2", "=", 7},
      {"F(G(X=1)=3)=2", "=", 12},  // nested brackets
      {"F('=')=2", "=", 7},
      {"'(='=(", "=", 5},  // a bracket inside quotes is ordinary
      // A quote inside brackets is ordinary: ")" at 5 closes the group and the
      // quote at 6 opens one that never closes.
      {"F('=)'X)=", "=", 0},
      {"F(X=1", "=", 0},  // unclosed bracket
      {"A=B", "=", 2},
      {"F(X)=", "=", 5},  // the last character after a group is searched
      {"F(X)=    ", "=", 5},
      {"(=)", "=", 0},
      {"   ", "=", 0},
      {"F(X)", "(", 2},  // the opening character itself can match
  };
  for (const auto& c : cases) {
    std::int32_t position = -1;
    SBQNDX(c.text, c.pattern, position);
    EXPECT_EQ(position, c.position) << c.text << " / " << c.pattern;
  }
}

TEST(UpperCase, FirstThirtyCharacters) {
  // SLTOU always gives 30 characters: shorter texts are padded with blanks and longer ones cut.
  EXPECT_EQ(SLTOU("abc-Z9_z"), "ABC-Z9_Z" + std::string(22, ' '));
  const std::string long_text = "abcdefghijklmnopqrstuvwxyzabcdefgh";
  EXPECT_EQ(SLTOU(long_text), "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD");
  // Bytes outside a to z pass through unchanged; only the padding is added.
  EXPECT_EQ(SLTOU("\xe4\xf6"), "\xe4\xf6" + std::string(28, ' '));  // only a to z change
  std::string field(4, ' ');
  // SFLDEP assigns into the existing field, cutting to its 4 characters or padding with blanks.
  SFLDEP("abcdef", field);
  EXPECT_EQ(field, "abcd");
  SFLDEP("x", field);
  EXPECT_EQ(field, "x   ");
}

// --- Packed text pool --------------------------------------------------------

// A pool of n elements of length a filled from a flat string.
struct Pool {
  // The characters are padded with blanks to n*a and copied element after element into the
  // contiguous storage, so an empty string gives an all-blank pool.
  Pool(std::int64_t n, std::int64_t a, const std::string& chars) : storage(n, a) {
    std::string padded = chars;
    padded.resize(static_cast<std::size_t>(n * a), ' ');
    std::copy(padded.begin(), padded.end(), storage.data());
  }
  // Returns every element joined as one string, so a write across element boundaries can be
  // compared in one piece.
  std::string flat() const { return {storage.data(), static_cast<std::size_t>(storage.size() * storage.elem_len())}; }
  TextArray storage;
};

TEST(TextPool, ScanMatchesBruteForceAcrossElements) {
  std::mt19937 rng(777);
  for (int trial = 0; trial < 2000; ++trial) {
    // Up to 6 elements of up to 6 characters drawn from only three letters, so matches, including
    // ones across element boundaries, are frequent.
    const std::int64_t a = 1 + rng() % 6;
    const std::int64_t n = 1 + rng() % 6;
    std::string chars(static_cast<std::size_t>(n * a), ' ');
    for (auto& ch : chars) ch = static_cast<char>('a' + rng() % 3);
    Pool pool(n, a, chars);
    std::string pattern(1 + rng() % 4, ' ');
    for (auto& ch : pattern) ch = static_cast<char>('a' + rng() % 3);
    const auto total = static_cast<std::int32_t>(n * a);
    const auto start = static_cast<std::int32_t>(1 + rng() % total);
    // end lies between start and total, so every random case has valid positions and status 0 is
    // asserted.
    const auto end = static_cast<std::int32_t>(start + rng() % (total - start + 1));

    // The brute force searches the flat string, requiring the whole pattern to fit between start
    // and end; 0 means no match.
    std::int32_t expected = 0;
    for (std::int32_t p = start; p + static_cast<std::int32_t>(pattern.size()) - 1 <= end; ++p) {
      if (chars.compare(static_cast<std::size_t>(p - 1), pattern.size(), pattern) == 0) {
        expected = p;
        break;
      }
    }
    std::int32_t position = -1;
    std::int32_t status = -1;
    SCANDX(pool.storage, static_cast<std::int32_t>(n), end, start, pattern, position, status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(position, expected) << chars << " a=" << a << " pattern " << pattern << " start " << start << " end "
                                  << end;
  }
}

TEST(TextPool, ScanRejectsBadPositions) {
  Pool pool(2, 3, "abcdef");
  struct Case {
    std::int32_t n, end, start, status;
  };
  // Rejected with status 1 and position 0: start 0, end past the pool's 6 characters, start after
  // end, n of 0, and n larger than the pool's 2 elements. The last case finds "f" at 6.
  const std::vector<Case> cases = {
      {2, 6, 0, 1}, {2, 7, 1, 1}, {2, 3, 4, 1}, {0, 1, 1, 1}, {3, 6, 1, 1}, {2, 6, 6, 0},
  };
  for (const auto& c : cases) {
    std::int32_t position = -1;
    std::int32_t status = -1;
    SCANDX(pool.storage, c.n, c.end, c.start, "f", position, status);
    EXPECT_EQ(status, c.status) << c.n << ' ' << c.end << ' ' << c.start;
    EXPECT_EQ(position, c.status == 0 ? 6 : 0);
  }
}

TEST(TextPool, FetchNulEndedValues) {
  // Elements of 4: "AB\0C" "DEFG" "H\0\0 "; values "AB" at 1, "CDEFGH" across
  // two element boundaries at 4, an empty value at 11.
  const std::string chars = "AB\0CDEFGH\0\0 "s;
  Pool pool(3, 4, chars);
  struct Case {
    std::int32_t start;
    std::int32_t end;
    std::size_t field;
    std::string value;
    std::int32_t length;
    std::int32_t status;
  };
  // A value runs from start up to the next NUL, across element boundaries, and length counts all
  // of it. Status 1 means the value was cut to the field. Status -1 means no NUL lay within start
  // to end, or the positions were bad; the field is then all blanks.
  const std::vector<Case> cases = {
      {1, 12, 8, "AB      ", 2, 0},   {4, 12, 8, "CDEFGH  ", 6, 0},
      {4, 12, 3, "CDE", 6, 1},         // cut; the length counts the whole value
      {11, 12, 4, "    ", 0, 0},       // NUL at the start: an empty value
      {4, 9, 8, "        ", 0, -1},    // the NUL lies beyond the end
      {12, 12, 8, "        ", 0, -1},  // runs to the end of the pool without a NUL
      {0, 12, 8, "        ", 0, -1},  {5, 4, 8, "        ", 0, -1},
      {1, 13, 8, "        ", 0, -1},
  };
  for (const auto& c : cases) {
    std::string value(c.field, '*');
    std::int32_t length = -1;
    std::int32_t status = -9;
    DBFZPK(pool.storage, 3, c.end, c.start, length, value, status);
    EXPECT_EQ(value, c.value) << "start " << c.start;
    EXPECT_EQ(length, c.length) << "start " << c.start;
    EXPECT_EQ(status, c.status) << "start " << c.start;
  }
}

TEST(TextPool, CopyStretchStatuses) {
  Pool pool(3, 4, "ABCDEFGHIJKL");
  struct Case {
    std::int32_t n, end, start, stop;
    std::size_t field;
    std::int32_t status;
    std::string value;
  };
  // Status -2 covers bad arguments (n, end, start or field of zero, or start after stop). Status
  // -1 covers a stretch beyond end or beyond the pool: with n of 2, only 8 characters exist. With
  // either negative status the field keeps its '*'. Status 1 means the stretch was cut to the
  // field.
  const std::vector<Case> cases = {
      {3, 12, 3, 9, 8, 0, "CDEFGHI "}, {3, 12, 3, 9, 4, 1, "CDEF"},  {3, 12, 12, 12, 2, 0, "L "},
      {0, 12, 1, 2, 4, -2, "****"},    {3, 12, 1, 2, 0, -2, ""},     {3, 0, 1, 2, 4, -2, "****"},
      {3, 12, 0, 2, 4, -2, "****"},    {3, 12, 3, 2, 4, -2, "****"}, {3, 8, 3, 9, 4, -1, "****"},
      {3, 13, 3, 9, 4, -1, "****"},    {2, 12, 3, 9, 4, -1, "****"},
  };
  for (const auto& c : cases) {
    std::string value(c.field, '*');
    std::int32_t status = -9;
    SCVUCA(pool.storage, c.n, c.end, c.start, c.stop, value, status);
    EXPECT_EQ(status, c.status) << c.start << ".." << c.stop;
    EXPECT_EQ(value, c.value) << c.start << ".." << c.stop;
  }
}

TEST(TextPool, CursorReadAndWriteRoundTrip) {
  // 4 elements of 3, all blank. Element 1 place 2 is flat position 2; the padded 7 characters fill
  // positions 2 to 8, and the cursor moves to position 9, which is element 3 place 3.
  Pool pool(4, 3, "");
  // Write "HELLO" padded to 7 from element 1 place 2: runs over two boundaries.
  std::int32_t place = 2;
  std::int32_t element = 1;
  SMOVVA("HELLO", 7, place, element, pool.storage);
  EXPECT_EQ(pool.flat(), " HELLO      ");
  EXPECT_EQ(element, 3);
  EXPECT_EQ(place, 3);
  // A text longer than the count is cut.
  SMOVVA("XYZW", 2, place, element, pool.storage);
  EXPECT_EQ(pool.flat(), " HELLO  XY  ");
  EXPECT_EQ(element, 4);
  EXPECT_EQ(place, 2);

  // Read back from element 1 place 2 into a 4-character field: 4 of 6 wanted.
  place = 2;
  element = 1;
  std::int32_t count = 6;
  std::string value(4, '*');
  // Reads min(count, field) characters, here 4, and lowers count by that. The cursor moves to flat
  // position 6, which is element 2 place 3.
  SMOVAV(pool.storage, 4, place, element, count, value);
  EXPECT_EQ(value, "HELL");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(element, 2);
  EXPECT_EQ(place, 3);
  // The remaining 2 characters are "O" and a blank, padded to the field; count reaches 0.
  SMOVAV(pool.storage, 4, place, element, count, value);
  EXPECT_EQ(value, "O   ");
  EXPECT_EQ(count, 0);

  // Reading stops at the pool's end; the count keeps what was not read.
  place = 1;
  element = 4;
  count = 5;
  // From flat position 10 only 3 characters are left before the pool's end, so count goes from 5
  // to 2. The cursor stops past the pool, at element 5 place 1.
  SMOVAV(pool.storage, 4, place, element, count, value);
  EXPECT_EQ(value, "Y   ");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(element, 5);
  EXPECT_EQ(place, 1);
  // At the end nothing is read: the field is blanked and count stays at 2.
  SMOVAV(pool.storage, 4, place, element, count, value);
  EXPECT_EQ(value, "    ");
  EXPECT_EQ(count, 2);
}

TEST(TextPoolDeathTest, WritePastThePoolEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto overflow = [] {
    Pool pool(2, 3, "");
    std::int32_t place = 3;
    std::int32_t element = 2;
    // Element 2 place 3 is the pool's last character, so the second character would fall past the
    // end; the process must exit with status 1, whatever it prints.
    SMOVVA("AB", 2, place, element, pool.storage);
  };
  EXPECT_EXIT(overflow(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
