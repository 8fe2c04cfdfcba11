// Differential test of the format interpreter against gfortran.
//
// A small Fortran program (below, our own) reads (format, items) cases from a
// file, writes each with the format and records what came out; the same cases
// go through our interpreter and the two outputs must agree line for line.
// Real values travel as their 64-bit patterns in hexadecimal, so both sides
// see exactly the same double. The test also compares the formatted read of
// one real field with F40.0. Skipped (with a notice) when gfortran is absent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/format.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {

using namespace ::tna::io;  // NOLINT(google-build-using-namespace)
namespace {

namespace fs = std::filesystem;

// The Fortran side of the comparison. Each case is a header line (kind, count, format length, text
// length, logical, two 16-digit hexadecimal patterns), then the format line, then a text line only
// when the text length is positive. For each case the program writes an "@@ n" marker, the records
// of the write, and "#ERR#" when iostat reports a failure. Items are built per repetition i:
// integer bits+i-1, real rv*i, the text, an alternating logical, or the four of M.
constexpr const char* kProgram = R"F90(
program fmtdiff
  implicit none
  character(len=8192) :: line, fmt, txt
  character(len=512) :: msg
  character(len=1) :: kind
  integer :: ios, cnt, flen, tlen, i, ncase
  integer(8) :: bits, rbits
  real(8) :: rv, mv
  logical :: lv
  open(10, file='cases.txt', status='old', action='read')
  open(11, file='gfortran.txt', status='replace', action='write')
  ncase = 0
  do
    read(10, '(A)', iostat=ios) line
    if (ios /= 0) exit
    ncase = ncase + 1
    read(line, '(A1,1X,I6,1X,I6,1X,I6,1X,L1,1X,Z16,1X,Z16)') kind, cnt, flen, tlen, lv, bits, rbits
    read(10, '(A)') fmt
    txt = ' '
    if (tlen > 0) read(10, '(A)') txt
    rv = transfer(bits, rv)
    mv = transfer(rbits, mv)
    write(11, '(A,I0)') '@@ ', ncase
    ios = 0
    select case (kind)
    case ('N')
      write(11, fmt(1:flen), iostat=ios, iomsg=msg)
    case ('I')
      write(11, fmt(1:flen), iostat=ios, iomsg=msg) (bits + int(i - 1, 8), i = 1, cnt)
    case ('R')
      write(11, fmt(1:flen), iostat=ios, iomsg=msg) (rv * real(i, 8), i = 1, cnt)
    case ('T')
      write(11, fmt(1:flen), iostat=ios, iomsg=msg) (txt(1:tlen), i = 1, cnt)
    case ('L')
      write(11, fmt(1:flen), iostat=ios, iomsg=msg) (lv .neqv. (mod(i, 2) == 0), i = 1, cnt)
    case ('M')
      write(11, fmt(1:flen), iostat=ios, iomsg=msg) &
        (txt(1:tlen), bits + int(i - 1, 8), mv * real(i, 8), lv, i = 1, cnt)
    case ('F')
      read(txt(1:tlen), '(F40.0)', iostat=ios) rv
      if (ios == 0) write(11, '(Z16.16)') transfer(rv, bits)
    end select
    if (ios /= 0) write(11, '(A)') '#ERR#'
  end do
  close(11)
end program fmtdiff
)F90";

// A fixed-seed generator whose sequence does not depend on the library.
struct FormatRng {
  // The generator state; each call to next adds to it, so the whole sequence depends only on the
  // starting value.
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // n must be at least 1; the result lies in 0..n-1.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  // Both ends are included: range(1, 40) gives 1 to 40.
  int range(int lo, int hi) { return lo + below(hi - lo + 1); }
  // chance(5) is true about one time in five.
  bool chance(int one_in) { return below(one_in) == 0; }
};

struct FormatCase {
  char kind = 'N';  // N none, I integer, R real, T text, L logical, M mixed (A, I, R, L), F read
  // Number of repetitions of the item list; an M repetition adds four items.
  int count = 1;
  std::string fmt;
  // For I, the first integer as a two's-complement pattern; for R, the real's bit pattern; for M,
  // the integer.
  std::uint64_t bits = 0;
  std::uint64_t real_bits = 0;  // M: the real item
  // The A item for T and M, or the field read by F.
  std::string text;
  // For L, the first logical, which then alternates; for M, the same logical in every repetition.
  bool l = false;
  bool read_must_fail = false;  // F: a form gfortran tolerates that we refuse on purpose
};

// Correctly rounded decimal to double; subnormal results are fine here.
double dec(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// bit_cast keeps the exact pattern, including NaN payloads and the sign of zero.
double from_bits(std::uint64_t b) { return std::bit_cast<double>(b); }
std::uint64_t to_bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Sixteen upper-case hexadecimal digits, zero-padded, so a read result can be compared as a string
// with the program's Z16.16 line.
std::string hex16(std::uint64_t b) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016" PRIX64, b);
  return buf;
}

// Mirrors the Fortran program for one case, giving the lines it should have written after the
// case's marker.
std::vector<std::string> our_output(const FormatCase& c) {
  std::vector<std::string> lines;
  if (c.kind == 'F') {
    double v = 0;
    // A refused read becomes the same single "#ERR#" line the program writes.
    if (format_read_real(c.text, v) != kOk) {
      lines.emplace_back("#ERR#");
    } else {
      lines.push_back(hex16(to_bits(v)));
    }
    return lines;
  }
  std::vector<Item> items;
  const auto iv = static_cast<std::int64_t>(c.bits);
  const double rv = from_bits(c.bits);
  for (int i = 1; i <= c.count; ++i) {
    switch (c.kind) {
      // The arithmetic is in 64 bits, like the program's bits + int(i - 1, 8).
      case 'I': items.emplace_back(static_cast<long long>(iv + (i - 1))); break;
      case 'R': items.emplace_back(rv * static_cast<double>(i)); break;
      case 'T': items.emplace_back(std::string_view(c.text)); break;
      case 'L': items.emplace_back(c.l != (i % 2 == 0)); break;
      // Four items per repetition, in the program's order: text, integer, real, logical.
      case 'M':
        items.emplace_back(std::string_view(c.text));
        items.emplace_back(static_cast<long long>(iv + (i - 1)));
        items.emplace_back(from_bits(c.real_bits) * static_cast<double>(i));
        items.emplace_back(c.l);
        break;
      default: break;
    }
    // N writes with no items, so one pass is enough.
    if (c.kind == 'N') break;
  }
  const WriteResult r = format_write(c.fmt, items);
  if (r.status != kOk) {
    lines.emplace_back("#ERR#");
  } else {
    // Each record becomes one line, which is compared with one line of gfortran's output.
    lines = r.records;
  }
  return lines;
}

// ---- value pools ----

std::vector<double> special_reals() {
  const double inf = std::numeric_limits<double>::infinity();
  // Both zeros, NaNs of both signs, both infinities, the largest and smallest normal magnitudes,
  // and subnormals at both ends of their range.
  return {0.0,
          -0.0,
          std::numeric_limits<double>::quiet_NaN(),
          from_bits(0xFFF8000000000001ull),  // NaN with the sign bit
          inf,
          -inf,
          DBL_MAX,
          -DBL_MAX,
          DBL_MIN,
          -DBL_MIN,
          std::numeric_limits<double>::denorm_min(),
          -std::numeric_limits<double>::denorm_min(),
          from_bits(0x000FFFFFFFFFFFFFull),  // largest subnormal
          std::nextafter(DBL_MIN, 0.0)};
}

std::vector<double> edge_reals() {
  std::vector<double> v = {1.0,    -1.0,   0.5,     0.125,   0.375,      2.5,      3.5,     -2.5,    9.9999,
                           9.9995, 99.995, 999.95,  999.5,   0.99995,    0.099999, 0.09995, 1e23,    1e22,
                           0.0125, 2.0e-6, -123456, 3600.0,  293.15,     1500.0,   0.3,     0.8,     20.0,
                           1e100,  1e-100, 1e300,   1e-300,  1e-310,     5e-324,   1.5,     0.05,    0.15,
                           0.25,   0.45,   1e10,    12345.6, -1234.5678, 0.99996,  1.0e7,   99999.5, 9999.5};
  // Decimal powers 1e-323 to 1e307 in steps of 7 (91 values), each with its two neighbouring
  // doubles.
  for (int k = -323; k <= 308; k += 7) {
    const double p = dec("1e" + std::to_string(k));
    v.push_back(p);
    v.push_back(std::nextafter(p, 0.0));
    v.push_back(std::nextafter(p, DBL_MAX));
  }
  for (int d = 1; d <= 9; ++d) {
    const double top = std::pow(10.0, d) - 0.5;  // G switches to E form here
    v.push_back(top);
    v.push_back(std::nextafter(top, 0.0));
    v.push_back(std::nextafter(top, DBL_MAX));
    // The lower edge at which rounding to d digits reaches 0.1, e.g. 0.1 - 0.005 = 0.095 for d =
    // 1, plus its neighbours.
    const double low = dec("0.1") - 0.5 * std::pow(10.0, -d - 1);
    v.push_back(low);
    v.push_back(std::nextafter(low, 0.0));
    v.push_back(std::nextafter(low, 1.0));
  }
  return v;
}

double random_real(FormatRng& r) {
  switch (r.below(4)) {
    case 0: {  // any finite bit pattern: the whole exponent range
      for (;;) {
        const std::uint64_t b = r.next();
        // An exponent field of all ones is an infinity or NaN; these are skipped and another
        // pattern is drawn.
        if (((b >> 52) & 0x7ff) != 0x7ff) return from_bits(b);
      }
    }
    case 1: {  // a short decimal: near ties when rounded to fewer digits
      const int digits = r.range(1, 9);
      std::string s = r.chance(3) ? "-" : "";
      for (int i = 0; i < digits; ++i) s.push_back(static_cast<char>('0' + r.below(10)));
      // Digits scaled by a decimal exponent, e.g. "-437e-3" is -0.437.
      s += "e" + std::to_string(r.range(-25, 25));
      return dec(s);
    }
    case 2: {  // exact binary ties
      // k + 0.5 scaled by 2^0 to 2^-12 is exact, and its decimal expansion ends in 5: 2.5 * 2^-1 =
      // 1.25.
      const double m = static_cast<double>(r.range(0, 2000000)) + 0.5;
      return std::ldexp(m, -r.range(0, 12)) * (r.chance(4) ? -1.0 : 1.0);
    }
    default: {  // everyday magnitudes
      // 53 random bits times 2^-53 give an exactly representable value in [0, 1), which is then
      // scaled by 2^-20 to 2^40.
      const double m = static_cast<double>(r.next() >> 11) * 0x1.0p-53;
      return std::ldexp(m, r.range(-20, 40)) * (r.chance(4) ? -1.0 : 1.0);
    }
  }
}

double pick_real(FormatRng& r, const std::vector<double>& specials, const std::vector<double>& edges) {
  // One draw in ten takes a special value, three take an edge value, and six take a random one.
  const int c = r.below(10);
  if (c == 0) return specials[static_cast<std::size_t>(r.below(static_cast<int>(specials.size())))];
  if (c <= 3) return edges[static_cast<std::size_t>(r.below(static_cast<int>(edges.size())))];
  return random_real(r);
}

std::int64_t pick_int(FormatRng& r) {
  static const std::int64_t pool[] = {0,
                                      1,
                                      -1,
                                      7,
                                      -42,
                                      2147483647,
                                      -2147483647 - 1,
                                      std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int64_t>::min(),
                                      999999,
                                      -99999,
                                      1000000000,
                                      100};
  if (r.chance(3)) return pool[r.below(static_cast<int>(std::size(pool)))];
  // Shifting right by at least 1 keeps v below 2^63, so it stays non-negative and negating it
  // cannot overflow.
  std::int64_t v = static_cast<std::int64_t>(r.next() >> static_cast<unsigned>(r.range(1, 63)));
  return r.chance(3) ? -v : v;
}

std::string pick_text(FormatRng& r) {
  static const char alphabet[] = "abcXYZ 019'\"-_.,()@";
  std::string s;
  const int n = r.range(0, 14);
  // sizeof - 1 leaves out the terminating NUL; texts are 0 to 14 characters and can contain both
  // quote characters.
  for (int i = 0; i < n; ++i) s.push_back(alphabet[r.below(static_cast<int>(sizeof alphabet) - 1)]);
  return s;
}

// Blanks inside tokens and lower-case letters must not change anything.
std::string disguise(FormatRng& r, const std::string& f) {
  std::string out;
  bool in_literal = false;
  char quote = 0;
  for (const char c : f) {
    if (in_literal) {
      out.push_back(c);
      if (c == quote) in_literal = false;  // a doubled quote re-enters at once
      continue;
    }
    if (c == '\'' || c == '"') {
      in_literal = true;
      quote = c;
      out.push_back(c);
      continue;
    }
    // About one character in five outside literals gets a blank before it; about half of the
    // capital letters are lowered. Both programs read the same disguised text.
    if (r.chance(5)) out.push_back(' ');
    out.push_back(c >= 'A' && c <= 'Z' && r.chance(2) ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

std::string real_descriptor(FormatRng& r) {
  const int kind = r.below(6);
  std::string prefix;
  // An optional scale factor from -3 to 4, e.g. "-2P,", and an optional sign control.
  if (r.chance(5)) prefix += std::to_string(r.range(-3, 4)) + "P,";
  if (r.chance(6)) prefix += r.chance(2) ? "SP," : "SS,";
  // An exponent width E0 to E4 in about one descriptor in three.
  auto exp_part = [&r]() { return r.chance(3) ? "E" + std::to_string(r.range(0, 4)) : std::string(); };
  int w = 0;
  int d = 0;
  switch (kind) {
    case 0:
    case 1:  // F, with the minimal width and fields too narrow
      // One F in eight uses width 0. Otherwise d may exceed w by 2, e.g. w = 3 with d up to 5,
      // which gives fields too narrow for the value.
      w = r.chance(8) ? 0 : r.range(1, 40);
      d = r.range(0, std::min(w == 0 ? 12 : w + 2, 25));
      return prefix + "F" + std::to_string(w) + "." + std::to_string(d);
    case 2:
      w = r.range(1, 40);
      d = r.range(0, std::min(w, 20));
      return prefix + "E" + std::to_string(w) + "." + std::to_string(d) + exp_part();
    case 3:
      w = r.range(1, 40);
      d = r.range(0, std::min(w, 20));
      return prefix + (r.chance(2) ? "ES" : "EN") + std::to_string(w) + "." + std::to_string(d) + exp_part();
    default:
      w = r.range(1, 40);
      // d is at most min(w, 18); G may also get an exponent width.
      d = r.range(0, std::min(w, 18));
      return prefix + "G" + std::to_string(w) + "." + std::to_string(d) + exp_part();
  }
}

// True when a numeric field's value lies beyond the range of a double (which
// we refuse and gfortran reads as an infinity).
bool beyond_double_range(const std::string& field) {
  // The field is rewritten into strtod syntax: blanks are dropped, D becomes e, and a sign after a
  // digit starts an exponent, so "1.5-3" becomes "1.5e-3" and "-1D400" becomes "-1e400".
  std::string t;
  for (const char c : field) {
    if (c == ' ') continue;
    if (c == 'd' || c == 'D') {
      t.push_back('e');
    } else if ((c == '+' || c == '-') && !t.empty() && t.back() != 'e' && t.back() != 'E') {
      t.push_back('e');
      t.push_back(c);
    } else {
      t.push_back(c);
    }
  }
  // strtod returns an infinity only on overflow; an underflow such as "1e-400" gives 0 or a
  // subnormal, so it is not counted as beyond the range.
  return std::isinf(std::strtod(t.c_str(), nullptr));
}

// TNA_FORMAT_DIFF_SEED and TNA_FORMAT_DIFF_SCALE (environment) run a larger
// or different random sample by hand; the suite uses the fixed defaults.
std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  // Unset or empty means the default; a non-numeric value reads as 0.
  if (v == nullptr || *v == '\0') return fallback;
  return std::strtoull(v, nullptr, 10);
}

std::vector<FormatCase> generate() {
  FormatRng r{env_number("TNA_FORMAT_DIFF_SEED", 20240611)};
  // The scale is at least 1 and multiplies only the counts of the random loops.
  const int scale = static_cast<int>(std::max<std::uint64_t>(1, env_number("TNA_FORMAT_DIFF_SCALE", 1)));
  const std::vector<double> specials = special_reals();
  const std::vector<double> edges = edge_reals();
  std::vector<FormatCase> cases;
  // The returned reference stays valid only until the next add, since push_back may reallocate;
  // each caller uses it at once.
  auto add = [&](char kind, int count, std::string fmt) -> FormatCase& {
    FormatCase c;
    c.kind = kind;
    c.count = count;
    c.fmt = std::move(fmt);
    cases.push_back(std::move(c));
    return cases.back();
  };

  // Every special and edge value in a spread of widths of every real descriptor.
  static const char* const kSpecialFormats[] = {
      "(F1.0)",   "(F2.0)",   "(F3.0)",   "(F4.1)",    "(F5.2)",    "(F7.1)",     "(F8.0)",     "(F9.2)",
      "(F10.3)",  "(F0.0)",   "(F0.3)",   "(SP,F3.0)", "(SP,F4.0)", "(SP,F8.0)",  "(SP,F9.0)",  "(SP,F0.2)",
      "(E10.3)",  "(E8.1)",   "(E9.2)",   "(1PE11.4)", "(1PE13.6)", "(E12.3E4)",  "(E12.3E0)",  "(ES10.3)",
      "(EN12.3)", "(G12.6)",  "(G10.3)",  "(G3.1)",    "(G5.1)",    "(G12.3E4)",  "(SP,G12.6)", "(ES12.3E1)",
      "(F330.1)", "(F40.30)", "(E30.20)", "(G25.17)",  "(1PG14.0)", "(-2PE12.3)", "(4PE12.3)",  "(2PF12.3)"};
  for (const double v : specials) {
    // 14 specials times 40 formats: 560 cases.
    for (const char* f : kSpecialFormats) add('R', 1, f).bits = to_bits(v);
  }
  for (const double v : edges) {
    // Six random descriptors for each edge value.
    for (int j = 0; j < 6; ++j) add('R', 1, "(" + real_descriptor(r) + ")").bits = to_bits(v);
  }
  // Random values with random real descriptors.
  for (int j = 0; j < 3500 * scale; ++j) {
    std::string f = "(" + real_descriptor(r) + ")";
    // About one format in five is disguised.
    if (r.chance(5)) f = disguise(r, f);
    add('R', 1, f).bits = to_bits(pick_real(r, specials, edges));
  }
  // EN next to every power of ten and in subnormals, with many digits: the
  // reference forms these digits in its own way.
  for (int k = -323; k <= 308; ++k) {
    // The double nearest to 10^k. Adding -2 to 2 to its pattern steps through neighbouring
    // doubles.
    const std::uint64_t b = to_bits(dec("1e" + std::to_string(k)));
    for (int n = -2; n <= 2; ++n) {
      // For odd k only the nearest double is used; even k gets all five.
      if (k % 2 != 0 && n != 0) continue;
      add('R', 1, "(EN50." + std::to_string(r.range(12, 26)) + ")").bits = b + static_cast<std::uint64_t>(n);
    }
  }
  for (int j = 0; j < 200; ++j) {
    // A shift of at least 12 leaves fewer than 53 bits, so the exponent field is zero and the
    // value is a subnormal; zero is replaced by the smallest one.
    const std::uint64_t b = r.next() >> static_cast<unsigned>(r.range(12, 62));
    add('R', 1, "(EN40." + std::to_string(r.range(0, 24)) + ")").bits = b == 0 ? 1 : b;
  }
  // G next to the limits of its F range, 10^s - 0.5 x 10^(s-d): the doubles
  // nearest to them are classified by the reference's own comparison.
  for (int d = 1; d <= 20; ++d) {
    for (int s = -1; s <= d; ++s) {
      // d nines and a 5 scaled by 10^(s-d-1); for d = 2 and s = 1, "995e-2" is 9.95 = 10 - 0.5 x
      // 10^-1.
      const std::string limit = std::string(static_cast<std::size_t>(d), '9') + "5e" + std::to_string(s - d - 1);
      const std::uint64_t b = to_bits(dec(limit));
      for (int n = -2; n <= 2; ++n) {
        // A width of d + 12 leaves room for either form G can choose.
        add('R', 1, "(G" + std::to_string(d + 12) + "." + std::to_string(d) + ")").bits =
            b + static_cast<std::uint64_t>(n);
      }
    }
  }
  // Exact expansions and very wide fields.
  for (int j = 0; j < 40; ++j) {
    const double v = random_real(r);
    // F400 writes the value out in full with up to 60 decimals; E800 with 700 to 780 digits shows
    // long exact expansions.
    add('R', 1, "(F400." + std::to_string(r.range(0, 60)) + ")").bits = to_bits(v);
    add('R', 1, "(E800." + std::to_string(r.range(700, 780)) + ")").bits = to_bits(v);
  }
  add('R', 1, "(-700PE800.760)").bits = to_bits(1e300);  // exponent beyond 999
  add('R', 1, "(-700PE800.760E4)").bits = to_bits(1e300);
  // Scale factors outside what E editing accepts: an error on both sides.
  for (const char* f : {"(5P,E12.3)", "(-3P,E12.3)", "(E12.0)", "(G12.0)", "(2PG14.0)", "(-3PG14.1)"}) {
    // Each rejected form is tried with a large value and with zero.
    add('R', 1, f).bits = to_bits(1.5e10);
    add('R', 1, f).bits = to_bits(0.0);
  }

  // Integers.
  for (int j = 0; j < 700 * scale; ++j) {
    std::string f;
    // Width 0 in one case in six, and SP in one in six. Iw.m takes half the cases with m up to w
    // (up to 5 when w is 0); G takes a quarter with width at least 1.
    const int w = r.chance(6) ? 0 : r.range(1, 25);
    if (r.chance(6)) f += "SP,";
    switch (r.below(4)) {
      case 0: f += "I" + std::to_string(w); break;
      case 1:
      case 2: f += "I" + std::to_string(w) + "." + std::to_string(r.range(0, w == 0 ? 5 : w)); break;
      default: f += "G" + std::to_string(w == 0 ? 1 : w) + "." + std::to_string(r.range(0, 8)); break;
    }
    add('I', 1, "(" + f + ")").bits = static_cast<std::uint64_t>(pick_int(r));
  }
  for (const char* f : {"(I5.0)", "(I0.0)", "(I1.0)", "(SP,I0.0)", "(SP,I3.0)", "(SP,I3)", "(I0)"}) {
    // Minimum digits 0 with value 0, with and without a sign.
    add('I', 1, f).bits = 0;
  }

  // Texts and logicals (also through G).
  for (int j = 0; j < 250; ++j) {
    FormatCase& c = add('T', 1, "");
    c.text = pick_text(r);
    switch (r.below(3)) {
      case 0: c.fmt = "(A)"; break;
      case 1: c.fmt = "(A" + std::to_string(r.range(1, 18)) + ")"; break;
      // Text through G as well as A and Aw.
      default: c.fmt = "(G" + std::to_string(r.range(1, 18)) + "." + std::to_string(r.range(0, 5)) + ")"; break;
    }
  }
  for (int j = 0; j < 60; ++j) {
    FormatCase& c = add('L', 1, "");
    c.l = r.chance(2);
    // A logical through Lw or through G.
    c.fmt = r.chance(2) ? "(L" + std::to_string(r.range(1, 8)) + ")"
                        : "(G" + std::to_string(r.range(1, 8)) + "." + std::to_string(r.range(0, 3)) + ")";
  }

  // Records, positions, groups, reversion, literals, signs, scale factors.
  struct Structural {
    char kind;
    int count;
    const char* fmt;
  };
  // Each entry pairs a kind and count with a format; the count sets how many item lists the format
  // consumes, which exercises reversion and the colon.
  static const Structural kStructural[] = {
      {'I', 1, "(I3,'a',:,'b',I3)"},
      {'I', 3, "(I3,'a',:,'b',I3)"},
      {'I', 3, "(2(I3,'a'))"},
      {'I', 8, "(I3,2(I3,'a'),'z')"},
      {'I', 8, "(I3,2(I3,(I2,'q')),'z')"},
      {'I', 3, "(2(I3,/))"},
      {'I', 5, "(I4,3/,I4)"},
      {'I', 7, "(1X,I3,2(/,2X,2I4),:,'end')"},
      {'I', 6, "(3I4)"},
      {'I', 3, "(SP,I3,(I3))"},
      {'I', 4, "(I3,SS,I3,SP,I3,S,I3)"},
      {'I', 2, "(T5,I3,T1,I2)"},
      {'I', 2, "(I6,TL3,I2)"},
      {'I', 2, "(I2,TR4,I2,5X)"},
      {'I', 2, "(I2,TL10,I2)"},
      {'I', 1, "(BN,I5,BZ)"},
      {'I', 0, "(I3,'x')"},
      {'I', 12, "(1X,3(I2,','),'|')"},
      {'R', 3, "(1P,E10.2,(E10.2))"},
      {'R', 4, "(2PE12.3,F10.3,0PF10.3,E12.3)"},
      {'R', 3, "(-1PE12.4,G12.4,ES12.4)"},
      {'R', 2, "(1PE11.4,1X,1PE13.6)"},
      {'R', 5, "(2(F8.3,1X),:,'/')"},
      {'R', 3, "(1P, E 7. 0, 0P,F10. 4)"},
      {'R', 2, "(F10.2,/,1PE11.4)"},
      {'T', 2, "(A,5X)"},
      {'T', 2, "(A,5X,'|')"},
      {'T', 2, "(A,T10)"},
      {'T', 1, "(A,TL5,'x')"},
      {'T', 1, "(A,TL1,'x')"},
      {'T', 2, "(A,5X,/,A)"},
      {'T', 3, "(1X,A,/,/,/,/)"},
      {'T', 1, "( '+' , A , / )"},
      {'T', 1, "(/, 1X, A, // )"},
      {'T', 1, "(/ 1X, 'SOLCYC cycle number: ', A)"},
      {'T', 1, "(1X , 'TABLE OUTPUT WITH ZENTS = ''' , A , '''' )"},
      {'T', 1, "(8X, 'Map: ', 2X, '\"', A, '\"' )"},
      {'T', 1, "(\"say \"\"\",A,\"\"\" and 'so'\")"},
      {'T', 2, "(A,T3,'x',T1,A)"},
      {'N', 0, "(1X)"},
      {'N', 0, "(5X)"},
      {'N', 0, "(5X,'')"},
      {'N', 0, "(T5,'x',T2,'y')"},
      {'N', 0, "('a',2/,'b')"},
      {'N', 0, "(/)"},
      {'N', 0, "()"},
      {'N', 0, "('x',I3)"},
      {'N', 0, "('1')"},
      {'N', 0, "( 'End_Header' )"},
      {'N', 0, "(1X, '  Max delta T = Not calculated ')"},
      {'N', 0, "(3('ab'),2('c',:,'d'))"},
      {'L', 3, "(L2,2(1X,L3))"},
      {'M', 1, "(1X,A,1X,I10,4X,F10.2,L2)"},
      {'M', 2, "(A,',',I10,',',1PE11.4,L1)"},
      {'M', 3, "(A6,I4,G12.5,L3)"},
      {'M', 1, "(G8.2,G8.2,G12.5,G4.1)"},
      {'M', 2, "(2X, 'Comment: ', A, I4, G10.3, L1)"},
  };
  for (const Structural& s : kStructural) {
    for (int j = 0; j < 4; ++j) {
      // Four copies of each entry, each with fresh values.
      FormatCase& c = add(s.kind, s.count, s.fmt);
      c.l = r.chance(2);
      c.text = pick_text(r);
      if (s.kind == 'R' || s.kind == 'M') {
        c.bits = to_bits(pick_real(r, specials, edges));
        if (s.kind == 'M') {
          // For M the real moves to real_bits, and bits carries an integer from -5000 to 5000.
          c.real_bits = c.bits;
          c.bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(r.range(-5000, 5000)));
        }
      } else {
        c.bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(r.range(-500, 500)));
      }
      // The fourth copy of each entry is disguised.
      if (j == 3) c.fmt = disguise(r, c.fmt);
    }
  }

  // Formatted read of one real field with F40.0.
  auto add_read = [&](std::string field, bool must_fail) {
    FormatCase& c = add('F', 1, "(F40.0)");
    // Right-justifying to 40 characters puts a short field entirely inside the F40.0 field.
    if (field.size() < 40) field.insert(0, 40 - field.size(), ' ');
    c.text = field;
    c.read_must_fail = must_fail;
  };
  for (const char* f : {"1.5-3",
                        " 1 2 ",
                        "1.5D+3",
                        "1.5d3",
                        "1.5e3",
                        "1.5E-3",
                        "-0",
                        "+.5",
                        "5.",
                        "1.5 e 3",
                        "",
                        "   ",
                        "0",
                        "-1.5+3",
                        "1e-320",
                        "-1e-400",
                        "1e-400",
                        "4.9406564584124654e-324",
                        "2.4703282292062327e-324",
                        "2.4703282292062328e-324",
                        "1.7976931348623157e308",
                        "0.000000000000000000000000000000001",
                        "123456789012345678901234567890",
                        "1.00000000000000011102230246251565404236316680908203125",
                        "9007199254740993",
                        "1e",
                        "1.5e+",
                        "abc",
                        "1..2",
                        "1+",
                        "1.5e3.2",
                        "1e5e5",
                        "1.5-",
                        "0x10",
                        "1,5"}) {
    add_read(f, false);
  }
  // Forms gfortran tolerates that we refuse: no digits, non-numbers, overflow.
  for (const char* f : {"+", "-", ".", "E5", "-.", "--1", "Inf", "NaN", "Infinity", "-inf", "1e400", "-1e999"}) {
    add_read(f, true);
  }
  // Random fields: an optional sign, 0 to 12 digits on each side of an optional point (a lone "7"
  // when both sides are empty), and half the time an exponent mark from the list followed by 0 to
  // 330.
  for (int j = 0; j < 400 * scale; ++j) {
    std::string s;
    if (r.chance(3)) s.push_back(r.chance(2) ? '-' : '+');
    const int a = r.range(0, 12);
    const int b = r.range(0, 12);
    for (int i = 0; i < a; ++i) s.push_back(static_cast<char>('0' + r.below(10)));
    if (b > 0 || r.chance(2)) s.push_back('.');
    for (int i = 0; i < b; ++i) s.push_back(static_cast<char>('0' + r.below(10)));
    if (a + b == 0) s.push_back('7');
    if (r.chance(2)) {
      static const char* const marks[] = {"E", "e", "D", "d", "", "E+", "e-", "D-", "+", "-"};
      s += marks[r.below(10)];
      s += std::to_string(r.range(0, 330));
      if (s.back() == '-' || s.back() == '+') s.push_back('1');
    }
    // One field in six gets a blank at a random place.
    if (r.chance(6)) s.insert(static_cast<std::size_t>(r.below(static_cast<int>(s.size()) + 1)), " ");
    // A field must be refused exactly when its value overflows a double.
    add_read(s, beyond_double_range(s));
  }
  return cases;
}

// system returns 0 when the shell command succeeds.
bool run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

TEST(FormatGfortran, OutputMatchesLineForLine) {
  if (!run("command -v gfortran >/dev/null 2>&1")) {
    GTEST_SKIP() << "gfortran not found: the differential test against the reference run time is skipped";
  }
  // mkdtemp replaces the X's in place, so the template must be a writable array.
  char tmpl[] = "/tmp/tna_format_diff_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path dir(tmpl);
  { std::ofstream(dir / "fmtdiff.f90") << kProgram; }
  ASSERT_TRUE(run("cd '" + dir.string() + "' && gfortran -O0 -o fmtdiff fmtdiff.f90 2> build.log"))
      << "gfortran could not build the test program";

  const std::vector<FormatCase> cases = generate();
  {
    std::ofstream in(dir / "cases.txt", std::ios::binary);
    for (const FormatCase& c : cases) {
      char head[96];
      // The fields match the program's read format: one character, three six-digit numbers, a T/F
      // logical and two 16-digit patterns, each separated by a single blank. 58 characters fit the
      // 96-byte buffer.
      std::snprintf(head, sizeof head, "%c %6d %6d %6d %c %s %s", c.kind, c.count, static_cast<int>(c.fmt.size()),
                    static_cast<int>(c.text.size()), c.l ? 'T' : 'F', hex16(c.bits).c_str(),
                    hex16(c.real_bits).c_str());
      in << head << '\n' << c.fmt << '\n';
      // The text line is written only when the text is non-empty, matching the program's "if (tlen
      // > 0)" read.
      if (!c.text.empty()) in << c.text << '\n';
    }
  }
  ASSERT_TRUE(run("cd '" + dir.string() + "' && ./fmtdiff > run.log 2>&1")) << "the test program failed";

  // Split gfortran's output into the blocks of the cases.
  std::ifstream out(dir / "gfortran.txt", std::ios::binary);
  std::vector<std::vector<std::string>> blocks;
  std::string line;
  // Lines before the first marker are ignored; each "@@ " line starts the block of the next case.
  while (std::getline(out, line)) {
    if (line.rfind("@@ ", 0) == 0) {
      blocks.emplace_back();
    } else if (!blocks.empty()) {
      blocks.back().push_back(line);
    }
  }
  // One block per case; anything else means the program stopped early.
  ASSERT_EQ(blocks.size(), cases.size());

  int differences = 0;
  std::ostringstream report;
  // Only the last five characters are checked, so a last line with other text before "#ERR#" still
  // counts as an error.
  auto ends_in_error = [](const std::vector<std::string>& b) {
    return !b.empty() && b.back().size() >= 5 && b.back().compare(b.back().size() - 5, 5, "#ERR#") == 0;
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const FormatCase& c = cases[i];
    const std::vector<std::string> ours = our_output(c);
    const std::vector<std::string>& theirs = blocks[i];
    // Our side fails only when its output is the single "#ERR#" line.
    const bool our_err = ours.size() == 1 && ours[0] == "#ERR#";
    bool same = false;
    if (c.read_must_fail) {
      // For these forms only our refusal matters, whatever gfortran did.
      same = our_err;
    } else if (our_err || ends_in_error(theirs)) {
      same = our_err && ends_in_error(theirs);  // partial output before an error is not compared
    } else {
      // Otherwise every line must match exactly, blanks included.
      same = ours == theirs;
    }
    if (same) continue;
    // Every difference is counted, but only the first 40 are described.
    if (++differences <= 40) {
      report << "case " << i + 1 << " kind " << c.kind << " x" << c.count << " format " << c.fmt << " value "
             << hex16(c.bits) << " text [" << c.text << "]\n";
      for (const std::string& s : theirs) report << "   gfortran [" << s << "]\n";
      for (const std::string& s : ours) report << "   ours     [" << s << "]\n";
    }
  }
  EXPECT_EQ(differences, 0) << "of " << cases.size() << " cases\n" << report.str();
  // The directory is kept when a difference was found, so its files can be inspected.
  if (differences == 0) fs::remove_all(dir);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
