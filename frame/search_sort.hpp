// Searches and sorts on integer lists, text lists and integer record lists.
//
// A record list holds n records of nw 32-bit words one after another in one
// 1-based integer array: record k occupies places (k-1)*nw+1 to k*nw.
// Signed record order compares word by word by signed value; magnitude record
// order does the same on absolute values, so records that differ only in
// signs compare equal.
//
// Statuses: 0 done. The searches and SCOMPI report 1 (SCOMPX -1) when a count
// is below 1 and then do nothing else; the insertion sorts report 1 for an
// order word other than "INC" and "DEC". The quicksort family holds records in
// a work record of kSortWorkWords words: a longer record is refused with
// kSortRecordTooLong and nothing moves.
//
// A count larger than the array passed is a caller fault and ends the run
// through ERROR naming the routine.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/array.hpp"

namespace tna {

inline constexpr std::int32_t kSortWorkWords = 100;
inline constexpr std::int32_t kSortRecordTooLong = 2;

// Ordered searches: found := 1 and place := the first of a run of equal
// elements, or found := 0 and place := where the key would be inserted.
void SOFNDI(Vec<std::int32_t> list, std::int32_t n, std::int32_t key, std::int32_t& status, std::int32_t& found,
            std::int32_t& place);
void SOFNDZ(TextVec list, std::int32_t n, std::string_view key, std::int32_t& status, std::int32_t& found,
            std::int32_t& place);
void SOFNDM(Vec<std::int32_t> records, std::int32_t nw, std::int32_t n, Vec<std::int32_t> key, std::int32_t& status,
            std::int32_t& found, std::int32_t& place);

// Linear searches: place := the first element equal to the key, 0 when none.
void SRFNDI(Vec<std::int32_t> list, std::int32_t n, std::int32_t key, std::int32_t& status, std::int32_t& found,
            std::int32_t& place);
void SRFNDZ(TextVec list, std::int32_t n, std::string_view key, std::int32_t& status, std::int32_t& found,
            std::int32_t& place);

// Record comparisons: result 1 when a > b, -1 when a < b, 0 when equal.
// Status 1 (SCOMPI) or -1 (SCOMPX) when nw < 1.
void SCOMPI(Vec<std::int32_t> a, Vec<std::int32_t> b, std::int32_t nw, std::int32_t& result, std::int32_t& status);
void SCOMPX(Vec<std::int32_t> a, Vec<std::int32_t> b, std::int32_t nw, std::int32_t& result, std::int32_t& status);

// Stable insertion sorts of n keys, the companions moved alongside. The order
// word ("INC" or "DEC", blank-padded) picks ascending or descending order.
void SORTII(std::string_view order, std::int32_t n, Vec<std::int32_t> companions, Vec<std::int32_t> keys,
            std::int32_t& status);
void SORTRI(std::string_view order, std::int32_t n, Vec<std::int32_t> companions, Vec<double> keys,
            std::int32_t& status);

// Moves the first of n records of 5 words, starting at place `start` of the
// array, to its place among records 2 to n (which are in ascending signed
// record order). The second argument is not read.
void SOMSRT(std::int32_t start, std::int32_t unused, std::int32_t n, Vec<std::int32_t> array);

// Quicksort of n records of nw words into ascending magnitude record order
// (not stable). When the duplicate flag is nonzero on entry it is set to 1 if
// two records compare equal and to 0 otherwise; a zero flag skips the test.
// Status: 0 done, -1 nw < 1, kSortRecordTooLong nw > kSortWorkWords (nothing
// moves and the flag is untouched then).
void SSMSRT(std::int32_t nw, std::int32_t n, Vec<std::int32_t> records, std::int32_t& status, std::int32_t& duplicate);

// One partition step of SSMSRT on records low to high. in_order := 1 when the
// range is (now) ordered; otherwise pivot_place := the pivot's final place,
// every record before it is not greater and every record after it is not less.
void SPIVOT(std::int32_t& low, std::int32_t nw, std::int32_t n, std::int32_t& high, Vec<std::int32_t> records,
            std::int32_t& in_order, std::int32_t& pivot_place, std::int32_t& status);

// Lowers high while high > lower_limit and record high > pivot.
void SERCHD(std::int32_t nw, std::int32_t n, std::int32_t lower_limit, Vec<std::int32_t> pivot,
            Vec<std::int32_t> records, std::int32_t& high, std::int32_t& status);
// Raises low while low < upper_limit and record low < pivot.
void SERCHU(std::int32_t nw, std::int32_t n, std::int32_t upper_limit, Vec<std::int32_t> pivot, std::int32_t& low,
            Vec<std::int32_t> records, std::int32_t& status);

// Shaker sort of n records (the view starts at the range's first record);
// equal records keep their order.
void SSBSRT(std::int32_t nw, std::int32_t n, Vec<std::int32_t> records, std::int32_t& status);

}  // namespace tna
