/*
 * Ends the process after flushing every output, and names the regular file behind standard output
 * through the /proc link of descriptor 1.
 */
#include "runtime/process.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "runtime/units.hpp"

namespace tna {

[[noreturn]] void process_exit(int status) {
  io::units_flush_all();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // _Exit runs no atexit handlers or destructors, so only the flushes above reach the files.
  std::_Exit(status);
}

std::string stdout_file_path() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target = fs::read_symlink("/proc/self/fd/1", ec);
  if (ec || !target.is_absolute() || !fs::is_regular_file(target, ec) || ec) return {};
  const fs::path here = fs::current_path(ec);
  if (!ec && target.parent_path() == here) return target.filename().string();
  return target.string();
}

}  // namespace tna
