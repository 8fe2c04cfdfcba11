// Per-case output files: the per-case file base (PARFIL) and the output
// dispatch of the model's blocks (PARWRT).
//
// This build writes no per-case files (the options that would ask for them
// are refused by PAROPT), so PARFIL only builds the base name and PARWRT
// writes nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/text.hpp"

namespace tna {

// The per-case file base of case `case_number` (0 the base run), into `base`
// (50 characters): the stem (at most 8 characters), "_PAR", the case number
// in four digits and, for a title that is not blank, "_" and the title with
// each blank turned into "-" ("PLATE_PAR0003_HOT-CASE"). Status 0.
void PARFIL(std::int32_t parmonly, std::string_view stem, std::int32_t csv_multiple, std::int32_t case_number,
            std::int32_t csv_on, std::string_view csv_list, TextRef base, std::string_view title,
            std::int32_t output_multiple, int print_unit, int csv_unit, std::int32_t& status);

// Per-case output at an output time of the named block ("VARIABLES2" or
// "OUTPUTS").
void PARWRT(std::string_view block);

}  // namespace tna
