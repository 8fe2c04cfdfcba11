/*
 * Searches integer, text and record lists and sorts integer keys and fixed-width records, all with
 * 1-based indexing. The three ordered searches share one bisection helper that receives a
 * comparison callback, while the linear searches and the record comparisons stand alone. SSMSRT
 * keeps a stack of index ranges and splits large ones with SPIVOT. SPIVOT narrows its scans
 * through SERCHD and SERCHU. Small or deeply nested ranges go to the shaker sort SSBSRT. Records
 * are reached through the Records view, and a record held aside during moves lives in a fixed work
 * record, which is why SSMSRT, SPIVOT and SSBSRT refuse nw above kSortWorkWords.
 */
#include "frame/search_sort.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "frame/fatal.hpp"
#include "runtime/text.hpp"

namespace tna {

namespace {

// A count that reaches beyond the array the caller passed is a caller fault.
void need_extent(std::string_view routine, std::int64_t needed, std::int64_t extent) {
  if (needed > extent) ERROR(routine);
}

// Returns -1, 0 or 1 from the first word that differs, compared as signed values; words after the
// first difference are never read.
int signed_compare(const std::int32_t* a, const std::int32_t* b, std::int32_t nw) {
  for (std::int32_t w = 0; w < nw; ++w) {
    if (a[w] != b[w]) return a[w] < b[w] ? -1 : 1;
  }
  return 0;
}

// Widens to 64 bits before negating, so the most negative 32-bit value gets the magnitude
// 2147483648 instead of overflowing.
std::int64_t magnitude(std::int32_t v) { return v < 0 ? -static_cast<std::int64_t>(v) : v; }

// Same word-by-word rule as signed_compare but on magnitudes, so {-3, 7} and {3, -7} compare equal
// and {-5} sorts after {4}.
int magnitude_compare(const std::int32_t* a, const std::int32_t* b, std::int32_t nw) {
  for (std::int32_t w = 0; w < nw; ++w) {
    const std::int64_t x = magnitude(a[w]);
    const std::int64_t y = magnitude(b[w]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Records of nw words in a 1-based record list.
class Records {
 public:
  // Keeps only the raw data pointer and the width and checks no bounds; every caller runs
  // need_extent before building one.
  Records(Vec<std::int32_t> words, std::int32_t nw) : words_(words.data()), nw_(nw) {}
  // With nw 3, record 2 begins at word offset 3, the fourth word.
  std::int32_t* operator()(std::int64_t k) const { return words_ + (k - 1) * nw_; }
  void copy(std::int64_t to, std::int64_t from) const {
    // Skipping to == from avoids a memcpy whose source and destination are the same region, which
    // memcpy does not allow.
    if (to != from) std::memcpy((*this)(to), (*this)(from), bytes());
  }
  void store(std::int64_t to, const std::int32_t* rec) const { std::memcpy((*this)(to), rec, bytes()); }
  void load(std::int32_t* rec, std::int64_t from) const { std::memcpy(rec, (*this)(from), bytes()); }
  // Record order here is magnitude order; SOFNDM, SCOMPI and SOMSRT call signed_compare directly
  // instead.
  int compare(const std::int32_t* a, const std::int32_t* b) const { return magnitude_compare(a, b, nw_); }

 private:
  std::size_t bytes() const { return static_cast<std::size_t>(nw_) * sizeof(std::int32_t); }
  std::int32_t* words_;
  std::int32_t nw_;
};

using WorkRecord = std::array<std::int32_t, kSortWorkWords>;

// Ordered search steps shared by the three list kinds. compare(i) gives the
// sign of (element i - key).
template <typename Compare>
void ordered_search(std::string_view routine, std::int32_t n, Compare compare, std::int32_t& found,
                    std::int32_t& place) {
  // The list must already be ascending under compare. Both ends are probed first, so a key below
  // the first element or above the last returns at once with place 1 or n+1, and bisection only
  // runs when element 1 < key < element n.
  const int first = compare(1);
  if (first == 0) {
    found = 1;
    place = 1;
    return;
  }
  if (first > 0) {
    place = 1;
    return;
  }
  const int last = compare(n);
  if (last < 0) {
    place = n + 1;
    return;
  }
  if (last == 0) {
    found = 1;
    place = n;
  } else {
    // Bisection keeps element low < key < element high, and place follows high, so without a hit
    // place ends at the first element greater than the key. Example: list 10,20,30 and key 25: mid
    // 2 gives 20 < 25, low becomes 2, the loop stops with low 2 and high 3, and place is 3.
    std::int32_t low = 1;
    std::int32_t high = n;
    place = n;
    LoopGuard guard(routine);
    // The loop relies on callers having zeroed found; every caller here does.
    while (low < high - 1 && found == 0) {
      guard.tick();
      // The midpoint is summed in 64 bits so low + high cannot overflow.
      const auto mid = static_cast<std::int32_t>((static_cast<std::int64_t>(low) + high) / 2);
      const int c = compare(mid);
      if (c == 0) {
        found = 1;
        place = mid;
      } else if (c < 0) {
        low = mid;
      } else {
        high = mid;
        place = mid;
      }
    }
    // Without a hit there is no run of equal elements to walk back over.
    if (found == 0) return;
  }
  // Name the first of a run of equal elements.
  while (place > 1 && compare(place - 1) == 0) --place;
}

// Each key is saved, larger keys (smaller ones for "DEC") shift one place up, and the saved key
// drops into the gap. The strict comparison never moves a key past an equal one, which keeps the
// sort stable. Example: keys 3,1,2 with companions 7,8,9 sorted "INC" give 1,2,3 with 8,9,7.
template <typename Key>
void insertion_sort(std::string_view routine, std::string_view order, std::int32_t n, Vec<std::int32_t> companions,
                    Vec<Key> keys, std::int32_t& status) {
  status = 0;
  const bool increasing = text_equal(order, "INC");
  if (!increasing && !text_equal(order, "DEC")) {
    status = 1;
    return;
  }
  // With fewer than two keys nothing moves, and the extents are not checked.
  if (n < 2) return;
  need_extent(routine, n, keys.size());
  need_extent(routine, n, companions.size());
  for (std::int32_t i = 2; i <= n; ++i) {
    const Key key = keys(i);
    const std::int32_t companion = companions(i);
    std::int32_t j = i - 1;
    while (j >= 1 && (increasing ? keys(j) > key : keys(j) < key)) {
      keys(j + 1) = keys(j);
      companions(j + 1) = companions(j);
      --j;
    }
    keys(j + 1) = key;
    companions(j + 1) = companion;
  }
}

// Checks shared by the routines that hold a record in the work record.
bool sort_words_ok(std::int32_t nw, std::int32_t& status) {
  // Both failures return false before anything moves, and the callers return at once.
  if (nw < 1) {
    status = -1;
    return false;
  }
  if (nw > kSortWorkWords) {
    status = kSortRecordTooLong;
    return false;
  }
  return true;
}

}  // namespace

void SOFNDI(Vec<std::int32_t> list, std::int32_t n, std::int32_t key, std::int32_t& status, std::int32_t& found,
            std::int32_t& place) {
  // Outputs are zeroed first, so on status 1 found and place are both 0.
  status = found = place = 0;
  if (n < 1) {
    status = 1;
    return;
  }
  need_extent("SOFNDI", n, list.size());
  ordered_search(
      "SOFNDI", n, [&](std::int32_t i) { return list(i) < key ? -1 : (list(i) > key ? 1 : 0); }, found, place);
}

void SOFNDZ(TextVec list, std::int32_t n, std::string_view key, std::int32_t& status, std::int32_t& found,
            std::int32_t& place) {
  status = found = place = 0;
  if (n < 1) {
    status = 1;
    return;
  }
  need_extent("SOFNDZ", n, list.size());
  // Elements are compared in full: a prefix comparison could name an element
  // that differs from the key.
  ordered_search(
      "SOFNDZ", n, [&](std::int32_t i) { return text_compare(list(i), key); }, found, place);
}

void SOFNDM(Vec<std::int32_t> records, std::int32_t nw, std::int32_t n, Vec<std::int32_t> key, std::int32_t& status,
            std::int32_t& found, std::int32_t& place) {
  status = found = place = 0;
  if (nw < 1 || n < 1) {
    status = 1;
    return;
  }
  // The product is formed in 64 bits so a large n*nw cannot wrap before the extent check.
  need_extent("SOFNDM", static_cast<std::int64_t>(n) * nw, records.size());
  need_extent("SOFNDM", nw, key.size());
  const Records recs(records, nw);
  // The records must be ascending in signed order, not the magnitude order SSMSRT produces.
  ordered_search(
      "SOFNDM", n, [&](std::int32_t i) { return signed_compare(recs(i), key.data(), nw); }, found, place);
}

void SRFNDI(Vec<std::int32_t> list, std::int32_t n, std::int32_t key, std::int32_t& status, std::int32_t& found,
            std::int32_t& place) {
  status = found = place = 0;
  if (n < 1) {
    status = 1;
    return;
  }
  need_extent("SRFNDI", n, list.size());
  // Scans from the front, so with duplicates place names the first equal element.
  for (std::int32_t i = 1; i <= n; ++i) {
    if (list(i) == key) {
      found = 1;
      place = i;
      return;
    }
  }
}

void SRFNDZ(TextVec list, std::int32_t n, std::string_view key, std::int32_t& status, std::int32_t& found,
            std::int32_t& place) {
  status = found = place = 0;
  if (n < 1) {
    status = 1;
    return;
  }
  need_extent("SRFNDZ", n, list.size());
  for (std::int32_t i = 1; i <= n; ++i) {
    // Equality comes from text_equal here, while SOFNDZ orders with text_compare.
    if (text_equal(list(i), key)) {
      found = 1;
      place = i;
      return;
    }
  }
}

void SCOMPI(Vec<std::int32_t> a, Vec<std::int32_t> b, std::int32_t nw, std::int32_t& result, std::int32_t& status) {
  result = 0;
  status = 0;
  if (nw < 1) {
    status = 1;
    return;
  }
  // Both records must hold nw words, so the smaller extent is checked.
  need_extent("SCOMPI", nw, std::min(a.size(), b.size()));
  result = signed_compare(a.data(), b.data(), nw);
}

void SCOMPX(Vec<std::int32_t> a, Vec<std::int32_t> b, std::int32_t nw, std::int32_t& result, std::int32_t& status) {
  result = 0;
  status = 0;
  if (nw < 1) {
    status = -1;
    return;
  }
  need_extent("SCOMPX", nw, std::min(a.size(), b.size()));
  result = magnitude_compare(a.data(), b.data(), nw);
}

void SORTII(std::string_view order, std::int32_t n, Vec<std::int32_t> companions, Vec<std::int32_t> keys,
            std::int32_t& status) {
  insertion_sort("SORTII", order, n, companions, keys, status);
}

void SORTRI(std::string_view order, std::int32_t n, Vec<std::int32_t> companions, Vec<double> keys,
            std::int32_t& status) {
  insertion_sort("SORTRI", order, n, companions, keys, status);
}

// One insertion step: record 1 is copied aside, records from 2 onward slide down one place while
// they are smaller, and the copy fills the gap. Example with first words 50,10,20,60: 10 and 20
// move to places 1 and 2, 60 stops the walk, and 50 goes to place 3.
void SOMSRT(std::int32_t start, [[maybe_unused]] std::int32_t unused, std::int32_t n, Vec<std::int32_t> array) {
  constexpr std::int32_t kWords = 5;
  // With under two records nothing moves, so start is not checked then.
  if (n < 2) return;
  if (start < 1) ERROR("SOMSRT");
  // start is 1-based, so the last word touched is start-1 + n*5.
  need_extent("SOMSRT", static_cast<std::int64_t>(start) - 1 + static_cast<std::int64_t>(n) * kWords, array.size());
  const Records recs(array.tail(start, static_cast<std::int64_t>(n) * kWords), kWords);
  std::array<std::int32_t, kWords> taken{};
  recs.load(taken.data(), 1);
  for (std::int32_t k = 2; k <= n; ++k) {
    // A record equal to the one taken aside ends the walk as well: placing the
    // taken record below it gives the same words.
    if (signed_compare(recs(k), taken.data(), kWords) >= 0) {
      recs.store(k - 1, taken.data());
      return;
    }
    recs.copy(k - 1, k);
  }
  // Every later record was smaller, so the taken record belongs last.
  recs.store(n, taken.data());
}

void SERCHD(std::int32_t nw, std::int32_t n, std::int32_t lower_limit, Vec<std::int32_t> pivot,
            Vec<std::int32_t> records, std::int32_t& high, std::int32_t& status) {
  status = 0;
  if (nw < 1) {
    status = -1;
    return;
  }
  need_extent("SERCHD", static_cast<std::int64_t>(n) * nw, records.size());
  need_extent("SERCHD", nw, pivot.size());
  // A high above n or a negative limit ends the run.
  if (high > n || lower_limit < 0) ERROR("SERCHD");
  // Comparison is magnitude order, and a record equal to the pivot stops the scan.
  const Records recs(records, nw);
  while (high > lower_limit && recs.compare(recs(high), pivot.data()) > 0) --high;
}

void SERCHU(std::int32_t nw, std::int32_t n, std::int32_t upper_limit, Vec<std::int32_t> pivot, std::int32_t& low,
            Vec<std::int32_t> records, std::int32_t& status) {
  status = 0;
  if (nw < 1) {
    status = -1;
    return;
  }
  need_extent("SERCHU", static_cast<std::int64_t>(n) * nw, records.size());
  need_extent("SERCHU", nw, pivot.size());
  if (low < 1 || upper_limit > n + 1) ERROR("SERCHU");
  // Equal records stop this scan too, so SPIVOT moves them across the hole rather than skipping
  // them.
  const Records recs(records, nw);
  while (low < upper_limit && recs.compare(recs(low), pivot.data()) < 0) ++low;
}

// low and high are in-out and end where the scans stopped; indices count from the first record of
// the whole list of n.
void SPIVOT(std::int32_t& low, std::int32_t nw, std::int32_t n, std::int32_t& high, Vec<std::int32_t> records,
            std::int32_t& in_order, std::int32_t& pivot_place, std::int32_t& status) {
  in_order = 0;
  pivot_place = 0;
  status = 0;
  if (!sort_words_ok(nw, status)) return;
  need_extent("SPIVOT", static_cast<std::int64_t>(n) * nw, records.size());
  if (low < 1 || high > n) ERROR("SPIVOT");
  const Records recs(records, nw);

  // 1. The first descent; none means the range is in order.
  std::int32_t k = 0;
  // Records low..k are ascending here, so none is greater than record k, and they already sit on
  // its left.
  for (std::int32_t p = low; p < high; ++p) {
    if (recs.compare(recs(p), recs(p + 1)) > 0) {
      k = p;
      break;
    }
  }
  if (k == 0) {
    in_order = 1;
    return;
  }

  WorkRecord work{};
  // 2. Only the last record is out of place: insert it.
  if (k == high - 1) {
    recs.load(work.data(), high);
    std::int32_t j = high - 1;
    while (j >= low && recs.compare(recs(j), work.data()) > 0) {
      recs.copy(j + 1, j);
      --j;
    }
    recs.store(j + 1, work.data());
    in_order = 1;
    return;
  }

  // 3. Record k is the pivot; move records across the hole it leaves.
  recs.load(work.data(), k);
  const Vec<std::int32_t> pivot(work.data(), nw);
  std::int32_t hole = k;
  // Scanning starts past k, since records low..k-1 are not greater than the pivot.
  low = k + 1;
  LoopGuard guard("SPIVOT");
  do {
    guard.tick();
    // The down scan fills the hole from the right with a record not greater than the pivot, then
    // the up scan fills the new hole from the left with a record not less than it; each move puts
    // the hole where the record came from, until the scans meet.
    SERCHD(nw, n, hole, pivot, records, high, status);
    if (status != 0) return;
    if (hole < high) {
      recs.copy(hole, high);
      hole = high;
      high -= 1;
    }
    SERCHU(nw, n, hole, pivot, low, records, status);
    if (status != 0) return;
    if (low < hole) {
      recs.copy(hole, low);
      hole = low;
      low += 1;
    }
  } while (low < high);

  // 4. A last record between the scans that neither examined.
  if (low == high) {
    // Example: pivot 5, hole at 4, low = high = 5 holding 3: c > 0 and the hole is left of it, so
    // 3 moves to place 4 and the pivot is stored at 5.
    const int c = recs.compare(work.data(), recs(low));
    if ((c > 0 && hole < low) || (c < 0 && hole > low)) {
      recs.copy(hole, low);
      hole = low;
    }
  }
  // 5.
  recs.store(hole, work.data());
  pivot_place = hole;
}

void SSBSRT(std::int32_t nw, std::int32_t n, Vec<std::int32_t> records, std::int32_t& status) {
  status = 0;
  if (!sort_words_ok(nw, status)) return;
  if (n < 2) return;
  need_extent("SSBSRT", static_cast<std::int64_t>(n) * nw, records.size());
  const Records recs(records, nw);
  // On the forward pass hand always holds the largest record met so far, so the record left at
  // rest and all above it are final and upper drops below rest; the backward pass does the same
  // with the smallest record and lower. Example: 3,1,2: 3 is carried to place 3, upper becomes 2,
  // and the backward pass moves nothing and stops.
  WorkRecord hand{};
  std::int32_t lower = 1;
  std::int32_t upper = n;
  LoopGuard guard("SSBSRT");
  while (lower < upper) {
    guard.tick();
    // Forward pass: carry the record in hand upward past smaller records.
    std::int32_t rest = 0;  // where the last carried record came to rest
    bool carrying = false;
    recs.load(hand.data(), lower);
    for (std::int32_t i = lower; i < upper; ++i) {
      // Strict comparison means an equal record is never carried past, keeping equal records in
      // order.
      if (recs.compare(hand.data(), recs(i + 1)) > 0) {
        recs.copy(i, i + 1);
        carrying = true;
      } else {
        if (carrying) {
          recs.store(i, hand.data());
          rest = i;
          carrying = false;
        }
        recs.load(hand.data(), i + 1);
      }
    }
    if (carrying) {
      recs.store(upper, hand.data());
      rest = upper;
    }
    // No record moved, so lower..upper is already ordered.
    if (rest == 0) break;
    upper = rest - 1;
    if (lower >= upper) break;

    // Backward pass: carry a record downward past greater records.
    rest = 0;
    carrying = false;
    recs.load(hand.data(), upper);
    for (std::int32_t i = upper; i > lower; --i) {
      if (recs.compare(recs(i - 1), hand.data()) > 0) {
        recs.copy(i, i - 1);
        carrying = true;
      } else {
        if (carrying) {
          recs.store(i, hand.data());
          rest = i;
          carrying = false;
        }
        recs.load(hand.data(), i - 1);
      }
    }
    if (carrying) {
      recs.store(lower, hand.data());
      rest = lower;
    }
    if (rest == 0) break;
    lower = rest + 1;
  }
}

void SSMSRT(std::int32_t nw, std::int32_t n, Vec<std::int32_t> records, std::int32_t& status, std::int32_t& duplicate) {
  status = 0;
  if (!sort_words_ok(nw, status)) return;
  if (n < 2) {
    // Fewer than two records hold no equal pair.
    duplicate = 0;
    return;
  }
  need_extent("SSMSRT", static_cast<std::int64_t>(n) * nw, records.size());
  const Records recs(records, nw);

  // Range stack of exclusive bounds: the top range is records
  // stack[j+1]+1 .. stack[j]-1. Partitioning stops at depth 98, so at most
  // stack[100] is written.
  constexpr std::int32_t kMaxDepth = 98;
  std::array<std::int32_t, kMaxDepth + 3> stack{};
  // Bounds n+1 and 0 describe the whole list 1..n as the first range.
  stack[1] = n + 1;
  stack[2] = 0;
  std::int32_t j = 1;
  bool partition = true;
  LoopGuard guard("SSMSRT");
  while (true) {
    guard.tick();
    if (partition) {
      std::int32_t low = stack[j + 1] + 1;
      std::int32_t high = stack[j] - 1;
      std::int32_t in_order = 0;
      std::int32_t m = 0;
      // low and high are fresh locals because SPIVOT moves them.
      SPIVOT(low, nw, n, high, records, in_order, m, status);
      if (status != 0) return;
      if (in_order != 0) {
        --j;
      } else {
        // Replacing the lower bound with m leaves m+1..stack[j]-1, the part right of the pivot;
        // pushing b puts the left part b+1..m-1 on top.
        const std::int32_t b = stack[j + 1];
        stack[j + 1] = m;
        if (m - b > 2) {  // at least two records left of the pivot: sort them first
          stack[j + 2] = b;
          ++j;
        }
      }
    }
    if (j < 1) break;
    // The top range holds d-1 records; bounds 10 and 18 give records 11..17, seven records, the
    // smallest range partitioned again.
    const std::int32_t d = stack[j] - stack[j + 1];
    // Above depth 98 each range goes to SSBSRT whatever its size, keeping stack writes within
    // index 100.
    if (d >= 8 && j <= kMaxDepth) {
      partition = true;
      continue;
    }
    partition = false;
    if (d >= 3) {
      // The view starts at word stack[j+1]*nw+1, the first word of record stack[j+1]+1, so
      // SSBSRT's record 1 is the range's first.
      SSBSRT(nw, d - 1,
             records.tail(static_cast<std::int64_t>(stack[j + 1]) * nw + 1, static_cast<std::int64_t>(d - 1) * nw),
             status);
      if (status != 0) return;
    }
    // A range of 0 or 1 record needs nothing and is popped.
    --j;
  }

  // Neighbours are compared after sorting in magnitude order, so records differing only in signs
  // count as duplicates.
  if (duplicate != 0) {
    duplicate = 0;
    for (std::int32_t k = 1; k < n; ++k) {
      if (recs.compare(recs(k), recs(k + 1)) == 0) {
        duplicate = 1;
        break;
      }
    }
  }
}

}  // namespace tna
