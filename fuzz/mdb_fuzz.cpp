// Loads arbitrary bytes as the example model's data file VORN_SAT.MDB (with
// the example's sizes): the loader must either load the model or end the run
// through its fatal end (turned into an exception here, so that the next input
// can be loaded). A crash, an abort or a sanitizer report is a fault.
//
// Good seeds are the example's file (build/<preset>/model/VORN_SAT.MDB) and a
// few writer-made models with the example's name; see fuzz/README.md.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/store/mdb_load_harness.hpp"

namespace {

// A private working folder per fuzzing process (the loader opens its file by
// the model's stem in the current folder), removed when it ends.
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

// The fuzzer's own files (corpus folders, crash and leak files) are named
// relative to the folder it was started in: crash files go there even when a
// crash happens inside a load, unless the command line says otherwise.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<std::string> storage;
  static std::vector<char*> args;
  for (int k = 0; k < *argc; ++k) {
    if (std::string_view((*argv)[k]).rfind("-artifact_prefix=", 0) == 0) return 0;
  }
  storage.push_back("-artifact_prefix=" + std::filesystem::current_path().string() + "/");
  args.assign(*argv, *argv + *argc);
  args.push_back(storage.back().data());
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    std::atexit(remove_work_dir);
    return true;
  }();
  (void)ready;
  // The loader opens the model's file by its stem in the current folder: the
  // load runs in the private folder, and the fuzzer's current folder is back
  // before the next input is read or saved.
  const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home < 0 || ::chdir(work_dir().c_str()) != 0) {
    std::perror("mdb_fuzz: cannot enter the private folder");
    std::abort();
  }
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  const std::int32_t status = tna::testing::load_bytes(bytes, tna::testing::example_flags(), "VORN_SAT_ACASE01",
                                                       (work_dir() / "print.txt").string());
  if (::fchdir(home) != 0) {
    std::perror("mdb_fuzz: cannot return to the starting folder");
    std::abort();
  }
  ::close(home);
  if (status != 0 && status != tna::testing::kLoadEnded) {
    std::fprintf(stderr, "mdb_fuzz: the load returned status %d without ending the run\n", static_cast<int>(status));
    std::abort();
  }
  return 0;
}
