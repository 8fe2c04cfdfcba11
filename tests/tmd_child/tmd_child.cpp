// A small program that writes TMD time slices of the example-like model, so
// that tests can check what other programs read of the file.
//
// Usage (run in the directory the file goes to):
//   tmd_child <slices>        writes MAIN.TMD with that many slices, then
//                             creates "ready" and sleeps until it is killed;
//   tmd_child <slices> turns  writes them as a run does, taking turns with a
//                             reader: after each slice it replaces "progress"
//                             with the number of slices written, then waits
//                             until the reader has begun its look at them (the
//                             reader replaces "looking" with that number), and
//                             only then writes the next slice, while the look
//                             goes on; the same after the last slice, then it
//                             ends normally, which closes the file. A reader
//                             that has not begun a look within two minutes
//                             (it died or hangs) ends it with exit status 4;
//   tmd_child <slices> fan [torn]
//                             writes the slices before the last one, then
//                             fans out: for n = 1, 2, ... a copy of the
//                             process (fork) goes into the new folder
//                             "kill<n>" with a copy of the file and writes
//                             the last slice there until the file system is
//                             asked for its n-th write of that slice (counted
//                             over the writes of the slice's creation of the
//                             file, if any, its appends and its flushes):
//                             that write is not made ("torn": only its bytes
//                             up to the first page boundary past its middle
//                             are), "kill<n>/held" is created holding the
//                             write's offset and length, and this program
//                             kills the copy there. The copy that writes the
//                             slice whole with fewer writes creates
//                             "kill<n>/passed" instead; then "fanned" is
//                             created, holding the number of copies killed,
//                             and the program writes the last slice to its
//                             own file, creates "ready" and sleeps until it
//                             is killed;
//   tmd_child <slices> fan [torn] close
//                             the same with the file's close in place of the
//                             last slice: all the slices are written, and the
//                             copies are held in the writes of the close.
//
// With "wide" after <slices>, the model has 2,500 more thermal nodes, so
// that a slice spans three chunks of rows; with "compact", the file is
// compressed on the way at the end of every band whose unfiltered chunks
// have grown as large as the compressed file (the writer's threshold set to
// one byte).
//
// Slice k (from 0) is written at time 10 k, with the temperature of the
// thermal node of internal index i at 1000 k + i and of fluid node f at
// 2000 k + f, so that a reader can tell every slice's values apart.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "frame/global_arrays.hpp"
#include "output/dmptmd.hpp"
#include "output/tmd_file.hpp"
#include "tests/output/tmd_model.hpp"

namespace {

void replace_number(const char* name, int n) {
  const std::string fresh = std::string(name) + ".new";
  if (std::FILE* f = std::fopen(fresh.c_str(), "w")) {
    std::fprintf(f, "%d\n", n);
    std::fclose(f);
    std::rename(fresh.c_str(), name);
  }
}

int number_in(const char* name) {
  std::ifstream in(name);
  int n = 0;
  return (in >> n) ? n : 0;
}

// Waits until the reader has begun its look at `written` slices; false after
// two minutes without it.
bool look_begun(int written) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (number_in("looking") < written) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A marker file written whole under a temporary name and renamed into place,
// so that the parent never reads it half written.
void mark(const char* name, const std::string& text) {
  const std::string fresh = std::string(name) + ".new";
  if (std::FILE* f = std::fopen(fresh.c_str(), "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
    std::rename(fresh.c_str(), name);
  }
}

[[noreturn]] void sleep_until_killed() {
  for (;;) ::pause();
}

constexpr int kWideExtraNodes = 2500;

// The hold: armed for the last slice, counting the writes the HDF5 library
// makes (it writes through pwrite).
struct Hold {
  bool armed = false;
  long at = 0;  // the write to hold at
  bool torn = false;
  long writes = 0;
};
Hold g_hold;

using PwriteFunction = ssize_t (*)(int, const void*, size_t, off_t);

PwriteFunction real_pwrite() {
  static PwriteFunction f = reinterpret_cast<PwriteFunction>(::dlsym(RTLD_NEXT, "pwrite"));
  return f;
}

}  // namespace

// The library's writes pass through here.
extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  if (g_hold.armed && ++g_hold.writes == g_hold.at) {
    if (g_hold.torn) {
      constexpr off_t kPage = 4096;
      const off_t middle = offset + static_cast<off_t>(count / 2);
      const off_t end = (middle / kPage + 1) * kPage;
      const auto part = static_cast<size_t>(std::min<off_t>(end - offset, static_cast<off_t>(count)));
      if (part < count) real_pwrite()(fd, buf, part, offset);
    }
    mark("held", std::to_string(offset) + " " + std::to_string(count) + "\n");
    sleep_until_killed();
  }
  return real_pwrite()(fd, buf, count, offset);
}

namespace {

// Slice k of the run.
void write_slice(int k) {
  using namespace tna;
  gcc_settimen(10.0 * k);
  for (std::int64_t i = 1; i <= gar_thermalnodetemps.size(); ++i)
    gar_thermalnodetemps(i) = 1000.0 * k + static_cast<double>(i);
  for (std::int64_t f = 1; f <= gar_fluidnodetemps.size(); ++f)
    gar_fluidnodetemps(f) = 2000.0 * k + static_cast<double>(f);
  DMPTMD("", "NODES, CONDUCTORS, CONSTANTS", 1, "");
}

// One branch of the fan: a copy of this process, in the folder `dir`, that
// writes slice k to a copy of the file as it is now (its file descriptor
// put onto the copy) and is held at its n-th write. The marker the branch
// made ("held" or "passed"), or "" when it ended without one.
std::string branch(const std::string& dir, int k, long n, bool torn, bool close) {
  namespace fs = std::filesystem;
  fs::create_directory(dir);
  const pid_t pid = ::fork();
  if (pid < 0) return "";
  if (pid == 0) {
    const tna::TmdSlot& slot = tna::tmd_slot(1);
    if (slot.fileid.ok()) {
      void* handle = nullptr;
      if (H5Fget_vfd_handle(slot.fileid.get(), H5P_DEFAULT, &handle) < 0 || handle == nullptr) ::_exit(6);
      const std::string copy = dir + "/MAIN.TMD";
      fs::copy_file("MAIN.TMD", copy);
      const int fd = ::open(copy.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0 || ::dup2(fd, *static_cast<int*>(handle)) < 0) ::_exit(6);
      ::close(fd);
    }
    if (::chdir(dir.c_str()) != 0) ::_exit(6);
    g_hold.at = n;
    g_hold.torn = torn;
    g_hold.armed = true;
    if (close) {
      tna::tmd_close_all();
    } else {
      write_slice(k);
    }
    g_hold.armed = false;
    mark("passed", std::to_string(g_hold.writes) + "\n");
    ::_exit(0);  // not through the library's close at exit: the file stays as the slice left it
  }
  std::string found;
  int wstatus = 0;
  bool ended = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (found.empty() && !ended && std::chrono::steady_clock::now() < give_up) {
    for (const char* m : {"held", "passed"})
      if (fs::exists(dir + "/" + m)) found = m;
    if (found.empty()) {
      ended = ::waitpid(pid, &wstatus, WNOHANG) == pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &wstatus, 0);
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tna;
  if (argc < 2) return 2;
  const int slices = std::atoi(argv[1]);
  bool turns = false, fan = false, torn = false, wide = false, close = false, compact = false;
  for (int a = 2; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "turns" && !fan) {
      turns = true;
    } else if (arg == "fan" && !turns) {
      fan = true;
    } else if (arg == "torn" && fan) {
      torn = true;
    } else if (arg == "wide") {
      wide = true;
    } else if (arg == "close" && fan) {
      close = true;
    } else if (arg == "compact") {
      compact = true;
    } else {
      return 2;
    }
  }
  if (slices < 1 && fan) return 2;
  if (!testing::build_tmd_example(wide ? kWideExtraNodes : 0)) return 3;
  if (compact) tmd_set_compression_threshold_for_tests(1);
  const int before = fan && !close ? slices - 1 : slices;
  for (int k = 0; k < before; ++k) {
    write_slice(k);
    if (turns) {
      replace_number("progress", k + 1);
      if (!look_begun(k + 1)) return 4;
    }
  }
  if (turns) return 0;
  if (fan) {
    long held = 0;
    for (long n = 1;; ++n) {
      const std::string found = branch("kill" + std::to_string(n), slices - 1, n, torn, close);
      if (found.empty()) return 5;
      if (found == "passed") break;
      ++held;
    }
    mark("fanned", std::to_string(held) + "\n");
    if (close) {
      tmd_close_all();
    } else {
      write_slice(slices - 1);
    }
  }
  if (std::FILE* f = std::fopen("ready", "w")) std::fclose(f);
  sleep_until_killed();
}
