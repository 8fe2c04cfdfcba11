// What a fuzz target needs when the code it runs opens files by relative
// names: a private folder per fuzzing process (under /dev/shm when it can be
// written, else /tmp), removed when the process ends, and a scope that works
// in it and gives the fuzzer its own current folder back before the next
// input is read or saved. The fuzzer's corpus folders and its crash and leak
// files stay named relative to the folder it was started in: a target never
// changes the current folder between inputs.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tna::fuzzing {

inline std::filesystem::path& private_folder_path() {
  static std::filesystem::path path;
  return path;
}

inline void remove_private_folder() {
  std::error_code ec;
  if (!private_folder_path().empty()) std::filesystem::remove_all(private_folder_path(), ec);
}

// The folder, made on the first call ("<base>/tna-<name>-XXXXXX") and
// removed at exit.
inline const std::filesystem::path& private_folder(std::string_view name) {
  std::filesystem::path& path = private_folder_path();
  if (path.empty()) {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/tna-" + std::string(name) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path = pattern;
    std::atexit(remove_private_folder);
  }
  return path;
}

// Works in the private folder while it lives; the current folder is back
// when it goes (an exception included).
class InPrivateFolder {
 public:
  explicit InPrivateFolder(std::string_view name) : home_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (home_ < 0 || ::chdir(private_folder(name).c_str()) != 0) {
      std::perror("cannot enter the private folder");
      std::abort();
    }
  }
  ~InPrivateFolder() {
    if (::fchdir(home_) != 0) {
      std::perror("cannot return to the starting folder");
      std::abort();
    }
    ::close(home_);
  }
  InPrivateFolder(const InPrivateFolder&) = delete;
  InPrivateFolder& operator=(const InPrivateFolder&) = delete;

 private:
  int home_;
};

// For LLVMFuzzerInitialize: crash files go to the folder the fuzzer was
// started in even when the crash happens inside the private folder, unless
// the command line names a prefix of its own.
inline void keep_artifacts_here(int* argc, char*** argv) {
  static std::vector<std::string> storage;
  static std::vector<char*> args;
  for (int k = 0; k < *argc; ++k) {
    if (std::string_view((*argv)[k]).rfind("-artifact_prefix=", 0) == 0) return;
  }
  storage.push_back("-artifact_prefix=" + std::filesystem::current_path().string() + "/");
  args.assign(*argv, *argv + *argc);
  args.push_back(storage.back().data());
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
}

}  // namespace tna::fuzzing
