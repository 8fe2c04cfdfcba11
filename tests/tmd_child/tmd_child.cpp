// A small program that writes TMD time slices of the example-like model and
// then waits to be killed, so that tests can check what a killed run leaves.
//
// Usage: tmd_child <slices>   (run in the directory the file goes to)
// Writes MAIN.TMD with the given number of slices, then creates "ready" and
// sleeps until it is killed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "output/dmptmd.hpp"
#include "tests/output/tmd_model.hpp"

int main(int argc, char** argv) {
  using namespace tna;
  if (argc < 2) return 2;
  const int slices = std::atoi(argv[1]);
  if (!testing::build_tmd_example()) return 3;
  for (int k = 0; k < slices; ++k) {
    gcc_settimen(10.0 * k);
    DMPTMD("", "NODES, CONDUCTORS, CONSTANTS", 1, "");
  }
  if (std::FILE* f = std::fopen("ready", "w")) std::fclose(f);
  for (;;) ::pause();
}
