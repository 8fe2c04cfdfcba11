// Record readers of the model data file: raw readers of whole records, item
// readers that check an item header and place the item's values into a global
// array, the list skipper and two in-place block movers.
//
// The file is a sequence of framed unformatted records (runtime/units.hpp).
// Integers are 32-bit and reals 64-bit, both little-endian; texts are
// blank-padded byte strings without terminator. A record may hold more than a
// reader asks for (the rest is skipped); one that holds less is an I/O error.
//
// Raw readers never return after an I/O error: they print a "SYSTEM ERROR"
// frame (ERRNEW) that names the file, the unit and the I/O status, and end the
// run through ERROR (exit status 1). Item readers return a status instead:
//   0 done; 1 the header's id or type is not what was expected;
//   2 the values would end beyond the capacity (nothing of that item is read);
//   another value: the I/O status of a split item's count record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/array.hpp"

namespace tna {

// Lists of a submodel block and the list directory that says which are present.
inline constexpr std::int32_t kNumLists = 290;
inline constexpr std::int32_t kListDirectoryWords = 2 * kNumLists;

// The list directory of one submodel block: word pair i belongs to list i; a
// non-zero second word marks the list present.
struct ListDirectory {
  std::int32_t words[kListDirectoryWords] = {};
  Mat<std::int32_t> mat() { return {words, 2, kNumLists}; }
  Vec<std::int32_t> vec() { return {words, kListDirectoryWords}; }
  // Lists outside 1..290 are never present.
  bool present(std::int32_t list) const { return list >= 1 && list <= kNumLists && words[2 * (list - 1) + 1] != 0; }
  void clear() {
    for (std::int32_t& w : words) w = 0;
  }
};

// Item type that marks a split item (integer and real items only).
inline constexpr std::int32_t kSplitItemType = 7;

// ---- raw readers ----
// Reads one record into values(1..n). n below 1 still consumes one record.
void DBQRII(std::int32_t n, int unit, Vec<std::int32_t> values, std::int32_t& status);
void Dbqrdd(std::int32_t n, int unit, Vec<double> values, std::int32_t& status);
// Reads one record into texts(1..n), each of the view's element length.
void DBQRZZ(std::int32_t n, int unit, TextVec texts, std::int32_t& status);
// Skips n records (nothing when n is 0 or less).
void DBQRSK(std::int32_t n, int unit, std::int32_t& status);
// Reads a record of four integers: found = 1 when they are (-1, 0, 0, 0);
// otherwise found = 0 and status = the first of the four.
void DBQRMK(int unit, std::int32_t& found, std::int32_t& status);

// ---- item readers ----
// Reads an integer (real) item with the expected id and stores its values from
// values(offset + 1) on; capacity bounds the last position written. A split
// item (type 7) is a count record k followed by k sub-items with ids 1..k whose
// values are stored one after another. A negative length counts as an empty
// item. count := the number of values stored. When `header` is given it
// receives the last item header read (4 words; for the loaders' reports).
void SCOMII(std::int32_t offset, std::int32_t capacity, std::int32_t id, int unit, Vec<std::int32_t> values,
            std::int32_t& count, std::int32_t& status, std::int32_t* header = nullptr);
void Scomdd(std::int32_t offset, std::int32_t capacity, std::int32_t id, int unit, Vec<double> values,
            std::int32_t& count, std::int32_t& status, std::int32_t* header = nullptr);
// Reads a text item (never split) into texts from element offset + 1; its
// length in characters makes ceiling(length / element length) elements.
void SCOMZZ(std::int32_t offset, std::int32_t capacity, std::int32_t id, int unit, TextVec texts, std::int32_t& count,
            std::int32_t& status, std::int32_t* header = nullptr);

// Skips the items of the present lists first..last, two records each.
void SCOMSK(const ListDirectory& directory, std::int32_t first, std::int32_t last, int unit, std::int32_t& status);

// ---- block movers ----
// Moves count elements from position from to position to within the first
// array_length elements, overlap-safe; every source position is cleared after
// it is copied (0 or blanks), so the uncovered part of the source ends cleared.
// status -1: a length, position or count below 1; 1: a range beyond the array
// length; nothing moves then.
void DBCOPI(std::int32_t array_length, std::int32_t count, std::int32_t from, std::int32_t to, Vec<std::int32_t> values,
            std::int32_t& status);
void DBCOPZ(std::int32_t array_length, std::int32_t count, std::int32_t from, std::int32_t to, TextVec texts,
            std::int32_t& status);

// What a raw reader does after an I/O error: the "SYSTEM ERROR" frame naming
// the unit's file, then ERROR(routine). For readers of special records.
[[noreturn]] void record_input_error(std::string_view routine, int unit, int iostat);

// The report text of a raw reader's I/O error (exposed for tests): routine
// "Dbqrdd" has its own wording, the others share one.
std::string record_error_text(std::string_view routine, std::string_view file_name, int unit, int iostat);

}  // namespace tna
