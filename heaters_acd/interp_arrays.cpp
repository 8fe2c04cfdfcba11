#include "heaters_acd/interp_arrays.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "frame/array_utils.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "runtime/text.hpp"

namespace tna {

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

void report(std::string_view text, int severity, int number, std::string_view routine) {
  SETERX(text, severity, number, routine);
}

// Abscissa i and ordinate i of a pair run.
double pair_x(Vec<const double> pairs, std::int64_t i) { return pairs(2 * i - 1); }
double pair_y(Vec<const double> pairs, std::int64_t i) { return pairs(2 * i); }

constexpr std::string_view kOutOfRange = "Value out of range of data";

// A number in a message: up to ten significant digits, without trailing zeros.
std::string number_text(double v) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 10);
  return std::string(buffer, r.ptr);
}

// "array NAME (reference r)", or "array reference r" for an unnamed array.
std::string array_text(std::int32_t reference) {
  std::string name;
  if (reference >= 1 && reference <= gar_arraynames.size())
    name = std::string(text_trimmed(gar_arraynames(reference).view()));
  if (name.empty()) return "array reference " + std::to_string(reference);
  return "array " + name + " (reference " + std::to_string(reference) + ")";
}

// "Invalid array", with what it is about: the array (its reference and, where
// the reference has one, its name), the routine that asked for it, and why
// the look-up fails.
std::string invalid_array_text(std::int32_t reference, std::string_view asker, std::int64_t num_arrays,
                               std::int64_t entry, std::int64_t info) {
  std::string text = "Invalid array@Looking up " + array_text(reference);
  if (!asker.empty()) text += " for " + std::string(text_trimmed(asker));
  if (reference < 1 || reference > num_arrays) {
    text += num_arrays < 1 ? "@The model has no arrays"
                           : "@The model's array references run from 1 to " + std::to_string(num_arrays);
  } else {
    text += "@Its information entry at word " + std::to_string(entry) +
            " does not lie within the array information list (" + std::to_string(info) + " words)";
  }
  return text;
}

// The out-of-range warning about a subject: the problem; the array and the
// argument; the range of the abscissae x(1) .. x(last defined) of `n` and the
// end value used (the first one below the range, the last defined one
// above it or for an argument that is not a number); the subject's context.
// `variable` is the table variable interpolated, 0 for a function of one
// variable. Without a subject the text is the problem alone. The text is
// built only when the warning is printed.
template <class X>
void warn_out_of_range(int number, std::string_view routine, const InterpolationSubject* subject, std::int32_t variable,
                       X x, std::int32_t n, double at) {
  if (subject == nullptr) {
    report(kOutOfRange, 2, number, routine);
    return;
  }
  if (seterx_skips(2, number, routine, 0)) return;
  std::string text(kOutOfRange);
  text += "@Interpolating " + array_text(subject->reference) + " at " + number_text(at);
  if (variable > 0) text += " in its variable " + std::to_string(variable);
  if (subject->cyclic)
    text += " (" + number_text(subject->argument) + " reduced into the period " + number_text(subject->period) + ")";
  const std::string runs = variable > 0 ? "@Its variable " + std::to_string(variable) + " runs" : "@Its abscissae run";
  if (n < 1 || SLUNDF(x(1))) {
    text += variable > 0 ? "@Its variable's first breakpoint is undefined" : "@Its first abscissa is undefined";
    text += ": the first value is used";
  } else {
    std::int32_t last = 1;
    while (last < n && !SLUNDF(x(last + 1))) ++last;
    const double end = at < x(1) ? x(1) : x(last);
    text += runs + " from " + number_text(x(1)) + " to " + number_text(x(last)) + ": the value at " + number_text(end) +
            " is used";
  }
  if (!subject->context.empty()) {
    text += "@";
    text += subject->context;
  }
  report(text, 2, number, routine);
}

// The number of points up to the end of the defined data of an array whose
// first abscissa is defined and whose last is not: an undefined abscissa
// ends the data, and the points after it are the array's undefined tail,
// found by bisection.
template <class X>
std::int32_t defined_points(X x, std::int32_t n) {
  std::int32_t lo = 1, hi = n;  // x(lo) defined, x(hi) undefined
  while (hi - lo > 1) {
    const std::int32_t mid = static_cast<std::int32_t>((static_cast<std::int64_t>(lo) + hi) / 2);
    if (SLUNDF(x(mid)))
      hi = mid;
    else
      lo = mid;
  }
  return lo;
}

// The point selection shared by pairs and plain lists; x(i) gives abscissa i.
// The points it counts, caps the order by and centres its window in are the
// defined ones: an undefined abscissa read as a number would take part in
// the Lagrange evaluation (as an abscissa of about 0) and give a value far
// from the data without a word. An argument beyond the last defined
// abscissa of an array whose tail is undefined is not flagged: the window
// ends at that point.
template <class X>
void select_points(X x, std::int32_t n, std::int32_t order, double at, std::int32_t& start, std::int32_t& count,
                   std::int32_t& flag) {
  flag = 0;
  // An undefined tail: the defined points end before the array's last.
  const bool tail = n >= 1 && !SLUNDF(x(1)) && SLUNDF(x(n));
  if (tail) n = defined_points(x, n);
  if (order < 0) {
    count = 1;
    flag = 1;
  } else {
    const std::int32_t m = std::min(n, kMaxLagrangePoints);
    if (order >= m) {
      count = m;
      flag = 1;
    } else {
      count = order + 1;
    }
  }
  if (n < 1) {  // no data: nothing to select
    start = 1;
    count = 0;
    return;
  }
  if (SLUNDF(x(1))) {
    flag = 10;
    return;
  }
  if (x(1) > at) {
    count = 1;
    start = 1;
    flag = 2;
    return;
  }
  if (!tail && at > x(n)) {
    count = 1;
    start = n;
    flag = 2;
    return;
  }
  // Bracket search. An undefined abscissa it meets ends the data, as one
  // ends LS1INT's walk: lo only ever moves to a defined point at or below x.
  // (The points up to n are defined when the array's undefined points are a
  // tail; this keeps an undefined point out of the selection otherwise.)
  std::int32_t hi = n;
  std::int32_t lo = 1;
  LoopGuard guard("LSPNT");
  do {
    guard.tick();
    const std::int32_t mid = static_cast<std::int32_t>((static_cast<std::int64_t>(lo) + hi) / 2);
    if (SLUNDF(x(mid))) {
      hi = mid - 1;
    } else if (x(mid) > at) {
      hi = mid;
    } else {
      lo = mid;
    }
  } while (hi - lo > 1);
  // The search never moves lo past n - 1, so it stops one below the point
  // that brackets x from below when that is point n, the last defined one
  // (the array's last, or its last before an undefined tail): x on its
  // abscissa, or beyond it in an array with an undefined tail, is bracketed
  // by that point itself, as x on any other abscissa is by its own. hi is
  // still n when the search found no point above x. (Only the one-point
  // selection sees the difference: the windows of several points come out
  // the same from either.)
  if (hi == n && lo < n && x(n) <= at) lo = n;
  start = lo;
  if (count <= 1) return;
  // Centring, compared in single precision.
  const float half = 0.5f * static_cast<float>(count);
  if (half > static_cast<float>(lo)) {
    start = 1;
  } else if (half > static_cast<float>(n - lo)) {
    start = n - count + 1;
  } else {
    start = lo - count / 2 + 1;
    if (count % 2 == 1 && x(start + count - 1) - at >= at - x(start - 1)) start = start - 1;
  }
}

// Relative positions that lie inside 1..nreal for a run of `count` from `start`.
bool run_inside(std::int64_t start, std::int64_t count, std::int64_t nreal) {
  return start >= 1 && count >= 0 && start + count - 1 <= nreal;
}

}  // namespace

// ---------------------------------------------------------------- APARS / ATYPR

void APARS(std::int32_t reference, std::int32_t& descriptor_start, std::int32_t& first_value, std::int32_t& num_dims,
           Vec<std::int32_t> dims, std::int32_t& size, std::int32_t& product, std::int32_t& type, std::int32_t& error,
           std::string_view asker) {
  error = 0;
  const std::int64_t num_arrays = std::min<std::int64_t>(FLAGS.NumAllArrays, gar_arrayinfopointers.size());
  const std::int64_t info = gar_arrayinfolist.size();
  const std::int64_t e = reference >= 1 && reference <= num_arrays ? gar_arrayinfopointers(reference) : 0;
  // The entry's fixed words must lie in the information list.
  const bool entry_inside = e >= 1 && e + 3 <= info;
  const bool table_inside = entry_inside && gar_arrayinfolist(e) == 4 && e + 5 <= info;
  if (!entry_inside || (gar_arrayinfolist(e) == 4 && !table_inside)) {
    report(invalid_array_text(reference, asker, num_arrays, e, info), 4, 1, "APARS");
    error = kIntpInvalidReference;
    return;
  }
  type = gar_arrayinfolist(e);
  size = gar_arrayinfolist(e + 1);
  if (type == 4) {
    descriptor_start = gar_arrayinfolist(e + 2);
    product = gar_arrayinfolist(e + 3);
    first_value = gar_arrayinfolist(e + 4);
    num_dims = gar_arrayinfolist(e + 5);
    return;
  }
  num_dims = gar_arrayinfolist(e + 3);
  // Dimensions beyond the information list make the entry unsound.
  bool sound = num_dims <= 0 || e + 3 + static_cast<std::int64_t>(num_dims) <= info;
  std::int64_t p = 1;
  if (sound) {
    for (std::int32_t k = 1; k <= num_dims; ++k) {
      const std::int32_t dk = gar_arrayinfolist(e + 3 + k);
      if (k <= dims.size()) dims(k) = dk;
      p *= dk;
      if (p > kInt32Max || p < -kInt32Max) {
        sound = false;
        break;
      }
    }
  }
  if (!sound || size < p || p <= 0) {
    report("Invalid array size", 4, 2, "APARS");
    error = kIntpInvalidSize;
    if (!sound) p = 0;
  }
  descriptor_start = 0;
  product = static_cast<std::int32_t>(p);
  first_value = gar_arrayinfolist(e + 2);
}

void ATYPR(std::int32_t reference, std::int32_t& descriptor_start, std::int32_t& first_value, std::int32_t& num_dims,
           Vec<std::int32_t> dims, std::int32_t& size, std::int32_t& product, std::int32_t& type, std::int32_t& error,
           std::string_view asker) {
  APARS(reference, descriptor_start, first_value, num_dims, dims, size, product, type, error, asker);
  if (error == 0 && type != 2 && type != 4) {
    report("Wrong arithmetic type", 3, 1, "ATYPR");
    error = kIntpWrongType;
  }
}

// ---------------------------------------------------------------- pair helpers

void LSPNT2(Vec<const double> pairs, std::int32_t n, std::int32_t order, double x, std::int32_t& start,
            std::int32_t& count, std::int32_t& flag) {
  select_points([&pairs](std::int64_t i) { return pair_x(pairs, i); }, n, order, x, start, count, flag);
}

void LSPNT1(Vec<const double> abscissae, std::int32_t n, std::int32_t order, double x, std::int32_t& start,
            std::int32_t& count, std::int32_t& flag) {
  select_points([&abscissae](std::int64_t i) { return abscissae(i); }, n, order, x, start, count, flag);
}

void LSLGN2(Vec<const double> pairs, std::int32_t count, double x, double& result, std::int32_t& flag) {
  result = 0.0;
  flag = 0;
  if (count < 1) return;
  if (count == 1) {
    result = pair_y(pairs, 1);
    return;
  }
  for (std::int32_t i = 1; i <= count; ++i) {
    const double xi = pair_x(pairs, i);
    double product = 1.0;
    for (std::int32_t j = 1; j <= count; ++j) {
      if (j == i) continue;
      const double xj = pair_x(pairs, j);
      if (std::fabs(xi - xj) <= kRealZero) {
        flag = 1;
        continue;
      }
      product = (product * (x - xj)) / (xi - xj);
    }
    result += pair_y(pairs, i) * product;
  }
}

void LSLGN1(Vec<const double> ordinates, Vec<const double> abscissae, std::int32_t count, double x, double& result,
            std::int32_t& flag) {
  result = 0.0;
  flag = 0;
  if (count < 1) return;
  if (count == 1) {
    result = ordinates(1);
    return;
  }
  for (std::int32_t i = 1; i <= count; ++i) {
    const double xi = abscissae(i);
    double product = 1.0;
    for (std::int32_t j = 1; j <= count; ++j) {
      if (j == i) continue;
      const double xj = abscissae(j);
      if (std::fabs(xi - xj) <= kRealZero) {
        flag = 1;
        return;  // the sum of the terms before term i
      }
      product = (product * (x - xj)) / (xi - xj);
    }
    result += ordinates(i) * product;
  }
}

void LS1INT(Vec<const double> pairs, std::int32_t n, double x, double& result, std::int32_t& code,
            const InterpolationSubject* subject) {
  const auto abscissa = [&pairs](std::int64_t i) { return pair_x(pairs, i); };
  for (std::int32_t i = 1; i <= n; ++i) {
    const double xi = pair_x(pairs, i);
    if (SLUNDF(xi)) {
      result = pair_y(pairs, i == 1 ? 1 : i - 1);
      code = kIntpEndValue;
      warn_out_of_range(i == 1 ? 1 : 3, "LS1INT", subject, 0, abscissa, n, x);
      return;
    }
    if (xi >= x) {
      if (i == 1) {
        result = pair_y(pairs, 1);
        if (x < xi) {
          code = kIntpEndValue;
          warn_out_of_range(1, "LS1INT", subject, 0, abscissa, n, x);
        } else {
          code = 0;
        }
        return;
      }
      const double xp = pair_x(pairs, i - 1);
      const double yp = pair_y(pairs, i - 1);
      const double yi = pair_y(pairs, i);
      const double dx = xi - xp;
      if (SMINRL(dx)) {
        result = yp;
        return;
      }
      result = yi - (xi - x) * (yi - yp) / dx;
      code = 0;
      return;
    }
  }
  if (n >= 1) result = pair_y(pairs, n);
  code = kIntpEndValue;
  warn_out_of_range(3, "LS1INT", subject, 0, abscissa, n, x);
}

// ---------------------------------------------------------------- INTRP1 / INTCY1

namespace {

// The shared body of INTRP1 and INTCY1 after the argument is settled.
double interpolate_one(double x, std::int32_t reference, std::int32_t order, std::string_view routine, bool cyclic,
                       double period, double shift, std::string_view context) {
  InterpolationSubject subject;
  subject.reference = reference;
  subject.context = context;
  subject.cyclic = cyclic;
  subject.argument = x;
  subject.period = period;
  std::int32_t descriptor = 0, first = 0, num_dims = 0, size = 0, product = 0, type = 0, error = 0;
  std::int32_t dims_store[2] = {0, 0};
  APARS(reference, descriptor, first, num_dims, Vec<std::int32_t>(dims_store, 2), size, product, type, error,
        routine);
  if (error != 0) {
    report("Failed in FETCH routine", 4, 1, routine);
    return 0.0;
  }
  if (cyclic) {
    if (period == 0.0) {
      report("Zero period for cyclic interpolation", 3, 10, routine);
      return 0.0;
    }
    double xc = std::fmod(x + shift, period);
    if (xc < 0.0) xc = xc + period;
    x = xc;
  }
  if (type == 2) {
    if (num_dims != 2) {
      report("Wrong number of dimensions", 3, 2, routine);
      return 0.0;
    }
    if (dims_store[0] != 2) {
      report("Wrong dimensions", 3, 3, routine);
      return 0.0;
    }
    const std::int32_t n = cyclic ? dims_store[1] : size / 2;
    // The pairs must lie in the real store.
    if (first < 1 ||
        static_cast<std::int64_t>(first) + 2 * static_cast<std::int64_t>(n) - 1 > gar_arrayvaluesreal.size()) {
      report("Failed in FETCH routine", 4, 1, routine);
      return 0.0;
    }
    const Vec<const double> pairs = gar_arrayvaluesreal.vec().tail(first, 2 * static_cast<std::int64_t>(n));
    double result = 0.0;
    if (order == 1) {
      std::int32_t code = 0;
      LS1INT(pairs, n, x, result, code, &subject);
      return result;
    }
    std::int32_t start = 1, count = 0, flag = 0;
    LSPNT2(pairs, n, order, x, start, count, flag);
    if (flag == 10) {
      report("Undefined independent variables", 4, 9, routine);
      return 0.0;
    }
    if (flag == 1) report("Bad order for interpolation", 2, 4, routine);
    if (flag == 2)
      warn_out_of_range(
          5, routine, &subject, 0, [&pairs](std::int64_t i) { return pair_x(pairs, i); }, n, x);
    std::int32_t lflag = 0;
    LSLGN2(pairs.tail(2 * static_cast<std::int64_t>(start) - 1, 2 * static_cast<std::int64_t>(count)), count, x, result,
           lflag);
    if (lflag != 0) report("Division by zero", 3, 6, routine);
    return result;
  }
  if (type == 4) {
    if (num_dims != 1) {
      report("Wrong number of dimensions", 3, 7, routine);
      return 0.0;
    }
    double result = 0.0;
    std::int32_t code = 0;
    LSINT1(first, table_descriptor_view(descriptor, size), 1, order, 0, 0, size, product, x, result, code, &subject);
    return result;
  }
  report("Wrong arithmetic type", 3, 8, routine);
  return 0.0;
}

}  // namespace

double INTRP1(double x, std::int32_t reference, std::int32_t order, std::string_view context) {
  return interpolate_one(x, reference, order, "INTRP1", false, 0.0, 0.0, context);
}

double INTCY1(double x, std::int32_t reference, std::int32_t order, double period, double shift,
              std::string_view context) {
  return interpolate_one(x, reference, order, "INTCY1", true, period, shift, context);
}

// ---------------------------------------------------------------- tables

Vec<const std::int32_t> table_descriptor_view(std::int32_t position, std::int32_t len) {
  const std::int64_t store = gar_arrayvaluesint.size();
  if (position < 1 || position > store || len < 1) return {};
  const std::int64_t words = std::min<std::int64_t>(len, store - position + 1);
  return Vec<const std::int32_t>(gar_arrayvaluesint.data() + (position - 1), words);
}

std::int32_t table_reals_in_store(std::int32_t ir, std::int32_t nreal) {
  const std::int64_t store = gar_arrayvaluesreal.size();
  if (ir < 1 || ir > store || nreal < 1) return 0;
  return static_cast<std::int32_t>(std::min<std::int64_t>(nreal, store - ir + 1));
}

namespace {

// LADTAB's walk of a table descriptor D for the fixed indices. Every step
// returns 0 to go on or the number of its "Wrong entry in table" failure; the
// two reported conditions that are not failures (a fixed index after the free
// variable, a fixed index above its level's count) set the error code and end
// the walk at the final test.
class DescriptorWalk {
 public:
  DescriptorWalk(Vec<const std::int32_t> d, std::int32_t n, const std::int32_t (&fixed)[3], std::int32_t len,
                 std::int32_t nreal)
      : d_(d), n_(n), fixed_(fixed), len_(len), nreal_(nreal), readable_(std::min<std::int64_t>(len, d.size())) {}

  // The walk and the final test: 0 or the number of the failure.
  int run() {
    if (n_ < 1 || n_ > 3) {
      // N of 0 and -1 go straight to the final test.
      if (!(n_ < 1 && static_cast<std::int64_t>(n_) * (static_cast<std::int64_t>(n_) + 1) / 2 == 0)) return 7;
    } else {
      if (const int failure = check_permutation(); failure != 0) return failure;
      if (const int failure = walk_levels(); failure != 0) return failure;
      if (error == 0) {
        if (const int failure = check_sum(); failure != 0) return failure;
      }
    }
    return final_test();
  }

  std::int64_t start = 1;  // relative position found
  std::int32_t count = 0;  // count of the free level
  std::int32_t error = 0;  // 0, or the code of a reported condition

 private:
  // D(j); a word outside what may be read marks the walk.
  std::int64_t word(std::int64_t j) {
    if (j < 1 || j > readable_) {
      bad_word_ = true;
      return 0;
    }
    return d_(j);
  }

  // The permutation words must be 1..N, each once.
  int check_permutation() {
    bool seen[4] = {false, false, false, false};
    for (std::int32_t a = 1; a <= n_; ++a) {
      const std::int64_t v = word(a + 1);
      if (bad_word_ || v < 1 || v > n_ || seen[v]) return bad_word_ ? 6 : 7;
      seen[v] = true;
    }
    return 0;
  }

  // Levels 1..N from the header position N + 1 + D(N + 2).
  int walk_levels() {
    std::int64_t h = n_ + 1 + word(n_ + 2);
    if (bad_word_) return 6;
    bool free_met = false;
    for (std::int32_t i = 1; i <= n_; ++i) {
      if (nreal_ < 1 || h <= 0 || h >= len_ || h > readable_) return 6;
      const std::int32_t k = fixed_[i - 1];
      if (free_met) {
        if (k != 0) {
          report("Table parameters out of order", 3, 1, "LADTAB");
          error = kIntpOutOfOrder;
          return 0;
        }
        continue;
      }
      int failure = 0;
      if (k == 0) {
        failure = free_level(h);
        free_met = true;
      } else {
        const std::int64_t c = word(h);
        if (bad_word_) return 6;
        if (k > (c < 0 ? -c : c)) {
          report("Impossible value", 3, 3, "LADTAB");
          error = kIntpImpossibleValue;
          return 0;
        }
        if (i == n_) {
          failure = fixed_last_level(h, k, c);
        } else if (i == n_ - 1) {
          failure = fixed_next_to_last_level(h, k);
        } else {
          h = n_ + 1 + word(h + 1 + k);
          if (bad_word_) failure = 6;
        }
      }
      if (failure != 0) return failure;
    }
    return 0;
  }

  // The free level: its breakpoints, which must lie in the table's reals.
  int free_level(std::int64_t h) {
    std::int64_t c = word(h);
    start = word(h + 1);
    if (bad_word_) return 6;
    if (c == 0) return 2;
    c = c < 0 ? -c : c;
    if (!run_inside(start, c, nreal_)) return 8;
    count = static_cast<std::int32_t>(c);
    return 0;
  }

  // Level N fixed at k (count c at h): the position of the value in its row,
  // the whole row inside the table's reals.
  int fixed_last_level(std::int64_t h, std::int32_t k, std::int64_t c) {
    if (c == 0) return 4;
    const std::int64_t magnitude = c < 0 ? -c : c;
    std::int64_t row = word(h + 2);
    if (c < 0) {
      // Shared form: the row of the fixed index of the level before (the
      // only row for a table of one variable).
      const std::int64_t kp = n_ >= 2 ? fixed_[n_ - 2] : 1;
      row += (kp - 1) * magnitude;
    }
    if (bad_word_) return 6;
    start = row + (k - 1);
    return run_inside(row, magnitude, nreal_) ? 0 : 8;
  }

  // Level N - 1 fixed at k: on to the k-th leaf triple, or to the shared one.
  int fixed_next_to_last_level(std::int64_t& h, std::int32_t k) {
    const std::int64_t third = word(h + 2);
    if (bad_word_) return 6;
    if (third > 0) {
      h = h + 3 * static_cast<std::int64_t>(k) - 1;
    } else if (third < 0) {
      h = h + 2;
    } else {
      return 5;
    }
    // The triple's three words must be readable.
    return h + 2 > readable_ ? 6 : 0;
  }

  // The permutation words sum to N(N+1)/2.
  int check_sum() {
    std::int64_t sum = static_cast<std::int64_t>(n_) * (n_ + 1) / 2;
    for (std::int32_t a = 1; a <= n_; ++a) sum -= word(a + 1);
    return sum != 0 ? 7 : 0;
  }

  int final_test() const { return start > 0 && start < nreal_ ? 0 : 8; }

  Vec<const std::int32_t> d_;
  std::int32_t n_;
  const std::int32_t (&fixed_)[3];
  std::int32_t len_;
  std::int32_t nreal_;
  std::int64_t readable_;  // the declared length, within what the store holds
  bool bad_word_ = false;
};

}  // namespace

void LADTAB(Vec<const std::int32_t> d, std::int32_t n, const std::int32_t (&fixed)[3], std::int32_t len,
            std::int32_t nreal, std::int32_t& start, std::int32_t& count, std::int32_t& error) {
  count = 0;
  DescriptorWalk walk(d, n, fixed, len, nreal);
  const int failure = walk.run();
  count = walk.count;
  error = walk.error;
  if (failure != 0) {
    report("Wrong entry in table", 4, failure, "LADTAB");
    error = kIntpWrongEntry;
    start = static_cast<std::int32_t>(std::clamp<std::int64_t>(walk.start, -kInt32Max, kInt32Max));
    return;
  }
  start = static_cast<std::int32_t>(walk.start);
}

void LSINT1(std::int32_t ir, Vec<const std::int32_t> d, std::int32_t n, std::int32_t order, std::int32_t k1,
            std::int32_t k2, std::int32_t len, std::int32_t nreal, double x, double& result, std::int32_t& code,
            const InterpolationSubject* subject) {
  result = 0.0;
  code = 0;
  std::int32_t fixed[3] = {0, 0, 0};
  if (n == 2) {
    fixed[0] = k2;
  } else if (n == 3) {
    fixed[0] = k1;
    fixed[1] = k2;
  } else if (n != 1) {
    report("Wrong  number of dimensions", 3, 1, "LSINT1");
    code = kIntpWrongDimensions;
    return;
  }
  const std::int32_t reals = table_reals_in_store(ir, nreal);
  std::int32_t s1 = 1, count = 0, e1 = 0;
  LADTAB(d, n, fixed, len, reals, s1, count, e1);
  std::int32_t s2 = 1, unused = 0, e2 = 0;
  if (e1 == 0) {
    fixed[n - 1] = 1;
    LADTAB(d, n, fixed, len, reals, s2, unused, e2);
  }
  if (e1 != 0 || e2 != 0) {
    report("Failed in FETCH routine", 4, 2, "LSINT1");
    code = kIntpInvalidSize;
    return;
  }
  // Relative positions checked by the look-ups; absolute from here on.
  const Vec<double> all = gar_arrayvaluesreal.vec();
  const Vec<const double> breakpoints = all.tail(static_cast<std::int64_t>(ir) + s1 - 1, count);
  const Vec<const double> values = all.tail(static_cast<std::int64_t>(ir) + s2 - 1, count);
  std::int32_t start = 1, points = 0, flag = 0;
  LSPNT1(breakpoints, count, order, x, start, points, flag);
  if (flag == 10) {
    report("Undefined independent variables", 4, 5, "LSINT1");
    return;
  }
  if (flag == 1) report("Bad order for interpolation", 2, 3, "LSINT1");
  if (flag == 2) warn_out_of_range(4, "LSINT1", subject, n > 1 ? n : 0, breakpoints, count, x);
  std::int32_t lflag = 0;
  LSLGN1(values.tail(start, points), breakpoints.tail(start, points), points, x, result, lflag);
  if (lflag != 0) {
    report("Division by zero", 3, 6, "LSINT1");
    code = kIntpDivisionByZero;
  }
}

void LSINT2(std::int32_t ir, Vec<const std::int32_t> d, std::int32_t n, std::int32_t order, std::int32_t k,
            std::int32_t len, std::int32_t nreal, double xa, double xb, double& result, std::int32_t& code,
            const InterpolationSubject* subject) {
  result = 0.0;
  code = 0;
  const std::int32_t reals = table_reals_in_store(ir, nreal);
  const std::int32_t fixed[3] = {k, 0, 0};
  std::int32_t s = 1, count = 0, error = 0;
  LADTAB(d, n, fixed, len, reals, s, count, error);
  if (error != 0) {
    report("Failed in FETCH routine", 4, 1, "LSINT2");
    code = kIntpInvalidSize;
    return;
  }
  const Vec<const double> breakpoints = gar_arrayvaluesreal.vec().tail(static_cast<std::int64_t>(ir) + s - 1, count);
  std::int32_t start = 1, points = 0, flag = 0;
  LSPNT1(breakpoints, count, order, xa, start, points, flag);
  if (flag == 10) {
    report("Undefined independent variables", 4, 4, "LSINT2");
    return;
  }
  if (flag == 1) report("Bad order for interpolation", 2, 2, "LSINT2");
  if (flag == 2) warn_out_of_range(3, "LSINT2", subject, k > 0 ? 2 : 1, breakpoints, count, xa);
  double w[kMaxLagrangePoints] = {};
  for (std::int32_t j = 1; j <= points; ++j) {
    std::int32_t c = 0;
    LSINT1(ir, d, n, order, k, start + j - 1, len, nreal, xb, w[j - 1], c, subject);
    if (c > 300) {
      code = c;
      result = 0.0;
      return;
    }
  }
  std::int32_t lflag = 0;
  LSLGN1(Vec<const double>(w, points), breakpoints.tail(start, points), points, xa, result, lflag);
  if (lflag != 0) {
    report("Division by zero", 3, 5, "LSINT2");
    code = kIntpDivisionByZero;
  }
}

// ---------------------------------------------------------------- INTRP2

double INTRP2(double x, double y, std::int32_t reference, std::int32_t order, std::string_view context) {
  if (order < 0) {
    report("Bad order for interpolation", 2, 1, "INTRP2");
    order = 0;
  } else if (order > 2) {
    report("Bad order for interpolation", 2, 2, "INTRP2");
    order = 2;
  }
  std::int32_t descriptor = 0, first = 0, num_dims = 0, size = 0, product = 0, type = 0, error = 0;
  std::int32_t dims_store[2] = {0, 0};
  ATYPR(reference, descriptor, first, num_dims, Vec<std::int32_t>(dims_store, 2), size, product, type, error,
        "INTRP2");
  if (error != 0) {
    report("Failed in FETCH routine", 4, 3, "INTRP2");
    return 0.0;
  }
  if (type != 4) {
    report("Wrong arithmetic type", 3, 4, "INTRP2");
    return 0.0;
  }
  if (num_dims != 2) {
    report("Wrong number of dimensions", 3, 5, "INTRP2");
    return 0.0;
  }
  const Vec<const std::int32_t> d = table_descriptor_view(descriptor, size);
  // The arguments are placed by the permutation words, which must be 1 and 2.
  if (std::min<std::int64_t>(size, d.size()) < 3) {
    report("Wrong entry in table", 4, 6, "LADTAB");
    return 0.0;
  }
  const std::int32_t p1 = d(2);
  const std::int32_t p2 = d(3);
  if (!((p1 == 1 && p2 == 2) || (p1 == 2 && p2 == 1))) {
    report("Wrong entry in table", 4, 7, "LADTAB");
    return 0.0;
  }
  double value[2] = {0.0, 0.0};
  value[p1 - 1] = x;
  value[p2 - 1] = y;
  double result = 0.0;
  std::int32_t code = 0;
  InterpolationSubject subject;
  subject.reference = reference;
  subject.context = context;
  LSINT2(first, d, 2, order, 0, size, product, value[0], value[1], result, code, &subject);
  return result;
}

}  // namespace tna
