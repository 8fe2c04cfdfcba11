// File kinds and names, unit numbers, and the file operations of the run:
// SFLNAM, SOPSQ, SFLXST, SCLFIL, EFLUSH, WRITEH and the termination-request
// check CHKTRM. File operations return the I/O status of runtime/units.hpp
// (0 success) and print an ERRNEW frame when an open or a close fails.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "runtime/array.hpp"

namespace tna {

// ---- units ----
inline constexpr int kUnitState = 2;       // <stem>.COM, unformatted
inline constexpr int kUnitParameters = 3;  // <stem>.PAR, formatted
inline constexpr int kUnitDump = 4;        // <stem>.DMP, unformatted
inline constexpr int kUnitPrint = 6;       // printed output (standard output)
inline constexpr int kUnitMonitor = 9;     // <stem>.MON, formatted
inline constexpr int kUnitModelData = 10;  // <stem>.MDB, unformatted
inline constexpr int kUnitCsv = 11;        // parameter-case CSV file
inline constexpr int kUnitTrace = 13;      // <stem>.TRA, formatted
inline constexpr int kUnitGff = 14;        // GFF file

// ---- file kinds 1..23 and their extensions (4-character fields) ----
inline constexpr int kNumFileKinds = 23;
inline constexpr int kFileKindModelData = 1;
inline constexpr int kFileKindDump = 10;
inline constexpr int kFileKindParameters = 12;
inline constexpr int kFileKindState = 13;
inline constexpr int kFileKindMonitor = 20;
inline constexpr int kFileKindTrace = 22;
inline constexpr std::array<std::string_view, kNumFileKinds> kFileExtensions = {
    ".MDB", ".log", ".f",  ".lgf", ".SCA", ".SCB", ".SCC", ".SCD", ".SCE", ".DMP", ".RST", ".PAR",
    ".COM", ".SCF", ".D0", ".INP", ".ELM", ".DAT", ".SCR", ".MON", ".UNF", ".TRA", ".h"};

// Status of SOPSQ for a blank file name (kept outside 1..6, like every I/O status).
inline constexpr int kBlankFileName = 7101;
// The name of our I/O run time in file error texts.
inline constexpr std::string_view kIoRunTimeName = "C++";

// Names of file kinds 1..n for the model name's stem (its first 8 characters up
// to the first blank), each blank-padded or cut to the element length of names.
// status 1: n > 23 (or more names than elements), nothing built; status -1: the
// model name is blank, has a non-blank character after a blank within its first
// 8, or the stem and a 4-character extension do not fit the element length.
void SFLNAM(std::string_view model_name, int n, TextVec names, int& status);

// Opens a sequential file on the unit; form "FORMATTED" (blank-padded comparison)
// or anything else for unformatted; open status "OLD" (a file the run reads:
// opened for reading only), "UNKNOWN" or "REPLACE" (the file is rewound;
// "REPLACE" empties it, runtime/units.hpp). A blank name gives kBlankFileName without a message. A
// name that is there but is no regular file is refused before anything is
// opened (io::kNotRegular, not_regular_file_text). A failed open or rewind
// prints an ERRNEW frame with the system's reason and returns the I/O status
// (an output that is one of the run's inputs: io::kSameAsInput, or another
// of its outputs: io::kSameAsOutput, or a file another unit holds open
// under another name, the frame naming both).
void SOPSQ(std::string_view file_name, std::string_view form, std::string_view open_status, int unit, int& iostat);

// exists := 1 when any of the first n names (blank names skipped) exists, else 0.
void SFLXST(TextVec names, int n, int& exists, int& iostat);

// Closes the unit with "KEEP" or "DELETE"; a unit that is not open is no error.
// A failed close prints an ERRNEW frame and returns the I/O status.
void SCLFIL(std::string_view close_status, int unit, int& iostat);

// Forces the unit's buffered output into its file.
void EFLUSH(int unit);

// Writes the text without ending the record: the next write continues the line.
void WRITEH(int unit, std::string_view text, int& iostat);

// The termination-request file: the model name's first 8 characters without
// trailing blanks, followed by ".kill".
std::string kill_file_name();
// Ends the run through FAILUR (exit status 1, no message) when the
// termination-request file exists in the working directory.
void CHKTRM();

// Every file a run opens, input or output, is a regular file: a FIFO would
// hold the run up at its open or lose what is written, a device swallows
// what is written or never ends, a folder holds no data. True when `name`
// is there (followed through links) and is something else; the run then
// refuses it by name before it opens or empties any file for the step it is
// at.
bool is_not_regular_file(std::string_view name);
// The refusal of such a file: "<role> <name> is not a regular file@<doing>@
// File name = "<name>" is a FIFO" (a folder, a character device, ...),
// followed by "; " and `advice` when there is advice.
std::string not_regular_file_text(std::string_view role, std::string_view name, std::string_view doing,
                                  std::string_view advice = {});
// What the file on a unit is to the run ("Dump file", "GFF file"; "File"
// for a unit of no fixed use), as messages name it.
std::string_view unit_file_role(int unit);

// The refusal of an output that is one of the run's inputs (runtime/units.hpp,
// run_input_note): the output's name, the input's name and what the run was
// doing. SOPSQ prints it for a "REPLACE" open that finds an input.
std::string output_is_input_text(std::string_view output, std::string_view input, std::string_view doing);

// The refusal of an output that is another file the run has already written
// (runtime/units.hpp, run_output_note): the output's name, the earlier
// output's name and what the run was doing.
std::string output_is_output_text(std::string_view output, std::string_view earlier, std::string_view doing);

// The 220-character file error text of SOPSQ and SCLFIL: the first part,
// then the file's name, the unit and the I/O status with its reason.
std::string file_error_text(std::string_view first_part, std::string_view file_name, int unit, int iostat);
// What the line on standard error at the end of the run says of such an
// error: "<first part> <file>: <reason>" ("Error opening file
// VORN_SAT_PAR.csv: permission denied").
std::string file_error_line(std::string_view first_part, std::string_view file_name, int iostat);

}  // namespace tna
