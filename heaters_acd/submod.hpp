// The path name of the submodel whose logic is running (control constant
// MODEL), for model logic and for the results-file writer.
#pragma once

#include <string_view>

#include "runtime/text.hpp"

namespace tna {

// Longest path SUBMOD asks for.
inline constexpr std::size_t kSubmodPathLength = 2500;

// result := the path of submodel MODEL in the form ATTRIB selects (blank or
// "ALL" the full path joined by ":", "SUBMODEL" its own name, "ROOT" the path
// without its last level), cut or blank-padded to the result's length. An
// unknown ATTRIB gives "SUBMOD: Invalid argument ATTRIB", any other failure
// "SUBMOD: Unexpected error"; nothing is reported.
void SUBMOD(std::string_view attrib, TextRef result);

}  // namespace tna
