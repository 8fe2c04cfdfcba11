// The statements of a parameter case: reading them (PARRD), applying one case
// (PARAMC) and the quoted-text reader of every text value (PARZVL).
//
// A case is the statements after its header line up to the next header line
// ("!" first) or the end of the file:
//   GET <submodel path> | GET 0        current submodel for what follows
//   CHANGE <reference>=<value>         (split at the last "=")
//   SCALE <reference>*<factor>         (split at the last "*")
//   ON <conductor> | OFF <conductor>
// Keywords may be shortened to any leading part ("C", "CHA", "S", "GE"; ON
// and OFF to no less than "ON" and "OF"), must be followed by a blank and are
// upper case; one table of keywords drives reading and applying. Each
// statement read is echoed on the output unit as " <command padded to 7>
// <statement>" (not while the file is judged before the base run,
// par_judging). A statement that fails is reported by whoever found the fault,
// the message beginning with the statement's line, and counted; the case goes
// on.
#pragma once

#include <cstdint>
#include <string_view>

#include "paramcases/case_file.hpp"
#include "runtime/text.hpp"

namespace tna {

inline constexpr std::size_t kCommandLength = 7;

// A squeezed line of the file as the run loop and PARAMC pass it on: the
// statement after its command word, or a whole case header.
struct ParRecord {
  FixedText<kParLineLength> text;
  std::int32_t length = 0;
  bool overlong = false;  // the header line held text beyond column 256
};

// Reads lines until one holds a statement or a case header, or the file ends.
// command: "GET", "CHANGE", "SCALE", "ON", "OFF", "NewCase" (the squeezed
// header is in the record) or blank (end of file, read error, unrecognised
// command, a line too long). iostat: the last read's I/O status. error: 1 read
// error, 2 unrecognised command, 3 a statement line too long (reported here).
void PARRD(int par_unit, int out_unit, TextRef command, std::int32_t& iostat, ParRecord& record, std::int32_t& error);

// Reads and applies the statements of one case. status: the number of
// statements that failed. end: nonzero (the I/O status) when the file ended or
// could not be read; otherwise the record holds the next case header.
void PARAMC(int par_unit, int out_unit, std::int32_t& status, std::int32_t& end, ParRecord& record);

// A text in single quotes: its inside, cut or blank-padded to the value (two
// quotes alone give blanks). Flags: 1 not enclosed in single quotes, 2 it
// holds a control character other than tab; the value is then unchanged.
void PARZVL(std::string_view text, TextRef value, std::int32_t& error);

// The title of a case header: a text in single quotes (flag 1 as PARZVL
// when it is not, the title then unchanged), cut to the title's length at
// the start of a character (a UTF-8 sequence is never split); a control
// character other than tab is taken as "-", so that every case runs under
// its own title and shows it in its banner, its files and their names.
// `report`: false for a title that is only looked at (the case reports it).
void par_case_title(std::string_view text, TextRef title, std::int32_t& error, bool report = true);

// Hands one CHANGE or SCALE statement (reference and value split at the last
// separator) to the applier of what its reference names; reports
// "Invalid statement" (PARAMC 3) when the separator is missing.
void par_change(std::string_view command, std::string_view statement, std::int32_t submodel, std::int32_t& error);

}  // namespace tna
