#include "runtime/process.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "runtime/units.hpp"

namespace tna {

[[noreturn]] void process_exit(int status) {
  io::units_flush_all();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace tna
