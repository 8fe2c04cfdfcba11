// Property tables: values of one property at evenly spaced values of one
// variable, in two to six ascending sub-grids, looked up by linear or
// three-point (quadratic) interpolation and clamped to the end values outside.
//
// Every step, reciprocal, last-cell threshold and weight is computed once, in
// double precision, from the sub-grid's ends and point count; the lookup only
// multiplies by them. A value equal to a junction is looked up in the next
// sub-grid; a value at or above the last end, or not a number, is above the
// table. A sub-grid may start below the end of the previous one: its points
// below that end are never used, and its cell index counts from its own start.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tna::fluidprops {

enum class Interpolation { Linear, ThreePoint };

struct SubGrid {
  double start = 0.0;
  double end = 0.0;
  std::int32_t count = 0;  // points, at least 3
  const double* values = nullptr;
  double step = 0.0;       // (end - start) / (count - 1)
  double inv_step = 0.0;   // 1 / step
  double last_cell = 0.0;  // end - step
  double weight = 0.0;     // 1 / (2 step^2)

  constexpr SubGrid() = default;
  template <std::size_t N>
  constexpr SubGrid(double s, double e, const std::array<double, N>& y)
      : start(s), end(e), count(static_cast<std::int32_t>(N)), values(y.data()) {
    step = (end - start) / static_cast<double>(count - 1);
    inv_step = 1.0 / step;
    last_cell = end - step;
    weight = 1.0 / (2.0 * step * step);
  }
};

enum class Side { Inside, Below, Above };

struct Lookup {
  double value;
  Side side;
};

template <std::size_t K>
struct PropertyTable {
  Interpolation form;
  std::array<SubGrid, K> grids;

  constexpr double first_value() const { return grids[0].values[0]; }
  // The first and last abscissae of the table.
  constexpr double low() const { return grids[0].start; }
  constexpr double high() const { return grids[K - 1].end; }
  constexpr double last_value() const { return grids[K - 1].values[grids[K - 1].count - 1]; }
};

// Interpolation inside one sub-grid at x, start <= x < end (or x <= end where
// the caller lets the upper end belong to the table).
inline double interpolate(const SubGrid& g, Interpolation form, double x) {
  const double* y = g.values;
  // Truncation towards zero; x >= start, so the index is not negative.
  std::int32_t i = static_cast<std::int32_t>((x - g.start) * g.inv_step);
  if (form == Interpolation::Linear) {
    i = std::clamp(i, std::int32_t{0}, g.count - 2);
    return y[i] + (x - (g.start + i * g.step)) * (g.inv_step * (y[i + 1] - y[i]));
  }
  std::int32_t j = x < g.last_cell ? i : i - 1;
  j = std::clamp(j, std::int32_t{0}, g.count - 3);
  const double u = x - (g.start + j * g.step);
  const double w = u - g.step;
  return ((y[j] * w - 2.0 * u * y[j + 1]) * (w - g.step) + w * u * y[j + 2]) * g.weight;
}

template <std::size_t K>
inline Lookup lookup(const PropertyTable<K>& t, double x) {
  if (x < t.grids[0].start) return {t.first_value(), Side::Below};
  for (const SubGrid& g : t.grids) {
    if (x < g.end) return {interpolate(g, t.form, x), Side::Inside};
  }
  return {t.last_value(), Side::Above};
}

}  // namespace tna::fluidprops
