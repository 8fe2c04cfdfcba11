// The base run ("ORIGINAL": the model's initial block, then its execution
// block): the run loop of the set-up until the parameter cases install theirs
// (paramcases/run_loop.hpp), which runs the same base run before the cases.
//
// Models with fluid nodes run like any other: their execution block calls
// the fluid solutions.
#pragma once

#include <cstdint>
#include <string_view>

namespace tna {

// par_present is not looked at: the parameter cases are not part of the
// store. Status 0 on success (a fatal message does not return).
void run_base_case(std::int32_t par_present, std::string_view model_name, std::int32_t& status);

}  // namespace tna
