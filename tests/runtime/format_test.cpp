// Format interpreter: what the reference output cannot show — malformed
// texts, items of the wrong type, the bounds, the parse cache and writing
// through units (outputs themselves are covered by the frozen table and the
// differential test).
#include "runtime/format.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/units.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {

using namespace ::tna::io;  // NOLINT(google-build-using-namespace)
namespace {

struct BadText {
  const char* text;
  int status;
  const char* says;  // part of the message
};

TEST(Format, MalformedTextsAreRejectedWithStatusAndColumn) {
  const std::string deep_ok = std::string(63, '(') + "I5" + std::string(63, ')');
  const std::string too_deep = "(" + std::string(64, '(') + "I5" + std::string(64, ')') + ")";
  const BadText cases[] = {
      {"", kBadFormat, "begin with '('"},
      {"I5", kBadFormat, "begin with '('"},
      {"(I5", kBadFormat, "missing ')'"},
      {"(I5,)", kBadFormat, "')' after ','"},
      {"(,I5)", kBadFormat, "unexpected ','"},
      {"(I5,,I5)", kBadFormat, "unexpected ','"},
      {"(I5 I5)", kBadFormat, "',' expected"},
      {"('a'I5)", kBadFormat, "',' expected"},
      {"(1PI5)", kBadFormat, "',' expected"},
      {"(I5) x", kBadFormat, "after the closing ')'"},
      {"(I5))", kBadFormat, "after the closing ')'"},
      {"('abc)", kBadFormat, "closing quote"},
      {"(2'ab')", kBadFormat, "no repeat count"},
      {"(0I5)", kBadFormat, "at least 1"},
      {"(0X)", kBadFormat, "at least 1"},
      {"(X)", kBadFormat, "X needs a count"},
      {"(P)", kBadFormat, "P needs a scale factor"},
      {"(-I5)", kBadFormat, "digits expected"},
      {"(-2I5)", kBadFormat, "sign is allowed only before P"},
      {"(I)", kBadFormat, "width expected"},
      {"(F5)", kBadFormat, "'.' and a digit count"},
      {"(F5.)", kBadFormat, "digit count expected"},
      {"(E0.3)", kBadFormat, "at least 1"},
      {"(G0)", kBadFormat, "at least 1"},
      {"(A0)", kBadFormat, "at least 1"},
      {"(L)", kBadFormat, "width expected"},
      {"(I3.5)", kBadFormat, "minimum digits exceed"},
      {"(T0)", kBadFormat, "at least 1"},
      {"(TL)", kBadFormat, "position count expected"},
      {"(3HABC)", kBadFormat, "H edit descriptor"},
      {"(B5)", kBadFormat, "B edit descriptor"},
      {"(D10.3)", kBadFormat, "unexpected 'D'"},
      {"(I5,\x01)", kBadFormat, "unexpected '?'"},
      {"(100001I5)", kFormatLimit, "beyond 100000"},
      {"(I100001)", kFormatLimit, "beyond 100000"},
      {"(F5.100001)", kFormatLimit, "beyond 100000"},
      {"(-100001P,F5.1)", kFormatLimit, "beyond 100000"},
      {"(99999999999999999999999I5)", kFormatLimit, "beyond 100000"},
      {too_deep.c_str(), kFormatLimit, "nested deeper"},
  };
  for (const BadText& c : cases) {
    Format f;
    std::string msg;
    EXPECT_EQ(Format::parse(c.text, f, &msg), c.status) << c.text;
    EXPECT_NE(msg.find(c.says), std::string::npos) << c.text << " -> " << msg;
    EXPECT_NE(msg.find("column"), std::string::npos) << msg;
    EXPECT_TRUE(f.empty());
    // The convenience call reports the same, with nothing written.
    const WriteResult r = format_write(c.text, {1});
    EXPECT_EQ(r.status, c.status) << c.text;
    EXPECT_TRUE(r.records.empty());
  }
  Format f;
  EXPECT_EQ(Format::parse(deep_ok, f), kOk);
  // The column points at the fault in the text as written, blanks included.
  std::string msg;
  Format::parse("( I5 ,  , I5)", f, &msg);
  EXPECT_NE(msg.find("column 9"), std::string::npos) << msg;
  // A message never carries raw control bytes of the text.
  Format::parse(std::string("(\x07\n\x7f") + "Z)", f, &msg);
  for (const char c : msg) EXPECT_TRUE(c >= 32 && c < 127) << static_cast<int>(c);
}

TEST(Format, CommasMayBeLeftOutOnlyWhereUnambiguous) {
  for (const char* text : {"(1PE11.4)", "(1P2E11.4)", "(-2PF5.1)", "(/1X,A//)", "(A/A)", "(I2:I2)", "(A$)", "(2(I2)/)",
                           "(1X, A, // )", "(F10. 4)", "( I 5 )", "(\tI5)"}) {
    Format f;
    std::string msg;
    EXPECT_EQ(Format::parse(text, f, &msg), kOk) << text << ": " << msg;
  }
}

TEST(Format, ItemsOfTheWrongTypeAreMismatches) {
  struct Case {
    const char* fmt;
    Item item;
    const char* says;
  };
  const Case cases[] = {
      {"(I5)", Item(1.5), "a real number, which I"}, {"(I5)", Item("abc"), "a text, which I"},
      {"(I5)", Item(true), "a logical, which I"},    {"(F5.1)", Item(3), "an integer, which F"},
      {"(E9.2)", Item("x"), "a text, which E"},      {"(ES9.2)", Item(false), "a logical, which ES"},
      {"(EN9.2)", Item(7), "an integer, which EN"},  {"(A)", Item(7), "an integer, which A"},
      {"(A5)", Item(2.0), "a real number, which A"}, {"(L2)", Item(1), "an integer, which L"},
      {"(L2)", Item("T"), "a text, which L"},
  };
  for (const Case& c : cases) {
    const WriteResult r = format_write(c.fmt, {c.item});
    EXPECT_EQ(r.status, kItemMismatch) << c.fmt;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    EXPECT_TRUE(r.records.empty());
  }
  // The second item is the one named; what came before is not kept.
  const WriteResult r = format_write("(I3,/,I3)", {1, 2.5});
  EXPECT_EQ(r.status, kItemMismatch);
  EXPECT_NE(r.error.find("item 2"), std::string::npos) << r.error;
  EXPECT_TRUE(r.records.empty());
  // G takes every kind; a float arrives widened.
  EXPECT_EQ(format_write("(4G8.2)", {1, 1.5f, "ab", true}).records,
            std::vector<std::string>{"       1 1.5          ab       T"});
}

TEST(Format, ItemsLeftForAFormatWithoutDataDescriptorsAreAnError) {
  EXPECT_EQ(format_write("(1X)", {1}).status, kItemMismatch);
  EXPECT_EQ(format_write("('abc')", {1, 2}).status, kItemMismatch);
  // Reversion to a group without data descriptors would never end.
  const WriteResult r = format_write("(I5,(1X))", {1, 2});
  EXPECT_EQ(r.status, kItemMismatch);
  EXPECT_NE(r.error.find("item 2"), std::string::npos) << r.error;
  // With one item the format ends before it reverts.
  EXPECT_EQ(format_write("(I5,(1X))", {1}).records, std::vector<std::string>{"    1"});
}

TEST(Format, ScaleFactorThatEEditingCannotUseIsAnError) {
  for (const char* fmt : {"(5P,E12.3)", "(-3P,E12.3)", "(E12.0)", "(G12.0)", "(2PG14.0)"}) {
    const WriteResult r = format_write(fmt, {1.5e10});
    EXPECT_EQ(r.status, kBadFormat) << fmt;
    EXPECT_NE(r.error.find("scale factor"), std::string::npos) << r.error;
  }
  // Only when the descriptor edits a finite value.
  EXPECT_EQ(format_write("(5P,E12.3)", {}).status, kOk);
  EXPECT_EQ(format_write("(E9.0)", {std::numeric_limits<double>::infinity()}).records,
            std::vector<std::string>{" Infinity"});
  EXPECT_EQ(format_write("(-4P,G14.1)", {1.5}).status, kOk);  // F form ignores the scale factor
}

// A runaway format is stopped by the bound it runs into, which the error
// names: a check of where the write stopped, not of how long it took (a
// format that no bound stopped would run for hours, which the test run's
// time limit catches).
TEST(Format, BoundsStopRunawayFormats) {
  const std::string big(static_cast<std::size_t>(kMaxRecordLength) + 1, 'x');
  struct Runaway {
    const char* format;
    std::vector<Item> items;
    std::string bound;  // what the error names
  };
  const std::string longer = "record longer than " + std::to_string(kMaxRecordLength) + " characters";
  const std::string beyond = "position beyond " + std::to_string(kMaxRecordLength) + " characters";
  const Runaway runaways[] = {
      // A record longer than the bound, by data, literal or position.
      {"(A)", {std::string_view(big)}, longer},
      {"(70000X,'a')", {}, beyond},
      {"(T65538,'a')", {}, beyond},
      {"(100000(100000X))", {}, beyond},
      // Too many records, and loops that produce nothing.
      {"(100000(100000(/)))", {}, "more than the bound of records or characters"},
      {"(100000(100000(100000(TL1))))", {}, "loops without producing output"},
      {"(100000(100000(100000(1X,TL1,SP,BN,1P))))", {}, "loops without producing output"},
      // A huge field width is the record bound, not an allocation of that size.
      {"(F100000.99999)", {1.0}, longer},
      {"(100000P,F0.0)", {1.0}, longer},
  };
  for (const Runaway& r : runaways) {
    SCOPED_TRACE(r.format);
    const WriteResult w = format_write(r.format, std::span<const Item>(r.items));
    EXPECT_EQ(w.status, kFormatLimit);
    EXPECT_NE(w.error.find(r.bound), std::string::npos) << w.error;
    EXPECT_TRUE(w.records.empty()) << w.records.size() << " records";
  }
  // A record of exactly the bound is fine.
  const std::string edge(static_cast<std::size_t>(kMaxRecordLength), 'y');
  EXPECT_EQ(format_write("(A)", {std::string_view(edge)}).records.at(0).size(),
            static_cast<std::size_t>(kMaxRecordLength));
}

TEST(Format, ParsedFormsAreCachedAndShared) {
  Format a;
  Format b;
  ASSERT_EQ(Format::parse("(1X,A,1X,I10,4X,F10.2)", a), kOk);
  ASSERT_EQ(Format::parse("(1X,A,1X,I10,4X,F10.2)", b), kOk);
  EXPECT_EQ(a.impl(), b.impl());
  const Format c = a;
  EXPECT_EQ(c.impl(), a.impl());
  // Many writes with one parsed format give the same row each time.
  for (int i = 0; i < 1000; ++i) {
    const Item row[] = {" ", 10 + i, 20.0};
    const WriteResult r = format_write(c, row);
    ASSERT_EQ(r.records.size(), 1u);
    ASSERT_EQ(r.records[0].size(), 1u + 1 + 1 + 10 + 4 + 10);
  }
  // Another text is another form; an unparsed Format is an error, not a crash.
  Format d;
  ASSERT_EQ(Format::parse("(I5)", d), kOk);
  EXPECT_NE(d.impl(), a.impl());
  EXPECT_EQ(format_write(Format(), {1}).status, kBadFormat);
}

class FormatUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    units_reset();
    char tmpl[] = "/tmp/tna_format_unit_XXXXXX";
    const int fd = ::mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    ::close(fd);
    path_ = tmpl;
  }
  void TearDown() override {
    units_reset();
    std::remove(path_.c_str());
  }
  std::string contents() {
    unit_flush(kUnit);
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static constexpr int kUnit = 14;
  std::string path_;
};

TEST_F(FormatUnit, RecordsAndOpenRecordsGoToTheUnit) {
  ASSERT_EQ(unit_open(kUnit, path_, Form::Formatted, "UNKNOWN"), kOk);
  // A CSV row: the head written without ending the record, fields appended,
  // then "(1X)" (an empty record) ends the line.
  EXPECT_EQ(unit_write_formatted(kUnit, "(A, $)", {"Parameter case number"}), kOk);
  EXPECT_EQ(unit_write_formatted(kUnit, "(A)", {",X"}, false), kOk);
  EXPECT_EQ(unit_write_formatted(kUnit, "(A,5X)", {",Y"}, false), kOk);
  EXPECT_EQ(unit_write_formatted(kUnit, "(1X)", {}), kOk);
  EXPECT_EQ(unit_write_formatted(kUnit, "(A,/,A)", {"a", "b"}), kOk);
  const Format fmt = [] {
    Format f;
    Format::parse("(I3,'|')", f);
    return f;
  }();
  const Item items[] = {1, 2};
  EXPECT_EQ(unit_write_formatted(kUnit, fmt, items), kOk);
  EXPECT_EQ(contents(), "Parameter case number,X,Y     \na\nb\n  1|\n  2|\n");
}

TEST_F(FormatUnit, FailuresWriteNothing) {
  ASSERT_EQ(unit_open(kUnit, path_, Form::Formatted, "UNKNOWN"), kOk);
  EXPECT_EQ(unit_write_formatted(kUnit, "(I3,/,I3)", {1, "x"}), kItemMismatch);
  EXPECT_EQ(unit_write_formatted(kUnit, "(I3", {1}), kBadFormat);
  EXPECT_EQ(contents(), "");
  EXPECT_EQ(unit_write_formatted(998, "(I3)", {1}), kNotOpen);
  EXPECT_EQ(unit_write_formatted(-1, "(I3)", {1}), kBadUnit);
}

TEST(FormatRead, RealFieldsOfAnF0Edit) {
  struct Case {
    const char* field;
    double value;
  };
  const Case ok[] = {
      {"1.5-3", 0.0015},
      {"  1 2 ", 12.0},
      {"1.5D+3", 1500.0},
      {"1.5d3", 1500.0},
      {"-2.5e-1", -0.25},
      {"+.5", 0.5},
      {"5.", 5.0},
      {"5", 5.0},
      {"", 0.0},
      {"     ", 0.0},
      {"1e-400", 0.0},
      {"0.1", 0.1},
      {"-1.5+3", -1500.0},
      {"1.5 e 3", 1500.0},
      {"4.9406564584124654e-324", 4.9406564584124654e-324},
      {"1.7976931348623157e308", 1.7976931348623157e308},
  };
  for (const Case& c : ok) {
    double v = -99.0;
    EXPECT_EQ(format_read_real(c.field, v), kOk) << c.field;
    EXPECT_EQ(v, c.value) << c.field;
  }
  double neg_zero = 1.0;
  EXPECT_EQ(format_read_real("-0", neg_zero), kOk);
  EXPECT_TRUE(std::signbit(neg_zero));
  for (const char* bad : {"+", "-", ".", "E5", "1e", "1.5e+", "abc", "1..2", "1+", "--1", "1e5e5", "Inf", "NaN",
                          "1e400", "-1e999", "0x10", "1,5", "1.5-"}) {
    double v = 7.0;
    EXPECT_EQ(format_read_real(bad, v), kBadInput) << bad;
    EXPECT_EQ(v, 7.0) << "a failed read leaves the value alone: " << bad;
    // Of these, only a number written right is refused for its size.
    const std::string_view b = bad;
    EXPECT_EQ(format_real_beyond_range(bad), b == "1e400" || b == "-1e999") << bad;
  }
  for (const char* fine : {"1e-400", "1.7976931348623157e308", "1.5", ""}) {
    EXPECT_FALSE(format_real_beyond_range(fine)) << fine;
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
