// An independent, in-memory reading of framed unformatted records: what the
// units layer must answer for the record that starts at a given offset of a
// file's bytes; and a driver that reads a file through a unit in a chosen way
// and checks every answer against it. Shared by the mutation tests and the
// fuzz target.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "runtime/iostat.hpp"
#include "runtime/units.hpp"

namespace tna::testing {

struct ExpectedRecord {
  int status = io::kOk;     // kOk, kEnd or the frame fault
  std::int64_t length = 0;  // payload length (kOk and kBadTrailer)
  std::size_t data = 0;     // offset of the payload (kOk and kBadTrailer)
  std::size_t next = 0;     // offset of the next record (kOk only)
};

inline std::int32_t reference_le32(std::span<const unsigned char> bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
  return static_cast<std::int32_t>(v);
}

inline ExpectedRecord reference_record(std::span<const unsigned char> file, std::size_t pos) {
  ExpectedRecord r;
  const std::size_t size = file.size();
  if (pos >= size) {
    r.status = io::kEnd;
    return r;
  }
  if (size - pos < 4) {
    r.status = io::kTruncatedHeader;
    return r;
  }
  const std::int32_t len = reference_le32(file, pos);
  if (len < 0) {
    r.status = io::kBadFrame;
    return r;
  }
  const std::size_t left = size - pos - 4;
  const auto ulen = static_cast<std::size_t>(len);
  if (ulen > left) {
    r.status = io::kFrameBeyondEnd;
    return r;
  }
  if (ulen + 4 > left) {
    r.status = io::kTruncatedTrailer;
    return r;
  }
  r.length = len;
  r.data = pos + 4;
  if (reference_le32(file, pos + 4 + ulen) != len) {
    r.status = io::kBadTrailer;
    return r;
  }
  r.next = pos + 8 + ulen;
  return r;
}

// How the driver reads: operation i uses ops[i % ops.size()].
struct ReadOp {
  enum Kind { kRecord, kItems, kSkip } kind = kRecord;
  std::vector<std::size_t> sizes;  // kRecord: one buffer size; kItems: the item sizes
};

struct ReadPlan {
  std::vector<ReadOp> ops;
  // After this many good records, write one record of `write_bytes` bytes,
  // rewind and check the file now ends with it (-1: never write).
  int write_after = -1;
  std::size_t write_bytes = 0;
};

namespace detail {

inline std::string describe(const char* what, std::size_t step, int got, int expected) {
  return std::string(what) + " at record " + std::to_string(step) + ": status " + std::to_string(got) + ", expected " +
         std::to_string(expected);
}

inline constexpr unsigned char kUntouched = 0xA5;

// Checks that `buf` holds file[from, from + n) and kUntouched after it.
inline bool holds(const std::vector<unsigned char>& buf, std::span<const unsigned char> file, std::size_t from,
                  std::size_t n) {
  if (n > 0 && std::memcmp(buf.data(), file.data() + from, n) != 0) return false;
  return std::all_of(buf.begin() + static_cast<std::ptrdiff_t>(n), buf.end(),
                     [](unsigned char c) { return c == kUntouched; });
}

// Performs one operation; on a well-formed record also checks what it delivered.
inline std::string one_read(int unit, const ReadOp& op, std::span<const unsigned char> file, const ExpectedRecord& want,
                            std::size_t step) {
  int status = io::kOk;
  std::vector<std::vector<unsigned char>> bufs;
  std::int64_t length = -1;
  switch (op.kind) {
    case ReadOp::kRecord: {
      bufs.emplace_back(op.sizes.empty() ? 0 : op.sizes[0], kUntouched);
      status = io::unit_read_record(unit, std::as_writable_bytes(std::span(bufs[0])), &length);
      break;
    }
    case ReadOp::kItems: {
      for (const std::size_t n : op.sizes) bufs.emplace_back(n, kUntouched);
      std::vector<std::span<std::byte>> parts;
      for (auto& b : bufs) parts.push_back(std::as_writable_bytes(std::span(b)));
      // The API takes an initializer list: pass up to four parts.
      const std::span<std::byte> none;
      const auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : none; };
      status = io::unit_read_items(unit, {part(0), part(1), part(2), part(3)});
      break;
    }
    case ReadOp::kSkip: status = io::unit_skip_record(unit); break;
  }
  if (want.status != io::kOk) {
    if (status != want.status) return describe("broken frame", step, status, want.status);
    // The length is handed out only once the leading frame has passed.
    const std::int64_t told = want.status == io::kBadTrailer ? want.length : 0;
    if (op.kind == ReadOp::kRecord && length != told) return "wrong length handed out for a broken frame";
    return {};
  }
  const auto len = static_cast<std::size_t>(want.length);
  if (op.kind == ReadOp::kRecord) {
    if (status != io::kOk) return describe("record", step, status, io::kOk);
    if (length != want.length) return "wrong length at record " + std::to_string(step);
    if (!holds(bufs[0], file, want.data, std::min(len, bufs[0].size()))) {
      return "wrong data at record " + std::to_string(step);
    }
  } else if (op.kind == ReadOp::kItems) {
    std::size_t total = 0;
    for (const std::size_t n : op.sizes) total += n;
    const int expected = len >= total ? io::kOk : io::kShortRecord;
    if (status != expected) return describe("items", step, status, expected);
    std::size_t left = len;
    std::size_t at = want.data;
    for (const auto& b : bufs) {
      const std::size_t take = std::min(left, b.size());
      if (!holds(b, file, at, take)) return "wrong item data at record " + std::to_string(step);
      at += take;
      left -= take;
    }
  } else if (status != io::kOk) {
    return describe("skip", step, status, io::kOk);
  }
  return {};
}

}  // namespace detail

// Writes `file` to `path`, reads it through `unit` as the plan says and checks
// every answer. Returns "" when all agree, else what went wrong.
// Writes the bytes as the file at path; "" or what went wrong.
inline std::string write_bytes(const std::string& path, std::span<const unsigned char> file) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return out ? "" : "cannot write " + path;
}

// check_reads on a file that already holds the bytes (a plan that writes
// leaves the file changed: write it again before the next plan).
inline std::string check_reads_written(int unit, const std::string& path, std::span<const unsigned char> file,
                                       const ReadPlan& plan);

inline std::string check_reads(int unit, const std::string& path, std::span<const unsigned char> file,
                               const ReadPlan& plan) {
  const std::string written = write_bytes(path, file);
  if (!written.empty()) return written;
  return check_reads_written(unit, path, file, plan);
}

inline std::string check_reads_written(int unit, const std::string& path, std::span<const unsigned char> file,
                                       const ReadPlan& plan) {
  int status = io::unit_open(unit, path, io::Form::Unformatted, "OLD");
  if (status != io::kOk) return "open failed: " + std::to_string(status);
  std::string fault;
  std::size_t pos = 0;
  const std::size_t max_steps = file.size() / 8 + 2;  // a record takes at least 8 bytes
  for (std::size_t step = 0; step < max_steps && fault.empty(); ++step) {
    if (plan.write_after >= 0 && step == static_cast<std::size_t>(plan.write_after)) {
      // Sequential semantics: the new record becomes the last one.
      std::vector<unsigned char> added(plan.write_bytes);
      for (std::size_t i = 0; i < added.size(); ++i) added[i] = static_cast<unsigned char>(i * 31 + 7);
      status = io::unit_write_record(unit, std::as_bytes(std::span(added)));
      if (status != io::kOk) {
        fault = detail::describe("write", step, status, io::kOk);
        break;
      }
      std::vector<unsigned char> now(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(pos));
      const auto n = static_cast<std::uint32_t>(added.size());
      const unsigned char frame[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                      static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
      now.insert(now.end(), frame, frame + 4);
      now.insert(now.end(), added.begin(), added.end());
      now.insert(now.end(), frame, frame + 4);
      io::unit_close(unit);
      std::ifstream in(path, std::ios::binary);
      const std::vector<unsigned char> on_disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (on_disk != now) fault = "file after the write is not the records before it plus the new one";
      return fault;
    }
    const ExpectedRecord want = reference_record(file, pos);
    fault = detail::one_read(unit, plan.ops[step % plan.ops.size()], file, want, step);
    if (want.status != io::kOk) break;  // the end, or a broken frame: nothing more is defined
    pos = want.next;
  }
  status = io::unit_close(unit);
  if (fault.empty() && status != io::kOk) fault = "close failed: " + std::to_string(status);
  return fault;
}

}  // namespace tna::testing
