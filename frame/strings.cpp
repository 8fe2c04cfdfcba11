/*
 * Text helpers for blank-padded strings: measuring and trimming, dropping blanks outside quotes,
 * number-to-text conversion, digit checks, tokenising, and pattern searches that skip quoted or
 * bracketed stretches. A second group treats a TextVec pool of n equal-length elements as one run
 * of positions 1..n*elem_len. SCANDX finds a pattern in a stretch of the pool, using SCVNDX for
 * matches that cross an element end. SCVUCA turns a start position into element and place for
 * SMOVAV to copy out, and DBFZPK chains SCANDX and SCVUCA to read a NUL-ended value. SMOVAV and
 * SMOVVA advance the caller's element and place, so consecutive calls continue where the last
 * stopped.
 */
#include "frame/strings.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

#include "frame/fatal.hpp"

namespace tna {

namespace {

constexpr char kTab = '\t';
constexpr char kQuote = '\'';

// LTrim, Sdblkx and CCHAR treat tabs as blanks; SLNLEN counts only kBlank.
bool blank_or_tab(char c) { return c == kBlank || c == kTab; }

std::int32_t to_i32(std::int64_t v) { return static_cast<std::int32_t>(v); }

// 1-based position of ch in text at or after `from`, 0 if none.
std::int64_t find_char(std::string_view text, char ch, std::int64_t from) {
  // Positions below 1 search from the start; a start past the end finds nothing.
  if (from < 1) from = 1;
  if (from > static_cast<std::int64_t>(text.size())) return 0;
  const auto at = text.find(ch, static_cast<std::size_t>(from - 1));
  return at == std::string_view::npos ? 0 : static_cast<std::int64_t>(at) + 1;
}

// 1-based position of the first occurrence of the pattern lying wholly inside
// positions first..last of the text, 0 if none.
std::int64_t find_in(std::string_view text, std::string_view pattern, std::int64_t first, std::int64_t last) {
  // The match must end by last: text abcd, pattern cd, first 1 and last 3 give 0.
  if (pattern.empty() || first < 1 || last < first) return 0;
  const auto stretch = text.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
  const auto at = stretch.find(pattern);
  return at == std::string_view::npos ? 0 : first + static_cast<std::int64_t>(at);
}

// Characters of the pool (n elements), or -1 when the count or the element
// length does not describe a pool.
std::int64_t pool_chars(const TextVec& pool, std::int32_t n) {
  // Also rejects n above the pool's element count.
  if (n < 1 || n > pool.size() || pool.elem_len() < 1) return -1;
  return static_cast<std::int64_t>(n) * pool.elem_len();
}

std::string_view pool_text(const TextVec& pool) {
  // Relies on elements being stored back to back, so positions run across element ends.
  return {pool.data(), static_cast<std::size_t>(pool.size() * pool.elem_len())};
}

}  // namespace

// Every position above high stays blank, so the final scan from high finds the last nonblank; low
// only ends the halving. Example: AB followed by 18 blanks: 10..20 and 5..9 are blank, high falls
// to 9 then 4, and the scan gives 2. Empty text gives 0.
void SLNLEN(std::string_view text, std::int32_t& length) {
  // Narrow the range from above by halves while it is long, then scan down.
  std::int64_t low = 1;
  std::int64_t high = static_cast<std::int64_t>(text.size());
  auto holds_nonblank = [&](std::int64_t from, std::int64_t to) {
    for (std::int64_t p = to; p >= from; --p) {
      if (text[static_cast<std::size_t>(p - 1)] != kBlank) return true;
    }
    return false;
  };
  while (high - low > 5) {
    const std::int64_t mid = (low + high) / 2;
    if (holds_nonblank(mid, high)) {
      // A nonblank in mid..high keeps high, since the last nonblank may lie anywhere up to it.
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  for (std::int64_t p = high; p >= 1; --p) {
    if (text[static_cast<std::size_t>(p - 1)] != kBlank) {
      length = to_i32(p);
      return;
    }
  }
  length = 0;
}

std::int32_t STRLNA(std::string_view text) {
  std::int32_t length = 0;
  SLNLEN(text, length);
  return length;
}

// An all-blank text gives an empty string.
std::string LTrim(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!blank_or_tab(text[i])) return std::string(text.substr(i));
  }
  return {};
}

// quote is in-out: nonzero on entry starts inside a quoted stretch, and on return it says whether
// a quote is still open, so lines can be cleaned in turn. Quote marks are kept. Example: A B 'x y'
// with quote 0 gives AB'x y', length 7, quote 0.
void Sdblkx(std::string_view source, std::int32_t& quote, TextRef destination, std::int32_t& length) {
  text_blank(destination);
  int in_quote = quote != 0 ? 1 : 0;
  const std::size_t last = text_trim_len(source);
  std::size_t stored = 0;
  for (std::size_t i = 0; i < last; ++i) {
    const char c = source[i];
    bool copy = false;
    if (c == kQuote) {
      // Each mark toggles the state, so a doubled mark inside quotes closes and reopens it, and
      // both marks are kept.
      in_quote = 1 - in_quote;
      copy = true;
    } else if (!blank_or_tab(c)) {
      copy = true;
    } else {
      copy = in_quote == 1;
    }
    if (!copy) continue;
    // Overflowing the destination stops the run rather than truncating.
    if (stored >= destination.size()) stop_run("Sdblkx 1");
    destination[stored++] = c;
  }
  if (in_quote == 1) {
    // An open quote keeps the trailing blanks of the line; the destination
    // already holds blanks there.
    stored += source.size() - last;
    if (stored > destination.size()) stop_run("Sdblkx 2");
  }
  quote = in_quote;
  length = to_i32(static_cast<std::int64_t>(stored));
}

void Sdblnk(std::string_view source, std::int32_t& quote, TextRef destination) {
  std::int32_t length = 0;
  Sdblkx(source, quote, destination, length);
}

// Packs the non-blank, non-tab characters of source, at most count and never past destination,
// then cuts at the first # after the first place. Example: ab #c gives ab, and #x #y gives #x.
void CCHAR(TextRef destination, std::string_view source, std::int32_t count) {
  text_blank(destination);
  const std::size_t limit = count < 1 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(count), destination.size());
  std::size_t stored = 0;
  for (std::size_t i = 0; i < source.size() && stored < limit; ++i) {
    if (!blank_or_tab(source[i])) destination[stored++] = source[i];
  }
  // A "#" at the first place stays so that a one-character probe sees it.
  for (std::size_t i = 1; i < stored; ++i) {
    if (destination[i] == '#') {
      // Blanks run to the end of destination, not only to stored.
      std::fill(destination.data() + i, destination.data() + destination.size(), kBlank);
      break;
    }
  }
}

std::string IToC(std::int32_t value) { return std::to_string(value); }

// to_chars without a format gives the shortest text that reads back to the same double, which fits
// in 32 characters.
std::string shown_value(double value) {
  std::array<char, 32> text{};
  const auto r = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), r.ptr);
}

std::string ILCHAR(std::int32_t value, std::int32_t& length) {
  std::string text = std::to_string(value);
  length = to_i32(static_cast<std::int64_t>(text.size()));
  return text;
}

// A negative value gives status 1, the text 0 and length 1.
std::string SCHNUM(std::int32_t value, std::int32_t& length, std::int32_t& status) {
  length = 1;
  status = 0;
  if (value < 0) {
    status = 1;
    return "0";
  }
  std::string text = std::to_string(value);
  length = to_i32(static_cast<std::int64_t>(text.size()));
  return text;
}

// Counts digits of the magnitude without a sign: -1234 gives 4, 0 gives 1, and 64-bit arithmetic
// lets -2147483648 give 10.
std::int32_t LENDGT(std::int32_t value) {
  std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
  std::int32_t digits = 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++digits;
  }
  return digits;
}

void IINTCH(std::string_view text, std::int32_t n, std::int32_t& flag) {
  flag = 0;
  // n outside 1..text length gives flag 0.
  if (n < 1 || static_cast<std::size_t>(n) > text.size()) return;
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    if (text[i] < '0' || text[i] > '9') return;
  }
  flag = 1;
}

void IINTC2(std::string_view text, std::int32_t n, std::int32_t& ok, std::int32_t& value) {
  ok = 0;
  value = 0;
  if (n < 1 || static_cast<std::size_t>(n) > text.size()) return;
  std::int64_t v = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return;
    // The check below stops as soon as v passes the int32 maximum, so v stays far within 64 bits.
    v = v * 10 + (c - '0');
    // On overflow ok and value stay 0.
    if (v > std::numeric_limits<std::int32_t>::max()) return;  // not converted
  }
  ok = 1;
  value = to_i32(v);
}

// position is the 0-based offset where the token starts; it returns as the 1-based place of the
// delimiter, which as a 0-based offset is the character after it. Example: ab,cd with delimiter
// comma and position 0 gives ab, length 2, position 3; the next call gives cd, position 6; a third
// gives a blank token of length 0. Negative positions count as 0.
void GetToken(std::string_view text, std::string_view delimiters, std::int32_t& position, TextRef token,
              std::int32_t& token_length) {
  const auto len = static_cast<std::int64_t>(text.size());
  const std::int64_t p = position < 0 ? 0 : position;
  if (p >= len) {
    text_blank(token);
    token_length = 0;
    position = to_i32(len + 1);
    return;
  }
  std::int64_t end = len + 1;
  // With no delimiters the token is the rest of the text.
  if (!delimiters.empty()) {
    const auto at = text.find_first_of(delimiters, static_cast<std::size_t>(p));
    if (at != std::string_view::npos) end = static_cast<std::int64_t>(at) + 1;
  }
  text_assign(token, text.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p - 1)));
  token_length = to_i32(end - p - 1);
  position = to_i32(end);
}

// Each round searches from start up to and including the next quote mark, then resumes after its
// closing quote, so matches inside quotes are skipped. Example: a 'b' b with pattern b: round one
// searches a ', the quotes at 3 and 5 are skipped, and round two finds b at 7.
void SQNDEX(std::string_view text, std::string_view pattern, std::int32_t& position) {
  position = 0;
  if (pattern.empty()) return;
  const auto len = static_cast<std::int64_t>(text.size());
  std::int64_t start = 1;
  LoopGuard guard("SQNDEX");
  while (start <= len) {
    guard.tick();
    const std::int64_t quote = find_char(text, kQuote, start);
    const std::int64_t found = find_in(text, pattern, start, quote == 0 ? len : quote);
    if (found != 0) {
      position = to_i32(found);
      return;
    }
    // A quote in one of the last two places, or no closing quote before the last place, ends with
    // position 0.
    if (quote == 0 || quote >= len - 1) return;
    const std::int64_t closing = find_char(text, kQuote, quote + 1);
    if (closing == 0 || closing == len) return;
    start = closing + 1;
  }
}

// Like SQNDEX but also skips bracketed groups, counting nesting, and searches only up to the last
// nonblank; each round opens at whichever of ( or quote comes first.
void SBQNDX(std::string_view text, std::string_view pattern, std::int32_t& position) {
  position = 0;
  if (pattern.empty()) return;
  const auto last = static_cast<std::int64_t>(text_trim_len(text));
  const auto len = static_cast<std::int64_t>(text.size());
  std::int64_t start = 1;
  LoopGuard guard("SBQNDX");
  while (start <= last) {
    guard.tick();
    const std::int64_t paren = find_char(text, '(', start);
    const std::int64_t quote = find_char(text, kQuote, start);
    if (paren == 0 && quote == 0) {
      position = to_i32(find_in(text, pattern, start, last));
      return;
    }
    const std::int64_t open = (paren == 0) ? quote : (quote == 0 ? paren : std::min(paren, quote));
    const std::int64_t found = find_in(text, pattern, start, open);
    if (found != 0) {
      position = to_i32(found);
      return;
    }
    if (open >= last) return;
    std::int64_t close = 0;
    // A quoted stretch ends at the next quote; brackets inside it are not counted.
    if (text[static_cast<std::size_t>(open - 1)] == kQuote) {
      close = find_char(text, kQuote, open + 1);
    } else {
      // Quotes inside brackets are ordinary characters here.
      std::int64_t depth = 1;
      for (std::int64_t p = open + 1; p <= len; ++p) {
        const char c = text[static_cast<std::size_t>(p - 1)];
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) {
          close = p;
          break;
        }
      }
    }
    // An unclosed group or quote ends with position 0.
    if (close == 0) return;
    // The character after a group that closes just before the last non-blank
    // one is searched too (the loop runs while start <= last).
    start = close + 1;
  }
}

// Fixed width 30: longer text is cut, shorter text blank-padded; only a..z change.
std::string SLTOU(std::string_view text) {
  constexpr std::size_t kWidth = 30;
  std::string out(kWidth, kBlank);
  const std::size_t n = std::min(kWidth, text.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

void SFLDEP(std::string_view source, TextRef destination) { text_assign(destination, source); }

// Statuses: -1 for bad bounds or no NUL in start..end, 1 when value is too short and the text is
// cut, though length is still nul-start. Example: start 11 and a NUL at 15 give length 4,
// characters 11..14.
void DBFZPK(TextVec pool, std::int32_t n, std::int32_t end, std::int32_t start, std::int32_t& length, TextRef value,
            std::int32_t& status) {
  text_blank(value);
  length = 0;
  status = 0;
  const std::int64_t total = pool_chars(pool, n);
  if (total < 0 || start < 1 || end < start || end > total) {
    status = -1;
    return;
  }
  std::int32_t nul = 0;
  std::int32_t scan_status = 0;
  // A one-character view holding NUL; a plain "\0" literal would give an empty string_view.
  SCANDX(pool, n, end, start, std::string_view("\0", 1), nul, scan_status);
  if (scan_status != 0 || nul == 0) {
    status = -1;
    return;
  }
  length = nul - start;
  if (length == 0) return;  // an empty value
  std::int32_t copy_status = 0;
  SCVUCA(pool, n, end, start, nul - 1, value, copy_status);
  if (copy_status == 1) {
    status = 1;
  } else if (copy_status != 0) {
    status = -1;
  }
}

void SCANDX(TextVec pool, std::int32_t n, std::int32_t end, std::int32_t start, std::string_view pattern,
            std::int32_t& position, std::int32_t& status) {
  position = 0;
  status = 0;
  const std::int64_t total = pool_chars(pool, n);
  if (total < 0 || start < 1 || start > end || end > total) {
    status = 1;
    return;
  }
  if (pattern.empty()) return;
  const std::int64_t a = pool.elem_len();
  const std::string_view all = pool_text(pool);
  const std::int64_t first_element = (start - 1) / a + 1;
  const std::int64_t last_element = (end - 1) / a + 1;
  for (std::int64_t e = first_element; e <= last_element; ++e) {
    const std::int64_t from = (e == first_element) ? start : (e - 1) * a + 1;
    const std::int64_t to = (e == last_element) ? end : e * a;
    const std::int64_t found = find_in(all, pattern, from, to);
    if (found != 0) {
      position = to_i32(found);
      return;
    }
    if (e < last_element) {
      std::int32_t across = 0;
      SCVNDX(pool, n, end, to_i32(from), to_i32(e), pattern, across);
      if (across != 0) {
        position = across;
        return;
      }
    }
  }
}

// Tries only places whose match would run past the element's end and still end by end. Example:
// elements of 4, pattern of 3, element 1 try places 3 and 4. A one-character pattern cannot cross,
// so it gives 0.
void SCVNDX(TextVec pool, std::int32_t n, std::int32_t end, std::int32_t first, std::int32_t element,
            std::string_view pattern, std::int32_t& position) {
  position = 0;
  const std::int64_t total = pool_chars(pool, n);
  const auto plen = static_cast<std::int64_t>(pattern.size());
  if (total < 0 || end > total || plen < 2 || element < 1 || element > n) return;
  const std::int64_t a = pool.elem_len();
  const std::int64_t element_end = static_cast<std::int64_t>(element) * a;
  const std::int64_t from = std::max({static_cast<std::int64_t>(first), element_end - plen + 2, element_end - a + 1});
  const std::string_view all = pool_text(pool);
  for (std::int64_t p = from; p <= element_end && p + plen - 1 <= end; ++p) {
    if (all.compare(static_cast<std::size_t>(p - 1), pattern.size(), pattern) == 0) {
      position = to_i32(p);
      return;
    }
  }
}

// Statuses: -2 for bad arguments, -1 when stop or end lies past the pool, 1 when the stretch is
// longer than value, which keeps only its first value.size() characters. Example: elements of 8
// and start 11 give element 2, place 3.
void SCVUCA(TextVec pool, std::int32_t n, std::int32_t end, std::int32_t start, std::int32_t stop, TextRef value,
            std::int32_t& status) {
  status = 0;
  const std::int64_t a = pool.elem_len();
  if (n < 1 || n > pool.size() || a < 1 || value.size() < 1 || end < 1 || start < 1 || stop < start) {
    status = -2;
    return;
  }
  if (stop > end || end > static_cast<std::int64_t>(n) * a) {
    status = -1;
    return;
  }
  std::int32_t count = stop - start + 1;
  if (static_cast<std::size_t>(count) > value.size()) status = 1;
  std::int32_t element = to_i32((start - 1) / a + 1);
  std::int32_t place = to_i32((start - 1) % a + 1);
  SMOVAV(pool, n, place, element, count, value);
}

// element, place and count are in-out: afterwards they point past the last character copied and
// count holds what was left, so a caller can continue. Example: elements of 4, element 1, place 3,
// count 3 copy positions 3..5 and leave element 2, place 2, count 0.
void SMOVAV(TextVec pool, std::int32_t n, std::int32_t& place, std::int32_t& element, std::int32_t& count,
            TextRef value) {
  // Early returns leave value blank, as do places past the copied characters.
  text_blank(value);
  const std::int64_t a = pool.elem_len();
  if (a < 1 || count < 1 || element < 1 || place < 1 || place > a) return;
  // Never reads past min(n, pool.size()) elements.
  const std::int64_t elements = std::min<std::int64_t>(n, pool.size());
  const std::int64_t pos = (static_cast<std::int64_t>(element) - 1) * a + place;
  const std::int64_t available = elements * a - pos + 1;
  if (available <= 0) return;
  const std::int64_t take =
      std::min({static_cast<std::int64_t>(count), static_cast<std::int64_t>(value.size()), available});
  std::memcpy(value.data(), pool.data() + (pos - 1), static_cast<std::size_t>(take));
  const std::int64_t next = pos + take;
  element = to_i32((next - 1) / a + 1);
  place = to_i32((next - 1) % a + 1);
  count = to_i32(count - take);
}

// Writes exactly count characters: text first, then blanks if text is shorter; a stretch past the
// pool ends the run through ERROR. element and place advance as in SMOVAV.
void SMOVVA(std::string_view text, std::int32_t count, std::int32_t& place, std::int32_t& element, TextVec pool) {
  if (count < 1) return;
  const std::int64_t a = pool.elem_len();
  if (a < 1 || element < 1 || place < 1 || place > a) ERROR("SMOVVA");
  const std::int64_t pos = (static_cast<std::int64_t>(element) - 1) * a + place;
  if (pos + count - 1 > pool.size() * a) ERROR("SMOVVA");
  char* out = pool.data() + (pos - 1);
  const std::size_t from_text = std::min(static_cast<std::size_t>(count), text.size());
  std::memcpy(out, text.data(), from_text);
  std::fill(out + from_text, out + count, kBlank);
  const std::int64_t next = pos + count;
  element = to_i32((next - 1) / a + 1);
  place = to_i32((next - 1) % a + 1);
}

// Right-justifies in width; too many digits give width asterisks, so 12345 at width 3 gives ***
// and -7 at width 4 gives two blanks then -7.
std::string right_int(std::int64_t value, int width) {
  const std::string digits = std::to_string(value);
  const auto w = static_cast<std::size_t>(width < 0 ? 0 : width);
  if (digits.size() > w) return std::string(w, '*');
  return std::string(w - digits.size(), ' ') + digits;
}

}  // namespace tna
