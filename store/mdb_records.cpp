/*
 * Reads the model data file record by record and moves blocks inside arrays. The raw readers hand
 * whole framed records to io::unit_read_items; on any I/O failure they build a report with
 * record_error_text and end the run through record_input_error. The item readers
 * (read_numeric_item behind SCOMII and Scomdd, and SCOMZZ) first read a four-word header with
 * DBQRII, check its id, type and fit, and then read or skip the value record that follows. Each
 * raw call consumes whole records, so callers must call them in the order the records lie in the
 * file. SCOMSK and the block movers build on these pieces.
 */
#include "store/mdb_records.hpp"

#include <algorithm>
#include <bit>
#include <span>
#include <type_traits>

#include "frame/fatal.hpp"
#include "frame/files.hpp"
#include "frame/messages.hpp"
#include "frame/strings.hpp"
#include "runtime/iostat.hpp"
#include "runtime/units.hpp"

namespace tna {

// The readers copy file bytes straight into int32 and double storage through writable_bytes_of,
// with no byte swapping, so a big-endian build is refused at compile time.
static_assert(std::endian::native == std::endian::little,
              "the model data file holds little-endian words; this reader maps them directly");

namespace {

// A report is cut to 200 characters, or to 300 for the real-value reader, whose wording is longer.
constexpr std::size_t kReportLength = 200;
constexpr std::size_t kReportLengthReals = 300;

// When there is no blank, find gives npos and substr(0, npos) keeps the whole string.
std::string_view before_first_blank(std::string_view s) { return s.substr(0, s.find(' ')); }

// The characters after the first "]" (all of them when there is none), up to
// the first blank.
std::string_view after_bracket(std::string_view s) {
  // For example, "[x]a.dat rest" gives "a.dat", and "a.dat rest" with no bracket also gives
  // "a.dat".
  const std::size_t b = s.find(']');
  if (b != std::string_view::npos) s.remove_prefix(b + 1);
  return before_first_blank(s);
}

void input_error(std::string_view routine, int unit, int iostat) { record_input_error(routine, unit, iostat); }

// A count larger than the view is a caller fault, never a reason to write
// past the array.
void check_room(std::string_view routine, std::int64_t n, std::int64_t size) {
  if (n > size) ERROR(routine);
}

}  // namespace

void record_input_error(std::string_view routine, int unit, int iostat) {
  std::string path = io::unit_path(unit);
  // The path is cut to 256 characters before it goes into the report.
  if (path.size() > 256) path.resize(256);
  ERRNEW(record_error_text(routine, path, unit, iostat), 1, 1, routine);
  // This never returns, so a raw reader's code after input_error runs only on success.
  ERROR(routine);
}

std::string record_error_text(std::string_view routine, std::string_view file_name, int unit, int iostat) {
  // Only Dbqrdd gets the longer three-part wording and the 300-character limit, and its file name
  // is cut at the first blank rather than after a bracket.
  const bool reals = routine == "Dbqrdd";
  std::string t = reals ? "File input error has occurred@Reading double precision data from the model data "
                          "file@Try pre-processing again@"
                        : "File input error has occurred@";
  t += "File name = \"";
  t += reals ? before_first_blank(file_name) : after_bracket(file_name);
  t += "\",  Unit no.=";
  t += right_int(unit, 3);
  t += ",  ";
  t += kIoRunTimeName;
  t += " I/O error =";
  t += right_int(iostat, 4);
  // The reason in parentheses is added only when io::status_reason gives a non-empty text.
  if (const std::string reason = io::status_reason(iostat); !reason.empty()) t += " (" + reason + ")";
  const std::size_t limit = reals ? kReportLengthReals : kReportLength;
  // The cut comes after every part has been appended, so a long path or reason may be cut off
  // mid-word.
  if (t.size() > limit) t.resize(limit);
  return t;
}

// ---- raw readers ----

void DBQRII(std::int32_t n, int unit, Vec<std::int32_t> values, std::int32_t& status) {
  // A negative n is clamped to 0, so the read still consumes one record but stores nothing.
  const std::int64_t count = n > 0 ? n : 0;
  check_room("DBQRII", count, values.size());
  status = io::unit_read_items(unit, {io::writable_bytes_of(values.data(), count)});
  if (status != io::kOk) input_error("DBQRII", unit, status);
}

void Dbqrdd(std::int32_t n, int unit, Vec<double> values, std::int32_t& status) {
  const std::int64_t count = n > 0 ? n : 0;
  check_room("Dbqrdd", count, values.size());
  status = io::unit_read_items(unit, {io::writable_bytes_of(values.data(), count)});
  if (status != io::kOk) input_error("Dbqrdd", unit, status);
}

void DBQRZZ(std::int32_t n, int unit, TextVec texts, std::int32_t& status) {
  const std::int64_t count = n > 0 ? n : 0;
  check_room("DBQRZZ", count, texts.size());
  // The byte count is elements times the element length, because texts carry no terminator.
  status = io::unit_read_items(unit, {io::writable_bytes_of(texts.data(), count * texts.elem_len())});
  if (status != io::kOk) input_error("DBQRZZ", unit, status);
}

void DBQRSK(std::int32_t n, int unit, std::int32_t& status) {
  // Status is preset so that when n is 0 or less the call returns 0 without touching the unit.
  status = io::kOk;
  LoopGuard guard("DBQRSK");
  for (std::int32_t k = 1; k <= n; ++k) {
    guard.tick();
    status = io::unit_skip_record(unit);
    if (status != io::kOk) input_error("DBQRSK", unit, status);
  }
}

void DBQRMK(int unit, std::int32_t& found, std::int32_t& status) {
  std::int32_t words[4] = {0, 0, 0, 0};
  found = 0;
  status = io::unit_read_items(unit, {io::writable_bytes_of(words, 4)});
  if (status != io::kOk) input_error("DBQRMK", unit, status);
  // The marker (-1, 0, 0, 0) gives found 1 and status 0. Any other record, for example (12, 3, 5,
  // 0), gives found 0 and status 12.
  if (words[0] == -1 && words[1] == 0 && words[2] == 0 && words[3] == 0) {
    found = 1;
    status = 0;
  } else {
    status = words[0];
  }
}

// ---- item readers ----

namespace {

template <typename T>
void read_values(std::int32_t n, int unit, Vec<T> values, std::int32_t& status) {
  if constexpr (std::is_same_v<T, double>) {
    Dbqrdd(n, unit, values, status);
  } else {
    DBQRII(n, unit, values, status);
  }
}

// Integer and real items; a real value takes two 4-byte words of the length.
template <typename T>
void read_numeric_item(std::string_view routine, std::int32_t offset, std::int32_t capacity, std::int32_t id, int unit,
                       Vec<T> values, std::int32_t& count, std::int32_t& status, std::int32_t* header_out) {
  // Both are reset first, so an early return reports the count of values stored before the
  // failure.
  count = 0;
  status = 0;
  if (capacity > values.size()) ERROR(routine);
  std::int64_t p = static_cast<std::int64_t>(offset) + 1;
  // The first header must carry the caller's id. After a split header the sub-items must be 1..k,
  // and each later item must carry the previous id + 1.
  std::int32_t expected = id;
  // k is 1 for a plain item; a split header raises k. i counts finished items, and the split
  // header itself does not count.
  std::int64_t k = 1;
  std::int64_t i = 0;
  LoopGuard guard(routine);
  while (i < k && status == 0) {
    guard.tick();
    std::int32_t header[4] = {0, 0, 0, 0};
    DBQRII(4, unit, Vec<std::int32_t>(header, 4), status);
    if (header_out != nullptr) std::copy_n(header, 4, header_out);
    if (header[0] != expected || header[1] < 0) {
      status = 1;
      return;
    }
    // For example, a header (5, 7, ...) followed by a count record of 3 makes the loop expect
    // sub-items with ids 1, 2 and 3, stored one after another.
    if (header[1] == kSplitItemType) {
      std::int32_t parts = 0;
      // A failed count read leaves its raw I/O status, which also stops the loop.
      status = io::unit_read_items(unit, {io::writable_bytes_of(parts)});
      k = parts;
      expected = 1;
      continue;
    }
    // A real item's length is in 4-byte words and is halved with integer division: a length of 10
    // gives 5 doubles, and 11 also gives 5.
    const std::int64_t n = std::is_same_v<T, double> ? header[2] / 2 : header[2];
    if (n < 0) {
      // Not written by a sound file: an empty item that stores nothing.
      DBQRSK(1, unit, status);
    } else {
      // With offset 0 and capacity 8, a first item of 5 values fills positions 1..5; a second item
      // of 4 would end at 9, so status becomes 2 and its value record is left unread.
      if (p < 1 || p + n - 1 > capacity) {
        status = 2;
        return;
      }
      if (n >= 1) {
        read_values<T>(static_cast<std::int32_t>(n), unit, values.tail(p, n), status);
      } else {
        // An empty item still has a value record, which is skipped to keep the file position in
        // step.
        DBQRSK(1, unit, status);
      }
      p += n;
      count += static_cast<std::int32_t>(n);
    }
    expected = header[0] + 1;
    ++i;
  }
}

}  // namespace

void SCOMII(std::int32_t offset, std::int32_t capacity, std::int32_t id, int unit, Vec<std::int32_t> values,
            std::int32_t& count, std::int32_t& status, std::int32_t* header) {
  read_numeric_item<std::int32_t>("SCOMII", offset, capacity, id, unit, values, count, status, header);
}

void Scomdd(std::int32_t offset, std::int32_t capacity, std::int32_t id, int unit, Vec<double> values,
            std::int32_t& count, std::int32_t& status, std::int32_t* header) {
  read_numeric_item<double>("Scomdd", offset, capacity, id, unit, values, count, status, header);
}

void SCOMZZ(std::int32_t offset, std::int32_t capacity, std::int32_t id, int unit, TextVec texts, std::int32_t& count,
            std::int32_t& status, std::int32_t* header_out) {
  count = 0;
  status = 0;
  // An element length below 1 would divide by zero in the ceiling below, so the run ends first.
  if (capacity > texts.size() || texts.elem_len() < 1) ERROR("SCOMZZ");
  std::int32_t header[4] = {0, 0, 0, 0};
  DBQRII(4, unit, Vec<std::int32_t>(header, 4), status);
  if (header_out != nullptr) std::copy_n(header, 4, header_out);
  // Text items are never split: any positive type, including 7, gives status 1.
  if (header[0] != id || header[1] >= 1) {
    status = 1;
    return;
  }
  const std::int64_t len = texts.elem_len();
  // Ceiling division: a length of 50 characters with 18-character elements gives (50 + 17) / 18 =
  // 3 elements.
  const std::int64_t n = header[2] < 0 ? 0 : (static_cast<std::int64_t>(header[2]) + len - 1) / len;
  // Here offset counts elements from 0: an offset of 4 with 3 elements against capacity 6 ends at
  // 7 and gives status 2.
  if (offset < 0 || offset + n > capacity) {
    status = 2;
    return;
  }
  if (n <= 0) {
    DBQRSK(1, unit, status);
    return;
  }
  DBQRZZ(static_cast<std::int32_t>(n), unit, TextVec(texts.data() + offset * len, n, len), status);
  count = static_cast<std::int32_t>(n);
}

void SCOMSK(const ListDirectory& directory, std::int32_t first, std::int32_t last, int unit, std::int32_t& status) {
  status = 0;
  std::int32_t records = 0;
  // The range is clamped to 1..290. Each present list has a header and a value record, so lists 1
  // and 3 present out of 1..300 skip 4 records in one call.
  for (std::int32_t list = std::max(first, 1); list <= std::min(last, kNumLists); ++list) {
    if (directory.present(list)) records += 2;
  }
  DBQRSK(records, unit, status);
}

// ---- block movers ----

namespace {

template <typename Move, typename Clear>
void move_block(std::int32_t array_length, std::int32_t count, std::int32_t from, std::int32_t to, std::int32_t& status,
                Move move, Clear clear) {
  if (array_length < 1 || from < 1 || to < 1 || count < 1) {
    status = -1;
    return;
  }
  // The sums are done in 64 bits so that a large position plus count cannot overflow before the
  // comparison.
  if (static_cast<std::int64_t>(from) + count - 1 > array_length ||
      static_cast<std::int64_t>(to) + count - 1 > array_length) {
    status = 1;
    return;
  }
  status = 0;
  // When the positions are equal, nothing moves and nothing is cleared.
  if (from == to) return;
  // The copy runs forward when moving down and backward when moving up, so every source is read
  // before it is overwritten. For example, moving 1..3 to 2..4 copies 3 to 4, then 2 to 3, then 1
  // to 2, leaving position 1 cleared.
  if (to < from) {
    for (std::int32_t k = 0; k < count; ++k) {
      move(to + k, from + k);
      // In an overlap, a cleared position is later filled by a following copy, so only the part of
      // the source that the target does not cover stays cleared.
      clear(from + k);
    }
  } else {
    for (std::int32_t k = count - 1; k >= 0; --k) {
      move(to + k, from + k);
      clear(from + k);
    }
  }
}

}  // namespace

void DBCOPI(std::int32_t array_length, std::int32_t count, std::int32_t from, std::int32_t to, Vec<std::int32_t> values,
            std::int32_t& status) {
  if (array_length > values.size()) ERROR("DBCOPI");
  move_block(
      array_length, count, from, to, status, [&](std::int64_t t, std::int64_t f) { values(t) = values(f); },
      [&](std::int64_t f) { values(f) = 0; });
}

void DBCOPZ(std::int32_t array_length, std::int32_t count, std::int32_t from, std::int32_t to, TextVec texts,
            std::int32_t& status) {
  if (array_length > texts.size()) ERROR("DBCOPZ");
  move_block(
      array_length, count, from, to, status,
      [&](std::int64_t t, std::int64_t f) {
        const TextRef dst = texts(t);
        const TextRef src = texts(f);
        // Source and target come from one view, so both have the same element length.
        std::copy_n(src.data(), src.size(), dst.data());
      },
      [&](std::int64_t f) { text_blank(texts(f)); });
}

}  // namespace tna
