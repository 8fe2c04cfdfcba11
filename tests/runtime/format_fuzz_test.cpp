// Seeded mutation test of the format interpreter: a few thousand texts made
// by mutating a corpus of real format texts, each written with several item
// lists. Whatever the text, the write must return a known status and keep the
// properties of format_fuzz_check.hpp; a crash or a sanitizer report fails
// the suite. Fixed seed: the same texts on every run.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "runtime/format.hpp"
#include "tests/runtime/format_fuzz_check.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {

using namespace ::tna::io;  // NOLINT(google-build-using-namespace)
namespace {

const char* const kSeeds[] = {
    "(I11)",
    "(I9)",
    "(F10.2)",
    "(G12.6)",
    "(1PE11.4)",
    "(1PE13.6)",
    "(1P, E 7. 0, 0P)",
    "(F10. 4)",
    "(A, $)",
    "(1X)",
    "(/)",
    "('1')",
    "(1X, A17, 2X, A8, 106X, A24, /)",
    "(1X, 'TELKAR-KVO', 2X, '2020', 106X, 'Page ', I5)",
    "( '+' , A , / )",
    "(/, 1X, A, // )",
    "(1X,A,1X,I10,4X,A,4X,F10.2,4X,F10.2,4X,10X)",
    "(/ 1X, 'SOLCYC cycle number: ', A)",
    "(1X , 'TABLE OUTPUT WITH ZENTS = ''' , A , '''' )",
    "( 'Error in reading model ' , A , '(' , I3 , ')@' , A ,            '  Zerror = ' , I2 )",
    "(8X, 'Map: ', I2, 2X, '\"', A, '\"' )",
    "(A, ',', A, ',', 1PE11.4)",
    "(',\"', A, '(', I10, ',', I10, ')\"')",
    "(I3,2(I3,(I2,'q')),'z')",
    "(SP,I3,SS,(I3),S)",
    "(T5,'x',TL3,'y',TR2,3X,:,'z')",
    "(2(F8.3,1X),:,'/')",
    "(-2PE12.3,4PF10.1,ES10.2E3,EN12.4,G10.3E2)",
    "(BN,I5.3,BZ,I0,F0.3,L2,A5)",
    "(3/,2('a',2/))",
};

// Characters a mutation inserts: the alphabet of format texts and a few others.
constexpr char kAlphabet[] = "()',\"/:$.+-0123456789 IFEGALXTPSNBZHDlrx@\t\n";

struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
};

std::string mutate(Rng& r, std::string t) {
  const int steps = 1 + static_cast<int>(r.below(2));
  for (int i = 0; i < steps; ++i) {
    const std::size_t pos = r.below(t.size() + 1);
    switch (r.below(7)) {
      case 0:  // insert a character
        t.insert(pos, 1, kAlphabet[r.below(sizeof kAlphabet - 1)]);
        break;
      case 1:  // delete a run
        if (!t.empty()) t.erase(std::min(pos, t.size() - 1), 1 + r.below(3));
        break;
      case 2:  // replace a character
        if (!t.empty()) t[std::min(pos, t.size() - 1)] = kAlphabet[r.below(sizeof kAlphabet - 1)];
        break;
      case 3: {  // duplicate a slice
        const std::size_t from = r.below(t.size() + 1);
        const std::size_t len = r.below(12);
        t.insert(pos, t.substr(from, len));
        break;
      }
      case 4: {  // a large number
        static const char* const numbers[] = {"0", "99999", "100000", "100001", "65536", "65537", "400", "-7"};
        t.insert(pos, numbers[r.below(std::size(numbers))]);
        break;
      }
      case 5:  // wrap a slice in a group
        t.insert(std::min(pos + r.below(8), t.size()), ")");
        t.insert(pos, r.below(2) == 0 ? "(" : "2(");
        break;
      default:  // splice another seed in
        t.insert(pos, kSeeds[r.below(std::size(kSeeds))]);
        break;
    }
  }
  return t;
}

// Items that fit the data edit descriptors of a text, in order, as far as a
// scan of its letters can tell (repeat counts are not followed).
std::vector<Item> fitting_items(const std::string& text, Rng& r) {
  static const char* const texts[] = {"", "x", "longer text ", "'\"q"};
  static const double reals[] = {0.0, -0.0, 1.5, -2.25e-7, 9.9995, 1e300, 5e-324};
  std::vector<Item> items;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = static_cast<char>(text[i] >= 'a' && text[i] <= 'z' ? text[i] - 'a' + 'A' : text[i]);
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == 'I') {
      items.emplace_back(static_cast<long long>(r.next() >> r.below(64)) - 1000);
    } else if (c == 'F' || c == 'G' || (c == 'E' && (i == 0 || text[i - 1] < '0' || text[i - 1] > '9'))) {
      items.emplace_back(reals[r.below(std::size(reals))]);
    } else if (c == 'A') {
      items.emplace_back(texts[r.below(std::size(texts))]);
    } else if (c == 'L') {
      items.emplace_back(r.below(2) == 0);
    }
  }
  return items;
}

TEST(FormatFuzz, MutatedTextsNeverCrashAndFailOnlyWithStatuses) {
  Rng r{0x5eed5eedull};
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<Item>> lists = {
      {},
      {7},
      {-123456789012345LL, 2.5, "text", true},
      {0.0, -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 1e300, 5e-324, -1.0 / 3.0},
      {"A", 1, "B", 2, "C", 3},
      {true, false, 1.5, std::numeric_limits<long long>::min(), ""},
  };
  int ok = 0;
  int failed = 0;
  for (int i = 0; i < 5000; ++i) {
    const std::string text = mutate(r, kSeeds[r.below(std::size(kSeeds))]);
    const std::vector<Item> items = r.below(3) == 0 ? lists[r.below(lists.size())] : fitting_items(text, r);
    const bool advance = r.below(4) != 0;
    const std::string fault = tna::testing::check_format_write(text, items, advance, static_cast<std::uint32_t>(i));
    ASSERT_EQ(fault, "") << "format text \"" << text << "\"";
    (format_write(text, items, advance).status == kOk ? ok : failed)++;
  }
  // The corpus and mutations reach both outcomes in quantity.
  EXPECT_GT(ok, 400);
  EXPECT_GT(failed, 400);
}

TEST(FormatFuzz, UnmutatedSeedsAreValid) {
  for (const char* seed : kSeeds) {
    Format f;
    std::string msg;
    EXPECT_EQ(Format::parse(seed, f, &msg), kOk) << seed << ": " << msg;
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
