#include "heaters_acd/interp_arrays.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "frame/array_utils.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"

namespace tna {

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

void report(std::string_view text, int severity, int number, std::string_view routine) {
  SETERX(text, severity, number, routine);
}

// Abscissa i and ordinate i of a pair run.
double pair_x(Vec<const double> pairs, std::int64_t i) { return pairs(2 * i - 1); }
double pair_y(Vec<const double> pairs, std::int64_t i) { return pairs(2 * i); }

// The point selection shared by pairs and plain lists; x(i) gives abscissa i.
template <class X>
void select_points(X x, std::int32_t n, std::int32_t order, double at, std::int32_t& start, std::int32_t& count,
                   std::int32_t& flag) {
  flag = 0;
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
  if (!SLUNDF(x(n)) && at > x(n)) {
    count = 1;
    start = n;
    flag = 2;
    return;
  }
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
           Vec<std::int32_t> dims, std::int32_t& size, std::int32_t& product, std::int32_t& type, std::int32_t& error) {
  error = 0;
  const std::int64_t num_arrays = std::min<std::int64_t>(FLAGS.NumAllArrays, gar_arrayinfopointers.size());
  const std::int64_t info = gar_arrayinfolist.size();
  const std::int64_t e = reference >= 1 && reference <= num_arrays ? gar_arrayinfopointers(reference) : 0;
  // The entry's fixed words must lie in the information list.
  const bool entry_inside = e >= 1 && e + 3 <= info;
  const bool table_inside = entry_inside && gar_arrayinfolist(e) == 4 && e + 5 <= info;
  if (!entry_inside || (gar_arrayinfolist(e) == 4 && !table_inside)) {
    report("Invalid array", 4, 1, "APARS");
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
           Vec<std::int32_t> dims, std::int32_t& size, std::int32_t& product, std::int32_t& type, std::int32_t& error) {
  APARS(reference, descriptor_start, first_value, num_dims, dims, size, product, type, error);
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

void LS1INT(Vec<const double> pairs, std::int32_t n, double x, double& result, std::int32_t& code) {
  for (std::int32_t i = 1; i <= n; ++i) {
    const double xi = pair_x(pairs, i);
    if (SLUNDF(xi)) {
      result = pair_y(pairs, i == 1 ? 1 : i - 1);
      code = kIntpEndValue;
      report("Value out of range of data", 2, i == 1 ? 1 : 3, "LS1INT");
      return;
    }
    if (xi >= x) {
      if (i == 1) {
        result = pair_y(pairs, 1);
        if (x < xi) {
          code = kIntpEndValue;
          report("Value out of range of data", 2, 1, "LS1INT");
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
  report("Value out of range of data", 2, 3, "LS1INT");
}

// ---------------------------------------------------------------- INTRP1 / INTCY1

namespace {

// The shared body of INTRP1 and INTCY1 after the argument is settled.
double interpolate_one(double x, std::int32_t reference, std::int32_t order, std::string_view routine, bool cyclic,
                       double period, double shift) {
  std::int32_t descriptor = 0, first = 0, num_dims = 0, size = 0, product = 0, type = 0, error = 0;
  std::int32_t dims_store[2] = {0, 0};
  APARS(reference, descriptor, first, num_dims, Vec<std::int32_t>(dims_store, 2), size, product, type, error);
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
      LS1INT(pairs, n, x, result, code);
      return result;
    }
    std::int32_t start = 1, count = 0, flag = 0;
    LSPNT2(pairs, n, order, x, start, count, flag);
    if (flag == 10) {
      report("Undefined independent variables", 4, 9, routine);
      return 0.0;
    }
    if (flag == 1) report("Bad order for interpolation", 2, 4, routine);
    if (flag == 2) report("Value out of range of data", 2, 5, routine);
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
    LSINT1(first, table_descriptor_view(descriptor, size), 1, order, 0, 0, size, product, x, result, code);
    return result;
  }
  report("Wrong arithmetic type", 3, 8, routine);
  return 0.0;
}

}  // namespace

double INTRP1(double x, std::int32_t reference, std::int32_t order) {
  return interpolate_one(x, reference, order, "INTRP1", false, 0.0, 0.0);
}

double INTCY1(double x, std::int32_t reference, std::int32_t order, double period, double shift) {
  return interpolate_one(x, reference, order, "INTCY1", true, period, shift);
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

void LADTAB(Vec<const std::int32_t> d, std::int32_t n, const std::int32_t (&fixed)[3], std::int32_t len,
            std::int32_t nreal, std::int32_t& start, std::int32_t& count, std::int32_t& error) {
  error = 0;
  std::int64_t s = 1;
  count = 0;
  // Words that may be read: the declared length, within what the store holds.
  const std::int64_t readable = std::min<std::int64_t>(len, d.size());
  bool bad_word = false;
  const auto D = [&](std::int64_t j) -> std::int64_t {
    if (j < 1 || j > readable) {
      bad_word = true;
      return 0;
    }
    return d(j);
  };
  const auto fail = [&](int number) {
    report("Wrong entry in table", 4, number, "LADTAB");
    error = kIntpWrongEntry;
    start = static_cast<std::int32_t>(std::clamp<std::int64_t>(s, -kInt32Max, kInt32Max));
  };
  bool to_final = false;
  if (n < 1 || n > 3) {
    const std::int64_t sum = static_cast<std::int64_t>(n) * (static_cast<std::int64_t>(n) + 1) / 2;
    if (n < 1 && sum == 0) {
      to_final = true;
    } else {
      fail(7);
      return;
    }
  }
  if (!to_final) {
    // The permutation words must be 1..n, each once.
    bool seen[4] = {false, false, false, false};
    for (std::int32_t a = 1; a <= n; ++a) {
      const std::int64_t v = D(a + 1);
      if (bad_word || v < 1 || v > n || seen[v]) {
        fail(bad_word ? 6 : 7);
        return;
      }
      seen[v] = true;
    }
    std::int64_t h = n + 1 + D(n + 2);
    if (bad_word) {
      fail(6);
      return;
    }
    bool free_met = false;
    for (std::int32_t i = 1; i <= n; ++i) {
      if (nreal < 1 || h <= 0 || h >= len || h > readable) {
        fail(6);
        return;
      }
      const std::int32_t k = fixed[i - 1];
      if (free_met) {
        if (k != 0) {
          report("Table parameters out of order", 3, 1, "LADTAB");
          error = kIntpOutOfOrder;
          break;
        }
        continue;
      }
      if (k == 0) {
        std::int64_t c = D(h);
        s = D(h + 1);
        if (bad_word) {
          fail(6);
          return;
        }
        if (c == 0) {
          fail(2);
          return;
        }
        c = c < 0 ? -c : c;
        // The breakpoint run must lie in the table's reals.
        if (!run_inside(s, c, nreal)) {
          fail(8);
          return;
        }
        count = static_cast<std::int32_t>(c);
        free_met = true;
        continue;
      }
      const std::int64_t c = D(h);
      if (bad_word) {
        fail(6);
        return;
      }
      const std::int64_t magnitude = c < 0 ? -c : c;
      if (k > magnitude) {
        report("Impossible value", 3, 3, "LADTAB");
        error = kIntpImpossibleValue;
        break;
      }
      if (i == n) {
        if (c == 0) {
          fail(4);
          return;
        }
        // Row of the dependent values: the whole row must lie in the reals.
        std::int64_t row = D(h + 2);
        if (c < 0) {
          // Shared form: the row of the fixed index of the level before (the
          // only row for a table of one variable).
          const std::int64_t kp = n >= 2 ? fixed[n - 2] : 1;
          row += (kp - 1) * magnitude;
        }
        if (bad_word) {
          fail(6);
          return;
        }
        s = row + (k - 1);
        if (!run_inside(row, magnitude, nreal)) {
          fail(8);
          return;
        }
      } else if (i == n - 1) {
        const std::int64_t third = D(h + 2);
        if (bad_word) {
          fail(6);
          return;
        }
        if (third > 0) {
          h = h + 3 * static_cast<std::int64_t>(k) - 1;
        } else if (third < 0) {
          h = h + 2;
        } else {
          fail(5);
          return;
        }
        // The triple's three words must be readable.
        if (h + 2 > readable) {
          fail(6);
          return;
        }
      } else {
        h = n + 1 + D(h + 1 + k);
        if (bad_word) {
          fail(6);
          return;
        }
      }
    }
    if (error == 0) {
      std::int64_t sum = static_cast<std::int64_t>(n) * (n + 1) / 2;
      for (std::int32_t a = 1; a <= n; ++a) sum -= D(a + 1);
      if (sum != 0) {
        fail(7);
        return;
      }
    }
  }
  // Final test.
  if (!(s > 0 && s < nreal)) {
    fail(8);
    return;
  }
  start = static_cast<std::int32_t>(s);
}

void LSINT1(std::int32_t ir, Vec<const std::int32_t> d, std::int32_t n, std::int32_t order, std::int32_t k1,
            std::int32_t k2, std::int32_t len, std::int32_t nreal, double x, double& result, std::int32_t& code) {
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
  if (flag == 2) report("Value out of range of data", 2, 4, "LSINT1");
  std::int32_t lflag = 0;
  LSLGN1(values.tail(start, points), breakpoints.tail(start, points), points, x, result, lflag);
  if (lflag != 0) {
    report("Division by zero", 3, 6, "LSINT1");
    code = kIntpDivisionByZero;
  }
}

void LSINT2(std::int32_t ir, Vec<const std::int32_t> d, std::int32_t n, std::int32_t order, std::int32_t k,
            std::int32_t len, std::int32_t nreal, double xa, double xb, double& result, std::int32_t& code) {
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
  if (flag == 2) report("Value out of range of data", 2, 3, "LSINT2");
  double w[kMaxLagrangePoints] = {};
  for (std::int32_t j = 1; j <= points; ++j) {
    std::int32_t c = 0;
    LSINT1(ir, d, n, order, k, start + j - 1, len, nreal, xb, w[j - 1], c);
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

double INTRP2(double x, double y, std::int32_t reference, std::int32_t order) {
  if (order < 0) {
    report("Bad order for interpolation", 2, 1, "INTRP2");
    order = 0;
  } else if (order > 2) {
    report("Bad order for interpolation", 2, 2, "INTRP2");
    order = 2;
  }
  std::int32_t descriptor = 0, first = 0, num_dims = 0, size = 0, product = 0, type = 0, error = 0;
  std::int32_t dims_store[2] = {0, 0};
  ATYPR(reference, descriptor, first, num_dims, Vec<std::int32_t>(dims_store, 2), size, product, type, error);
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
  LSINT2(first, d, 2, order, 0, size, product, value[0], value[1], result, code);
  return result;
}

}  // namespace tna
