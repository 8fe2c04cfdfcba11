// The command line of a model executable: it takes no arguments (the model
// runs in the current folder on its data files there).
#pragma once

namespace tna {

// With any argument: one line on the error stream that says so, then exit
// status 2, before any file is opened or written. Without: returns.
void refuse_arguments(int argc, const char* const* argv);

}  // namespace tna
