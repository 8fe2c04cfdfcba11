// Numbers many tests share: a quiet NaN, the Stefan-Boltzmann constant the
// solutions use, and the offset of the absolute temperature scale.
#pragma once

#include <cmath>
#include <limits>

namespace tna::testing {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kStefan = 5.6704e-8;
inline constexpr double kTabs = 273.15;

// A temperature in degrees C to the fourth power on the absolute scale.
inline double abs4(double t) { return std::pow(t + kTabs, 4); }

}  // namespace tna::testing
