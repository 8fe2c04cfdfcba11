// acd_writer: writes an analysis-case data file from its JSON description.
#include <iostream>
#include <string>
#include <vector>

#include "tools/acd_writer/acd_writer.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tna::acd::run_cli(args, std::cout, std::cerr);
}
