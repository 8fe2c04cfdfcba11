// Text utilities on fixed-length, blank-padded texts.
//
// Input texts are string views whose size is the declared length; output
// fields are caller-owned TextRefs filled by the assignment rule (copy from the
// left, cut or pad with blanks). Routines that return a text return exactly the
// characters they produce; the caller assigns them into its own field. Only the
// space is a blank unless a routine says that the tab counts as well.
//
// Packed text pool: the n elements of a TextVec of element length a seen as one
// text of n*a characters. Position p (from 1) is element (p-1)/a+1, place
// ((p-1) mod a)+1. A pool count n larger than the TextVec holds is treated as a
// bad count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/array.hpp"
#include "runtime/text.hpp"

namespace tna {

// Position of the last non-blank character, 0 when all blank (tabs count as
// characters).
void SLNLEN(std::string_view text, std::int32_t& length);
std::int32_t STRLNA(std::string_view text);

// The text from its first character that is neither blank nor tab; empty when
// there is none.
std::string LTrim(std::string_view text);

// Removes blanks and tabs outside single-quoted stretches. The quote state (0
// or 1; any nonzero value counts as 1) carries from one call to the next. When
// the destination is too short the run stops with "Sdblkx 1" (a character
// would not fit) or "Sdblkx 2" (the blanks of an open quote would not fit);
// nothing is ever written past the destination.
void Sdblkx(std::string_view source, std::int32_t& quote, TextRef destination, std::int32_t& length);
void Sdblnk(std::string_view source, std::int32_t& quote, TextRef destination);

// Copies up to count characters of the source that are neither blank nor tab
// into the blanked destination (never more than it holds), then blanks from
// the first "#" at the second place or later.
void CCHAR(TextRef destination, std::string_view source, std::int32_t count);

// Decimal text of the integer, left-justified ("-123", "0").
std::string IToC(std::int32_t value);

// A real value in a message: the shortest text that reads back as the same
// number ("-5", "1e+308", "nan").
std::string shown_value(double value);

// The integer right-justified in `width` columns, as an "(Iw)" edit writes it:
// all asterisks when it does not fit.
std::string right_int(std::int64_t value, int width);
std::string ILCHAR(std::int32_t value, std::int32_t& length);
// Decimal text of a non-negative integer; "0", length 1 and status 1 for a
// negative one.
std::string SCHNUM(std::int32_t value, std::int32_t& length, std::int32_t& status);
// Number of decimal digits of the magnitude (1 to 10); the sign is not counted.
std::int32_t LENDGT(std::int32_t value);

// flag := 1 when each of the first n characters is a decimal digit, else 0.
// n below 1 or beyond the text gives 0.
void IINTCH(std::string_view text, std::int32_t n, std::int32_t& flag);
// value := decimal value of the first n characters; ok := 1 when all n are
// digits and the value is at most 2147483647, else ok := 0 and value := 0.
// n below 1 or beyond the text gives ok 0.
void IINTC2(std::string_view text, std::int32_t n, std::int32_t& ok, std::int32_t& value);

// Next token after position (0 before the first token), up to the nearest
// character of the delimiter text (every character counts, blanks included) or
// the end of the text; position becomes the delimiter's place, or L+1 at the
// end. A position below 0 counts as 0; a position at or beyond L gives an
// empty token and position L+1.
void GetToken(std::string_view text, std::string_view delimiters, std::int32_t& position, TextRef token,
              std::int32_t& token_length);

// First occurrence of the pattern outside single-quoted stretches, 0 if none.
// An empty pattern is never found.
void SQNDEX(std::string_view text, std::string_view pattern, std::int32_t& position);
// First occurrence outside single-quoted stretches and outside parenthesised
// groups, 0 if none. The character after a group that ends just before the
// last non-blank character is searched as well.
void SBQNDX(std::string_view text, std::string_view pattern, std::int32_t& position);

// Upper-case form of the first 30 characters of the text (blank-padded to 30):
// a to z become A to Z, every other character is kept. Always 30 characters.
std::string SLTOU(std::string_view text);

// destination := source by the assignment rule.
void SFLDEP(std::string_view source, TextRef destination);

// Fetches the value that starts at position start of the pool and ends before
// the next NUL at or before end. value := the characters (blank-padded),
// length := their number. Status 0 done, 1 the value was cut to the field
// (length still counts the whole value), -1 bad positions or no NUL. A NUL at
// start is an empty value: length 0, status 0.
void DBFZPK(TextVec pool, std::int32_t n, std::int32_t end, std::int32_t start, std::int32_t& length, TextRef value,
            std::int32_t& status);

// Absolute position of the first occurrence of the pattern that begins at or
// after start and lies entirely at or before end; 0 if none (also for an empty
// pattern). Status 1 unless 0 < start <= end <= n*a.
void SCANDX(TextVec pool, std::int32_t n, std::int32_t end, std::int32_t start, std::string_view pattern,
            std::int32_t& position, std::int32_t& status);

// Helper of SCANDX: tests the occurrences that begin in the last (pattern
// length - 1) places of the given element, not before position first, and run
// into the following elements, never beyond end. position := the first such
// occurrence, 0 if none.
void SCVNDX(TextVec pool, std::int32_t n, std::int32_t end, std::int32_t first, std::int32_t element,
            std::string_view pattern, std::int32_t& position);

// Copies positions start to stop of the pool into value (through SMOVAV).
// Status -2: n < 1 (or beyond the pool), element length < 1, value length < 1,
// end < 1, start < 1 or stop < start; -1: stop > end or end > n*a (value
// untouched for both); 1: the value was cut to its field; 0: it fitted.
void SCVUCA(TextVec pool, std::int32_t n, std::int32_t end, std::int32_t start, std::int32_t stop, TextRef value,
            std::int32_t& status);

// value := blanks, then up to count characters read from the cursor (element,
// place), at most the value's length and never beyond element n of the pool.
// The cursor moves past the characters read; count is lowered by their number
// (it holds the characters still unread). A cursor outside the pool reads
// nothing.
void SMOVAV(TextVec pool, std::int32_t n, std::int32_t& place, std::int32_t& element, std::int32_t& count,
            TextRef value);

// Writes count characters into the pool from the cursor on: the characters of
// the text, then blanks once it is exhausted. The cursor advances; count is not
// changed. A cursor outside the pool or a write that would run past its last
// element is an unrecoverable error (ERROR("SMOVVA")); nothing is written then.
void SMOVVA(std::string_view text, std::int32_t count, std::int32_t& place, std::int32_t& element, TextVec pool);

}  // namespace tna
