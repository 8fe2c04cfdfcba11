// DMPTMD: the user-callable TMD output. Each call appends the current state
// to the results file of a base name; the first call for a base name creates
// <base>.TMD, and a call whose time is not after the last one written for that
// base name starts a new solution in <base>.TMD2, .TMD3, ... Up to 99 base
// names per run, each using the TMD writer's file slot of its table entry.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/array.hpp"
#include "runtime/text.hpp"

namespace tna {

inline constexpr std::int32_t kDmptmdMaxBaseNames = 99;
inline constexpr std::size_t kDmptmdNameLength = 255;

// The base-name table of DmptmdReal.
struct DmptmdTable {
  std::int32_t numbasenames = 0;
  std::array<FixedText<kDmptmdNameLength>, kDmptmdMaxBaseNames> basenames{};
  std::array<std::int32_t, kDmptmdMaxBaseNames> suffixes = filled(-999);
  std::array<double, kDmptmdMaxBaseNames> lasttimes = filled(-1.0e20);

 private:
  template <typename T>
  static std::array<T, kDmptmdMaxBaseNames> filled(T v) {
    std::array<T, kDmptmdMaxBaseNames> a{};
    a.fill(v);
    return a;
  }
};
const DmptmdTable& dmptmd_table();

// The current submodel's name texts (the SUBMOD service of the heater and
// analysis-case subsystem): option "SUBMODEL" its own name, "ALL" its full
// path. Until that subsystem registers its service, the current submodel is
// taken as the main model (submodel 1).
struct DmptmdSeams {
  std::function<std::string(std::string_view option)> submodel_text;
};
DmptmdSeams& dmptmd_seams();
void reset_dmptmd_seams();

// The global data DMPTMD hands to DmptmdReal.
struct DmptmdGlobals {
  std::string_view job_date, job_name, job_time;
  std::int32_t num_mass_flow_links = 0, num_linear = 0, num_fluidic = 0, num_radiative = 0, num_vfac = 0;
  std::int32_t num_submodels = 0, num_fluid_nodes = 0, num_thermal_nodes = 0;
  TextVec user_names;  // SPRNOD, names_per_kind x kinds
  std::int64_t names_per_kind = 0, kinds = 0;
  std::int32_t ns = 0, ni = 0, nr = 0;
  std::string_view caller;
  double current_time = 0.0;
};

void DMPTMD(std::string_view node_group, std::string_view entity_string, std::int32_t submodel_reference,
            std::string_view base_name);
void DmptmdReal(std::string_view node_group, std::string_view entity_string, std::int32_t submodel_reference,
                std::string_view base_name, const DmptmdGlobals& globals);

// Empties the base-name table and resets the seams, for tests (the files
// themselves belong to the writer: tmd_reset_for_tests).
void dmptmd_reset_for_tests();

}  // namespace tna
