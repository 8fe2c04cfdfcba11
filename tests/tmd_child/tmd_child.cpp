// A small program that writes TMD time slices of the example-like model, so
// that tests can check what other programs read of the file.
//
// Usage (run in the directory the file goes to):
//   tmd_child <slices>             writes MAIN.TMD with that many slices, then
//                                  creates "ready" and sleeps until it is killed;
//   tmd_child <slices> <pause ms>  writes them as a run does, with a pause after
//                                  each, replacing "progress" with the number of
//                                  slices written after each one; then ends
//                                  normally, which closes the file.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "output/dmptmd.hpp"
#include "tests/output/tmd_model.hpp"

int main(int argc, char** argv) {
  using namespace tna;
  if (argc < 2) return 2;
  const int slices = std::atoi(argv[1]);
  const int pause_ms = argc > 2 ? std::atoi(argv[2]) : -1;
  if (!testing::build_tmd_example()) return 3;
  for (int k = 0; k < slices; ++k) {
    gcc_settimen(10.0 * k);
    DMPTMD("", "NODES, CONDUCTORS, CONSTANTS", 1, "");
    if (pause_ms >= 0) {
      if (std::FILE* f = std::fopen("progress.new", "w")) {
        std::fprintf(f, "%d\n", k + 1);
        std::fclose(f);
        std::rename("progress.new", "progress");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
  }
  if (pause_ms >= 0) return 0;
  if (std::FILE* f = std::fopen("ready", "w")) std::fclose(f);
  for (;;) ::pause();
}
