// Process exit, and where standard output goes.
#pragma once

#include <string>

namespace tna {

// Flushes the C and C++ standard streams and ends the process with the status.
[[noreturn]] void process_exit(int status);

// The regular file standard output is connected to: its name alone when it
// lies in the current folder, else its whole path; empty for a terminal, a
// pipe or anything else that is not a regular file.
std::string stdout_file_path();

}  // namespace tna
