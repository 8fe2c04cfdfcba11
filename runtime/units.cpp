#include "runtime/units.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runtime/iostat.hpp"

namespace tna::io {

namespace {

struct Unit {
  std::FILE* file = nullptr;
  std::string path;  // empty for standard output
  Form form = Form::Formatted;
  bool owned = false;        // false for standard output
  bool regular = false;      // a regular file: its size is known and it can be cut
  bool at_end = false;       // positioned after the last write: nothing left to read
  bool open_record = false;  // a non-advancing write left the record unfinished
  bool printed = false;      // connected to unit 6: the printed output
  dev_t dev = 0;             // identity of the file, to refuse a second connection
  ino_t ino = 0;
  std::uint64_t connection = 0;  // unit_connection
};

// The number of the next connection of a unit (unit_connection).
std::uint64_t next_connection() {
  static std::uint64_t count = 0;
  return ++count;
}

Unit stdout_unit() {
  Unit u;
  u.connection = next_connection();
  u.file = stdout;
  u.form = Form::Formatted;
  u.at_end = true;
  u.printed = true;
  return u;
}

// The first write of the printed output that failed.
struct PrintedFailure {
  int status = kOk;
  std::string path;
};

PrintedFailure& printed_failure() {
  static PrintedFailure f;
  return f;
}

// Keeps the first failure of a write or flush of the printed output.
int noted(const Unit& u, int status) {
  if (status != kOk && u.printed && printed_failure().status == kOk) printed_failure() = {status, u.path};
  return status;
}

// The table lives as long as the process: close-down code that runs from exit
// handlers can still reach it.
std::array<Unit, kMaxUnit + 1>& units() {
  static auto* table = [] {
    auto* t = new std::array<Unit, kMaxUnit + 1>{};
    (*t)[kStdoutUnit] = stdout_unit();
    return t;
  }();
  return *table;
}

int errno_status() { return kErrnoBase + (errno != 0 ? errno : EIO); }

std::string clean_path(std::string_view path) { return std::string(text_trimmed(path)); }

// A name the operating system can be given: not blank and without NUL, which
// would silently cut it.
bool usable_name(const std::string& name) { return !name.empty() && name.find('\0') == std::string::npos; }

// Compares a status or disposition word blank-padded and case-insensitively.
bool word_is(std::string_view word, std::string_view expected) {
  const std::string_view w = text_trimmed(word);
  if (w.size() != expected.size()) return false;
  for (std::size_t i = 0; i < w.size(); ++i) {
    char c = w[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != expected[i]) return false;
  }
  return true;
}

Unit* lookup(int unit, int& status) {
  if (unit < 0 || unit > kMaxUnit) {
    status = kBadUnit;
    return nullptr;
  }
  Unit& u = units()[static_cast<std::size_t>(unit)];
  if (u.file == nullptr) {
    status = kNotOpen;
    return nullptr;
  }
  status = kOk;
  return &u;
}

// The unit other than `unit` that the file `st` describes is connected to;
// nullptr when there is none.
const Unit* holder_of(const struct stat& st, int unit) {
  for (std::size_t i = 0; i < units().size(); ++i) {
    const Unit& other = units()[i];
    if (static_cast<int>(i) == unit || other.file == nullptr || !other.owned) continue;
    if (other.dev == st.st_dev && other.ino == st.st_ino) return &other;
  }
  return nullptr;
}

// Whether the file `st` describes is connected to a unit other than `unit`.
bool connected_elsewhere(const struct stat& st, int unit) { return holder_of(st, unit) != nullptr; }

// The run's inputs by identity, with the names they were noted under.
struct RunInput {
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;
};

std::vector<RunInput>& run_inputs() {
  static std::vector<RunInput> inputs;
  return inputs;
}

const RunInput* input_of(const struct stat& st) {
  for (const RunInput& in : run_inputs()) {
    if (in.dev == st.st_dev && in.ino == st.st_ino) return &in;
  }
  return nullptr;
}

// The files the run has created or emptied: by identity, the name each was
// made under (runtime/units.hpp, run_output_note). A run of many cases makes
// many of them.
using FileIdentity = std::pair<dev_t, ino_t>;
std::map<FileIdentity, std::string>& run_outputs() {
  static std::map<FileIdentity, std::string> outputs;
  return outputs;
}

// Whether `name` leads to the file of identity `id`.
bool leads_to(const std::string& name, const FileIdentity& id) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && FileIdentity(st.st_dev, st.st_ino) == id;
}

// The name of the output the run made that the file `st` (reached by `name`)
// is, when it was made under another name that still leads to it: emptying
// it again would lose what the run wrote there. nullptr otherwise: the same
// name again is the run's own rewrite of its file, and a noted name that
// leads elsewhere now (its file was removed, and the system gave its number
// to a new one) no longer stands for that output.
const std::string* output_of(const struct stat& st, const std::string& name) {
  const FileIdentity id(st.st_dev, st.st_ino);
  const auto found = run_outputs().find(id);
  if (found == run_outputs().end() || found->second == name || !leads_to(found->second, id)) return nullptr;
  return &found->second;
}

// Notes the file (dev, ino) as made by the run under `name`: a name noted
// before for it is either this one or no longer leads to it (output_of).
void note_output(dev_t dev, ino_t ino, const std::string& name) { run_outputs()[FileIdentity(dev, ino)] = name; }

// How a stream is opened: read only (the run's inputs); read and write,
// created when missing (read only when it may not be written); read and
// write, created when missing and emptied.
enum class OpenFor { Reading, Updating, Replacing };

// Opens `name` as a stream without ever waiting: a FIFO is opened without
// blocking (the run refuses FIFOs by name before it opens a file; a unit
// opened on one all the same does not hold the process up there), and the
// stream blocks as any other from then on. A folder is no stream (EISDIR).
// Only a regular file is emptied. The I/O status of a failure in `status`.
std::FILE* open_stream(const std::string& name, OpenFor mode, int& status) {
  constexpr int kAlways = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  bool read_only = mode == OpenFor::Reading;
  errno = 0;
  int fd =
      read_only ? ::open(name.c_str(), O_RDONLY | kAlways) : ::open(name.c_str(), O_RDWR | O_CREAT | kAlways, 0666);
  if (fd < 0 && mode == OpenFor::Updating && (errno == EACCES || errno == EROFS)) {
    errno = 0;
    fd = ::open(name.c_str(), O_RDONLY | kAlways);  // a file that may not be written: writes will fail
    read_only = true;
  }
  if (fd < 0) {
    status = errno_status();
    return nullptr;
  }
  struct stat st {};
  errno = 0;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    if (errno == 0) errno = EISDIR;
    status = errno_status();
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  errno = 0;
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
      (mode == OpenFor::Replacing && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0)) {
    status = errno_status();
    ::close(fd);
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, read_only ? "rb" : "r+b");
  if (f == nullptr) {
    status = errno_status();
    ::close(fd);
  }
  return f;
}

// Connects `u` to an opened file and records what it is.
void attach(Unit& u, std::FILE* f, const std::string& name, Form form, bool at_end) {
  u = Unit{};
  u.file = f;
  u.connection = next_connection();
  u.path = name;
  u.form = form;
  u.owned = true;
  u.at_end = at_end;
  struct stat st {};
  if (::fstat(::fileno(f), &st) == 0) {
    u.regular = S_ISREG(st.st_mode);
    u.dev = st.st_dev;
    u.ino = st.st_ino;
  }
}

// A write to a sequential file makes it the last record: drop whatever
// follows the current position before the first write after a read or rewind.
// The seek also switches the stream from reading to writing.
int prepare_write(Unit& u) {
  if (u.at_end) return kOk;
  if (u.owned) {
    errno = 0;
    const off_t pos = ::ftello(u.file);
    if (pos < 0) return errno_status();
    if (::fseeko(u.file, pos, SEEK_SET) != 0) return errno_status();
    if (u.regular && ::ftruncate(::fileno(u.file), pos) != 0) return errno_status();
  }
  u.at_end = true;
  return kOk;
}

int write_all(Unit& u, const void* data, std::size_t n) {
  if (n == 0) return kOk;
  errno = 0;
  if (std::fwrite(data, 1, n, u.file) != n) return noted(u, errno_status());
  return kOk;
}

int end_open_record(Unit& u) {
  if (!u.open_record) return kOk;
  u.open_record = false;
  return write_all(u, "\n", 1);
}

int flush_unit(Unit& u) {
  // Only a stream whose last operation was a write holds anything to flush.
  if (!u.at_end) return kOk;
  errno = 0;
  if (std::fflush(u.file) != 0) return noted(u, errno_status());
  return kOk;
}

// Ends the connection of `u` (an open record is ended first) and leaves the
// slot empty; standard output is only flushed. Returns the first failure.
int disconnect(Unit& u) {
  int status = end_open_record(u);
  if (!u.owned) {
    const int st = flush_unit(u);
    if (status == kOk) status = st;
  } else {
    errno = 0;
    if (std::fclose(u.file) != 0 && status == kOk) status = noted(u, errno_status());
  }
  u = Unit{};
  return status;
}

// Bytes from the current position to the end of the file, or -1 if unknown.
std::int64_t remaining_bytes(Unit& u) {
  if (!u.regular) return -1;
  const off_t pos = ::ftello(u.file);
  struct stat st {};
  if (pos < 0 || ::fstat(::fileno(u.file), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size) - static_cast<std::int64_t>(pos);
}

// Reads exactly n bytes. A short read is kTruncated (got tells how many came).
int read_exact(Unit& u, void* data, std::size_t n, std::size_t& got) {
  got = 0;
  if (n == 0) return kOk;
  errno = 0;
  got = std::fread(data, 1, n, u.file);
  if (got == n) return kOk;
  if (std::ferror(u.file)) {
    const int status = errno_status();
    std::clearerr(u.file);
    return status;
  }
  std::clearerr(u.file);
  return kTruncated;
}

int skip_bytes(Unit& u, std::int64_t n) {
  if (n <= 0) return kOk;
  if (u.regular) {
    errno = 0;
    if (::fseeko(u.file, static_cast<off_t>(n), SEEK_CUR) != 0) return errno_status();
    return kOk;
  }
  // A stream that cannot seek: read and drop, in small pieces.
  std::array<unsigned char, 4096> sink{};
  while (n > 0) {
    const auto piece = static_cast<std::size_t>(std::min<std::int64_t>(n, static_cast<std::int64_t>(sink.size())));
    std::size_t got = 0;
    const int status = read_exact(u, sink.data(), piece, got);
    if (status != kOk) return status;
    n -= static_cast<std::int64_t>(piece);
  }
  return kOk;
}

std::int32_t decode_le32(const unsigned char* b) {
  const std::uint32_t v = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                          (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return static_cast<std::int32_t>(v);
}

void encode_le32(std::uint32_t v, unsigned char* b) {
  b[0] = static_cast<unsigned char>(v & 0xffu);
  b[1] = static_cast<unsigned char>((v >> 8) & 0xffu);
  b[2] = static_cast<unsigned char>((v >> 16) & 0xffu);
  b[3] = static_cast<unsigned char>((v >> 24) & 0xffu);
}

// Reads the leading frame of the next record and validates it against what is
// left of the file, before any data is read. On success `length` is the
// record's data length and the data and the whole trailer are in the file.
int read_header(Unit& u, std::int64_t& length) {
  length = 0;
  if (u.at_end && u.owned) return kEnd;  // positioned after the last write
  unsigned char head[4];
  std::size_t got = 0;
  const int st = read_exact(u, head, 4, got);
  if (st == kTruncated) return got == 0 ? kEnd : kTruncatedHeader;
  if (st != kOk) return st;
  const std::int32_t len = decode_le32(head);
  if (len < 0) return kBadFrame;
  const std::int64_t left = remaining_bytes(u);
  if (left >= 0) {
    if (len > left) return kFrameBeyondEnd;
    if (static_cast<std::int64_t>(len) + 4 > left) return kTruncatedTrailer;
  }
  length = len;
  return kOk;
}

int read_data(Unit& u, std::span<std::byte> into) {
  std::size_t got = 0;
  return read_exact(u, into.data(), into.size(), got);
}

int read_trailer(Unit& u, std::int64_t length) {
  unsigned char tail[4];
  std::size_t got = 0;
  const int st = read_exact(u, tail, 4, got);
  if (st == kTruncated) return kTruncatedTrailer;
  if (st != kOk) return st;
  if (decode_le32(tail) != length) return kBadTrailer;
  return kOk;
}

// Reads the characters of the next formatted record, handing each to `put`.
// The record ends at a newline or at the end of the file; a carriage return
// right before either is dropped. kEnd when nothing is left to read.
template <typename Put>
int read_line_chars(Unit& u, Put&& put) {
  if (u.at_end && u.owned) return kEnd;  // positioned after the last write
  bool any = false;
  bool pending_cr = false;
  for (;;) {
    errno = 0;
    const int c = std::getc(u.file);
    if (c == EOF) {
      if (std::ferror(u.file)) {
        const int status = errno_status();
        std::clearerr(u.file);
        return status;
      }
      std::clearerr(u.file);
      return any ? kOk : kEnd;
    }
    any = true;
    if (c == '\n') return kOk;
    if (pending_cr) put('\r');
    pending_cr = (c == '\r');
    if (!pending_cr) put(static_cast<char>(c));
  }
}

// The folder a name lies in: its part before the last "/" ("." for a bare
// name, "/" for a name right under the root).
std::string folder_of(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

// The name an open that creates a missing `name` makes: `name` itself, or,
// when it is a symbolic link, the missing name at the end of its chain of
// links (a relative target taken from its link's folder). `status` gets the
// system's reason when the chain cannot be followed to a missing name (a
// name on the way leads through a file, a loop, a link that cannot be
// read); the name reached is returned then too.
std::string name_to_make(const std::string& name, int& status) {
  constexpr int kMaxLinks = 40;  // as the system follows them
  status = kOk;
  std::string at = name;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st {};
    errno = 0;
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno != ENOENT) status = errno_status();
      return at;
    }
    if (!S_ISLNK(st.st_mode)) return at;  // there after all (made meanwhile): the open decides
    std::array<char, 4096> target{};
    errno = 0;
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
      if (errno == 0) errno = n == 0 ? ENOENT : ENAMETOOLONG;
      status = errno_status();
      return at;
    }
    const std::string to(target.data(), static_cast<std::size_t>(n));
    const std::size_t slash = at.rfind('/');
    at = to.front() == '/' || slash == std::string::npos ? to : at.substr(0, slash + 1) + to;
  }
  errno = ELOOP;
  status = errno_status();
  return at;
}

// Whether a new file can be made in `folder`: it is there, is a folder, and
// this process may write and search it (by its effective rights, as the
// open that makes the file is judged). The system's reason when not.
int folder_takes_new_file(const std::string& folder) {
  struct stat st {};
  errno = 0;
  if (::stat(folder.c_str(), &st) != 0) return errno_status();
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return errno_status();
  }
  errno = 0;
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno_status();
  return kOk;
}

// Whether the missing file `name` can be made: it is made (an exclusive
// create, so that no file of anyone else is touched) and removed at once,
// or, with `kept`, noted there and left for its holder to remove. A
// folder that passes the write check but makes no file - a file system with
// no free inode, a folder of the kernel's own such as one under /sys - is
// found here rather than at the open, which may come only after other
// outputs were emptied. A name that someone else made meanwhile is left
// alone: the open decides.
int new_file_can_be_made(const std::string& name, std::vector<std::string>* kept = nullptr) {
  errno = 0;
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? kOk : errno_status();
  ::close(fd);
  if (kept != nullptr) {
    kept->push_back(name);
  } else {
    ::unlink(name.c_str());
  }
  return kOk;
}

// output_probe, a file it makes kept in `kept` when that is given.
int probe_output(std::string_view path, std::string* made, std::vector<std::string>* kept) {
  if (made != nullptr) made->clear();
  const std::string name = clean_path(path);
  if (!usable_name(name)) return kFileNotFound;
  errno = 0;
  const int fd = ::open(name.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return kOk;
  }
  if (errno != ENOENT && errno != ENOTDIR) return errno_status();
  // Missing, or a link to a file yet to be made: the open creates it, if the
  // folder it would be made in takes a new file.
  int status = kOk;
  const std::string to_make = name_to_make(name, status);
  if (made != nullptr && to_make != name) *made = to_make;
  if (status != kOk) return status;
  if (const int folder = folder_takes_new_file(folder_of(to_make)); folder != kOk) return folder;
  return new_file_can_be_made(to_make, kept);
}

}  // namespace

int unit_open(int unit, std::string_view path, Form form, std::string_view status, Access access) {
  if (unit < 0 || unit > kMaxUnit) return kBadUnit;
  const bool old = word_is(status, "OLD");
  const bool replace = word_is(status, "REPLACE");
  if (!old && !replace && !word_is(status, "UNKNOWN")) return kBadStatus;
  const std::string name = clean_path(path);
  if (!usable_name(name)) return kFileNotFound;

  // Everything that can be checked is checked before the unit's present
  // connection is given up.
  struct stat st {};
  const bool exists = ::stat(name.c_str(), &st) == 0;
  if (old && !exists) return kFileNotFound;
  if (exists && replace && input_of(st) != nullptr) return kSameAsInput;
  if (exists && replace && output_of(st, name) != nullptr) return kSameAsOutput;
  if (exists && connected_elsewhere(st, unit)) return kAlreadyOpen;

  Unit& u = units()[static_cast<std::size_t>(unit)];
  if (u.file != nullptr) {
    const int closed = unit_close(unit, "KEEP");
    if (closed != kOk) return closed;
  }
  if (unit == kStdoutUnit) u = Unit{};  // standard output stays as it is, unconnected from unit 6

  int failed_status = kOk;
  const OpenFor mode = replace                         ? OpenFor::Replacing
                       : old && access == Access::Read ? OpenFor::Reading
                                                       : OpenFor::Updating;
  std::FILE* f = open_stream(name, mode, failed_status);
  if (f == nullptr) {
    if (unit == kStdoutUnit) u = stdout_unit();
    return failed_status;
  }
  attach(u, f, name, form, !exists || replace);
  u.printed = unit == kStdoutUnit;
  if (replace) note_output(u.dev, u.ino, name);
  return kOk;
}

int unit_close(int unit, std::string_view disposition) {
  if (unit < 0 || unit > kMaxUnit) return kBadUnit;
  const bool del = word_is(disposition, "DELETE");
  if (!del && !word_is(disposition, "KEEP")) return kBadStatus;
  Unit& u = units()[static_cast<std::size_t>(unit)];
  if (u.file == nullptr) return kOk;
  if (!u.owned) {
    // Standard output stays connected to unit 6; only its record is ended.
    int status = end_open_record(u);
    const int st = flush_unit(u);
    if (status == kOk) status = st;
    return status;
  }
  const std::string name = u.path;
  int status = disconnect(u);
  if (unit == kStdoutUnit) u = stdout_unit();
  errno = 0;
  if (del && std::remove(name.c_str()) != 0 && status == kOk) status = errno_status();
  return status;
}

bool unit_is_open(int unit) {
  if (unit < 0 || unit > kMaxUnit) return false;
  return units()[static_cast<std::size_t>(unit)].file != nullptr;
}

std::string unit_path(int unit) {
  if (unit < 0 || unit > kMaxUnit) return {};
  return units()[static_cast<std::size_t>(unit)].path;
}

std::uint64_t unit_connection(int unit) {
  if (unit < 0 || unit > kMaxUnit) return 0;
  const Unit& u = units()[static_cast<std::size_t>(unit)];
  return u.file == nullptr ? 0 : u.connection;
}

int unit_flush(int unit) {
  int status = kOk;
  Unit* u = lookup(unit, status);
  if (u == nullptr) return status;
  return flush_unit(*u);
}

int unit_rewind(int unit) {
  int status = kOk;
  Unit* u = lookup(unit, status);
  if (u == nullptr) return status;
  status = end_open_record(*u);
  if (status != kOk) return status;
  if (!u->owned) return kOk;
  errno = 0;
  if (::fseeko(u->file, 0, SEEK_SET) != 0) return errno_status();
  std::clearerr(u->file);
  u->at_end = false;
  return kOk;
}

std::string unit_holding(std::string_view path, int unit) {
  const std::string name = clean_path(path);
  struct stat st {};
  if (!usable_name(name) || ::stat(name.c_str(), &st) != 0) return {};
  const Unit* other = holder_of(st, unit);
  return other != nullptr ? other->path : std::string();
}

int unit_reopen_stdout(std::string_view path) {
  const std::string name = clean_path(path);
  if (!usable_name(name)) return kFileNotFound;
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) {
    if (input_of(st) != nullptr) return kSameAsInput;
    if (output_of(st, name) != nullptr) return kSameAsOutput;
    if (connected_elsewhere(st, kStdoutUnit)) return kAlreadyOpen;
  }
  Unit& u = units()[kStdoutUnit];
  int status = kOk;
  if (u.file != nullptr) status = disconnect(u);
  int failed_status = kOk;
  std::FILE* f = open_stream(name, OpenFor::Replacing, failed_status);
  if (f == nullptr) {
    if (status == kOk) status = failed_status;
    u = stdout_unit();
    return status;
  }
  attach(u, f, name, Form::Formatted, true);
  u.printed = true;
  note_output(u.dev, u.ino, name);
  return status;
}

void units_reset() {
  for (auto& u : units()) {
    if (u.file != nullptr) disconnect(u);
  }
  units()[kStdoutUnit] = stdout_unit();
  run_inputs_reset();
  run_outputs_reset();
}

void units_flush_all() {
  for (auto& u : units()) {
    if (u.file != nullptr) flush_unit(u);
  }
}

int printed_output_failure(std::string* path) {
  if (path != nullptr) *path = printed_failure().path;
  return printed_failure().status;
}

void printed_output_failure_reset() { printed_failure() = PrintedFailure{}; }

bool file_exists(std::string_view path) {
  const std::string name = clean_path(path);
  if (!usable_name(name)) return false;
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0;
}

void run_input_note(std::string_view path) {
  const std::string name = clean_path(path);
  struct stat st {};
  if (!usable_name(name) || ::stat(name.c_str(), &st) != 0 || input_of(st) != nullptr) return;
  run_inputs().push_back({st.st_dev, st.st_ino, name});
}

std::string run_input_behind(std::string_view path) {
  const std::string name = clean_path(path);
  struct stat st {};
  if (!usable_name(name) || ::stat(name.c_str(), &st) != 0) return {};
  const RunInput* in = input_of(st);
  return in != nullptr ? in->name : std::string();
}

void run_inputs_reset() { run_inputs().clear(); }

void run_output_note(std::string_view path) {
  const std::string name = clean_path(path);
  struct stat st {};
  if (!usable_name(name) || ::stat(name.c_str(), &st) != 0) return;
  note_output(st.st_dev, st.st_ino, name);
}

std::string run_output_behind(std::string_view path) {
  const std::string name = clean_path(path);
  struct stat st {};
  if (!usable_name(name) || ::stat(name.c_str(), &st) != 0) return {};
  const std::string* out = output_of(st, name);
  return out != nullptr ? *out : std::string();
}

void run_outputs_reset() { run_outputs().clear(); }

int output_probe(std::string_view path, std::string* made) { return probe_output(path, made, nullptr); }

OutputProbes::~OutputProbes() {
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::unlink(it->c_str());
}

int OutputProbes::probe(std::string_view path, std::string* made) { return probe_output(path, made, &made_); }

std::string output_identity(std::string_view path) {
  const std::string name = clean_path(path);
  if (!usable_name(name)) return {};
  const auto identity = [](const struct stat& st) {
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  };
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) return identity(st);
  int status = kOk;
  const std::string to_make = name_to_make(name, status);
  if (status != kOk || ::stat(folder_of(to_make).c_str(), &st) != 0) return {};
  const std::size_t slash = to_make.rfind('/');
  return identity(st) + "/" + (slash == std::string::npos ? to_make : to_make.substr(slash + 1));
}

std::string file_behind(std::string_view path) {
  const std::string name = clean_path(path);
  char* resolved = ::realpath(name.c_str(), nullptr);
  if (resolved == nullptr) return name;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

std::string copy_beside(const std::string& file, std::string_view suffix) {
  // The longest name a folder entry may have (NAME_MAX: 255 on Linux).
  static constexpr std::size_t kNameMax = NAME_MAX;
  const std::size_t slash = file.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::string name = file.substr(base);
  if (name.size() + suffix.size() > kNameMax) name.resize(kNameMax - std::min(suffix.size(), kNameMax));
  return file.substr(0, base) + name + std::string(suffix);
}

PathKind path_kind(std::string_view path, int* status) {
  if (status != nullptr) *status = kOk;
  const std::string name = clean_path(path);
  if (!usable_name(name)) return PathKind::Missing;
  struct stat st {};
  errno = 0;
  if (::stat(name.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? PathKind::Regular : PathKind::NotRegular;
  const int failed = errno_status();
  if (::lstat(name.c_str(), &st) != 0) return PathKind::Missing;
  if (status != nullptr) *status = failed;
  return PathKind::Unreachable;
}

std::string path_kind_text(std::string_view path) {
  struct stat st {};
  if (::stat(clean_path(path).c_str(), &st) != 0) return "not there";
  if (S_ISREG(st.st_mode)) return "a regular file";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISCHR(st.st_mode)) return "a character device";
  if (S_ISBLK(st.st_mode)) return "a block device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "not a regular file";
}

int file_delete(std::string_view path) {
  const std::string name = clean_path(path);
  if (!usable_name(name)) return kFileNotFound;
  errno = 0;
  if (std::remove(name.c_str()) != 0) return errno_status();
  return kOk;
}

int unit_write_line(int unit, std::string_view text, bool advance) {
  int status = kOk;
  Unit* u = lookup(unit, status);
  if (u == nullptr) return status;
  if (u->form != Form::Formatted) return kWrongForm;
  status = prepare_write(*u);
  if (status != kOk) return status;
  status = write_all(*u, text.data(), text.size());
  if (status != kOk) return status;
  if (advance) {
    u->open_record = false;
    return write_all(*u, "\n", 1);
  }
  u->open_record = true;
  return kOk;
}

int unit_read_line(int unit, std::string& line) {
  line.clear();
  int status = kOk;
  Unit* u = lookup(unit, status);
  if (u == nullptr) return status;
  if (u->form != Form::Formatted) return kWrongForm;
  status = read_line_chars(*u, [&line](char c) { line.push_back(c); });
  if (status != kOk) line.clear();
  return status;
}

int unit_read_line(int unit, TextRef buffer, std::size_t* length) {
  if (length != nullptr) *length = 0;
  text_blank(buffer);
  int status = kOk;
  Unit* u = lookup(unit, status);
  if (u == nullptr) return status;
  if (u->form != Form::Formatted) return kWrongForm;
  // Straight into the field: a long line costs no memory beyond it.
  std::size_t n = 0;
  status = read_line_chars(*u, [&](char c) {
    if (n < buffer.size()) buffer[n] = c;
    ++n;
  });
  if (status != kOk) {
    text_blank(buffer);
    return status;
  }
  if (length != nullptr) *length = n;
  return kOk;
}

int unit_read_line_part(int unit, std::span<char> part, std::size_t& count, bool& ended) {
  count = 0;
  ended = false;
  int status = kOk;
  Unit* u = lookup(unit, status);
  if (u == nullptr) return status;
  if (u->form != Form::Formatted) return kWrongForm;
  if (u->at_end && u->owned) return kEnd;
  while (count < part.size()) {
    errno = 0;
    const int c = std::getc(u->file);
    if (c == EOF) {
      if (std::ferror(u->file)) {
        status = errno_status();
        std::clearerr(u->file);
        return status;
      }
      std::clearerr(u->file);
      ended = true;
      return count > 0 ? kOk : kEnd;
    }
    if (c == '\n') {
      ended = true;
      return kOk;
    }
    if (c == '\r') {
      // Dropped right before the newline or the end of the file.
      const int next = std::getc(u->file);
      if (next == '\n' || next == EOF) {
        if (next == EOF) std::clearerr(u->file);
        ended = true;
        return kOk;
      }
      std::ungetc(next, u->file);
    }
    part[count++] = static_cast<char>(c);
  }
  return kOk;
}

int unit_write_record(int unit, std::initializer_list<std::span<const std::byte>> parts) {
  int status = kOk;
  Unit* u = lookup(unit, status);
  if (u == nullptr) return status;
  if (u->form != Form::Unformatted) return kWrongForm;
  std::int64_t total = 0;
  for (const auto& p : parts) total += static_cast<std::int64_t>(p.size());
  if (total > kMaxRecordBytes) return kRecordTooLong;
  status = prepare_write(*u);
  if (status != kOk) return status;
  unsigned char frame[4];
  encode_le32(static_cast<std::uint32_t>(total), frame);
  status = write_all(*u, frame, 4);
  for (const auto& p : parts) {
    if (status != kOk) return status;
    status = write_all(*u, p.data(), p.size());
  }
  if (status != kOk) return status;
  return write_all(*u, frame, 4);
}

int unit_write_record(int unit, std::span<const std::byte> data) { return unit_write_record(unit, {data}); }

int unit_read_record(int unit, std::span<std::byte> buffer, std::int64_t* length) {
  if (length != nullptr) *length = 0;
  int status = kOk;
  Unit* u = lookup(unit, status);
  if (u == nullptr) return status;
  if (u->form != Form::Unformatted) return kWrongForm;
  std::int64_t len = 0;
  status = read_header(*u, len);
  if (status != kOk) return status;
  if (length != nullptr) *length = len;
  const std::int64_t take = std::min<std::int64_t>(len, static_cast<std::int64_t>(buffer.size()));
  status = read_data(*u, buffer.first(static_cast<std::size_t>(take)));
  if (status != kOk) return status;
  status = skip_bytes(*u, len - take);
  if (status != kOk) return status;
  return read_trailer(*u, len);
}

int unit_read_items(int unit, std::initializer_list<std::span<std::byte>> parts) {
  int status = kOk;
  Unit* u = lookup(unit, status);
  if (u == nullptr) return status;
  if (u->form != Form::Unformatted) return kWrongForm;
  std::int64_t len = 0;
  status = read_header(*u, len);
  if (status != kOk) return status;
  std::int64_t left = len;
  bool short_record = false;
  for (const auto& p : parts) {
    const auto want = static_cast<std::int64_t>(p.size());
    const std::int64_t take = std::min(want, left);
    status = read_data(*u, p.first(static_cast<std::size_t>(take)));
    if (status != kOk) return status;
    left -= take;
    if (take < want) {
      short_record = true;
      break;
    }
  }
  status = skip_bytes(*u, left);
  if (status != kOk) return status;
  status = read_trailer(*u, len);
  if (status != kOk) return status;
  return short_record ? kShortRecord : kOk;
}

int unit_skip_record(int unit) {
  int status = kOk;
  Unit* u = lookup(unit, status);
  if (u == nullptr) return status;
  if (u->form != Form::Unformatted) return kWrongForm;
  std::int64_t len = 0;
  status = read_header(*u, len);
  if (status != kOk) return status;
  status = skip_bytes(*u, len);
  if (status != kOk) return status;
  return read_trailer(*u, len);
}

}  // namespace tna::io
