// Cost of property requests through the dispatchers: single requests of each
// kind, and a mixed run of 100,000 requests such as the fluid solutions make
// (densities, specific heats, transport properties, enthalpies and
// temperatures of liquids and vapours, Martin-Hou vapour temperatures from
// enthalpy included), at states inside the tables' ranges (no warnings).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "fluidprops/dispatchers.hpp"
#include "fluidprops/fluidprops.hpp"
#include "fluidprops/report.hpp"
#include "frame/control_constants.hpp"

namespace {

using namespace tna;

constexpr std::int32_t kAmmonia = 1, kWater = 2, kAir = 3, kR11 = 5, kR22 = 9;

void set_offsets() {
  GLOR.TABS = 273.15;
  GLOR.PABS = 0.0;
}

// Skips the benchmark if its requests made any report (a warning would be
// printed and measured with them).
bool quiet_since(benchmark::State& state, std::uint64_t reports) {
  if (fluidprops::report_count() == reports) return true;
  state.SkipWithError("a property request reported a warning: states outside the ranges");
  return false;
}

struct Request {
  enum Kind { Rho, Cp, Cond, Visc, Enth, Temp, Drho } kind;
  double P, T, X;
  std::int32_t fluid;
  double H = 0.0;  // for Temp, filled once before timing
};

// A mix of requests: per state of each fluid its density, specific heat,
// conductivity, viscosity, enthalpy and the temperature back from it.
std::array<Request, 40> make_mix() {
  std::array<Request, 40> mix{};
  std::size_t k = 0;
  auto add_state = [&](double P, double T, double X, std::int32_t f) {
    for (Request::Kind kind : {Request::Rho, Request::Cp, Request::Cond, Request::Visc, Request::Enth, Request::Temp}) {
      mix[k++] = Request{kind, P, T, X, f};
    }
  };
  add_state(2.0e5, 40.0, 1.0, kR22);     // Martin-Hou vapour
  add_state(1.0e6, 0.0, 0.0, kR22);      // subcooled liquid
  add_state(1.0e5, 60.0, 1.0, kR11);     // Martin-Hou vapour
  add_state(5.0e4, 120.0, 1.0, kWater);  // water vapour
  add_state(5.0e5, 20.0, 0.0, kWater);   // water liquid
  add_state(1.0e5, 20.0, 1.0, kAir);     // air
  mix[k++] = Request{Request::Drho, 3.0e5, 10.0, 1.0, kAmmonia};
  mix[k++] = Request{Request::Drho, 5.0e5, 0.0, 0.0, kR22};
  mix[k++] = Request{Request::Rho, 5.0e5, 0.0, 0.3, kR22};
  mix[k++] = Request{Request::Enth, 5.0e5, 0.0, 0.3, kR22};
  for (Request& r : mix) {
    if (r.kind == Request::Temp) r.H = XENTH(r.P, r.T, r.X, r.fluid, 0);
  }
  return mix;
}

double run(const Request& r) {
  switch (r.kind) {
    case Request::Rho: return XRHO(r.P, r.T, r.X, r.fluid, 0);
    case Request::Cp: return XCP(r.P, r.T, r.X, r.fluid, 0);
    case Request::Cond: return XCOND(r.P, r.T, r.X, r.fluid, 0);
    case Request::Visc: return XVISC(r.P, r.T, r.X, r.fluid, 0);
    case Request::Enth: return XENTH(r.P, r.T, r.X, r.fluid, 0);
    case Request::Temp: return XTEMP(r.P, r.H, r.X, r.fluid, 0);
    case Request::Drho: {
      double dh = 0.0, dp = 0.0, rho = 0.0;
      const double H = XENTH(r.P, r.T, r.X, r.fluid, 0);
      XDRHO(H, r.fluid, 0, GLOR.PABS, r.P, r.X, GLOR.TABS, r.T, dh, dp, rho);
      return dh + dp + rho;
    }
  }
  return 0.0;
}

void BM_MixedPropertyRequests_100000(benchmark::State& state) {
  set_offsets();
  const std::array<Request, 40> mix = make_mix();
  const std::uint64_t reports = fluidprops::report_count();
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < 100000; ++i) sum += run(mix[static_cast<std::size_t>(i) % mix.size()]);
    benchmark::DoNotOptimize(sum);
  }
  if (!quiet_since(state, reports)) return;
  state.SetItemsProcessed(state.iterations() * 100000);
}

// The most expensive single request: temperature of a Martin-Hou vapour from
// its enthalpy (every specific heat a vapour-density solve).
void BM_MartinHouVapourTemperature_XTEMP(benchmark::State& state) {
  set_offsets();
  const std::array<double, 4> T = {30.0, 60.0, 90.0, 150.0};
  std::array<double, 4> H{};
  for (std::size_t i = 0; i < T.size(); ++i) H[i] = XENTH(2.0e5, T[i], 1.0, kR22, 0);
  const std::uint64_t reports = fluidprops::report_count();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(XTEMP(2.0e5, H[i], 1.0, kR22, 0));
    i = (i + 1) & 3;
  }
  quiet_since(state, reports);
}

void BM_MartinHouVapourEnthalpy_XENTH(benchmark::State& state) {
  set_offsets();
  const std::array<double, 4> T = {30.0, 60.0, 90.0, 150.0};
  const std::uint64_t reports = fluidprops::report_count();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(XENTH(2.0e5, T[i], 1.0, kR22, 0));
    i = (i + 1) & 3;
  }
  quiet_since(state, reports);
}

void BM_WaterLiquidTemperature_XTEMP(benchmark::State& state) {
  set_offsets();
  const std::array<double, 4> T = {20.0, 40.0, 60.0, 80.0};
  std::array<double, 4> H{};
  for (std::size_t i = 0; i < T.size(); ++i) H[i] = XENTH(5.0e5, T[i], 0.0, kWater, 0);
  const std::uint64_t reports = fluidprops::report_count();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(XTEMP(5.0e5, H[i], 0.0, kWater, 0));
    i = (i + 1) & 3;
  }
  quiet_since(state, reports);
}

// Dispatch overhead: the dispatcher against the library routine it ends in.
void BM_DispatchedTableLookup_XCOND(benchmark::State& state) {
  set_offsets();
  std::size_t i = 0;
  const std::array<double, 4> T = {10.0, 30.0, 50.0, 70.0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(XCOND(1.0e5, T[i], 0.0, kWater, 0));
    i = (i + 1) & 3;
  }
}

void BM_DirectTableLookup_PCND01(benchmark::State& state) {
  set_offsets();
  std::size_t i = 0;
  const std::array<double, 4> T = {10.0, 30.0, 50.0, 70.0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(PCND01(0, T[i], 273.15));
    i = (i + 1) & 3;
  }
}

BENCHMARK(BM_MixedPropertyRequests_100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MartinHouVapourTemperature_XTEMP)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MartinHouVapourEnthalpy_XENTH)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaterLiquidTemperature_XTEMP)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DispatchedTableLookup_XCOND);
BENCHMARK(BM_DirectTableLookup_PCND01);

}  // namespace
