/*
 * Exercises the ordered and linear searches, the record comparisons and the sorts of search_sort
 * through small pinned cases and seeded random trials. Lists are 1-based: places count from 1, and
 * bad counts are reported through the status. Each random trial checks against a standard-library
 * reference: lower_bound for the searches, stable_sort for the insertion and shaker sorts, and
 * is_sorted with a multiset comparison for the magnitude quicksort. The helpers wrap std::vector
 * buffers as Vec views, fill fixed-length text arrays, and split flat word arrays into records
 * ordered by magnitude_less.
 */
#include "frame/search_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// The view points into the vector's own buffer, so a sort through it reorders the vector in place,
// which the tests then compare directly.
Vec<std::int32_t> as_vec(std::vector<std::int32_t>& v) { return {v.data(), static_cast<std::int64_t>(v.size())}; }
Vec<double> as_vec(std::vector<double>& v) { return {v.data(), static_cast<std::int64_t>(v.size())}; }

// Texts of one length, stored one after another.
struct Texts {
  // storage holds items.size() elements of len characters each. Its element i+1 gets items[i],
  // because storage is indexed from 1.
  Texts(std::int64_t len, const std::vector<std::string>& items)
      : storage(static_cast<std::int64_t>(items.size()), len) {
    for (std::size_t i = 0; i < items.size(); ++i) text_assign(storage(static_cast<std::int64_t>(i) + 1), items[i]);
  }
  TextArray storage;
};

// Records as rows of words, flattened.
std::vector<std::int32_t> flatten(const std::vector<std::vector<std::int32_t>>& rows) {
  std::vector<std::int32_t> out;
  for (const auto& r : rows) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// Splits the flat words into records of nw words each. flat.size() must be a multiple of nw, or
// the last range would reach past the end.
std::vector<std::vector<std::int32_t>> rows_of(const std::vector<std::int32_t>& flat, std::size_t nw) {
  std::vector<std::vector<std::int32_t>> out;
  for (std::size_t i = 0; i < flat.size(); i += nw)
    out.emplace_back(flat.begin() + static_cast<long>(i), flat.begin() + static_cast<long>(i + nw));
  return out;
}

// The value is widened before llabs, so the smallest int32 gives 2147483648 instead of
// overflowing.
std::int64_t mag(std::int32_t v) { return std::llabs(static_cast<long long>(v)); }

// Compares records lexicographically by absolute value, word by word. Records equal in magnitude
// in every word compare as not less, so {-5, 1} and {5, 1} are equivalent. b must be at least as
// long as a.
bool magnitude_less(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) {
  for (std::size_t w = 0; w < a.size(); ++w) {
    if (mag(a[w]) != mag(b[w])) return mag(a[w]) < mag(b[w]);
  }
  return false;
}

// --- Ordered and linear searches ---------------------------------------------

TEST(OrderedSearch, IntegerCases) {
  std::vector<std::int32_t> list = {2, 4, 4, 4, 9};
  struct Case {
    std::int32_t n, key, status, found, place;
  };
  // Fields are n, key, status, found and place. A key that is missing gets its insertion place: 5
  // goes before 9 at place 5, and 10 goes past the end at 6. A repeated key gives the first of its
  // run, so 4 gives place 2. n=0 gives status 1 and place 0. n limits the search to a prefix: with
  // n=1 only {2} is searched, so key 3 gets place 2.
  const std::vector<Case> cases = {
      {5, 4, 0, 1, 2}, {5, 5, 0, 0, 5}, {5, 1, 0, 0, 1}, {5, 10, 0, 0, 6}, {5, 2, 0, 1, 1}, {5, 9, 0, 1, 5},
      {5, 3, 0, 0, 2}, {0, 4, 1, 0, 0}, {1, 2, 0, 1, 1}, {1, 3, 0, 0, 2},  {2, 3, 0, 0, 2},
  };
  for (const auto& c : cases) {
    std::int32_t status = -1, found = -1, place = -1;
    SOFNDI(as_vec(list), c.n, c.key, status, found, place);
    EXPECT_EQ(status, c.status) << "n " << c.n << " key " << c.key;
    EXPECT_EQ(found, c.found) << "n " << c.n << " key " << c.key;
    EXPECT_EQ(place, c.place) << "n " << c.n << " key " << c.key;
  }
}

TEST(OrderedSearch, AllThreeMatchLowerBoundOnRandomListsWithRuns) {
  std::mt19937 rng(2024);
  for (int trial = 0; trial < 1500; ++trial) {
    // Between 1 and 25 values in -6..5, with keys drawn from -8..7, so keys fall below, above,
    // between and on the values.
    const auto n = static_cast<std::int32_t>(1 + rng() % 25);
    // Sorted values with many repeats, negative ones included.
    std::vector<std::int32_t> values(static_cast<std::size_t>(n));
    for (auto& v : values) v = static_cast<std::int32_t>(rng() % 12) - 6;
    std::sort(values.begin(), values.end());
    const auto key = static_cast<std::int32_t>(rng() % 16) - 8;
    auto it = std::lower_bound(values.begin(), values.end(), key);
    // lower_bound gives the first element not less than the key; adding 1 turns its index into the
    // 1-based place.
    const auto expected_place = static_cast<std::int32_t>(it - values.begin()) + 1;
    const std::int32_t expected_found = (it != values.end() && *it == key) ? 1 : 0;

    std::int32_t status = -1, found = -1, place = -1;
    SOFNDI(as_vec(values), n, key, status, found, place);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(found, expected_found) << "key " << key;
    ASSERT_EQ(place, expected_place) << "key " << key;

    // Texts: the same values as letters, stored in 3-character elements, the
    // key a 1-character text (blank-padded comparison).
    std::vector<std::string> texts;
    // 'M' + v maps -6..5 onto 'G'..'R' (and keys onto 'E'..'T'), keeping the integer order.
    // Because of that, the same expected found and place apply to the texts.
    for (auto v : values) texts.emplace_back(1, static_cast<char>('M' + v));
    Texts list(3, texts);
    const std::string text_key(1, static_cast<char>('M' + key));
    SOFNDZ(list.storage, n, text_key, status, found, place);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(found, expected_found);
    ASSERT_EQ(place, expected_place);

    // Records of 2 words (value, 0), signed order.
    std::vector<std::int32_t> records;
    for (auto v : values) {
      records.push_back(v);
      records.push_back(0);
    }
    // With every second word 0, signed record order is just the order of the first words.
    std::vector<std::int32_t> key_record = {key, 0};
    SOFNDM(as_vec(records), 2, n, as_vec(key_record), status, found, place);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(found, expected_found);
    ASSERT_EQ(place, expected_place);
  }
}

TEST(OrderedSearch, TextsAndRecordsEdgeCases) {
  // The elements are "AB  ", "AB  ", "ABC " and "B   " once padded to four characters.
  Texts list(4, {"AB", "AB", "ABC", "B"});
  std::int32_t status = -1, found = -1, place = -1;
  SOFNDZ(list.storage, 4, "AB      ", status, found, place);  // longer key, blank-padded
  EXPECT_EQ(found, 1);
  EXPECT_EQ(place, 1);
  // '!' sorts after a blank but before 'C', so "AB!" falls between "AB  " and "ABC " and gets
  // place 3.
  SOFNDZ(list.storage, 4, "AB!", status, found, place);  // '!' sorts after blank
  EXPECT_EQ(found, 0);
  EXPECT_EQ(place, 3);
  SOFNDZ(list.storage, 0, "AB", status, found, place);
  EXPECT_EQ(status, 1);

  // Signed record order: the second word decides between equal first words.
  std::vector<std::int32_t> records = {1, -5, 1, 2, 1, 2, 3, 0};
  std::vector<std::int32_t> key = {1, 2};
  SOFNDM(as_vec(records), 2, 4, as_vec(key), status, found, place);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(place, 2);
  key = {1, 0};
  SOFNDM(as_vec(records), 2, 4, as_vec(key), status, found, place);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(place, 2);
  // A record length of 0 is refused with status 1.
  SOFNDM(as_vec(records), 0, 4, as_vec(key), status, found, place);
  EXPECT_EQ(status, 1);
}

TEST(LinearSearch, Cases) {
  std::vector<std::int32_t> list = {3, 7, 7};
  std::int32_t status = -1, found = -1, place = -1;
  // SRFNDI returns the first match (place 2 for 7). A missing key gives place 0, unlike the
  // ordered search, which gives the insertion place.
  SRFNDI(as_vec(list), 3, 7, status, found, place);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(place, 2);
  SRFNDI(as_vec(list), 3, 5, status, found, place);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(place, 0);
  SRFNDI(as_vec(list), 0, 3, status, found, place);
  EXPECT_EQ(status, 1);

  Texts names(6, {"NODE", "PIPE", "NODE"});
  // Trailing blanks in the key are ignored. "NOD" pads to "NOD   ", which matches neither name, so
  // it is not found.
  SRFNDZ(names.storage, 3, "NODE          ", status, found, place);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(place, 1);
  SRFNDZ(names.storage, 3, "PIPE", status, found, place);
  EXPECT_EQ(place, 2);
  SRFNDZ(names.storage, 3, "NOD", status, found, place);
  EXPECT_EQ(found, 0);
  SRFNDZ(names.storage, -1, "NODE", status, found, place);
  EXPECT_EQ(status, 1);
}

// --- Record comparisons ------------------------------------------------------

TEST(RecordCompare, SignedAndMagnitudeOrders) {
  struct Case {
    std::vector<std::int32_t> a, b;
    std::int32_t signed_result, magnitude_result;
  };
  // kMin is written as -2147483647 - 1 because the literal 2147483648 does not fit in an int32
  // before the minus is applied.
  const std::int32_t kMin = -2147483647 - 1;
  // {3,-9} against {3,8} is -1 in signed order (-9 < 8) but 1 in magnitude order (9 > 8). {0,0,-1}
  // against {0,0,1} differs only in sign, so the magnitude result is 0.
  const std::vector<Case> cases = {
      {{-5, 1}, {5, 1}, -1, 0},
      {{5, 1}, {-5, 1}, 1, 0},
      {{3, 9}, {3, 9}, 0, 0},
      {{3, -9}, {3, 8}, -1, 1},
      // the magnitude of the smallest integer is the largest
      {{kMin}, {2147483647}, -1, 1},
      {{0, 0, -1}, {0, 0, 1}, -1, 0},
  };
  for (const auto& c : cases) {
    auto a = c.a;
    auto b = c.b;
    const auto nw = static_cast<std::int32_t>(a.size());
    std::int32_t result = -9, status = -9;
    SCOMPI(as_vec(a), as_vec(b), nw, result, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(result, c.signed_result);
    SCOMPX(as_vec(a), as_vec(b), nw, result, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(result, c.magnitude_result);
  }
  // A word count of 0 is refused by both comparisons, but with different codes: 1 from SCOMPI and
  // -1 from SCOMPX.
  std::vector<std::int32_t> a = {1};
  std::int32_t result = -9, status = -9;
  SCOMPI(as_vec(a), as_vec(a), 0, result, status);
  EXPECT_EQ(status, 1);
  SCOMPX(as_vec(a), as_vec(a), 0, result, status);
  EXPECT_EQ(status, -1);
}

// --- Insertion sorts ----------------------------------------------------------

TEST(InsertionSort, OrderWords) {
  std::vector<std::int32_t> keys = {1, 3, 3, 2};
  std::vector<std::int32_t> companions = {'a', 'b', 'c', 'd'};
  std::int32_t status = -1;
  // Companions move with their keys. The tied 3s keep their input order (b before c) under DEC.
  SORTII("DEC", 4, as_vec(companions), as_vec(keys), status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(keys, (std::vector<std::int32_t>{3, 3, 2, 1}));
  EXPECT_EQ(companions, (std::vector<std::int32_t>{'b', 'c', 'd', 'a'}));

  // Sorting the DEC result back with "INC   " (trailing blanks accepted) keeps b before c again,
  // so the sort is stable both ways.
  SORTII("INC   ", 4, as_vec(companions), as_vec(keys), status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(keys, (std::vector<std::int32_t>{1, 2, 3, 3}));
  EXPECT_EQ(companions, (std::vector<std::int32_t>{'a', 'd', 'b', 'c'}));

  // "UP", lowercase "inc", "INCR" and an empty word are all refused with status 1, and both the
  // integer and real keys are left unmoved.
  for (const char* word : {"UP", "inc", "INCR", ""}) {
    std::vector<std::int32_t> k = {2, 1};
    std::vector<std::int32_t> c = {1, 2};
    SORTII(word, 2, as_vec(c), as_vec(k), status);
    EXPECT_EQ(status, 1) << word;
    EXPECT_EQ(k, (std::vector<std::int32_t>{2, 1})) << word;
    std::vector<double> r = {2.0, 1.0};
    SORTRI(word, 2, as_vec(c), as_vec(r), status);
    EXPECT_EQ(status, 1) << word;
    EXPECT_EQ(r, (std::vector<double>{2.0, 1.0})) << word;
  }
}

TEST(InsertionSort, StableLikeStableSortOnRandomKeys) {
  std::mt19937 rng(99);
  for (int trial = 0; trial < 300; ++trial) {
    // n runs from 0 to 39, so empty lists are included. Keys in -3..3 force many ties.
    const auto n = static_cast<std::int32_t>(rng() % 40);
    std::vector<std::int32_t> keys(static_cast<std::size_t>(n));
    std::vector<double> real_keys(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < keys.size(); ++i) {
      keys[i] = static_cast<std::int32_t>(rng() % 7) - 3;
      // The real keys are the integer keys halved, so both have the same order and the same
      // expected companion order. For SORTRI only the companions are compared.
      real_keys[i] = keys[i] * 0.5;
    }
    std::vector<std::int32_t> companions(keys.size());
    std::iota(companions.begin(), companions.end(), 1);

    for (const bool increasing : {true, false}) {
      std::vector<std::size_t> order(keys.size());
      std::iota(order.begin(), order.end(), 0);
      // Sorting stably by index, with the comparison flipped for DEC, gives the order a stable
      // insertion sort must produce.
      std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return increasing ? keys[x] < keys[y] : keys[x] > keys[y];
      });
      std::vector<std::int32_t> want_keys, want_companions;
      for (auto i : order) {
        want_keys.push_back(keys[i]);
        want_companions.push_back(companions[i]);
      }

      auto k = keys;
      auto c = companions;
      std::int32_t status = -1;
      SORTII(increasing ? "INC" : "DEC", n, as_vec(c), as_vec(k), status);
      ASSERT_EQ(status, 0);
      ASSERT_EQ(k, want_keys);
      ASSERT_EQ(c, want_companions);

      auto r = real_keys;
      c = companions;
      SORTRI(increasing ? "INC" : "DEC", n, as_vec(c), as_vec(r), status);
      ASSERT_EQ(status, 0);
      ASSERT_EQ(c, want_companions);
    }
  }
}

// --- Re-insertion of one record ------------------------------------------------

TEST(ReinsertRecord, MovesTheFirstRecordToItsPlace) {
  struct Case {
    std::vector<std::vector<std::int32_t>> in, out;
  };
  const std::vector<Case> cases = {
      {{{5, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {7, 0, 0, 0, 0}}, {{1, 0, 0, 0, 0}, {5, 0, 0, 0, 0}, {7, 0, 0, 0, 0}}},
      {{{9, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {7, 0, 0, 0, 0}}, {{1, 0, 0, 0, 0}, {7, 0, 0, 0, 0}, {9, 0, 0, 0, 0}}},
      {{{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {7, 0, 0, 0, 0}}, {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {7, 0, 0, 0, 0}}},
      // Signed order on the last word; an identical record ends the walk.
      {{{1, 1, 1, 1, 5}, {1, 1, 1, 1, -2}, {1, 1, 1, 1, 5}, {1, 1, 1, 1, 6}},
       {{1, 1, 1, 1, -2}, {1, 1, 1, 1, 5}, {1, 1, 1, 1, 5}, {1, 1, 1, 1, 6}}},
  };
  // Every case uses 5-word records. The first record is moved to its place among the following
  // records, which are already in order. The third case shows that a first record that is already
  // smallest stays put.
  for (const auto& c : cases) {
    // Two words before the records: the start place is 3.
    std::vector<std::int32_t> array = {-77, -88};
    const auto flat = flatten(c.in);
    array.insert(array.end(), flat.begin(), flat.end());
    // The guard words -77 and -88 before the records and -99 after them must come back unchanged,
    // so any write outside the records shows up.
    array.push_back(-99);
    SOMSRT(3, 12345, static_cast<std::int32_t>(c.in.size()), as_vec(array));
    std::vector<std::int32_t> want = {-77, -88};
    const auto flat_out = flatten(c.out);
    want.insert(want.end(), flat_out.begin(), flat_out.end());
    want.push_back(-99);
    EXPECT_EQ(array, want);
  }
}

// --- Quicksort and its steps ---------------------------------------------------

TEST(MagnitudeSort, ThreeRecordsAndTheDuplicateFlag) {
  // 3 and -3 are equal in magnitude; they stay in input order, 3 before -3, after 1.
  std::vector<std::int32_t> records = {3, 0, -3, 0, 1, 0};
  std::int32_t status = -1;
  std::int32_t duplicate = 1;
  SSMSRT(2, 3, as_vec(records), status, duplicate);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(records, (std::vector<std::int32_t>{1, 0, 3, 0, -3, 0}));
  EXPECT_EQ(duplicate, 1);

  records = {3, 0, -3, 0, 1, 0};
  // An input flag of 0 stays 0 even though an equal pair is present. The random trial below shows
  // that a flag of 1 comes back 1 only when some pair is equal.
  duplicate = 0;
  SSMSRT(2, 3, as_vec(records), status, duplicate);
  EXPECT_EQ(records, (std::vector<std::int32_t>{1, 0, 3, 0, -3, 0}));
  EXPECT_EQ(duplicate, 0);

  // With no equal magnitudes (4 is not 3), a nonzero input flag is cleared to 0.
  records = {3, 0, -4, 0, 1, 0};
  duplicate = 5;
  SSMSRT(2, 3, as_vec(records), status, duplicate);
  EXPECT_EQ(records, (std::vector<std::int32_t>{1, 0, 3, 0, -4, 0}));
  EXPECT_EQ(duplicate, 0);

  // One record holds no equal pair.
  records = {3, 0};
  duplicate = 1;
  SSMSRT(2, 1, as_vec(records), status, duplicate);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(duplicate, 0);
}

// Eight records of (value, tag), worked through by hand:
// SPIVOT on 1..8 takes record 2 (5,1) as pivot (first descent 5 > 3) and ends
// with (2,0) (5,-1) (-3,0) (3,0) (-2,0) (1,0) (5,1) (-5,1), pivot place 7.
// SSMSRT pushes the left part 1..6 (d = 7) and shaker-sorts it to
// (1,0) (2,0) (-2,0) (-3,0) (3,0) (5,-1); the right part 8..8 (d = 2) is
// popped as it is.
std::vector<std::int32_t> hand_fixture() { return {2, 0, 5, 1, -3, 0, 3, 0, -5, 1, 1, 0, -2, 0, 5, -1}; }

TEST(MagnitudeSort, PartitionStepOnTheHandFixture) {
  auto records = hand_fixture();
  std::int32_t low = 1, high = 8, in_order = -1, pivot = -1, status = -1;
  // The arguments are low, record length, range end and high. The expected order and pivot place 7
  // follow the hand trace above.
  SPIVOT(low, 2, 8, high, as_vec(records), in_order, pivot, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(in_order, 0);
  EXPECT_EQ(pivot, 7);
  EXPECT_EQ(records, (std::vector<std::int32_t>{2, 0, 5, -1, -3, 0, 3, 0, -2, 0, 1, 0, 5, 1, -5, 1}));
}

// Equal magnitudes do not keep input order here: (5,-1), last in the input, ends first of its
// group of three, and 2 stays ahead of -2. Pinning this order makes any change in pivot choice or
// partitioning show up.
TEST(MagnitudeSort, PinsWhereEqualMagnitudesEndUp) {
  auto records = hand_fixture();
  std::int32_t status = -1;
  std::int32_t duplicate = 1;
  SSMSRT(2, 8, as_vec(records), status, duplicate);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(records, (std::vector<std::int32_t>{1, 0, 2, 0, -2, 0, -3, 0, 3, 0, 5, -1, 5, 1, -5, 1}));
  EXPECT_EQ(duplicate, 1);
}

TEST(MagnitudeSort, InsertionStepAndInOrderRanges) {
  // Only the last record out of place: it is inserted after its equals.
  std::vector<std::int32_t> records = {1, 4, -4, 6, 4};
  std::int32_t low = 1, high = 5, in_order = -1, pivot = -1, status = -1;
  SPIVOT(low, 1, 5, high, as_vec(records), in_order, pivot, status);
  EXPECT_EQ(in_order, 1);
  EXPECT_EQ(records, (std::vector<std::int32_t>{1, 4, -4, 4, 6}));
  // Already in order: nothing moves.
  records = {1, -1, 2, 3};
  // low and high are set again inside the call, so values left by the previous call do not carry
  // over.
  SPIVOT(low = 1, 1, 4, high = 4, as_vec(records), in_order, pivot, status);
  EXPECT_EQ(in_order, 1);
  EXPECT_EQ(records, (std::vector<std::int32_t>{1, -1, 2, 3}));
}

// Sorted by magnitude order and a permutation of the input.
void expect_magnitude_sorted_permutation(const std::vector<std::int32_t>& in, const std::vector<std::int32_t>& out,
                                         std::size_t nw) {
  auto rows_in = rows_of(in, nw);
  auto rows_out = rows_of(out, nw);
  // Adjacent rows that are equal in magnitude pass is_sorted. Both sides are then sorted
  // lexicographically to check that the output has the same records.
  ASSERT_TRUE(std::is_sorted(rows_out.begin(), rows_out.end(), magnitude_less));
  std::sort(rows_in.begin(), rows_in.end());
  std::sort(rows_out.begin(), rows_out.end());
  ASSERT_EQ(rows_in, rows_out);
}

TEST(MagnitudeSort, RandomListsAreSortedPermutations) {
  std::mt19937 rng(31337);
  for (int trial = 0; trial < 600; ++trial) {
    // Records of 1 to 3 words and 0 to 119 of them. A small spread forces many equal magnitudes.
    const std::size_t nw = 1 + rng() % 3;
    const auto n = static_cast<std::int32_t>(rng() % 120);
    const std::int32_t spread = 1 + static_cast<std::int32_t>(rng() % 20);
    std::vector<std::int32_t> in(static_cast<std::size_t>(n) * nw);
    for (auto& w : in) w = static_cast<std::int32_t>(rng() % (2 * spread + 1)) - spread;
    auto out = in;
    std::int32_t status = -1;
    std::int32_t duplicate = 1;
    SSMSRT(static_cast<std::int32_t>(nw), n, as_vec(out), status, duplicate);
    ASSERT_EQ(status, 0);
    expect_magnitude_sorted_permutation(in, out, nw);
    bool has_equal = false;
    auto rows = rows_of(out, nw);
    // The output is already sorted, so a pair that is not strictly increasing means two records
    // with equal magnitudes; that is exactly when the flag must be 1.
    for (std::size_t k = 1; k < rows.size(); ++k) {
      if (!magnitude_less(rows[k - 1], rows[k])) has_equal = true;
    }
    ASSERT_EQ(duplicate, has_equal ? 1 : 0);
  }
}

TEST(MagnitudeSort, AdversarialShapesIncludingTheDeepStack) {
  // A descending list makes every partition leave its whole remainder on the
  // left, so the range stack passes depth 98 and the shaker sort takes over.
  std::vector<std::vector<std::int32_t>> shapes;
  std::vector<std::int32_t> descending(400), ascending(400), equal(300, -7), organ(301), alternating(200);
  for (std::int32_t i = 0; i < 400; ++i) {
    descending[i] = 400 - i;
    ascending[i] = i;
  }
  // The organ shape rises to 150 and falls back. The alternating shape gives pairs such as 1, -1
  // that are equal in magnitude.
  for (std::int32_t i = 0; i < 301; ++i) organ[i] = i <= 150 ? i : 300 - i;
  for (std::int32_t i = 0; i < 200; ++i) alternating[i] = (i % 2 ? -1 : 1) * (i / 2);
  shapes = {descending, ascending, equal, organ, alternating};
  for (const auto& in : shapes) {
    auto out = in;
    std::int32_t status = -1;
    std::int32_t duplicate = 0;
    SSMSRT(1, static_cast<std::int32_t>(in.size()), as_vec(out), status, duplicate);
    ASSERT_EQ(status, 0);
    expect_magnitude_sorted_permutation(in, out, 1);
  }
}

// SSBSRT is compared with stable_sort under magnitude order, so records equal in magnitude must
// keep their input order. The lists hold 0 to 11 records.
TEST(MagnitudeSort, ShakerSortIsStable) {
  std::mt19937 rng(4711);
  for (int trial = 0; trial < 400; ++trial) {
    const auto n = static_cast<std::int32_t>(rng() % 12);
    std::vector<std::int32_t> in(static_cast<std::size_t>(n) * 2);
    for (std::size_t k = 0; k < in.size(); k += 2) {
      in[k] = static_cast<std::int32_t>(rng() % 7) - 3;
      in[k + 1] = 0;
    }
    auto rows = rows_of(in, 2);
    std::stable_sort(rows.begin(), rows.end(), magnitude_less);
    auto out = in;
    std::int32_t status = -1;
    SSBSRT(2, n, as_vec(out), status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(rows_of(out, 2), rows);
  }
}

TEST(MagnitudeSort, PartitionPropertyOnRandomRanges) {
  std::mt19937 rng(8);
  for (int trial = 0; trial < 500; ++trial) {
    const auto n = static_cast<std::int32_t>(3 + rng() % 30);
    std::vector<std::int32_t> in(static_cast<std::size_t>(n));
    for (auto& v : in) v = static_cast<std::int32_t>(rng() % 21) - 10;
    auto out = in;
    std::int32_t low = 1, high = n, in_order = -1, pivot = -1, status = -1;
    SPIVOT(low, 1, n, high, as_vec(out), in_order, pivot, status);
    ASSERT_EQ(status, 0);
    auto a = in, b = out;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    ASSERT_EQ(a, b);
    // When the range came out in order, the whole list must be sorted by magnitude and pivot is
    // not used.
    if (in_order == 1) {
      ASSERT_TRUE(std::is_sorted(out.begin(), out.end(), [](auto x, auto y) { return mag(x) < mag(y); }));
      continue;
    }
    // Otherwise no record before the pivot place may have a larger magnitude than the pivot, and
    // none after it a smaller one.
    const std::int64_t p = mag(out[static_cast<std::size_t>(pivot - 1)]);
    for (std::int32_t k = 1; k < pivot; ++k) ASSERT_LE(mag(out[static_cast<std::size_t>(k - 1)]), p);
    for (std::int32_t k = pivot + 1; k <= n; ++k) ASSERT_GE(mag(out[static_cast<std::size_t>(k - 1)]), p);
  }
}

TEST(MagnitudeSort, RefusesRecordsLongerThanTheWorkRecord) {
  const std::int32_t nw = kSortWorkWords + 1;
  std::vector<std::int32_t> records(static_cast<std::size_t>(nw) * 3);
  // Distinct descending values, so any record the refused calls moved would show in the comparison
  // with before.
  for (std::size_t i = 0; i < records.size(); ++i) records[i] = static_cast<std::int32_t>(1000 - i);
  const auto before = records;
  std::int32_t status = -1;
  std::int32_t duplicate = 1;
  SSMSRT(nw, 3, as_vec(records), status, duplicate);
  EXPECT_EQ(status, kSortRecordTooLong);
  // The refusal leaves the duplicate flag as it was.
  EXPECT_EQ(duplicate, 1);
  SSBSRT(nw, 3, as_vec(records), status);
  EXPECT_EQ(status, kSortRecordTooLong);
  std::int32_t low = 1, high = 3, in_order = -1, pivot = -1;
  SPIVOT(low, nw, 3, high, as_vec(records), in_order, pivot, status);
  EXPECT_EQ(status, kSortRecordTooLong);
  EXPECT_EQ(records, before);

  // Exactly the work record's length is accepted.
  std::vector<std::int32_t> full(static_cast<std::size_t>(kSortWorkWords) * 3, 0);
  full[0] = 9;
  full[static_cast<std::size_t>(kSortWorkWords)] = -2;
  SSMSRT(kSortWorkWords, 3, as_vec(full), status, duplicate = 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(full[0], 0);
  EXPECT_EQ(full[static_cast<std::size_t>(kSortWorkWords)], -2);
  EXPECT_EQ(full[2 * static_cast<std::size_t>(kSortWorkWords)], 9);

  // A record length of 0 gives status -1.
  SSMSRT(0, 3, as_vec(records), status, duplicate);
  EXPECT_EQ(status, -1);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
