// Loads arbitrary bytes as the example model's data file VORN_SAT.MDB (with
// the example's sizes): the loader must either load the model or end the run
// through its fatal end (turned into an exception here, so that the next input
// can be loaded). A crash, an abort or a sanitizer report is a fault.
//
// Good seeds are the example's file (build/<preset>/model/VORN_SAT.MDB) and a
// few writer-made models with the example's name; see fuzz/README.md.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "fuzz/private_folder.hpp"
#include "tests/store/mdb_load_harness.hpp"

namespace {

constexpr std::string_view kName = "mdb-fuzz";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  tna::fuzzing::keep_artifacts_here(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int32_t status = 0;
  {
    // The loader opens the model's file by its stem in the current folder.
    const tna::fuzzing::InPrivateFolder here(kName);
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    status = tna::testing::load_bytes(bytes, tna::testing::example_flags(), "VORN_SAT_ACASE01",
                                      (tna::fuzzing::private_folder(kName) / "print.txt").string());
  }
  if (status != 0 && status != tna::testing::kLoadEnded) {
    std::fprintf(stderr, "mdb_fuzz: the load returned status %d without ending the run\n", static_cast<int>(status));
    std::abort();
  }
  return 0;
}
