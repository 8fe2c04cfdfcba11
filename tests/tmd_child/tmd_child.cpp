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
//                             (it died or hangs) ends it with exit status 4.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "output/dmptmd.hpp"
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

}  // namespace

int main(int argc, char** argv) {
  using namespace tna;
  if (argc < 2) return 2;
  const int slices = std::atoi(argv[1]);
  const bool turns = argc > 2 && std::strcmp(argv[2], "turns") == 0;
  if (argc > 2 && !turns) return 2;
  if (!testing::build_tmd_example()) return 3;
  for (int k = 0; k < slices; ++k) {
    gcc_settimen(10.0 * k);
    DMPTMD("", "NODES, CONDUCTORS, CONSTANTS", 1, "");
    if (turns) {
      replace_number("progress", k + 1);
      if (!look_begun(k + 1)) return 4;
    }
  }
  if (turns) return 0;
  if (std::FILE* f = std::fopen("ready", "w")) std::fclose(f);
  for (;;) ::pause();
}
