// An independent, in-memory reading of framed unformatted records: what the
// units layer must answer for the record that starts at a given offset of a
// file's bytes. Used as the oracle of the mutation tests and the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/iostat.hpp"

namespace tna::test {

struct ExpectedRecord {
  int status = io::kOk;       // kOk, kEnd or the frame fault
  std::int64_t length = 0;    // payload length (kOk only)
  std::size_t data = 0;       // offset of the payload (kOk only)
  std::size_t next = 0;       // offset of the next record (kOk only)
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
  if (reference_le32(file, pos + 4 + ulen) != len) {
    r.status = io::kBadTrailer;
    return r;
  }
  r.length = len;
  r.data = pos + 4;
  r.next = pos + 8 + ulen;
  return r;
}

}  // namespace tna::test
