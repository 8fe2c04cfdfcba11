// The per-case TMD file: the results of every run of a parameter-case file in
// a TMD results file of its own, <base>.TMD (later solutions of the same run
// <base>.TMD2, 3, ...), started and numbered like the GFF file. The entity
// text chooses what the file records, as for DMPTMD; the file's data group is
// described as "Parameter case <n> <title>". All files use slot 100 of the TMD
// writer; every failure of the writer ends the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tna {

inline constexpr std::int32_t kParTmdSlot = 100;

// The name of TMD file `count` of a case (1 its first): <base>.TMD, then
// <base>.TMD2, ...
std::string par_tmd_file_name(std::string_view base, std::int32_t count);

// The TMD output of one output time (TIMEN) of case `case_number`.
void ParTmd(std::string_view entity_text, std::string_view base, std::int32_t case_number);

// Forgets the files written so far, for tests (the files themselves belong
// to the writer: tmd_reset_for_tests).
void par_tmd_reset_for_tests();

}  // namespace tna
