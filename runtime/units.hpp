// Numbered units: sequential files connected to small integer numbers.
//
// Unit 6 starts connected to standard output (formatted). Opening an already
// open unit closes it first. Every call returns an I/O status (runtime/iostat.hpp).
//
// Sequential semantics: the first write after an open, a rewind or a read
// makes that record the last one of the file (whatever followed is dropped).
// After a write the unit is at the end of its file: a read gives kEnd until the
// unit is rewound. A file can be connected to one unit at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text.hpp"

namespace tna::io {

inline constexpr int kMaxUnit = 999;
inline constexpr int kStdoutUnit = 6;

enum class Form { Formatted, Unformatted };

// status: "OLD" (must exist), "UNKNOWN" (created when missing) or "REPLACE"
// (created when missing, emptied at the open when it exists); the file is
// positioned at its start (rewound). Words are compared blank-padded,
// case-insensitively; another word is kBadStatus. path is used as given
// (trailing blanks dropped); a blank name is kFileNotFound. A file already
// connected to another unit is kAlreadyOpen. These checks come before the
// unit's present connection is closed. The open never waits (a FIFO is
// opened without blocking). Under "OLD" and "UNKNOWN" an existing file that
// may not be written is opened for reading (writes then fail); with
// Access::Read an "OLD" file is opened for reading only, whatever it allows
// (a file the run only reads). "REPLACE" is for a file the run writes anew:
// one that may not be written fails the open with the system's reason, and
// nothing of its old contents outlives the open. A "REPLACE" of a file that
// is one of the run's inputs (below), under any name that leads to it, is
// kSameAsInput: the input stays as it is; of one of the run's outputs made
// under another name (below), kSameAsOutput, also while another unit holds
// it open: that output stays as it is.
enum class Access { ReadWrite, Read };
int unit_open(int unit, std::string_view path, Form form, std::string_view status, Access access = Access::ReadWrite);
// disposition: "KEEP" or "DELETE". Closing a unit that is not open is no error.
// A record left open by a non-advancing write is ended first. Closing unit 6
// connects it to standard output again.
int unit_close(int unit, std::string_view disposition = "KEEP");
bool unit_is_open(int unit);
std::string unit_path(int unit);  // "" when not open
// A number that tells the unit's present connection from every other
// connection of any unit in the process: each open (and each reconnection of
// unit 6) takes a new one. 0 when the unit is not open.
std::uint64_t unit_connection(int unit);
int unit_flush(int unit);
int unit_rewind(int unit);
// The name under which another unit than `unit` holds open the file that
// `path` leads to (following links); "" when none does.
std::string unit_holding(std::string_view path, int unit);
// Reconnects unit 6 (standard output) to the named file (replaced, with the
// checks of "REPLACE"). units_reset or unit_close(6) connect it to standard
// output again.
int unit_reopen_stdout(std::string_view path);
// Closes every open unit (KEEP), reconnects unit 6 to standard output and
// forgets the run's inputs and outputs; for tests.
void units_reset();
// Flushes every open unit (called before the process ends).
void units_flush_all();

// The first write, flush or close of the printed output (unit 6, on standard
// output or on a file) that failed, as an I/O status (kOk when none did);
// *path gets the file it was connected to ("" for standard output). Kept for
// the whole process: the end of the run reports it.
int printed_output_failure(std::string* path = nullptr);
void printed_output_failure_reset();  // for tests

bool file_exists(std::string_view path);

// ---- the run's inputs ----
// The files a run reads (its model data, analysis-case and parameter-case
// files), kept by identity (device and inode), so that no output the run
// empties is one of them, whatever links lead there. Noting a missing file
// does nothing.
void run_input_note(std::string_view path);
// The name under which the input that `path` leads to (following links) was
// noted; "" when `path` is no noted input or does not exist.
std::string run_input_behind(std::string_view path);
void run_inputs_reset();  // for tests

// ---- the run's outputs ----
// No file a run writes is another file it writes: every file the run
// creates or empties ("REPLACE", unit_reopen_stdout, and the HDF5 files it
// creates, noted by their writer through run_output_note) is kept by
// identity with the name it was made under. A later "REPLACE" (or HDF5
// create) of that file under another name that leads to it - a symbolic or
// hard link, another spelling of its path - is refused: the file keeps what
// the run wrote there. Made again under the same name it is the run's own
// rewrite of its file (a writer that starts its file anew), and opening it
// to read or append ("OLD", "UNKNOWN", a unit kept open) is no emptying. A
// noted name that no longer leads to its file (removed, and its number
// given to a new file) no longer stands for it.
void run_output_note(std::string_view path);
// The other name under which the file that `path` leads to was made by the
// run; "" when there is none (see above) or `path` does not exist.
std::string run_output_behind(std::string_view path);
void run_outputs_reset();  // for tests

// Whether an output can be opened for writing without emptying it: kOk when
// it opens for reading and writing (it is closed again at once, untouched),
// or when it is missing and can be made: the folder it would be made in is
// there and may be written - for a symbolic link to no file, the folder of
// the file at the end of its links, which the open would create - and the
// file is made there by an exclusive create and removed at once (a folder
// that passes the write check but makes no file, on a file system with no
// free inode or under /sys, gives the create's reason). Else the
// system's reason as an I/O status (a link into a folder that is missing:
// "no such file or directory"). `made` (optional) gets the file a link to
// no file would create ("" for any other name). Never waits (a FIFO is
// opened without blocking).
int output_probe(std::string_view path, std::string* made = nullptr);
// The output probe of several outputs at once: each probe() is
// output_probe's, but a file it makes stays until the object ends (its
// destructor removes them, the latest first), so that every output that is
// not there yet holds a file of its own at one moment. A folder that takes
// some new files but not all of them - its file system has one or two free
// inodes left - is so found before any output is emptied, and not at the
// open that finds no inode after others were emptied. Made only where no
// file had the name (exclusive create), so no file of anyone else is
// touched.
class OutputProbes {
 public:
  OutputProbes() = default;
  ~OutputProbes();
  OutputProbes(const OutputProbes&) = delete;
  OutputProbes& operator=(const OutputProbes&) = delete;
  int probe(std::string_view path, std::string* made = nullptr);

 private:
  std::vector<std::string> made_;
};
// Which file an output name stands for, so that two names of a run's
// outputs can be told to be one file before either is opened: the file it
// leads to (device and inode, followed through its links), or, for a name
// whose file the open would make (missing, or a link to no file), the
// folder it would be made in (device and inode) and the name it would have
// there. Equal texts: one file. "" when neither can be told (a name the
// output probe refuses).
std::string output_identity(std::string_view path);

// The file a name leads to, through any symbolic links (the name as it is
// when it leads to no file).
std::string file_behind(std::string_view path);
// The name of a copy made beside the file `file` (a path as file_behind
// gives it): in its folder, named as it with `suffix` added, the name cut
// first where that would make it longer than a folder entry may be.
std::string copy_beside(const std::string& file, std::string_view suffix);

// What a path names: nothing, a regular file, something else that exists (a
// folder, a FIFO, a device), or a name that is there but leads nowhere (a
// symbolic link whose target is missing, a loop of links). `status` gets the
// I/O status of the failed look-up of an Unreachable path.
enum class PathKind { Missing, Regular, NotRegular, Unreachable };
PathKind path_kind(std::string_view path, int* status = nullptr);
// What a NotRegular path is, in a few words ("a folder", "a FIFO", ...).
std::string path_kind_text(std::string_view path);
int file_delete(std::string_view path);

// ---- formatted sequential ----
// Writes one record. advance=false leaves the record open: the next write
// continues on the same line.
int unit_write_line(int unit, std::string_view text, bool advance = true);
// Reads the next record into a fixed-length buffer (cut or blank-padded).
// *length (optional) gets the record's full length. End of file is kEnd (the
// buffer is then blank). Records end at a newline; a carriage return before
// it is dropped; a last line without a newline is a record.
int unit_read_line(int unit, TextRef buffer, std::size_t* length = nullptr);
// Reads the next record whole.
int unit_read_line(int unit, std::string& line);
// Reads the next characters of the current record, at most part.size() of
// them, into `part`: a record of any length is read in bounded pieces, and a
// reader that has seen enough of one need not read the rest. count: the
// characters stored; ended: the record's newline or the end of the file was
// reached (the next call starts the next record). A carriage return right
// before either is dropped. kEnd when the file ends before a character is
// read: at the start of a record the file has ended, inside one the record
// has. Nothing is allocated.
int unit_read_line_part(int unit, std::span<char> part, std::size_t& count, bool& ended);

// ---- unformatted sequential ----
// Each record is framed by its length as a 4-byte little-endian integer before
// and after the data. Records up to kMaxRecordBytes.
inline constexpr std::int64_t kMaxRecordBytes = 0x7fffffff;

// Writes one record made of the given parts, one after another.
int unit_write_record(int unit, std::initializer_list<std::span<const std::byte>> parts);
int unit_write_record(int unit, std::span<const std::byte> data);
// Reads the next record. Copies min(record length, buffer size) bytes and skips
// the rest; *length gets the record's length (0 at end of file and when the
// leading frame is bad). End of file before a record is kEnd.
// Both frames are checked before the data is trusted; a fault is one of the
// frame statuses of runtime/iostat.hpp (the buffer may then hold part of the
// record). Nothing is allocated: a huge length costs no memory.
int unit_read_record(int unit, std::span<std::byte> buffer, std::int64_t* length = nullptr);
// Reads the next record into the given parts in order; fails with kShortRecord
// when the record holds fewer bytes than the parts together (the record is
// consumed either way). Extra bytes are skipped.
int unit_read_items(int unit, std::initializer_list<std::span<std::byte>> parts);
int unit_skip_record(int unit);

// Helpers to view objects and arrays as byte spans.
template <typename T>
std::span<const std::byte> bytes_of(const T& v) {
  return std::as_bytes(std::span<const T, 1>(&v, 1));
}
template <typename T>
std::span<std::byte> writable_bytes_of(T& v) {
  return std::as_writable_bytes(std::span<T, 1>(&v, 1));
}
template <typename T>
std::span<const std::byte> bytes_of(const T* p, std::int64_t n) {
  return std::as_bytes(std::span<const T>(p, n > 0 ? static_cast<std::size_t>(n) : 0));
}
template <typename T>
std::span<std::byte> writable_bytes_of(T* p, std::int64_t n) {
  return std::as_writable_bytes(std::span<T>(p, n > 0 ? static_cast<std::size_t>(n) : 0));
}

}  // namespace tna::io
