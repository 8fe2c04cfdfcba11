// The command line of a model executable: it takes no arguments (the model
// runs in the current folder on its data files there). The one environment
// variable it reads, TNA_WARNING_LIMIT (frame/messages.hpp), is checked with it.
#pragma once

namespace tna {

// With any argument: one line on the error stream that says so, then exit
// status 2, before any file is opened or written. The same for a
// TNA_WARNING_LIMIT that is set to anything but a whole number of 0 or more
// (blank counts as not set). Otherwise returns.
void refuse_arguments(int argc, const char* const* argv);

}  // namespace tna
