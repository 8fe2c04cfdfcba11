// Parameter-case files, lines and values on arbitrary input: the first byte
// chooses a value text (literal, expression and quoted-text readers, with
// short expressions compared against an independent evaluator), one line
// (squeezing and the options record) or a whole file run through the run
// loop on a small model. Every call is checked with the properties of
// tests/paramcases/par_fuzz_check.hpp; a violated property aborts with a
// message. The target works in a folder of its own under the system's
// temporary folder; printed output goes to /dev/null.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/paramcases/par_fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    const auto folder = std::filesystem::temp_directory_path() / ("tna_paramcases_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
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
