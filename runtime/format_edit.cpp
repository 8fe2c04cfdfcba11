// Field editing of the format interpreter.
//
// Real values are rounded on their exact decimal expansion: std::to_chars with
// an explicit precision is exact for every double and rounds an exact tie to
// the even digit, which is what the reference run time prints (0.125 in F5.2
// is " 0.12", 2.5 in F3.0 is " 2.").
#include "runtime/format_edit.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <system_error>

namespace tna::io::edit {

namespace {

// Every finite double has at most 767 significant decimal digits and at most
// 1074 digits after the decimal point; asking for more only appends zeros.
constexpr int kExactDigits = 770;
constexpr int kExactDecimals = 1080;

std::size_t sz(int n) { return static_cast<std::size_t>(n); }

void stars(std::string& out, int w) { out.append(sz(w), '*'); }

// Right-justifies s in w columns (w = 0: s as it is); too long gives stars.
void put_field(std::string& out, std::string_view s, int w) {
  if (w == 0) {
    out.append(s);
  } else if (s.size() > sz(w)) {
    stars(out, w);
  } else {
    out.append(sz(w) - s.size(), ' ');
    out.append(s);
  }
}

// Rounds a (finite, > 0) to p >= 1 significant digits. On return the value is
// digits[0].digits[1..] x 10^exp10, with exactly p digits.
void round_sig(double a, int p, std::string& digits, int& exp10) {
  const int req = std::min(p, kExactDigits);
  char buf[kExactDigits + 32];
  const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, req - 1);
  const char* mark = std::find(buf, r.ptr, 'e');
  digits.clear();
  for (const char* c = buf; c != mark; ++c) {
    if (*c != '.') digits.push_back(*c);
  }
  digits.append(sz(p - req), '0');
  int x = 0;
  const char* c = mark + 1;
  const bool neg = (*c == '-');
  ++c;  // to_chars always writes the exponent's sign
  for (; c != r.ptr; ++c) x = x * 10 + (*c - '0');
  exp10 = neg ? -x : x;
}

bool all_zero_after_first(const std::string& d) {
  return std::all_of(d.begin() + 1, d.end(), [](char ch) { return ch == '0'; });
}

// The decimal exponent of a (finite, > 0) before any rounding: 10^e <= a < 10^(e+1).
int sci_exponent(double a) {
  std::string d;
  int e = 0;
  round_sig(a, 25, d, e);
  // Rounding to 25 digits can carry into the next power of ten only when a
  // lies extremely close below it; then look at the exact expansion.
  if (d[0] == '1' && all_zero_after_first(d)) round_sig(a, kExactDigits, d, e);
  return e;
}

// The digits of round(a x 10^q) (a finite, >= 0) without leading zeros; empty
// for zero. Ties go to the even digit.
void scaled_integer(double a, long q, std::string& n) {
  n.clear();
  if (a == 0.0) return;
  if (q >= 0) {
    const int req = static_cast<int>(std::min<long>(q, kExactDecimals));
    char buf[330 + kExactDecimals];
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, req);
    for (const char* c = buf; c != r.ptr; ++c) {
      if (*c != '.') n.push_back(*c);
    }
    n.append(static_cast<std::size_t>(q - req), '0');
    const std::size_t first = n.find_first_not_of('0');
    n.erase(0, first == std::string::npos ? n.size() : first);
    return;
  }
  const int e = sci_exponent(a);
  const long keep = static_cast<long>(e) + 1 + q;  // significant digits that survive
  if (keep >= 1) {
    std::string d;
    int e2 = 0;
    round_sig(a, static_cast<int>(keep), d, e2);
    n = d;
    n.append(sz(e2 - e), '0');  // a carry into the next power of ten adds a digit
  } else if (keep == 0) {
    // Rounds to one unit of 10^-q exactly when a is above half of it.
    std::string d;
    int e2 = 0;
    round_sig(a, kExactDigits, d, e2);
    const bool above = d[0] > '5' || (d[0] == '5' && !all_zero_after_first(d));
    if (above) n = "1";
  }
}

// NaN and the infinities, as the reference run time prints them in each width.
void special(std::string& out, double v, int w, bool plus) {
  if (std::isnan(v)) {
    if (w == 0) {
      out += "NaN";
    } else if (w < 3) {
      stars(out, w);
    } else {
      put_field(out, "NaN", w);
    }
    return;
  }
  const bool neg = std::signbit(v);
  const char sign = neg ? '-' : (plus ? '+' : '\0');
  std::string s;
  if (w == 0) {
    if (sign != '\0') s.push_back(sign);
    s += "Inf";
  } else if (sign != '\0') {
    if (w >= 9) {
      s.push_back(sign);
      s += "Infinity";
    } else if (w >= 4) {
      s.push_back(sign);
      s += "Inf";
    } else if (w == 3 && !neg) {
      s = "Inf";  // no room for the plus sign: it is dropped
    }
  } else if (w >= 8) {
    s = "Infinity";
  } else if (w >= 3) {
    s = "Inf";
  }
  if (s.empty()) {
    stars(out, w);
  } else {
    put_field(out, s, w);
  }
}

// Fw.d of a finite value with scale factor k. w = 0 is the minimal width,
// which leaves out the optional zero before the point.
void fixed(std::string& out, bool neg, double a, int w, int d, int k, bool plus) {
  if (w > 0 && d + 1 > w) {
    stars(out, w);
    return;
  }
  if (w > 0 && k > 0 && a != 0.0 && static_cast<long>(sci_exponent(a)) + 1 + k > w) {
    stars(out, w);  // the integer digits alone do not fit
    return;
  }
  std::string n;
  scaled_integer(a, static_cast<long>(d) + k, n);
  std::string_view int_part;
  std::string frac;
  if (n.size() > sz(d)) {
    int_part = std::string_view(n).substr(0, n.size() - sz(d));
    frac = n.substr(n.size() - sz(d));
  } else {
    frac.assign(sz(d) - n.size(), '0');
    frac += n;
  }
  const char sign = neg ? '-' : (plus ? '+' : '\0');
  const bool zero_optional = int_part.empty() && d > 0;
  bool with_zero = int_part.empty();
  const std::size_t len = (sign != '\0' ? 1u : 0u) + std::max<std::size_t>(int_part.size(), 1) + 1 + sz(d);
  if (w == 0) {
    with_zero = int_part.empty() && !zero_optional;
  } else if (len > sz(w)) {
    if (!zero_optional || len - 1 > sz(w)) {
      stars(out, w);
      return;
    }
    with_zero = false;
  }
  std::string s;
  s.reserve(len);
  if (sign != '\0') s.push_back(sign);
  if (with_zero) s.push_back('0');
  s.append(int_part);
  s.push_back('.');
  s += frac;
  put_field(out, s, w);
}

// The exponent part: "E+dd", "+ddd" beyond 99 without Ee; "E" and e digits
// with Ee (e = 0: as few digits as needed). False when it does not fit.
bool exponent_part(std::string& s, int x, int e) {
  const unsigned ax = static_cast<unsigned>(x < 0 ? -x : x);
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, ax);
  const std::string_view digits(buf, static_cast<std::size_t>(r.ptr - buf));
  const char sign = x < 0 ? '-' : '+';
  std::size_t width = digits.size();
  if (e == kNone) {
    if (ax <= 99) {
      s.push_back('E');
      width = 2;
    } else if (ax > 999) {
      return false;
    }
  } else {
    if (e > 0 && digits.size() > sz(e)) return false;
    s.push_back('E');
    width = std::max(digits.size(), sz(e));
  }
  s.push_back(sign);
  s.append(width - digits.size(), '0');
  s.append(digits);
  return true;
}

// 10^n as the reference run time forms it when it checks an exponent: 1.0
// multiplied by 10 n times (n >= 0), or the reciprocal of that (n < 0).
double chained_power_of_ten(int n) {
  static const std::array<double, 400> table = [] {
    std::array<double, 400> t{};
    double p = 1.0;
    for (double& v : t) {
      v = p;
      p *= 10.0;
    }
    return t;
  }();
  const int m = n < 0 ? -n : n;
  const double p = m < static_cast<int>(table.size()) ? table[sz(m)] : HUGE_VAL;
  return n < 0 ? 1.0 / p : p;
}

// The digits of ENw.d for a finite a > 0: digits before the point in
// `before`, exactly d + before digits, and the exponent (a multiple of 3).
//
// The reference run time does not round the value once to the digits shown.
// It first estimates the decimal exponent from the value rounded to one digit
// (lowered by one when that digit is 1 and the value scaled by the chained
// power of ten stays below 1), rounds the value to d + 1, d + 2 or d + 3
// significant digits as that estimate asks, and then lays those digits out
// for the exponent they really have, padding with zeros or dropping the last
// digit. The two agree except in digits beyond the precision of a double
// next to a power of ten and in subnormal numbers; this follows the
// reference there too.
int engineering_digits(double a, int d, std::string& digits, int& before) {
  auto floor_mod3 = [](int v) { return ((v % 3) + 3) % 3; };
  std::string lead;
  int estimate = 0;
  round_sig(a, 1, lead, estimate);
  if (lead[0] == '1' && a * chained_power_of_ten(-estimate) < 1.0) --estimate;
  const int p = d + floor_mod3(estimate) + 1;
  int e10 = 0;
  round_sig(a, p, digits, e10);
  before = floor_mod3(e10) + 1;
  digits.resize(sz(d + before), '0');
  return e10 - (before - 1);
}

// E, ES and EN editing of a finite value. False when the scale factor does
// not fit Ew.d.
bool exponential(std::string& out, char kind, bool neg, double a, int w, int d, int e, int k, bool plus) {
  if (kind == 'E' && !(k > -d && k < d + 2)) return false;
  if (d + 4 > w) {  // the point, d digits and the shortest exponent do not fit
    stars(out, w);
    return true;
  }
  std::string digits;
  std::string mant;
  int x = 0;
  bool zero_optional = false;
  if (kind == 'E') {
    const int p = k > 0 ? d + 1 : d + k;
    if (a == 0.0) {
      digits.assign(sz(p), '0');
    } else {
      int e10 = 0;
      round_sig(a, p, digits, e10);
      x = e10 + 1 - k;
    }
    if (k > 0) {
      mant.append(digits, 0, sz(k));
      mant.push_back('.');
      mant.append(digits, sz(k), std::string::npos);
    } else {
      zero_optional = true;
      mant.push_back('.');
      mant.append(sz(-k), '0');
      mant += digits;
    }
  } else {
    int before = 1;  // digits before the point
    if (a == 0.0) {
      digits.assign(sz(d + 1), '0');
    } else if (kind == 'S') {
      round_sig(a, d + 1, digits, x);
    } else {
      x = engineering_digits(a, d, digits, before);
    }
    mant.append(digits, 0, sz(before));
    mant.push_back('.');
    mant.append(digits, sz(before), std::string::npos);
  }
  std::string s;
  const char sign = neg ? '-' : (plus ? '+' : '\0');
  if (sign != '\0') s.push_back(sign);
  if (zero_optional) s.push_back('0');
  s += mant;
  if (!exponent_part(s, x, e)) {
    stars(out, w);
    return true;
  }
  if (s.size() > sz(w) && zero_optional && s.size() - 1 <= sz(w)) {
    s.erase(sign != '\0' ? 1 : 0, 1);
  }
  put_field(out, s, w);
  return true;
}

// Gw.d: F editing followed by blanks when the value lies in the range that
// F editing with d significant digits can show, otherwise E editing with the
// scale factor. The range limits are 10^s - 0.5 x 10^(s-d); the reference
// run time computes them in double precision as 10^s x (1 - 0.5 / 10^d),
// with the chained powers of ten, and compares the value against them. A
// value that is the double nearest to such a limit (9.9995 in G12.4) is
// classified by that comparison, and so it is here.
bool general(std::string& out, bool neg, double a, int w, int d, int e, int k, bool plus) {
  if (d == 0) return exponential(out, 'E', neg, a, w, d, e, k, plus);
  const int blanks = e > 0 ? e + 2 : 4;
  int s = 1;  // digits before the point; zero is edited as F(w-n).(d-1)
  if (a != 0.0) {
    const double r = 1.0 - 0.5 / chained_power_of_ten(d);
    if (a < chained_power_of_ten(-1) * r || a >= chained_power_of_ten(d) * r) {
      return exponential(out, 'E', neg, a, w, d, e, k, plus);
    }
    s = 0;
    while (s < d && a >= chained_power_of_ten(s) * r) ++s;
  }
  if (w - blanks < 1) {
    stars(out, w);
    return true;
  }
  std::string f;
  fixed(f, neg, a, w - blanks, d - s, 0, plus);
  if (f[0] == '*') {
    stars(out, w);
  } else {
    out += f;
    out.append(sz(blanks), ' ');
  }
  return true;
}

}  // namespace

void integer(std::string& out, std::int64_t v, int w, int m, bool plus) {
  const unsigned long long u = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, u);
  std::string_view digits(buf, static_cast<std::size_t>(r.ptr - buf));
  if (m == 0 && u == 0) digits = {};
  std::string s;
  if (v < 0) {
    s.push_back('-');
  } else if (plus && !digits.empty()) {
    s.push_back('+');
  }
  if (m != kNone && digits.size() < sz(m)) s.append(sz(m) - digits.size(), '0');
  s.append(digits);
  if (w == 0 && s.empty()) s = " ";
  put_field(out, s, w);
}

void text(std::string& out, std::string_view t, int w) {
  if (w == kNone || sz(w) == t.size()) {
    out.append(t);
  } else if (sz(w) < t.size()) {
    out.append(t.substr(0, sz(w)));
  } else {
    out.append(sz(w) - t.size(), ' ');
    out.append(t);
  }
}

void logical(std::string& out, bool v, int w) {
  if (w > 1) out.append(sz(w - 1), ' ');
  out.push_back(v ? 'T' : 'F');
}

bool real(std::string& out, char kind, double v, int w, int d, int e, int k, bool plus) {
  if (!std::isfinite(v)) {
    special(out, v, w, plus);
    return true;
  }
  const bool neg = std::signbit(v);
  const double a = std::fabs(v);
  switch (kind) {
    case 'F': fixed(out, neg, a, w, d, k, plus); return true;
    case 'G': return general(out, neg, a, w, d, e, k, plus);
    default: return exponential(out, kind, neg, a, w, d, e, k, plus);
  }
}

bool read_real(std::string_view field, double& out, bool* beyond_range) {
  if (beyond_range != nullptr) *beyond_range = false;
  // Blanks are ignored; what is left is [sign] mantissa [exponent], where the
  // mantissa has digits with or without a point and the exponent is E or D
  // (either case) with an optional sign, or a sign alone.
  std::string s;
  s.reserve(field.size());
  for (const char c : field) {
    if (c != ' ') s.push_back(c);
  }
  out = 0.0;
  if (s.empty()) return true;
  std::size_t i = 0;
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') {
    neg = s[i] == '-';
    ++i;
  }
  std::string mant;  // digits of the mantissa, without the point
  long point = -1;   // digits before the point (-1: no point)
  std::size_t ndigits = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      mant.push_back(c);
      ++ndigits;
    } else if (c == '.' && point < 0) {
      point = static_cast<long>(mant.size());
    } else {
      break;
    }
  }
  if (ndigits == 0) return false;
  long exp10 = 0;
  if (i < s.size()) {
    char c = s[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      ++i;
      if (i >= s.size()) return false;
      c = s[i];
    } else if (c != '+' && c != '-') {
      return false;
    }
    bool eneg = false;
    if (c == '+' || c == '-') {
      eneg = c == '-';
      ++i;
    }
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i) {
      const char ch = s[i];
      if (ch < '0' || ch > '9') return false;
      if (exp10 < 100000000) exp10 = exp10 * 10 + (ch - '0');
    }
    if (eneg) exp10 = -exp10;
  }
  if (point < 0) point = static_cast<long>(mant.size());
  // Normalise to d.ddd x 10^x and let from_chars round correctly.
  const std::size_t first = mant.find_first_not_of('0');
  if (first == std::string::npos) {
    out = neg ? -0.0 : 0.0;
    return true;
  }
  long x = point - static_cast<long>(first) - 1 + exp10;
  std::string text;
  text.reserve(mant.size() + 24);
  text.push_back(mant[first]);
  text.push_back('.');
  text.append(mant, first + 1, std::string::npos);
  text.push_back('e');
  text += std::to_string(x);
  double v = 0.0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the range of a double: too large is no number we can hold; too
    // small reads as zero.
    if (x > 0) {
      if (beyond_range != nullptr) *beyond_range = true;
      return false;
    }
    v = 0.0;
  } else if (r.ec != std::errc()) {
    return false;
  }
  out = neg ? -v : v;
  return true;
}

}  // namespace tna::io::edit
