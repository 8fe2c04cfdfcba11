#include "runtime/units.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/iostat.hpp"

namespace tna::io {

namespace {

struct Unit {
  std::FILE* file = nullptr;
  std::string path;         // empty for standard output
  Form form = Form::Formatted;
  bool owned = false;       // false for standard output
  bool at_end = false;      // known to be positioned at the end of the file
  bool open_record = false; // a non-advancing write left the record unfinished
};

std::array<Unit, kMaxUnit + 1>& units() {
  static std::array<Unit, kMaxUnit + 1> table = [] {
    std::array<Unit, kMaxUnit + 1> t{};
    t[kStdoutUnit].file = stdout;
    t[kStdoutUnit].form = Form::Formatted;
    t[kStdoutUnit].at_end = true;
    return t;
  }();
  return table;
}

int errno_status() { return kErrnoBase + (errno != 0 ? errno : EIO); }

std::string clean_path(std::string_view path) { return std::string(text_trimmed(path)); }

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

// A write to a sequential file makes it the last record: drop whatever
// follows the current position before the first write after a read or rewind.
int prepare_write(Unit& u) {
  if (u.at_end) return kOk;
  if (u.owned) {
    if (std::fflush(u.file) != 0) return errno_status();
    const long pos = std::ftell(u.file);
    if (pos < 0) return errno_status();
    if (::ftruncate(::fileno(u.file), pos) != 0) return errno_status();
    if (std::fseek(u.file, pos, SEEK_SET) != 0) return errno_status();
  }
  u.at_end = true;
  return kOk;
}

int write_all(Unit& u, const void* data, std::size_t n) {
  if (n == 0) return kOk;
  if (std::fwrite(data, 1, n, u.file) != n) return errno_status();
  return kOk;
}

int end_open_record(Unit& u) {
  if (!u.open_record) return kOk;
  u.open_record = false;
  return write_all(u, "\n", 1);
}

void close_file(Unit& u) {
  if (u.owned && u.file != nullptr) std::fclose(u.file);
  u = Unit{};
}

// Bytes from the current position to the end of the file, or -1 if unknown.
std::int64_t remaining_bytes(Unit& u) {
  const long pos = std::ftell(u.file);
  struct stat st {};
  if (pos < 0 || ::fstat(::fileno(u.file), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size) - pos;
}

int read_exact(Unit& u, void* data, std::size_t n, std::size_t& got) {
  got = std::fread(data, 1, n, u.file);
  if (got == n) return kOk;
  if (std::ferror(u.file)) {
    std::clearerr(u.file);
    return errno_status();
  }
  std::clearerr(u.file);
  return kTruncated;
}

int skip_bytes(Unit& u, std::int64_t n) {
  if (n <= 0) return kOk;
  if (std::fseek(u.file, static_cast<long>(n), SEEK_CUR) != 0) return errno_status();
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
// left of the file. On success `length` is the record's data length.
int read_header(Unit& u, std::int64_t& length) {
  if (u.at_end && u.owned) return kEnd;  // positioned after the last write
  unsigned char head[4];
  std::size_t got = 0;
  const int st = read_exact(u, head, 4, got);
  if (st == kTruncated) return got == 0 ? kEnd : kTruncated;
  if (st != kOk) return st;
  const std::int32_t len = decode_le32(head);
  if (len < 0) return kBadFrame;
  const std::int64_t left = remaining_bytes(u);
  if (left >= 0 && static_cast<std::int64_t>(len) + 4 > left) return kTruncated;
  length = len;
  return kOk;
}

int read_trailer(Unit& u, std::int64_t length) {
  unsigned char tail[4];
  std::size_t got = 0;
  const int st = read_exact(u, tail, 4, got);
  if (st != kOk) return st;
  if (decode_le32(tail) != length) return kBadFrame;
  return kOk;
}

}  // namespace

int unit_open(int unit, std::string_view path, Form form, std::string_view status) {
  if (unit < 0 || unit > kMaxUnit) return kBadUnit;
  const bool old = word_is(status, "OLD");
  if (!old && !word_is(status, "UNKNOWN")) return kBadStatus;
  const std::string name = clean_path(path);
  if (name.empty()) return kFileNotFound;
  for (std::size_t i = 0; i < units().size(); ++i) {
    const Unit& other = units()[i];
    if (static_cast<int>(i) != unit && other.file != nullptr && other.owned && other.path == name) return kAlreadyOpen;
  }
  Unit& u = units()[static_cast<std::size_t>(unit)];
  if (u.file != nullptr) unit_close(unit, "KEEP");

  const bool exists = file_exists(name);
  if (old && !exists) return kFileNotFound;
  errno = 0;
  std::FILE* f = std::fopen(name.c_str(), exists ? "r+b" : "w+b");
  if (f == nullptr && exists && (errno == EACCES || errno == EROFS)) f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) return errno_status();
  u.file = f;
  u.path = name;
  u.form = form;
  u.owned = true;
  u.at_end = !exists;
  u.open_record = false;
  return kOk;
}

int unit_close(int unit, std::string_view disposition) {
  if (unit < 0 || unit > kMaxUnit) return kBadUnit;
  const bool del = word_is(disposition, "DELETE");
  if (!del && !word_is(disposition, "KEEP")) return kBadStatus;
  Unit& u = units()[static_cast<std::size_t>(unit)];
  if (u.file == nullptr) return kOk;
  int status = end_open_record(u);
  if (!u.owned) {
    if (std::fflush(u.file) != 0 && status == kOk) status = errno_status();
    // Standard output stays connected to unit 6.
    return status;
  }
  const std::string name = u.path;
  if (std::fclose(u.file) != 0 && status == kOk) status = errno_status();
  u = Unit{};
  if (unit == kStdoutUnit) {
    u.file = stdout;
    u.at_end = true;
  }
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

int unit_flush(int unit) {
  int status = kOk;
  Unit* u = lookup(unit, status);
  if (u == nullptr) return status;
  if (std::fflush(u->file) != 0) return errno_status();
  return kOk;
}

int unit_rewind(int unit) {
  int status = kOk;
  Unit* u = lookup(unit, status);
  if (u == nullptr) return status;
  status = end_open_record(*u);
  if (status != kOk) return status;
  if (!u->owned) return kOk;
  if (std::fseek(u->file, 0, SEEK_SET) != 0) return errno_status();
  std::clearerr(u->file);
  u->at_end = false;
  return kOk;
}

int unit_reopen_stdout(std::string_view path) {
  const std::string name = clean_path(path);
  if (name.empty()) return kFileNotFound;
  Unit& u = units()[kStdoutUnit];
  if (u.file != nullptr) {
    end_open_record(u);
    if (u.owned) {
      std::fclose(u.file);
    } else {
      std::fflush(u.file);
    }
  }
  u = Unit{};
  errno = 0;
  std::FILE* f = std::fopen(name.c_str(), "w+b");
  if (f == nullptr) {
    const int status = errno_status();
    u.file = stdout;
    u.at_end = true;
    return status;
  }
  u.file = f;
  u.path = name;
  u.owned = true;
  u.at_end = true;
  return kOk;
}

void units_reset() {
  for (std::size_t i = 0; i < units().size(); ++i) {
    Unit& u = units()[i];
    if (u.file == nullptr) continue;
    end_open_record(u);
    if (u.owned) {
      close_file(u);
    } else {
      std::fflush(u.file);
    }
  }
  Unit& out = units()[kStdoutUnit];
  out = Unit{};
  out.file = stdout;
  out.at_end = true;
}

void units_flush_all() {
  for (auto& u : units()) {
    if (u.file != nullptr) std::fflush(u.file);
  }
}

bool file_exists(std::string_view path) {
  const std::string name = clean_path(path);
  if (name.empty()) return false;
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0;
}

int file_delete(std::string_view path) {
  const std::string name = clean_path(path);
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
  if (u->at_end && u->owned) {
    // Positioned after the last write: nothing to read.
    return kEnd;
  }
  bool any = false;
  for (;;) {
    const int c = std::fgetc(u->file);
    if (c == EOF) {
      if (std::ferror(u->file)) {
        std::clearerr(u->file);
        return errno_status();
      }
      std::clearerr(u->file);
      if (!any) return kEnd;
      break;
    }
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return kOk;
}

int unit_read_line(int unit, TextRef buffer, std::size_t* length) {
  std::string line;
  const int status = unit_read_line(unit, line);
  if (length != nullptr) *length = line.size();
  if (status != kOk) {
    text_blank(buffer);
    return status;
  }
  text_assign(buffer, line);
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
  std::size_t got = 0;
  status = read_exact(*u, buffer.data(), static_cast<std::size_t>(take), got);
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
    std::size_t got = 0;
    status = read_exact(*u, p.data(), static_cast<std::size_t>(take), got);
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
