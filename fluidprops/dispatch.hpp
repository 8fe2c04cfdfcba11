// The property dispatchers that the library itself calls back: the Martin-Hou
// specific heat asks the density dispatcher for the vapour density, the
// ammonia vapour density asks the saturation dispatchers for the saturation
// temperature and the saturated-vapour density, and both name their fluid by
// its type number. The defaults are the dispatchers and the fluid
// identification of fluidprops/dispatchers.hpp; tests may replace them.
#pragma once

#include <cstdint>
#include <string_view>

#include "fluidprops/fluid_names.hpp"
#include "runtime/text.hpp"

namespace tna::fluidprops {

struct Dispatch {
  double (*XRHO)(double P, double T, double X, std::int32_t ftype, std::int32_t node);
  double (*XRHOS)(double P, double T, double X, std::int32_t ftype, std::int32_t node);
  double (*XTEMPS)(double P, std::int32_t ftype, std::int32_t node);
  std::int32_t (*FTYPEI)(std::string_view name);
  FixedText<24> (*FTYPEC)(std::int32_t ftype);
};

void set_dispatch(const Dispatch& dispatch);
void reset_dispatch();
const Dispatch& dispatch();

// Fluid type numbers (1 AMMONIA, 2 WATER, 3 AIR, 4 AIRW, 5 R11, 6 R114,
// 7 R12, 8 R21, 9 R22, 10 R502).
inline constexpr std::int32_t kAmmonia = 1, kWater = 2, kR11 = 5, kR114 = 6, kR12 = 7, kR21 = 8, kR22 = 9, kR502 = 10;
static_assert(kFluidNames[kAmmonia - 1] == "AMMONIA" && kFluidNames[kWater - 1] == "WATER" &&
                  kFluidNames[kR11 - 1] == "R11" && kFluidNames[kR114 - 1] == "R114" &&
                  kFluidNames[kR12 - 1] == "R12" && kFluidNames[kR21 - 1] == "R21" && kFluidNames[kR22 - 1] == "R22" &&
                  kFluidNames[kR502 - 1] == "R502",
              "the numbers name the fluids of the one list");

// Whether a fluid has a liquid phase: the eight two-phase fluids. The gases
// ("AIR", "AIRW") have none, nor has a number that names no fluid. The one
// rule of the library and the fluid solutions; the liquid's tables and
// saturation line (fluidprops/liquid_range.hpp) exist for exactly these.
inline constexpr bool has_liquid(std::int32_t ftype) {
  return ftype == kAmmonia || ftype == kWater || (ftype >= kR11 && ftype <= kR502);
}

}  // namespace tna::fluidprops
