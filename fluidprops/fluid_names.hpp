// The names of the property library's ten fluids, the fluid of type number n
// at [n - 1] (FTYPEI, FTYPEC): the one list that the dispatchers, the
// model-data writer's check of a fluid node's type and the run's message
// about an unknown fluid type are built from. Header only, so that the tools
// take it without the library.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tna::fluidprops {

inline constexpr std::array<std::string_view, 10> kFluidNames = {"AMMONIA", "WATER", "AIR", "AIRW", "R11",
                                                                 "R114",    "R12",   "R21", "R22",  "R502"};

// Whether `type` names one of the fluids as the run compares a node's fluid
// type FT with them: exactly (upper case, no leading blanks), trailing blanks
// ignored. The model-data writer and the parameter cases refuse any other FT.
constexpr bool is_fluid_name(std::string_view type) {
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  for (const std::string_view name : kFluidNames) {
    if (type == name) return true;
  }
  return false;
}

// The names in double quotes, in the order of their numbers, joined by ", ":
// "AMMONIA", "WATER", ..., "R502".
inline std::string quoted_fluid_names() {
  std::string list;
  for (std::size_t i = 0; i < kFluidNames.size(); ++i) {
    if (i > 0) list += ", ";
    list += '"';
    list += kFluidNames[i];
    list += '"';
  }
  return list;
}

}  // namespace tna::fluidprops
