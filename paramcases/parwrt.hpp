// Per-case output of parameter cases. This build runs the base run only (the
// run loop refuses a parameter-case file), so no case output is ever switched
// on and PARWRT writes nothing.
#pragma once

#include <string_view>

namespace tna {

// Per-case output at an output time of the named block ("VARIABLES2" or
// "OUTPUTS").
void PARWRT(std::string_view block);

}  // namespace tna
