/*
 * Gives the superheat limit at a pressure from a fluid's tabulated points, interpolated linearly
 * in the logarithm of pressure between neighbours and held at the end values beyond them. Only
 * ammonia, water and R21 have points; every other fluid and a NaN pressure get infinity.
 */
#include "fluidprops/vapour_range.hpp"

#include <cmath>
#include <limits>
#include <span>

#include "fluidprops/data/superheat_limits.hpp"
#include "fluidprops/dispatch.hpp"

namespace tna::fluidprops {
namespace {

// The points of each fluid with a vapour specific-heat table, in ascending
// pressure; none for any other fluid.
std::span<const SuperheatLimit> limits_of(std::int32_t ftype) {
  switch (ftype) {
    case kAmmonia: return data::kSuperheatLimits01;
    case kWater: return data::kSuperheatLimits02;
    case kR21: return data::kSuperheatLimits08;
    default: return {};
  }
}

}  // namespace

double superheat_limit(std::int32_t ftype, double p_abs) {
  const std::span<const SuperheatLimit> points = limits_of(ftype);
  if (points.empty() || std::isnan(p_abs)) return std::numeric_limits<double>::infinity();
  // Zero, negative or first-point pressures also take the first value, so the logarithms below see
  // only pressures above the first point.
  if (!(p_abs > points.front().p_abs)) return points.front().superheat;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const SuperheatLimit& a = points[i - 1];
    const SuperheatLimit& b = points[i];
    if (p_abs <= b.p_abs) {
      // Fraction of the way in ln p. For example, between 1e5 and 1e6 Pa, p = 3.162e5 gives f =
      // 0.5.
      const double f = std::log(p_abs / a.p_abs) / std::log(b.p_abs / a.p_abs);
      return a.superheat + f * (b.superheat - a.superheat);
    }
  }
  return points.back().superheat;
}

}  // namespace tna::fluidprops
