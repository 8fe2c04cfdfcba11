// Per-case output files: the per-case file base and the files that live for
// a whole run (PARFIL), and the output dispatch of the model's blocks
// (PARWRT).
//
// Every run of a parameter-case file (the base run "ORIGINAL" and each case)
// names its files from one base: the stem (at most 8 characters), "_PAR", the
// case number in four digits and, for a title that is not blank, "_" and the
// title with each blank turned into "-": "PLATE_PAR0003_HOT-CASE". In the
// file name only, "/", "\", NUL and control characters of the title also
// become "-", so that every file stays in the run folder; the title is
// written as it is in the files themselves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/text.hpp"

namespace tna {

// The base of case `case_number` (0 the base run) with the given title.
std::string par_file_base(std::string_view stem, std::int32_t case_number, std::string_view title);

// The names PARFIL opens for a run: its listing <base>.out, and the CSV file
// that run `case_number` opens: <base>.csv with CSV_OUTPUT=MULTIPLE, else
// <stem>_PAR.csv for the first run that takes place (case 0, or case 1 under
// PARMONLY) and "" for every later run, which adds its rows to that file.
std::string par_listing_name(std::string_view base);
std::string par_csv_name(std::string_view stem, std::string_view base, std::int32_t csv_multiple,
                         std::int32_t case_number, std::int32_t parmonly);

// Builds the base into `base` (50 characters) and opens the files of the run:
// with OUTPUT=MULTIPLE <base>.out on the print unit (the run's printed
// output goes there); with CSV output the CSV file on the CSV unit and its
// opening lines (PARHDC): one file <stem>_PAR.csv opened for the first run
// that takes place (case 0, or case 1 under PARMONLY) and kept, or with
// CSV_OUTPUT=MULTIPLE <base>.csv for every run. Status 0; else the failed
// open's I/O status (reported by the opener) or PARHDC's status.
void PARFIL(std::int32_t parmonly, std::string_view stem, std::int32_t csv_multiple, std::int32_t case_number,
            std::int32_t csv_on, std::string_view csv_list, TextRef base, std::string_view title,
            std::int32_t output_multiple, int print_unit, int csv_unit, std::int32_t& status);

// Per-case output at an output time of the named block: acts for
// "VARIABLES2" when the option OUTPUT_FROM=VARIABLES2 was given, for
// "OUTPUTS" when it was not; then writes, by option, the GFF lines, the
// per-case TMD slice and a CSV row of the current case, and flushes the GFF
// and CSV files. A further call at the output time (TIMEN) of the last
// record of the same run writes nothing: one record per output time. A CSV
// row that cannot be started or a CSV file that cannot be written ends the
// run with exit status 1.
void PARWRT(std::string_view block);

// Closes the GFF and CSV files at the end of the run loop, checking that
// everything reached them: a failure ends the run with exit status 1.
void par_close_case_files();

// Forgets the per-case files written so far, for tests.
void parwrt_reset_for_tests();

}  // namespace tna
