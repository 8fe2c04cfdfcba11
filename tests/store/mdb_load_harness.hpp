// Loading arbitrary bytes as a model data file, in-process and repeatedly:
// used by the seeded mutation tests of the suite and by the fuzz target
// fuzz/mdb_fuzz.cpp. A fatal end of the run (fatal message, unrecoverable
// error) is turned into the exception RunEnded at the end of the run, so that the
// next input can be loaded; anything else (a crash, an out-of-bounds access
// under the sanitizers, an abort) is a fault of the loader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/run_end.hpp"
#include "runtime/units.hpp"
#include "store/load_seams.hpp"
#include "store/model_directory.hpp"
#include "store/model_load.hpp"
#include "store/store_reset.hpp"
#include "tests/support/run_end_guard.hpp"

namespace tna::testing {

// Status of load_bytes when the run would have ended.
inline constexpr std::int32_t kLoadEnded = -999;

using FlagsWords = std::array<std::int32_t, kFlagsWords>;

// The example model's FLAGS (130 nodes, 156 linear and 1401 radiative
// conductors, ...), with a dynamic core just large enough for loading so that
// repeated loads stay cheap.
inline FlagsWords example_flags() {
  return {130, 156, 0,    1401, 0, 1,   1,     0, 0, 0, 2, 0, 49, 25, 16, 2, 92, 0,    0, 0, 0,
          0,   0,   7030, 2,    1, 133, 20000, 1, 0, 0, 0, 0, 0,  22, 1,  0, 0,  2802, 0, 0};
}

// Loads the bytes as the model data file of model_name in the current
// directory: a fresh frame, the sizes, the global arrays, SCOMLD. The printed
// output goes to print_path. Returns SCOMLD's status or kLoadEnded.
inline std::int32_t load_bytes(std::span<const std::byte> bytes, const FlagsWords& flags, std::string_view model_name,
                               const std::string& print_path) {
  store_reset_for_tests();
  io::unit_reopen_stdout(print_path);
  make_run_end_throw();
  for (int k = 1; k <= kFlagsWords; ++k) FLAGS(k) = flags[static_cast<std::size_t>(k - 1)];
  SPRSIZ(1) = 1;
  SPRSIZ(2) = 3;
  SVMNAM(model_name);
  SLDINA(gfl_getmodelname());
  SLDINB();
  gar_allocate(gar_counts_from_flags());

  std::string stem(model_name.substr(0, 8));
  stem = stem.substr(0, stem.find(' '));
  if (std::FILE* f = std::fopen((stem + ".MDB").c_str(), "wb")) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::int32_t status = -1;
  try {
    SCOMLD(kUnitModelData, status);
  } catch (const RunEnded&) {
    status = kLoadEnded;
  }
  return status;
}

}  // namespace tna::testing
