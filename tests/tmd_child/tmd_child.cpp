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
//                             the last one, keeping at each write the file
//                             system is asked for (counted over the writes of
//                             the slice's creation of the file, if any, its
//                             appends and its flushes) what a kill there
//                             would leave: before its n-th write, every file
//                             of the folder is copied into the new folder
//                             "kill<n>" as it is then (with "torn", the n-th
//                             write's bytes up to the first page boundary
//                             past its middle are made in the copy too, as a
//                             kill that falls inside the system call leaves
//                             them), and "kill<n>/held" holds the write's
//                             offset and length. A process killed there
//                             leaves its files as they are then: every byte
//                             it has handed to the file system is in them,
//                             none that it still holds. Once the slice is
//                             written, "fanned" holds the number of writes
//                             kept, "ready" is created and the program
//                             sleeps until it is killed;
//   tmd_child <slices> fan [torn] close
//                             the same with the file's close in place of the
//                             last slice: all the slices are written, and the
//                             writes kept are those of the close.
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
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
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

// The fan: armed for the last slice (or the close), counting the writes
// the HDF5 library makes (it writes through pwrite).
struct Fan {
  bool armed = false;
  bool torn = false;
  bool copying = false;  // a write of the copy itself is not one of the slice's
  long writes = 0;
};
Fan g_fan;

using PwriteFunction = ssize_t (*)(int, const void*, size_t, off_t);

PwriteFunction real_pwrite() {
  static PwriteFunction f = reinterpret_cast<PwriteFunction>(::dlsym(RTLD_NEXT, "pwrite"));
  return f;
}

// The name in this folder of the file `fd` writes to.
std::string name_of(int fd) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  return ec ? std::string() : p.filename().string();
}

// Keeps in "kill<n>" what a kill at the n-th write leaves: the folder's
// files as they are before it, and with "torn" the part of it made.
void keep(long n, int fd, const void* buf, size_t count, off_t offset) {
  namespace fs = std::filesystem;
  g_fan.copying = true;
  const fs::path dir = "kill" + std::to_string(n);
  fs::create_directory(dir);
  for (const fs::directory_entry& e : fs::directory_iterator(".")) {
    if (!e.is_regular_file()) continue;
    fs::copy_file(e.path(), dir / e.path().filename());
  }
  if (g_fan.torn) {
    constexpr off_t kPage = 4096;
    const off_t middle = offset + static_cast<off_t>(count / 2);
    const off_t end = (middle / kPage + 1) * kPage;
    const auto part = static_cast<size_t>(std::min<off_t>(end - offset, static_cast<off_t>(count)));
    const std::string name = name_of(fd);
    const int copy = name.empty() ? -1 : ::open((dir / name).c_str(), O_WRONLY | O_CLOEXEC);
    if (copy < 0) ::_exit(6);
    if (part < count && real_pwrite()(copy, buf, part, offset) != static_cast<ssize_t>(part)) ::_exit(6);
    ::close(copy);
  }
  mark((dir / "held").c_str(), std::to_string(offset) + " " + std::to_string(count) + "\n");
  g_fan.copying = false;
}

}  // namespace

// The library's writes pass through here.
extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  if (g_fan.armed && !g_fan.copying) keep(++g_fan.writes, fd, buf, count, offset);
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
    g_fan.torn = torn;
    g_fan.armed = true;
    if (close) {
      tmd_close_all();
    } else {
      write_slice(slices - 1);
    }
    g_fan.armed = false;
    mark("fanned", std::to_string(g_fan.writes) + "\n");
  }
  if (std::FILE* f = std::fopen("ready", "w")) std::fclose(f);
  sleep_until_killed();
}
