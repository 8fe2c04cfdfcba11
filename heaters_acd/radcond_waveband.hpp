// Waveband radiative conductors: the share of black-body emissive power below
// a wavelength-temperature product, and the single grey conductor value that
// carries the same net exchange between two nodes as per-band values.
//
// The fractional-power table (1001 entries, 0 to 0.1 m K in steps of 1e-4 m K)
// is built from its series on first use, at start-up of the analysis-case
// manager.
#pragma once

#include <cstdint>
#include <span>

namespace tna {

inline constexpr int kBlackBodyTableLast = 1000;
inline constexpr double kBlackBodyTableStep = 1.0e-4;            // m K
inline constexpr double kSecondRadiationConstant = 1.438775e-2;  // m K

// F(x), the fraction of black-body power below the wavelength-temperature
// product x (m K), by the series; for tests and for the table.
double black_body_fraction_series(double x);

// The table entry m (0..1000), F(m * 1e-4 m K).
double black_body_table(int m);

// F(x) from the table: 0 for x <= 0, exactly 1 for x >= 0.1, otherwise linear
// between neighbouring entries. A NaN is a fatal message.
double BlackBodyFracPower(double x);

// The effective conductor value between absolute temperatures t1 and t2 (K)
// for n bands with n + 1 edges (m) and one value per band. Temperatures closer
// than 1e-6 K are moved 1e-6 K apart; n <= 0 gives 0.
double RadCondPiecewiseGreyBody(double t1, double t2, std::int32_t n, std::span<const double> edges,
                                std::span<const double> band_values);

}  // namespace tna
