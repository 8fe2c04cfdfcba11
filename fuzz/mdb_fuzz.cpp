// Loads arbitrary bytes as the example model's data file VORN_SAT.MDB (with
// the example's sizes): the loader must either load the model or end the run
// through its fatal end (turned into an exception here, so that the next input
// can be loaded). A crash, an abort or a sanitizer report is a fault.
//
// Good seeds are the example's file (build/<preset>/model/VORN_SAT.MDB) and a
// few writer-made models with the example's name; see fuzz/README.md.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "tests/store/mdb_load_harness.hpp"

namespace {

// A private working directory per fuzzing process (the loader opens its file
// by the model's stem in the current directory), removed when it ends.
const std::filesystem::path& work_dir() {
  static const std::filesystem::path dir = [] {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string name = std::string(base) + "/tna-mdb-fuzz-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return std::filesystem::path(name);
  }();
  return dir;
}

void remove_work_dir() {
  std::error_code ec;
  std::filesystem::remove_all(work_dir(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    std::filesystem::current_path(work_dir());
    std::atexit(remove_work_dir);
    return true;
  }();
  (void)ready;
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  const std::int32_t status = tna::testing::load_bytes(bytes, tna::testing::example_flags(), "VORN_SAT_ACASE01",
                                                       (work_dir() / "print.txt").string());
  if (status != 0 && status != tna::testing::kLoadEnded) {
    std::fprintf(stderr, "mdb_fuzz: the load returned status %d without ending the run\n", static_cast<int>(status));
    std::abort();
  }
  return 0;
}
