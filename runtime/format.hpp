// Edit-descriptor format interpreter.
//
// Formats data items into records the way a format text in the run time's
// notation directs: I, F, E, ES, EN, G, A, L, nX, T, TL, TR, /, :, kP, S, SP,
// SS, BN, BZ, $, quoted literals, repeat counts, nested groups and reversion.
// The output is byte for byte what the reference Fortran run time prints.
// Texts may come from users: they are validated, repeat counts, widths and
// record lengths are bounded, and every problem is an error status with a
// message, never a crash. No format text ever reaches printf.
//
// Syntax accepted: the text starts with "(" (after blanks) and ends with the
// matching ")" (blanks may follow). Blanks and tabs outside literals are ignored;
// letters may be of either case. Items are separated by commas; a comma may
// be left out only after kP before F, E, ES, EN or G ("1PE11.4"), around "/"
// ("(/1X,A//)") and around ":" and "$".
// Widths: Iw[.m] and Fw.d allow w = 0 (the minimal width); Ew.d[Ee],
// ESw.d[Ee], ENw.d[Ee], Gw.d[Ee], Lw and Aw need w >= 1; A without a width
// takes the text's length. "$" leaves the record open at the end of the write.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/iostat.hpp"

namespace tna::io {

// One data item of an output list. Texts are viewed, not copied: the
// characters must outlive the write.
struct Item {
  enum class Kind { Integer, Real, Text, Logical };
  Kind kind = Kind::Integer;
  std::int64_t i = 0;
  double r = 0.0;
  std::string_view t;
  bool l = false;

  Item(int v) : kind(Kind::Integer), i(v) {}              // NOLINT
  Item(long v) : kind(Kind::Integer), i(v) {}             // NOLINT
  Item(long long v) : kind(Kind::Integer), i(v) {}        // NOLINT
  Item(double v) : kind(Kind::Real), r(v) {}              // NOLINT
  Item(float v) : kind(Kind::Real), r(v) {}               // NOLINT
  Item(bool v) : kind(Kind::Logical), l(v) {}             // NOLINT
  Item(std::string_view v) : kind(Kind::Text), t(v) {}    // NOLINT
  Item(const char* v) : kind(Kind::Text), t(v) {}         // NOLINT
  Item(const std::string& v) : kind(Kind::Text), t(v) {}  // NOLINT
  static Item logical(bool v) { return Item(v); }
};

// Upper bounds on what a format may ask for; beyond them a write fails with
// kFormatLimit.
inline constexpr std::int64_t kMaxRepeat = 100000;       // any repeat count, width, digit count or |scale factor|
inline constexpr std::int64_t kMaxRecordLength = 65536;  // characters in one record (also the furthest position)
inline constexpr std::int64_t kMaxGroupDepth = 64;       // nesting of parenthesised groups
inline constexpr std::int64_t kMaxRecordsPerWrite = 1 << 20;
inline constexpr std::int64_t kMaxCharsPerWrite = 1 << 26;

// A parsed format text; parse once, use many times. Copies share the parsed
// form. A default-constructed Format holds no format (writes with it fail
// with kBadFormat).
class Format {
 public:
  // Parses a format text such as "(1X,A,I5)". Parsed forms are kept in a
  // small cache keyed by the text, so parsing a text seen before is a lookup.
  // On failure returns kBadFormat or kFormatLimit and a message in *error.
  static int parse(std::string_view text, Format& out, std::string* error = nullptr);

  Format();
  ~Format();
  Format(const Format&);
  Format& operator=(const Format&);
  Format(Format&&) noexcept;
  Format& operator=(Format&&) noexcept;

  bool empty() const { return impl_ == nullptr; }

  struct Impl;
  const Impl* impl() const { return impl_.get(); }

 private:
  std::shared_ptr<const Impl> impl_;
};

struct WriteResult {
  int status = kOk;
  std::vector<std::string> records;  // each without a line terminator
  bool open_last = false;            // non-advancing: the last record is not ended
  std::string error;                 // message when status != 0
};

// Formats the items. With advance=false (or a "$" reached in the format) the
// last record stays open: the caller continues it with the next write on the
// same unit. On failure the status is kBadFormat (malformed text, or a scale
// factor that E editing cannot use), kItemMismatch (an item of the wrong type
// for its edit descriptor, or items left over for a format without data edit
// descriptors) or kFormatLimit, and the records are empty.
WriteResult format_write(const Format& fmt, std::span<const Item> items, bool advance = true);
WriteResult format_write(const Format& fmt, std::initializer_list<Item> items, bool advance = true);
// Convenience: parse (through the cache) and write in one call.
WriteResult format_write(std::string_view fmt_text, std::span<const Item> items, bool advance = true);
WriteResult format_write(std::string_view fmt_text, std::initializer_list<Item> items, bool advance = true);

// Writes the records of a formatted write to a unit (runtime/units.hpp).
// Returns the first failing status (format or I/O); nothing is written when
// the format fails.
int unit_write_formatted(int unit, std::string_view fmt_text, std::initializer_list<Item> items, bool advance = true);
int unit_write_formatted(int unit, const Format& fmt, std::span<const Item> items, bool advance = true);

// Formatted read of one real number from a field with an Fw.0 edit: optional
// sign, digits with or without a decimal point, optional exponent written as
// E or D (either case) with an optional sign, or as a sign alone ("1.5-3" is
// 0.0015); blanks are ignored and an empty field reads as 0. Anything else
// (including a value beyond the range of a double) is kBadInput.
int format_read_real(std::string_view field, double& out);

// Whether the field holds a real number as format_read_real reads it, written
// right, whose magnitude lies beyond the range of a double ("1E400"): the one
// kind of field that format_read_real refuses for its size, not its form.
bool format_real_beyond_range(std::string_view field);

}  // namespace tna::io
