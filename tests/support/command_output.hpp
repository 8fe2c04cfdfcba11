// The output of a shell command (standard output and standard error
// together) and its exit status as pclose gives it; -1 when it cannot start.
#pragma once

#include <cstdio>
#include <string>

namespace tna::testing {

inline std::string command_output(const std::string& command, int& status) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) {
    status = -1;
    return out;
  }
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  status = ::pclose(p);
  return out;
}

}  // namespace tna::testing
