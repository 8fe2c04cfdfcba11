// The parameter-case file <stem>.PAR: reading and squeezing its lines
// (SDBLKH), and its first significant line, the options record (PAROPT).
//
// The file is read once, whole, and held: the run loop's preparation holds
// it (par_hold_file) before the base run, and every later read and rewind
// takes its lines from that text, whatever happens to the file meanwhile
// (cut, emptied, overwritten, added to, or saved anew by an editor). A file
// longer than kParMaxFileBytes is not held (io::kFileTooLarge).
//
// Lines are read in bounded pieces and seen through their first 256
// characters. A line whose text goes on beyond column 256 outside a comment
// is refused where it is read (the options record and case headers end the
// run loop, a statement fails): nothing the user wrote is dropped silently.
// A line longer than 65536 characters, comments included, is refused and the
// file is read no further (a longer line is not read to its end, nor held
// beyond its first characters). A carriage return that ends a line is not
// part of it, nor is a UTF-8 byte order mark at the start of the file.
//
// Keywords and options are upper case and compared exactly as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/text.hpp"

namespace tna {

inline constexpr std::size_t kParLineLength = 256;
// The longest line read to its end, comments included.
inline constexpr std::size_t kParMaxLineLength = 65536;
// The longest file held, read whole into memory once at the set-up: a
// bound on that memory, not a limit of the format. 64 MiB gives some 6,700
// bytes (64 MiB / 9,999) to each of the most cases a run takes, or a
// million lines of 64 characters, far beyond a case file written by hand or
// by a script.
inline constexpr std::int64_t kParMaxFileBytes = std::int64_t{64} << 20;

// One line of the file as the readers see it.
struct ParLine {
  FixedText<kParLineLength> text;  // the first 256 characters, blank-padded
  bool overlong = false;           // text beyond column 256 outside a comment
};

// Reads the file open on `unit` from its present position to its end and
// holds it for the reads below, in place of what was held before. Status 0;
// io::kFileTooLarge for a file longer than kParMaxFileBytes (by its size, or
// as it is read: one that grows meanwhile), else the failed read's status;
// nothing is held then.
int par_hold_file(int unit);
// Forgets the held text (the memory is given back).
void par_release_file();

// Reads the next line of the held text of the file on `unit`; a unit that
// holds no text yet, or a new connection of it, is held first (par_hold_file,
// whose failure is then the status). Overlong is judged from the quote state
// the line starts in (0 outside quotes). I/O status: 0, io::kEnd at the end
// of the file (the text is then blank), io::kRecordTooLong for a line longer
// than kParMaxLineLength (the text holds its first 256 characters; nothing
// after it is read) or the failure of the hold.
int read_par_line(int unit, std::int32_t quote, ParLine& line);

// Back to the first line of the held text; the count of lines read starts
// again.
void par_rewind();

// The number of lines read from the parameter-case file since the run loop
// started (the line just read, for the messages about it).
std::int64_t par_lines_read();
void par_lines_reset();

// Squeezes a line: blanks and tabs outside single quotes are dropped, "#"
// outside quotes ends it, single quotes are kept and flip the quote state,
// which is carried in and out. When the line ends inside quotes its length is
// the whole length of the input (so it never counts as empty). The squeezed
// text is blank-padded; it should be at least as long as the input.
void SDBLKH(std::string_view text, std::int32_t& quote, TextRef squeezed, std::int32_t& length);

// The options record "$PARAMETERS[,option,...]" (squeezed). Check-only and
// cases-only are set to 0 on entry; an option sets its flags or list, or is
// reported (severity 3, routine "PAROPT") and changes nothing. An option is
// known by the longest option name it begins with; what follows the name is
// its value. Status 0 when every option was accepted, else the number of the
// last error: 1 OUTPUT_FROM, 2 OUTPUT, 3 GFF_ENTITIES, 4 CSV_OUTPUT,
// 5 CSV_ENTITIES, 6 TMD_ENTITIES, 7 an unknown option, 8 not an options record.
// CSV_ENTITIES=(...) stores the list with its parentheses, GFF_ENTITIES='...'
// and TMD_ENTITIES='...' the text between the quotes (a blank text is all
// blocks, resp. everything); text after the closing quote is refused.
void PAROPT(std::string_view record, std::int32_t& check, std::int32_t& parmonly, std::int32_t& output_multiple,
            std::int32_t& csv_on, std::int32_t& csv_multiple, std::int32_t& gff_on, std::int32_t& tmd_on,
            std::int32_t& output_from, TextRef csv_list, TextRef gff_list, TextRef tmd_list, std::int32_t& status);

}  // namespace tna
