// The per-case CSV file: for every output time of every run one row with the
// values of the model quantities that the option CSV_ENTITIES names.
//
//   TELKAR 2020;  MODEL VORN_SAT_ACASE01;  TIME 13 May      2026  10:42:17
//   (an empty line)
//   Parameter case number,Parameter case name,Time,T201,QR801,"GR(201,999)"
//   0,ORIGINAL, 0.0000E+00, 1.234500E+01, 3.000000E+00, 1.200000E-02
//
// The list "(item,item,...)" holds node items (T201, T:PLATE:*, C:'#1-3'),
// constant items (TIMEN, PLATE:POWER), array items (MAT(*,2)) and conductor
// items (GL(5,7), GR:PLATE:(*)), read from the top model. Each item is
// resolved once, when the heads are written: the rows write the values of
// the columns found then, so field k of every row belongs to head k whatever
// a case changes later (a label, or a character constant used as a node list).
//
// Fields: reals "1PE13.6", integers "I10" (a negative value of ten digits,
// such as -2147483648, in 11), ",U" for an undefined value; texts
// in double quotes. A case title or text that holds a comma, a double quote or
// a line break is quoted with its double quotes doubled; everything else is
// written as it is held.
#pragma once

#include <cstdint>
#include <string_view>

namespace tna {

// Writes the banner, the empty line and the head line of a new CSV file on
// the unit and resolves the list's items into the file's columns (references
// without a submodel prefix are read from `submodel`). Status 0 done; 1 the
// list is not in brackets; 2 a write failed; 3 an item failed (its writer has
// reported why; the head line ends before it).
void PARHDC(std::string_view list, std::int32_t submodel, int unit, std::int32_t& status);

// Judges the list as PARHDC heads it, from the model as it stands, with
// nothing written and the columns of the open file left as they are: every
// item must be resolved. Status and reports as PARHDC's (1 the list is not
// in brackets, 3 an item failed).
void par_judge_csv_list(std::string_view list, std::int32_t submodel, std::int32_t& status);

// Appends one row for the current output time (TIMEN) of case `case_number`
// (title PARNAM): the columns of the last PARHDC. Status 0, also when an item
// failed (the row ends there); 1 the list is not in brackets; 2 the row's
// first fields could not be written.
void PARCSV(std::string_view list, std::int32_t case_number, std::int32_t submodel, int unit, std::int32_t& status);

// The text of a failed write of the file ("Error writing to csv file ", the
// file's name (`file`, else the file on the CSV unit), ": " and the system's
// reason, then "@C++ I/O error code" and the status); `causes` adds the
// possible causes.
std::string csv_write_error_text(int iostat, bool causes = false, std::string_view file = {});

// Forgets the columns, for tests.
void csv_reset_for_tests();

}  // namespace tna
