// The run loop: the base run ("ORIGINAL": the model's initial block, then its
// execution block) and, when a parameter-case file is present, the parameter
// cases.
//
// This build runs the base run only. A parameter-case file, or a model with
// fluid nodes, ends the run at once with one fatal message that says so (exit
// status 1): nothing pretends to run them.
#pragma once

#include <cstdint>
#include <string_view>

namespace tna {

// par_present: 1 when <stem>.PAR was found and opened by the set-up. Status 0
// on success (a fatal message does not return).
void PARAMX(std::int32_t par_present, std::string_view model_name, std::int32_t& status);

}  // namespace tna
