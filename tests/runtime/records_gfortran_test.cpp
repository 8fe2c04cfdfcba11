// Our framed records against those of a Fortran compiler's run time: files it
// writes are read by us, files we write are read by it, and both treat a record
// shorter than the read list as an error. Skipped where gfortran is missing.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/iostat.hpp"
#include "runtime/units.hpp"
#include "tests/runtime/units_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using io::Form;

// Modes: "write <file>" writes the records we read back; "read <file>" reads
// the records we wrote and prints them, reals as their bit patterns; "short
// <file>" reads three integers from a record of two.
constexpr const char* kRecordsProgram = R"(program records
  implicit none
  character(len=16) :: mode
  character(len=512) :: path
  integer :: u, ios, i
  integer(4) :: iv(5), i2(2), i3(3), k, big(25000)
  integer(8) :: total
  real(8) :: dv(4), x
  real(4) :: rv(2)
  character(len=24) :: names(3)
  character(len=5) :: c5

  call get_command_argument(1, mode)
  call get_command_argument(2, path)
  if (mode == 'write') then
    open(newunit=u, file=trim(path), form='unformatted', access='sequential', status='replace')
    iv = [1, -2, huge(1), -huge(1) - 1, 0]
    write(u) iv
    dv = [1.5d0, -0.1d0, 1.0d300, tiny(1.0d0)]
    write(u) dv
    names(1) = 'FIRST NAME'
    names(2) = 'second'
    names(3) = ' '
    write(u) names
    write(u)
    do i = 1, 25000
      big(i) = 7 * i - 3
    end do
    write(u) big
    write(u) 42, 3.25d0, 'ABC', names(1), iv(1:2)
    rv = [0.5, -2.25]
    write(u) rv
    close(u)
  else if (mode == 'read') then
    open(newunit=u, file=trim(path), form='unformatted', access='sequential', status='old')
    read(u, iostat=ios) iv
    write(*, '(a,i0,5(1x,i0))') 'ints ', ios, iv
    read(u, iostat=ios) dv
    write(*, '(a,i0,4(1x,i0))') 'reals ', ios, (transfer(dv(i), 0_8), i = 1, 4)
    read(u, iostat=ios) names
    write(*, '(a,i0,3(1x,"[",a,"]"))') 'names ', ios, names
    read(u, iostat=ios)
    write(*, '(a,i0)') 'empty ', ios
    read(u, iostat=ios) big
    total = 0
    do i = 1, 25000
      total = total + int(big(i), 8) * i
    end do
    write(*, '(a,i0,1x,i0)') 'big ', ios, total
    read(u, iostat=ios) k, x, c5
    write(*, '(a,i0,1x,i0,1x,i0,1x,"[",a,"]")') 'mixed ', ios, k, transfer(x, 0_8), c5
    read(u, iostat=ios) i2
    write(*, '(a,i0,2(1x,i0))') 'longer ', ios, i2
    read(u, iostat=ios) k
    write(*, '(a,i0,1x,i0)') 'after ', ios, k
    read(u, iostat=ios) k
    write(*, '(a,i0)') 'end ', ios
    close(u)
  else if (mode == 'short') then
    open(newunit=u, file=trim(path), form='unformatted', access='sequential', status='old')
    i3 = -7
    read(u, iostat=ios) i3
    write(*, '(a,i0)') 'short ', ios
    close(u)
  end if
end program records
)";

// Views a string's characters as bytes with no terminator, so "ABC" adds exactly three bytes to a
// record, as the Fortran program's 'ABC' item does.
std::span<const std::byte> text_bytes(std::string_view s) { return std::as_bytes(std::span(s.data(), s.size())); }

class RecordsGfortran : public UnitsTest {
 protected:
  // Calls the base first so dir_ is ready, skips the test when the shell cannot find gfortran, and
  // otherwise compiles the embedded program into dir_; every test in the fixture then drives that
  // binary.
  void SetUp() override {
    UnitsTest::SetUp();
    if (std::system("command -v gfortran > /dev/null 2>&1") != 0) {
      GTEST_SKIP() << "NOTICE: gfortran not found on PATH; the differential record tests were not run";
    }
    spit(dir_.file("records.f90"), kRecordsProgram);
    // Paths are single-quoted for the shell; a failed compile fails the test with the compiler's
    // output attached.
    const auto [status, output] = run("gfortran -O0 -o '" + program() + "' '" + dir_.file("records.f90") + "'");
    ASSERT_EQ(status, 0) << "gfortran failed:\n" << output;
  }

  std::string program() const { return dir_.file("records"); }

  // Runs a shell command; its exit status and everything it printed.
  std::pair<int, std::string> run(const std::string& command) const {
    const std::string out = dir_.file("output.txt");
    // Standard output and error both go to one file that is read back whole; the status is
    // std::system's raw return, zero on success.
    const int status = std::system((command + " > '" + out + "' 2>&1").c_str());
    return {status, slurp(out)};
  }
};

TEST_F(RecordsGfortran, WeReadWhatItWrites) {
  const std::string theirs = dir_.file("theirs.bin");
  // The write mode produces seven records: 5 int32 (20 bytes), 4 doubles (32), three 24-character
  // names (72), an empty one, 25000 int32 (100000), a mixed one and 2 floats (8).
  const auto [status, output] = run("'" + program() + "' write '" + theirs + "'");
  ASSERT_EQ(status, 0) << output;

  ASSERT_EQ(io::unit_open(10, theirs, Form::Unformatted, "OLD"), io::kOk);
  std::array<std::int32_t, 5> ints{};
  // One part covering all five int32 values, read as a single item list.
  ASSERT_EQ(io::unit_read_items(10, {io::writable_bytes_of(ints.data(), 5)}), io::kOk);
  EXPECT_EQ(ints, (std::array<std::int32_t, 5>{1, -2, std::numeric_limits<std::int32_t>::max(),
                                               std::numeric_limits<std::int32_t>::min(), 0}));

  std::array<double, 4> reals{};
  ASSERT_EQ(io::unit_read_items(10, {io::writable_bytes_of(reals.data(), 4)}), io::kOk);
  // tiny(1.0d0) is the smallest normal double, numeric_limits<double>::min(); comparing bit
  // patterns makes -0.1 and 1.0e300 match exactly rather than approximately.
  const std::array<double, 4> expected_reals{1.5, -0.1, 1.0e300, std::numeric_limits<double>::min()};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(reals[i]), std::bit_cast<std::uint64_t>(expected_reals[i])) << i;
  }

  std::array<char, 72> names{};
  std::int64_t length = 0;
  // A record read reports the payload length, 72 here, because Fortran pads each name with blanks
  // to 24 characters.
  ASSERT_EQ(io::unit_read_record(10, std::as_writable_bytes(std::span(names)), &length), io::kOk);
  EXPECT_EQ(length, 72);
  EXPECT_EQ(std::string(names.data(), 72),
            text_padded("FIRST NAME", 24) + text_padded("second", 24) + text_padded("", 24));

  // The empty record still needs a buffer; length 0 shows nothing was delivered.
  std::byte none[1];
  ASSERT_EQ(io::unit_read_record(10, none, &length), io::kOk);
  EXPECT_EQ(length, 0);

  std::vector<std::int32_t> big(25000);
  ASSERT_EQ(io::unit_read_record(10, std::as_writable_bytes(std::span(big)), &length), io::kOk);
  EXPECT_EQ(length, 100000);
  for (std::size_t i = 0; i < big.size(); ++i) {
    // Fortran filled big(i) = 7i - 3 from i = 1, so C++ index i holds 7(i + 1) - 3, and index 0 is
    // 4.
    ASSERT_EQ(big[i], 7 * static_cast<std::int32_t>(i + 1) - 3) << i;
  }

  std::int32_t k = 0;
  double x = 0;
  char abc[3];
  char name[24];
  std::int32_t two[2] = {};
  // Items of 4, 8, 3, 24 and 8 bytes consume the mixed record's 47 bytes in order.
  ASSERT_EQ(io::unit_read_items(10, {io::writable_bytes_of(k), io::writable_bytes_of(x), io::writable_bytes_of(abc, 3),
                                     io::writable_bytes_of(name, 24), io::writable_bytes_of(two, 2)}),
            io::kOk);
  EXPECT_EQ(k, 42);
  EXPECT_EQ(x, 3.25);
  EXPECT_EQ(std::string(abc, 3), "ABC");
  EXPECT_EQ(std::string(name, 24), text_padded("FIRST NAME", 24));
  EXPECT_EQ(two[0], 1);
  EXPECT_EQ(two[1], -2);

  float singles[2] = {};
  ASSERT_EQ(io::unit_read_items(10, {io::writable_bytes_of(singles, 2)}), io::kOk);
  EXPECT_EQ(singles[0], 0.5F);
  EXPECT_EQ(singles[1], -2.25F);
  // All seven records are consumed, so the next skip reports end of file.
  EXPECT_EQ(io::unit_skip_record(10), io::kEnd);
  ASSERT_EQ(io::unit_close(10), io::kOk);

  // Writing the same records ourselves gives the same bytes.
  const std::string ours = dir_.file("ours.bin");
  ASSERT_EQ(io::unit_open(11, ours, Form::Unformatted, "UNKNOWN"), io::kOk);
  ASSERT_EQ(io::unit_write_record(11, io::bytes_of(ints.data(), 5)), io::kOk);
  ASSERT_EQ(io::unit_write_record(11, io::bytes_of(expected_reals.data(), 4)), io::kOk);
  ASSERT_EQ(io::unit_write_record(11, io::bytes_of(names.data(), 72)), io::kOk);
  ASSERT_EQ(io::unit_write_record(11, std::span<const std::byte>{}), io::kOk);
  ASSERT_EQ(io::unit_write_record(11, io::bytes_of(big.data(), 25000)), io::kOk);
  // Several parts in one call become one record, the concatenation of their bytes.
  ASSERT_EQ(io::unit_write_record(11, {io::bytes_of(k), io::bytes_of(x), text_bytes("ABC"), io::bytes_of(name, 24),
                                       io::bytes_of(two, 2)}),
            io::kOk);
  ASSERT_EQ(io::unit_write_record(11, io::bytes_of(singles, 2)), io::kOk);
  ASSERT_EQ(io::unit_close(11), io::kOk);
  // Whole-file equality checks the length frames as well as the payloads.
  EXPECT_TRUE(slurp(ours) == slurp(theirs)) << "our bytes differ from gfortran's";
}

TEST_F(RecordsGfortran, ItReadsWhatWeWrite) {
  const std::string ours = dir_.file("ours.bin");
  ASSERT_EQ(io::unit_open(2, ours, Form::Unformatted, "UNKNOWN"), io::kOk);
  const std::array<std::int32_t, 5> ints{7, -1, std::numeric_limits<std::int32_t>::max(),
                                         std::numeric_limits<std::int32_t>::min(), 123456789};
  const std::array<double, 4> reals{0.1, -1e-300, 2.5, -0.0};
  const std::string names = text_padded("ALPHA", 24) + text_padded("beta gamma", 24) + text_padded("", 24);
  std::vector<std::int32_t> big(25000);
  // The same sum the Fortran read mode forms with int(big(i), 8) * i, whose first term is (13 - 5)
  // * 1 = 8; it grows far past the int32 range, hence 64-bit arithmetic.
  std::int64_t weighted = 0;
  for (std::size_t i = 0; i < big.size(); ++i) {
    big[i] = 13 * static_cast<std::int32_t>(i + 1) - 5;
    weighted += static_cast<std::int64_t>(big[i]) * static_cast<std::int64_t>(i + 1);
  }
  const std::int32_t k = 99;
  const double x = 6.5;
  // Four values written where the program reads only two.
  const std::array<std::int32_t, 4> longer{11, 22, 33, 44};
  // Read after the longer record, it shows the reader moved on by exactly one whole record.
  const std::int32_t after = 555;

  ASSERT_EQ(io::unit_write_record(2, io::bytes_of(ints.data(), 5)), io::kOk);
  ASSERT_EQ(io::unit_write_record(2, io::bytes_of(reals.data(), 4)), io::kOk);
  ASSERT_EQ(io::unit_write_record(2, text_bytes(names)), io::kOk);
  ASSERT_EQ(io::unit_write_record(2, std::span<const std::byte>{}), io::kOk);
  ASSERT_EQ(io::unit_write_record(2, io::bytes_of(big.data(), 25000)), io::kOk);
  // 4 + 8 + 5 = 17 bytes, matching the program's k, x and character(len=5) c5.
  ASSERT_EQ(io::unit_write_record(2, {io::bytes_of(k), io::bytes_of(x), text_bytes("HELLO")}), io::kOk);
  ASSERT_EQ(io::unit_write_record(2, io::bytes_of(longer.data(), 4)), io::kOk);
  ASSERT_EQ(io::unit_write_record(2, io::bytes_of(after)), io::kOk);
  ASSERT_EQ(io::unit_close(2), io::kOk);

  std::ostringstream expected;
  expected << "ints 0";
  for (const std::int32_t v : ints) expected << ' ' << v;
  expected << "\nreals 0";
  // The program prints each double as transfer(..., 0_8), its 64-bit pattern, so -0.0 prints as
  // the most negative int64.
  for (const double v : reals) expected << ' ' << std::bit_cast<std::int64_t>(v);
  expected << "\nnames 0 [" << names.substr(0, 24) << "] [" << names.substr(24, 24) << "] [" << names.substr(48, 24)
           << "]\n";
  expected << "empty 0\n";
  expected << "big 0 " << weighted << "\n";
  expected << "mixed 0 99 " << std::bit_cast<std::int64_t>(x) << " [HELLO]\n";
  expected << "longer 0 11 22\n";  // the rest of a longer record is skipped by both
  expected << "after 0 555\n";
  expected << "end " << io::kEnd << "\n";  // both report end of file as -1

  const auto [status, output] = run("'" + program() + "' read '" + ours + "'");
  ASSERT_EQ(status, 0) << output;
  // The whole printed output must match, iostat values included.
  EXPECT_EQ(output, expected.str());
}

TEST_F(RecordsGfortran, BothRefuseARecordShorterThanTheReadList) {
  const std::string ours = dir_.file("short.bin");
  ASSERT_EQ(io::unit_open(2, ours, Form::Unformatted, "UNKNOWN"), io::kOk);
  const std::array<std::int32_t, 2> two{1, 2};
  // Two int32 values, 8 bytes, later read back as three, which needs 12.
  ASSERT_EQ(io::unit_write_record(2, io::bytes_of(two.data(), 2)), io::kOk);
  ASSERT_EQ(io::unit_rewind(2), io::kOk);
  std::array<std::int32_t, 3> three{};
  EXPECT_EQ(io::unit_read_items(2, {io::writable_bytes_of(three.data(), 3)}), io::kShortRecord);
  ASSERT_EQ(io::unit_close(2), io::kOk);

  const auto [status, output] = run("'" + program() + "' short '" + ours + "'");
  ASSERT_EQ(status, 0) << output;
  // rfind at position 0 tests that the output begins with "short "; the number after those six
  // characters is the program's iostat.
  ASSERT_EQ(output.rfind("short ", 0), 0U) << output;
  const int their_status = std::atoi(output.c_str() + 6);
  // Fortran gives positive iostat values to errors and negative ones to end conditions, so only a
  // positive value counts as refusing the read.
  EXPECT_GT(their_status, 0) << "gfortran should report an error (not success, not end of file): " << output;
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
