// Parameter-case files, lines and values on arbitrary input: the first byte
// chooses a value text (literal, expression and quoted-text readers, with
// short expressions compared against an independent evaluator), one line
// (squeezing and the options record) or a whole file run through the run
// loop on a small model. Every call is checked with the properties of
// tests/paramcases/par_fuzz_check.hpp; a violated property aborts with a
// message. The files of the run loop are written in a private folder
// (fuzz/private_folder.hpp); printed output goes to /dev/null.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/private_folder.hpp"
#include "tests/paramcases/par_fuzz_check.hpp"

namespace {

constexpr std::string_view kName = "paramcases-fuzz";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  tna::fuzzing::keep_artifacts_here(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tna::fuzzing::InPrivateFolder here(kName);
  static const bool ready = [] {
    tna::testing::prepare_par_fuzz();
    return true;
  }();
  (void)ready;
  const std::string failure =
      tna::testing::check_par_input(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!failure.empty()) {
    std::fprintf(stderr, "parameter-case property violated: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
