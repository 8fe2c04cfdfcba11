/*
 * Gives the fraction of black-body power below a wavelength-temperature product, both from a
 * series and from a 1001-entry table of that series built once on first use and read by linear
 * interpolation. The waveband conductor weighs each band's value by the difference of those
 * fractions at the band's two edges, at both temperatures, and combines the two sums with the
 * temperatures' fourth powers.
 */
#include "heaters_acd/radcond_waveband.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "frame/messages.hpp"

namespace tna {

namespace {

using Table = std::array<double, kBlackBodyTableLast + 1>;

// Entry m holds the series at m * 1e-4 m K, so entry 1000 is F(0.1).
Table build_table() {
  Table t{};
  for (int m = 0; m <= kBlackBodyTableLast; ++m)
    t[static_cast<std::size_t>(m)] = black_body_fraction_series(m * kBlackBodyTableStep);
  return t;
}

const Table& table() {
  // A function-local static, so the table is built on the first call only.
  static const Table t = build_table();
  return t;
}

}  // namespace

double black_body_fraction_series(double x) {
  // Also true for NaN, so zero, negative and NaN inputs all give 0.
  if (!(x > 0.0)) return 0.0;
  const double z = kSecondRadiationConstant / x;
  double sum = 0.0;
  // The terms fall off as exp(-j z); near x = 0.1 m K (z about 0.14) a few
  // hundred terms reach the rounding of the sum.
  for (int j = 1; j <= 100000; ++j) {
    const double dj = j;
    const double term =
        std::exp(-dj * z) / dj * (z * z * z + 3.0 * z * z / dj + 6.0 * z / (dj * dj) + 6.0 / (dj * dj * dj));
    sum += term;
    if (term < 1.0e-18 * sum) break;
  }
  return 15.0 / std::pow(std::numbers::pi, 4) * sum;
}

double black_body_table(int m) {
  if (m < 0) m = 0;
  if (m > kBlackBodyTableLast) m = kBlackBodyTableLast;
  return table()[static_cast<std::size_t>(m)];
}

double BlackBodyFracPower(double x) {
  if (std::isnan(x)) {
    fatal_message("Wavelength-temperature product is not a number@Computing a waveband radiative conductor", 1,
                  "(acds)BlackBodyFracPower");
  }
  if (x <= 0.0) return 0.0;
  if (x >= 0.1) return 1.0;
  const Table& t = table();
  // For x = 0.01234, j is 123 and the weight is 0.4 between entries 123 and 124.
  int j = static_cast<int>(x * 10000.0);
  if (j < 0) j = 0;
  // Keeps j + 1 within the table.
  if (j > kBlackBodyTableLast - 1) j = kBlackBodyTableLast - 1;
  const double lo = t[static_cast<std::size_t>(j)];
  const double hi = t[static_cast<std::size_t>(j) + 1];
  return lo + (hi - lo) * (x - j * kBlackBodyTableStep) * 10000.0;
}

double RadCondPiecewiseGreyBody(double t1, double t2, std::int32_t n, std::span<const double> edges,
                                std::span<const double> band_values) {
  if (n <= 0) return 0.0;
  const auto bands = static_cast<std::size_t>(n);
  if (edges.size() < bands + 1 || band_values.size() < bands) return 0.0;
  // Keeps p1 - p2 away from zero.
  if (std::fabs(t2 - t1) < 1.0e-6) t2 = t2 - t1 < 0.0 ? t1 - 1.0e-6 : t1 + 1.0e-6;
  double s1 = 0.0;
  double s2 = 0.0;
  for (std::size_t i = 0; i < bands; ++i) {
    s1 += band_values[i] * (BlackBodyFracPower(edges[i + 1] * t1) - BlackBodyFracPower(edges[i] * t1));
    s2 += band_values[i] * (BlackBodyFracPower(edges[i + 1] * t2) - BlackBodyFracPower(edges[i] * t2));
  }
  const double p1 = t1 * t1 * t1 * t1;
  const double p2 = t2 * t2 * t2 * t2;
  // Temperatures so large that 1e-6 K no longer separates their fourth
  // powers: the grey value at T1 is the limit.
  if (p1 == p2) return s1;
  // With s1 = s2 = s the result is s.
  return (s1 * p1 - s2 * p2) / (p1 - p2);
}

}  // namespace tna
