// Deliberately broken files: each fault changes exactly what it names.
#include <gtest/gtest.h>

#include <functional>

#include "tests/tools/mdb_writer/mdb_test_support.hpp"
#include "tools/mdb_writer/mdb_writer.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {

using namespace ::tna::mdb;  // NOLINT(google-build-using-namespace)
namespace {

// The chain model is renamed to the example's name, so the name faults below differ from the
// stored name by one character.
ModelDescription named_model() {
  ModelDescription d = chain_model(3);
  d.model_name = "VORN_SAT_ACASE01";
  return d;
}

// Linear search over the writer's record list. When nothing matches, it records a non-fatal
// failure and returns 0, so the caller goes on using record 0.
std::size_t find_record(const std::vector<RecordInfo>& recs, RecordKind kind, int submodel, int list) {
  for (std::size_t i = 0; i < recs.size(); ++i) {
    if (recs[i].kind == kind && recs[i].submodel == submodel && recs[i].list == list) return i;
  }
  ADD_FAILURE() << "no such record";
  return 0;
}

// Header and item faults: the file stays well framed, one field differs.
TEST(Faults, HeaderAndItemFields) {
  // Each case pairs a fault setter with a check run on the records read back from the faulty file.
  struct Case {
    const char* name;
    std::function<void(Faults&)> fault;
    std::function<void(const std::vector<ReadRecord>&)> check;
  };
  // The checks index records directly. Index 0 is the header, 8 and 9 are list 1's item header and
  // data, 10 and 11 are list 2's, and 12 is list 3's header.
  const Case cases[] = {
      {"version 19", [](Faults& f) { f.version = 19; },
       [](const std::vector<ReadRecord>& r) { EXPECT_EQ(i32_at(r[0].bytes, 69), 19); }},
      {"version 21", [](Faults& f) { f.version = 21; },
       [](const std::vector<ReadRecord>& r) { EXPECT_EQ(i32_at(r[0].bytes, 69), 21); }},
      {"name differing after character 8", [](Faults& f) { f.stored_name = "VORN_SATXACASE01"; },
       [](const std::vector<ReadRecord>& r) { EXPECT_EQ(text(r[0].bytes, 0, 24), "VORN_SATXACASE01        "); }},
      {"name differing within 8 characters", [](Faults& f) { f.stored_name = "VORN_SAX_ACASE01"; },
       [](const std::vector<ReadRecord>& r) { EXPECT_EQ(text(r[0].bytes, 0, 8), "VORN_SAX"); }},
      {"submodel count", [](Faults& f) { f.header_submodels = 2; },
       [](const std::vector<ReadRecord>& r) { EXPECT_EQ(i32_at(r[0].bytes, 28), 2); }},
      {"count of list 2 one short",
       [](Faults& f) {
         // The third field drops items from the written data: the check finds two temperatures
         // where three are normally written.
         f.item_edits.push_back({1, 2, 1, {}, {}, {}});
       },
       [](const std::vector<ReadRecord>& r) {
         // List 1 holds 3 node numbers, list 2 two temperatures.
         EXPECT_EQ(ints(r[8].bytes), (std::vector<std::int32_t>{1, kTypeInteger, 3, 0}));
         EXPECT_EQ(ints(r[10].bytes), (std::vector<std::int32_t>{2, kTypeReal, 4, 0}));
         EXPECT_EQ(reals(r[11].bytes), (std::vector<double>{21.0, 22.0}));
       }},
      {"wrong item id",
       [](Faults& f) {
         // The fourth field replaces the item id, so list 3's header reports 4.
         f.item_edits.push_back({1, 3, 0, 4, {}, {}});
       },
       [](const std::vector<ReadRecord>& r) { EXPECT_EQ(ints(r[12].bytes).at(0), 4); }},
      {"negative type of an integer item",
       [](Faults& f) {
         // The fifth field replaces the type word.
         f.item_edits.push_back({1, 1, 0, {}, -1, {}});
       },
       [](const std::vector<ReadRecord>& r) { EXPECT_EQ(ints(r[8].bytes).at(1), -1); }},
      {"length word of an item",
       [](Faults& f) {
         // The sixth field replaces the length word of the item header only.
         f.item_edits.push_back({1, 2, 0, {}, {}, -4});
       },
       [](const std::vector<ReadRecord>& r) {
         // The header says -4; the data record still holds the three temperatures.
         EXPECT_EQ(ints(r[10].bytes), (std::vector<std::int32_t>{2, kTypeReal, -4, 0}));
         EXPECT_EQ(reals(r[11].bytes).size(), 3u);
       }},
  };
  TempDir dir;
  const ModelDescription d = named_model();
  // Every case writes to the same path, overwriting the previous case's file.
  for (const Case& c : cases) {
    WriteOptions opt;
    c.fault(opt.faults);
    const std::string path = dir.file("F.MDB");
    const WriteResult res = write_model_file(d, path, opt);
    const std::vector<ReadRecord> recs = read_records(path);
    // These faults keep the framing intact: the reader returns as many records as the writer
    // reported, and every one reads back kOk.
    ASSERT_EQ(recs.size(), res.records.size()) << c.name;
    for (const ReadRecord& r : recs) ASSERT_EQ(r.status, io::kOk) << c.name;
    c.check(recs);
  }
}

// List 245 marked present: its item stands where the block's marker is
// expected, so the marker test sees a first word of 245.
TEST(Faults, UnknownListWhereTheMarkerIsExpected) {
  TempDir dir;
  ModelDescription d = named_model();
  // One child submodel adds a second block, so a block marker follows main's lists.
  d.main.children.resize(1);
  d.main.children[0].name = "SUB";
  WriteOptions opt;
  // Marks list 245 present in submodel 1.
  opt.faults.extra_lists = {{1, 245}};
  const std::string path = dir.file("U.MDB");
  const WriteResult res = write_model_file(d, path, opt);
  const std::vector<ReadRecord> recs = read_records(path);
  // Record 7 holds the directory. Word 2 x 245 - 1 is set to 1 for the extra list.
  const std::vector<std::int32_t> directory = ints(recs[7].bytes);
  EXPECT_EQ(directory.at(2 * 245 - 1), 1);
  const std::size_t h = find_record(res.records, RecordKind::ItemHeader, 1, 245);
  EXPECT_EQ(ints(recs[h].bytes), (std::vector<std::int32_t>{245, kTypeInteger, 1, 0}));
  // The extra item comes right after list 98, so the reader meets it where it expects the marker.
  EXPECT_EQ(res.records[h - 1].list, 98) << "after the last list the loader reads";
  // h + 2 lies past the extra item's header and data, and it is still the marker.
  EXPECT_TRUE(is_marker(recs[h + 2]));
  EXPECT_EQ(res.records[h + 2].kind, RecordKind::Marker);
}

// Frame faults: the reader stops at the damaged record with a failure status.
TEST(Faults, BrokenFrames) {
  TempDir dir;
  const ModelDescription d = named_model();
  const std::string clean = dir.file("CLEAN.MDB");
  const WriteResult ok = write_model_file(d, clean);
  const std::size_t target = 9;  // the data record of list 1

  {
    WriteOptions opt;
    // A damaged trailer leaves the file size unchanged.
    opt.faults.bad_trailer_record = static_cast<std::int64_t>(target);
    const std::string path = dir.file("TRAILER.MDB");
    const WriteResult res = write_model_file(d, path, opt);
    EXPECT_EQ(res.file_bytes, ok.file_bytes);
    const std::vector<ReadRecord> recs = read_records(path);
    // Reading stops at the damaged record, so records 0..target are returned, target + 1 in all.
    ASSERT_EQ(recs.size(), target + 1);
    EXPECT_EQ(recs[target].status, io::kBadTrailer);
  }
  {
    WriteOptions opt;
    opt.faults.short_record = static_cast<std::int64_t>(target);
    const std::string path = dir.file("SHORT.MDB");
    const WriteResult res = write_model_file(d, path, opt);
    // One 4-byte word is removed from the data record, so the file shrinks by 4 bytes.
    EXPECT_EQ(res.file_bytes, ok.file_bytes - 4);
    const std::vector<ReadRecord> recs = read_records(path);
    // The framing still holds, so every record is read. Only the target's payload is shorter.
    ASSERT_EQ(recs.size(), ok.records.size());
    EXPECT_EQ(recs[target].bytes.size(), 8u);  // 3 node numbers less one word
    EXPECT_EQ(ints(recs[target].bytes), (std::vector<std::int32_t>{10, 20}));
    // Reading the three numbers the header announces is a short-record error.
    ASSERT_EQ(io::unit_open(kReadUnit, path, io::Form::Unformatted, "OLD"), io::kOk);
    for (std::size_t k = 0; k < target; ++k) ASSERT_EQ(io::unit_skip_record(kReadUnit), io::kOk);
    std::int32_t three[3] = {};
    EXPECT_EQ(io::unit_read_items(kReadUnit, {io::writable_bytes_of(three, 3)}), io::kShortRecord);
    io::unit_close(kReadUnit);
  }
  // Three cuts: 2 and 10 bytes into the target record, and one byte before the end. The last cut
  // damages only the final record, so all records are returned with the last one failing.
  for (const std::int64_t cut : {ok.records[target].offset + 2, ok.records[target].offset + 10, ok.file_bytes - 1}) {
    WriteOptions opt;
    opt.faults.truncate_at = cut;
    const std::string path = dir.file("TRUNC.MDB");
    const WriteResult res = write_model_file(d, path, opt);
    // The writer reports the truncated size, and the file on disk agrees.
    EXPECT_EQ(res.file_bytes, cut);
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(path)), cut);
    const std::vector<ReadRecord> recs = read_records(path);
    ASSERT_FALSE(recs.empty());
    EXPECT_NE(recs.back().status, io::kOk) << "cut at " << cut;
    EXPECT_EQ(recs.size(), cut == ok.file_bytes - 1 ? ok.records.size() : target + 1) << "cut at " << cut;
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
