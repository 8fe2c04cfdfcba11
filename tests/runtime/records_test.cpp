// Framed unformatted records: layout, reads into buffers and items, skips,
// sequential semantics, and every kind of broken frame.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "runtime/iostat.hpp"
#include "runtime/units.hpp"
#include "tests/runtime/units_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using io::Form;

using Records = UnitsTest;

// Views a string's characters as raw bytes so literals can serve as record payloads; the view
// points into s, and its size is s.size(), so "abc" gives a 3-byte record with no terminating NUL.
std::span<const std::byte> as_bytes(std::string_view s) { return std::as_bytes(std::span(s.data(), s.size())); }

// Each record is a 4-byte little-endian length, the payload, then the same length again. The three
// records here hold 3, 0 and 16 bytes (two int32 and a double), so the file is 11 + 8 + 24 = 43
// bytes.
TEST_F(Records, LayoutIsLengthDataLength) {
  const std::string a = dir_.file("a.bin");
  ASSERT_EQ(io::unit_open(2, a, Form::Unformatted, "UNKNOWN"), io::kOk);
  const std::int32_t ints[2] = {1, -2};
  const double d = 1.5;
  ASSERT_EQ(io::unit_write_record(2, as_bytes("abc")), io::kOk);
  ASSERT_EQ(io::unit_write_record(2, std::span<const std::byte>{}), io::kOk);
  // Several spans in one call make a single record, concatenated in order, not one record per
  // span.
  ASSERT_EQ(io::unit_write_record(2, {io::bytes_of(ints, 2), io::bytes_of(d)}), io::kOk);
  ASSERT_EQ(io::unit_close(2), io::kOk);
  // Items are written as their in-memory bytes, so the double is compared through its copied bytes
  // rather than through an encoding built by hand.
  std::string d_bytes(8, '\0');
  std::memcpy(d_bytes.data(), &d, 8);
  const std::string expected =
      framed("abc") + framed("") + framed(le32(1) + le32(static_cast<std::uint32_t>(-2)) + d_bytes);
  EXPECT_EQ(slurp(a), expected);
}

// A file of four records read back in every way.
class RecordsRoundTrip : public Records {
 protected:
  // Writes four records to unit 10: 20 bytes of ints, an empty one, a 36-byte mixed one and 160000
  // bytes of doubles. It then rewinds, so each test starts reading at the first record with the
  // unit still open.
  void SetUp() override {
    Records::SetUp();
    path_ = dir_.file("rt.bin");
    ASSERT_EQ(io::unit_open(10, path_, Form::Unformatted, "UNKNOWN"), io::kOk);
    ASSERT_EQ(io::unit_write_record(10, io::bytes_of(ints_.data(), 5)), io::kOk);
    ASSERT_EQ(io::unit_write_record(10, std::span<const std::byte>{}), io::kOk);
    ASSERT_EQ(io::unit_write_record(10, {io::bytes_of(k_), io::bytes_of(x_), as_bytes(name_)}), io::kOk);
    // 20000 doubles of 8 bytes give a 160000-byte record, larger than every buffer but the
    // 200000-byte one, so most reads of it must cut the copy short.
    ASSERT_EQ(io::unit_write_record(10, io::bytes_of(big_.data(), static_cast<std::int64_t>(big_.size()))), io::kOk);
    ASSERT_EQ(io::unit_rewind(10), io::kOk);
  }

  std::string path_;
  // Both int32 extremes and zero, so a byte-exact round trip also covers the sign bits.
  const std::array<std::int32_t, 5> ints_{7, -1, std::numeric_limits<std::int32_t>::max(),
                                          std::numeric_limits<std::int32_t>::min(), 0};
  const std::int32_t k_ = 42;
  const double x_ = -0.1;
  // Exactly 24 bytes, trailing blanks included; the item read into char[24] depends on that
  // length.
  const std::string name_ = "NODE NAME               ";  // 24 characters
  // Element i is i*0.5 - 3.0, so the first two are -3.0 and -2.5, which ItemsAndSkips reads back.
  const std::vector<double> big_ = [] {
    std::vector<double> v(20000);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i) * 0.5 - 3.0;
    return v;
  }();
};

// The reader reports the full record length whatever the buffer holds, copies min(capacity,
// length) bytes and skips the rest. For example, capacity 3 on the 20-byte record copies 3 bytes
// and reports 20, and the next read still lands on the empty record.
TEST_F(RecordsRoundTrip, BuffersOfEverySizeGetTheRecordAndSkipTheRest) {
  // 4 + 8 + 24 is the int32 k_, the double x_ and the 24-character name.
  const std::int64_t lengths[] = {20, 0, 4 + 8 + 24, 160000};
  for (const std::size_t capacity : {std::size_t{0}, std::size_t{3}, std::size_t{20}, std::size_t{200000}}) {
    SCOPED_TRACE(capacity);
    ASSERT_EQ(io::unit_rewind(10), io::kOk);
    for (const std::int64_t expected_length : lengths) {
      // The 0xee fill marks bytes the read must not touch beyond what it copies.
      std::vector<std::byte> buffer(capacity, std::byte{0xee});
      // Preset to -5 so a read that never sets the length fails the check.
      std::int64_t length = -5;
      ASSERT_EQ(io::unit_read_record(10, buffer, &length), io::kOk);
      EXPECT_EQ(length, expected_length);
      const auto copied = std::min<std::size_t>(capacity, static_cast<std::size_t>(length));
      for (std::size_t i = copied; i < capacity; ++i)
        ASSERT_EQ(buffer[i], std::byte{0xee}) << "written past " << copied;
      // Only the int and double records are compared byte by byte; the mixed record's contents are
      // checked through items in other tests.
      if (copied > 0 && expected_length == 20) {
        EXPECT_EQ(std::memcmp(buffer.data(), ints_.data(), copied), 0);
      }
      if (copied > 0 && expected_length == 160000) {
        EXPECT_EQ(std::memcmp(buffer.data(), big_.data(), copied), 0);
      }
    }
    // After the fourth record a read gives kEnd and reports a length of 0.
    std::int64_t length = -5;
    std::vector<std::byte> buffer(capacity);
    EXPECT_EQ(io::unit_read_record(10, buffer, &length), io::kEnd);
    EXPECT_EQ(length, 0);
  }
}

// Items fill consecutive stretches of a record in order. Reading fewer bytes than the record holds
// drops the remainder, so each call starts on a new record.
TEST_F(RecordsRoundTrip, ItemsAndSkips) {
  std::array<std::int32_t, 5> ints{};
  ASSERT_EQ(io::unit_read_items(10, {io::writable_bytes_of(ints.data(), 5)}), io::kOk);
  EXPECT_EQ(ints, ints_);
  ASSERT_EQ(io::unit_skip_record(10), io::kOk);  // the empty record
  std::int32_t k = 0;
  double x = 0;
  char name[24];
  ASSERT_EQ(
      io::unit_read_items(10, {io::writable_bytes_of(k), io::writable_bytes_of(x), io::writable_bytes_of(name, 24)}),
      io::kOk);
  EXPECT_EQ(k, k_);
  EXPECT_EQ(x, x_);
  EXPECT_EQ(std::string(name, 24), name_);
  // Fewer items than the record holds: the rest is skipped.
  double first_two[2] = {};
  ASSERT_EQ(io::unit_read_items(10, {io::writable_bytes_of(first_two, 2)}), io::kOk);
  EXPECT_EQ(first_two[0], big_[0]);
  EXPECT_EQ(first_two[1], big_[1]);
  // The two-double read of the last record consumed all of it, so even a skip is already at the
  // end.
  EXPECT_EQ(io::unit_skip_record(10), io::kEnd);
  EXPECT_EQ(io::unit_read_items(10, {io::writable_bytes_of(k)}), io::kEnd);
}

TEST_F(RecordsRoundTrip, ShortRecordIsReportedAndConsumed) {
  // Six integers from a record of five: the five come, the sixth is untouched.
  std::array<std::int32_t, 6> six{};
  six[5] = 99;
  // kShortRecord when the items ask for 24 bytes and the record has 20.
  EXPECT_EQ(io::unit_read_items(10, {io::writable_bytes_of(six.data(), 6)}), io::kShortRecord);
  EXPECT_EQ(std::memcmp(six.data(), ints_.data(), 20), 0);
  EXPECT_EQ(six[5], 99);
  // Any item read from the empty record is short; the items after a short
  // one are left as they were.
  std::int32_t one = 5;
  double two = 6;
  EXPECT_EQ(io::unit_read_items(10, {io::writable_bytes_of(one), io::writable_bytes_of(two)}), io::kShortRecord);
  EXPECT_EQ(one, 5);
  EXPECT_EQ(two, 6);
  // The record after a short one reads normally.
  std::int32_t k = 0;
  // k takes the first 4 bytes of the mixed record; its double and name are dropped with the rest.
  EXPECT_EQ(io::unit_read_items(10, {io::writable_bytes_of(k)}), io::kOk);
  EXPECT_EQ(k, k_);
  // Reading no items at all is fine, also from the empty record.
  EXPECT_EQ(io::unit_read_items(10, {}), io::kOk);
}

// A write after one skip makes the file end after the new record, so records three and four are
// gone and reading continues from the end.
TEST_F(RecordsRoundTrip, AWriteMakesItsRecordTheLast) {
  ASSERT_EQ(io::unit_skip_record(10), io::kOk);
  const std::int32_t replacement = 1234;
  ASSERT_EQ(io::unit_write_record(10, io::bytes_of(replacement)), io::kOk);
  std::int32_t k = 0;
  EXPECT_EQ(io::unit_read_items(10, {io::writable_bytes_of(k)}), io::kEnd);  // positioned at the end
  ASSERT_EQ(io::unit_rewind(10), io::kOk);
  ASSERT_EQ(io::unit_skip_record(10), io::kOk);
  ASSERT_EQ(io::unit_read_items(10, {io::writable_bytes_of(k)}), io::kOk);
  EXPECT_EQ(k, replacement);
  EXPECT_EQ(io::unit_skip_record(10), io::kEnd);
  ASSERT_EQ(io::unit_close(10), io::kOk);
  // 20 + 8 is the first record with its frame, and 4 + 8 is the replacement's: 40 bytes in all.
  EXPECT_EQ(slurp(path_).size(), 20U + 8U + 4U + 8U);
}

// Unit 10 is still open from SetUp. Opening it again and writing from the start leaves only the
// new 4-byte record, framed in 12 bytes.
TEST_F(RecordsRoundTrip, ReopeningWithUnknownThenWritingStartsTheFileOver) {
  ASSERT_EQ(io::unit_open(10, path_, Form::Unformatted, "UNKNOWN"), io::kOk);
  ASSERT_EQ(io::unit_write_record(10, as_bytes("only")), io::kOk);
  ASSERT_EQ(io::unit_close(10), io::kOk);
  EXPECT_EQ(slurp(path_), framed("only"));
}

// Unit 20 is in range but not connected, so it gives kNotOpen. -1 and kMaxUnit + 1 are outside the
// unit range and give kBadUnit.
TEST_F(Records, StatusesOfUnitsThatCannotBeRead) {
  std::byte buffer[4];
  EXPECT_EQ(io::unit_read_record(20, buffer), io::kNotOpen);
  EXPECT_EQ(io::unit_read_items(20, {std::span<std::byte>(buffer)}), io::kNotOpen);
  EXPECT_EQ(io::unit_skip_record(20), io::kNotOpen);
  EXPECT_EQ(io::unit_write_record(20, as_bytes("x")), io::kNotOpen);
  EXPECT_EQ(io::unit_read_record(-1, buffer), io::kBadUnit);
  EXPECT_EQ(io::unit_write_record(io::kMaxUnit + 1, as_bytes("x")), io::kBadUnit);
}

// Two 2^30-byte parts make a 2^31-byte record, one more than the largest int32 length. It must be
// refused from the span sizes alone, and the empty file shows that not even a header was written.
TEST_F(Records, ARecordAboveTheLimitIsRefusedBeforeAnythingIsWritten) {
  // Two 1 GiB parts of reserved, never touched address space.
  constexpr std::size_t kGiB = std::size_t{1} << 30;
  // PROT_READ with MAP_NORESERVE reserves address space without committing memory; the test is
  // skipped where even that fails.
  void* area = ::mmap(nullptr, kGiB, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (area == MAP_FAILED) GTEST_SKIP() << "cannot reserve 1 GiB of address space";
  const std::span<const std::byte> part(static_cast<const std::byte*>(area), kGiB);
  const std::string a = dir_.file("big.bin");
  ASSERT_EQ(io::unit_open(2, a, Form::Unformatted, "UNKNOWN"), io::kOk);
  EXPECT_EQ(io::unit_write_record(2, {part, part}), io::kRecordTooLong);
  ASSERT_EQ(io::unit_close(2), io::kOk);
  ::munmap(area, kGiB);
  EXPECT_EQ(slurp(a), "");
}

// Broken files: every operation that reads a record reports the same fault.
struct BrokenFile {
  // Label shown by SCOPED_TRACE.
  const char* what;
  std::string bytes;
  int good_records;  // well-formed records before the broken one
  // Expected status of the read after the good records, the same in every mode.
  int status;        // status of the next read
};

// Writes the length's two's-complement bits little-endian, so negative lengths appear as they
// would in a damaged file.
std::string header_of(std::int32_t len) { return le32(static_cast<std::uint32_t>(len)); }

// Worked cases: "length one too large" has header 4, so its data takes "abc\x03" and only 3 bytes
// remain for the trailer, giving kTruncatedTrailer. "Length one too small" has header 2, so its
// data is "ab" and the trailer bytes "c\x03\x00\x00" differ from 2, giving kBadTrailer. "File cut
// before the trailer" has data that fits but no trailer, while "cut inside the data" runs past the
// end.
const BrokenFile kBrokenFiles[] = {
    {"empty file", "", 0, io::kEnd},
    {"1 byte of a header", "\x05", 0, io::kTruncatedHeader},
    {"3 bytes of a header", framed("ok") + "\x05\x00\x00", 1, io::kTruncatedHeader},
    {"negative length", header_of(-4) + "abcd" + header_of(-4), 0, io::kBadFrame},
    {"most negative length", header_of(std::numeric_limits<std::int32_t>::min()) + "abcd", 0, io::kBadFrame},
    {"length larger than the file", header_of(1000) + "abcdef" + header_of(1000), 0, io::kFrameBeyondEnd},
    {"largest length", framed("x") + header_of(std::numeric_limits<std::int32_t>::max()) + "abc", 1,
     io::kFrameBeyondEnd},
    {"file cut inside the data", header_of(10) + "abcde", 0, io::kFrameBeyondEnd},
    {"file cut before the trailer", header_of(3) + "abc", 0, io::kTruncatedTrailer},
    {"file cut inside the trailer", framed("ok") + header_of(3) + "abc\x03\x00", 1, io::kTruncatedTrailer},
    {"trailer too small", header_of(3) + "abc" + header_of(2), 0, io::kBadTrailer},
    {"trailer too large", header_of(3) + "abc" + header_of(4) + "x", 0, io::kBadTrailer},
    {"trailer is another record's header", header_of(3) + "abc" + framed("defg"), 0, io::kBadTrailer},
    {"length one too large", header_of(4) + "abc" + header_of(3), 0, io::kTruncatedTrailer},
    {"length one too small", header_of(2) + "abc" + header_of(3), 0, io::kBadTrailer},
};

TEST_F(Records, BrokenFramesHaveTheirOwnStatus) {
  enum Mode { kBuffer, kSmallBuffer, kItems, kSkip };
  for (const BrokenFile& f : kBrokenFiles) {
    for (const Mode mode : {kBuffer, kSmallBuffer, kItems, kSkip}) {
      SCOPED_TRACE(std::string(f.what) + ", mode " + std::to_string(mode));
      const std::string a = dir_.file("broken.bin");
      // Every pass rewrites the same path and closes the unit at the end, so the next "OLD" open
      // sees the new bytes.
      spit(a, f.bytes);
      ASSERT_EQ(io::unit_open(10, a, Form::Unformatted, "OLD"), io::kOk);
      for (int i = 0; i < f.good_records; ++i) ASSERT_EQ(io::unit_skip_record(10), io::kOk);
      std::array<std::byte, 64> buffer{};
      std::int32_t item = 0;
      std::int64_t length = -7;
      int status = io::kOk;
      switch (mode) {
        case kBuffer: status = io::unit_read_record(10, buffer, &length); break;
        // A 1-byte buffer must still report the broken frame, not just copy what fits.
        case kSmallBuffer: status = io::unit_read_record(10, std::span(buffer).first(1), &length); break;
        case kItems: status = io::unit_read_items(10, {io::writable_bytes_of(item)}); break;
        case kSkip: status = io::unit_skip_record(10); break;
      }
      EXPECT_EQ(status, f.status);
      if (mode == kBuffer && f.status != io::kBadTrailer) {
        // Nothing of a record whose frame fails is handed out.
        EXPECT_EQ(length, 0);
        EXPECT_EQ(buffer, (std::array<std::byte, 64>{}));
      }
      ASSERT_EQ(io::unit_close(10), io::kOk);
      // The file is compared with what was spat, so no mode may rewrite or cut it.
      EXPECT_EQ(slurp(a), f.bytes);  // reading never changes the file
    }
  }
}

TEST_F(Records, FrameStatusesAreDistinctAndOutsideTheSetUpCodes) {
  const int statuses[] = {io::kBadFrame,        io::kTruncated,        io::kFrameBeyondEnd, io::kBadTrailer,
                          io::kTruncatedHeader, io::kTruncatedTrailer, io::kShortRecord,    io::kEnd};
  for (std::size_t i = 0; i < std::size(statuses); ++i) {
    EXPECT_FALSE(statuses[i] >= 1 && statuses[i] <= 6) << statuses[i];
    // Each pair is compared once (j > i): 8 statuses give 28 comparisons.
    for (std::size_t j = i + 1; j < std::size(statuses); ++j) EXPECT_NE(statuses[i], statuses[j]);
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
