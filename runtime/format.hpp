// Edit-descriptor format interpreter.
//
// Formats data items into records the way a format text in the run time's
// notation directs: I, F, E, ES, EN, G, A, L, nX, T, TL, TR, /, :, kP, S, SP,
// SS, BN, BZ, quoted literals, repeat counts, nested groups and reversion.
// Texts may come from users: they are validated, repeat counts and record
// lengths are bounded, and every problem is an error status, never a crash.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/iostat.hpp"

namespace tna::io {

// One data item of an output list.
struct Item {
  enum class Kind { Integer, Real, Text, Logical };
  Kind kind = Kind::Integer;
  std::int64_t i = 0;
  double r = 0.0;
  std::string_view t;
  bool l = false;

  Item(int v) : kind(Kind::Integer), i(v) {}                // NOLINT
  Item(long v) : kind(Kind::Integer), i(v) {}               // NOLINT
  Item(long long v) : kind(Kind::Integer), i(v) {}          // NOLINT
  Item(double v) : kind(Kind::Real), r(v) {}                // NOLINT
  Item(float v) : kind(Kind::Real), r(v) {}                 // NOLINT
  Item(std::string_view v) : kind(Kind::Text), t(v) {}      // NOLINT
  Item(const char* v) : kind(Kind::Text), t(v) {}           // NOLINT
  Item(const std::string& v) : kind(Kind::Text), t(v) {}    // NOLINT
  static Item logical(bool v) {
    Item it(0);
    it.kind = Kind::Logical;
    it.l = v;
    return it;
  }
};

// Upper bounds on what a format may ask for.
inline constexpr std::int64_t kMaxRepeat = 100000;      // any repeat count or field width
inline constexpr std::int64_t kMaxRecordLength = 65536; // characters in one record

// A parsed format text; parse once, use many times.
class Format {
 public:
  // Parses a format text such as "(1X,A,I5)" (the outer parentheses are
  // required; blanks between tokens are ignored). On failure returns a status
  // and a message in *error.
  static int parse(std::string_view text, Format& out, std::string* error = nullptr);

  Format();
  ~Format();
  Format(const Format&);
  Format& operator=(const Format&);
  Format(Format&&) noexcept;
  Format& operator=(Format&&) noexcept;

  struct Impl;
  const Impl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

struct WriteResult {
  int status = kOk;
  std::vector<std::string> records;  // each without a line terminator
  bool open_last = false;            // non-advancing: the last record is not ended
  std::string error;                 // message when status != 0
};

// Formats the items. With advance=false the last record stays open (the caller
// continues it with the next write on the same unit).
WriteResult format_write(const Format& fmt, std::span<const Item> items, bool advance = true);
// Convenience: parse and write in one call.
WriteResult format_write(std::string_view fmt_text, std::span<const Item> items, bool advance = true);
WriteResult format_write(std::string_view fmt_text, std::initializer_list<Item> items, bool advance = true);

// Writes the records of a formatted write to a unit (runtime/units.hpp).
// Returns the first failing status (format or I/O).
int unit_write_formatted(int unit, std::string_view fmt_text, std::initializer_list<Item> items,
                         bool advance = true);
int unit_write_formatted(int unit, const Format& fmt, std::span<const Item> items, bool advance = true);

}  // namespace tna::io
