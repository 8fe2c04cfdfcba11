// Progress monitor: the comma-separated file <stem>.MON on unit 9 with one
// header line, one row every PRGFBK steps (or iterations of a steady solution)
// and a last line "hh:mm:ss,  EXIT" when the run ends. Flushed after every line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tna {

// Opens the file (formatted, "REPLACE": an existing file is emptied) and writes
// the header: thermal columns, plus the fluid columns when the model has fluid
// nodes. A failed open ends the run through FAILUR (exit status 1).
//
// Every line is checked when it is written and flushed: a line that cannot
// be written is a fatal message naming the file and the system's reason
// (exit status 1), and nothing more is written to the file.
void prm_open(std::string_view file_name);
// Appends one row when one is due (see the block rules of OPBLOK). A block name
// other than "VARIABLES1" and "VARIABLES2" is an unrecoverable error.
void prm_Update();
void PRMUPD();
// Writes the last line and closes the file (kept); nothing when it is not open.
// A last line or a close that fails is reported (severity 3) and makes the run
// end with exit status 1 once the close-down is done.
void prm_close();

bool prm_is_open();

// Row builders: each appends ",", then the field, to the row so far without its
// trailing blanks (the first field of a row is taken as it is).
void addstrtolist(std::string& row, std::string_view field);
void addinttolist(std::string& row, std::int64_t value);  // right-aligned in 10
void addrealdptolist(std::string& row, double value);     // 1PE22.15 style, 22 wide

// The header line of a thermal (fluid = false) or fluid model.
std::string prm_header(bool fluid);

void monitor_reset_for_tests();

}  // namespace tna
