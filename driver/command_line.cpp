#include "driver/command_line.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tna {

void refuse_arguments(int argc, const char* const* argv) {
  if (argc <= 1) return;
  std::string_view program = argv[0] != nullptr ? argv[0] : "model";
  if (const auto slash = program.rfind('/'); slash != std::string_view::npos) program.remove_prefix(slash + 1);
  std::fprintf(stderr, "%.*s: takes no arguments; run it without any in the folder of the model's data files\n",
               static_cast<int>(program.size()), program.data());
  std::exit(2);
}

}  // namespace tna
