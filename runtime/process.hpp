// Process exit.
#pragma once

namespace tna {

// Flushes the C and C++ standard streams and ends the process with the status.
[[noreturn]] void process_exit(int status);

}  // namespace tna
