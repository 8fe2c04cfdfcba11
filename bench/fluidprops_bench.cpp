// Cost per call of each family of fluid-property routines, at states inside
// their ranges (no warnings), cycling through a few states so that the
// branch predictor sees a realistic mix.
#include <benchmark/benchmark.h>

#include <array>

#include "fluidprops/fluidprops.hpp"

namespace {

using namespace tna;

// Times one property routine per benchmark: each iteration passes the next of the eight inputs to
// `f` and hands the result to DoNotOptimize, so the call cannot be dropped as unused.
template <typename F>
void run(benchmark::State& state, const std::array<double, 8>& xs, F f) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(xs[i]));
    // Masking with 7 wraps the index from 7 back to 0, which equals modulo 8 only because every
    // input array has exactly eight entries; a different length would need another wrap.
    i = (i + 1) & 7;
  }
}

// Two interleaved rising runs (280 to 340, then 290 to 350), so successive calls do not always
// step in the same direction.
constexpr std::array<double, 8> kTemperatures = {280.0, 300.0, 320.0, 340.0, 290.0, 310.0, 330.0, 350.0};
// Unlike the temperatures, these rise monotonically from 2e4 to 2.5e6 and wrap back once per cycle
// of eight.
constexpr std::array<double, 8> kPressures = {2e4, 1e5, 3e5, 6e5, 9e5, 1.5e6, 2e6, 2.5e6};

void BM_TableThreePoint_PRHO01(benchmark::State& s) {
  // Each lambda fixes every argument except the one drawn from the array, so a benchmark varies a
  // single state value.
  run(s, kTemperatures, [](double T) { return PRHO01(0, T, 0.0); });
}
void BM_TableThreePoint_PETH16(benchmark::State& s) {
  run(s, kPressures, [](double P) { return PETH16(0, 0.0, P); });
}
void BM_TableSaturation_PTS10(benchmark::State& s) {
  run(s, kPressures, [](double P) { return PTS10(0, 0.0, P, 0.0); });
}
void BM_TableLinear_PCND15(benchmark::State& s) {
  run(s, kTemperatures, [](double T) { return PCND15(0, T, 0.0); });
}
void BM_TableLinear_PVSC02(benchmark::State& s) {
  run(s, kTemperatures, [](double T) { return PVSC02(0, T, 0.0); });
}
void BM_TableLinear_PCP15(benchmark::State& s) {
  run(s, kTemperatures, [](double T) { return PCP15(0, T, 0.0); });
}
void BM_Compressibility_PKT15(benchmark::State& s) {
  run(s, kTemperatures, [](double T) { return PKT15(0, T, 0.0); });
}
void BM_VapourPressure_PSAT02(benchmark::State& s) {
  run(s, kTemperatures, [](double T) { return PSAT02(0.0, 0.0, T); });
}
void BM_VapourPressure_PSAT10(benchmark::State& s) {
  run(s, kTemperatures, [](double T) { return PSAT10(0.0, 0.0, T); });
}
void BM_SurfaceTension_PSIG09(benchmark::State& s) {
  run(s, kTemperatures, [](double T) { return PSIG09(T, 0.0); });
}
void BM_SoundSpeed_PSND01(benchmark::State& s) {
  run(s, kPressures, [](double P) { return PSND01(P, 20.0); });
}
void BM_AirPolynomial_PCP00(benchmark::State& s) {
  run(s, kTemperatures, [](double T) { return PCP00(T, 0.0); });
}
void BM_AirDensity_PRHO00(benchmark::State& s) {
  run(s, kTemperatures, [](double T) { return PRHO00(1e5, 0.0, T, 0.0); });
}
void BM_MartinHouDensity_PROS10(benchmark::State& s) {
  run(s, kTemperatures, [](double T) { return PROS10(0.0, 2e5, 0.0, T); });
}
void BM_WaterVapourDensity_PROS02(benchmark::State& s) {
  run(s, kTemperatures, [](double T) { return PROS02(0.0, 2e3, 0.0, T); });
}
void BM_AmmoniaVapourDensity_PROS16(benchmark::State& s) {
  run(s, kTemperatures, [](double T) { return PROS16(0, 0.0, 2e5, 0.0, T); });
}
void BM_MartinHouSpecificHeat_PCP10(benchmark::State& s) {
  run(s, kTemperatures, [](double T) { return PCP10(2e5, T, 0); });
}
void BM_CompressedLiquid_PROL01(benchmark::State& s) {
  run(s, kTemperatures, [](double T) { return PROL01(1e6, 0.0, T, 0.0); });
}
// A braced list of eight values builds the std::array in place; a shorter list would leave its
// trailing entries at 0.0 and feed those to PROL09.
void BM_CompressedLiquid_PROL09(benchmark::State& s) {
  run(s, {220.0, 240.0, 260.0, 280.0, 230.0, 250.0, 270.0, 290.0},
      [](double T) { return PROL09(0, 0.0, 3e6, 0.0, T); });
}

// Registered without a unit or arguments, so the library reports these in its default nanoseconds.
BENCHMARK(BM_TableThreePoint_PRHO01);
BENCHMARK(BM_TableThreePoint_PETH16);
BENCHMARK(BM_TableSaturation_PTS10);
BENCHMARK(BM_TableLinear_PCND15);
BENCHMARK(BM_TableLinear_PVSC02);
BENCHMARK(BM_TableLinear_PCP15);
BENCHMARK(BM_Compressibility_PKT15);
BENCHMARK(BM_VapourPressure_PSAT02);
BENCHMARK(BM_VapourPressure_PSAT10);
BENCHMARK(BM_SurfaceTension_PSIG09);
BENCHMARK(BM_SoundSpeed_PSND01);
BENCHMARK(BM_AirPolynomial_PCP00);
BENCHMARK(BM_AirDensity_PRHO00);
BENCHMARK(BM_MartinHouDensity_PROS10);
BENCHMARK(BM_WaterVapourDensity_PROS02);
BENCHMARK(BM_AmmoniaVapourDensity_PROS16);
BENCHMARK(BM_MartinHouSpecificHeat_PCP10);
BENCHMARK(BM_CompressedLiquid_PROL01);
BENCHMARK(BM_CompressedLiquid_PROL09);

}  // namespace
