// Record readers of the model data file on hand-written record files.
#include "store/mdb_records.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include "runtime/iostat.hpp"
#include "tests/store/load_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Unit on which every test reads the file back; write_records writes and closes it on unit 77
// before this unit opens it.
constexpr int kUnit = 10;

// Each test writes its records to R.MDB in the fixture directory and reads them back through the
// record readers on kUnit, so every case starts from a freshly written file.
class RecordsTest : public LoadFixture {
 protected:
  // Writes the records and opens them for reading on unit 10.
  void open(const std::vector<Payload>& records) {
    const std::string path = (dir() / "R.MDB").string();
    write_records(path, records);
    // The open uses "OLD", so the file must already exist; write_records has just created it.
    ASSERT_EQ(io::unit_open(kUnit, path, io::Form::Unformatted, "OLD"), 0);
  }
  // An item header record.
  static Payload header(std::int32_t id, std::int32_t type, std::int32_t length) {
    // Four words: id, type, length and a trailing zero. Each test pairs a header with the data
    // record that follows it.
    return Payload().i({id, type, length, 0});
  }
  // The next record's first word (to see where the reader left the file).
  std::int32_t next_word() {
    std::int32_t w = 0;
    // Reads only the first four bytes of the next record, which is enough to tell which record the
    // reader stopped before.
    EXPECT_EQ(io::unit_read_items(kUnit, {io::writable_bytes_of(w)}), 0);
    return w;
  }
};

TEST_F(RecordsTest, IntegerItemsPlainSplitAndEmpty) {
  // An item of 3, an empty item, a split item of 2 + 0 + 1 values, then a marker.
  open({header(5, 1, 3), Payload().i({11, 12, 13}),                          //
        header(6, 0, 0), Payload(),                                          //
        header(7, 7, 0), Payload().i({3}),                                   //
        header(1, 1, 2), Payload().i({21, 22}), header(2, 0, 0), Payload(),  //
        header(3, 1, 1), Payload().i({23}),                                  //
        Payload().i({-1, 0, 0, 0})});
  std::array<std::int32_t, 10> v{};
  const Vec<std::int32_t> values(v.data(), 10);
  std::int32_t count = -1, status = -1;

  // Offset 1 puts the first value at v[1], so 11, 12, 13 land in v[1..3]; the split item at offset
  // 4 fills v[4..6] with 21, 22, 23 from its sub-items of lengths 2, 0 and 1.
  SCOMII(1, 10, 5, kUnit, values, count, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 3);
  SCOMII(4, 10, 6, kUnit, values, count, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 0);
  SCOMII(4, 10, 7, kUnit, values, count, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(v, (std::array<std::int32_t, 10>{0, 11, 12, 13, 21, 22, 23, 0, 0, 0}));
  std::int32_t found = 0;
  // Every item record has been consumed, so the next record is the -1 marker.
  DBQRMK(kUnit, found, status);
  EXPECT_EQ(found, 1);
}

TEST_F(RecordsTest, SplitItemFailures) {
  // k = 0 consumes the header and the count record only; ids 1, 2, 4 fail at
  // the third sub-item with the first two stored and counted.
  open({header(9, 7, 0), Payload().i({0}),                                     //
        header(8, 7, 0), Payload().i({3}),                                     //
        header(1, 1, 1), Payload().i({1}), header(2, 1, 1), Payload().i({2}),  //
        header(4, 1, 1), Payload().i({4})});
  std::array<std::int32_t, 5> v{};
  std::int32_t count = -1, status = -1;
  SCOMII(0, 5, 9, kUnit, Vec<std::int32_t>(v.data(), 5), count, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 0);
  // Sub-items 1 and 2 are stored from v[0], then id 4 stands where id 3 is due: status 1, with
  // count 2 keeping what was stored.
  SCOMII(0, 5, 8, kUnit, Vec<std::int32_t>(v.data(), 5), count, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], 0);
}

TEST_F(RecordsTest, IdTypeAndCapacityRules) {
  struct Case {
    const char* what;
    std::int32_t id, type, length;  // header written
    std::int32_t offset, capacity;  // reader's arguments (expected id 3)
    std::int32_t status, count;
  };
  // With a length of 4, the offset plus the length may equal the capacity (2 + 4 = 6) but not
  // exceed it (3 + 4 = 7 gives status 2). An empty item may start at the capacity itself (offset 6
  // of 6).
  const Case cases[] = {
      {"fits exactly", 3, 1, 4, 2, 6, 0, 4},
      {"one beyond the capacity", 3, 1, 4, 3, 6, 2, 0},
      {"other id", 4, 1, 4, 0, 6, 1, 0},
      {"negative type", 3, -1, 4, 0, 6, 1, 0},
      {"negative length counts as empty", 3, 1, -5, 6, 6, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open({header(c.id, c.type, c.length), Payload().i({1, 2, 3, 4}), Payload().i({99})});
    std::array<std::int32_t, 8> v{};
    std::int32_t count = -1, status = -1;
    SCOMII(c.offset, c.capacity, 3, kUnit, Vec<std::int32_t>(v.data(), 8), count, status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(count, c.count);
    std::int32_t stored = 0;
    for (std::int32_t x : v) stored += x;
    // The data record holds 1 + 2 + 3 + 4 = 10, so the sum shows whether all four values were
    // stored or none.
    EXPECT_EQ(stored, c.count > 0 ? 10 : 0);
    if (c.count > 0) {
      EXPECT_EQ(v[static_cast<std::size_t>(c.offset)], 1);
    }
    if (c.status == 0) {
      // This also holds for the negative-length case, where nothing is stored but the data record
      // is still read past.
      EXPECT_EQ(next_word(), 99);  // the data record was consumed
    }
    // Closing lets the next case rewrite R.MDB and open it again on the same unit.
    io::unit_close(kUnit);
  }
}

TEST_F(RecordsTest, RealItemWithOddLengthStoresHalfRoundedDown) {
  open({header(2, 2, 5), Payload().r({1.5, -2.25}), Payload().i({99})});
  std::array<double, 3> v{};
  std::int32_t count = -1, status = -1;
  // The length counts 32-bit words, and each real takes two, so a length of 5 yields 2 reals. v[2]
  // stays zero.
  Scomdd(0, 3, 2, kUnit, Vec<double>(v.data(), 3), count, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(v, (std::array<double, 3>{1.5, -2.25, 0.0}));
  EXPECT_EQ(next_word(), 99);
}

TEST_F(RecordsTest, TextItems) {
  // Length 50 in elements of 24 makes 3 texts; the capacity must allow offset + 3.
  open({header(12, 0, 50), Payload().t("ALPHA", 24).t("BETA", 24).t("GAMMA", 24),  //
        header(12, 0, 50), Payload().t("", 72),                                    //
        header(13, 1, 4), Payload().t("X", 4)});
  TextArray texts(5, 24);
  std::int32_t count = -1, status = -1;
  // Offset 1 with three texts fills elements 2..4 of the one-based array, and 1 + 3 = 4 just fits
  // the capacity.
  SCOMZZ(1, 4, 12, kUnit, texts.vec(), count, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::string(texts(2).view()), text_padded("ALPHA", 24));
  EXPECT_EQ(std::string(texts(4).view()), text_padded("GAMMA", 24));
  // Offset 2 + 3 = 5 exceeds the capacity of 4, so status is 2 and the data record stays unread.
  SCOMZZ(2, 4, 12, kUnit, texts.vec(), count, status);
  EXPECT_EQ(status, 2);
  // Reading the blank record here also moves the file on to the header of id 13.
  EXPECT_EQ(next_word(), 0x20202020);  // four blanks: its data record is still there
  SCOMZZ(0, 4, 13, kUnit, texts.vec(), count, status);
  EXPECT_EQ(status, 1);  // a positive type is not a text item
}

TEST_F(RecordsTest, MarkerAndListSkipping) {
  open({Payload().i({245, 1, 1, 0}), Payload().i({0, 0, 0, 0}),  // a list header, then zeros
        header(37, 1, 1), Payload().i({1}), header(40, 1, 1), Payload().i({2}), Payload().i({-1, 0, 0, 0})});
  std::int32_t found = -1, status = -1;
  // The first record is a list header, not a marker; the test expects its first word, 245, back in
  // status.
  DBQRMK(kUnit, found, status);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(status, 245);
  DBQRMK(kUnit, found, status);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(status, 0);

  ListDirectory lists;
  // The second word of a list's pair in the directory is nonzero for a list the file holds. SCOMSK
  // has to pass both items 37 and 40, header and data, before the marker can be found.
  lists.words[2 * (37 - 1) + 1] = 1;
  lists.words[2 * (40 - 1) + 1] = 7;
  lists.words[2 * (45 - 1) + 1] = 1;  // outside the range skipped
  SCOMSK(lists, 36, 44, kUnit, status);
  EXPECT_EQ(status, 0);
  DBQRMK(kUnit, found, status);
  EXPECT_EQ(found, 1);
}

TEST_F(RecordsTest, BlockMovesClearWhatTheyLeave) {
  struct Case {
    std::int32_t length, count, from, to, status;
    std::array<std::int32_t, 5> after;
  };
  // Overlapping moves copy in the order that keeps the source intact, and clear the words left
  // behind. Moving 3 from 3 to 2 writes 3, 4, 5 into positions 2..4 and zeroes 5. A target of 4
  // with a count of 3 would end at 6, past the length of 5, so the vector is left as it was. A
  // zero count or length gives -1.
  const Case cases[] = {
      {5, 3, 3, 2, 0, {1, 3, 4, 5, 0}},  // down: from the first element upward
      {5, 3, 2, 3, 0, {1, 0, 2, 3, 4}},  // up: from the last downward
      {5, 2, 4, 4, 0, {1, 2, 3, 4, 5}},  // in place
      {5, 3, 3, 4, 1, {1, 2, 3, 4, 5}},  // target beyond the length
      {5, 0, 1, 2, -1, {1, 2, 3, 4, 5}}, {0, 1, 1, 2, -1, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    std::array<std::int32_t, 5> v{1, 2, 3, 4, 5};
    std::int32_t status = 99;
    DBCOPI(c.length, c.count, c.from, c.to, Vec<std::int32_t>(v.data(), 5), status);
    EXPECT_EQ(status, c.status) << c.from << " -> " << c.to;
    EXPECT_EQ(v, c.after) << c.from << " -> " << c.to;
  }
  TextArray t(5, 2);
  const char* init[] = {"a", "b", "c", "d", "e"};
  for (int k = 1; k <= 5; ++k) text_assign(t(k), init[k - 1]);
  std::int32_t status = 99;
  DBCOPZ(5, 3, 2, 3, t.vec(), status);
  EXPECT_EQ(status, 0);
  // Texts of two characters: b, c, d move up one place and the vacated element 2 becomes blanks.
  EXPECT_EQ(std::string(t.data(), 10), "a   b c d ");
}

TEST_F(RecordsTest, ReportTextsOfInputErrors) {
  // The file name is cut at its first blank. The expected texts differ by routine: DBQRII's shows
  // the name without the bracketed prefix, while Dbqrdd's keeps the prefix and adds lines of its
  // own.
  EXPECT_EQ(record_error_text("DBQRII", "[dir]VORN_SAT.MDB  x", 10, 7007),
            "File input error has occurred@File name = \"VORN_SAT.MDB\",  Unit no.= 10,  C++ I/O error =7007"
            " (record shorter than the items read)");
  EXPECT_EQ(record_error_text("Dbqrdd", "[dir]VORN_SAT.MDB  x", 10, -1),
            "File input error has occurred@Reading double precision data from the model data file@Try "
            "pre-processing again@File name = \"[dir]VORN_SAT.MDB\",  Unit no.= 10,  C++ I/O error =  -1 (end of "
            "file)");
  // The operating system's reason beside its status.
  EXPECT_NE(
      record_error_text("DBQRII", "X.MDB", 10, io::kErrnoBase + EACCES).find("I/O error =5013 (permission denied)"),
      std::string::npos);
  // Never longer than 200 characters, whatever the file name.
  EXPECT_EQ(record_error_text("DBQRZZ", std::string(300, 'N'), 10, 1).size(), 200u);
}

// A raw reader that meets a short record reports it and ends the run.
TEST_F(RecordsTest, ShortRecordEndsTheRun) {
  struct Case {
    const char* routine;
    int records_to_pass;
  };
  // The only record has two words (8 bytes), and each reader asks for more than that, so every
  // case meets a short record.
  for (const Case& c : {Case{"DBQRII", 0}, Case{"Dbqrdd", 0}, Case{"DBQRZZ", 0}, Case{"DBQRMK", 0}}) {
    SCOPED_TRACE(c.routine);
    open({Payload().i({1, 2})});
    ended = false;
    std::int32_t status = 0;
    try {
      const std::string r = c.routine;
      std::array<std::int32_t, 3> iv{};
      std::array<double, 2> rv{};
      TextArray tv(3, 4);
      std::int32_t found = 0;
      if (r == "DBQRII") DBQRII(3, kUnit, Vec<std::int32_t>(iv.data(), 3), status);
      if (r == "Dbqrdd") Dbqrdd(2, kUnit, Vec<double>(rv.data(), 2), status);
      if (r == "DBQRZZ") DBQRZZ(3, kUnit, tv.vec(), status);
      if (r == "DBQRMK") DBQRMK(kUnit, found, status);
    } catch (const RunEnded&) {
      ended = true;
    }
    EXPECT_TRUE(ended);
    const std::string out = printed();
    EXPECT_TRUE(
        has_frame(out, expected_frame(FrameKind::Errnew,
                                      record_error_text(c.routine, (dir() / "R.MDB").string(), kUnit, io::kShortRecord),
                                      1, 1, c.routine)))
        << out;
    EXPECT_NE(out.find("Unrecoverable error condition in module " + std::string(c.routine)), std::string::npos);
    // Re-arms the throwing end of the run and the print capture, so that the next case starts
    // fresh and printed() holds only its own output.
    frame_reset_for_tests();
    make_run_end_throw();
    capture_print();
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
