// Formatted units: line reads into fixed-length fields, non-advancing writes,
// sequential semantics of writes after reads and rewinds, unit 6.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/iostat.hpp"
#include "runtime/text.hpp"
#include "runtime/units.hpp"
#include "tests/runtime/units_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using io::Form;

using UnitsLines = UnitsTest;

// Reads every record of the unit as whole strings until end of file.
std::vector<std::string> read_all_lines(int unit) {
  std::vector<std::string> lines;
  std::string line;
  int status = io::kOk;
  while ((status = io::unit_read_line(unit, line)) == io::kOk) lines.push_back(line);
  EXPECT_EQ(status, io::kEnd);
  return lines;
}

// The field receives the first 6 characters, blank padded, while length is the whole record's
// count. "longer line here" is 16 long but yields "longer". The empty line gives 0, and the final
// "x" without a newline is still a record of length 1.
TEST_F(UnitsLines, FixedFieldIsCutOrPaddedAndLengthIsTheWholeRecord) {
  const std::string a = dir_.file("in.txt");
  spit(a, "abc\nlonger line here\n\nx");
  ASSERT_EQ(io::unit_open(3, a, Form::Formatted, "OLD"), io::kOk);
  FixedText<6> field;
  struct Expect {
    const char* text;
    std::size_t length;
  };
  const Expect expected[] = {{"abc   ", 3}, {"longer", 16}, {"      ", 0}, {"x     ", 1}};
  for (const Expect& e : expected) {
    std::size_t length = 99;
    ASSERT_EQ(io::unit_read_line(3, field, &length), io::kOk) << e.text;
    EXPECT_EQ(field.view(), e.text);
    EXPECT_EQ(length, e.length) << e.text;
  }
  // Loaded with text so the end-of-file read shows that it blanks the field rather than leaving
  // it.
  field = "dirty";
  std::size_t length = 99;
  EXPECT_EQ(io::unit_read_line(3, field, &length), io::kEnd);
  EXPECT_EQ(field.view(), "      ");  // blank after end of file
  EXPECT_EQ(length, 0U);
  EXPECT_EQ(io::unit_read_line(3, field, &length), io::kEnd);  // and stays there
}

// LF ends a record. A CR just before LF, or a CR as the file's last byte, is dropped, while any
// other CR and NUL are data. A final line without LF is still a record, and an empty file has
// none.
TEST_F(UnitsLines, LineEndingsAndTheLastLine) {
  struct Case {
    const char* what;
    std::string contents;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"one newline", "\n", {""}},
      {"LF", "a\nb\n", {"a", "b"}},
      {"CRLF", "a\r\nb\r\n", {"a", "b"}},
      {"last line without newline", "a\nlast", {"a", "last"}},
      {"last line CR without newline", "a\r\nlast\r", {"a", "last"}},
      {"lone CR inside a line stays", "a\rb\n", {"a\rb"}},
      {"only the CR before LF goes", "a\r\r\n", {"a\r"}},
      {"blank lines", "\n\n  \n", {"", "", "  "}},
      {"NUL is an ordinary character", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string a = dir_.file("endings.txt");
    spit(a, c.contents);
    ASSERT_EQ(io::unit_open(3, a, Form::Formatted, "OLD"), io::kOk);
    EXPECT_EQ(read_all_lines(3), c.lines);
    // The fixed-field read sees the same records.
    ASSERT_EQ(io::unit_rewind(3), io::kOk);
    for (const std::string& line : c.lines) {
      FixedText<3> field;
      std::size_t length = 0;
      ASSERT_EQ(io::unit_read_line(3, field, &length), io::kOk);
      EXPECT_EQ(length, line.size());
      // The fixed-field read reports the untruncated length; text_padded cuts or pads the expected
      // line to the same 3 characters.
      EXPECT_EQ(field.view(), text_padded(line, 3));
    }
    FixedText<3> field;
    EXPECT_EQ(io::unit_read_line(3, field), io::kEnd);
    // So does the reader of bounded pieces, whatever falls on a piece's edge
    // (a carriage return, the end of the file).
    for (const std::size_t size : {1u, 2u}) {
      SCOPED_TRACE(size);
      ASSERT_EQ(io::unit_rewind(3), io::kOk);
      std::vector<std::string> lines;
      std::string line;
      std::vector<char> part(size);
      // At most 100 pieces, so a reader that never reports kEnd fails instead of hanging; the
      // longest case needs under ten.
      for (int guard = 0; guard < 100; ++guard) {
        std::size_t count = 0;
        bool ended = false;
        const int status = io::unit_read_line_part(3, part, count, ended);
        if (status == io::kEnd) {
          EXPECT_TRUE(ended);
          if (!line.empty()) lines.push_back(line);  // the last record, cut at a piece's edge
          break;
        }
        ASSERT_EQ(status, io::kOk);
        line.append(part.data(), count);
        if (ended) {
          lines.push_back(line);
          line.clear();
        }
      }
      EXPECT_EQ(lines, c.lines);
    }
    ASSERT_EQ(io::unit_close(3), io::kOk);
  }
}

TEST_F(UnitsLines, NonAdvancingWritesBuildOneLine) {
  const std::string a = dir_.file("out.csv");
  ASSERT_EQ(io::unit_open(11, a, Form::Formatted, "UNKNOWN"), io::kOk);
  // A write with false adds its text without ending the record; the next advancing write finishes
  // the line.
  EXPECT_EQ(io::unit_write_line(11, "1.0,", false), io::kOk);
  EXPECT_EQ(io::unit_write_line(11, "2.0,", false), io::kOk);
  EXPECT_EQ(io::unit_write_line(11, "3.0"), io::kOk);
  EXPECT_EQ(io::unit_write_line(11, "next"), io::kOk);
  EXPECT_EQ(io::unit_write_line(11, "", false), io::kOk);
  EXPECT_EQ(io::unit_write_line(11, ""), io::kOk);  // an empty record
  ASSERT_EQ(io::unit_close(11), io::kOk);
  // The trailing "\n\n" is one newline ending "next" and one for the empty record; the empty
  // non-advancing write added nothing.
  EXPECT_EQ(slurp(a), "1.0,2.0,3.0\nnext\n\n");
}

// A record left open by a non-advancing write is ended with a newline when the unit is closed,
// rewound, or the whole table is reset.
TEST_F(UnitsLines, AnOpenRecordIsEndedByCloseRewindAndReset) {
  const std::string a = dir_.file("a.txt");
  ASSERT_EQ(io::unit_open(11, a, Form::Formatted, "UNKNOWN"), io::kOk);
  ASSERT_EQ(io::unit_write_line(11, "left open", false), io::kOk);
  ASSERT_EQ(io::unit_close(11), io::kOk);
  EXPECT_EQ(slurp(a), "left open\n");

  ASSERT_EQ(io::unit_open(11, a, Form::Formatted, "OLD"), io::kOk);
  std::string line;
  ASSERT_EQ(io::unit_read_line(11, line), io::kOk);
  // The read consumed the only line, so this write lands after it, and the rewind ends it as the
  // second record.
  ASSERT_EQ(io::unit_write_line(11, "second", false), io::kOk);
  ASSERT_EQ(io::unit_rewind(11), io::kOk);
  EXPECT_EQ(read_all_lines(11), (std::vector<std::string>{"left open", "second"}));

  ASSERT_EQ(io::unit_write_line(11, "third", false), io::kOk);
  // units_reset closes every unit and ends the open "third" record, so the file can be read
  // directly afterwards.
  io::units_reset();
  EXPECT_EQ(slurp(a), "left open\nsecond\nthird\n");
}

// "UNKNOWN" keeps an existing file's contents at the open. The write after the rewind is at the
// start, and since a write drops everything after it, only "new\n" remains.
TEST_F(UnitsLines, UnknownOnAnExistingFileStartsItOver) {
  const std::string a = dir_.file("a.txt");
  spit(a, "old 1\nold 2\nold 3\n");
  ASSERT_EQ(io::unit_open(9, a, Form::Formatted, "UNKNOWN"), io::kOk);
  // Nothing written yet: the old contents are still readable.
  std::string line;
  ASSERT_EQ(io::unit_read_line(9, line), io::kOk);
  EXPECT_EQ(line, "old 1");
  ASSERT_EQ(io::unit_rewind(9), io::kOk);
  ASSERT_EQ(io::unit_write_line(9, "new"), io::kOk);
  ASSERT_EQ(io::unit_close(9), io::kOk);
  EXPECT_EQ(slurp(a), "new\n");
}

TEST_F(UnitsLines, AWriteAfterAReadDropsTheRest) {
  const std::string a = dir_.file("a.txt");
  spit(a, "1\n2\n3\n4\n");
  ASSERT_EQ(io::unit_open(3, a, Form::Formatted, "OLD"), io::kOk);
  std::string line;
  ASSERT_EQ(io::unit_read_line(3, line), io::kOk);
  ASSERT_EQ(io::unit_read_line(3, line), io::kOk);
  ASSERT_EQ(io::unit_write_line(3, "X"), io::kOk);
  // Positioned after the write: nothing left to read until rewound.
  EXPECT_EQ(io::unit_read_line(3, line), io::kEnd);
  ASSERT_EQ(io::unit_rewind(3), io::kOk);
  EXPECT_EQ(read_all_lines(3), (std::vector<std::string>{"1", "2", "X"}));
  // At end of file a write appends.
  ASSERT_EQ(io::unit_write_line(3, "Y"), io::kOk);
  ASSERT_EQ(io::unit_close(3), io::kOk);
  EXPECT_EQ(slurp(a), "1\n2\nX\nY\n");
}

// The unit stays positioned after its last write, so reads give kEnd until it is rewound.
TEST_F(UnitsLines, ReadingAfterWritingNeedsARewind) {
  const std::string a = dir_.file("a.txt");
  ASSERT_EQ(io::unit_open(13, a, Form::Formatted, "UNKNOWN"), io::kOk);
  std::string line;
  EXPECT_EQ(io::unit_read_line(13, line), io::kEnd);  // a new file is empty
  ASSERT_EQ(io::unit_write_line(13, "first"), io::kOk);
  ASSERT_EQ(io::unit_write_line(13, "second"), io::kOk);
  EXPECT_EQ(io::unit_read_line(13, line), io::kEnd);
  ASSERT_EQ(io::unit_rewind(13), io::kOk);
  EXPECT_EQ(read_all_lines(13), (std::vector<std::string>{"first", "second"}));
}

// A call whose form does not match the unit's returns kWrongForm and writes nothing; both files
// are still empty after units_reset closes them.
TEST_F(UnitsLines, FormattedAndUnformattedDoNotMix) {
  const std::string a = dir_.file("a.bin");
  const std::string b = dir_.file("b.txt");
  ASSERT_EQ(io::unit_open(10, a, Form::Unformatted, "UNKNOWN"), io::kOk);
  ASSERT_EQ(io::unit_open(3, b, Form::Formatted, "UNKNOWN"), io::kOk);
  std::string line;
  FixedText<4> field;
  const char bytes[2] = {'h', 'i'};
  std::byte into[2];
  EXPECT_EQ(io::unit_write_line(10, "text"), io::kWrongForm);
  EXPECT_EQ(io::unit_read_line(10, line), io::kWrongForm);
  EXPECT_EQ(io::unit_read_line(10, field), io::kWrongForm);
  EXPECT_EQ(io::unit_write_record(3, std::as_bytes(std::span(bytes))), io::kWrongForm);
  EXPECT_EQ(io::unit_read_record(3, into), io::kWrongForm);
  EXPECT_EQ(io::unit_read_items(3, {std::span<std::byte>(into)}), io::kWrongForm);
  EXPECT_EQ(io::unit_skip_record(3), io::kWrongForm);
  io::units_reset();
  EXPECT_EQ(slurp(a), "");
  EXPECT_EQ(slurp(b), "");
}

// Unit 6 starts connected to standard output with an empty path. unit_reopen_stdout sends it to a
// file, emptying the stale contents, and units_reset returns it to standard output, ending the
// open " open" record with a newline.
TEST_F(UnitsLines, UnitSixGoesToAFileAndBack) {
  EXPECT_TRUE(io::unit_is_open(io::kStdoutUnit));
  EXPECT_EQ(io::unit_path(io::kStdoutUnit), "");
  const std::string listing = dir_.file("case1.lis");
  spit(listing, "stale contents that must go\n");

  ASSERT_EQ(io::unit_reopen_stdout(listing), io::kOk);
  EXPECT_EQ(io::unit_path(io::kStdoutUnit), listing);
  EXPECT_EQ(io::unit_write_line(io::kStdoutUnit, "1PAGE ONE"), io::kOk);
  EXPECT_EQ(io::unit_write_line(io::kStdoutUnit, " open", false), io::kOk);
  io::units_reset();
  EXPECT_EQ(slurp(listing), "1PAGE ONE\n open\n");
  EXPECT_TRUE(io::unit_is_open(io::kStdoutUnit));
  EXPECT_EQ(io::unit_path(io::kStdoutUnit), "");

  // A second listing replaces the first; closing unit 6 also goes back.
  const std::string second = dir_.file("case2.lis");
  ASSERT_EQ(io::unit_reopen_stdout(second), io::kOk);
  // Reopening the first listing makes it anew, so only "again\n" remains; the second listing is
  // dropped without being closed by the test.
  ASSERT_EQ(io::unit_reopen_stdout(listing), io::kOk);
  EXPECT_EQ(io::unit_write_line(io::kStdoutUnit, "again"), io::kOk);
  EXPECT_EQ(io::unit_close(io::kStdoutUnit), io::kOk);
  EXPECT_EQ(slurp(listing), "again\n");
  EXPECT_TRUE(io::unit_is_open(io::kStdoutUnit));
  EXPECT_EQ(io::unit_path(io::kStdoutUnit), "");
  // Closing standard output itself leaves it connected.
  EXPECT_EQ(io::unit_close(io::kStdoutUnit), io::kOk);
  EXPECT_TRUE(io::unit_is_open(io::kStdoutUnit));
  EXPECT_EQ(io::unit_flush(io::kStdoutUnit), io::kOk);
  EXPECT_EQ(io::unit_rewind(io::kStdoutUnit), io::kOk);

  // A failed reopen leaves unit 6 on standard output.
  EXPECT_NE(io::unit_reopen_stdout(dir_.file("no-such-dir/x.lis")), io::kOk);
  EXPECT_TRUE(io::unit_is_open(io::kStdoutUnit));
  EXPECT_EQ(io::unit_path(io::kStdoutUnit), "");
}

// unit_open on unit 6 works as on any unit, and closing it returns the unit to standard output
// with an empty path.
TEST_F(UnitsLines, UnitSixCanBeOpenedLikeAnyUnit) {
  const std::string a = dir_.file("six.txt");
  ASSERT_EQ(io::unit_open(io::kStdoutUnit, a, Form::Formatted, "UNKNOWN"), io::kOk);
  EXPECT_EQ(io::unit_write_line(io::kStdoutUnit, "to the file"), io::kOk);
  EXPECT_EQ(io::unit_close(io::kStdoutUnit), io::kOk);
  EXPECT_EQ(slurp(a), "to the file\n");
  EXPECT_EQ(io::unit_path(io::kStdoutUnit), "");
  // A failed open leaves standard output connected.
  EXPECT_EQ(io::unit_open(io::kStdoutUnit, dir_.file("none"), Form::Formatted, "OLD"), io::kFileNotFound);
  EXPECT_TRUE(io::unit_is_open(io::kStdoutUnit));
  // A system failure creating in a missing folder, like kFileNotFound for "OLD", keeps unit 6 on
  // standard output.
  EXPECT_NE(io::unit_open(io::kStdoutUnit, dir_.file("no-dir/x"), Form::Formatted, "UNKNOWN"), io::kOk);
  EXPECT_TRUE(io::unit_is_open(io::kStdoutUnit));
  EXPECT_EQ(io::unit_path(io::kStdoutUnit), "");
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
