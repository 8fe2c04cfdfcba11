// The Martin-Hou equation-of-state constants of the refrigerant vapours, in
// the two forms the library holds them: English units for the vapour
// densities (psia, ft3/lb, degrees Rankine; single-precision constants
// widened to double, R21's reduced set in double) and SI units for the
// specific heats (Pa, m3/kg, K; double constants, with the ideal-gas terms).
#pragma once

#include <array>

namespace tna::fluidprops {

// Martin-Hou constants in English units (psia, ft3/lb, degrees Rankine).
struct MartinHouEnglish {
  std::array<double, 4> A, B, C;  // i = 2 to 5
  double R, b, k, Tc;
};

// A single-precision constant widened to double.
constexpr double widened(float v) { return static_cast<double>(v); }

inline constexpr MartinHouEnglish kMhR11{
    {widened(-3.126759f), widened(-0.025341f), widened(0.001687277f), widened(-2.35893e-05f)},
    {widened(0.001318523f), widened(4.875121e-05f), widened(-1.805062e-06f), widened(2.448303e-08f)},
    {widened(-35.76999f), widened(1.220367f), widened(0.0f), widened(-0.0001478379f)},
    widened(0.078117f),
    widened(0.0019f),
    widened(4.5f),
    widened(848.07f)};
inline constexpr MartinHouEnglish kMhR12{
    {widened(-3.409727f), widened(0.060239445f), widened(-0.000548737f), widened(0.0f)},
    {widened(0.0015943485f), widened(-1.8796185e-05f), widened(0.0f), widened(3.468834e-09f)},
    {widened(-56.762768f), widened(1.3113991f), widened(0.0f), widened(-2.5439067e-05f)},
    widened(0.088734f),
    widened(0.006509389f),
    widened(5.475f),
    widened(693.3f)};
// R21: the reduced set, held as double constants.
inline constexpr MartinHouEnglish kMhR21{
    {-7.316, -0.20382376, 0.0, 0.0}, {0.0046421, 0.0003593, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, 0.10427, 0.0, 0.0, 812.9};
inline constexpr MartinHouEnglish kMhR22{
    {widened(-4.353547f), widened(-0.017464f), widened(0.002310142f), widened(-3.724044e-05f)},
    {widened(0.002407252f), widened(7.62789e-05f), widened(-3.605723e-06f), widened(5.355465e-08f)},
    {widened(-44.066868f), widened(1.483763f), widened(0.0f), widened(-0.0001845051f)},
    widened(0.124098f),
    widened(0.002f),
    widened(4.2f),
    widened(664.5f)};
inline constexpr MartinHouEnglish kMhR114{
    {widened(-2.3856704f), widened(0.034055687f), widened(-0.0003857481f), widened(1.6017659e-06f)},
    {widened(0.0010801207f), widened(-5.3336494e-06f), widened(0.0f), widened(6.263241e-10f)},
    {widened(-6.564365f), widened(0.16366057f), widened(0.0f), widened(-1.0165314e-05f)},
    widened(0.062780805f),
    widened(0.005914907f),
    widened(3.0f),
    widened(753.95f)};
inline constexpr MartinHouEnglish kMhR502{
    {widened(-3.2613344f), widened(0.034866747f), widened(-0.00085765676f), widened(8.836897e-06f)},
    {widened(0.0020576287f), widened(-8.6791315e-06f), widened(7.024055e-07f), widened(-7.916809e-09f)},
    {widened(-24.24879f), widened(0.3327478f), widened(0.022412367f), widened(-0.0003716723f)},
    widened(0.096125f),
    widened(0.00167f),
    widened(4.2f),
    widened(639.56f)};

// Martin-Hou constants in SI units, in the order CPMAHO takes them.
struct MartinHouSI {
  double A2, A3, A4, A5, alpha, B2, B3, B4, B5, beta, b, C2, C3, C4, C5, gamma, delta, phi, k, R, Tc;
};

// The ideal-gas phi of R11 and R22 carry the exponent +05 (R22's ideal-gas
// heat capacity at 298.15 K is then 55.9 J/(mol K), R11's 77.9); R502's B5 is
// negative and R114's critical temperature 418.86111 K, as in the
// equation-of-state constants of the vapour densities.
inline constexpr MartinHouSI kCpR11{
    -84.016821,     -0.042508422,  0.00017669205, -1.5421446e-07, 99.708642,  0.063772295, 0.00014720045,
    -3.4024774e-07, 2.8810295e-10, 2.1092601,     0.0001186132,   -961.14885, 2.0471124,   0,
    -9.6648659e-07, -0.0028808944, 1.4648052e-06, -4.3522952e+05, 4.5,        60.522467,   471.15};
inline constexpr MartinHouSI kCpR12{
    -91.620247,    0.10104904, -5.746387e-05, 0,          33.890053, 0.077112999, -5.6753601e-05, 0,
    4.08193e-11,   2.5070206,  0.0004063681,  -1525.2302, 2.1998148, 0,           -1.66307e-07,   -0.0032745059,
    1.6417367e-06, 0,          5.475,         68.748167,  385.16667};
inline constexpr MartinHouSI kCpR22{
    -116.98093,  -0.029295098,  0.0002419186, -2.43458e-07, 117.76799, 0.11643027, 0.00023031815, -6.796659e-07,
    6.30201e-10, 1.6997295,     0.000124856,  -1184.0881,   2.4889477, 0,          -1.20619e-06,  -0.00088304328,
    0,           3.3254175e+05, 4.2,          96.147024,    369.16667};
inline constexpr MartinHouSI kCpR114{
    -64.103579, 0.05712693,    -4.0395633e-05, 1.0471504e-08, 73.269, 0.052241618,    -1.6104535e-05, 0, 7.3703325e-12,
    2.6301477,  0.00036925538, -176.38617,     0.27453347,    0,      -6.6455487e-08, -0.0022653937,  0, 0,
    3,          48.640487,     418.86111};
inline constexpr MartinHouSI kCpR502{
    -87.632897,    0.058487449, -8.981402e-05, 5.77709e-08, 85.490269, 0.099520224, -2.6205955e-05, 1.3240093e-07,
    -9.31606e-11,  2.2584618,   0.00010425476, -651.57124,  0.5581699, 0.002347028, -2.42979e-06,   -0.0019113995,
    5.3983513e-07, 0,           4.2,           74.47447,    355.3111};

}  // namespace tna::fluidprops
